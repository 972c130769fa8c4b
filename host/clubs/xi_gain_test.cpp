// The XI gain expression against the same gain worked out in memory from
// the XI it compares with, its one-slot form, the CA floor, the refusals,
// and the player search's xiFit filter and sort standing on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/base/roles_attributes.hpp"
#include "host/clubs/best_xi.hpp"
#include "host/clubs/detail.hpp"
#include "host/clubs/formations.hpp"
#include "host/clubs/helpers.hpp"
#include "host/clubs/xi_gain.hpp"
#include "host/core/error_codes.hpp"
#include "host/models/roles_rounding.hpp"
#include "host/query/player_search.hpp"
#include "host/clubs/squad_test_support.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::clubs {
namespace {

using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Json = nlohmann::ordered_json;

// Deterministic attribute and position values, 1 to 20.
struct Numbers {
  // Unsigned, so the multiplication in next() wraps modulo 2^64 instead of overflowing.
  uint64_t state;
  int next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Uses the high bits because the low bits of such a generator repeat in short cycles; the
    // remainder 0 to 19 becomes 1 to 20.
    return static_cast<int>((state >> 33) % 20) + 1;
  }
};

// Fills a player row from the shared generator. Each call advances n, so adding a player or
// changing the order of calls changes the numbers of everyone built later.
Row varied(const std::string& uid, const std::string& club, Cell ca, Numbers& n) {
  Json attributes = Json::object();
  for (std::string_view key : PLAYER_ATTRIBUTES) attributes[std::string(key)] = n.next();
  Json positions = Json::object();
  // A draw above 12, 8 values out of 20, gives the player this position, and a second draw sets
  // how familiar he is with it; other positions stay out of the JSON.
  for (std::string_view code : POSITION_CODES)
    if (n.next() > 12) positions[std::string(code)] = n.next();
  return Row{{"uid", uid},
             {"club_uid", club},
             {"ca", ca},
             {"attributes_json", attributes.dump()},
             {"positions_json", positions.dump()}};
}

// Evaluates the expression on one player's row. The expression is pasted in as SQL text, while the
// uid is bound.
double sql_value(qv::sqlite::Connection& db, const std::string& expression,
                 const std::string& uid) {
  qv::sqlite::Statement stmt =
      db.prepare("SELECT " + expression + " FROM players WHERE uid = ?1");
  stmt.bind(1, uid);
  EXPECT_TRUE(stmt.step());
  return stmt.column_double(0);
}

// The largest fit over the XI's counted slots minus the slot's starter
// score, in memory, from the club detail the expression is built on.
double gain_in_memory(const ClubDetail& club, const Candidate& player) {
  // Stays at -999 when no slot has a starter, the same value the SQL uses for a slot that cannot
  // be scored.
  double best = -999;
  bool any = false;
  for (const Json& slot : club.xi) {
    if (slot["starter"].is_null()) continue;
    // The role is dereferenced unchecked below, so the XI given here must use roles that by_id
    // knows.
    const roles::Role* role = roles::by_id(slot["roleId"].get<std::string>());
    const std::optional<Fit> fit = fit_in(*role, slot["position"].get<std::string>(), player);
    const double gain = fit ? fit->score - slot["starter"]["score"].get<double>() : -999;
    // The first counted slot replaces the initial value outright; later ones compete with it.
    best = any ? std::max(best, gain) : gain;
    any = true;
  }
  // Rounds once, after the maximum, in the same order as the SQL's round(max(...), 1), so the two
  // results can be compared exactly.
  return scores::round1(best);
}

// Reads back from the database the columns the expression works on, so both calculations start
// from the same stored values.
Candidate candidate_of(qv::sqlite::Connection& db, const std::string& uid) {
  qv::sqlite::Statement stmt =
      db.prepare("SELECT ca, attributes_json, positions_json FROM players WHERE uid = ?1");
  stmt.bind(1, uid);
  EXPECT_TRUE(stmt.step());
  return Candidate{uid, std::nullopt, stmt.column_int_or_null(0),
                   json_numbers(stmt.column_opt_text(1)), json_numbers(stmt.column_opt_text(2))};
}

