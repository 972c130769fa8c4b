// The pass as a whole over an in-memory save: its event lines, its
// warnings and where they stand, the guarded readers, the rows it inserts
// and the updates after the last row.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "importer/rows/columns/columns.hpp"
#include "importer/rows/test/pass_fixture.hpp"

namespace qv::importer::rows::test {
namespace {

// The numbers come in as text, so a test fixes their exact printed form, such as 0.6 and not 0.60.
// Field order and spacing count too, because whole lines are compared.
std::string progress(const std::string& fraction, const std::string& next) {
  return R"({"type": "progress", "phase": "players", "fraction": )" + fraction + R"(, "next": )" +
         next + "}\n";
}

// The event of a counted step, where next is null. The fraction goes through the JSON formatter,
// so a value such as 0.63 + 0.21 * 5000 / 12001 can be given as a sum and not as a long row of
// digits.
std::string counted(double fraction, int64_t done, int64_t total) {
  return R"({"type": "progress", "phase": "players", "fraction": )" +
         json::format_double(fraction) + R"(, "next": null, "done": )" + std::to_string(done) +
         R"(, "total": )" + std::to_string(total) + "}\n";
}

// The phase's events for `players` players, from the text of the phase.
std::vector<std::string> expected_events(int64_t players, bool forked,
                                         const std::vector<std::string>& per_player) {
  std::vector<std::string> lines = {
      "{\"type\": \"phase\", \"phase\": \"players\"}\n",
      progress("0.0", "0.35"),
      progress("0.35", "0.37"),
      progress("0.37", "0.41"),
      progress("0.41", "0.42"),
      progress("0.43", "0.44"),
      progress("0.44", "0.53"),
      std::string("{\"type\": \"worker\", \"forked\": ") + (forked ? "true" : "false") + "}\n",
      progress("0.53", "0.54"),
      progress("0.54", "0.58"),
      progress("0.58", "0.6"),
      progress("0.6", "0.61"),
      counted(0.63, 0, players),
  };
  // The counted steps stand between the zero count at 0.63 and the closing 0.84 line. With no
  // players this adds nothing, and the two lines follow each other directly.
  lines.insert(lines.end(), per_player.begin(), per_player.end());
  lines.push_back(progress("0.84", "1.0"));
  return lines;
}

// Runs the whole pass for each count, inline and forked, and compares every event line in order.
// The two modes may differ only in the forked field of the worker line.
TEST_F(PassTest, EventsAndRowsForEachPlayerCount) {
  struct Case {
    int64_t players;
    std::vector<std::string> per_player;
  };
  // The counts sit around the step of 5000 players: none at all, exactly one step, exactly two,
  // and two with a remainder of 2001. A count that ends on a step must give one event for it, not
  // a second one for the end. At 10000 the first step is 0.63 + 0.21 * 0.5, written out as 0.735
  // to fix its printed form.
  const std::vector<Case> cases = {
      {0, {}},
      {5000, {counted(0.84, 5000, 5000)}},
      {10000,
       {R"({"type": "progress", "phase": "players", "fraction": 0.735, "next": null, "done": 5000, "total": 10000})"
        "\n",
        counted(0.84, 10000, 10000)}},
      {12001,
       {counted(0.63 + 0.21 * 5000 / 12001, 5000, 12001),
        counted(0.63 + 0.21 * 10000 / 12001, 10000, 12001), counted(0.84, 12001, 12001)}},
  };
  for (const Case& c : cases) {
    for (bool forked : {false, true}) {
      SCOPED_TRACE(std::to_string(c.players) + (forked ? " forked" : " inline"));
      // All eight runs share one fixture and one output path, so the last snapshot, the event
      // lines and the players are cleared before each. Removing a file that is not there is no
      // error, which covers the first round.
      fs::remove(out_);
      lines_.clear();
      save_.player_list.clear();
      save_.ctx.players = {};
      add_players(c.players);
      forked_ = forked;
      BuildRowsResult result = run();
      EXPECT_EQ(lines_, expected_events(c.players, forked, c.per_player));
      // The value the pass handed to start_background grows by 20480 a player: 0 for none,
      // 102400000 for 5000.
      EXPECT_EQ(peak_, c.players * 20480);
      EXPECT_EQ(result.context.players, c.players);
      ASSERT_TRUE(result.context.stat_basis);
      EXPECT_EQ(result.context.stat_basis->size(), static_cast<size_t>(c.players));
      // Uid k was the k-th player, so every row's rowid names its player.
      EXPECT_EQ(column(result.db, "SELECT count(*) FROM players"),
                std::vector<std::string>{std::to_string(c.players)});
      // Uids are stored as text, so the cast is needed to compare them with the integer rowid.
      EXPECT_EQ(column(result.db, "SELECT count(*) FROM players WHERE rowid != CAST(uid AS INT)"),
                std::vector<std::string>{"0"});
      // The filler sets no detail value here, so not one detail row may be written.
      EXPECT_EQ(column(result.db, "SELECT count(*) FROM player_details"),
                std::vector<std::string>{"0"});
    }
  }
}

// The uids are out of numeric order on purpose: rowids that followed the uid instead of the save
// would give 10, 20, 30, 40.
TEST_F(PassTest, DetailRowsOnlyForDetailValuesAndRowidsInSaveOrder) {
  for (int64_t uid : {30, 10, 20, 40}) {
    gamesave::PlayerRecord p;
    p.uid = uid;
    save_.player_list.push_back(p);
  }
  services_.fill_row = [](RunState& run, const gamesave::PlayerRecord& p, const PlayerValues& v,
                          PlayerRow& row) {
    minimal_row(run, p, v, row);
    if (p.uid == 10) row[col("traits_json")] = "";  // an empty text is a value
    if (p.uid == 20) row[col("bans_json")] = "[]";
    // This text has two destinations, the detail row and the interest rows of the context, and
    // both are checked below.
    if (p.uid == 40) row[col("fm_interest_json")] = "[[\"7\", \"Club\", \"active\"]]";
  };
  BuildRowsResult result = run();
  EXPECT_EQ(column(result.db, "SELECT uid FROM players ORDER BY rowid"),
            (std::vector<std::string>{"30", "10", "20", "40"}));
  // Player 30 has no detail value and so no row; the others keep their save order.
  EXPECT_EQ(column(result.db, "SELECT uid FROM player_details ORDER BY rowid"),
            (std::vector<std::string>{"10", "20", "40"}));
  // quote() gives '' for an empty text and NULL for a null, which the plain column text would not
  // tell apart as clearly.
  EXPECT_EQ(column(result.db, "SELECT quote(traits_json) FROM player_details WHERE uid = '10'"),
            std::vector<std::string>{"''"});
  ASSERT_EQ(result.context.interest_rows.size(), 1u);
  EXPECT_EQ(result.context.interest_rows[0],
            (InterestRow{"40", "[[\"7\", \"Club\", \"active\"]]"}));
}

// Texts starting with one of these come from the club stage, which has no
// club ledger module and no club data table in this save.
bool matches(const std::string& text, const std::string& expected) {
  // A trailing star makes the rest a required prefix; without one the texts must be equal.
  if (expected.ends_with("*")) return text.starts_with(expected.substr(0, expected.size() - 1));
  return text == expected;
}

void expect_warnings(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // The size check returns from this helper before the loop could index past the shorter list, and
  // prints the texts that were received.
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(matches(got[i], want[i])) << got[i];
}

// Only the start is fixed, because the reason after it comes from the club stage and is not what
// these tests are about.
const std::string FINANCES = "Club finances unavailable: *";
const std::string FACILITIES = "Club facilities unavailable: *";

// What each reader's map held when the first row was built.
struct Seen {
  bool futures, interest, split, injured, retiring, injury_name, mls, teams, team_ok, peaks;
  // Lets a test compare all ten flags at once, so a failing reader that also empties a neighbour's
  // map is noticed.
  bool operator==(const Seen&) const = default;
};

// Gives every guarded reader exactly one entry to find, and makes those named in failing_ throw
// instead. The row filler then notes which of the results had reached the RunState by the time a
// row was built.
class GuardedReadersTest : public PassTest {
 protected:
  void SetUp() override {
    // Must come first: the base sets the quiet readers and the minimal filler, and would overwrite
    // the ones installed below.
    PassTest::SetUp();
    add_players(1);
    gamesave::ClubRecord club;
    club.uid = 500;
    club.name = "Own FC";
    // Team 100 is the club's own and 101 an affiliate, so the team reader should be asked for one
    // id only.
    club.teams = {{100, false, 0}, {101, true, 1}};
    save_.club_records = {club};

    GuardedReaders& r = services_.readers;
    r.future_terms = [this](gamesave::Save&, const ClubLabels&, const ContractWalk&) {
      fail("future");
      return FutureMoves{{1, FutureMove{"joins", {{500, "Own FC"}}, Date{2027, 1, 1}}}};
    };
    r.fm_interest = [this](gamesave::Save&) {
      fail("interest");
      return InterestMap{{1, {500}}};
    };
    r.interest_split = [this](gamesave::Save&, const InterestMap& interest) {
      // Noted before the possible throw, so the size is known even in the case where the split
      // itself fails.
      split_got_ = interest.size();
      fail("split");
      InterestSplit split;
      split.deals[1] = "free";
      return split;
    };
    r.current_injuries = [this](gamesave::Save&) {
      fail("injuries");
      return CurrentInjuries{{1, CurrentInjury{std::nullopt, Date{2026, 8, 1}}}};
    };
    r.retirement_plans = [this](gamesave::Save&) {
      fail("retirement");
      return RetirementPlans{{1, RetirementPlan{Date{2027, 6, 30}, true}}};
    };
    r.injury_names = [this](gamesave::Save&) {
      fail("injury names");
      return InjuryNames{{1, {{Date{2026, 8, 1}, "Knee"}}}};
    };
    r.mls_contract_codes = [this](gamesave::Save&) {
      fail("mls");
      return MlsCodes{{"1", 16}};
    };
    r.team_records = [this](gamesave::Save&, const TeamIds& ids) {
      EXPECT_EQ(ids, (TeamIds{100}));  // the affiliate is not the club's own
      fail("teams");
      return TeamRecords{{100, TeamRecord{0, "First"}}};
    };
    r.peak_cas = [this](gamesave::Save&) {
      fail("peaks");
      return std::unordered_map<std::string, int>{{"1", 150}};
    };
    services_.fill_row = [this](RunState& run, const gamesave::PlayerRecord& p,
                                const PlayerValues& v, PlayerRow& row) {
      // With a single player this runs once per pass, so seen_ describes that one row and is not
      // overwritten by another.
      seen_ = Seen{!run.futures.empty(), !run.interest.empty(), !run.interest_split.deals.empty(),
                   !run.injured.empty(), !run.retiring.empty(), !run.injury_name.empty(),
                   !run.mls.empty(),     !run.teams.empty(),    run.team_ok,
                   !run.peaks.empty()};
      minimal_row(run, p, v, row);
    };
  }
  // Called ahead of each return value, so a failing reader hands over nothing. The text, such as
  // "mls broke", is what the expected warnings end with.
  void fail(const std::string& reader) {
    if (failing_.contains(reader)) throw ValueError(reader + " broke");
  }

