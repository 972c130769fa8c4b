// The sort order: golden ORDER BY texts for every field and form, the key
// checks, and executed orders over a hand-made snapshot.
#include "host/query/sort_order.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/stats/stat_defs.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Builds a Sort from the parts a case cares about. Left alone, the rest ask for a descending sort
// with no key, no stars and the reachable pa rather than the stored one, so sort_of(pa) is
// expected to give {reach} DESC.
Sort sort_of(SortField field, Direction direction = Direction::desc,
             std::optional<std::string> attribute = std::nullopt, bool stars = false,
             bool pa_original = false) {
  Sort sort;
  sort.field = field;
  sort.direction = direction;
  sort.attribute = std::move(attribute);
  sort.stars = stars;
  sort.pa_original = pa_original;
  return sort;
}

// The long shared expressions by name; everything else is written out.
std::string expand(std::string_view pattern) {
  // Kept in a variable because both {reach} and its half-star form {H_reach} are built from it.
  const std::string reach = reachable_pa_sql();
  // The pattern is not known at compile time, hence fmt::runtime: a misspelt placeholder throws
  // when the test runs. Named arguments that a pattern does not mention are ignored, so one list
  // serves all the cases. The long expressions come from the same fragments order_by uses, so the
  // cases pin how they are arranged, not the text inside them.
  return fmt::format(
      fmt::runtime(pattern), fmt::arg("uid", "CAST(uid AS INTEGER)"), fmt::arg("reach", reach),
      fmt::arg("pos", position_sort_sql()), fmt::arg("H_ca", stars::half_stars_sql("ca")),
      fmt::arg("H_reach", stars::half_stars_of_costly_sql(reach)),
      fmt::arg("H_outlook", stars::half_stars_sql("outlook_ca24")),
      fmt::arg("H_role", stars::half_stars_of_costly_sql("(R) * 2")),
      fmt::arg("fee_group", money_group_sql(FEE_VALUE_SQL)), fmt::arg("fee", FEE_VALUE_SQL),
      fmt::arg("value_group", money_group_sql(VALUE_SQL)), fmt::arg("value", VALUE_SQL),
      fmt::arg("inputs", INTEREST_INPUTS_SQL), fmt::arg("ca_change", CA_CHANGE_SQL),
      fmt::arg("goals", stats::row_sql(*stats::stat("goals"))),
      fmt::arg("fouls", stats::row_sql(*stats::stat("fouls"))));
}

