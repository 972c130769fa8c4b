// The staff commands and the role-weight commands through the dispatcher, on
// hand-made snapshots and the harness's real catalog file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <string>

#include "host/models/roles.hpp"
#include "host/models/roles_commands.hpp"
#include "host/models/roles_overrides.hpp"
#include "host/models/staff.hpp"
#include "host/models/staff_commands.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::staff {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Each test starts and ends with no overrides.
struct EmptyStore {
  // The store is reached through free functions and not through the harness, so an override left
  // by one test would change the scores of the next one in the same process.
  EmptyStore() { role_weights::clear(); }
  ~EmptyStore() { role_weights::clear(); }
};

// Json is the ordered kind, whose comparison includes key order, so comparing with this object
// also pins code before message.
Json error(std::string_view code, std::string_view message) {
  return Json{{"code", code}, {"message", message}};
}

// Every staff attribute at `value`, with changes, as attributes_json text.
std::string staff_attributes(int value, const Json& changes = Json::object()) {
  // Changes are applied last and overwrite the common value: staff_attributes(10,
  // {{"data_analysis", 20}}) has data_analysis at 20 and the other list attributes at 10.
  Json out = Json::object();
  for (std::string_view name : STAFF_ATTRIBUTES) out[std::string(name)] = value;
  for (const auto& [k, v] : changes.items()) out[k] = v;
  return out.dump();
}

// Where the reply's keys differ from the page's example; the values of
// `own_order` (JSON columns, which keep the order of their stored text) are
// the example's own.
std::vector<std::string> key_differences(const Json& reply, std::string_view command,
                                         std::initializer_list<const char*> own_order = {}) {
  // Static, so the example folder is read once and shared by the tests of this process.
  static const auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  std::optional<qv::testing::FixtureExample> example = fixtures->example(command);
  // A missing example comes back as one difference, so a caller that expects an empty list fails
  // with a readable reason instead of passing unchecked.
  if (!example) return {"no example for " + std::string(command)};
  Json shape = reply;
  // Both sides then hold the same value under these keys, so nothing below them can differ.
  // Indexing by key needs an object, so array replies such as staff_roles are passed without
  // own_order.
  for (const char* key : own_order) shape[key] = example->reply[key];
  return qv::testing::key_differences(shape, example->reply, std::string(command));
}

// A hang is a failure, not a stuck test run.
CommandOutcome wait_bounded(qv::testing::PendingCommand& pending) {
  // The wait runs on its own thread because PendingCommand::wait is called here without a time
  // limit; the future supplies the limit.
  auto answer = std::async(std::launch::async, [&] { return pending.wait(); });
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Returning a failed outcome would not end the hang: the destructor of a future made by
    // std::async waits for its task. Aborting the process is what gets out, and the message goes
    // to stderr first.
    std::fputs("a command did not finish within 60 s: lock order broken\n", stderr);
    std::abort();
  }
  return answer.get();
}

// Runs commands through the dispatcher against a harness of its own. A test adds rows through
// fixture(), hands the file over with activate() and then uses reply, failure or rejection,
// depending on which kind of answer it expects. Tests that need no snapshot skip the first two
// steps.
class StaffCommandsTest : public ::testing::Test {
 protected:
  StaffCommandsTest() {
    // Builds the chain from the inside out: the harness's own service, then RoleCommands,
    // StaffCommands and WeightCommands. A command that an outer layer does not override falls
    // through to the next, which is how player_roles and staff_roles can be called in one test.
    auto models = std::make_shared<roles::RoleCommands>(harness_.services().models);
    harness_.use(std::make_shared<role_weights::WeightCommands>(
        std::make_shared<StaffCommands>(std::move(models))));
  }

