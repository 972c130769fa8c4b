// The role table, the override store, the fits, the score SQL and the
// rounding they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <random>
#include <set>

#include "common/sqlite.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::roles {
namespace {

// Copies the span into a vector because std::span has no operator==, while EXPECT_EQ can compare
// and print vectors.
std::vector<std::string_view> list(std::span<const std::string_view> s) {
  return {s.begin(), s.end()};
}

// With one value everywhere a weighted mean equals that value whatever the weights, so 10 gives
// 5.0 * 10 = 50 for a role with any list.
AttributeMap all_attributes(double value) {
  AttributeMap out;
  for (std::string_view name : PLAYER_ATTRIBUTES) out.emplace(name, value);
  return out;
}

// Every test that writes overrides leaves the store empty.
struct StoreGuard {
  // Runs even when a failed ASSERT leaves the test early, so an override in the process-wide store
  // cannot change the scores a later test sees.
  ~StoreGuard() { role_weights::clear(); }
};

// Takes the list by value and moves it into a const shared one, the form in which the store keeps
// and hands out lists.
SharedWeights weights_of(WeightList list) {
  return std::make_shared<const WeightList>(std::move(list));
}

TEST(RoleTable, Integrity) {
  std::set<std::string_view> ids;
  std::map<std::string_view, int> groups;
  std::map<std::string_view, std::vector<Phase>> names;
  int in_possession = 0;
  // The codes a role may list. "sw" is not among them, which the "sw alone" case of the fits test
  // relies on.
  const std::set<std::string_view> codes = {"gk", "dl", "dc", "dr",  "wbl", "wbr", "dm",
                                            "ml", "mc", "mr", "aml", "amc", "amr", "stc"};
  for (const Role& role : ROLES) {
    SCOPED_TRACE(std::string(role.id));
    ids.insert(role.id);
    ++groups[role.group];
    names[role.role].push_back(role.phase);
    if (role.phase == Phase::inPossession) ++in_possession;
    EXPECT_GE(role.positions.size(), 1u);
    EXPECT_LE(role.positions.size(), 4u);
    for (std::string_view code : role.positions) EXPECT_TRUE(codes.count(code)) << code;
    EXPECT_GE(role.key.size(), 3u);
    EXPECT_LE(role.key.size(), 12u);
    EXPECT_GE(role.preferable.size(), 2u);
    EXPECT_LE(role.preferable.size(), 14u);
    // One set spans both lists, so a name that is key and preferable at once fails just like one
    // repeated within a list. Such a name would be weighed twice.
    std::set<std::string_view> seen;
    for (auto part : {role.key, role.preferable})
      for (std::string_view name : part) {
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        EXPECT_TRUE(attributes::in(PLAYER_ATTRIBUTES, name)) << name;
        EXPECT_FALSE(attributes::in(attributes::HIDDEN, name)) << name;
      }
  }
  // The set ignores a repeated id while the group counts take each row. The counts below add up to
  // 79 as well, so the two checks together rule out a duplicate id.
  EXPECT_EQ(ids.size(), 79u);
  EXPECT_EQ(in_possession, 40);
  EXPECT_EQ(groups, (std::map<std::string_view, int>{{"Centre-back", 12},
                                                     {"Defensive midfield", 10},
                                                     {"Central midfield", 10},
                                                     {"Striker", 10},
                                                     {"Winger", 9},
                                                     {"Full-back", 8},
                                                     {"Goalkeeper", 6},
                                                     {"Attacking midfield", 6},
                                                     {"Wing-back", 4},
                                                     {"Wide midfield", 4}}));
  // Two rows may share a display name only as a pair with one row in each phase. Eleven such pairs
  // among 79 rows leave 68 distinct names.
  int shared = 0;
  for (const auto& [name, phases] : names) {
    if (phases.size() == 1) continue;
    ++shared;
    EXPECT_EQ(phases.size(), 2u) << name;
    EXPECT_NE(phases[0], phases[1]) << name;
  }
  EXPECT_EQ(shared, 11);
  // These ids are matched exactly as the table spells them, so the spelling with two t's finds
  // nothing, and neither does "poacher" in lower case. Changing an id's spelling breaks this
  // lookup.
  for (std::string_view id : {"OPAtackingMidfielder", "OPSplittingOutletAtackingMidfielder",
                              "OPTrackingAtackingMidfielder"})
    EXPECT_NE(by_id(id), nullptr) << id;
  EXPECT_EQ(by_id("OPAttackingMidfielder"), nullptr);
  EXPECT_EQ(by_id("poacher"), nullptr);
}

TEST(RoleTable, RowsAsListed) {
  using V = std::vector<std::string_view>;
  struct Expected {
    // Counted from one, so row 79 is ROLES[78], the last entry. Inserting or moving a row in the
    // table shifts these numbers.
    size_t row;
    std::string_view id, role, group;
    Phase phase;
    V positions, key, preferable;
  };
  const Expected rows[] = {
      {1,
       "BallPlayingGoalkeeper",
       "Ball-Playing Goalkeeper",
       "Goalkeeper",
       Phase::inPossession,
       {"gk"},
       {"aerial_reach", "command_of_area", "communication", "handling", "kicking", "reflexes",
        "concentration", "positioning", "agility"},
       {"eccentricity", "one_on_ones", "passing", "throwing", "anticipation", "composure",
        "decisions"}},
      {19,
       "InvertedWingBack",
       "Inside Wing-Back",
       "Full-back",
       Phase::inPossession,
       {"dl", "dr", "wbl", "wbr"},
       {"passing", "tackling", "anticipation", "composure", "decisions", "positioning", "teamwork",
        "acceleration"},
       {"first_touch", "marking", "technique", "concentration", "work_rate", "agility", "pace",
        "stamina"}},
      {53,
       "OPAtackingMidfielder",
       "Attacking Midfielder",
       "Attacking midfield",
       Phase::outOfPossession,
       {"amc"},
       {"anticipation", "decisions", "work_rate"},
       {"marking", "aggression", "off_the_ball", "teamwork", "stamina"}},
      {79,
       "OPTrackingCentreForward",
       "Tracking Centre Forward",
       "Striker",
       Phase::outOfPossession,
       {"stc"},
       {"aggression", "anticipation", "decisions", "teamwork", "work_rate", "stamina"},
       {"marking", "off_the_ball", "positioning"}},
  };
  for (const Expected& e : rows) {
    const Role& role = ROLES[e.row - 1];
    SCOPED_TRACE(std::string(e.id));
    EXPECT_EQ(role.id, e.id);
    EXPECT_EQ(role.role, e.role);
    EXPECT_EQ(role.group, e.group);
    EXPECT_EQ(role.phase, e.phase);
    EXPECT_EQ(list(role.positions), e.positions);
    EXPECT_EQ(list(role.key), e.key);
    EXPECT_EQ(list(role.preferable), e.preferable);
    // Compares addresses: by_id must return the table's own entry, not a copy or another row with
    // the same id.
    EXPECT_EQ(by_id(e.id), &role);
  }
}

// Key attributes weigh 3 and preferable ones 2, in table order. Poacher has seven and four of
// them, so the total is 7 * 3 + 4 * 2 = 29, index 6 is the last key attribute and index 7 the
// first preferable one.
TEST(RoleTable, DefaultWeightsKeyThenPreferable) {
  const WeightList& poacher = *weights("Poacher");
  double total = 0;
  for (const auto& [name, w] : poacher) total += w;
  EXPECT_EQ(total, 29.0);
  ASSERT_EQ(poacher.size(), 11u);
  EXPECT_EQ(poacher.front(), (std::pair<std::string, double>{"finishing", 3.0}));
  EXPECT_EQ(poacher[6], (std::pair<std::string, double>{"acceleration", 3.0}));
  EXPECT_EQ(poacher[7], (std::pair<std::string, double>{"first_touch", 2.0}));
  EXPECT_EQ(poacher.back(), (std::pair<std::string, double>{"balance", 2.0}));
  EXPECT_EQ(default_weights().size(), 79u);
  // Built once: every call hands out the same lists.
  EXPECT_EQ(weights("Poacher").get(), default_weights().at("Poacher").get());
}

TEST(RoleWeightStore, OverridesAreSharedAndReplaced) {
  StoreGuard guard;
  // The guard clears only at the end, so this loop also shows that earlier tests left the store
  // empty.
  for (const Role& role : ROLES) {
    EXPECT_EQ(role_weights::get(role_weights::Kind::player, role.id), nullptr);
    EXPECT_EQ(role_weights::get(role_weights::Kind::staff, role.id), nullptr);
  }
  // This compares shared pointers, so it demands the very same default list and not merely equal
  // contents.
  EXPECT_EQ(weights("Poacher"), default_weights().at("Poacher"));

  // An override belongs to its kind: a staff entry under the same id must leave the player weights
  // alone.
  role_weights::put(role_weights::Kind::staff, "Poacher", weights_of({{"finishing", 5}}));
  EXPECT_EQ(role_weights::get(role_weights::Kind::player, "Poacher"), nullptr);
  EXPECT_EQ(weights("Poacher"), default_weights().at("Poacher"));

  role_weights::put(role_weights::Kind::player, "Poacher", weights_of({{"finishing", 5}}));
  // Keeps the first list across the replacement below. The second put must swap the map's pointer
  // and leave the held list at finishing 5.
  SharedWeights held = role_weights::get(role_weights::Kind::player, "Poacher");
  role_weights::put(role_weights::Kind::player, "Poacher", weights_of({{"pace", 4}}));
  EXPECT_EQ(*held, (WeightList{{"finishing", 5}}));
  EXPECT_EQ(*weights("Poacher"), (WeightList{{"pace", 4}}));
  // The override replaces the default list entirely instead of merging with it, so pace alone is
  // enough: 5.0 * (4 * 12) / 4 = 60. Under the defaults the missing finishing would leave no fit.
  EXPECT_EQ(raw_fit("Poacher", {{"pace", 12}}), 60.0);

  // Removing the player entry brings the defaults back, while the staff entry under the same id
  // stays.
  role_weights::remove(role_weights::Kind::player, "Poacher");
  EXPECT_EQ(weights("Poacher"), default_weights().at("Poacher"));
  EXPECT_NE(role_weights::get(role_weights::Kind::staff, "Poacher"), nullptr);
  // The new contents replace both kinds at once, so the staff entry, absent from the argument, is
  // gone afterwards.
  role_weights::replace_all({{{role_weights::Kind::player, "Libero"}, weights_of({{"pace", 1}})}});
  EXPECT_EQ(role_weights::get(role_weights::Kind::staff, "Poacher"), nullptr);
  EXPECT_EQ(*weights("Libero"), (WeightList{{"pace", 1}}));
}

TEST(Fits, PositionMapsAndTheFamiliarityFilter) {
  const AttributeMap attributes = all_attributes(10);
  struct Case {
    const char* name;
    PositionMap positions;
    size_t roles;
    std::optional<double> familiarity;
    double score;
  };
  // Counted from the table, so the expected size follows when a role gains or loses the position.
  size_t at_dc = 0;
  for (const Role& role : ROLES)
    if (std::find(role.positions.begin(), role.positions.end(), "dc") != role.positions.end())
      ++at_dc;
  // Without positions nothing is filtered and the score is the plain fit of 50. With dc at 20 only
  // roles listing dc remain, at factor 1.0, and dm at 14 does not bring in a role that lacks dc.
  // No role lists sw, so there the filter would leave nothing: all 79 come back without a
  // familiarity, at 50 * 0.3 = 15.
  const Case cases[] = {
      {"unknown positions", {}, 79, std::nullopt, 50.0},
      {"dc 20 keeps the dc roles", {{"dc", 20}, {"dm", 14}}, at_dc, 20.0, 50.0},
      {"sw alone", {{"sw", 20}}, 79, std::nullopt, 15.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same map serves as current and projected attributes, which is why the potential score
    // must equal the score.
    std::vector<RoleFit> fits = best_roles(attributes, attributes, c.positions);
    ASSERT_EQ(fits.size(), c.roles);
    for (const RoleFit& fit : fits) {
      EXPECT_EQ(fit.familiarity, c.familiarity);
      EXPECT_EQ(fit.fit, 50.0);
      EXPECT_EQ(fit.score, c.score);
      EXPECT_EQ(fit.potential_score, c.score);
    }
  }
}

// Every role scores 50 now, so only the potential can separate them. Finishing at 20 lifts the
// roles that weigh it: for Poacher 5.0 * (3 * 20 + 26 * 10) / 29 is about 55.2. The remaining
// roles tie on both scores and must keep the table's order.
TEST(Fits, TiesGoToPotentialThenTableOrder) {
  const AttributeMap now = all_attributes(10);
  AttributeMap later = now;
  later["finishing"] = 20;
  std::vector<RoleFit> fits = best_roles(now, later, {});
  ASSERT_EQ(fits.size(), 79u);
  auto weighs_finishing = [](const Role& role) {
    for (const auto& [name, w] : *weights(role.id))
      if (name == "finishing") return true;
    return false;
  };
  // Index of the first fit whose role does not weigh finishing. It must be above zero, or the
  // check of the potential order would pass without comparing anything.
  size_t first_plain = 0;
  while (first_plain < fits.size() && weighs_finishing(*fits[first_plain].role)) ++first_plain;
  EXPECT_GT(first_plain, 0u);
  for (size_t i = 1; i < first_plain; ++i)
    EXPECT_GE(fits[i - 1].potential_score, fits[i].potential_score);
  // From here on no role that weighs finishing may appear, which proves that the first group was
  // complete.
  for (size_t i = first_plain + 1; i < fits.size(); ++i) {
    EXPECT_FALSE(weighs_finishing(*fits[i].role));
    EXPECT_LT(fits[i - 1].role, fits[i].role);  // table order
  }
}

// A missing attribute is not counted as zero: it leaves the role without a fit. Both roles that
// must vanish weigh kicking, while NoNonsenseGoalkeeper does not and stays.
TEST(Fits, AMissingAttributeDropsTheRolesThatWeighIt) {
  AttributeMap attributes = all_attributes(12);
  attributes.erase("kicking");
  std::set<std::string_view> ids;
  for (const RoleFit& fit : best_roles(attributes, attributes, {})) ids.insert(fit.role->id);
  EXPECT_FALSE(ids.count("BallPlayingGoalkeeper"));
  EXPECT_FALSE(ids.count("Goalkeeper"));
  EXPECT_TRUE(ids.count("NoNonsenseGoalkeeper"));
  EXPECT_EQ(raw_fit("Goalkeeper", attributes), std::nullopt);
  // Each role weighs at least three key and two preferable attributes, so an empty map leaves no
  // role with a fit.
  EXPECT_TRUE(best_roles({}, {}, {}).empty());
}

TEST(Projection, GrowsByAgeAndSection) {
  // At 19 the full ratio 150 / 100 applies: 12 becomes 18, and finishing at 15 would reach 22.5
  // but stops at 20. Eccentricity and dirtiness do not grow.
  const AttributeMap young = {
      {"passing", 12}, {"pace", 12}, {"eccentricity", 12}, {"dirtiness", 12}, {"finishing", 15}};
  EXPECT_EQ(project(young, 100, 150, 19, false), (AttributeMap{{"dirtiness", 12.0},
                                                               {"eccentricity", 12.0},
                                                               {"finishing", 20.0},
                                                               {"pace", 18.0},
                                                               {"passing", 18.0}}));
  // At 25 only part of the growth is left: passing gains 0.3 of the 6 points it would gain at 19,
  // giving 13.8. Pace gains less, because the physical share is smaller at this age.
  EXPECT_EQ(project({{"passing", 12}, {"pace", 16}}, 100, 150, 25, false),
            (AttributeMap{{"pace", 16.6}, {"passing", 13.8}}));
  // A goalkeeper of 26 counts as 24: share 0.5; the physical share follows
  // his real age.
  EXPECT_EQ(project({{"handling", 12}, {"pace", 12}}, 100, 150, 26, true),
            (AttributeMap{{"handling", 15.0}, {"pace", 12.8}}));

  // The odd decimals would reveal any rounding: when nothing grows, the input must come back
  // exactly.
  const AttributeMap odd = {{"handling", 12.345}, {"passing", 7.25}};
  struct Case {
    const char* name;
    std::optional<int64_t> ca, pa, age;
    bool goalkeeper;
  };
  // Each case removes the growth in its own way: no room above ca, a ca of 0 that cannot serve as
  // divisor, a missing pa, or an age past growth. The goalkeeper of 29 counts as 27, the age at
  // which an outfield player has stopped too.
  const Case unchanged[] = {{"pa equal to ca", 120, 120, 19, false},
                            {"ca 0", 0, 150, 19, false},
                            {"no pa", 120, std::nullopt, 19, false},
                            {"outfield 27", 120, 150, 27, false},
                            {"goalkeeper 29", 120, 150, 29, true}};
  for (const Case& c : unchanged) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(project(odd, c.ca, c.pa, c.age, c.goalkeeper), odd);
  }
}

TEST(JsonNumbers, KeepsNumberMembersOfAnObject) {
  struct Case {
    std::optional<std::string> text;
    AttributeMap expected;
  };
  // Text that is not one complete JSON object gives an empty map, not an error. Inside an object
  // only direct number members count: true is not 1, and nested numbers are not lifted out. Of
  // repeated names the last decides, even when it is no number and so discards an earlier one.
  const Case cases[] = {
      {std::nullopt, {}},
      {"null", {}},
      {"[1, 2]", {}},
      {"not json", {}},
      {"", {}},
      {"{\"pace\": 15", {}},
      {"{\"pace\": 15} x", {}},
      {R"({"pace": 15, "flair": "high", "kicking": true})", {{"pace", 15.0}}},
      {R"({"pace": 15, "flair": 12.5, "nested": {"a": 1}})", {{"flair", 12.5}, {"pace", 15.0}}},
      {R"({"pace": 1, "pace": "x"})", {}},
      {R"({"pace": "x", "pace": 2})", {{"pace", 2.0}}},
      {R"({"pace": 3, "pace": [4], "flair": {"pace": 5}})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    EXPECT_EQ(json_numbers(c.text), c.expected);
  }
}

// The familiarity factor as a ladder of comparisons gives it.
std::string factor_ladder(const std::string& f) {
  // The first true comparison wins, so the thresholds must fall from 18 to 5. NULL makes each
  // comparison NULL and ends at ELSE with 0.3. SQLite sorts texts and blobs above numbers, so '3'
  // in an untyped column gets 1.0. The operand is written out five times.
  return "(CASE WHEN " + f + " >= 18 THEN 1.0 WHEN " + f + " >= 15 THEN 0.95 WHEN " + f +
         " >= 12 THEN 0.85 WHEN " + f + " >= 9 THEN 0.7 WHEN " + f + " >= 5 THEN 0.5 ELSE 0.3 END)";
}

// Every whole familiarity and quarters between, values past either end,
// NULL, texts and a blob: the factor read once is the ladder's, value for
// value and of the same type.
TEST(ScoreSql, FactorReadOnceEqualsTheLadder) {
  qv::sqlite::Connection db(":memory:");
  // The column has no declared type, so integers, reals and texts stay as inserted. The first
  // series runs from -10 to 30 in quarters (161 rows), the second from -5 to 25 in whole numbers
  // (31 rows), and ten special values follow.
  db.exec(
      "CREATE TABLE v(x); "
      "WITH RECURSIVE n(i) AS (SELECT -40 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
      "INSERT INTO v SELECT i / 4.0 FROM n; "
      "WITH RECURSIVE n(i) AS (SELECT -5 UNION ALL SELECT i + 1 FROM n WHERE i < 25) "
      "INSERT INTO v SELECT i FROM n; "
      "INSERT INTO v VALUES (NULL), (1e300), (-1e300), (17.999), (4.999), (-0.0), ('text'), "
      "('20'), ('3'), (x'00')");
  // IS NOT compares NULL like a value, where <> would yield NULL and hide the row. The typeof
  // check is needed as well because 1 and 1.0 compare equal. The quoted values that differ go into
  // the failure message.
  qv::sqlite::Statement differ =
      db.prepare("SELECT count(*), group_concat(quote(x)) FROM v WHERE (" +
                 familiarity_factor_sql("x") + ") IS NOT (" + factor_ladder("x") + ") OR typeof(" +
                 familiarity_factor_sql("x") + ") <> typeof(" + factor_ladder("x") + ")");
  ASSERT_TRUE(differ.step());
  EXPECT_EQ(differ.column_int(0), 0) << differ.column_opt_text(1).value_or("");
  qv::sqlite::Statement count = db.prepare("SELECT count(*) FROM v");
  ASSERT_TRUE(count.step());
  // Guards against a pass on a table that was never filled: 161 + 31 + 10 = 202 rows are expected.
  EXPECT_GT(count.column_int(0), 190);
}

TEST(ScoreSql, TextsCompareWhole) {
  StoreGuard guard;
  const std::string stc = "coalesce(json_extract(positions_json, '$.stc'), 0)";
  // Shorthand for the factor expression under test, not for factor_ladder above.
  const auto ladder = [](const std::string& f) { return familiarity_factor_sql(f); };
  // Position lookups have a coalesce and attribute lookups have none. A missing position therefore
  // counts as familiarity 0, while a missing attribute turns the whole score NULL, just as raw_fit
  // gives no value.
  EXPECT_EQ(sql_score(*by_id("Poacher")),
            "round(5.0 * (3.0 * json_extract(attributes_json, '$.finishing') + 3.0 * "
            "json_extract(attributes_json, '$.heading') + 3.0 * json_extract(attributes_json, "
            "'$.anticipation') + 3.0 * json_extract(attributes_json, '$.composure') + 3.0 * "
            "json_extract(attributes_json, '$.concentration') + 3.0 * "
            "json_extract(attributes_json, '$.off_the_ball') + 3.0 * "
            "json_extract(attributes_json, '$.acceleration') + 2.0 * "
            "json_extract(attributes_json, '$.first_touch') + 2.0 * "
            "json_extract(attributes_json, '$.technique') + 2.0 * json_extract(attributes_json, "
            "'$.decisions') + 2.0 * json_extract(attributes_json, '$.balance')) / 29.0 * " +
                ladder(stc) + ", 1)");

  // The override must change both the terms and the divisor, here 5 + 2 = 7, and leave the
  // familiarity part as it was.
  role_weights::put(role_weights::Kind::player, "Poacher",
                    weights_of({{"finishing", 5}, {"pace", 2}}));
  EXPECT_EQ(sql_score(*by_id("Poacher")),
            "round(5.0 * (5.0 * json_extract(attributes_json, '$.finishing') + 2.0 * "
            "json_extract(attributes_json, '$.pace')) / 7.0 * " +
                ladder(stc) + ", 1)");

  // With two or more arguments SQLite's max picks the largest in the row. With one it would be an
  // aggregate over rows, so a role with a single position, like Poacher above, uses the bare
  // coalesce.
  EXPECT_EQ(sql_familiarity(by_id("FullBack")->positions),
            "max(coalesce(json_extract(positions_json, '$.dl'), 0), "
            "coalesce(json_extract(positions_json, '$.dr'), 0))");
  EXPECT_EQ(sql_familiarity(by_id("InvertedWingBack")->positions),
            "max(coalesce(json_extract(positions_json, '$.dl'), 0), "
            "coalesce(json_extract(positions_json, '$.dr'), 0), "
            "coalesce(json_extract(positions_json, '$.wbl'), 0), "
            "coalesce(json_extract(positions_json, '$.wbr'), 0))");
  EXPECT_NE(sql_score(*by_id("InvertedWingBack"))
                .find(ladder(sql_familiarity(by_id("InvertedWingBack")->positions))),
            std::string::npos);
}

// The in-memory rounding against SQLite's own round(x, 1) and round(x).
class RoundingSweep {
 public:
  RoundingSweep() : stmt_(db_.prepare("SELECT round(?1, 1), round(?1)")) {}
  // Sends one value through SQLite and through the in-memory functions. A failed ASSERT leaves
  // only this call, not the sweep.
  void check(double x) {
    stmt_.bind(1, x);
    ASSERT_TRUE(stmt_.step());
    const double tenth = stmt_.column_double(0), whole = stmt_.column_double(1);
    // A statement must be reset before its parameter can be bound again for the next value.
    stmt_.reset();
    const double mine_tenth = scores::round1(x), mine_whole = scores::round0(x);
    // Compares bytes because == would accept 0.0 for -0.0.
    if (std::memcmp(&tenth, &mine_tenth, sizeof tenth) != 0 ||
        std::memcmp(&whole, &mine_whole, sizeof whole) != 0) {
      // Only the first five mismatches are printed, but each one is counted, so a broad failure
      // stays readable.
      if (++misses_ <= 5)
        ADD_FAILURE() << std::setprecision(17) << x << ": SQLite " << tenth << " " << whole
                      << ", here " << mine_tenth << " " << mine_whole;
    }
  }
  int misses() const { return misses_; }

 private:
  // Declared before the statement so that it is open when the constructor prepares and closes only
  // after the statement is destroyed.
  qv::sqlite::Connection db_{":memory:"};
  qv::sqlite::Statement stmt_;
  int misses_ = 0;
};

TEST(Rounding, EqualsSqlite) {
  RoundingSweep sweep;
  // Every weighted mean the default lists can give, times each factor.
  std::set<int> totals;
  // A set, because roles with equal totals would repeat exactly the same sweep.
  for (const auto& [id, list] : default_weights()) {
    double total = 0;
    for (const auto& [name, w] : *list) total += w;
    totals.insert(static_cast<int>(total));
  }
  // With whole attributes from 1 to 20 the weighted sum is a whole number between total and 20 *
  // total. For a total of 29 that is 29 to 580, or 552 sums, each with six factors.
  for (int total : totals)
    for (int sum = total; sum <= 20 * total; ++sum)
      for (double factor : {1.0, 0.95, 0.85, 0.7, 0.5, 0.3})
        sweep.check(5.0 * sum / total * factor);

  // The fixed seed repeats the same bit patterns on each run, so a mismatch can be reproduced.
  std::mt19937_64 random(30);
  std::uniform_real_distribution<double> scores(-5, 105);
  for (int i = 0; i < 500000; ++i) {
    // Random bits read as a double reach tiny, huge and infinite values that the score range from
    // -5 to 105 does not.
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isnan(x)) sweep.check(x);  // SQLite stores NaN as NULL
    sweep.check(scores(random));
  }
  // Chosen edges: values at or beside a half step, a negative that rounds to zero, and 2^52 + 1,
  // where a double has no fraction left.
  for (double x : {1.7499999999999998, 0.15, 14.5, 73.45, 0.0, -0.04, 4503599627370497.0})
    sweep.check(x);
  EXPECT_EQ(sweep.misses(), 0);
  // The input lies just below 1.75, so exact arithmetic would give 1.7. SQLite gives 1.8, and the
  // in-memory version has to follow it.
  EXPECT_EQ(scores::round1(1.7499999999999998), 1.8);
  EXPECT_EQ(scores::round0(14.5), 15.0);
}

}  // namespace
}  // namespace qv::host::roles
