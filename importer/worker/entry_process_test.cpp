// Runs the built worker as the host does, from a copy of its folder, and
// checks its event lines, standard error, exit status and snapshot. The copy
// gets the test stand-ins of the save-reader package (which reads a tiny fake
// save format) and of reader_patches with the fake package or where the real
// one is not built.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "importer/snapshot/schema.hpp"
#include "importer/worker/self_test.hpp"
#include "testing/run_tool.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// What one run left behind. A line of standard output that does not parse is absent from events
// but still in out, and status starts at -1 so that an outcome nobody filled in cannot pass for
// success.
struct Outcome {
  std::vector<ordered_json> events;
  std::string out, err;
  int status = -1;
};

// Fake and FakeUnversioned overwrite gamesave.so in the copied folder; Real keeps the one that
// came with the copy, so a test must check that REAL_PACKAGE exists before it asks for Real.
enum class Package { Fake, FakeUnversioned, Real };

const fs::path REAL_PACKAGE = fs::path(QV_IMPORTER_DIR) / "gamesave.so";
const fs::path SAVE_GENERATOR = fs::path(QV_BUILD_DIR) / "bin" / "quorvane-savegen";
// Where the worker looks for the game's language database under its home.
const fs::path LANG_DB_UNDER_HOME =
    ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/"
    "2700_fm/lang_db.dat";

// Gives each test a temporary folder of its own that holds the installed worker, the save, the
// snapshot and the home folder, so tests share no files and TearDown clears everything with one
// call.
class WorkerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable string; after the
    // call the same string holds the name of the new folder.
    std::string pattern = (fs::temp_directory_path() / "qv_worker_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Only the path is set here. The file must not exist when the worker starts, because an import
    // ends with OUTPUT_EXISTS when its staging path is taken.
    out_ = dir_ / "snapshot.db";
    home_ = dir_ / "home";
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A copy of the worker's folder with the chosen package.
  fs::path install(Package package) {
    const fs::path tree = dir_ / "install";
    // Tests call install more than once and delete modules from the result, so each call starts
    // from a full folder. Without the removal, the recursive copy would also fail on the files of
    // the earlier one.
    fs::remove_all(tree);
    fs::copy(QV_IMPORTER_DIR, tree, fs::copy_options::recursive);
    // The recursive copy may already have put a file of the same name there, and copy_file reports
    // an error for an existing target unless told to overwrite it.
    const auto overwrite = fs::copy_options::overwrite_existing;
    if (package == Package::Fake) fs::copy_file(QV_FAKE_GAMESAVE, tree / "gamesave.so", overwrite);
    if (package == Package::FakeUnversioned)
      fs::copy_file(QV_FAKE_GAMESAVE_UNVERSIONED, tree / "gamesave.so", overwrite);
    // The real reader_patches.so needs the real package's symbols, so the
    // fake packages get the stand-in.
    if (package != Package::Real || !fs::exists(tree / "reader_patches.so"))
      fs::copy_file(QV_READER_PATCHES_STAND_IN, tree / "reader_patches.so", overwrite);
    // Callers find the installed folder again through parent_path() of this program, which is how
    // they delete single modules before a run.
    return tree / "run_import";
  }

  // `events`: standard output holds event lines (the worker's).
  Outcome run(const fs::path& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}, bool events = true) {
    std::map<std::string, std::optional<std::string>> vars(env.begin(), env.end());
    qv::testing::ToolRun tool = qv::testing::run_tool(program, args, vars);
    Outcome outcome;
    outcome.status = tool.status;
    outcome.out = std::move(tool.out);
    outcome.err = std::move(tool.err);
    // The save generator's output need not be event lines, and parsing it would record false test
    // failures; such callers use only out, err and status.
    if (!events) return outcome;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      try {
        outcome.events.push_back(ordered_json::parse(line));
      } catch (const std::exception& e) {
        // Records the failure without stopping, so the events after a bad line are still collected
        // and show up in the later messages.
        ADD_FAILURE() << "not a JSON line: " << line;
      }
    }
    return outcome;
  }

  // Runs with a home folder of the test's own unless `env` names one.
  Outcome import(const fs::path& program, const fs::path& save,
                 std::map<std::string, std::string> env = {}) {
    // try_emplace leaves a HOME from the caller alone. Otherwise the worker gets the test's empty
    // home, so a language database installed for the user who runs the tests cannot change the
    // names or the warnings.
    env.try_emplace("HOME", home_.string());
    // The digest is a fixed text, not computed from the save. The import hands it on to the
    // snapshot writer as given, and check_successful_run expects the same text in the summary, so
    // the two must be changed together.
    return run(program,
               {"--save", save.string(), "--out", out_.string(), "--source-sha256",
                "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12"},
               env);
  }

  fs::path write_random_save() {
    const fs::path save = dir_ / "random.fm";
    // The seed is fixed and the standard defines the sequence of mt19937, so every run gets the
    // same 4096 bytes and a failure can be repeated.
    std::mt19937 rng(20260701);
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the worker opens the file.
    std::ofstream(save, std::ios::binary) << bytes;
    return save;
  }

  // The fake package accepts this content and the import runs through, while the bytes of
  // write_random_save make it fail with NotAGamesaveError.
  fs::path write_fake_save() {
    const fs::path save = dir_ / "fake.fm";
    std::ofstream(save, std::ios::binary) << "QVFAKESAVE and nothing else";
    return save;
  }

  static std::vector<std::string> types(const Outcome& o) {
    std::vector<std::string> out;
    // An event without a type appears as "?" in the list, so the comparison fails with a readable
    // message instead of an exception.
    for (const auto& e : o.events) out.push_back(e.value("type", "?"));
    return out;
  }

  fs::path dir_, out_, home_;
};