  SnapshotFixture& fixture() {
    // Created on first use. activate() drops the object, so the next call starts a new fixture and
    // one test can go through several snapshots in turn.
    if (!fixture_)
      fixture_ = std::make_unique<SnapshotFixture>(harness_.data_folder() / "f.sqlite");
    return *fixture_;
  }
  void activate() {
    // fixture_ is dereferenced unchecked, so fixture() must have been called before, even for a
    // snapshot without rows. The file is closed before the harness gets it, so the fixture no
    // longer has it open when the commands read it.
    fixture_->close();
    harness_.add_snapshot(fixture_->file());
    fixture_.reset();
  }
  CommandOutcome call(std::string_view name, const Json& args = Json::object()) {
    return harness_.call(name, args.dump());
  }
  Json reply(std::string_view name, const Json& args = Json::object()) {
    CommandOutcome outcome = call(name, args);
    // EXPECT does not stop the test, so a failed command yields a null Json and the test goes on
    // with it.
    EXPECT_TRUE(outcome.ok()) << name << ": " << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  Json failure(std::string_view name, const Json& args = Json::object()) {
    CommandOutcome outcome = call(name, args);
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::error) << name << ": " << outcome;
    return outcome.error;
  }
  // For arguments that cannot be decoded: these are answered with plain text, not with the code
  // and message object that failure() returns.
  std::string rejection(std::string_view name, const Json& args) {
    CommandOutcome outcome = call(name, args);
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::text) << name << ": " << outcome;
    return outcome.text;
  }
  void set_weights(const Json& args) {
    CommandOutcome outcome = call("set_role_weights", args);
    // A failed ASSERT leaves this helper and not the calling test, which continues with the old
    // weights.
    ASSERT_TRUE(outcome.ok()) << args << ": " << outcome;
  }
  // The catalog's rows of role_weights, "kind role_id weights_json" each.
  std::vector<std::string> stored_rows() {
    // The statement is declared after the guard and so is destroyed before the lock is released.
    // Rows are sorted by kind, then role_id, so expectations do not depend on insertion order.
    auto catalog = harness_.state().catalog.lock();
    auto stmt =
        catalog->prepare("SELECT kind, role_id, weights_json FROM role_weights ORDER BY 1, 2");
    std::vector<std::string> out;
    while (stmt.step())
      out.push_back(stmt.column_text(0) + " " + stmt.column_text(1) + " " + stmt.column_text(2));
    return out;
  }
  void catalog_exec(const std::string& sql) {
    // The lock ends with the helper; a weight command called while it was still held would wait
    // for it.
    auto catalog = harness_.state().catalog.lock();
    catalog->exec(sql);
  }
  Json fit_of(const Json& card, std::string_view key) {
    for (const Json& fit : card["roleFits"])
      if (fit["key"] == key) return fit["score"];
    // Null for a key that is not on the card, so a comparison with a number fails instead of
    // reading past the list.
    return nullptr;
  }

  EmptyStore guard_;
  CommandHarness harness_;
  std::unique_ptr<SnapshotFixture> fixture_;
};

// ---- staff_roles

TEST_F(StaffCommandsTest, StaffRolesShowDefaultsAndOneOverride) {
  // No snapshot is needed.
  CommandOutcome plain = call("staff_roles");
  ASSERT_TRUE(plain.ok()) << plain;
  const Json roles = plain.reply_json();
  ASSERT_EQ(roles.size(), 41u);
  // With an empty store the weights in force are the defaults, so both lists must match and custom
  // must be false for each role.
  for (const Json& role : roles) {
    EXPECT_EQ(role["weights"], role["defaultWeights"]) << role["key"];
    EXPECT_EQ(role["custom"], false);
  }
  EXPECT_EQ(key_differences(roles, "staff_roles"), std::vector<std::string>{});
  EXPECT_EQ(roles[0]["key"], "manager");
  EXPECT_EQ(roles[0]["group"], "Coaching");
  // Weights carry a fraction part on the wire.
  EXPECT_NE(plain.reply.find(R"(["tactical_knowledge",2.0])"), std::string::npos) << plain.reply;

  set_weights({{"kind", "staff"},
               {"roleId", "scout"},
               {"weights", Json::parse(R"([["adaptability", 4]])")}});
  const Json after = reply("staff_roles");
  for (size_t i = 0; i < 41; ++i) {
    if (after[i]["key"] == "scout") {
      // JSON numbers compare by value, so 4 and 4.0 are equal here; the wire format is pinned by
      // the text search above.
      EXPECT_EQ(after[i]["weights"], Json::parse(R"([["adaptability",4.0]])"));
      EXPECT_EQ(after[i]["defaultWeights"], roles[i]["defaultWeights"]);
      EXPECT_EQ(after[i]["custom"], true);
    } else {
      // The other 40 roles must be identical to the first reply, so an override cannot leak into a
      // neighbour.
      EXPECT_EQ(after[i], roles[i]);
    }
  }
}

