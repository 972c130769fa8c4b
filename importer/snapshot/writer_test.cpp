/*
 * Runs open_snapshot and write_snapshot against a fake save and a fake background in a fresh
 * temporary folder, then reopens the finished file and compares its tables with the expected rows.
 * The fixture builds the default input, a test changes parts of it, and write() captures the event
 * lines while the writer runs. The checks cover four outputs that must agree: the tables, the
 * returned meta record, the warnings list and the events. The staging file is created exclusively
 * and the writer uses up part of the context, so a second write in one test must remove the file
 * and refill the context first.
 */
#include "importer/snapshot/writer.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "importer/modules/shortlist_decode/scout_man_builder.hpp"
#include "importer/runtime/events.hpp"
#include "importer/runtime/loaded_package.hpp"
#include "importer/runtime/module_loader.hpp"
#include "importer/snapshot/schema.hpp"
#include "importer/snapshot/staging.hpp"
#include "testing/bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

namespace fs = std::filesystem;
using qv::testing::Bytes;

// Other fields keep their defaults, which the tests see in player_stats as starts 0 and NULL for
// the rating and the figures.
SeasonRecord season_record(int64_t apps) {
  SeasonRecord r;
  r.apps = apps;
  return r;
}

// ASSERT_TRUE needs a void function and returns from this helper only, so an unknown name fails
// the test but the caller carries on.
void set_figure(SeasonRecord& r, std::string_view name, Figure value) {
  const std::optional<size_t> at = stat_index(name);
  ASSERT_TRUE(at) << name;
  r.figures.set(*at, value);
}
using qv::testing::FakeSave;

// Jobs answered from a table; records what the writer asked, in order.
class FakeBackground : public background::Background {
 public:
  // The transparent comparator std::less<> lets find() take the string_view of a job name without
  // building a string.
  std::map<std::string, background::Job, std::less<>> jobs;
  std::vector<std::string> calls;
  // Runs inside result("staff") before the job is handed back, so a test can send progress through
  // the writer's own callback while the writer waits.
  std::function<void(const background::Kwargs&)> while_staff_runs;

  bool forked() const noexcept override { return false; }
  background::Job result(std::string_view name, const background::Kwargs& args) override {
    // Recorded before the lookup, so a request for a missing job still shows in the list.
    calls.push_back("result " + std::string(name));
    if (name == "staff" && while_staff_runs) while_staff_runs(args);
    auto it = jobs.find(name);
    if (it == jobs.end()) throw background::KeyError(std::string(name));
    return it->second;
  }
  void close() override { calls.push_back("close"); }
};

// Without a next value the key is left out, not written as null. Key order counts, because the
// events are compared as text.
json::Map progress(std::string_view phase, double fraction, std::optional<double> next) {
  json::Map m{{"type", "progress"}, {"phase", phase}, {"fraction", fraction}};
  if (next) m.push_back(json::Value("next"), json::Value(*next));
  return m;
}

json::Map phase(std::string_view name) {
  return {{"type", "phase"}, {"phase", name}};
}

// The writer takes staff rows of exactly 20 values; one of 19 ends the write with a ValueError.
// Cell 8 lands in the column employed, where 1 and 2 both count as employed and 0 does not: the
// default rows 1, 0, 2 give staff 3 and staff_employed 2.
json::List staff_row(std::string uid, json::Value employed) {
  json::List row(20);
  row[0] = uid;
  row[2] = "Name " + uid;
  row[3] = "name " + uid;
  row[8] = std::move(employed);
  row[18] = "{}";
  return row;
}