// Goes through run because import always passes a full path. worker_main treats an empty value
// like an absent one and answers before the import starts, hence no event, not even on the error
// path.
TEST_F(WorkerProcessTest, AnEmptyOutIsAUsageError) {
  const Outcome o = run(install(Package::Fake), {"--save", "x", "--out", ""});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(o.err.ends_with("quorvane_import: error: --save and --out are required\n")) << o.err;
}

TEST_F(WorkerProcessTest, AnExistingFileAtOutIsLeftUntouched) {
  // The file has no content, which shows that its mere existence counts as taken. The import
  // returns before it records the path in its run state, so no clean-up can delete a file this
  // process did not create.
  std::ofstream(out_) << "";
  const Outcome o = import(install(Package::Fake), write_fake_save());
  EXPECT_EQ(o.status, 2);
  // Compares the raw text, not parsed events, so spacing and escaping of the event line are fixed
  // too. There is no hello before it, because the staging path is checked first.
  EXPECT_EQ(o.out,
            "{\"type\": \"error\", \"code\": \"OUTPUT_EXISTS\", \"message\": \"The staging file "
            "already exists.\"}\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(fs::is_regular_file(out_));
  EXPECT_EQ(fs::file_size(out_), 0u);
}

// load_runtime needs both modules, and a ModuleLoadError from either is caught at that one call.
// This happens before hello is sent, so the error is the sole event, and this path returns 2
// without a diagnostic line.
TEST_F(WorkerProcessTest, AMissingRuntimeModuleIsRuntimeMissing) {
  for (const std::string module : {"gamesave", "reader_patches"}) {
    SCOPED_TRACE(module);
    // Installing again in each pass brings back the module that the previous pass deleted, so just
    // one is absent at a time.
    const fs::path program = install(Package::Fake);
    fs::remove(program.parent_path() / (module + ".so"));
    const Outcome o = import(program, write_fake_save());
    EXPECT_EQ(o.status, 2);
    ASSERT_EQ(o.events.size(), 1u) << o.out;
    EXPECT_EQ(o.events[0]["type"], "error");
    EXPECT_EQ(o.events[0]["code"], "RUNTIME_MISSING");
    const std::string message = o.events[0]["message"];
    EXPECT_TRUE(message.starts_with("Parser runtime unavailable: No module named '" + module + "'"))
        << message;
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(fs::exists(out_));
  }
}

// The failure comes from opening the save, after hello and the reading phase but before the save's
// info is read. That is why three events are expected and why build and known_build are null.
TEST_F(WorkerProcessTest, RandomBytesAreNotASave) {
  std::vector<Package> packages = {Package::Fake};
  if (fs::exists(REAL_PACKAGE)) packages.push_back(Package::Real);
  for (Package package : packages) {
    SCOPED_TRACE(package == Package::Real ? "real package" : "fake package");
    const Outcome o = import(install(package), write_random_save());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(types(o), (std::vector<std::string>{"hello", "phase", "error"})) << o.out;
    // The check above does not stop the test; this keeps the indexing below in range and lets the
    // next package still have its turn.
    if (o.events.size() != 3) continue;
    EXPECT_EQ(o.events[0],
              ordered_json::parse(R"({"type": "hello", "protocol": 1, "importer": "0.41.5"})"));
    EXPECT_EQ(o.events[1], ordered_json::parse(R"({"type": "phase", "phase": "reading"})"));
    const ordered_json& error = o.events[2];
    EXPECT_EQ(error["code"], "NOT_A_SAVE");
    // The keys must be present with a null value, not left out. contains comes first because
    // operator[] on a const object requires the key to exist.
    EXPECT_TRUE(error.contains("build") && error["build"].is_null());
    EXPECT_TRUE(error.contains("known_build") && error["known_build"].is_null());
    // The message names the build only when it is known; AFailureInsideTheWriterRemovesTheSnapshot
    // checks the opposite case, where it ends with the build.
    EXPECT_EQ(std::string(error["message"]).find("; FM "), std::string::npos);
    EXPECT_TRUE(o.err.starts_with("NotAGamesaveError: ")) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(out_));
  }
}

