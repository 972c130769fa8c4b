// The staff role table, the job label and score SQL evaluated by SQLite, the
// score's integer conversion, and the checking of user weight lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <variant>

#include "host/models/roles_overrides.hpp"
#include "host/models/roles_rounding.hpp"
#include "host/models/staff.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::staff {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Overrides live in a store outside the test. The destructor empties it even when a failed ASSERT
// leaves the test early, so no override for manager carries over to later tests.
struct StoreGuard {
  ~StoreGuard() { role_weights::clear(); }
};

// Wraps a list as it is, without role_weights::validate, which lets a test put lists into the
// store that the check would refuse.
SharedWeights weights_of(WeightList list) {
  return std::make_shared<const WeightList>(std::move(list));
}

TEST(StaffTable, RolesLabelsAndAttributes) {
  std::set<std::string_view> ids;
  std::map<std::string_view, int> categories;
  for (const StaffRole& role : STAFF_ROLES) {
    SCOPED_TRACE(role.id);
    // insert reports false in second when the id was already there, so a duplicate id fails here.
    EXPECT_TRUE(ids.insert(role.id).second);
    ++categories[role.category];
    int sum = 0;
    for (const StaffWeight& w : role.weights) {
      EXPECT_NE(std::find(STAFF_ATTRIBUTES.begin(), STAFF_ATTRIBUTES.end(), w.attribute),
                STAFF_ATTRIBUTES.end());
      sum += static_cast<int>(w.weight);
    }
    // The bounds are reached: W14 and W35 sum to 6, W4 to 12.
    EXPECT_GE(sum, 6);
    EXPECT_LE(sum, 12);
  }
  // 26, 7 and 8 add up to the 41 roles, so a misspelt category would show up as an extra key.
  EXPECT_EQ(categories,
            (std::map<std::string_view, int>{{"Coaching", 26}, {"Scouting", 7}, {"Medical", 8}}));

  // The sum column, in table order.
  std::vector<int> got;
  for (const StaffRole& role : STAFF_ROLES) {
    double total = 0;
    // The weights come back as doubles here; such small whole numbers add up exactly, so the cast
    // to int loses nothing.
    for (const auto& [name, w] : *default_weights(role)) total += w;
    got.push_back(static_cast<int>(total));
  }
  const std::vector<int> expected = {10, 10, 9,  12, 11, 11, 8,  8, 8, 8, 8, 7, 8,  6,
                                     11, 9,  9,  8,  8,  7,  10, 9, 9, 8, 8, 7, 10, 10,
                                     9,  11, 10, 8,  8,  8,  6,  8, 7, 7, 7, 8, 8};
  EXPECT_EQ(got, expected);

  EXPECT_EQ(STAFF_ROLES[0].id, "manager");
  // The comparison covers the order as well as the values, since the order fixes the terms of the
  // SQL and the summation.
  EXPECT_EQ(*default_weights(STAFF_ROLES[0]), (WeightList{{"tactical_knowledge", 2},
                                                          {"people_management", 2},
                                                          {"motivating", 2},
                                                          {"tactical", 1},
                                                          {"judging_player_ability", 1},
                                                          {"authority", 1},
                                                          {"determination", 1}}));
  EXPECT_EQ(STAFF_ROLES[22].id, "youth_coach");
  EXPECT_EQ(STAFF_ROLES[22].label, "Under 18s coach");
  EXPECT_EQ(STAFF_ROLES[1].label, "Assistant manager");
  EXPECT_EQ(STAFF_ROLES[40].id, "u18_sports_scientist");

  std::vector<int64_t> codes;
  for (const JobLabel& job : JOB_LABELS) codes.push_back(job.code);
  // The order is checked too, because the CASE branches follow it.
  EXPECT_EQ(codes, (std::vector<int64_t>{58, 44, 62, 86, 22, 46, 70, 24, 26, 66}));
  EXPECT_EQ(STAFF_ATTRIBUTES.front(), "attacking");
  EXPECT_EQ(STAFF_ATTRIBUTES.back(), "data_analysis");

  // The lookup is exact.
  EXPECT_EQ(by_id("manager"), &STAFF_ROLES[0]);
  EXPECT_EQ(by_id("Manager"), nullptr);
  EXPECT_EQ(by_id("manager "), nullptr);
}