// Compares exact texts because an order is read from a sort index only while its expressions match
// that index's. A changed text could still sort correctly and yet lose its index, which a test of
// executed orders would not show.
TEST(SortOrder, GoldenTexts) {
  using enum SortField;
  constexpr Direction asc = Direction::asc, desc = Direction::desc;
  struct Case {
    Sort sort;
    // When true, age becomes +(age), inside its IS NULL test as well, so that no index matches it;
    // the uid tie-break after it stays plain.
    bool bypass = false;
    // Shortens ascending keys only: age goes from "(age) IS NULL, age ASC" to "age ASC". A
    // descending key has no such part to drop, since SQLite already puts NULLs last there, and
    // contractEnd keeps its IS NOT NULL part even when this is set.
    bool no_nulls = false;
    // The role's score expression; without one, roleScore falls back to ca. These texts are
    // compared and never run, so a bare R serves as well as real SQL.
    std::optional<std::string> role;
    // A pattern for expand(), in which a literal brace would have to be doubled.
    std::string_view expected;
  };
  // The uid follows the sort's direction for club, fee, value, position and the plain reachable
  // pa, and ascends otherwise: sort_of(pa) ends in {uid} DESC, sort_of(ca) in {uid} ASC. An
  // attribute key outside the host's list never reaches the text, so "pace') DESC; --" orders by
  // ca. "round(R, 1) || round(S, 1)" starts and ends like one call, but its first bracket closes
  // early, so it keeps the IS NULL form; the bracket in '$.)' is quoted and not counted, so that
  // text passes as one call.
  const Case cases[] = {
      {sort_of(name), false, false, {}, "name_key DESC, {uid} ASC"},
      {sort_of(name, asc), true, false, {}, "+(name_key) ASC, {uid} ASC"},
      {sort_of(age, asc), false, false, {}, "(age) IS NULL, age ASC, {uid} ASC"},
      {sort_of(age, asc), false, true, {}, "age ASC, {uid} ASC"},
      {sort_of(age, asc), true, false, {}, "(+(age)) IS NULL, +(age) ASC, {uid} ASC"},
      {sort_of(age), true, false, {}, "+(age) DESC, {uid} ASC"},
      {sort_of(ca), false, false, {}, "ca DESC, {uid} ASC"},
      {sort_of(ca, desc, "pace"), false, false, {}, "ca DESC, {uid} ASC"},
      {sort_of(ca, desc, {}, true), false, false, {}, "{H_ca} DESC, name_key ASC, {uid} ASC"},
      {sort_of(ca, desc, {}, true), true, false, {}, "+({H_ca}) DESC, name_key ASC, {uid} ASC"},
      {sort_of(ca, asc, {}, true), false, true, {}, "{H_ca} ASC, name_key ASC, {uid} ASC"},
      {sort_of(pa), false, false, {}, "{reach} DESC, {uid} DESC"},
      {sort_of(pa, asc), false, true, {}, "{reach} ASC, {uid} ASC"},
      {sort_of(pa, asc), false, false, {}, "({reach}) IS NULL, {reach} ASC, {uid} ASC"},
      {sort_of(pa, desc, {}, false, true), false, false, {}, "pa DESC, {uid} ASC"},
      {sort_of(pa, desc, {}, true, true),
       false,
       false,
       {},
       "{H_reach} DESC, name_key ASC, {uid} ASC"},
      {sort_of(club, asc),
       false,
       false,
       {},
       "club_state = 'no_registration' ASC, lower(club_name) ASC, {uid} ASC"},
      {sort_of(club),
       true,
       false,
       {},
       "+(club_state = 'no_registration') DESC, +(lower(club_name)) DESC, {uid} DESC"},
      {sort_of(nation, asc), false, false, {}, "(nation) IS NULL, nation ASC, {uid} ASC"},
      {sort_of(fee), false, false, {}, "{fee_group} DESC, {fee} DESC, {uid} DESC"},
      {sort_of(fee, asc), true, false, {}, "+({fee_group}) ASC, +({fee}) ASC, {uid} ASC"},
      {sort_of(wage), false, false, {}, "wage DESC, {uid} ASC"},
      {sort_of(contractEnd, asc),
       false,
       true,
       {},
       "(contract_end) IS NOT NULL, contract_end ASC, {uid} ASC"},
      {sort_of(contractEnd), true, false, {}, "+(contract_end) DESC, {uid} ASC"},
      {sort_of(releaseFee), false, false, {}, "release_fee DESC, {uid} ASC"},
      {sort_of(value), false, false, {}, "{value_group} DESC, {value} DESC, {uid} DESC"},
      {sort_of(position, asc), false, false, {}, "({pos}) IS NULL, {pos} ASC, {uid} ASC"},
      {sort_of(position), false, false, {}, "{pos} DESC, {uid} DESC"},
      {sort_of(transferInterest),
       false,
       false,
       {},
       "vm_interest('t', {inputs}) DESC, ca DESC, {uid} ASC"},
      {sort_of(loanInterest, desc, {}, true),
       false,
       false,
       {},
       "vm_interest('l', {inputs}) DESC, name_key ASC, {uid} ASC"},
      {sort_of(roleScore), false, false, "R", "R DESC, {uid} ASC"},
      {sort_of(roleScore), false, false, {}, "ca DESC, {uid} ASC"},
      // A rounded score is a number or NULL: NULLs last through one key.
      {sort_of(roleScore, asc), false, false, "round(R, 1)",
       "coalesce(round(R, 1), '') ASC, {uid} ASC"},
      {sort_of(roleScore, asc), true, false, "round(R, 1)",
       "coalesce(+(round(R, 1)), '') ASC, {uid} ASC"},
      {sort_of(roleScore, asc), false, false, "R", "(R) IS NULL, R ASC, {uid} ASC"},
      {sort_of(roleScore, asc), false, false, "round(R, 1) || round(S, 1)",
       "(round(R, 1) || round(S, 1)) IS NULL, round(R, 1) || round(S, 1) ASC, {uid} ASC"},
      {sort_of(roleScore, asc), false, false, "round(json_extract(a, '$.)'), 1)",
       "coalesce(round(json_extract(a, '$.)'), 1), '') ASC, {uid} ASC"},
      {sort_of(roleScore, desc, {}, true), false, false, "R",
       "{H_role} DESC, name_key ASC, {uid} ASC"},
      {sort_of(roleScore, desc, {}, true),
       false,
       false,
       {},
       "{H_ca} DESC, name_key ASC, {uid} ASC"},
      {sort_of(attribute, desc, "pace", true),
       false,
       false,
       {},
       "json_extract(attributes_json, '$.pace') DESC, {uid} ASC"},
      {sort_of(attribute, desc, {}, true),
       false,
       false,
       {},
       "{H_ca} DESC, name_key ASC, {uid} ASC"},
      {sort_of(attribute, desc, "pace') DESC; --"), false, false, {}, "ca DESC, {uid} ASC"},
      {sort_of(team, asc), true, false, {}, "coalesce(team_slot, 99) ASC, ca DESC, {uid} ASC"},
      {sort_of(team, desc, {}, true),
       false,
       false,
       {},
       "coalesce(team_slot, 99) DESC, {H_ca} DESC, name_key ASC, {uid} ASC"},
      {sort_of(caChange), false, false, {}, "{ca_change} DESC, {uid} ASC"},
      {sort_of(outlook, asc, {}, true),
       false,
       false,
       {},
       "({H_outlook}) IS NULL, {H_outlook} ASC, name_key ASC, {uid} ASC"},
      {sort_of(outlook), false, false, {}, "outlook_ca24 DESC, {uid} ASC"},
      {sort_of(stat, desc, "goals"), true, false, {}, "+({goals}) DESC, {uid} ASC"},
      {sort_of(stat, desc, "fouls"), true, false, {}, "({fouls}) IS NULL, {fouls} ASC, {uid} ASC"},
      {sort_of(stat, asc, "fouls"), false, false, {}, "{fouls} DESC, {uid} ASC"},
      {sort_of(stat, desc, {}, true), false, false, {}, "{H_ca} DESC, name_key ASC, {uid} ASC"},
      {sort_of(stat, desc, "pace", true), false, false, {}, "ca DESC, {uid} ASC"},
      {sort_of(foot),
       false,
       false,
       {},
       "(CASE WHEN (min(left_foot, right_foot)) >= 18 THEN 6 WHEN (min(left_foot, right_foot)) "
       ">= 15 THEN 5 WHEN (min(left_foot, right_foot)) >= 12 THEN 4 WHEN (min(left_foot, "
       "right_foot)) >= 9 THEN 3 WHEN (min(left_foot, right_foot)) >= 5 THEN 2 WHEN "
       "(min(left_foot, right_foot)) >= 1 THEN 1 END) DESC, name_key ASC, {uid} ASC"},
  };
  // "release_fee" is handed over as the release-fee expression, so it shows up only in the
  // releaseFee case. A failure prints the field and the unexpanded pattern, which is enough to
  // find the case among the long texts.
  for (const Case& c : cases)
    EXPECT_EQ(order_by(c.sort, c.role, "release_fee", c.bypass, c.no_nulls), expand(c.expected))
        << SORT_FIELD_NAMES[static_cast<size_t>(c.sort.field)] << " " << c.expected;
}

