// The steps of the pass one by one: the run inputs, the game database
// loan, the season totals, the team-type check, the insert statements and
// the updates after the last row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/warnings.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/post_pass.hpp"
#include "importer/rows/row_insert.hpp"
#include "importer/rows/test/pass_fixture.hpp"
#include "importer/runtime/failure_message.hpp"
#include "importer/snapshot/writer.hpp"

namespace qv::importer::rows::test {
namespace {

// Builds a record with only the fields the tests vary. The gender goes in as the raw code: the
// tests below use 1 for a women's club, 0 for a men's club, and 5 or 9 for a code that settles
// nothing. The team list stays empty unless a test fills it.
gamesave::ClubRecord club(int64_t uid, std::string name, std::string short_name, int64_t gender) {
  gamesave::ClubRecord c;
  c.uid = uid;
  c.name = std::move(name);
  c.short_name = std::move(short_name);
  c.gender.raw = gender;
  return c;
}

// The club index cannot be read either.
class NoIndexContext : public qv::testing::FakeContext {
 public:
  // Throws only when the index is asked for, so a test gets past the failed club table first and
  // then loses the fallback as well.
  const gamesave::ClubIndex& club_index() override {
    throw gamesave::CorruptSaveError("no club index");
  }
};
class NoIndexSave : public qv::testing::FakeSave {
 public:
  // Hands out the throwing context in place of the base fake's own, so whatever reads through the
  // save reaches the index that fails.
  gamesave::SaveContext& context() override { return broken; }
  NoIndexContext broken;
};

// Counts the walks of the season history.
class HistorySave : public qv::testing::FakeSave {
 public:
  // Counts calls, not rows, so a count of 1 means the whole history was asked for once, however
  // many lines it holds.
  gamesave::Records<gamesave::SeasonHistoryRow> player_season_history() override {
    ++walks;
    return qv::testing::records_of(lines);
  }
  std::vector<gamesave::SeasonHistoryRow> lines;
  int walks = 0;
};

// The run holds only pointers to these shared objects. Each test that builds a run calls this
// before its first step.
void with_modules(RunState& run) {
  run.traits = &TRAITS;
  run.gender_policy = &POLICY;
}

TEST(RunInputsTest, LabelsNameWomensClubsAndFallBackToTheUid) {
  qv::testing::FakeSave save;
  // Uid 1 comes twice with different names, 77 has no name at all, 3 has only a short name, and 4
  // has a gender code that is neither 0 nor 1.
  save.club_records = {club(1, "Lyon", "OL", 1), club(77, "", "", 1), club(3, "", "Short", 0),
                       club(4, "Odd", "", 5), club(1, "Lyon Féminin", "", 1)};
  RunState run(save);
  with_modules(run);
  read_clubs(run);
  EXPECT_TRUE(run.warnings_out.empty());
  // A repeated uid keeps its first place in the order, yet its label comes from the last record: 1
  // stays in front but is called "Lyon Féminin". Code 5 adds no suffix, and 77 falls back to its
  // number and still gets "(Women)".
  EXPECT_EQ(run.club_order, (std::vector<int64_t>{1, 77, 3, 4}));
  EXPECT_EQ(
      run.labels,
      (ClubLabels{{1, "Lyon Féminin (Women)"}, {77, "77 (Women)"}, {3, "Short"}, {4, "Odd"}}));
}

TEST(RunInputsTest, AFailedClubCheckFallsBackToTheIndexWithOneText) {
  qv::testing::FakeSave save;
  // Makes the checked read of the club table fail, while the index in the context still has one
  // club to fall back on.
  save.failures["clubs"] = "the club table does not bind";
  save.ctx.clubs.clubs = {club(5, "Index FC", "", 0)};
  RunState run(save);
  with_modules(run);
  read_clubs(run);
  ASSERT_EQ(run.warnings_out.size(), 1u);
  EXPECT_TRUE(run.warnings_out[0].starts_with(
      "Club table read despite a failed check: the club table does not bind"))
      << run.warnings_out[0];
  EXPECT_EQ(run.labels, (ClubLabels{{5, "Index FC"}}));

  // Now the index fails too. The run must go on without clubs instead of letting either error out
  // of read_clubs.
  NoIndexSave broken;
  broken.failures["clubs"] = "the club table does not bind";
  RunState none(broken);
  with_modules(none);
  read_clubs(none);
  ASSERT_EQ(none.warnings_out.size(), 1u);
  EXPECT_TRUE(
      none.warnings_out[0].starts_with("Club table unavailable: the club table does not bind"))
      << none.warnings_out[0];
  // The one warning carries the first error, the reason the table failed; the second error from
  // the index is not added to it.
  EXPECT_EQ(none.warnings_out[0].find("no club index"), std::string::npos);
  EXPECT_TRUE(none.clubs.empty() && none.labels.empty());
}

TEST(RunInputsTest, TheSeasonHistoryIsReadOnlyWhenSomeGenderIsOpen) {
  HistorySave save;
  // One club of each kind: 1 settles Male, 2 settles Female and 3 settles nothing. The history
  // lines below also name club 99, which is not in the table.
  save.club_records = {club(1, "Men", "", 0), club(2, "Women", "", 1), club(3, "Unknown", "", 9)};
  for (auto [player, club_uid] :
       std::vector<std::pair<int64_t, int64_t>>{{10, 2}, {10, 3}, {10, 99}, {11, 1}, {10, 2}}) {
    gamesave::SeasonHistoryRow line;
    line.player_uid = player;
    line.club_uid = club_uid;
    save.lines.push_back(line);
  }
  RunState run(save);
  with_modules(run);
  read_clubs(run);
  run.direct = {{10, "Female"}, {11, "Male"}};
  const std::vector<PlayerBrief> known = {{10, 3}, {11, std::nullopt}};
  // Player 10 sits in a club of unknown gender and 11 has no club, but both have a direct gender,
  // so nobody is open and the walk can be spared.
  EXPECT_FALSE(history_needed(run, known));

  run.direct.erase(11);  // a player without a club counts
  EXPECT_TRUE(history_needed(run, known));
  // Player 11 has no direct gender any more, but club 2 is a women's club and settles it.
  EXPECT_FALSE(history_needed(run, {{11, 2}}));
  read_gender_history(run);
  // The count is still 1 after two checks that said no, one that said yes and the read itself, so
  // asking whether the history is needed does not walk it.
  EXPECT_EQ(save.walks, 1);
  // Player 10's lines name clubs 2, 3, 99 and 2 again. Clubs 3 and 99 give no gender and the
  // repeat adds nothing, which leaves a single "Female".
  EXPECT_EQ(run.history, (gender_policy::GenderHistory{{10, {"Female"}}, {11, {"Male"}}}));
}

TEST(RunInputsTest, DirectGendersAndNameTextsFailIntoWarnings) {
  qv::testing::FakeSave save;
  RunState run(save);
  with_modules(run);
  // An error thrown by the reader becomes a warning with its text at the end, and the run goes on
  // without direct genders.
  read_direct_genders(run, [](gamesave::Save&) -> gender_policy::DirectGenders {
    throw ValueError("flags unreadable");
  });
  add_name_warnings(run, "Competition names unavailable: c", "Nation names unavailable: n");
  // An empty text and a missing one both mean there is nothing to report, so neither may add a
  // blank warning.
  add_name_warnings(run, std::string(), std::nullopt);
  EXPECT_EQ(run.warnings_out,
            (std::vector<std::string>{"Direct gender reader unavailable: flags unreadable",
                                      "Competition names unavailable: c",
                                      "Nation names unavailable: n"}));
}

// Reads run at once give back what each raised and threw only when taken,
// so the caller's order stands whichever thread ran which read.
TEST(RunInputsTest, ReadsBesideHoldTheirWarningsAndErrorsUntilTaken) {
  // The order of warnings must not depend on threads, so both ways of running have to give the
  // same list.
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "in line");
    WarningRecorder recorder;
    ReadsBeside reads;
    reads.run(threaded, {
                            [] { warn("first"); },
                            [] {
                              warn("walk");
                              throw ValueError("record 7 is cut short");
                            },
                            [] { warn("reader"); },
                        });
    // Raised after the reads were started but before any is taken, so it has to come first in the
    // recorder.
    warn("caller");
    EXPECT_THROW(
        {
          try {
            // Read 1 warned before it threw. Taking it passes on "walk" and then throws, so the
            // warning is not lost with the error.
            reads.take(1);
          } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "record 7 is cut short");
            throw;
          }
        },
        ValueError);
    reads.take(0);
    reads.take(2);
    reads.take(1);  // taken once: nothing is raised again
    // The list follows the order of the takes (1, 0, 2) and not the order in which the reads were
    // listed. "walk" stands there once, although read 1 was taken twice.
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"caller", "walk", "first", "reader"}));
  }
}