// ---- staff_jobs

TEST_F(StaffCommandsTest, StaffJobsCountCodes) {
  EXPECT_EQ(failure("staff_jobs"), error("NO_SNAPSHOT", "Load a saved game to begin"));

  // Called for its effect alone: it creates the empty snapshot that activate() needs.
  fixture();
  activate();
  EXPECT_EQ(reply("staff_jobs"), Json::array());

  // Neither row has a job_code, and a job text alone does not count, so the list stays empty.
  fixture().staff({{"job", "Coach"}}).staff({});
  activate();
  EXPECT_EQ(reply("staff_jobs"), Json::array());

  // One case per label source: code 58 has no text and takes the label of its code, code 3 has two
  // different texts, and code 99 has neither text nor known label. The counts 3, 2 and 1 also fix
  // the order of the reply.
  fixture()
      .staff({{"job_code", 58}})
      .staff({{"job_code", 58}})
      .staff({{"job_code", 58}})
      .staff({{"job_code", 3}, {"job", "Coach"}})
      .staff({{"job_code", 3}, {"job", "Assistant"}})
      .staff({{"job_code", 99}});
  activate();
  const Json jobs = reply("staff_jobs");
  EXPECT_EQ(key_differences(jobs, "staff_jobs"), std::vector<std::string>{});
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], (Json{{"code", 58}, {"label", "Performance Analyst"}, {"count", 3}}));
  EXPECT_EQ(jobs[1], (Json{{"code", 3}, {"label", "Coach"}, {"count", 2}}));  // the greater text
  EXPECT_EQ(jobs[2], (Json{{"code", 99}, {"label", "Job code 99"}, {"count", 1}}));
}

// ---- get_staff