// Members are public because the error cases change the fixture through a WriterTest reference,
// and a derived test class could not reach protected members that way.
class WriterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string and the final
    // path is read back from it.
    std::string pattern = (fs::temp_directory_path() / "qv_writer_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    out_ = dir_ / "snapshot.db";

    save_ = std::make_unique<FakeSave>();
    save_->ctx.info_value = qv::testing::fake_info();
    // The numeric ids 100 and 77 come out in the meta record's manager entry as the texts "100"
    // and "77".
    save_->managed = {{100, "Contract FC", "Alex Example", 77}};

    auto bg = std::make_unique<FakeBackground>();
    // The raw pointer is taken before ownership moves into context_, and is good only while that
    // context keeps this background.
    background_ = bg.get();
    // Names the same club as the managed list, so the default input raises no warning about
    // differing clubs. The job's own warning must not show up in the meta record.
    background_->jobs["human_staff"] = {
        json::List{"Alex Example", json::List{json::List{100, "Contract FC"}}},
        std::nullopt,
        {"not carried over"}};
    background_->jobs["staff"] = {
        json::List{staff_row("s1", 1), staff_row("s2", 0), staff_row("s3", 2)}, std::nullopt, {}};
    context_ = RowContext{};
    context_.background = std::move(bg);
    // The meta record must show this figure as "players". No test inserts player rows, so it
    // cannot come from counting that table.
    context_.players = 6;
    package_ = gamesave::Package{};
    warnings_ = {"from the reading"};
    lines_.clear();
    // An empty list is valid input, while an unset one ends the write with a KeyError.
    context_.stat_basis = std::vector<StatBasis>{};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the writer with events captured; the meta record it returns.
  json::Map write(const std::vector<ClubRow>& club_rows = {},
                  const std::function<void()>& save_read = {}) {
    ScopedPackage scoped(package_);
    ScopedModuleFolders modules({QV_IMPORTER_DIR});
    ScopedEventSink sink([this](std::string_view line) { lines_.emplace_back(line); });
    sqlite::Connection db = open_snapshot(out_);
    // Drops whatever was reported while opening, so lines_ starts with the first event of
    // write_snapshot.
    lines_.clear();
    return write_snapshot(std::move(db), *save_, club_rows, warnings_,
                          std::optional<std::string>("abc"), context_, save_read);
  }

  // Opens its own read-only connection, so call it only after the writer has committed and closed.
  // Every value comes back as text and a null as "NULL"; an empty string stays empty, which keeps
  // the two apart.
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    sqlite::Connection db(out_.string(), sqlite::Connection::Mode::ReadOnly);
    auto stmt = db.prepare(sql);
    std::vector<std::vector<std::string>> out;
    while (stmt.step()) {
      std::vector<std::string> row;
      for (int i = 0; i < stmt.column_count(); ++i)
        row.push_back(stmt.is_null(i) ? "NULL" : stmt.column_text(i));
      out.push_back(std::move(row));
    }
    return out;
  }

  fs::path dir_, out_;
  std::unique_ptr<FakeSave> save_;
  gamesave::Package package_;
  FakeBackground* background_ = nullptr;
  RowContext context_;
  std::vector<std::string> warnings_ = {"from the reading"};
  std::vector<std::string> lines_;
};

TEST_F(WriterTest, OpenSnapshotCreatesTheSchemaInsideOneTransaction) {
  sqlite::Connection db = open_snapshot(out_);
  // SQLite reports autocommit 0 while an explicit transaction is open.
  EXPECT_EQ(sqlite3_get_autocommit(db.handle()), 0);
  // Queries go through the same connection, because settings such as synchronous belong to one
  // connection and the schema is not committed yet.
  auto one = [&](const char* sql) {
    auto stmt = db.prepare(sql);
    EXPECT_TRUE(stmt.step());
    return stmt.column_text(0);
  };
  EXPECT_EQ(one("PRAGMA journal_mode"), "off");
  EXPECT_EQ(one("PRAGMA synchronous"), "0");
  EXPECT_EQ(one("PRAGMA page_size"), "8192");
  EXPECT_EQ(one("PRAGMA threads"), "0");
  // Ordering by rowid gives the order of creation, so a new or moved table changes this expected
  // text.
  EXPECT_EQ(one("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                "WHERE type = 'table' ORDER BY rowid)"),
            "meta staff fm_shortlist fm_interest clubs players player_details player_stats");
  EXPECT_THROW(open_snapshot(out_), StagingFileError);
}

