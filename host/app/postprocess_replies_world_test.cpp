// The import's post-processing in its two forms, the overlapped one the
// pipeline runs and the derived step followed by the whole finishing step,
// on the same worker's snapshot of a generated world: the two files hold
// the same rows, tables and planner statistics, and every command a user
// reaches first answers the same on both, byte for byte (the searches of
// the benchmark set, the club list, player cards and club profiles).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/app/executable.hpp"
#include "host/core/state.hpp"
#include "host/import/postprocess.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"
#include "testing/world_import.hpp"

namespace qv::host {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;
using Json = nlohmann::ordered_json;

// The spec is the same on each call, so every caller asks for the same run. With 5000 players the
// world is above SPECIAL_CASES_FROM, so the special cases are planted by default.
const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 5000;
  spec.world.seed = 29;
  return qv::e2e::imported("postprocess-replies-5000", spec);
}

using qv::testing::rows_as_text;

// Gives the first row without its last character, the one rows_as_text puts after a value, so the
// result can be bound or compared as a plain value. No rows give an empty string. Meant for
// queries of one column.
std::string text_of(Connection& db, const std::string& sql) {
  std::vector<std::string> rows = rows_as_text(db, sql);
  if (rows.empty()) return "";
  std::string row = rows.front();
  return row.substr(0, row.size() - 1);
}

// in_turn went through post_process_in_turn, overlapped through post_process_staging.
struct Processed {
  fs::path in_turn, overlapped;
};

// The static is filled on the first call and shared by both tests, so the processing runs once.
// Both copies are taken before either form runs, so each starts from the same unprocessed
// snapshot.
const Processed& processed() {
  static const Processed files = [] {
    const qv::e2e::ImportRun& run = world();
    Processed out{qv::e2e::copy_snapshot(run, "in-turn.sqlite"),
                  qv::e2e::copy_snapshot(run, "overlapped.sqlite")};
    const import::EventContext context{"world", nullptr, false};
    double progress = -1.0;
    Result<void> a = import::post_process_in_turn(out.in_turn, progress, context, {});
    // A failure is thrown, since gtest's fatal assertions work only in functions that return void.
    // The static then stays unset, and the next call tries again.
    if (!a) throw std::runtime_error(a.error().text());
    // Reset so that the second form starts from the same progress value as the first.
    progress = -1.0;
    Result<void> b = import::post_process_staging(out.overlapped, progress, context, {});
    if (!b) throw std::runtime_error(b.error().text());
    return out;
  }();
  return files;
}

// The commands on one snapshot through the real dispatcher and areas.
class Commands {
 public:
  // There is no window here, so the icon setter does nothing; the other services are the ones the
  // executables use.
  explicit Commands(const fs::path& snapshot) {
    harness_.services() = executable_services([](AppHandle&, std::string_view) {});
    const std::string id = harness_.add_snapshot(snapshot);
    Connection db(snapshot.string(), Connection::Mode::ReadOnly);
    // The lock is held to the end of the constructor. The statement is declared after it and so is
    // destroyed before the lock is released.
    auto catalog = harness_.state().catalog.lock();
    qv::sqlite::Statement row =
        catalog->prepare("UPDATE snapshots SET game_date = ?1 WHERE id = ?2");
    // The meta value is JSON text; json_extract with '$' takes the string out of its quotes, so
    // the catalog row gets the bare date.
    row.bind(1, text_of(db, "SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'"))
        .bind(2, id)
        .run();
  }

  // The reply's text, or the error or rejection as text: both must agree.
  std::string call(const std::string& name, const Json& args) {
    qv::testing::CommandOutcome outcome = harness_.call(name, args.dump());
    if (outcome.ok()) return outcome.reply;
    // The test below recognises unanswered calls by the prefixes "error" and "rejected", so the
    // texts here and there must change together.
    if (outcome.kind == qv::testing::CommandOutcome::Kind::error)
      return "error " + outcome.error.dump();
    return "rejected " + outcome.text;
  }

 private:
  qv::testing::CommandHarness harness_;
};

// The benchmark set's "$name" texts, taken from the snapshot.
void fill(Json& value, const std::map<std::string, std::string>& with) {
  // Only a string that equals a key as a whole is replaced; "$team" inside a longer text stays. In
  // objects the loop visits the values, so member names are left alone.
  if (value.is_string()) {
    const auto found = with.find(value.get<std::string>());
    if (found != with.end()) value = found->second;
  } else if (value.is_structured()) {
    for (auto& item : value) fill(item, with);
  }
}

std::vector<std::pair<std::string, Json>> searches(Connection& db) {
  // If the file cannot be opened, the parser sees empty input and throws, so the test fails
  // instead of going on without searches.
  std::ifstream in(QV_SEARCH_SET);
  const Json set = Json::parse(in);
  // The club with the most players. Ties go to the lowest uid, so the choice is the same on every
  // run, and the team and club placeholders refer to the same club.
  const std::string largest =
      "(SELECT club_uid FROM players WHERE club_uid IS NOT NULL GROUP BY club_uid "
      "ORDER BY count(*) DESC, club_uid LIMIT 1)";
  const std::map<std::string, std::string> with = {
      {"$nation", text_of(db,
                          "SELECT nation FROM players WHERE nation IS NOT NULL GROUP BY "
                          "nation ORDER BY count(*) DESC, nation LIMIT 1")},
      {"$team", text_of(db, "SELECT team_label FROM players WHERE club_uid = " + largest +
                                " AND team_label IS NOT NULL GROUP BY team_label ORDER BY "
                                "count(*) DESC, team_label LIMIT 1")},
      {"$clubUid", text_of(db, "SELECT " + largest)},
  };
  std::vector<std::pair<std::string, Json>> out;
  for (Json entry : set) {
    Json query = entry.at("query");
    fill(query, with);
    out.emplace_back(entry.at("label").get<std::string>(),
                     Json{{"query", query}, {"generation", 1}});
  }
  return out;
}