TEST(SortOrder, BypassMarksEveryOccurrenceOfTheColumn) {
  // The last argument, no_nulls, has to stay false: with true the key is just "+(age) ASC", and
  // the occurrence inside the NULL test would go unchecked.
  const std::string text =
      order_by(sort_of(SortField::age, Direction::asc), {}, "release_fee", true, false);
  // Matches an age that has no opening bracket right before it, so "+(age)" passes and a plain
  // "age ASC" is caught.
  const std::regex bare_age(R"((^|[^(])\bage\b)");
  EXPECT_FALSE(std::regex_search(text, bare_age)) << text;
  // The expression above lets "(age)" through even without a plus, so the pluses are counted as
  // well: "(+(age)) IS NULL, +(age) ASC" holds two, and the uid term adds none.
  EXPECT_EQ(std::count(text.begin(), text.end(), '+'), 2) << text;
}

TEST(SortOrder, KeyChecks) {
  using enum SortField;
  struct Case {
    Sort sort;
    // The exact message expected, or none when the sort is to be accepted.
    std::optional<std::string> refusal;
  };
  // Which list applies depends on the field. "pace" is accepted with ca, which makes no use of it,
  // but refused with stat; "goals" is a statistic and so is refused with ca. A missing key is
  // refused for attribute and stat alone.
  const Case cases[] = {
      {sort_of(ca, Direction::desc, "pace"), std::nullopt},
      {sort_of(ca, Direction::desc, "goals"), "Unknown attribute goals"},
      {sort_of(attribute, Direction::desc, "x') --"), "Unknown attribute x') --"},
      {sort_of(attribute), "Sorting by an attribute or stat needs its key"},
      {sort_of(stat), "Sorting by an attribute or stat needs its key"},
      {sort_of(stat, Direction::desc, "pace"), "Unknown stat pace"},
      {sort_of(stat, Direction::desc, "fouls"), std::nullopt},
      {sort_of(attribute, Direction::desc, "flair"), std::nullopt},
  };
  for (const Case& c : cases) {
    Result<void> checked = check_sort_key(c.sort);
    if (!c.refusal) {
      EXPECT_TRUE(checked.ok()) << checked.error().text();
      continue;
    }
    // ASSERT rather than EXPECT, because it leaves the test here: the lines below read error(),
    // which a passed check does not have.
    ASSERT_FALSE(checked.ok()) << *c.refusal;
    EXPECT_EQ(checked.error().code(), codes::INVALID_QUERY);
    EXPECT_EQ(checked.error().text(), *c.refusal);
  }
}