TEST(GameDbLoanTest, HoldsEnterOnceAndReleasesAreSafe) {
  qv::testing::FakeSave save;
  save.ctx.set_section("game_db", {1});
  GameDbLoan loan(save);
  // A release with nothing held does nothing, so cleanup code may call it without knowing the
  // state.
  loan.release();
  loan.hold();
  loan.hold();
  // The second hold finds the first still open and takes no other. Holds are not counted: a single
  // release ends them, and the next one must not push the open count below zero.
  EXPECT_EQ(save.ctx.holds_taken, 1);
  loan.release();
  loan.release();
  EXPECT_EQ(save.ctx.holds_open, 0);
  // A loan can be used again after its release; this counts as a second hold taken.
  loan.hold();
  loan.release();
  EXPECT_EQ(save.ctx.holds_taken, 2);
  EXPECT_EQ(save.ctx.holds_open, 0);
}

TEST(GameDbLoanTest, DropCachedRemovesTheReadAndItsCheckOnly) {
  qv::testing::FakeSave save;
  // The last key begins with a name that is to be dropped. It must survive, so the keys have to
  // match whole and not by prefix.
  for (const char* key : {"table:player_season_stats", "check:player_season_stats", "table:other",
                          "check:player_season_stats_old"})
    save.ctx.cached<int>(key, [] { return 1; });
  drop_cached(save, "player_season_stats");
  EXPECT_FALSE(save.ctx.is_cached("table:player_season_stats"));
  EXPECT_FALSE(save.ctx.is_cached("check:player_season_stats"));
  EXPECT_TRUE(save.ctx.is_cached("table:other"));
  EXPECT_TRUE(save.ctx.is_cached("check:player_season_stats_old"));
  save.ctx.drop_cached("table:other");
  drop_cached(save, "other");  // only one of the two present
  EXPECT_TRUE(save.ctx.is_cached("check:player_season_stats_old"));
}