// A staff table in memory, and one statement's single value per row.
class StaffSql : public ::testing::Test {
 protected:
  // The database is in memory and belongs to the fixture object, which googletest builds anew for
  // each test, so no rows carry over.
  StaffSql() : fixture_(":memory:") {}
  // Puts the expression into the SELECT as text and returns one value per staff row in rowid
  // order, so index i belongs to the row added as number i, counted from 0.
  std::vector<Json> values(const std::string& expression) {
    auto stmt =
        fixture_.commit().db().prepare("SELECT " + expression + " FROM staff ORDER BY rowid");
    std::vector<Json> out;
    while (stmt.step()) {
      switch (stmt.column_type(0)) {
        case qv::sqlite::ValueType::Null:
          out.push_back(nullptr);
          break;
        case qv::sqlite::ValueType::Text:
          out.push_back(stmt.column_text(0));
          break;
        // Integers and reals both come back as double, which is why the tests expect 100.0 and not
        // 100.
        default:
          out.push_back(stmt.column_double(0));
      }
    }
    return out;
  }
  SnapshotFixture fixture_;
};

TEST_F(StaffSql, JobLabel) {
  // The rows take the paths in turn: a known code, an unknown code, a job text that wins over a
  // known code, a text without a code, and neither, which gives NULL.
  fixture_.staff({{"job_code", 58}})
      .staff({{"job_code", 99}})
      .staff({{"job", "Scout"}, {"job_code", 58}})
      .staff({{"job", "Coach"}})
      .staff({});
  EXPECT_EQ(values(job_sql()),
            (std::vector<Json>{"Performance Analyst", "Job code 99", "Scout", "Coach", nullptr}));
  // rfind with position 0 can match only at the start, so this checks a prefix without searching
  // the rest of the text.
  EXPECT_EQ(job_sql().rfind("coalesce(job, CASE job_code WHEN 58 THEN 'Performance Analyst' "
                            "WHEN 44 THEN 'Chief Scout'",
                            0),
            0u);
}

TEST_F(StaffSql, ScoreTextAndValues) {
  StoreGuard guard;
  const StaffRole& manager = *by_id("manager");
  // The divisor 10 is the sum of the weights, worked out when the text is built. The factor has to
  // be 5.0: with an integer 5, SQLite would divide whole numbers, and the physio row below would
  // give 435 / 6 = 72 instead of 72.5.
  EXPECT_EQ(score_sql(manager),
            "round(5.0 * (2 * coalesce(json_extract(attributes_json, '$.tactical_knowledge'), 1) "
            "+ 2 * coalesce(json_extract(attributes_json, '$.people_management'), 1) + 2 * "
            "coalesce(json_extract(attributes_json, '$.motivating'), 1) + 1 * "
            "coalesce(json_extract(attributes_json, '$.tactical'), 1) + 1 * "
            "coalesce(json_extract(attributes_json, '$.judging_player_ability'), 1) + 1 * "
            "coalesce(json_extract(attributes_json, '$.authority'), 1) + 1 * "
            "coalesce(json_extract(attributes_json, '$.determination'), 1)) / 10)");

  // The two ends of the scale: the weights cancel out, so every role must give 5 * 20 = 100 and 5
  // * 1 = 5.
  Json all20 = Json::object(), all1 = Json::object();
  for (std::string_view name : STAFF_ATTRIBUTES) {
    all20[std::string(name)] = 20;
    all1[std::string(name)] = 1;
  }
  // physio: physiotherapy 5, sports_science 1; 5 x (5*14 + 1*17) / 6 = 72.5.
  fixture_.staff({{"attributes_json", all20.dump()}})
      .staff({{"attributes_json", all1.dump()}})
      .staff({{"attributes_json", "{}"}})
      .staff({{"attributes_json", R"({"physiotherapy": 14, "sports_science": 17})"}});
  for (const StaffRole& role : STAFF_ROLES) {
    SCOPED_TRACE(role.id);
    std::vector<Json> got = values(score_sql(role));
    EXPECT_EQ(got[0], 100.0);
    EXPECT_EQ(got[1], 5.0);
    // An empty object has none of the attributes. Each counts as 1, which gives the same 5 as the
    // row of ones; the in-memory score does the same for a null Json.
    EXPECT_EQ(got[2], 5.0);
    EXPECT_EQ(score(*weights(role), all20), 100);
    EXPECT_EQ(score(*weights(role), all1), 5);
    EXPECT_EQ(score(*weights(role), Json()), 5);
  }
  // 72.5 lies exactly between two whole numbers. Both sides must round it up to 73; rounding half
  // to even would give 72 and split the card from the SQL.
  EXPECT_EQ(values(score_sql(*by_id("physio")))[3], 73.0);
  EXPECT_EQ(score(*weights(*by_id("physio")),
                  Json::parse(R"({"physiotherapy": 14, "sports_science": 17})")),
            73);

  // An override is written the same way, in its own order.
  role_weights::put(role_weights::Kind::staff, "manager",
                    weights_of({{"motivating", 4}, {"authority", 1}}));
  EXPECT_EQ(score_sql(manager),
            "round(5.0 * (4 * coalesce(json_extract(attributes_json, '$.motivating'), 1) + 1 * "
            "coalesce(json_extract(attributes_json, '$.authority'), 1)) / 5)");

  // A list put into the store around the checks never brings its names or
  // numbers into the SQL text.
  const std::string hostile = "x'), 1) + (SELECT 1";
  // The lists fail for an unknown name, a fraction, NaN and having no entries. Each put replaces
  // the one before under the same key, and the SQL becomes the literal NULL, so a row has no score
  // but the statement still runs.
  for (WeightList bad :
       {WeightList{{"motivating", 4}, {hostile, 1}}, WeightList{{"motivating", 2.5}},
        WeightList{{"motivating", std::nan("")}}, WeightList{}}) {
    role_weights::put(role_weights::Kind::staff, "manager", weights_of(bad));
    EXPECT_EQ(score_sql(manager), "NULL");
  }
}