  std::set<std::string> failing_;
  // A start value that no case expects, so a split reader that is never called shows up as a
  // mismatch.
  size_t split_got_ = 99;
  Seen seen_{};
};

// Fails one reader at a time and checks three things: its warning and where it stands, that only
// its own result is missing, and that the player's row is still written.
TEST_F(GuardedReadersTest, EachFailureLeavesItsWarningInPlaceAndItsMapEmpty) {
  const Seen all{true, true, true, true, true, true, true, true, true, true};
  struct Case {
    std::string reader;
    std::vector<std::string> warnings;
    Seen seen;
  };
  // Takes a pointer to one flag of Seen and returns the all-true state with that flag cleared.
  auto without = [&](auto member) {
    Seen s = all;
    s.*member = false;
    return s;
  };
  // A failed team reader shows in two places, the empty map and team_ok, so this case clears both
  // flags.
  Seen teams_failed = all;
  teams_failed.teams = teams_failed.team_ok = false;
  // Future moves, interest, split, injuries and retirement warn ahead of the club stage. The texts
  // for mls, teams and peaks are held back and land between the finances and facilities texts. A
  // failure of the injury names leaves an empty map and no warning at all.
  const std::vector<Case> cases = {
      {"", {FINANCES, FACILITIES}, all},
      {"future",
       {"Future transfers unavailable: future broke", FINANCES, FACILITIES},
       without(&Seen::futures)},
      {"interest",
       {"FM interest unavailable: interest broke", FINANCES, FACILITIES},
       without(&Seen::interest)},
      {"split",
       {"Interest split unavailable: split broke", FINANCES, FACILITIES},
       without(&Seen::split)},
      {"injuries",
       {"Injuries unavailable: injuries broke", FINANCES, FACILITIES},
       without(&Seen::injured)},
      {"retirement",
       {"Retirement plans unavailable: retirement broke", FINANCES, FACILITIES},
       without(&Seen::retiring)},
      {"injury names", {FINANCES, FACILITIES}, without(&Seen::injury_name)},
      {"mls",
       {FINANCES, "MLS contract labels unavailable: mls broke", FACILITIES},
       without(&Seen::mls)},
      {"teams", {FINANCES, "Team types unavailable: teams broke", FACILITIES}, teams_failed},
      {"peaks", {FINANCES, "Peak CA unavailable: peaks broke", FACILITIES}, without(&Seen::peaks)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader.empty() ? "none failing" : c.reader);
    fs::remove(out_);
    // In the first case this holds the empty string, which is no reader's name, so nothing fails.
    failing_ = {c.reader};
    BuildRowsResult result = run();
    expect_warnings(result.warnings_out, c.warnings);
    EXPECT_EQ(seen_, c.seen);
    // A failed interest read still lets the split run, on an empty map: size 0 there, and 1 in
    // every other case.
    EXPECT_EQ(split_got_, c.reader == "interest" ? 0u : 1u);
    EXPECT_EQ(column(result.db, "SELECT uid FROM players"), std::vector<std::string>{"1"});
  }
}

// Fails all the readers that warn, together. The order in failing_ has no effect, since it is a
// sorted set. Walking late_warnings by key would give mls, peaks, teams, while the expected order
// is mls, teams, peaks, so the pass must name the topics in its own order.
TEST_F(GuardedReadersTest, HeldBackTextsFollowTheClubStageInTheirOwnOrder) {
  failing_ = {"peaks", "teams", "mls", "retirement", "injuries", "split", "interest", "future"};
  const BuildRowsResult result = run();
  expect_warnings(
      result.warnings_out,
      {"Future transfers unavailable: future broke", "FM interest unavailable: interest broke",
       "Interest split unavailable: split broke", "Injuries unavailable: injuries broke",
       "Retirement plans unavailable: retirement broke", FINANCES,
       "MLS contract labels unavailable: mls broke", "Team types unavailable: teams broke",
       "Peak CA unavailable: peaks broke", FACILITIES});
}

// The season job may finish at different times in the two modes, but its warning has one place:
// after both name warnings and before the first guarded reader's. The failing future_terms reader
// marks the far side of that place.
TEST_F(PassTest, TheSeasonWarningStandsAtItsSlotInBothModes) {
  add_players(2);
  save_.failures["player_season_stats"] = "no stats";
  services_.nation_names = [](gamesave::Save&) {
    return NationNamesResult{{}, "Nation names unavailable: gone"};
  };
  services_.competition_names = [](gamesave::Save&) {
    return CompetitionNamesResult{{}, "Competition names unavailable: gone"};
  };
  services_.readers.future_terms = [](gamesave::Save&, const ClubLabels&,
                                      const ContractWalk&) -> FutureMoves {
    throw ValueError("late");
  };
  for (bool forked : {false, true}) {
    SCOPED_TRACE(forked ? "forked" : "inline");
    fs::remove(out_);
    forked_ = forked;
    BuildRowsResult result = run();
    // Stops the test before the iterators below could run past the end. Only four texts are
    // compared, because those of the club stage follow them.
    ASSERT_GE(result.warnings_out.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(result.warnings_out.begin(), result.warnings_out.begin() + 4),
        (std::vector<std::string>{
            "Competition names unavailable: gone", "Nation names unavailable: gone",
            "Season stats unavailable: no stats", "Future transfers unavailable: late"}));
    // A failed season job leaves the stats present but empty, and the season columns of both
    // players null.
    EXPECT_TRUE(result.context.season_stats && result.context.season_stats->empty());
    EXPECT_EQ(column(result.db, "SELECT count(*) FROM players WHERE season_apps IS NOT NULL"),
              std::vector<std::string>{"0"});
  }
}

// This concerns texts raised through warn(), not those collected in warnings_out. When the forked
// result is taken after the pass, the season texts reach the pass last but must still be raised
// first.
TEST_F(PassTest, RaisedWarningsKeepTheInlineOrderWhenForked) {
  add_players(1);
  services_.jobs.season_stats = [](gamesave::Save&) {
    warn("season one");
    warn("season two");
    return SeasonStats{};
  };
  services_.readers.current_injuries = [](gamesave::Save&) {
    warn("reader");
    return CurrentInjuries{};
  };
  services_.fill_row = [](RunState& run, const gamesave::PlayerRecord& p, const PlayerValues& v,
                          PlayerRow& row) {
    warn("row");
    // The same text as the injuries reader raises, so the test also shows that a repeat is passed
    // on and not merged with the earlier one.
    warn("reader");
    minimal_row(run, p, v, row);
  };
  // Inline, forked with the result taken after the pass, and forked with it
  // taken before the first row.
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    fs::remove(out_);
    forked_ = mode > 0;
    // Mode 2 reports the result ready at the first probe; 0 in the other modes means never ready.
    ready_from_ = mode == 2 ? 1 : 0;
    WarningRecorder recorder;
    run();
    EXPECT_EQ(recorder.texts(),
              (std::vector<std::string>{"season one", "season two", "reader", "row", "reader"}));
  }
}

TEST_F(PassTest, ForkedSeasonTotalsReachTheirRowsWheneverTheResultArrives) {
  // Past one progress step, so a result taken at the second probe leaves
  // rows on both sides of it.
  constexpr int64_t STEP = 5000;  // players between progress events
  const int64_t players = STEP + 3;
  add_players(players);
  // With 5003 players these are uids 2, 4999, 5000 and 5003: an early row, the two at the end of
  // the first step, and the last row of the short second one.
  const std::vector<int64_t> played = {2, STEP - 1, STEP, players};
  for (int64_t uid : played) {
    gamesave::SeasonStatsRow row;
    row.kind.value = "overall";
    row.player_uid = uid;
    row.starts = 3;
    row.substitute_appearances = 1;
    // Minutes equal the uid, so totals written to a neighbouring row would show as a wrong number
    // and not pass unnoticed.
    row.minutes = uid;
    row.average_rating = 7.0;
    row.rated_appearances = 4;
    row.goals = 2;
    save_.season_rows.push_back(row);
  }
  services_.fill_row = [](RunState& run, const gamesave::PlayerRecord& p, const PlayerValues& v,
                          PlayerRow& row) {
    minimal_row(run, p, v, row);
    run_fill_ins(run, p, row);  // the season columns, once the totals are taken
  };
  forked_ = true;
  // Never ready (taken after the pass), ready at the first probe (before any
  // row) and at the second (after the first progress step).
  for (int ready_from : {0, 1, 2}) {
    SCOPED_TRACE(ready_from);
    fs::remove(out_);
    ready_from_ = ready_from;
    BuildRowsResult result = run();
    // Every row starts as three nulls, then the four players with totals are filled in. Uid k has
    // rowid k and so index k - 1: uid 2 becomes "2,2,0" at index 1. No assists were set, and they
    // are expected as 0, not null.
    std::vector<std::string> expected(static_cast<size_t>(players), "NULL,NULL,NULL");
    for (int64_t uid : played)
      expected[static_cast<size_t>(uid - 1)] = std::to_string(uid) + ",2,0";
    // quote() turns a null into the word NULL; joined as it is, one null would make the whole text
    // null.
    EXPECT_EQ(column(result.db,
                     "SELECT quote(season_minutes) || ',' || quote(season_goals) || ',' || "
                     "quote(season_assists) FROM players ORDER BY rowid"),
              expected);
    ASSERT_TRUE(result.context.season_stats);
    ASSERT_EQ(result.context.season_stats->size(), played.size());
    const std::optional<SeasonRecord> stats = result.context.season_stats->find("2");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->minutes, 2);
    // One request in each of the three runs: a result that was taken early must not be asked for
    // again after the pass.
    EXPECT_EQ(background_->asked_["season"], 1);
    // count() looks without adding an entry, which the square brackets would do.
    EXPECT_EQ(background_->asked_.count("staff"), 0u);  // left for the writer
  }
}