TEST(SeasonTest, AFailedOrShapelessSeasonLeavesAWarningAtItsSlot) {
  qv::testing::FakeSave save;
  struct Case {
    background::Job job;
    std::string warning;
  };
  // Three ways to lose the season: the job reports an error, the result is a map whose value is
  // not a season record, or the result is not a map. A trailing * means that only the text before
  // it is compared.
  const std::vector<Case> cases = {
      {{nullptr, "rows unreadable", {}}, "Season stats unavailable: rows unreadable"},
      {{json::Map{{"7", 1}}, std::nullopt, {}}, "Season stats unavailable: *"},
      {{json::Value("cut short"), std::nullopt, {}}, "Season stats unavailable: *"},
  };
  for (const Case& c : cases) {
    RunState run(save);
    with_modules(run);
    run.warnings_out = {"names", "later"};
    // Slot 1 lies between the two warnings already there, so the result must read names, season,
    // later. Appending the warning would break the fixed order of the list.
    run.season_slot = 1;
    SeasonRecord held;
    held.apps = 1;
    // Filled beforehand, so the empty season at the end shows that a failed job clears old totals
    // and does not just leave them.
    run.season = SeasonByPlayer(SeasonStats{{1, held}});
    background::Job job = c.job;
    take_season(run, job);
    ASSERT_EQ(run.warnings_out.size(), 3u);
    EXPECT_EQ(run.warnings_out[0], "names");
    EXPECT_TRUE(c.warning.ends_with("*")
                    ? run.warnings_out[1].starts_with(c.warning.substr(0, c.warning.size() - 1))
                    : run.warnings_out[1] == c.warning)
        << run.warnings_out[1];
    EXPECT_TRUE(run.season.empty());
  }
}

