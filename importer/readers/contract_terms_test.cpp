/*
 * Runs the contract-term readers over hand-built ContractRecord values and compares the results
 * with literal expectations. Small builders make clauses, chain entries and records, and leave
 * whatever a test does not mention unset. Several tests walk a table of labelled cases, building a
 * fresh record for each row. The cases also pin down where the readers differ: release_clause
 * takes the lowest fee, while release_terms lets a later fee replace an earlier one. The tests
 * share no state, so they can run in any order.
 */
#include "importer/readers/contract_terms.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer {
namespace {

using gamesave::ChainEntry;
using gamesave::Clause;
using gamesave::Coded;
using gamesave::ContractRecord;

using OptInt = std::optional<int64_t>;

// The first half of Coded stays null, so a reader under test has just the numeric code to go by.
Clause clause(OptInt code, OptInt value, OptInt parameter = std::nullopt) {
  return Clause{Coded{std::nullopt, code}, value, parameter};
}

// Kind and chain keep their defaults here; the pending-offer tests fill them in afterwards.
ContractRecord contract(std::vector<Clause> clauses, std::optional<Date> start = std::nullopt,
                        std::optional<Date> end = std::nullopt) {
  ContractRecord c;
  c.clauses = std::move(clauses);
  c.start = start;
  c.end = end;
  return c;
}

constexpr Date D(int y, int m, int d) {
  return Date{y, m, d};
}

// A null record is valid input for these readers. "Nothing" has two shapes: a default-constructed
// struct from release_clause and release_terms, and an empty optional from the other three.
TEST(ContractTermsTest, NoContractGivesNothingEverywhere) {
  EXPECT_EQ(release_clause(nullptr), (ReleaseClause{}));
  EXPECT_EQ(contract_clauses(nullptr), std::nullopt);
  EXPECT_EQ(clauses_json(nullptr), std::nullopt);
  EXPECT_EQ(release_terms(nullptr), (ReleaseTerms{}));
  EXPECT_EQ(pending_offer(nullptr, D(2026, 1, 1)), std::nullopt);
}

TEST(ReleaseClauseTest, CheapestAnyClubReleaseFirstOfEqualFees) {
  struct Case {
    std::string what;
    std::vector<Clause> clauses;
    ReleaseClause want;
  };
  // Each expectation is the winning clause's value and its own parameter. Fees of 30 under code 0
  // and 20 under code 55 give {20, 7}: the 7 travels with the cheaper fee. Zero and null values
  // must be skipped before comparing, or a 0 would win as the lowest.
  const std::vector<Case> cases = {
      {"code 55 cheaper than code 0", {clause(0, 30, 100), clause(55, 20, 7)}, {20, 7}},
      {"value 0 passed over", {clause(0, 0, 1), clause(56, 40, 2)}, {40, 2}},
      {"null value passed over", {clause(0, std::nullopt, 1)}, {}},
      {"only foreign and domestic", {clause(16, 5, 1), clause(18, 6, 2)}, {}},
      {"equal fees keep the first", {clause(0, 10, 1), clause(0, 10, 2)}, {10, 1}},
      {"a null code never counts", {clause(std::nullopt, 3, 1)}, {}},
      {"null parameter carried", {clause(0, 9)}, {9, std::nullopt}},
  };
  for (const Case& c : cases) {
    // All rows share one assertion, so the label is what tells a failing case apart.
    SCOPED_TRACE(c.what);
    const ContractRecord k = contract(c.clauses);
    EXPECT_EQ(release_clause(&k), c.want);
  }
}

TEST(ContractClausesTest, NamesHiddenCodesAndUntil) {
  // Six clauses go in and five come out, in their stored order, because code 58 is hidden. A code
  // without a name becomes "code_" plus its number, and a null code becomes "code_None".
  const ContractRecord k = contract({clause(58, 1), clause(7, 2, 3), clause(std::nullopt, 4),
                                     clause(3, 10, 0), clause(0, 500, 365), clause(55, 20, 365)},
                                    D(2026, 7, 1), D(2028, 6, 30));
  const auto entries = contract_clauses(&k);
  // Stops the test here when there is no value, since the optional is dereferenced below.
  ASSERT_TRUE(entries);
  const std::vector<ClauseEntry> want = {
      {"code_7", 2, 3, std::nullopt},
      {"code_None", 4, std::nullopt, std::nullopt},
      {"yearly_wage_rise", 10, 0, std::nullopt},
      {"release", 500, 365, D(2027, 7, 1)},
      {"relegation_release_active", 20, 365, std::nullopt},  // code 55 never expires
  };
  EXPECT_EQ(*entries, want);
  // The exact text fixes key order and spacing. It also fixes how gaps are written: a missing
  // parameter appears as null, while a missing until leaves its key out altogether.
  EXPECT_EQ(*clauses_json(&k),
            "[{\"kind\": \"code_7\", \"value\": 2, \"parameter\": 3}, "
            "{\"kind\": \"code_None\", \"value\": 4, \"parameter\": null}, "
            "{\"kind\": \"yearly_wage_rise\", \"value\": 10, \"parameter\": 0}, "
            "{\"kind\": \"release\", \"value\": 500, \"parameter\": 365, \"until\": "
            "\"2027-07-01\"}, "
            "{\"kind\": \"relegation_release_active\", \"value\": 20, \"parameter\": 365}]");

  // When hiding removes every clause the result is an empty optional, not an empty list, so
  // callers see the same answer as for a record without clauses.
  const ContractRecord hidden_only = contract({clause(54, 1), clause(58, 1), clause(63, 1)});
  EXPECT_EQ(contract_clauses(&hidden_only), std::nullopt);
  EXPECT_EQ(clauses_json(&hidden_only), std::nullopt);
  const ContractRecord empty = contract({});
  EXPECT_EQ(contract_clauses(&empty), std::nullopt);
}

TEST(ReleaseExpiryTest, ParameterDaysFromStartBoundedByEnd) {
  struct Case {
    std::string what;
    std::optional<Date> start, end;
    Clause c;
    std::optional<Date> want;
  };
  // The expiry is the start plus the parameter in days, kept if it is not after the end. From
  // 2026-07-01, 365 days reach 2027-07-01: an end on that day keeps the date, an end one day
  // earlier drops it. From 2027-07-01 the same count stops at 2028-06-30, because February 2028
  // has 29 days. The INT64 extremes demand that the day arithmetic reject a parameter before it
  // can overflow.
  const std::vector<Case> cases = {
      {"365 days from 2026-07-01", D(2026, 7, 1), D(2028, 6, 30), clause(0, 1, 365), D(2027, 7, 1)},
      {"past the end", D(2026, 7, 1), D(2027, 6, 30), clause(0, 1, 365), std::nullopt},
      {"on the end", D(2026, 7, 1), D(2027, 7, 1), clause(0, 1, 365), D(2027, 7, 1)},
      {"no end", D(2026, 7, 1), std::nullopt, clause(0, 1, 365), D(2027, 7, 1)},
      {"parameter 0", D(2026, 7, 1), std::nullopt, clause(0, 1, 0), std::nullopt},
      {"no parameter", D(2026, 7, 1), std::nullopt, clause(0, 1), std::nullopt},
      {"no start", std::nullopt, D(2030, 1, 1), clause(0, 1, 365), std::nullopt},
      {"leap year 2028", D(2027, 7, 1), std::nullopt, clause(31, 1, 365), D(2028, 6, 30)},
      {"absurd parameter", D(2026, 7, 1), std::nullopt, clause(0, 1, INT64_MAX), std::nullopt},
      {"absurd negative", D(2026, 7, 1), std::nullopt, clause(0, 1, INT64_MIN), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clause is passed twice, inside the record and as the argument, because the expiry needs
    // the clause's parameter as well as the record's dates.
    const ContractRecord k = contract({c.c}, c.start, c.end);
    EXPECT_EQ(release_expiry(k, c.c), c.want);
    // contract_clauses puts the same date on codes 0 and 31.
    EXPECT_EQ(contract_clauses(&k)->front().until, c.want);
  }
}

TEST(ReleaseTermsTest, FeesAndDomesticUntil) {
  struct Case {
    std::string what;
    std::optional<Date> start, end;
    std::vector<Clause> clauses;
    ReleaseTerms want;
  };
  // Expected values are the foreign fee (code 16), the domestic fee (code 18) and the domestic
  // until. Fee and date move together: value 5 for 365 days followed by value 7 for 30 days, from
  // 2026-07-01, gives 7 and 2026-07-31. Unlike release_expiry, this date is not cut off by the
  // contract's end.
  const std::vector<Case> cases = {
      {"domestic until ignores the end",
       D(2026, 7, 1),
       D(2027, 6, 30),
       {clause(18, 5, 365)},
       {std::nullopt, 5, D(2027, 7, 1)}},
      {"foreign and domestic",
       D(2026, 7, 1),
       std::nullopt,
       {clause(16, 9, 10), clause(18, 5)},
       {9, 5, std::nullopt}},
      {"later foreign overwrites",
       std::nullopt,
       std::nullopt,
       {clause(16, 9), clause(16, 8)},
       {8, std::nullopt, std::nullopt}},
      {"zero values do not count",
       D(2026, 7, 1),
       std::nullopt,
       {clause(16, 0), clause(18, 0, 5)},
       {}},
      {"no start, no until",
       std::nullopt,
       std::nullopt,
       {clause(18, 5, 365)},
       {std::nullopt, 5, std::nullopt}},
      // A later fee without a parameter does not keep the earlier clause's date.
      {"replacing fee drops the old date",
       D(2026, 7, 1),
       std::nullopt,
       {clause(18, 5, 365), clause(18, 7)},
       {std::nullopt, 7, std::nullopt}},
      {"replacing fee brings its own date",
       D(2026, 7, 1),
       std::nullopt,
       {clause(18, 5, 365), clause(18, 7, 30)},
       {std::nullopt, 7, D(2026, 7, 31)}},
      {"a zero-value clause replaces nothing",
       D(2026, 7, 1),
       std::nullopt,
       {clause(18, 5, 365), clause(18, 0, 30)},
       {std::nullopt, 5, D(2027, 7, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ContractRecord k = contract(c.clauses, c.start, c.end);
    EXPECT_EQ(release_terms(&k), c.want);
  }
}

ChainEntry entry(OptInt club, std::optional<Date> start, std::optional<Date> end,
                 bool has_terms = true) {
  ChainEntry e;
  e.club_uid = club;
  e.start = start;
  e.end = end;
  e.has_terms = has_terms;
  return e;
}

TEST(PendingOfferTest, RecognisesAnOfferAndItsRunningContract) {
  const ChainEntry running = entry(7, D(2025, 7, 1), D(2027, 6, 30));
  const ChainEntry offer = entry(7, D(2027, 7, 1), D(2030, 6, 30));
  // The record's own dates equal those of the chain's later entry, which is one of the conditions
  // for recognising an offer.
  auto offer_record = [&](std::vector<ChainEntry> chain) {
    ContractRecord k = contract({}, D(2027, 7, 1), D(2030, 6, 30));
    k.chain = std::move(chain);
    return k;
  };
  struct Case {
    std::string what;
    ContractRecord record;
    std::optional<Date> game_date;
    bool found;
  };
  // These variants each change one field of an otherwise matching record or entry, so a rejection
  // can be traced to that field.
  ContractRecord with_kind = offer_record({running, offer});
  with_kind.kind = Coded{std::nullopt, 1};
  ContractRecord other_dates = offer_record({running, offer});
  other_dates.end = D(2031, 6, 30);
  ChainEntry open_ended = running;
  open_ended.end.reset();
  const std::vector<Case> cases = {
      {"offer", offer_record({running, offer}), D(2026, 12, 1), true},
      {"stored order does not matter", offer_record({offer, running}), D(2026, 12, 1), true},
      {"running contract ended", offer_record({running, offer}), D(2027, 7, 2), false},
      {"ends on the game date", offer_record({running, offer}), D(2027, 6, 30), true},
      {"no game date", offer_record({running, offer}), std::nullopt, false},
      {"two clubs", offer_record({running, entry(8, D(2027, 7, 1), D(2030, 6, 30))}),
       D(2026, 12, 1), false},
      {"kind set", with_kind, D(2026, 12, 1), false},
      {"single entry", offer_record({offer}), D(2026, 12, 1), false},
      {"entry without terms does not count",
       offer_record({entry(7, D(2025, 7, 1), D(2027, 6, 30), false), offer}), D(2026, 12, 1),
       false},
      {"entry without start does not count",
       offer_record({entry(7, std::nullopt, D(2027, 6, 30)), offer}), D(2026, 12, 1), false},
      {"dates differ from the last entry", other_dates, D(2026, 12, 1), false},
      {"running entry without end", offer_record({open_ended, offer}), D(2026, 12, 1), false},
      {"no chain", offer_record({}), D(2026, 12, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = pending_offer(&c.record, c.game_date);
    if (c.found) {
      // The reader returns the contract still running, not the offer that follows it.
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, running);
    } else {
      EXPECT_EQ(got, std::nullopt);
    }
  }

  // Null club uids are one club of their own.
  const ContractRecord no_club = [&] {
    ContractRecord k = contract({}, D(2027, 7, 1), D(2030, 6, 30));
    k.chain = {entry(std::nullopt, D(2025, 7, 1), D(2027, 6, 30)),
               entry(std::nullopt, D(2027, 7, 1), D(2030, 6, 30))};
    return k;
  }();
  EXPECT_TRUE(pending_offer(&no_club, D(2026, 12, 1)));
}

// Two entries start on the same day and differ in their end, so the result shows which was picked.
// The one stored first must win, which means any ordering by start has to be stable.
TEST(PendingOfferTest, EqualStartsKeepStoredOrder) {
  ContractRecord k = contract({}, D(2027, 7, 1), D(2029, 6, 30));
  const ChainEntry a = entry(7, D(2025, 7, 1), D(2027, 6, 30));
  const ChainEntry b = entry(7, D(2025, 7, 1), D(2028, 6, 30));
  k.chain = {a, b, entry(7, D(2027, 7, 1), D(2029, 6, 30))};
  // This game date falls inside both a and b, so neither is ruled out as ended and the stored
  // order alone decides.
  EXPECT_EQ(pending_offer(&k, D(2026, 1, 1)), a);
  k.chain = {b, a, entry(7, D(2027, 7, 1), D(2029, 6, 30))};
  EXPECT_EQ(pending_offer(&k, D(2026, 1, 1)), b);
}

}  // namespace
}  // namespace qv::importer