TEST(StaffScore, ConversionToInt64) {
  constexpr int64_t max = std::numeric_limits<int64_t>::max();
  constexpr int64_t min = std::numeric_limits<int64_t>::min();
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut toward zero, NaN becomes 0 and values out of range stop at the nearest
  // limit; a plain cast of those is undefined in C++. 9223372036854775808.0 is 2^63, one above the
  // maximum, while 9223372036854774784.0 is the largest double below it and converts exactly.
  const std::pair<double, int64_t> cases[] = {{73.0, 73},
                                              {73.9, 73},
                                              {-73.9, -73},
                                              {std::nan(""), 0},
                                              {inf, max},
                                              {-inf, min},
                                              {1e300, max},
                                              {-1e300, min},
                                              {9223372036854775808.0, max},
                                              {-9223372036854775808.0, min},
                                              {9223372036854774784.0, 9223372036854774784}};
  for (const auto& [x, expected] : cases) EXPECT_EQ(scores::to_int64(x), expected) << x;
}

TEST(RoleWeightLists, Validate) {
  using role_weights::Kind;
  struct Case {
    Kind kind;
    WeightList in;
    // Holds the cleaned list when the input is accepted, or the error message when it is refused.
    std::variant<WeightList, std::string> out;
  };
  const std::string whole = "Weights must be whole numbers from 0 to 5";
  const std::string nothing = "A role needs at least one attribute that counts";
  // Accepted lists lose their zeros and come out heaviest first; at equal weight finishing
  // precedes pace although it was given after it. Order matters for duplicates: a zero before the
  // real entry is skipped, but a zero after it is still reported as listed twice.
  const Case cases[] = {
      {Kind::player, {{"pace", 3}, {"finishing", 0}}, WeightList{{"pace", 3}}},
      {Kind::player, {{"pace", 2.5}}, whole},
      {Kind::player, {{"pace", 6}}, whole},
      {Kind::player, {{"pace", -1}}, whole},
      {Kind::player, {{"pace", std::nan("")}}, whole},
      {Kind::player, {{"pace", 3.0}}, WeightList{{"pace", 3}}},
      {Kind::player, {{"pace", 3}, {"pace", 0}}, "pace is listed twice"},
      {Kind::player, {{"pace", 0}, {"pace", 3}}, WeightList{{"pace", 3.0}}},
      {Kind::player, {{"pace", 0}}, nothing},
      {Kind::staff, {}, nothing},
      {Kind::player, {{"tactical", 3}}, "Unknown attribute tactical"},
      {Kind::staff, {{"pace", 3}}, "Unknown attribute pace"},
      {Kind::player,
       {{"pace", 3}, {"finishing", 3}, {"heading", 4}},
       WeightList{{"heading", 4.0}, {"finishing", 3.0}, {"pace", 3.0}}},
      {Kind::staff,
       {{"tactical", 1}, {"attacking", 5}, {"defending", 1}},
       WeightList{{"attacking", 5}, {"defending", 1}, {"tactical", 1}}},
      // The first failure in input order wins.
      {Kind::player, {{"pace", 9}, {"nope", 1}}, whole},
  };
  for (const Case& c : cases) {
    Result<WeightList> got = role_weights::validate(c.kind, c.in);
    // The alternative held by the expected value decides whether the call has to succeed or fail.
    if (const auto* list = std::get_if<WeightList>(&c.out)) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(*got, *list);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().code(), "INVALID_SETTING");
      EXPECT_EQ(got.error().to_json()["message"], std::get<std::string>(c.out));
    }
  }
  // An array of pairs keeps the order of the list, which a JSON object would not promise. The
  // weights are doubles, so 5 is written as 5.0.
  EXPECT_EQ(role_weights::to_json_text({{"finishing", 5}, {"pace", 2}}),
            R"([["finishing",5.0],["pace",2.0]])");
}

}  // namespace
}  // namespace qv::host::staff