TEST(BackgroundJobsTest, TheTableIsInOrderAndTheStaffJobSeesClubGenders) {
  qv::testing::FakeSave save;
  RunState run(save);
  with_modules(run);
  run.clubs = {{2, club(2, "Women", "", 1)}};
  JobBodies bodies = default_job_bodies();
  std::vector<std::string> genders;
  bool got_progress = false;
  // Only the staff body is replaced, and only that job is called below, so the default bodies of
  // the others never run here.
  bodies.staff_rows = [&](gamesave::Save&, const NationNames&, const ClubLabels&,
                          const ClubGenderByUid& gender, const StaffProgress& progress) {
    genders = {gender(2), gender(999)};
    got_progress = static_cast<bool>(progress);
    return json::List{};
  };
  const background::Jobs jobs = make_jobs(save, run, bodies);
  std::vector<std::string> names;
  for (const auto& [name, fn] : jobs) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"season", "leagues", "staff", "human_staff"}));
  // Emptying the run's clubs before the job starts shows that it does not look back into the run:
  // club 2 must still come out as Female. Uid 999 was never a club and gives "Unknown".
  run.clubs.clear();  // the jobs keep their own copy
  // Index 2 is the staff job, as the name check above has just shown. Without a "progress"
  // callback the body gets an empty function, which it has to test before calling.
  jobs[2].second(background::Kwargs{});
  EXPECT_EQ(genders, (std::vector<std::string>{"Female", "Unknown"}));
  EXPECT_FALSE(got_progress);
  background::Kwargs with_progress;
  with_progress.set_callback("progress", [](const json::Map&) {});
  jobs[2].second(with_progress);
  EXPECT_TRUE(got_progress);
}

TEST(TeamCheckTest, TheUnreadShareMustStayWithinOnePercent) {
  struct Case {
    size_t own, found;
    std::optional<std::string> warning;
  };
  // One of 50 is 2 percent and warns; 1 of 150 is about 0.7 percent and does not; 2 of 150 is
  // about 1.3 percent and does. No teams at all, or more found than asked for, count as none
  // unread.
  const std::vector<Case> cases = {
      {50, 49, "Team types unread for 1 of 50 teams"},
      {150, 149, std::nullopt},
      {150, 148, "Team types unread for 2 of 150 teams"},
      {0, 0, std::nullopt},
      {10, 12, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.own) + " own, " + std::to_string(c.found) + " found");
    qv::testing::FakeSave save;
    RunState run(save);
    with_modules(run);
    gamesave::ClubRecord own = club(1, "Own", "", 0);
    for (size_t t = 0; t < c.own; ++t) own.teams.push_back({static_cast<int64_t>(t), false, 0});
    gamesave::ClubRecord affiliates_only = club(2, "Feeder", "", 0);
    // The true flag marks a team the club does not count as its own. It must not be asked for,
    // which the check on the size of ids inside the reader confirms.
    affiliates_only.teams = {{5000, true, 0}};
    run.clubs = {{1, own}, {2, affiliates_only}};
    GuardedReaders readers = quiet_readers();
    readers.team_records = [&](gamesave::Save&, const TeamIds& ids) {
      EXPECT_EQ(ids.size(), c.own);
      TeamRecords found;
      for (size_t t = 0; t < c.found; ++t) found[static_cast<int64_t>(t)] = TeamRecord{0, {}};
      return found;
    };
    std::vector<std::string> warnings_now;
    run_readers_beside_walk(run, readers, warnings_now);
    // Unread teams only lower confidence: the step still counts as done, and the text goes into
    // late_warnings under "teams", not into the list of immediate warnings.
    EXPECT_TRUE(run.team_ok);
    EXPECT_TRUE(warnings_now.empty());
    if (c.warning)
      EXPECT_EQ(run.late_warnings, (std::map<std::string, std::string>{{"teams", *c.warning}}));
    else
      EXPECT_TRUE(run.late_warnings.empty());
  }
}

TEST(RowInsertTest, StatementTextsNameTheColumnsInRowOrder) {
  EXPECT_EQ(insert_details_sql(),
            "INSERT INTO player_details (uid, raw_attributes_json,traits_json,fm_interest_json,"
            "bans_json,clauses_json) VALUES (?,?,?,?,?,?)");
  const std::string players = insert_players_sql();
  EXPECT_TRUE(players.starts_with("INSERT INTO players (uid,unique_id,name,")) << players;
  EXPECT_NE(players.find(",attributes_json,personality_json,future_move,"), std::string::npos);
  // One mark and 96 more make 97, one for each column. The 96 commas counted among the names below
  // must agree, or values would be bound to the wrong columns.
  std::string marks = "?";
  for (int i = 1; i < 97; ++i) marks += ",?";
  EXPECT_TRUE(players.ends_with(",pos_wbl,pos_wbr) VALUES (" + marks + ")")) << players;
  const size_t open = players.find('(');
  const std::string names = players.substr(open + 1, players.find(')') - open - 1);
  EXPECT_EQ(names.find(' '), std::string::npos);
  EXPECT_EQ(std::count(names.begin(), names.end(), ','), 96);
  // The rowid is the seventh parameter, after the six season values, so whoever binds the row must
  // put it last.
  EXPECT_EQ(season_update_sql(),
            "UPDATE players SET season_apps = ?, season_starts = ?, season_minutes = ?, "
            "season_goals = ?, season_assists = ?, season_rating = ? WHERE rowid = ?");
}