// The uids in the order of `sort` over every player.
std::vector<std::string> ordered(Connection& db, const Sort& sort) {
  // Asks the database as it stands now, so the same sort can get the longer ascending form before
  // a row is deleted and the plain one after.
  const bool nulls = sort_column_has_nulls(db, sort.pa_original, sort.field);
  qv::sqlite::Statement stmt = db.prepare("SELECT uid FROM players ORDER BY " +
                                          order_by(sort, {}, "release_fee", false, !nulls));
  std::vector<std::string> uids;
  while (stmt.step()) uids.push_back(stmt.column_text(0));
  return uids;
}

using Uids = std::vector<std::string>;

TEST(SortOrder, ExecutedOrders) {
  SnapshotFixture fixture(":memory:");
  const auto player = [&](const char* uid, Row row) {
    row.set("uid", uid);
    fixture.player(std::move(row));
  };
  // uid, age, value, club state, contract end, fouls, ca, pa, name.
  player("1", Row{{"age", int64_t{25}},
                  {"value_state", "ok"},
                  {"value", int64_t{500}},
                  {"contract_end", "2028-06-30"},
                  {"ca", int64_t{120}},
                  {"pa", int64_t{-10}},
                  {"name", "Bravo"}});
  // Player 2 is the one with things missing: a NULL age, an unknown value, no contract end and,
  // further down, no statistics row.
  player("2", Row{{"age", nullptr},
                  {"value_state", "unknown"},
                  {"ca", int64_t{120}},
                  {"pa", int64_t{190}},
                  {"name", "Alpha"}});
  // The no_registration state makes player 3 the free agent, who comes before missing amounts in
  // an ascending money order and after them in a descending one.
  player("3", Row{{"age", int64_t{19}},
                  {"club_state", "no_registration"},
                  {"contract_end", "2027-06-30"},
                  {"ca", int64_t{130}},
                  {"pa", int64_t{175}},
                  {"name", "Alpha"}});
  // Player 4 repeats the age and value of player 1, so only the uid separates the two: 1 before 4
  // by ascending age, 4 before 1 by descending fee.
  player("4", Row{{"age", int64_t{25}},
                  {"value_state", "ok"},
                  {"value", int64_t{500}},
                  {"ca", int64_t{90}},
                  {"pa", int64_t{100}},
                  {"name", "Charlie"}});
  player("5", Row{{"age", int64_t{31}},
                  {"value_state", "ok"},
                  {"value", int64_t{900}},
                  {"contract_end", "2026-06-30"},
                  {"ca", int64_t{60}},
                  {"pa", int64_t{60}},
                  {"name", "Delta"}});
  // Minutes, starts and appearances are the same for each row, so players rank alike whether fouls
  // are counted as a total or as a rate over minutes.
  const auto stats_row = [&](const char* uid, int64_t fouls) {
    fixture.player_stats(Row{{"uid", uid},
                             {"minutes", int64_t{900}},
                             {"starts", int64_t{10}},
                             {"apps", int64_t{10}},
                             {"fouls_made", fouls}});
  };
  // Players 2 and 5 get no row, so their fouls are missing; they must come last, in uid order.
  stats_row("1", 12);
  stats_row("3", 3);
  stats_row("4", 20);
  // SQLite registers functions per connection, so vm_interest has to be added to the same one that
  // runs the queries.
  Connection db = fixture.release();
  // vm_interest stands in: ca 120 and 130 are "likely" (2), the rest 0.
  db.create_function("vm_interest", 13, [](qv::sqlite::FunctionCall& call) {
    // Argument 0 is the mode letter, so 1 is the first of the shared inputs. The 13 above counts
    // the letter and twelve inputs; SQLite matches a call by its number of arguments, so a change
    // to the inputs must change that number too.
    call.result(call.int_at(1) >= 120 ? int64_t{2} : int64_t{0});
  });

  using enum SortField;
  constexpr Direction asc = Direction::asc, desc = Direction::desc;
  struct Case {
    Sort sort;
    Uids expected;
  };
  // Fewer fouls are better, so the descending sort lists 3, 12 and 20 in that order. In the pa
  // case the stars override pa_original: by the stored numbers player 1, with -10, would come
  // last, yet he stands ahead of player 4 with 100.
  const Case cases[] = {
      {sort_of(age, asc), {"3", "1", "4", "5", "2"}},                  // NULL age last
      {sort_of(fee), {"5", "4", "1", "2", "3"}},                       // ties by uid descending
      {sort_of(fee, asc), {"3", "2", "1", "4", "5"}},                  // free agents first
      {sort_of(contractEnd, asc), {"2", "4", "5", "3", "1"}},          // missing ends first
      {sort_of(stat, desc, "fouls"), {"3", "1", "4", "2", "5"}},       // fewest first, missing last
      {sort_of(pa, desc, {}, true, true), {"2", "3", "1", "4", "5"}},  // stars, name, uid
      {sort_of(transferInterest), {"3", "1", "2", "4", "5"}},  // ca desc, then uid ascending
  };
  for (const Case& c : cases)
    EXPECT_EQ(ordered(db, c.sort), c.expected)
        << SORT_FIELD_NAMES[static_cast<size_t>(c.sort.field)];

  // Without NULL ages the plain ascending form serves, with the same order.
  EXPECT_TRUE(sort_column_has_nulls(db, false, age));
  // Removes player 2 alone, the only row without an age.
  db.exec("DELETE FROM players WHERE age IS NULL");
  EXPECT_FALSE(sort_column_has_nulls(db, false, age));
  EXPECT_EQ(order_by(sort_of(age, asc), {}, "release_fee", false, true),
            "age ASC, CAST(uid AS INTEGER) ASC");
  // Players 1 and 4 are both 25 and still come in uid order, so dropping the NULL test left the
  // tie-break as it was.
  EXPECT_EQ(ordered(db, sort_of(age, asc)), (Uids{"3", "1", "4", "5"}));
  EXPECT_TRUE(sort_column_has_nulls(db, false, wage));  // not checked: may hold NULLs
}

}  // namespace
}  // namespace qv::host::query