TEST_F(StaffCommandsTest, GetStaffCard) {
  EXPECT_EQ(failure("get_staff", {{"uid", "5001"}}),
            error("NO_SNAPSHOT", "Load a saved game to begin"));
  const Json personality = {{"ambition", 18},        {"loyalty", 12},       {"pressure", 15},
                            {"professionalism", 19}, {"sportsmanship", 14}, {"temperament", 16}};
  // One row per case: a full card, two columns of broken JSON, an attributes object with most
  // entries missing, equal attributes throughout, and an age that is not whole.
  fixture()
      .staff({{"uid", "5001"},
              {"unique_id", "77012345"},
              {"name", "Nina Holt"},
              {"age", 41},
              {"birth_date", "1985-11-02"},
              {"nation", "England"},
              {"club_uid", "1024"},
              {"club_name", "Northvale"},
              {"category", "Female"},
              {"job_code", 58},
              {"wage", 6000},
              {"contract_end", "2028-06-30"},
              {"ca", 132},
              {"pa", 140},
              {"attributes_json", staff_attributes(10, {{"data_analysis", 20}})},
              {"personality_json", personality.dump()}})
      .staff({{"uid", "bad"}, {"attributes_json", "{not json"}, {"personality_json", "{"}})
      .staff({{"uid", "gaps"},
              {"category", "female"},
              {"attributes_json", R"({"physiotherapy": 14, "sports_science": 17})"}})
      .staff({{"uid", "flat"}, {"attributes_json", staff_attributes(12)}})
      .staff({{"uid", "real-age"}, {"age", 41.5}});
  activate();

  const Json card = reply("get_staff", {{"uid", "5001"}});
  EXPECT_EQ(key_differences(card, "get_staff", {"attributes", "personality"}),
            std::vector<std::string>{});
  EXPECT_EQ(card["uid"], "5001");
  EXPECT_EQ(card["employed"], true);
  // The row has no job text, so this label is found through code 58.
  EXPECT_EQ(card["job"], "Performance Analyst");
  EXPECT_EQ(card["female"], true);
  EXPECT_EQ(card["personality"], personality);
  // The label is derived and not stored; the test pins that there is one, not its wording.
  EXPECT_TRUE(card["personalityLabel"].is_string()) << card["personalityLabel"];
  EXPECT_EQ(card["attributes"]["data_analysis"], 20);
  ASSERT_EQ(card["roleFits"].size(), 41u);
  // data_analysis 4 and tactical_knowledge 2: 5 x (80 + 20) / 6 = 83.3.
  EXPECT_EQ(
      card["roleFits"][0],
      (Json{{"key", "performance_analyst"}, {"label", "Performance analyst"}, {"score", 83}}));

  // Broken JSON in a column does not fail the card: the column reads as null, and what is derived
  // from it follows.
  const Json bad = reply("get_staff", {{"uid", "bad"}});
  EXPECT_TRUE(bad["attributes"].is_null());
  EXPECT_TRUE(bad["personality"].is_null());
  EXPECT_TRUE(bad["personalityLabel"].is_null());
  EXPECT_EQ(bad["female"], false);  // NULL category
  // Neither row sets employed: the one with a club_uid reads true above, this one without a club
  // reads false.
  EXPECT_EQ(bad["employed"], false);
  ASSERT_EQ(bad["roleFits"].size(), 41u);
  // Without an attributes object each attribute counts as 1, so the weighted mean is 1 and the
  // score 5 x 1 = 5 whatever the weights are. With 41 ties the order must come from the table.
  for (size_t i = 0; i < 41; ++i) {
    // All equal: table order.
    EXPECT_EQ(bad["roleFits"][i]["score"], 5);
    EXPECT_EQ(bad["roleFits"][i]["key"], STAFF_ROLES[i].id);
  }

  // The exact half of the physio score, 72.5, must end at 73, so this row also pins that halves go
  // up and not to the even neighbour, 72.
  const Json gaps = reply("get_staff", {{"uid", "gaps"}});
  // The category is compared with its case: "Female" counts as female, "female" does not.
  EXPECT_EQ(gaps["female"], false);
  // physio: 5 x (5 x 14 + 17) / 6 = 72.5; head_physio counts its missing two
  // as 1: 5 x (70 + 17 + 1 + 1) / 8 = 55.6.
  EXPECT_EQ(fit_of(gaps, "physio"), 73);
  EXPECT_EQ(fit_of(gaps, "head_physio"), 56);
  EXPECT_EQ(gaps["roleFits"].size(), 41u);
  // Equal attributes of 12 give 5 x 12 = 60 for each role, so the first role of the table leads.
  EXPECT_EQ(reply("get_staff", {{"uid", "flat"}})["roleFits"][0]["key"], "manager");

  EXPECT_EQ(failure("get_staff", {{"uid", "nobody"}}),
            error("NOT_FOUND", "That staff member is not in this snapshot"));
  // SQLite keeps 41.5 as a REAL even in an INTEGER column, and the typed read refuses it. The card
  // reports that as a missing row, with the same error as an unknown uid.
  EXPECT_EQ(failure("get_staff", {{"uid", "real-age"}}),
            error("NOT_FOUND", "That staff member is not in this snapshot"));
}

// ---- staff_benchmark