// A snapshot with players 1..n, contract_type "full_time" and club "500".
class PostPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_post_XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the directory can be taken from
    // pattern only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    db_.emplace(open_snapshot(dir_ / "snapshot.db"));
  }
  void TearDown() override {
    // The connection is closed before its file is removed from under it.
    db_.reset();
    fs::remove_all(dir_);
  }
  // The next row of `batch` with its uid and the columns that take no NULL.
  static PlayerRow& next_row(RowBatch& batch, int64_t uid) {
    // The row belongs to the batch. The caller may fill in more columns through the reference and
    // must then call add_row to file it.
    PlayerRow& row = batch.next_row();
    row[col("uid")] = ident(uid);
    row[col("name_key")] = row[col("gender")] = row[col("club_state")] = "x";
    row[col("future_move")] = "x";
    row[col("person_inferred")] = false;
    row[col("ban_count")] = 0;
    return row;
  }
  // Uids go in from 1 into an empty table, so each player's rowid equals the uid. The tests below
  // rely on this when they address rows by number.
  void insert(int64_t n) {
    RowBatch batch(*db_);
    for (int64_t uid = 1; uid <= n; ++uid) {
      PlayerRow& row = next_row(batch, uid);
      row[col("contract_type")] = "full_time";
      batch.add_row();
    }
    batch.flush();
  }
  std::vector<std::string> contract_types() {
    return column(*db_, "SELECT contract_type FROM players ORDER BY rowid");
  }
  fs::path dir_;
  std::optional<sqlite::Connection> db_;
};

TEST_F(PostPassTest, MlsLabelsDependOnTheLeagueAndTheAge) {
  insert(7);
  // Each entry is rowid, contract code, club and age. Code 11 in an MLS club is "young" at 23 but
  // not at 24 or with no age. The same code in club 600 changes nothing, while code 16 is labelled
  // in any league. Code 99, and code 7 without a club, leave the row alone.
  const std::vector<MlsRow> rows = {
      {1, 11, "500", 23}, {2, 11, "500", 24}, {3, 11, "500", std::nullopt}, {4, 11, "600", 23},
      {5, 16, "600", 30}, {6, 99, "500", 20}, {7, 7, std::nullopt, 20},
  };
  update_mls_contract_types(*db_, rows, ClubLeagues{{500, "MLS"}, {600, "Premier Division"}});
  EXPECT_EQ(contract_types(),
            (std::vector<std::string>{"mls_young_designated_player", "mls_designated_player",
                                      "mls_designated_player", "full_time", "guest_player",
                                      "full_time", "full_time"}));
}

TEST_F(PostPassTest, WithoutLeaguesOnlyCodesOutsideMlsAreLabelled) {
  insert(2);
  // With no leagues known, no club counts as MLS, so code 8 keeps "full_time"; code 18 does not
  // depend on the league and is still labelled.
  update_mls_contract_types(*db_, {{1, 8, "500", 25}, {2, 18, "500", 25}}, ClubLeagues{});
  EXPECT_EQ(contract_types(), (std::vector<std::string>{"full_time", "mature_age_rookie"}));
}