TEST(PostProcessReplies, BothFormsLeaveTheSameRowsTablesAndStatistics) {
  const Processed& files = processed();
  Connection a(files.in_turn.string(), Connection::Mode::ReadOnly);
  Connection b(files.overlapped.string(), Connection::Mode::ReadOnly);
  // Each query is ordered, so a difference in the text is one of content and not of row order.
  // sqlite_master covers the table and index definitions, and sqlite_stat1 holds what ANALYZE
  // wrote for the planner.
  for (const char* sql : {
           "SELECT * FROM players ORDER BY rowid",
           "SELECT key, value FROM meta ORDER BY key",
           "SELECT * FROM club_squads ORDER BY club_uid",
           "SELECT * FROM nation_names ORDER BY nation_id",
           "SELECT * FROM gender_counts ORDER BY gender",
           "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name",
           "SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx",
       })
    EXPECT_EQ(rows_as_text(a, sql), rows_as_text(b, sql)) << sql;
  // The columns were filled: the comparison is not of two empty files.
  EXPECT_NE(text_of(b, "SELECT count(*) FROM players WHERE value_estimate IS NOT NULL"), "0");
  EXPECT_NE(text_of(b, "SELECT count(*) FROM players WHERE personality_label IS NOT NULL"), "0");
  EXPECT_NE(text_of(b, "SELECT count(*) FROM players WHERE outlook_ca24 IS NOT NULL"), "0");
}

TEST(PostProcessReplies, EveryFirstCommandAnswersTheSameOnBoth) {
  const Processed& files = processed();
  // Each snapshot has its own harness, so a call on one cannot change the state the other answers
  // from.
  Commands in_turn(files.in_turn), overlapped(files.overlapped);
  Connection db(files.overlapped.string(), Connection::Mode::ReadOnly);

  std::vector<std::pair<std::string, std::pair<std::string, Json>>> calls;
  for (auto& [label, args] : searches(db))
    calls.push_back({"search " + label, {"query_players", args}});
  // Two genders, nine sort keys and two directions make 36 club lists.
  for (const char* gender : {"Male", "Female"})
    for (const char* sort : {"name", "strength", "players", "age", "wages", "value", "balance",
                             "transferBudget", "reputation"})
      for (const bool ascending : {false, true})
        calls.push_back({std::string("clubs ") + gender + " " + sort,
                         {"list_clubs", Json{{"query",
                                              {{"text", nullptr},
                                               {"gender", gender},
                                               {"sort", sort},
                                               {"ascending", ascending},
                                               {"financesOnly", false},
                                               {"offset", 0},
                                               {"limit", 50}}}}}});
  // Players spread over the table, the best and the unvalued among them.
  for (const std::string& uid :
       rows_as_text(db,
               "SELECT uid FROM (SELECT uid FROM players ORDER BY rowid * 7919 % 1000003 LIMIT 40 "
               ") UNION SELECT uid FROM (SELECT uid FROM players ORDER BY ca DESC LIMIT 5) UNION "
               "SELECT uid FROM (SELECT uid FROM players WHERE value_estimate IS NULL LIMIT 5)")) {
    // The query's modulus scatters the row ids in a repeatable way: row 1 sorts at 7919 and row
    // 127 at 5710, so row 127 comes first. UNION drops repeats, so a player picked by two of the
    // parts is asked for once. The last character is cut as in text_of.
    const std::string plain = uid.substr(0, uid.size() - 1);
    calls.push_back({"card " + plain, {"get_player", Json{{"uid", plain}}}});
  }
  for (const std::string& uid :
       rows_as_text(db,
                    "SELECT club_uid FROM club_squads ORDER BY players DESC, club_uid LIMIT 12")) {
    const std::string plain = uid.substr(0, uid.size() - 1);
    calls.push_back({"profile " + plain, {"club_profile", Json{{"uid", plain}}}});
  }
  // Club lists, cards and profiles make at most 36 + 50 + 12 = 98 calls, so this also fails when
  // the search set yields fewer than three searches.
  ASSERT_GT(calls.size(), 100u);

  size_t answered = 0;
  for (const auto& [what, call] : calls) {
    // Both sides get the same calls in the same order, so whatever earlier calls leave behind is
    // alike when the replies are compared.
    const std::string a = in_turn.call(call.first, call.second);
    const std::string b = overlapped.call(call.first, call.second);
    EXPECT_EQ(a, b) << what;
    // rfind from position 0 tests for a prefix. Only the first reply is looked at, as the check
    // above already reports a second one that differs. With 120 calls, at least 109 must be
    // answered.
    if (a.rfind("error", 0) != 0 && a.rfind("rejected", 0) != 0) ++answered;
  }
  // Nearly every call is answered, not refused alike on both.
  EXPECT_GT(answered, calls.size() * 9 / 10);
}

}  // namespace
}  // namespace qv::host