TEST_F(StaffCommandsTest, StaffBenchmarkBestOfAClub) {
  // "Manager" is no role id, yet the missing snapshot is reported first; the same call after
  // activate() gets the role error, because ids are compared with their case.
  EXPECT_EQ(failure("staff_benchmark", {{"role", "Manager"}, {"clubUid", "c1"}}),
            error("NO_SNAPSHOT", "Load a saved game to begin"));
  auto gk = [](int goalkeeping) { return staff_attributes(10, {{"goalkeeping", goalkeeping}}); };
  // In c1 three people tie on score, so ca decides: 120 beats 100, and the row without ca does not
  // win. In c3 a ca of 90 beats a missing one. In c2 the highest goalkeeping belongs to someone
  // not employed.
  fixture()
      .staff({{"uid", "a"}, {"club_uid", "c1"}, {"ca", 100}, {"attributes_json", gk(15)}})
      .staff({{"uid", "b"},
              {"name", "Ian Price"},
              {"job", "Goalkeeping Coach"},
              {"club_uid", "c1"},
              {"ca", 120},
              {"attributes_json", gk(15)}})
      .staff({{"uid", "n"}, {"club_uid", "c1"}, {"attributes_json", gk(15)}})
      .staff({{"uid", "gone"}, {"club_uid", "c2"}, {"employed", 0}, {"attributes_json", gk(20)}})
      .staff({{"uid", "x"}, {"club_uid", "c3"}, {"ca", 90}, {"attributes_json", gk(15)}})
      .staff({{"uid", "y"}, {"club_uid", "c3"}, {"attributes_json", gk(15)}});
  activate();

  EXPECT_EQ(failure("staff_benchmark", {{"role", "Manager"}, {"clubUid", "c1"}}),
            error("INVALID_QUERY", "Unknown staff role Manager"));
  // goalkeeping 5, determination, authority and motivating 1: 5 x 105 / 8.
  const Json best = reply("staff_benchmark", {{"role", "goalkeeping_coach"}, {"clubUid", "c1"}});
  // The 105 is 5 x 15 for goalkeeping plus three tens; 525 / 8 = 65.6, which rounds to 66.
  EXPECT_EQ(key_differences(best, "staff_benchmark"), std::vector<std::string>{});
  EXPECT_EQ(
      best,
      (Json{{"uid", "b"}, {"name", "Ian Price"}, {"job", "Goalkeeping Coach"}, {"score", 66}}));
  // A club with nobody employed is a normal answer, JSON null, and so is a club that does not
  // exist.
  EXPECT_EQ(reply("staff_benchmark", {{"role", "goalkeeping_coach"}, {"clubUid", "c2"}}), nullptr);
  EXPECT_EQ(reply("staff_benchmark", {{"role", "goalkeeping_coach"}, {"clubUid", "c3"}})["uid"],
            "x");
  EXPECT_EQ(reply("staff_benchmark", {{"role", "goalkeeping_coach"}, {"clubUid", "none"}}),
            nullptr);

  // After an override both the card and the benchmark score with it.
  set_weights({{"kind", "staff"},
               {"roleId", "goalkeeping_coach"},
               {"weights", Json::parse(R"([["goalkeeping", 1], ["fitness", 3]])")}});
  // 5 x (15 + 30) / 4 = 56.25.
  EXPECT_EQ(reply("staff_benchmark", {{"role", "goalkeeping_coach"}, {"clubUid", "c1"}})["score"],
            56);
  // The benchmark scores in SQL and the card in memory; equal results after the override show that
  // both read the same weights.
  EXPECT_EQ(fit_of(reply("get_staff", {{"uid", "b"}}), "goalkeeping_coach"), 56);
}

// A value of another storage class in a typed column is a database error
// (the card's NOT_FOUND for get_staff, above).
TEST_F(StaffCommandsTest, StrictColumns) {
  // "high" cannot be turned into a number, so SQLite stores it as text in the INTEGER column ca.
  fixture().staff({{"uid", "s1"}, {"club_uid", "c1"}}).player({{"uid", "p1"}, {"ca", "high"}});
  // A TEXT column turns a number into text, so name is stored untyped here.
  auto& db = fixture().commit().db();
  // Rebuilds staff with name declared without a type, so the 42 set at the end stays an integer.
  // INSERT ... SELECT * matches columns by position, so the new table must list them in the order
  // of the old one.
  db.exec(
      "CREATE TABLE staff_copy AS SELECT * FROM staff; DROP TABLE staff;"
      "CREATE TABLE staff (uid TEXT PRIMARY KEY, unique_id TEXT, name, name_key TEXT NOT NULL,"
      " age INTEGER, birth_date TEXT, nation_id INTEGER, nation TEXT, employed INTEGER NOT NULL,"
      " club_uid TEXT, club_name TEXT, category TEXT, job_code INTEGER, job TEXT, wage INTEGER,"
      " contract_end TEXT, ca INTEGER, pa INTEGER, attributes_json TEXT NOT NULL,"
      " personality_json TEXT);"
      "INSERT INTO staff SELECT * FROM staff_copy; DROP TABLE staff_copy;"
      "UPDATE staff SET name = 42;");
  activate();
  // s1 is the sole candidate of c1, so its name has to be read. The benchmark passes the type
  // mismatch on as DATABASE, while the card would turn it into NOT_FOUND.
  const Json benchmark = failure("staff_benchmark", {{"role", "manager"}, {"clubUid", "c1"}});
  EXPECT_EQ(benchmark["code"], "DATABASE") << benchmark;
  const Json roles = failure("player_roles", {{"uid", "p1"}});
  EXPECT_EQ(roles["code"], "DATABASE") << roles;
}

// ---- set_role_weights, reset_role_weights, role_catalogue