// The event sequence and the finished snapshot of a run that succeeds.
void check_successful_run(const Outcome& o, const fs::path& out, std::optional<bool> forked,
                          int player_count) {
  // A failed ASSERT leaves just this function and not the test that called it, so callers check
  // that there are events before they read the last one.
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.err, "");
  // Without a next value the key is left out altogether, whereas counted writes it as null. The
  // comparison tells the two apart, and as ordered_json keeps its keys in a sequence, their order
  // counts as well.
  auto progress = [](std::string phase, double fraction, std::optional<double> next) {
    ordered_json e = {{"type", "progress"}, {"phase", phase}, {"fraction", fraction}};
    if (next) e["next"] = *next;
    return e;
  };
  auto phase = [](std::string name) { return ordered_json{{"type", "phase"}, {"phase", name}}; };
  auto counted = [](double fraction, int done, int total) {
    return ordered_json{{"type", "progress"}, {"phase", "players"}, {"fraction", fraction},
                        {"next", nullptr},    {"done", done},       {"total", total}};
  };
  // The complete order of events up to the first count of players. Fractions are compared as exact
  // doubles, so a changed step weight in the worker needs the same change here.
  std::vector<ordered_json> expected = {
      ordered_json::parse(R"({"type": "hello", "protocol": 1, "importer": "0.41.5"})"),
      phase("reading"),
      phase("players"),
      progress("players", 0.0, 0.35),
      progress("players", 0.35, 0.37),
      progress("players", 0.37, 0.41),
      progress("players", 0.41, 0.42),
      progress("players", 0.43, 0.44),
      progress("players", 0.44, 0.53),
      {{"type", "worker"}, {"forked", forked.value_or(false)}},
      progress("players", 0.53, 0.54),
      progress("players", 0.54, 0.58),
      progress("players", 0.58, 0.6),
      progress("players", 0.6, 0.61),
      counted(0.63, 0, player_count),
  };
  // Position of the worker event in the list above: hello is 0, the two phases are 1 and 2, six
  // progress events take 3 to 8. Adding an event before it means raising this number.
  const size_t worker_at = 9;
  // The saves here hold fewer than 5000 players: one event, before the last.
  if (player_count > 0)
    expected.push_back(
        counted(0.63 + 0.21 * player_count / player_count, player_count, player_count));
  expected.push_back(progress("players", 0.84, 1.0));
  for (ordered_json event : {
           phase("writing"),
           progress("writing", 0.1, 0.3),
           progress("writing", 0.35, std::nullopt),
           progress("writing", 0.35, 0.95),
           progress("writing", 0.95, 0.97),
           progress("writing", 0.97, 0.99),
           progress("writing", 0.99, 1.0),
           phase("staff"),
           progress("staff", 0.0, 0.2),
       })
    expected.push_back(std::move(event));
  // The staff reader's own progress, when it gets as far as the rows.
  if (player_count > 0) {
    expected.push_back(progress("staff", 0.2, 0.85));
    expected.push_back(progress("staff", 1.0, std::nullopt));
  }
  expected.push_back(phase("indexing"));
  // One event per index, running from 0 to 1/37 for the first and from 36/37 to 1 for the last.
  // The count must match the list of index names further down.
  for (int i = 0; i < 37; ++i) expected.push_back(progress("indexing", i / 37.0, (i + 1) / 37.0));
  // The extra event is done, whose summary differs from save to save and is checked separately.
  // Stopping on a wrong count also keeps the indexing in the loop in range.
  ASSERT_EQ(o.events.size(), expected.size() + 1) << o.out;
  for (size_t i = 0; i < expected.size(); ++i) {
    // With no expected value for forked, either answer is accepted and only its type is checked;
    // the other events must still match exactly.
    if (!forked && i == worker_at) {
      EXPECT_TRUE(o.events[i]["forked"].is_boolean()) << o.events[i];
      continue;
    }
    EXPECT_EQ(o.events[i], expected[i]) << "event " << i;
  }
  const ordered_json& done = o.events.back();
  ASSERT_EQ(done["type"], "done");

  qv::sqlite::Connection db(out.string(), qv::sqlite::Connection::Mode::ReadOnly);
  // Returns the first column of each row as text in the query's order. The queries below sort by
  // cid or rowid, so the comparisons cover order as well as content.
  auto texts = [&](const std::string& sql) {
    auto stmt = db.prepare(sql);
    std::vector<std::string> found;
    while (stmt.step()) found.push_back(stmt.column_text(0));
    return found;
  };

  // Every table and column.
  std::vector<std::string> players;
  for (std::string_view name : qv::importer::PLAYER_TABLE_COLUMNS) {
    // These two columns stand just before pos_gk in the table but are not part of
    // PLAYER_TABLE_COLUMNS, so they are inserted by hand at that point.
    if (name == "pos_gk") {
      players.push_back("outlook_ca24");
      players.push_back("personality_label");
    }
    players.emplace_back(name);
  }
  std::vector<std::string> details = {"uid"};
  for (std::string_view name : qv::importer::DETAIL_COLUMNS) details.emplace_back(name);
  std::vector<std::string> stats = {"uid",  "gender", "age",     "pos_group", "club_uid", "league",
                                    "apps", "starts", "minutes", "rated",     "rating"};
  for (std::string_view name : qv::importer::STAT_FIELDS) stats.emplace_back(name);
  const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
      {"meta", {"key", "value"}},
      {"staff",
       {"uid",
        "unique_id",
        "name",
        "name_key",
        "age",
        "birth_date",
        "nation_id",
        "nation",
        "employed",
        "club_uid",
        "club_name",
        "category",
        "job_code",
        "job",
        "wage",
        "contract_end",
        "ca",
        "pa",
        "attributes_json",
        "personality_json"}},
      {"fm_shortlist", {"list_name", "player_uid", "added", "expires"}},
      {"fm_interest", {"player_uid", "club_uid", "kind"}},
      {"clubs",
       {"uid",
        "name",
        "name_key",
        "short_name",
        "gender",
        "nation_id",
        "reputation",
        "parent_uid",
        "last_league_position",
        "finance_month",
        "balance",
        "transfer_budget",
        "transfer_budget_allocated",
        "wage_budget",
        "wage_payroll",
        "corporate_facilities",
        "league",
        "training_facilities",
        "youth_facilities",
        "youth_coaching",
        "youth_recruitment"}},
      {"players", players},
      {"player_details", details},
      {"player_stats", stats},
  };
  // The order of the entries in tables is also the expected order of creation, from meta to
  // player_stats.
  std::vector<std::string> table_names;
  for (const auto& [table, columns] : tables) {
    table_names.push_back(table);
    EXPECT_EQ(texts("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"), columns)
        << table;
  }
  // No filter on names: a table SQLite adds by itself, such as sqlite_sequence for AUTOINCREMENT
  // or sqlite_stat1 for ANALYZE, would appear here and fail the check.
  EXPECT_EQ(texts("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            table_names);

  // The 37 indexes, in order.
  std::vector<std::string> indexes = {
      "players_gender_ca", "players_gender_pa",   "players_gender_age", "players_gender_club",
      "players_release",   "players_free",        "players_ca",         "players_pa",
      "players_age",       "players_club",        "players_value",      "players_contract_end",
      "players_name_key",  "players_loan_parent", "clubs_name_key",     "staff_name_key",
      "staff_employed",    "staff_job",           "fm_interest_club",   "player_stats_group",
      "player_stats_club", "players_injury"};
  // The 22 names above are followed by one index per position key, which leaves 15 keys to reach
  // 37. A new position therefore also changes the number of indexing events.
  for (std::string_view key : qv::importer::POSITION_KEYS)
    indexes.push_back("players_pos_" + std::string(key));
  // Indexes that SQLite creates itself for PRIMARY KEY and UNIQUE constraints have no SQL text, so
  // the condition leaves them out.
  EXPECT_EQ(texts("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                  "ORDER BY rowid"),
            indexes);

  // The meta keys in order, each value the summary's JSON text.
  const std::vector<std::string> keys = {"schema_version", "importer_version",
                                         "build",          "known_build",
                                         "game_date",      "time_slot",
                                         "source_sha256",  "gamesave_version",
                                         "manager",        "tactics",
                                         "human",          "warnings",
                                         "players",        "clubs",
                                         "fm_shortlist",   "staff",
                                         "staff_employed", "currencies"};
  EXPECT_EQ(texts("SELECT key FROM meta ORDER BY rowid"), keys);
  std::vector<std::string> summary_keys;
  for (const auto& [key, value] : done["summary"].items()) summary_keys.push_back(key);
  EXPECT_EQ(summary_keys, keys);
  const std::vector<std::string> values = texts("SELECT value FROM meta ORDER BY rowid");
  // Bounded by both lengths because a wrong number of keys was reported above without stopping.
  // Parsing the stored text first means that its spacing does not matter.
  for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
    EXPECT_EQ(ordered_json::parse(values[i]), done["summary"][keys[i]]) << keys[i];
  EXPECT_EQ(done["summary"]["schema_version"], 34);
  EXPECT_EQ(done["summary"]["source_sha256"],
            "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12");
}

TEST_F(WorkerProcessTest, AFakeSaveEndsInAFullEmptySnapshot) {
  for (const bool no_fork : {true, false}) {
    SCOPED_TRACE(no_fork ? "inline jobs" : "jobs may fork");
    // The first pass leaves a finished snapshot at this path, and the second would end with
    // OUTPUT_EXISTS if it were still there.
    fs::remove(out_);
    std::map<std::string, std::string> env;
    if (no_fork) env["QUORVANE_NO_FORK"] = "1";
    const Outcome o = import(install(Package::Fake), write_fake_save(), env);
    // Inline jobs must report forked as false; when forking is allowed, the test accepts both
    // answers. Zero players also means that the staff reader's own progress events are not
    // expected.
    check_successful_run(o, out_, no_fork ? std::optional<bool>(false) : std::nullopt, 0);
    if (o.events.empty()) continue;
    const ordered_json& summary = o.events.back()["summary"];
    EXPECT_EQ(summary["build"], "27.0.0+fake");
    EXPECT_EQ(summary["game_date"], "2026-07-01");
    EXPECT_EQ(summary["manager"],
              ordered_json::parse(R"({"club_uid": "1001", "club_name": "Fake Town FC",
        "manager_name": "Alex Example", "manager_uid": "77"})"));
    EXPECT_EQ(summary["human"], ordered_json::parse(R"({"uid": null, "name": "Alex Example"})"));
    EXPECT_EQ(summary["players"], 0);
    // The fake save has no tactics, no scout_man and an empty game_db; the
    // worker's home holds no language database.
    EXPECT_EQ(summary["tactics"], ordered_json::array());
    EXPECT_EQ(summary["fm_shortlist"], 0);
    EXPECT_EQ(summary["currencies"], ordered_json::array());
    ordered_json warnings = summary["warnings"];
    // Must stop the test when it fails, since the next steps read and erase the first two entries.
    ASSERT_GE(warnings.size(), 2u);
    // The path contains the temporary folder's random name, so the two warnings that quote it are
    // compared here and removed; the rest is fixed text.
    const std::string names_missing =
        ": " + (home_ / LANG_DB_UNDER_HOME).string() + ": No such file or directory";
    EXPECT_EQ(warnings[0], "Competition names unavailable" + names_missing);
    EXPECT_EQ(warnings[1], "Nation names unavailable" + names_missing);
    warnings.erase(warnings.begin(), warnings.begin() + 2);
    // The order matters. import() first collects the warnings recorded while reading and those of
    // the row builder, then adds the one about the person fallback; the shortlist, staff and
    // currency texts follow because the snapshot writer gets the same list and adds to it.
    EXPECT_EQ(warnings, ordered_json::parse(R"w([
        "Future transfers unavailable: the save has no section transfer_man",
        "Interest split unavailable: the save has no section transfer_man",
        "Injuries unavailable: the save has no section injury_manager",
        "Retirement plans unavailable: the save has no section retirement_manager",
        "Club finances unavailable: Module 'club_ledger' failed to start (AttributeError: the package has no checks module)",
        "Club facilities unavailable: Module 'reader_patches' has no club_table_variants",
        "Person block fallback unavailable: the person decoder module has no decode operation",
        "In-game shortlist unavailable: the save has no section scout_man",
        "Staff unavailable: Module 'staff' failed to start (AttributeError: the package has no staff reader with a contracted-header locator)",
        "Currency table not found; money shows in pounds only"])w"));
  }
}

// The shortlist decoder is loaded outside the reader's guard: without it the
// write fails like any other write error.
TEST_F(WorkerProcessTest, AMissingShortlistDecoderEndsTheImport) {
  const fs::path program = install(Package::Fake);
  fs::remove(program.parent_path() / "shortlist_decode.so");
  const Outcome o = import(program, write_fake_save(), {{"QUORVANE_NO_FORK", "1"}});
  EXPECT_EQ(o.status, 1);
  ASSERT_FALSE(o.events.empty());
  EXPECT_EQ(o.events.back()["type"], "error");
  // RUNTIME_MISSING is reserved for modules that fail in load_runtime. The same error class raised
  // later goes through error_code_for, which has no code of its own for it and returns
  // READ_FAILED.
  EXPECT_EQ(o.events.back()["code"], "READ_FAILED");
  EXPECT_EQ(o.events.back()["build"], "27.0.0+fake");
  EXPECT_TRUE(o.err.starts_with("ModuleLoadError: No module named 'shortlist_decode'")) << o.err;
  EXPECT_FALSE(fs::exists(out_));
}

// The keys of a meta value's records, in their stored order.
std::vector<std::string> keys_of(const ordered_json& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

TEST_F(WorkerProcessTest, AFailureInsideTheWriterRemovesTheSnapshot) {
  // This package reports no version, which the writer needs for the meta record.
  const Outcome o = import(install(Package::FakeUnversioned), write_fake_save());
  EXPECT_EQ(o.status, 1);
  ASSERT_FALSE(o.events.empty());
  const std::vector<std::string> seen = types(o);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "phase"), seen.end());
  const ordered_json& error = o.events.back();
  EXPECT_EQ(error["type"], "error");
  EXPECT_EQ(error["code"], "READ_FAILED");
  EXPECT_EQ(error["build"], "27.0.0+fake");
  // Unlike with random bytes, the save was opened and its info read before the failure, so the run
  // state holds both values for the report.
  EXPECT_EQ(error["known_build"], true);
  EXPECT_TRUE(std::string(error["message"]).ends_with("; FM 27.0.0+fake)")) << error["message"];
  // The last event before the error shows how far the writer got: the staff phase had begun, and
  // indexing had not.
  EXPECT_EQ(o.events[o.events.size() - 2],
            ordered_json::parse(
                R"({"type": "progress", "phase": "staff", "fraction": 0.0, "next": 0.2})"));
  EXPECT_EQ(o.err, "PackageNotFoundError: No package metadata was found for gamesave\n");
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(WorkerProcessTest, AGeneratedSaveEndsInAFullSnapshot) {
  if (!fs::exists(REAL_PACKAGE) || !fs::exists(SAVE_GENERATOR))
    GTEST_SKIP() << "needs the save-reader package and the save generator in the build tree";
  const fs::path save = dir_ / "generated.fm";
  // The 40 players asked for here must match the count given to check_successful_run. The seed is
  // fixed so that the generator gets the same request each time.
  const Outcome generated =
      run(SAVE_GENERATOR, {"--seed", "7", "--players", "40", "--out", save.string()}, {}, false);
  ASSERT_EQ(generated.status, 0) << generated.err;
  const Outcome o = import(install(Package::Real), save, {{"QUORVANE_NO_FORK", "1"}});
  // Forking is switched off for this run, so forked must be false. With 40 players the counted
  // events go from 0 of 40 at 0.63 to 40 of 40 at 0.63 + 0.21.
  check_successful_run(o, out_, false, 40);
  if (o.events.empty()) return;
  const ordered_json& summary = o.events.back()["summary"];
  // The human manager's staff uid, through the package's selector and header readers.
  EXPECT_TRUE(summary["human"]["uid"].is_string());

  // Tactics, shortlists and currencies in their stored forms, or their
  // guards' warnings.
  using Keys = std::vector<std::string>;
  // An empty array passes, as the loops check the form of the records that are there. The warnings
  // loop at the end makes sure that an empty list does not stem from a failed tactics reader.
  ASSERT_TRUE(summary["tactics"].is_array());
  for (const ordered_json& tactic : summary["tactics"]) {
    EXPECT_EQ(keys_of(tactic), (Keys{"name", "mentality", "slots"}));
    for (const ordered_json& slot : tactic["slots"]) {
      EXPECT_EQ(keys_of(slot), (Keys{"ip", "oop"}));
      EXPECT_EQ(keys_of(slot["ip"]), (Keys{"position", "side", "role"}));
      EXPECT_EQ(keys_of(slot["oop"]), (Keys{"position", "side", "role"}));
    }
  }
  ASSERT_TRUE(summary["currencies"].is_array());
  for (const ordered_json& currency : summary["currencies"])
    EXPECT_EQ(keys_of(currency), (Keys{"id", "name", "short", "symbol", "rate"}));
  qv::sqlite::Connection db(out_.string(), qv::sqlite::Connection::Mode::ReadOnly);
  auto count = db.prepare("SELECT count(*) FROM fm_shortlist");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(summary["fm_shortlist"], count.column_int(0));
  for (const std::string warning : summary["warnings"]) {
    EXPECT_FALSE(warning.starts_with("Tactics unavailable: ")) << warning;
    EXPECT_FALSE(warning.starts_with("Currencies unavailable: ")) << warning;
  }
}

TEST_F(WorkerProcessTest, TheSelfTestWritesOneLineAndNothingElse) {
  // One helper module missing for sure; the test names the first one missing.
  // Modules that link the package load only beside the real one.
  const fs::path program = install(fs::exists(REAL_PACKAGE) ? Package::Real : Package::Fake);
  // Guarantees at least one failure even in a build tree that holds all modules.
  fs::remove(program.parent_path() / "shortlist_decode.so");
  std::string missing;
  // Looks through the modules in the self-test's own order, because the build tree may lack others
  // that come before shortlist_decode, and the worker names the first one it cannot load.
  for (std::string_view name : qv::importer::SELF_TEST_MODULES) {
    if (!fs::exists(program.parent_path() / (std::string(name) + ".so"))) {
      missing = name;
      break;
    }
  }
  // --save and --out are given on purpose: worker_main answers the self-test before it looks at
  // them, so no import starts and no snapshot may appear.
  const Outcome o =
      run(program, {"--self-test", "--save", write_fake_save().string(), "--out", out_.string()});
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.events.size(), 1u) << o.out;
  EXPECT_EQ(o.events[0]["type"], "self-test");
  EXPECT_EQ(o.events[0]["ok"], false);
  EXPECT_TRUE(std::string(o.events[0]["error"])
                  .starts_with("ModuleLoadError: No module named '" + missing + "'"))
      << o.events[0];
  // The failure is reported in the self-test event and in the status; the diagnostic line is for
  // errors that escape the self-test.
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
