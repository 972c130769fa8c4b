// The staff search: its record through the dispatcher, its refusals in order,
// its results on a hand-made snapshot, hostile texts, paging and the star
// index, through query_staff on the harness's real catalog.
#include "host/query/staff_search.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/core/connection.hpp"
#include "host/core/services/records.hpp"
#include "host/models/roles_weight_store.hpp"
#include "host/models/staff_table.hpp"
#include "host/query/staff_search_commands.hpp"
#include "host/userdata/test_support.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::staff {
namespace {

namespace fs = std::filesystem;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Uids = std::vector<std::string>;

// The interest scores noted for seven_staff hold for this date, so the snapshot and the direct
// calls of compile both use it.
constexpr std::string_view GAME_DATE = "2026-07-15";

// Every staff attribute at `value`, then `changes`, as attributes_json text.
std::string attributes(double value, const Json& changes = Json::object()) {
  // The changes are written last and win: attributes(15, {{"attacking", 18}}) has 18 for attacking
  // and 15 for the rest.
  Json out = Json::object();
  for (std::string_view name : STAFF_ATTRIBUTES) out[std::string(name)] = value;
  for (const auto& [k, v] : changes.items()) out[k] = v;
  return out.dump();
}

// Clubs of reputation 5000 (10), 3000 (20), 8000 (30) and 6000 (40); seven
// staff members. Against club 10 on the game date their interest scores are
// 1: own, 2: 2, 3: 2, 4: -3, 5: own, 6: -1, 7: 3.
void seven_staff(SnapshotFixture& f) {
  f.club(
      {{"uid", "10"}, {"name", "Northvale"}, {"short_name", "NVL"}, {"reputation", int64_t{5000}}});
  f.club({{"uid", "20"},
          {"name", "Westford Town"},
          {"short_name", "Westies"},
          {"reputation", int64_t{3000}}});
  // Clubs 30 and 40 have no short name.
  f.club({{"uid", "30"}, {"name", "Porto Azul"}, {"reputation", int64_t{8000}}});
  f.club({{"uid", "40"}, {"name", "Hollow Athletic"}, {"reputation", int64_t{6000}}});
  f.staff({{"uid", "1"},
           {"name", "Nina Holt"},
           {"age", int64_t{41}},
           {"nation", "England"},
           {"club_uid", "10"},
           {"club_name", "Northvale"},
           {"job", "Coach"},
           {"job_code", int64_t{7}},
           {"ca", int64_t{132}},
           {"pa", int64_t{140}},
           {"wage", int64_t{6000}},
           {"contract_end", "2028-06-30"},
           {"attributes_json", attributes(15, {{"attacking", 18}})},
           {"personality_json", R"({"ambition": 16, "loyalty": 5})"}});
  // Has a job code but no job text, which makes this the row that shows where the displayed job
  // comes from when the text is missing.
  f.staff({{"uid", "2"},
           {"name", "Omar Diaz"},
           {"age", int64_t{35}},
           {"club_uid", "20"},
           {"club_name", "Westford Town"},
           {"job_code", int64_t{58}},
           {"ca", int64_t{90}},
           {"wage", int64_t{3000}},
           {"attributes_json", attributes(10)},
           {"personality_json", R"({"ambition": 12})"}});
  // The sparsest row: no age, club, ability, wage or job, and attacking as its one attribute. It
  // supplies the missing value in most of the sort cases.
  f.staff({{"uid", "3"}, {"name", "Ada Park"}, {"attributes_json", R"({"attacking": 5})"}});
  // The names of 4, 5 and 6 contain a percent sign, an underscore and a single backslash, the
  // characters that mean something in a LIKE pattern. Each occurs in one name only, so a search
  // for it has to find exactly one member.
  f.staff({{"uid", "4"},
           {"name", "Zed 100% Ward"},
           {"age", int64_t{50}},
           {"club_uid", "30"},
           {"club_name", "Porto Azul"},
           {"job", "Scout"},
           {"job_code", int64_t{9}},
           {"ca", int64_t{160}},
           {"wage", int64_t{9000}},
           {"attributes_json", attributes(12)}});
  f.staff({{"uid", "5"},
           {"name", "Under_Score"},
           {"age", int64_t{29}},
           {"club_uid", "10"},
           {"club_name", "Northvale"},
           {"job", "Physio"},
           {"job_code", int64_t{12}},
           {"ca", int64_t{100}},
           {"attributes_json", attributes(8)}});
  f.staff({{"uid", "6"},
           {"name", "Bob \\ Ray"},
           {"age", int64_t{44}},
           {"club_uid", "40"},
           {"club_name", "Hollow Athletic"},
           {"job", "Coach"},
           {"job_code", int64_t{7}},
           {"ca", int64_t{110}},
           {"wage", int64_t{2500}},
           {"attributes_json", attributes(11)}});
  // Without a club like member 3, but with an age, an ability and a full set of attributes.
  f.staff({{"uid", "7"},
           {"name", "Eve Stone"},
           {"age", int64_t{60}},
           {"ca", int64_t{70}},
           {"attributes_json", attributes(9)},
           {"personality_json", R"({"ambition": 16})"}});
}

// The default page of 100 is larger than any snapshot built here, so a test that leaves the limit
// alone sees all its rows at once.
Json query(const Json& filter = Json::object(), std::string field = "name",
           std::string direction = "asc", bool stars = false, int64_t offset = 0,
           int64_t limit = 100) {
  // {} in C++ is null: no filters is the empty object.
  return Json{{"filters", filter.is_null() ? Json::object() : filter},
              {"sort", {{"field", field}, {"direction", direction}, {"stars", stars}}},
              {"offset", offset},
              {"limit", limit}};
}

// Keeps the order of the rows, so comparing the result checks the sort as well as the membership.
Uids uids_of(const Json& reply) {
  Uids out;
  for (const Json& row : reply["page"]["rows"]) out.push_back(row["uid"].get<std::string>());
  return out;
}

std::string file_bytes(const fs::path& file) {
  // Binary mode and a whole read, because the result is compared byte for byte with a later read
  // of the same file.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sends queries through the command dispatcher as JSON text. A test first builds a snapshot and
// calls activate, then uses uids or reply for a search that should succeed, failure for a coded
// error and rejection for an argument that cannot be read.
class StaffSearch : public ::testing::Test {
 protected:
  // The harness's own models service is wrapped, not replaced, so the other models commands keep
  // working behind the search.
  StaffSearch() { harness_.use(std::make_shared<StaffSearchCommands>(harness_.services().models)); }
  // Makes the fixture the active snapshot of career K1 on the game date.
  void activate(SnapshotFixture& fixture) {
    // The fixture is closed before its file is handed over, so that the snapshot is complete when
    // it is added.
    fixture.close();
    id_ = harness_.add_snapshot(fixture.file());
    userdata::test::place(harness_.state(), id_, "K1", std::string(GAME_DATE));
  }
  void activate_seven() {
    SnapshotFixture fixture(harness_.data_folder() / "seven.sqlite");
    seven_staff(fixture);
    activate(fixture);
  }
  // Only meaningful after activate, which sets the id the file is named after.
  fs::path snapshot_file() { return harness_.state().paths.snapshots / (id_ + ".sqlite"); }

  CommandOutcome call(const Json& q, uint64_t generation = 1) {
    return harness_.call("query_staff", Json{{"query", q}, {"generation", generation}}.dump());
  }
  // A failed call is reported with its query and gives a null reply. ASSERT cannot be used here,
  // as it returns no value.
  Json reply(const Json& q) {
    CommandOutcome outcome = call(q);
    EXPECT_TRUE(outcome.ok()) << q << ": " << outcome;
    return outcome.ok() ? outcome.reply_json() : Json();
  }
  Uids uids(const Json& q) { return uids_of(reply(q)); }
  // Expects the coded kind of error, an object with code and message, which the command itself
  // gives.
  Json failure(const Json& q) {
    CommandOutcome outcome = call(q);
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::error) << q << ": " << outcome;
    return outcome.error;
  }
  // Expects the plain text kind, given when the query argument cannot be read and the command is
  // not run.
  std::string rejection(const Json& q) {
    CommandOutcome outcome =
        harness_.call("query_staff", Json{{"query", q}, {"generation", 1}}.dump());
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::text) << q << ": " << outcome;
    return outcome.text;
  }