TEST_F(StaffCommandsTest, SetAndResetThroughTheDispatcher) {
  // Chosen for a whole result under the override set below: 5 x (5 x 16 + 2 x 9) / 7 = 490 / 7 =
  // 70.
  const std::string attributes = Json{{"finishing", 16}, {"pace", 9}, {"dribbling", 3}}.dump();
  fixture()
      .player({{"uid", "9"}, {"attributes_json", attributes}})
      .player({{"uid", "10"}, {"attributes_json", attributes}});
  activate();

  const Json before = reply("role_catalogue");
  ASSERT_EQ(before.size(), 79u);
  EXPECT_EQ(key_differences(before, "role_catalogue"), std::vector<std::string>{});

  // A weight of 0 is accepted but means the attribute is left out: dribbling appears neither in
  // the stored row nor in the weights in force.
  ASSERT_TRUE(
      call("set_role_weights",
           {{"kind", "player"},
            {"roleId", "Poacher"},
            {"weights", Json::parse(R"([["finishing", 5], ["pace", 2], ["dribbling", 0]])")}})
          .ok());
  EXPECT_EQ(stored_rows(),
            std::vector<std::string>{R"(player Poacher [["finishing",5.0],["pace",2.0]])"});
  const Json catalogue = reply("role_catalogue");
  for (const Json& role : catalogue) {
    if (role["id"] != "Poacher") continue;
    EXPECT_EQ(role["weights"], Json::parse(R"([["finishing",5.0],["pace",2.0]])"));
    EXPECT_EQ(role["custom"], true);
  }
  // At once in the fits, the score SQL and similar players: 5 x (80 + 18) / 7.
  const Json fits = reply("player_roles", {{"uid", "9"}})["roles"];
  for (const Json& fit : fits) {
    if (fit["id"] == "Poacher") {
      EXPECT_EQ(fit["fit"], 70.0);
    }
  }
  // Asks the SQL builder directly, since no reply shows its text. The divisor 7.0 is the sum of
  // the two weights that are left.
  EXPECT_NE(roles::sql_score(*roles::by_id("Poacher"))
                .find("(5.0 * json_extract(attributes_json, '$.finishing') + 2.0 * "
                      "json_extract(attributes_json, '$.pace')) / 7.0"),
            std::string::npos);
  const Json similar =
      reply("similar_players", {{"query", {{"uid", "9"}, {"role", "Poacher"}, {"minStyle", 0}}}});
  EXPECT_EQ(similar["referenceScore"], 70.0);  // no positions: no factor

  // Removing an override that is not there changes nothing.
  ASSERT_TRUE(
      call("set_role_weights", {{"kind", "player"}, {"roleId", "TargetMan"}, {"weights", nullptr}})
          .ok());
  EXPECT_EQ(stored_rows().size(), 1u);

  // The id is checked even when the call would just remove an override, and it is checked within
  // its kind: manager is a staff role, so it is unknown as a player role.
  for (const Json& args :
       {Json{{"kind", "player"}, {"roleId", "Nobody"}, {"weights", nullptr}},
        Json{
            {"kind", "player"}, {"roleId", "Nobody"}, {"weights", Json::parse(R"([["pace", 3]])")}},
        Json{{"kind", "player"},
             {"roleId", "manager"},
             {"weights", Json::parse(R"([["pace", 3]])")}}})
    EXPECT_EQ(failure("set_role_weights", args),
              error("INVALID_SETTING", "Unknown role " + args["roleId"].get<std::string>()));
  // 2.5 decodes as a number and is refused by the weight rule, hence a coded error. The next two
  // calls fail while their arguments are decoded, hence plain text.
  EXPECT_EQ(failure("set_role_weights", {{"kind", "player"},
                                         {"roleId", "Poacher"},
                                         {"weights", Json::parse(R"([["pace", 2.5]])")}}),
            error("INVALID_SETTING", "Weights must be whole numbers from 0 to 5"));
  // rfind with position 0 tests for a prefix, which leaves the end of the message open.
  EXPECT_EQ(rejection("set_role_weights", {{"kind", "coach"}, {"roleId", "Poacher"}})
                .rfind("invalid args `kind` for command `set_role_weights`: ", 0),
            0u);
  EXPECT_EQ(rejection("set_role_weights", {{"kind", "player"},
                                           {"roleId", "Poacher"},
                                           {"weights", Json::parse(R"([["pace", "3"]])")}})
                .rfind("invalid args `weights` for command `set_role_weights`: ", 0),
            0u);

  // Adds an override of the other kind, so the reset has to clear player and staff rows alike.
  set_weights({{"kind", "staff"},
               {"roleId", "manager"},
               {"weights", Json::parse(R"([["motivating", 5]])")}});
  ASSERT_EQ(stored_rows().size(), 2u);
  const Json reset = reply("reset_role_weights");
  EXPECT_EQ(reset, nullptr);
  EXPECT_EQ(stored_rows(), std::vector<std::string>{});
  // Compares the whole catalogue with the one taken before any override, so a default changed by
  // the writes would show as well.
  EXPECT_EQ(reply("role_catalogue"), before);
  for (const Json& role : reply("role_catalogue")) EXPECT_EQ(role["custom"], false);
  for (const Json& role : reply("staff_roles")) EXPECT_EQ(role["weights"], role["defaultWeights"]);
}