// Compares the expression with the in-memory gain player by player, then checks that the search
// filters, sorts and reports by that same gain.
TEST(XiGain, TheExpressionEqualsTheGainInMemory) {
  SnapshotFixture f(":memory:");
  f.club({{"uid", "c1"}, {"name", "Club One"}}).club({{"uid", "c2"}, {"name", "Club Two"}});
  // The fixed seed makes every run build the same squads.
  Numbers n{12};
  for (int i = 0; i < 16; ++i)
    f.player(varied("own" + std::to_string(i), "c1", int64_t{120 + i}, n));
  // Best at everything, but injured: not in the XI compared with.
  f.player(varied("hurt", "c1", int64_t{190}, n)
               .set("attributes_json", squad::test::flat_attributes(20))
               .set("positions_json", R"({"gk": 20, "dc": 20, "mc": 20, "stc": 20})")
               .set("injury_until", "2026-09-01"));
  std::vector<std::string> others;
  for (int i = 0; i < 40; ++i) {
    others.push_back("x" + std::to_string(i));
    f.player(varied(others.back(), "c2", int64_t{100 + i}, n));
  }
  // Without attributes he fits no slot, which is the -999 case checked below.
  f.player({{"uid", "bare"}, {"club_uid", "c2"}, {"ca", int64_t{150}}});
  others.push_back("bare");
  // He belongs to c1 but is kept out of its XI, so he can be scored against it like an outsider.
  others.push_back("hurt");
  qv::sqlite::Connection db = f.release();

  Result<XiGain> gain = xi_gain_sql(db, "c1", std::nullopt);
  ASSERT_TRUE(gain) << gain.error().text();
  ClubDetailQuery query;
  query.uid = "c1";
  // leave_out_injured is not set here, so the loop below confirms that the injured player does not
  // start in this XI either.
  query.light = true;
  Result<ClubDetail> club = detail(db, query);
  ASSERT_TRUE(club);
  int64_t weakest = INT64_MAX;
  for (const Json& slot : club->xi) {
    // A full eleven is required, since an empty slot would have no CA to compare.
    ASSERT_FALSE(slot["starter"].is_null());
    EXPECT_NE(slot["starter"]["uid"], "hurt");
    weakest = std::min(weakest, slot["starter"]["ca"].get<int64_t>());
  }
  EXPECT_EQ(gain->ca_floor, weakest - 10);
  for (const std::string& uid : others) {
    SCOPED_TRACE(uid);
    EXPECT_EQ(sql_value(db, gain->gain_sql, uid), gain_in_memory(*club, candidate_of(db, uid)));
  }
  EXPECT_EQ(sql_value(db, gain->gain_sql, "bare"), -999.0);
  // Top attributes beat at least one starter, which also shows that his own score is not among
  // those compared with.
  EXPECT_GT(sql_value(db, gain->gain_sql, "hurt"), 0);
  // The uid is never written into the expression.
  EXPECT_EQ(gain->gain_sql.find("c1"), std::string::npos);

  // Through the search: the gain above 0 keeps a player, and orders them.
  query::PlayerQuery search;
  search.filters.xi_fit = query::XiFit{"c1", std::nullopt};
  search.sort.field = query::SortField::roleScore;
  // Far above the 58 players stored, so one page holds every match.
  search.limit = 500;
  Result<query::PlayerPage> page = query::query_players(db, search, std::string("2026-07-15"),
                                                        std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(page) << page.error().text();
  std::vector<std::string> kept;
  std::optional<double> previous;
  for (const query::PlayerRow& row : page->rows) {
    kept.push_back(row.uid);
    ASSERT_TRUE(row.role_score);
    // Rows must come with the gain never rising; equal gains may follow each other.
    if (previous) {
      EXPECT_LE(*row.role_score, *previous);
    }
    previous = row.role_score;
    EXPECT_EQ(*row.role_score, gain_in_memory(*club, candidate_of(db, row.uid))) << row.uid;
  }
  // Works out the filter's result by hand: CA at or above the floor and a gain strictly above 0.
  // The injured player is excluded here although his gain is positive.
  std::vector<std::string> expected;
  for (const std::string& uid : others) {
    const Candidate c = candidate_of(db, uid);
    if (uid != "hurt" && c.ca >= gain->ca_floor && gain_in_memory(*club, c) > 0)
      expected.push_back(uid);
  }
  // The page is in gain order and the expected list in insertion order, so both are sorted by uid
  // before comparing.
  std::sort(kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  // Guards against a match of two empty lists, which would prove nothing.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(kept, expected);

  // An unknown club must surface as the club detail's own error, passed through both xi_gain_sql
  // and the search.
  query::PlayerQuery unknown = search;
  unknown.filters.xi_fit = query::XiFit{"nope", std::nullopt};
  Result<query::PlayerPage> none = query::query_players(db, unknown, std::string("2026-07-15"),
                                                        std::nullopt, userdata::UserSets::empty());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), codes::NOT_FOUND);
  EXPECT_EQ(none.error().text(), "That club is not in this snapshot");
}