// A sort larger than the page cache spills to temporary files; they go
// beside the snapshot, whose folder has the room, not to /var/tmp or
// $SQLITE_TMPDIR.
TEST_F(WriterTest, SortsSpillBesideTheSnapshot) {
  // Without IN_NONBLOCK the read loop below would wait for ever once the queue is empty; with it,
  // read returns -1 and the loop ends.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Watching starts before the snapshot is created, so its own creation is reported too and has to
  // be filtered out at the end. Events also catch a temporary file that is deleted at once and
  // would be missing from a later folder listing.
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
  sqlite::Connection db = open_snapshot(out_);
  // 200000 rows of 64 bytes make about 12.8 MB to sort, against a cache of 10 pages of 8192 bytes,
  // about 80 KB, so the index build has to spill.
  db.exec(
      "PRAGMA cache_size=10; CREATE TABLE big(x);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 200000)"
      " INSERT INTO big SELECT randomblob(64) FROM c;"
      "CREATE INDEX big_x ON big(x);");
  std::vector<std::string> created;
  alignas(inotify_event) char buffer[65536];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    // One read can return several events of different sizes: each is the fixed struct followed by
    // len bytes of name, so the step must add both.
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) created.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_TRUE(std::any_of(created.begin(), created.end(), [&](const std::string& name) {
    return name != out_.filename();
  })) << "no temporary file beside the snapshot";
}

TEST_F(WriterTest, OpenSnapshotLeavesWhatIsAlreadyThere) {
  std::ofstream(out_) << "host data";
  EXPECT_THROW(open_snapshot(out_), StagingFileError);
  std::ifstream in(out_);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "host data");

  // The link points to a file that does not exist. A plain create would follow it and make
  // elsewhere.db; exclusive creation must refuse the link itself.
  fs::create_symlink(dir_ / "elsewhere.db", dir_ / "link.db");
  EXPECT_THROW(open_snapshot(dir_ / "link.db"), StagingFileError);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere.db"));
}