TEST_F(StaffCommandsTest, AFailedStatementLeavesTheStoreAsItWas) {
  set_weights(
      {{"kind", "player"}, {"roleId", "Poacher"}, {"weights", Json::parse(R"([["pace", 4]])")}});
  // Keeps the shared list itself. The pointer comparison at the end then shows that the store
  // still holds this very list and not an equal copy.
  const SharedWeights held = role_weights::get(role_weights::Kind::player, "Poacher");
  ASSERT_NE(held, nullptr);
  // One trigger for each kind of write, so the refusal does not depend on which statement a writer
  // uses. SQLite fires them per row, so the delete trigger needs the Poacher row stored above.
  catalog_exec(
      "CREATE TRIGGER no_insert BEFORE INSERT ON role_weights BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;"
      "CREATE TRIGGER no_update BEFORE UPDATE ON role_weights BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;"
      "CREATE TRIGGER no_delete BEFORE DELETE ON role_weights BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;");
  // Changing an existing override, adding a new one and removing one: in each case the store may
  // follow only after the table statement has succeeded.
  const Json calls[] = {
      Json{{"kind", "player"}, {"roleId", "Poacher"}, {"weights", Json::parse(R"([["pace", 1]])")}},
      Json{{"kind", "player"},
           {"roleId", "TargetMan"},
           {"weights", Json::parse(R"([["pace", 1]])")}},
      Json{{"kind", "player"}, {"roleId", "Poacher"}, {"weights", nullptr}},
  };
  for (const Json& args : calls) {
    const Json failed = failure("set_role_weights", args);
    EXPECT_EQ(failed["code"], "DATABASE") << args;
    // SQLite's own text must reach the caller, here the word given to RAISE.
    EXPECT_NE(failed["message"].get<std::string>().find("refused"), std::string::npos);
  }
  EXPECT_EQ(failure("reset_role_weights")["code"], "DATABASE");
  EXPECT_EQ(role_weights::get(role_weights::Kind::player, "Poacher"), held);
  EXPECT_EQ(role_weights::get(role_weights::Kind::player, "TargetMan"), nullptr);
}

// ---- load