// Notes the open holds on game_db at two moments: in a guarded reader, which runs before the rows,
// and in each row.
TEST_F(PassTest, TheLoanIsLetGoForThePlayerPassOnly) {
  add_players(3);
  std::vector<int> held;
  services_.readers.peak_cas = [&](gamesave::Save&) {
    held.push_back(save_.ctx.active_holds("game_db"));
    return std::unordered_map<std::string, int>{};
  };
  services_.fill_row = [&](RunState& run, const gamesave::PlayerRecord& p, const PlayerValues& v,
                           PlayerRow& row) {
    held.push_back(save_.ctx.active_holds("game_db"));
    minimal_row(run, p, v, row);
  };
  run();
  // One hold while the peak reader runs, then none for each of the three rows. The fixture's run()
  // checks that the loan is held again when the pass returns, so it has to be taken back after the
  // last row.
  EXPECT_EQ(held, (std::vector<int>{1, 0, 0, 0}));
  // After the fixture releases the loan, nothing may still hold the section.
  EXPECT_EQ(save_.ctx.holds_open, 0);
}

// Row 2 is filled without trouble and breaks only when it is inserted, so this covers a database
// error, which must reach the caller and not become a warning.
TEST_F(PassTest, AnErrorInARowEndsThePass) {
  add_players(2);
  services_.fill_row = [](RunState& run, const gamesave::PlayerRecord& p, const PlayerValues& v,
                          PlayerRow& row) {
    minimal_row(run, p, v, row);
    if (p.uid == 2) row[col("uid")] = "1";  // the same uid twice
  };
  EXPECT_THROW(run(), sqlite::SqliteError);
}

// Rows that cannot be filled, in two groups of the pass: the first of them
// in save order ends it, on one thread or several.
TEST_F(PassTest, TheFirstRowThatFailsEndsThePassWhateverThreadFilledIt) {
  // Players 4321 and 4400 lie within the same 5000, so with four threads the later one may well
  // fail sooner in time; 9000 lies beyond them. The error that comes out must still be the one for
  // 4321.
  add_players(12001);
  services_.fill_row = [](RunState& run, const gamesave::PlayerRecord& p, const PlayerValues& v,
                          PlayerRow& row) {
    minimal_row(run, p, v, row);
    if (p.uid == 4321 || p.uid == 4400 || p.uid == 9000)
      throw ValueError("player " + std::to_string(p.uid));
  };
  // One thread gives the plain save order as the yardstick, and four must end with the same error.
  for (size_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    services_.threads = threads;
    fs::remove(out_);
    lines_.clear();
    try {
      run();
      // Reached only if no error came out, which would otherwise let the test pass without
      // checking anything.
      ADD_FAILURE() << "the pass went through";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), "player 4321");
    }
  }
}

}  // namespace
}  // namespace qv::importer::rows::test