TEST_F(WriterTest, WritesEveryTableTheMetaRecordAndTheIndexes) {
  json::List club(21);
  club[0] = "c1";
  club[1] = "Club One";
  club[2] = "club one";
  club[6] = 5000;
  club[10] = 1.5;
  club[16] = true;
  json::List club2 = club;
  club2[0] = "c2";

  SeasonRecord full = season_record(12);
  full.starts = 10;
  full.rating = 7.25;
  set_figure(full, "goals", int64_t{3});
  set_figure(full, "expected_goals_prevented", -0.5);
  // Has goals but no appearances: the missing row for player 2 shows that apps alone decides, not
  // whether figures are present.
  SeasonRecord apps_zero = season_record(0);
  set_figure(apps_zero, "goals", int64_t{4});
  // Missing and empty positions both give a NULL pos_group; the empty text must not reach
  // parse_json, which rejects it. Player 4 has gk 1, dc 18 and mc 15 and lands in CB, the group of
  // the highest value.
  context_.stat_basis = std::vector<StatBasis>{
      {"1", "Male", 20, std::nullopt, "c1"},       // apps only
      {"2", "Male", 21, R"({"gk": 20})", "c1"},    // apps 0: no row
      {"3", "Female", 22, R"({"gk": 20})", "c1"},  // no record: no row
      {"4", "Female", 23, R"({"gk": 1, "dc": 18, "mc": 15})", "c2"},
      {"5", "Male", 24, "", "c9"},              // club without a league
      {"6", "Male", 25, R"({"stc": 11})", ""},  // empty club uid
  };
  // Keys are numbers while the basis holds uids as text, so "4" has to match 4 here.
  context_.season_stats = SeasonByPlayer(SeasonStats{
      {1, season_record(1)},
      {2, apps_zero},
      {4, full},
      {5, season_record(2)},
      {6, season_record(3)},
  });
  // Neither c9 nor the empty uid is listed, so players 5 and 6 keep their club_uid and get a NULL
  // league.
  context_.leagues = std::unordered_map<std::string, std::string>{{"c1", "Premier"}, {"c2", "WSL"}};
  // For a repeated club the first entry wins, so p1 and c1 stay "active". An entry without a club
  // uid is dropped, while a null kind is stored as NULL.
  context_.interest_rows = {
      {"p1",
       R"([["c1", "Club One", "active"], ["c1", "Club One again", "rumoured"], ["c2", "Club Two", null]])"},
      {"p4", R"([["c1", "Club One", "rumoured"], [null, "No Uid", "active"]])"},
  };
  background_->while_staff_runs = [](const background::Kwargs& args) {
    const auto* report = args.callback("progress");
    ASSERT_NE(report, nullptr);
    (*report)(json::Map{{"fraction", 0.2}, {"next", 0.85}});
    (*report)(json::Map{{"fraction", 0.925}});
  };

  // The save is let go of (closed here: a later read of it would fail) once
  // everything but the indexes is written.
  size_t events_when_read = 0;
  const json::Map meta = write({club, club2}, [&] {
    events_when_read = lines_.size();
    save_->close();
  });
  // One writing phase, six writing steps, the staff phase and three staff steps make 11.
  EXPECT_EQ(events_when_read, 11u);  // the staff events; the indexing phase not yet

  // Events, in order.
  std::vector<json::Map> expected = {
      phase("writing"),
      progress("writing", 0.1, 0.3),
      progress("writing", 0.35, std::nullopt),
      progress("writing", 0.35, 0.95),
      progress("writing", 0.95, 0.97),
      progress("writing", 0.97, 0.99),
      progress("writing", 0.99, 1.0),
      phase("staff"),
      progress("staff", 0.0, 0.2),
      progress("staff", 0.2, 0.85),
      progress("staff", 0.925, std::nullopt),
      phase("indexing"),
  };
  // Each of the 37 indexes reports the span from i/37 to (i+1)/37, so the last ends at 1.0. Adding
  // an index to the schema changes this count and the one queried at the end of the test.
  for (int i = 0; i < 37; ++i) expected.push_back(progress("indexing", i / 37.0, (i + 1) / 37.0));
  std::vector<std::string> expected_lines;
  for (const json::Map& m : expected) expected_lines.push_back(event_line(m));
  EXPECT_EQ(lines_, expected_lines);
  // The background is closed only after both jobs have been answered.
  EXPECT_EQ(background_->calls,
            (std::vector<std::string>{"result human_staff", "result staff", "close"}));
  // The writer lets go of both, so writing again from the same context needs stat_basis set anew.
  EXPECT_FALSE(context_.stat_basis);
  EXPECT_FALSE(context_.season_stats);

  // The meta record, and the meta table holding its JSON texts in order.
  EXPECT_EQ(
      json::write(meta),
      R"({"schema_version": 34, "importer_version": "0.41.5", "build": "27.0.0+fake", )"
      R"("known_build": true, "game_date": "2026-07-01", "time_slot": 2, )"
      R"("source_sha256": "abc", "gamesave_version": "1.0.0", "manager": )"
      R"({"club_uid": "100", "club_name": "Contract FC", "manager_name": "Alex Example", )"
      R"("manager_uid": "77"}, "tactics": [], "human": {"uid": null, "name": "Alex Example"}, )"
      R"("warnings": ["from the reading", "In-game shortlist unavailable: the save has no )"
      R"(section scout_man", "Currencies unavailable: the save has no section game_db"], )"
      R"("players": 6, "clubs": 2, "fm_shortlist": 0, "staff": 3, "staff_employed": 2, )"
      R"("currencies": []})");
  std::vector<std::vector<std::string>> meta_rows;
  // Values are stored as JSON text, so a string such as "abc" keeps its quotes in the table.
  for (const auto& [key, value] : meta.entries())
    meta_rows.push_back({key.as_text(), json::write(value)});
  EXPECT_EQ(rows("SELECT key, value FROM meta ORDER BY rowid"), meta_rows);
  EXPECT_EQ(warnings_.size(), 3u);  // the list itself holds the writer's warnings

  EXPECT_EQ(rows("SELECT uid, name, reputation, balance, league FROM clubs ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"c1", "Club One", "5000", "1.5", "1"},
                                                   {"c2", "Club One", "5000", "1.5", "1"}}));
  EXPECT_EQ(rows("SELECT uid, gender, age, pos_group, club_uid, league, apps, starts, rating, "
                 "goals, expected_goals_prevented FROM player_stats ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{
                {"1", "Male", "20", "NULL", "c1", "Premier", "1", "0", "NULL", "NULL", "NULL"},
                {"4", "Female", "23", "CB", "c2", "WSL", "12", "10", "7.25", "3", "-0.5"},
                {"5", "Male", "24", "NULL", "c9", "NULL", "2", "0", "NULL", "NULL", "NULL"},
                {"6", "Male", "25", "ST", "", "NULL", "3", "0", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(
      rows("SELECT player_uid, club_uid, kind FROM fm_interest ORDER BY player_uid, club_uid"),
      (std::vector<std::vector<std::string>>{
          {"p1", "c1", "active"}, {"p1", "c2", "NULL"}, {"p4", "c1", "rumoured"}}));
  EXPECT_EQ(rows("SELECT uid, employed FROM staff ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"s1", "1"}, {"s2", "0"}, {"s3", "2"}}));
  // Indexes that SQLite makes itself for primary keys and unique constraints have no SQL text, so
  // the condition leaves only those created explicitly.
  EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
            (std::vector<std::vector<std::string>>{{"37"}}));
}

// The season rows of many players are worked out a stretch at a time beside
// their inserts: every row still goes in, in the players' order, and a bad
// player far into the list ends the write with its own error.
TEST_F(WriterTest, SeasonRowsOfManyPlayersGoInInOrderAndABadOneEndsTheWrite) {
  constexpr int64_t PLAYERS = 10000;
  SeasonStats records;
  std::vector<StatBasis> basis;
  for (int64_t uid = 1; uid <= PLAYERS; ++uid) {
    // Every third player has no appearances and gets no row.
    records.emplace_back(uid, season_record(uid % 3 == 0 ? 0 : uid));
    basis.push_back({std::to_string(uid), "Male", 20, R"({"gk": 20})", "c1"});
  }
  context_.season_stats = SeasonByPlayer(records);
  context_.stat_basis = basis;
  // Uids start at 1, so index 9997 holds uid 9998. That is not a multiple of 3, so the player has
  // appearances and its positions are needed for a row.
  context_.stat_basis->at(PLAYERS - 3).positions_json = "{not json";  // uid 9998
  EXPECT_THROW(write(), JSONDecodeError);

  // The failed write leaves its staging file behind, and opening the same path again would be
  // refused.
  std::filesystem::remove(out_);
  context_.season_stats = SeasonByPlayer(records);
  context_.stat_basis = basis;
  write();
  const auto written = rows("SELECT uid, apps, pos_group FROM player_stats ORDER BY rowid");
  std::vector<std::vector<std::string>> expected;
  // Apps were set to the uid, so each row can be traced to its player; 3333 of the 10000 are left
  // out and 6667 remain.
  for (int64_t uid = 1; uid <= PLAYERS; ++uid)
    if (uid % 3 != 0) expected.push_back({std::to_string(uid), std::to_string(uid), "GK"});
  EXPECT_EQ(written, expected);
}

TEST_F(WriterTest, FailedJobsAndNoManagedClubStillWriteTheSnapshot) {
  save_->managed.clear();
  // This failure only leaves the manager and the human empty. Its text gives no warning, unlike
  // the staff job's error below.
  background_->jobs["human_staff"] = {json::Value(), "staff table unreadable", {}};
  background_->jobs["staff"] = {json::Value(), "boom", {}};
  const json::Map meta = write();
  EXPECT_EQ(json::write(*meta.find("manager")), "null");
  EXPECT_EQ(json::write(*meta.find("human")), R"({"uid": null, "name": null})");
  EXPECT_EQ(json::write(*meta.find("warnings")),
            R"(["from the reading", "In-game shortlist unavailable: the save has no section )"
            R"(scout_man", "Staff unavailable: boom", "Currencies unavailable: the save has no )"
            R"(section game_db"])");
  EXPECT_EQ(json::write(*meta.find("staff")), "0");
  EXPECT_EQ(json::write(*meta.find("staff_employed")), "0");
  EXPECT_EQ(json::write(*meta.find("clubs")), "0");
}

TEST_F(WriterTest, StaffClubsReplaceTheContractClubWithAWarning) {
  // Club 100 here and club 200 in the job below disagree. The staff record decides the club, but
  // its name "Sam Staff" is not taken over as the manager's name.
  save_->managed = {{100, "Contract FC", std::nullopt, std::nullopt}};
  background_->jobs["human_staff"] = {
      json::List{"Sam Staff", json::List{json::List{200, "Staff FC"}}}, std::nullopt, {}};
  const json::Map meta = write();
  EXPECT_EQ(json::write(*meta.find("manager")),
            R"({"club_uid": "200", "club_name": "Staff FC", "manager_name": null, )"
            R"("manager_uid": null})");
  EXPECT_EQ(warnings_.at(1),
            "Managed club taken from the staff record (Staff FC), not the contract records "
            "(Contract FC)");
  // No name on the record: the identity asks for one and, with no human
  // selector in the package, finds none.
  EXPECT_EQ(json::write(*meta.find("human")), R"({"uid": null, "name": null})");

  fs::remove(out_);
  // A managed list that cannot be read becomes a warning and the write still finishes.
  save_->failures["managed_clubs"] = "managed list damaged";
  auto bg = std::make_unique<FakeBackground>();
  // The jobs must be copied before context_ is replaced, since that destroys the old background
  // which background_ still points to.
  bg->jobs = background_->jobs;
  background_ = bg.get();
  context_ = RowContext{};
  context_.background = std::move(bg);
  context_.stat_basis.emplace();
  warnings_.clear();
  write();
  EXPECT_EQ(warnings_.at(0), "Managed club unavailable: managed list damaged");
}

// A first-team tactic with one slot: in possession a right back in role 5,
// out of possession a defensive midfielder without a single role.
gamesave::TacticRecord first_team_tactic(int64_t club_uid) {
  gamesave::TacticRecord t;
  t.club_uid = club_uid;
  t.team_slot = 0;
  t.name = "Main 4-4-2";
  t.mentality = gamesave::Coded{gamesave::Label{"POSITIVE", 4}, 4};
  gamesave::TacticSlot slot;
  // The 64-bit constant is needed for the role bits below, where a shift by 37 would overflow a
  // plain int. The meta record must show these two masks as "dr" on side R and as "dm" without a
  // side.
  slot.in_possession_mask = (int64_t{1} << 2) | (int64_t{1} << 21);
  slot.out_of_possession_mask = int64_t{1} << 7;
  slot.raw.set("in_possession_role_bits", int64_t{1} << 37);
  t.slots = {slot};
  return t;
}

// game_db holding a currency table of 50 rows (the fewest a table has): the
// pound, then currencies at half its value.
std::vector<uint8_t> game_db_with_currencies() {
  Bytes b;
  // Filler on both sides means the currency table does not start at the beginning of the section
  // and has to be found.
  b.fill(16, 0x77).u32(50).u16(0);
  for (uint32_t i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    if (i == 0) {
      b.text("United Kingdom Pound").text("GBP").text("p").text("\xC2\xA3").f32(1.0f);
    } else {
      b.text("Currency " + n).text("C" + n).text("").text("c").f32(0.5f);
    }
    // The meta record's id is 100 + i, so row 0 has id 100 and row 1 has id 101.
    b.u32(0).u32(i).u32(100 + i).u32(100 + i).u8(0);
  }
  return b.fill(16, 0x77);
}

// scout_man with one player list of two entries; the second names no player.
std::vector<uint8_t> scout_man_with_a_list(uint16_t layout = qv::testing::scout_man::LAYOUT) {
  namespace build = qv::testing::scout_man;
  build::List list;
  list.header.name = "Targets";
  list.pairs = {{"scou", 3}};
  // Dates are a day of the year, counted from 1, and a year. Day 100 of 2026 is 2026-04-10 (90
  // days to the end of March, plus 10), and day 200 of 2027 is 2027-07-19 (181 to the end of June,
  // plus 19).
  list.entries = {{12, 100, 2026, 0, 200, 2027, 0, 0}, {99, 1, 2026, 0, 0, 0, 0, 0}};
  std::vector<uint8_t> bytes = build::section(0xC0FFEE, {list}).bytes;
  // Overwrites the two layout bytes of an otherwise valid section, so a test can offer an unknown
  // layout and change nothing else.
  std::memcpy(bytes.data() + 6, &layout, 2);
  return bytes;
}

TEST_F(WriterTest, TacticsShortlistsAndCurrenciesLandInTheMetaRecordAndTheTable) {
  // Two tactics that differ only in their club: the meta record must hold just the one of managed
  // club 100.
  save_->tactic_records = {first_team_tactic(100), first_team_tactic(101)};
  save_->ctx.set_section("scout_man", scout_man_with_a_list());
  save_->add_record(0, 2002, 11);  // person index 11: the entry's pid 12
  save_->ctx.set_section("game_db", game_db_with_currencies());

  const json::Map meta = write();
  EXPECT_EQ(json::write(*meta.find("tactics")),
            R"([{"name": "Main 4-4-2", "mentality": "Positive", "slots": [)"
            R"({"ip": {"position": "dr", "side": "R", "role": 5}, )"
            R"("oop": {"position": "dm", "side": null, "role": null}}]}])");
  const json::List& currencies = meta.find("currencies")->as_list();
  ASSERT_EQ(currencies.size(), 50u);
  EXPECT_EQ(json::write(currencies[0]),
            R"({"id": 100, "name": "United Kingdom Pound", "short": "GBP", "symbol": "\u00a3", )"
            R"("rate": 1.0})");
  EXPECT_EQ(json::write(currencies[1]),
            R"({"id": 101, "name": "Currency 1", "short": "C1", "symbol": "c", "rate": 0.5})");
  EXPECT_EQ(json::write(*meta.find("fm_shortlist")), "1");
  EXPECT_EQ(
      rows("SELECT list_name, player_uid, added, expires FROM fm_shortlist"),
      (std::vector<std::vector<std::string>>{{"Targets", "2002", "2026-04-10", "2027-07-19"}}));
  EXPECT_EQ(warnings_, std::vector<std::string>{"from the reading"});
  // Every hold taken on a section must have been released by the time the write returns.
  EXPECT_EQ(save_->ctx.holds_open, 0);
}

// Each guarded reader's warning, in the writer's order; the import goes on.
TEST_F(WriterTest, GuardedReadersTurnTheirProblemsIntoWarnings) {
  save_->failures["tactics"] = "tactics block damaged";
  save_->ctx.set_section("scout_man", scout_man_with_a_list(30));
  // The section exists but holds only filler, which gives a different warning from a section that
  // is missing altogether.
  save_->ctx.set_section("game_db", Bytes().fill(4096, 0x77));
  background_->jobs["staff"] = {json::Value(), "boom", {}};

  const json::Map meta = write();
  EXPECT_EQ(warnings_, (std::vector<std::string>{
                           "from the reading", "Tactics unavailable: tactics block damaged",
                           "In-game shortlist skipped: unrecognised scout_man layout",
                           "Staff unavailable: boom",
                           "Currency table not found; money shows in pounds only"}));
  EXPECT_EQ(json::write(*meta.find("tactics")), "[]");
  EXPECT_EQ(json::write(*meta.find("currencies")), "[]");
  EXPECT_EQ(json::write(*meta.find("fm_shortlist")), "0");
}

TEST_F(WriterTest, OtherErrorsEndTheWrite) {
  struct Case {
    const char* what;
    std::function<void(WriterTest&)> arrange;
    std::string class_name;
  };
  const std::vector<Case> cases = {
      {"no background", [](WriterTest& t) { t.context_.background.reset(); }, "KeyError"},
      {"no stat_basis", [](WriterTest& t) { t.context_.stat_basis.reset(); }, "KeyError"},
      {"positions that are not JSON",
       [](WriterTest& t) {
         t.context_.stat_basis = std::vector<StatBasis>{{"1", "Male", 20, "{gk", "c1"}};
         // The player needs a record with appearances; without one it gets no row, and its broken
         // positions need not be read at all.
         t.context_.season_stats = SeasonByPlayer(SeasonStats{{1, season_record(1)}});
       },
       "JSONDecodeError"},
      {"interest text that is not JSON",
       [](WriterTest& t) {
         t.context_.interest_rows = {{"p1", "[[\"c1\""}};
       },
       "JSONDecodeError"},
      {"an interest entry of two values",
       [](WriterTest& t) {
         // An interest entry must have three values: club uid, club name and kind.
         t.context_.interest_rows = {{"p1", R"([["c1", "Club"]])"}};
       },
       "ValueError"},
      {"a staff row of 19 values",
       [](WriterTest& t) {
         json::List row = staff_row("s1", 1);
         row.pop_back();
         t.background_->jobs["staff"] = {json::List{row}, std::nullopt, {}};
       },
       "ValueError"},
      {"no human_staff job", [](WriterTest& t) { t.background_->jobs.erase("human_staff"); },
       "KeyError"},
      {"a package without a version", [](WriterTest& t) { t.package_.version_text = ""; },
       "PackageNotFoundError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called by hand so that each case starts with a new folder and default input. SetUp also
    // points background_ at the new background, as an earlier case may have destroyed the old one.
    TearDown();
    SetUp();
    c.arrange(*this);
    try {
      write();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // Compares the class name, not the type, because KeyError exists both in the background
      // namespace and as the writer's own error.
      EXPECT_EQ(class_name_of(e), c.class_name) << e.what();
    }
    // The connection is closed: the file can be opened and written at once.
    sqlite::Connection db(out_.string(), sqlite::Connection::Mode::ReadWrite);
    // Creating a table needs the write lock, so this would fail if the writer had left its
    // connection open inside the transaction.
    db.exec("CREATE TABLE probe (x)");
  }
}

TEST(ParseJsonTest, KeepsKeyOrderAndKinds) {
  EXPECT_EQ(json::write(parse_json(R"({"z": 1, "a": [true, null, 2.5, "t\u00e9"], "m": {}})")),
            R"({"z": 1, "a": [true, null, 2.5, "t\u00e9"], "m": {}})");
  // This is 2^64 - 1, too large for a signed 64-bit integer, so it becomes the nearest double.
  EXPECT_EQ(json::write(parse_json("18446744073709551615")), "1.8446744073709552e+19");
  EXPECT_THROW(parse_json(""), JSONDecodeError);
  // NaN is not part of JSON, though some parsers accept it.
  EXPECT_THROW(parse_json("NaN"), JSONDecodeError);
}

}  // namespace
}  // namespace qv::importer