TEST_F(StaffCommandsTest, LoadKeepsTheValidRows) {
  // Two rows are valid, Poacher and the staff manager; 4e0 and 5.0 count as whole numbers. The
  // other six each break one rule: unknown kind, text that is not JSON, a weight given as a
  // string, an unknown role, a staff role under player, and a weight above 5.
  catalog_exec(
      "INSERT INTO role_weights VALUES"
      " ('player', 'Poacher', '[[\"pace\", 3], [\"finishing\", 4e0]]'),"
      " ('staff', 'manager', '[[\"motivating\", 5.0]]'),"
      " ('coach', 'Poacher', '[[\"pace\", 3]]'),"
      " ('player', 'TargetMan', 'not json'),"
      " ('player', 'Winger', '[[\"pace\", \"3\"]]'),"
      " ('player', 'Nobody', '[[\"pace\", 3]]'),"
      " ('player', 'manager', '[[\"motivating\", 3]]'),"
      " ('staff', 'scout', '[[\"adaptability\", 7]]');");
  // Whatever the store held before is replaced.
  role_weights::put(role_weights::Kind::player, "CentreForward",
                    std::make_shared<const WeightList>(WeightList{{"pace", 1}}));
  // The lambda limits the lock to the load, since stored_rows() below locks the catalog again.
  Result<void> loaded = [&] {
    auto catalog = harness_.state().catalog.lock();
    return role_weights::load(*catalog);
  }();
  ASSERT_TRUE(loaded) << loaded.error().text();
  const SharedWeights poacher = role_weights::get(role_weights::Kind::player, "Poacher");
  ASSERT_NE(poacher, nullptr);
  // The row names pace first but the loaded list starts with finishing, so the order of the stored
  // text is not kept.
  EXPECT_EQ(*poacher, (WeightList{{"finishing", 4}, {"pace", 3}}));
  ASSERT_NE(role_weights::get(role_weights::Kind::staff, "manager"), nullptr);
  // CentreForward was in memory without a row, so its absence shows that load replaces the store
  // and does not merge into it. The others were skipped rows.
  for (const char* id : {"CentreForward", "TargetMan", "Winger", "Nobody", "manager"})
    EXPECT_EQ(role_weights::get(role_weights::Kind::player, id), nullptr) << id;
  EXPECT_EQ(role_weights::get(role_weights::Kind::staff, "scout"), nullptr);
  EXPECT_EQ(stored_rows().size(), 8u);  // skipped rows stay

  // With the table gone load fails before it touches the store, so the list from the earlier load
  // must still be there, again compared by pointer.
  catalog_exec("DROP TABLE role_weights");
  Result<void> missing = [&] {
    auto catalog = harness_.state().catalog.lock();
    return role_weights::load(*catalog);
  }();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "DATABASE");
  EXPECT_NE(missing.error().text().find("no such table: role_weights"), std::string::npos)
      << missing.error().text();
  EXPECT_EQ(role_weights::get(role_weights::Kind::player, "Poacher"), poacher);
}

// ---- lock order

// The slot, then the store's read lock (benchmarks); the catalog, then the
// store's write lock (the weight writers). Neither writer takes the slot, and
// a filled slot needs no catalog, so each finishes while the other's first
// lock is held, and both finish when started together.
TEST_F(StaffCommandsTest, BenchmarksAndWeightWritersNeverWaitForEachOther) {
  std::string squad;
  for (int i = 0; i < 30; ++i)
    fixture().player({{"uid", "p" + std::to_string(i)},
                      {"club_uid", "c1"},
                      {"positions_json", R"({"dc": 20})"},
                      {"attributes_json", staff_attributes(10)}});
  activate();
  // This must come before the part that holds the catalog, because the benchmark there can finish
  // only with a slot that is already filled.
  ASSERT_TRUE(call("squad_benchmarks", {{"clubUid", "c1"}}).ok());  // fills the slot
  const Json set = {{"kind", "player"},
                    {"roleId", "CentralDefender"},
                    {"weights", Json::parse(R"([["pace", 3]])")}};

  (void)harness_.state().with_active([&](ActiveSnapshot&) {
    // The slot is held here while the writer runs. If the writer needed the slot, neither side
    // could go on and wait_bounded would abort after 60 seconds.
    auto pending = harness_.start("set_role_weights", set.dump());
    EXPECT_TRUE(wait_bounded(pending).ok());
    return 0;
  });
  {
    // The reverse case: the catalog is held here, so a benchmark that asked for it would hang.
    auto catalog = harness_.state().catalog.lock();
    auto pending = harness_.start("squad_benchmarks", Json{{"clubUid", "c1"}}.dump());
    EXPECT_TRUE(wait_bounded(pending).ok());
  }
  // Started together, the two commands can interleave differently each time, and a lock cycle
  // would show in some orders only, hence many rounds. Both are started before either is waited
  // for, otherwise they would not overlap.
  for (int round = 0; round < 50; ++round) {
    auto benchmarks = harness_.start("squad_benchmarks", Json{{"clubUid", "c1"}}.dump());
    auto writer = harness_.start("set_role_weights", set.dump());
    EXPECT_TRUE(wait_bounded(benchmarks).ok());
    EXPECT_TRUE(wait_bounded(writer).ok());
  }
}

}  // namespace
}  // namespace qv::host::staff