// Covers the edges: a single counted slot, a starter without CA, a club where nobody can start,
// and a formation that does not exist.
TEST(XiGain, OneStarterTheFloorAndNoXi) {
  SnapshotFixture f(":memory:");
  f.club({{"uid", "one"}}).club({{"uid", "noca"}}).club({{"uid", "empty"}});
  f.player({{"uid", "k"},
            {"club_uid", "one"},
            {"ca", int64_t{90}},
            {"attributes_json", squad::test::flat_attributes(10)},
            {"positions_json", R"({"gk": 20})"}});
  f.player({{"uid", "n"},
            {"club_uid", "noca"},
            {"attributes_json", squad::test::flat_attributes(10)},
            {"positions_json", R"({"gk": 20})"}});
  f.player({{"uid", "n2"},
            {"club_uid", "noca"},
            {"ca", int64_t{140}},
            {"attributes_json", squad::test::flat_attributes(10)},
            {"positions_json", R"({"stc": 20})"}});
  f.player({{"uid", "e"}, {"club_uid", "empty"}, {"ca", int64_t{100}}});
  f.player({{"uid", "e2"},
            {"club_uid", "empty"},
            {"ca", int64_t{100}},
            {"attributes_json", squad::test::flat_attributes(20)},
            {"injury_until", "2027-01-01"}});
  qv::sqlite::Connection db = f.release();

  Result<XiGain> one = xi_gain_sql(db, "one", std::nullopt);
  ASSERT_TRUE(one) << one.error().text();
  // The lone starter has CA 90, and 90 - 10 = 80.
  EXPECT_EQ(one->ca_floor, 80);
  // round(max(coalesce(S - 50.0, -999), -999), 1) with the keeper's score S.
  const roles::Role& keeper = *roles::by_id("Goalkeeper");
  // Compares the whole text, so a change to the spacing, the one-decimal starter score or the -999
  // padding shows up here.
  EXPECT_EQ(one->gain_sql,
            "round(max(coalesce((" +
                *roles::sql_fit(keeper, "coalesce(json_extract(positions_json, '$.gk'), 0)") +
                ") - 50.0, -999), -999), 1)");

  Result<XiGain> no_ca = xi_gain_sql(db, "noca", std::nullopt);
  ASSERT_TRUE(no_ca);
  // The keeper's missing CA counts as 0 and undercuts the other starter's 140, so the floor is 0 -
  // 10.
  EXPECT_EQ(no_ca->ca_floor, -10);

  // No healthy player with attributes: nobody starts.
  for (const char* club : {"empty"}) {
    Result<XiGain> none = xi_gain_sql(db, club, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code(), codes::INVALID_QUERY);
    EXPECT_EQ(none.error().text(), "That club has no XI to compare with");
  }
  // The formation is refused while the club detail is built, before any slot is looked at, and its
  // message arrives unchanged.
  Result<XiGain> formation = xi_gain_sql(db, "one", std::string_view("9-0-1"));
  ASSERT_FALSE(formation);
  EXPECT_EQ(formation.error().text(), "Unknown formation 9-0-1");
}

}  // namespace
}  // namespace qv::host::clubs