TEST_F(PostPassTest, SeasonTotalsGoToTheRowOfTheirPositionInThePass) {
  insert(3);
  std::vector<StatBasis> basis(3);
  // The place in basis stands for the row: entry 0 is rowid 1. The uid text only serves to find
  // the player's season.
  for (size_t i = 0; i < basis.size(); ++i) basis[i].uid = std::to_string(i + 1);
  // apps, assists (a count or a real) and rating of three players.
  const auto record = [](int64_t apps, Figure assists, std::optional<double> rating) {
    SeasonRecord r;
    r.apps = apps;
    r.figures.set(*stat_index("assists"), assists);
    r.rating = rating;
    return r;
  };
  // Player 1 has no season and must keep its NULLs. Player 9 has one but no row in the pass, and
  // is passed over.
  const SeasonByPlayer season(SeasonStats{{2, record(2, int64_t{1}, 7.0)},
                                          {3, record(5, 0.5, 6.9)},
                                          {9, record(1, int64_t{0}, std::nullopt)}});
  // quote() turns NULL into text; without it one NULL would make the whole joined string NULL. It
  // also shows the type: a whole 1 stays "1", and the real 0.5 stays "0.5".
  const auto seasons = [&] {
    return column(*db_,
                  "SELECT quote(season_apps) || ',' || quote(season_assists) || "
                  "',' || quote(season_rating) FROM players ORDER BY rowid");
  };
  update_season_columns(*db_, basis, season);
  EXPECT_EQ(seasons(), (std::vector<std::string>{"NULL,NULL,NULL", "2,1,7.0", "5,0.5,6.9"}));
}

TEST_F(PostPassTest, BatchedRowsKeepTheirOrderAndOnlyDetailedRowsGetDetails) {
  // Past one batch, so the detail rows of two batches go in.
  const auto n = static_cast<int64_t>(BATCH_ROWS) + 3;
  std::vector<std::string> seen;
  RowBatch batch(*db_);
  std::vector<std::string> detailed;
  for (int64_t uid = 1; uid <= n; ++uid) {
    PlayerRow& row = next_row(batch, uid);
    // The ban count repeats the uid, so reading the column back in rowid order shows whether the
    // rows kept their order.
    row[col("ban_count")] = uid;
    if (uid % 2500 == 1 || uid == n) {
      row[col("traits_json")] = "t" + ident(uid);
      detailed.push_back(ident(uid));
    }
    batch.add_row();
    // Tasks see exactly the rows filed before them, mid-chunk and past a batch.
    if (uid == 3 || uid == n - 1)
      batch.after_filed(
          [this, &seen] { seen.push_back(column(*db_, "SELECT count(*) FROM players")[0]); });
  }
  batch.flush();
  EXPECT_EQ(seen, (std::vector<std::string>{"3", ident(n - 1)}));
  const std::vector<std::string> counts =
      column(*db_, "SELECT ban_count FROM players ORDER BY rowid");
  ASSERT_EQ(counts.size(), static_cast<size_t>(n));
  EXPECT_EQ(counts.front(), "1");
  EXPECT_EQ(counts.back(), ident(n));
  EXPECT_EQ(column(*db_, "SELECT uid FROM player_details ORDER BY rowid"), detailed);
  // Each text was built from its own uid, so a detail row joined to the wrong player would drop
  // out of this count.
  EXPECT_EQ(column(*db_, "SELECT count(*) FROM player_details WHERE traits_json = 't' || uid"),
            (std::vector<std::string>{std::to_string(detailed.size())}));
}

TEST_F(PostPassTest, AFailedTaskEndsTheBatch) {
  RowBatch batch(*db_);
  // No row was added, yet flush still runs the waiting task and lets its error through to the
  // caller.
  batch.after_filed([] { throw ValueError("task failed"); });
  EXPECT_THROW(batch.flush(), ValueError);
}

TEST(PeakCheckTest, MoreThanOnePercentOutsideWarns) {
  struct Case {
    int64_t total, bad;
    bool peaks_read, warns;
  };
  // The limit is strict: 10 of 1000 is exactly one percent and passes, 11 warns. Small totals warn
  // early, since 1 of 99 is already above it. With no peaks read, even 5 of 99 stays silent.
  const std::vector<Case> cases = {
      {250, 2, true, false}, {250, 3, true, true}, {1000, 10, true, false}, {1000, 11, true, true},
      {99, 1, true, true},   {0, 0, true, false},  {99, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bad) + " of " + std::to_string(c.total));
    qv::testing::FakeSave save;
    RunState run(save);
    with_modules(run);
    if (c.peaks_read) run.peaks = {{"1", 120}};
    run.bad_peaks = c.bad;
    check_peaks(run, c.total);
    if (c.warns)
      EXPECT_EQ(run.warnings_out,
                (std::vector<std::string>{"Peak CA outside CA to PA for " + std::to_string(c.bad) +
                                          " players; check the layout for this FM build"}));
    else
      EXPECT_TRUE(run.warnings_out.empty());
  }
}

}  // namespace
}  // namespace qv::importer::rows::test