  qv::testing::CommandHarness harness_;
  // Id of the snapshot that activate added last.
  std::string id_;
};

Json coded(std::string_view code, std::string_view message) {
  return Json{{"code", code}, {"message", message}};
}

TEST(StaffQueryRecord, ReadsItsFormsAndWritesThemBack) {
  // Closes the filters object but not the query around it. Each case's read text starts with a
  // comma and supplies the rest, so the two join into one complete record.
  const std::string all_unset =
      R"({"filters":{"text":null,"availability":"all","jobCode":null,"role":null,"roleMin":null,)"
      R"("ageMin":null,"ageMax":null,"caMin":null,"excludeClubUid":null,"listId":null,)"
      R"("interestClubUid":null,"interestMin":null})";
  struct Case {
    const char* sent;
    const char* read;  // after the filters
  };
  // The first case leaves out filters and stars and gets their defaults. The others give the
  // records as arrays read by position, one with the direction as a map, {"desc": null}.
  // 4294967295 is the largest offset that fits 32 bits. Every form has to be written back as the
  // same full object.
  const Case cases[] = {
      {R"({"sort":{"field":"name","direction":"asc"},"offset":0,"limit":5})",
       R"(,"sort":{"field":"name","direction":"asc","stars":false},"offset":0,"limit":5})"},
      {R"([{}, ["ca", {"desc": null}], 4, 9])",
       R"(,"sort":{"field":"ca","direction":"desc","stars":false},"offset":4,"limit":9})"},
      {R"([[], ["ca", "asc", true], 4294967295, 500])",
       R"(,"sort":{"field":"ca","direction":"asc","stars":true},"offset":4294967295,"limit":500})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    records::Read<StaffQuery> read = read_staff_query(Json::parse(c.sent));
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(record_to_json(RecordValue(*read)).dump(), all_unset + c.read);
  }

  // A leading part of the twelve filters, the rest defaulted.
  records::Read<StaffQuery> leading = read_staff_query(Json::parse(
      R"({"filters":["  x ", "employed", -9223372036854775808, "coach", 60],)"
      R"("sort":{"field":"role","direction":"desc","stars":true},"offset":0,"limit":1})"));
  // Five of the twelve filters are given by position: text, availability, job code, role and
  // minimum score. The text keeps its spaces, since trimming is left to compile, and the job code
  // takes the lowest signed 64-bit number.
  ASSERT_TRUE(leading) << leading.error().text;
  EXPECT_EQ(leading->filters.text, "  x ");
  EXPECT_EQ(leading->filters.availability, Availability::employed);
  EXPECT_EQ(leading->filters.job_code, INT64_MIN);
  EXPECT_EQ(leading->filters.role, "coach");
  EXPECT_EQ(leading->filters.role_min, 60u);
  EXPECT_EQ(leading->filters.age_min, std::nullopt);
  EXPECT_EQ(leading->filters.interest_min, std::nullopt);
  EXPECT_TRUE(leading->sort.stars);

  records::Read<StaffQuery> unattached = read_staff_query(
      Json::parse(R"({"filters":{"text":null,"availability":{"unattached":null},"jobCode":null},)"
                  R"("sort":["name","asc"],"offset":0,"limit":1})"));
  ASSERT_TRUE(unattached) << unattached.error().text;
  // The map form {"unattached": null} means the same as the plain string.
  EXPECT_EQ(unattached->filters.availability, Availability::unattached);
  EXPECT_EQ(unattached->filters.text, std::nullopt);
}

// No snapshot is activated here: these refusals come from reading the argument, before anything
// asks for one.
TEST_F(StaffSearch, RecordRefusalsNameTheQueryArgument) {
  const std::string prefix = "invalid args `query` for command `query_staff`: ";
  const Json sort = {{"field", "name"}, {"direction", "asc"}};
  struct Case {
    Json query;
    const char* says;
  };
  // The cases go through wrong lengths, unknown names, nulls and numbers out of range. Null does
  // not count as absent: stars may be left out but not be null. The offset 4294967296 is one more
  // than 32 bits hold. The case with neither filters nor limit complains about limit alone,
  // because filters have a default.
  const Case cases[] = {
      {Json::parse(R"([{}, ["name", "asc"], 0])"),
       "invalid length 3, expected struct StaffQuery with 4 elements"},
      {Json::parse(R"([{}, ["name", "asc"], 0, 1, 2])"),
       "invalid length 5, expected fewer elements in array"},
      {Json::parse(R"({"filters": {}, "sort": ["name"], "offset": 0, "limit": 1})"),
       "invalid length 1, expected struct StaffSort with 3 elements"},
      {Json::parse(R"({"filters": [null,"all",null,null,null,null,null,null,null,null,null,null,)"
                   R"(null], "sort": ["name","asc"], "offset": 0, "limit": 1})"),
       "invalid length 13, expected fewer elements in array"},
      {Json{{"filters", {{"availability", nullptr}}}, {"sort", sort}, {"offset", 0}, {"limit", 1}},
       "invalid type: null, expected string or map"},
      {Json{{"filters", {{"availability", "idle"}}}, {"sort", sort}, {"offset", 0}, {"limit", 1}},
       "unknown variant `idle`"},
      {Json{{"filters", {{"colour", 1}}}, {"sort", sort}, {"offset", 0}, {"limit", 1}},
       "unknown field `colour`"},
      {Json{{"filters", Json::object()},
            {"sort", {{"field", "name"}, {"direction", "asc"}, {"x", 1}}},
            {"offset", 0},
            {"limit", 1}},
       "unknown field `x`"},
      {Json{{"filters", Json::object()}, {"sort", sort}, {"offset", 0}, {"limit", 1}, {"page", 2}},
       "unknown field `page`"},
      {Json{{"filters", nullptr}, {"sort", sort}, {"offset", 0}, {"limit", 1}},
       "expected struct StaffFilters"},
      {Json{{"filters", Json::object()}, {"sort", nullptr}, {"offset", 0}, {"limit", 1}},
       "expected struct StaffSort"},
      {Json{{"filters", Json::object()}, {"sort", sort}, {"offset", nullptr}, {"limit", 1}},
       "invalid type: null"},
      {Json{{"filters", Json::object()},
            {"sort", {{"field", "name"}, {"direction", "up"}}},
            {"offset", 0},
            {"limit", 1}},
       "unknown variant `up`"},
      {Json{{"filters", Json::object()},
            {"sort", {{"field", "name"}, {"direction", "asc"}, {"stars", nullptr}}},
            {"offset", 0},
            {"limit", 1}},
       "invalid type: null"},
      {Json{{"filters", {{"roleMin", -1}}}, {"sort", sort}, {"offset", 0}, {"limit", 1}},
       "invalid value"},
      {Json{{"filters", {{"ageMin", 1.5}}}, {"sort", sort}, {"offset", 0}, {"limit", 1}},
       "invalid type"},
      {Json{{"filters", Json::object()}, {"sort", sort}, {"offset", 4294967296}, {"limit", 1}},
       "invalid value"},
      {Json{{"sort", sort}, {"offset", 0}}, "missing field `limit`"},
      {Json("query"), "expected struct StaffQuery"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.dump());
    const std::string text = rejection(c.query);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the prefix.
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

TEST_F(StaffSearch, RefusalsInTheirOrder) {
  activate_seven();
  const Json no_club = coded("NOT_FOUND", "That club is not in this snapshot");
  struct Case {
    Json query;
    Json error;
  };
  // Most queries carry several mistakes at once, and the expected error shows which check runs
  // first. A limit of 501 wins over an unknown role and a bad sort field, and the unknown club 99
  // wins over the level bogus. Coach, Likely and Name are refused for their capital letter alone.
  // attributes_json is a real column of the table, yet no sort field.
  const Case cases[] = {
      {query({}, "name", "asc", false, 0, 0), coded("INVALID_QUERY", "Page size must be 1 to 500")},
      {query({{"role", "nobody"}}, "Name", "asc", false, 0, 501),
       coded("INVALID_QUERY", "Page size must be 1 to 500")},
      {query({{"role", "Coach"}, {"interestMin", "likely"}}, "Name"),
       coded("INVALID_QUERY", "Unknown staff role Coach")},
      {query({{"interestMin", "bogus"}, {"roleMin", 5}}, "Name"),
       coded("INVALID_QUERY", "Interest needs your club")},
      {query({{"interestClubUid", "99"}, {"interestMin", "bogus"}}, "Name"), no_club},
      {query({{"interestClubUid", "10"}, {"interestMin", "Likely"}, {"roleMin", 5}}, "Name"),
       coded("INVALID_QUERY", "Unknown interest level Likely")},
      {query({{"interestClubUid", "10"}, {"roleMin", 5}}, "Name"),
       coded("INVALID_QUERY", "Choose a role before setting a minimum score")},
      {query({}, "role"), coded("INVALID_QUERY", "Cannot sort staff by role")},
      {query({{"role", "coach"}}, "interest"),
       coded("INVALID_QUERY", "Cannot sort staff by interest")},
      {query({}, "Name"), coded("INVALID_QUERY", "Cannot sort staff by Name")},
      {query({}, "attributes_json"),
       coded("INVALID_QUERY", "Cannot sort staff by attributes_json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.dump());
    EXPECT_EQ(failure(c.query), c.error);
  }
  // The upper limit itself is accepted.
  EXPECT_TRUE(call(query({}, "name", "asc", false, 0, 500)).ok());
  // The same sort by interest that was refused above works once a club is given.
  EXPECT_TRUE(call(query({{"role", "coach"}, {"interestClubUid", "10"}}, "interest")).ok());
}

TEST_F(StaffSearch, ListsOfTheActiveCareer) {
  activate_seven();
  // L1 holds a uid that is in no snapshot row, L2 has no members and L9 belongs to the other
  // career K2.
  userdata::test::catalog_exec(
      harness_.state(),
      "INSERT INTO shortlists (id, career_id, name) VALUES ('L1', 'K1', 'Coaches'), "
      "('L2', 'K1', 'Empty');"
      "INSERT INTO careers (id, name) VALUES ('K2', 'Other');"
      "INSERT INTO shortlists (id, career_id, name) VALUES ('L9', 'K2', 'Theirs');"
      "INSERT INTO staff_list_members (shortlist_id, staff_uid) VALUES ('L1', '6'), ('L1', '1'), "
      "('L1', 'gone'), ('L9', '2');");
  // The unknown uid is passed over without an error. The order is by name, Bob before Nina, and
  // not that of the list.
  EXPECT_EQ(uids(query({{"listId", "L1"}})), (Uids{"6", "1"}));
  const Json empty = reply(query({{"listId", "L2"}}));
  EXPECT_EQ(empty["page"]["total"], 0);
  EXPECT_EQ(empty["page"]["rows"], Json::array());

  // Another career's list is refused before the snapshot is opened: with the
  // file gone, only a search that opens it fails on it.
  harness_.state().reset_active();
  fs::rename(snapshot_file(), snapshot_file().string() + ".away");
  EXPECT_EQ(failure(query({{"listId", "L9"}})),
            coded("NOT_FOUND", "That list belongs to another career or no longer exists"));
  // The counterpart: a search without a list does go on to open the file and fails.
  EXPECT_EQ(call(query({})).kind, CommandOutcome::Kind::error);
  fs::rename(snapshot_file().string() + ".away", snapshot_file());
  harness_.state().reset_active();

  // The snapshot stays active but belongs to no career, so there is no owner to check the list
  // against.
  userdata::test::catalog_exec(harness_.state(), "UPDATE snapshots SET career_id = NULL");
  harness_.state().reset_active();
  EXPECT_EQ(failure(query({{"listId", "L1"}}))["code"], "NO_CAREER");
  userdata::test::catalog_exec(harness_.state(),
                               "DELETE FROM settings WHERE key = 'active_snapshot'");
  harness_.state().reset_active();
  EXPECT_EQ(failure(query({{"listId", "L1"}})), coded("NO_SNAPSHOT", "Load a saved game to begin"));
  // The two searches fail at different places with the same error: the first while reading the
  // list, the second when the active snapshot is taken.
  EXPECT_EQ(failure(query({})), coded("NO_SNAPSHOT", "Load a saved game to begin"));
}

TEST_F(StaffSearch, TextAndFilters) {
  activate_seven();
  struct Case {
    Json filters;
    Uids found;
  };
  const Uids everyone = {"3", "6", "7", "1", "2", "5", "4"};  // by name_key
  // Notable cases: white space including U+3000 trims to nothing and filters nothing; an accented
  // NÍNA finds Nina; excluding club 10 keeps 3 and 7, who have no club. Ages 41 and 50 and ability
  // 110 sit exactly on their bounds and are found. For the coach role, member 4 with every
  // attribute at 12 reaches 60, while member 6 with 11 does not. Members 1 and 5 have no interest
  // score against their own club and so miss both levels.
  const Case cases[] = {
      {{}, everyone},
      {{{"text", " \t\u3000\n"}}, everyone},
      {{{"text", "%"}}, {"4"}},
      {{{"text", "_"}}, {"5"}},
      {{{"text", "\\"}}, {"6"}},
      {{{"text", "  NÍNA "}}, {"1"}},
      {{{"text", "northvale"}}, {"1", "5"}},
      {{{"text", "Westies"}}, {"2"}},  // the club's short name only
      {{{"availability", "employed"}}, {"6", "1", "2", "5", "4"}},
      {{{"availability", {{"unattached", nullptr}}}}, {"3", "7"}},
      {{{"excludeClubUid", "10"}}, {"3", "6", "7", "2", "4"}},
      {{{"jobCode", 7}}, {"6", "1"}},
      {{{"ageMin", 41}, {"ageMax", 50}}, {"6", "1", "4"}},
      {{{"caMin", 110}}, {"6", "1", "4"}},
      {{{"role", "coach"}, {"roleMin", 60}}, {"1", "4"}},
      {{{"interestClubUid", "10"}, {"interestMin", "possible"}}, {"3", "6", "7", "2"}},
      {{{"interestClubUid", "10"}, {"interestMin", "likely"}}, {"3", "7", "2"}},
      {{{"text", "o"}, {"availability", "employed"}, {"excludeClubUid", "20"}, {"caMin", 100}},
       {"6", "1", "5", "4"}},
  };
  // The last case depends on the text condition being in parentheses: otherwise Omar Diaz and Eve
  // Stone would come in through the "o" in their names, despite the other filters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters.dump());
    const Json r = reply(query(c.filters));
    EXPECT_EQ(uids_of(r), c.found);
    // All matches fit on one page, so the count has to equal the number of rows, which ties the
    // two statements together.
    EXPECT_EQ(r["page"]["total"], c.found.size());
  }
}

TEST_F(StaffSearch, RowsFollowTheExample) {
  activate_seven();
  const Json r = reply(query({{"role", "coach"}, {"interestClubUid", "20"}}, "ca", "desc"));
  const Json& rows = r["page"]["rows"];
  ASSERT_EQ(rows.size(), 7u);
  // By falling ability the order is 160, 132, 110, 100, 90, 70 and then the missing one, so Nina
  // with 132 is the second row and member 2 with 90 is rows[4].
  const Json& nina = rows[1];
  EXPECT_EQ(nina["uid"], "1");
  EXPECT_EQ(nina["job"], "Coach");
  EXPECT_EQ(nina["pa"], 140);
  EXPECT_EQ(nina["employed"], true);
  EXPECT_EQ(nina["attributes"]["attacking"], 18);
  EXPECT_EQ(nina["interest"], "unlikely");  // a step down, and ambitious
  EXPECT_TRUE(nina["roleScore"].is_number_integer());
  EXPECT_EQ(rows[4]["job"], "Performance Analyst");  // job code 58 without a job text
  EXPECT_EQ(rows[4]["interest"], nullptr);           // the target's own staff

  const auto fixtures =
      qv::testing::ipc_folder_fixtures(fs::path(QV_SOURCE_DIR) / "testing" / "ipc");
  Json shape = r;
  // The rows carry different sets of attributes, so these are cut to one key before the keys of
  // the reply are compared with the recorded example.
  for (Json& row : shape["page"]["rows"]) row["attributes"] = {{"attacking", 15}};
  EXPECT_EQ(
      qv::testing::key_differences(shape, fixtures->example("query_staff")->reply, "query_staff"),
      std::vector<std::string>{});
}

TEST_F(StaffSearch, EverySortPutsMissingValuesLast) {
  activate_seven();
  struct Case {
    const char* field;
    bool stars;
    std::function<bool(const Json&)> missing;
  };
  auto null_at = [](const char* key) {
    return [key](const Json& row) { return row[key].is_null(); };
  };
  // Each case tells how a missing value shows in a reply row. For the job it is the code, not the
  // text. For defending it is the key itself, which only member 3 lacks. Stars have no effect on
  // the wage sort, so that case has to behave like a plain one.
  const Case cases[] = {
      {"ca", false, null_at("ca")},
      {"ca", true, null_at("ca")},
      {"age", false, null_at("age")},
      {"wage", true, null_at("wage")},
      {"job", false, null_at("jobCode")},
      {"interest", false, null_at("interest")},
      {"club", false, [](const Json& row) { return !row["employed"].get<bool>(); }},
      {"defending", false,
       [](const Json& row) { return !row["attributes"].contains("defending"); }},
      {"defending", true, [](const Json& row) { return !row["attributes"].contains("defending"); }},
  };
  for (const Case& c : cases) {
    for (const char* direction : {"asc", "desc"}) {
      SCOPED_TRACE(std::string(c.field) + " " + direction + (c.stars ? " stars" : ""));
      // The interest club is set in every query, since the interest sort needs it. Members 1 and 5
      // then have no interest value, being the club's own staff.
      const Json r = reply(query({{"interestClubUid", "10"}}, c.field, direction, c.stars));
      std::vector<bool> missing;
      for (const Json& row : r["page"]["rows"]) missing.push_back(c.missing(row));
      ASSERT_EQ(missing.size(), 7u);
      // false sorts before true, so a sorted vector means that no present value follows a missing
      // one.
      EXPECT_TRUE(std::is_sorted(missing.begin(), missing.end())) << r;
      // Makes sure that the data has a missing value at all, as the check above would pass without
      // one.
      EXPECT_TRUE(missing.back());
    }
  }
  // The values themselves in order, ties by the numeric uid.
  EXPECT_EQ(uids(query({}, "ca", "asc")), (Uids{"7", "2", "5", "6", "1", "4", "3"}));
  EXPECT_EQ(uids(query({}, "ca", "desc")), (Uids{"4", "1", "6", "5", "2", "7", "3"}));
  // Members 1 and 5 share Northvale and keep the order 1, 5 in both directions, because the uid at
  // the end of the ORDER BY is not turned round. The unattached 3 and 7 stay last both times.
  EXPECT_EQ(uids(query({}, "club", "asc")), (Uids{"6", "1", "5", "4", "2", "3", "7"}));
  EXPECT_EQ(uids(query({}, "club", "desc")), (Uids{"2", "4", "1", "5", "6", "3", "7"}));
  EXPECT_EQ(uids(query({}, "name", "desc")), (Uids{"4", "5", "2", "1", "7", "6", "3"}));
  // Stars bucket the abilities (110 and 100 share two stars) and order each
  // bucket's members by name.
  EXPECT_EQ(uids(query({}, "ca", "asc", true)), (Uids{"7", "2", "6", "5", "1", "4", "3"}));
  // Here member 3 is last by value, with attacking 5, and not because anything is missing.
  EXPECT_EQ(uids(query({}, "attacking", "desc")), (Uids{"1", "4", "6", "2", "7", "5", "3"}));
}

TEST_F(StaffSearch, StarsWithAnAttributeBreakTiesByName) {
  SnapshotFixture fixture(harness_.data_folder() / "ties.sqlite");
  // Equal attacking; names against ability.
  fixture.staff(
      {{"uid", "1"}, {"name", "Cy"}, {"ca", int64_t{50}}, {"attributes_json", attributes(10)}});
  fixture.staff(
      {{"uid", "2"}, {"name", "Al"}, {"ca", int64_t{10}}, {"attributes_json", attributes(10)}});
  fixture.staff(
      {{"uid", "3"}, {"name", "Bo"}, {"ca", int64_t{90}}, {"attributes_json", attributes(10)}});
  activate(fixture);
  // The names run upwards, Al, Bo, Cy, though the sort itself is descending.
  EXPECT_EQ(uids(query({}, "attacking", "desc", true)), (Uids{"2", "3", "1"}));
  // Without stars the tie goes to the higher ability: 90, 50, 10.
  EXPECT_EQ(uids(query({}, "attacking", "desc", false)), (Uids{"3", "1", "2"}));
}

TEST_F(StaffSearch, ScoresAndAttributes) {
  SnapshotFixture fixture(harness_.data_folder() / "scores.sqlite");
  fixture.staff({{"uid", "1"}, {"name", "A"}, {"attributes_json", attributes(14.6)}});
  // Attributes that are not JSON. A page that merely shows them gives null, but a role score or an
  // attribute sort has to read them inside SQL, and there the whole search fails.
  fixture.staff({{"uid", "2"}, {"name", "B"}, {"attributes_json", "not json"}});
  activate(fixture);
  const Json plain = reply(query({}, "name"));
  EXPECT_EQ(plain["page"]["rows"][1]["attributes"], nullptr);
  // Null here because no role was chosen, not because of the broken attributes.
  EXPECT_EQ(plain["page"]["rows"][1]["roleScore"], nullptr);
  EXPECT_EQ(failure(query({{"role", "coach"}}))["code"], "DATABASE");
  EXPECT_EQ(failure(query({}, "attacking"))["code"], "DATABASE");

  // The text keeps member 2 out, so the score is worked out only for the readable row.
  const Json scored = reply(query({{"text", "A"}, {"role", "coach"}}));
  const Json& score = scored["page"]["rows"][0]["roleScore"];
  EXPECT_TRUE(score.is_number_integer()) << score;
  // Every attribute at 14.6 gives 73, sent as an integer and not as 73.0.
  EXPECT_EQ(score, 73);
}

TEST_F(StaffSearch, PagesAndGeneration) {
  SnapshotFixture fixture(harness_.data_folder() / "many.sqlite");
  for (int i = 0; i < 40; ++i) {
    // 7 and 40 have no common factor, so i * 7 % 40 takes each value from 0 to 39 once: 40
    // different uids from 100 to 139, inserted out of order. Only six names exist, so many rows
    // tie.
    Row row{{"uid", std::to_string(100 + i * 7 % 40)}, {"name", "Staff " + std::to_string(i % 6)}};
    // Every fifth row has no ability and every third no club uid. No row has an age, so that sort
    // rests on the uid alone.
    if (i % 5) row.set("ca", int64_t{40 + (i * 13) % 140});
    if (i % 3) row.set("club_uid", "c" + std::to_string(i % 4));
    fixture.staff(row);
  }
  activate(fixture);
  for (const char* field : {"name", "ca", "club", "age"}) {
    for (bool stars : {false, true}) {
      SCOPED_TRACE(std::string(field) + (stars ? " stars" : ""));
      std::multiset<std::string> seen;
      int64_t total = -1;
      // Pages of 7 start at 0, 7 and so on up to 49. The one at 35 holds the last five rows, and
      // those at 42 and 49 are empty.
      for (int64_t offset = 0; offset < 50; offset += 7) {
        const Json r = reply(query({}, field, "desc", stars, offset, 7));
        total = r["page"]["total"].get<int64_t>();
        EXPECT_EQ(r["page"]["offset"], offset);
        for (const std::string& uid : uids_of(r)) seen.insert(uid);
      }
      EXPECT_EQ(total, 40);
      // The multiset counts repeats and the set does not. Both at 40 means that no row was shown
      // twice or skipped between pages, which needs an order without ties.
      EXPECT_EQ(seen.size(), 40u);
      EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 40u);
    }
  }
  // This offset is beyond a signed 32-bit number but within the unsigned one. It gives no rows and
  // still the full total.
  const Json past = reply(query({}, "name", "asc", false, 4000000000, 10));
  EXPECT_EQ(past["page"]["rows"], Json::array());
  EXPECT_EQ(past["page"]["total"], 40);
  EXPECT_EQ(past["page"]["offset"], 4000000000);

  // The largest 64-bit generation has to come back digit for digit, which a detour through a
  // double or a signed number would spoil.
  const CommandOutcome outcome = call(query({}, "name", "asc", false, 0, 1), UINT64_MAX);
  ASSERT_TRUE(outcome.ok()) << outcome;
  // Compared as text, so the order of the keys is checked too: generation before page, and rows
  // first within it.
  EXPECT_EQ(outcome.reply.rfind(R"({"generation":18446744073709551615,"page":{"rows":[)", 0), 0u)
      << outcome.reply;
}

TEST_F(StaffSearch, HostileTextsAreBoundOrRefused) {
  activate_seven();
  // Taken before any search, for the comparison at the end.
  const std::string before = file_bytes(snapshot_file());
  const char* hostile[] = {"'",
                           "x'); DROP TABLE staff; --",
                           "\"",
                           "%",
                           "_",
                           "\\",
                           "\\%",
                           "$.attacking') IS NULL --",
                           "1; DELETE FROM clubs; /* */"};
  // A second copy of the data in memory, on which compile is called directly, since the reply of
  // query_staff does not show the SQL.
  SnapshotFixture memory(":memory:");
  seven_staff(memory);
  memory.commit();
  // Gives both statements as one text, or the error text if the query is refused. The list members
  // are fixed to an empty array, so the list id is not looked up here.
  auto sql_of = [&](const StaffQuery& q) {
    Result<StaffSql> sql = compile(memory.db(), q, std::string(GAME_DATE), std::string("[]"));
    return sql ? count_sql(*sql) + " | " + page_sql(*sql, q.limit, q.offset) : sql.error().text();
  };
  auto read = [](const Json& q) { return *read_staff_query(q); };
  for (const char* text : hostile) {
    SCOPED_TRACE(text);
    // Bound: the statements equal those of a harmless text.
    for (const char* key : {"text", "excludeClubUid", "listId"}) {
      // Only the SQL text is compared, not the bound values. If any part of the hostile text got
      // into it, the statement would differ from the one for abc.
      EXPECT_EQ(sql_of(read(query({{key, text}, {"interestClubUid", "10"}}, "interest"))),
                sql_of(read(query({{key, "abc"}, {"interestClubUid", "10"}}, "interest"))))
          << key;
    }
    // Refused with their coded errors.
    EXPECT_EQ(failure(query({{"interestClubUid", text}})),
              coded("NOT_FOUND", "That club is not in this snapshot"));
    EXPECT_EQ(failure(query({{"role", text}})),
              coded("INVALID_QUERY", std::string("Unknown staff role ") + text));
    EXPECT_EQ(failure(query({}, text)),
              coded("INVALID_QUERY", std::string("Cannot sort staff by ") + text));
    // Nobody owns a list with such an id, so the search ends at the catalog.
    EXPECT_EQ(failure(query({{"listId", text}}))["code"], "NOT_FOUND");
    EXPECT_EQ(failure(query({{"interestClubUid", "10"}, {"interestMin", text}})),
              coded("INVALID_QUERY", std::string("Unknown interest level ") + text));
    EXPECT_TRUE(call(query({{"text", text}, {"excludeClubUid", text}})).ok());
  }
  // No name or club has an apostrophe, so it is searched for as a plain character and finds
  // nobody.
  EXPECT_EQ(uids(query({{"text", "'"}})), Uids{});
  harness_.state().reset_active();
  // None of these searches changed the file. A star sort by ability is left out on purpose of this
  // check, as it would add its index to the snapshot.
  EXPECT_EQ(file_bytes(snapshot_file()), before);
}

TEST_F(StaffSearch, StarSortByAbilityMakesItsIndexOnce) {
  activate_seven();
  // Reads the file through a connection of its own, so it reports what is stored there and not
  // what the search's connection holds.
  auto indexes = [&] {
    qv::sqlite::Connection db(snapshot_file().string(), qv::sqlite::Connection::Mode::ReadOnly);
    auto stmt = db.prepare("SELECT sql FROM sqlite_master WHERE name = 'staff_ca_star_levels'");
    std::vector<std::string> out;
    while (stmt.step()) out.push_back(stmt.column_text(0));
    return out;
  };
  EXPECT_TRUE(indexes().empty());
  // Neither a plain sort by ability nor a star sort by an attribute makes the index. It takes both
  // ability and stars.
  reply(query({}, "ca", "asc", false));
  reply(query({}, "attacking", "asc", true));
  EXPECT_TRUE(indexes().empty());
  const Uids first = uids(query({}, "ca", "desc", true));
  const std::vector<std::string> made = indexes();
  ASSERT_EQ(made.size(), 1u);
  // The second search finds the index in place: same rows, same single definition.
  EXPECT_EQ(uids(query({}, "ca", "desc", true)), first);
  EXPECT_EQ(indexes(), made);
}

TEST(StaffSearchIndex, AFileThatCannotBeWrittenStillGivesTheRows) {
  std::string pattern = (fs::temp_directory_path() / "qv_staff_stars_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // mkdtemp replaces the X characters in pattern itself, so the path can only be taken after the
  // call.
  const fs::path dir = pattern, file = dir / "snapshot.sqlite";
  {
    SnapshotFixture fixture(file);
    seven_staff(fixture);
    fixture.close();
  }
  // Opened while the file is still in its place. The open connection goes on reading the moved
  // file, but a new attempt to open the old path meets a folder, so the index cannot be made.
  Result<qv::sqlite::Connection> search = open_snapshot_read_only(file);
  ASSERT_TRUE(search);
  fs::rename(file, dir / "moved.sqlite");
  fs::create_directory(file);  // even root cannot open a folder as a database
  StaffQuery q = *read_staff_query(query({}, "ca", "desc", true));
  // Neither a game date nor list members are needed, as the query has no interest club and no
  // list.
  Result<Json> page = query_in(*search, q, std::nullopt, std::nullopt);
  ASSERT_TRUE(page) << page.error().text();
  // The page is wrapped as in a full reply, the form uids_of reads.
  EXPECT_EQ(uids_of(Json{{"page", *page}}), (Uids{"4", "1", "6", "5", "2", "7", "3"}));
  auto stmt = search->prepare("SELECT count(*) FROM sqlite_master WHERE name = 'staff_ca_star_levels'");
  stmt.step();
  // The index is really absent, so the right order above came from sorting without it.
  EXPECT_EQ(stmt.column_int(0), 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qv::host::staff
