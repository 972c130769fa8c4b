/*
 * Checks the contract columns of a row, from release_fee_foreign to contract_type. Fixture::fill()
 * first derives the per-player contract values from the player's record, the run's clubs and the
 * game date, then calls fill_contract_columns, so most tests only shape a ContractRecord and
 * compare columns. The central rule is the split between v.contract, the record as held, and
 * v.terms, which is null while an offer is pending: clause, fee, loyalty and type columns follow
 * terms, while the offer text and the club's nation follow the contract. One test sets these
 * values by hand to separate the group from that derivation.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/readers/contract_terms.hpp"
#include "importer/rows/columns/columns.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::rows {
namespace {

using gamesave::ChainEntry;
using gamesave::Clause;
using gamesave::Coded;
using gamesave::ContractRecord;
using gamesave::PlayerRecord;
using json::Value;

// First and last column of the group. Loops and at() run from one to the other, so the group's
// columns must stay contiguous in PLAYER_COLUMNS.
constexpr size_t FIRST = col("release_fee_foreign");
constexpr size_t LAST = col("contract_type");

Clause clause(int64_t code, std::optional<int64_t> value, std::optional<int64_t> parameter = {}) {
  Clause c;
  c.kind.raw = code;
  c.value = value;
  c.parameter = parameter;
  return c;
}

// An empty raw gives a kind that is present but has no code, which differs from a contract with no
// kind at all; both must end in a null contract_type.
Coded kind(std::optional<int64_t> raw) {
  Coded k;
  k.raw = raw;
  return k;
}

// A plain running deal: club 900 is the one the fixture registers, and kind 1 maps to full_time.
// Tests override single fields from here.
ContractRecord contract(std::vector<Clause> clauses = {}) {
  ContractRecord c;
  c.club_uid = 900;
  c.wage = 5000;
  c.start = Date{2026, 7, 1};
  c.end = Date{2029, 6, 30};
  c.kind = kind(1);
  c.clauses = std::move(clauses);
  return c;
}

// v holds pointers into p.contract and run.clubs, so both must be in place before fill() and stay
// unchanged until the row has been checked.
struct Fixture {
  testing::FakeSave save;
  RunState run{save};
  PlayerRecord p;
  PlayerValues v;
  PlayerRow row;

  Fixture() {
    p.uid = 5001;
    row.fill(Value("stale"));
    gamesave::ClubRecord club;
    club.uid = 900;
    club.nation_id = 44;
    run.clubs[900] = club;
    // Lies before 2027-07-01, the start of the offer used in the negotiation test, so that offer
    // has not begun yet.
    run.game_date = Date{2027, 1, 15};
  }
  // The contract values as the pass works them out before the row.
  void fill() {
    // Each step needs the one before: the offer check reads the contract, terms is cleared when an
    // offer is found, and the release fees are drawn from terms. Taking the fees from the contract
    // instead would fill fee columns during an offer.
    v.contract = contract_ptr(p.contract);
    v.running = pending_offer(v.contract, run.game_date);
    v.terms = v.running ? nullptr : v.contract;
    v.release_fees = release_terms(v.terms);
    // Stays null when the contract has no club or the club is not in run.clubs; contract_nation_id
    // is then null too.
    v.contract_club = nullptr;
    if (v.contract && v.contract->club_uid) {
      const auto club = run.clubs.find(*v.contract->club_uid);
      if (club != run.clubs.end()) v.contract_club = &club->second;
    }
    fill_contract_columns(run, p, v, row);
  }
  // Searches the group's own range only, so asking for another group's column throws.
  const Value& at(std::string_view name) const {
    for (size_t i = FIRST; i <= LAST; ++i)
      if (PLAYER_COLUMNS[i] == name) return row[i];
    throw std::logic_error("not a column of this group");
  }
};

// The home-grown lists come from the player, not the contract. Ids keep their input order; nation
// ids are written as numbers and club uids as quoted texts.
TEST(ContractColumnsTest, WithoutAContractOnlyTheHomeGrownListsAreSet) {
  Fixture f;
  f.p.home_grown_nation_ids = std::vector<int64_t>{3, 1};
  f.p.home_grown_club_uids = std::vector<int64_t>{77, 2000000123};
  f.fill();
  for (size_t i = FIRST; i <= LAST; ++i) {
    SCOPED_TRACE(PLAYER_COLUMNS[i]);
    if (PLAYER_COLUMNS[i] == "homegrown_nation_ids")
      EXPECT_EQ(f.row[i], Value("[3, 1]"));
    else if (PLAYER_COLUMNS[i] == "homegrown_club_uids")
      EXPECT_EQ(f.row[i], Value("[\"77\", \"2000000123\"]"));
    else
      EXPECT_TRUE(f.row[i].is_null());
  }
  // The columns just outside the group must keep the marker.
  EXPECT_EQ(f.row[FIRST - 1], Value("stale"));
  EXPECT_EQ(f.row[LAST + 1], Value("stale"));
}

TEST(ContractColumnsTest, HomeGrownListsEmptyOrMissingAreNull) {
  for (const auto& list : {std::optional<std::vector<int64_t>>{},
                           std::optional<std::vector<int64_t>>{std::vector<int64_t>{}}}) {
    Fixture f;
    f.p.home_grown_nation_ids = list;
    f.p.home_grown_club_uids = list;
    f.fill();
    EXPECT_TRUE(f.at("homegrown_nation_ids").is_null());
    EXPECT_TRUE(f.at("homegrown_club_uids").is_null());
  }
}

// Clauses 16 and 18 and an e16 of 250 would fill the fee and loyalty columns on a running deal, as
// other tests here show, so the nulls below come from the pending offer and not from missing
// input.
TEST(ContractColumnsTest, RenewalOfferUnderNegotiationNullsEveryClauseColumn) {
  Fixture f;
  ContractRecord offer = contract({clause(16, 5'000'000), clause(18, 2'000'000, 365),
                                   clause(0, 9'000'000, 100), clause(33, 500)});
  offer.kind.reset();  // an offer carries no kind of its own
  offer.wage = 9000;
  offer.start = Date{2027, 7, 1};
  offer.end = Date{2031, 6, 30};
  offer.unknown.set("e16", 250);
  // The first entry is the deal in force on the game date 2027-01-15, with wage 5000. The second
  // begins the day after it ends and has the record's own wage and dates. The offer text must show
  // 9000, not 5000.
  offer.chain = std::vector<ChainEntry>{
      {900, 5000, 1, 2, Date{2026, 7, 1}, Date{2027, 6, 30}, true},
      {900, 9000, 1, 2, Date{2027, 7, 1}, Date{2031, 6, 30}, true},
  };
  f.p.contract = offer;
  f.fill();
  // Stops here if no offer was detected, since the null checks below would then say nothing about
  // offers.
  ASSERT_TRUE(f.v.running) << "the fixture must be a pending offer";
  for (const char* name : {"release_fee_foreign", "release_fee_domestic", "release_domestic_until",
                           "clauses_json", "loyalty_weekly", "contract_type"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(f.at(name).is_null());
  }
  EXPECT_EQ(f.at("contract_offer_json"),
            Value("{\"wage\": 9000, \"start\": \"2027-07-01\", \"end\": \"2031-06-30\"}"));
  // The club is the contract's, offer or not.
  EXPECT_EQ(f.at("contract_nation_id"), Value(44));
}

TEST(ContractColumnsTest, OfferTextReadsTheOfferAndWritesMissingFieldsAsJsonNull) {
  // The pass decides that a record is an offer; the group only follows it,
  // also for a record that carries a kind.
  Fixture f;
  ContractRecord offer = contract({clause(16, 5'000'000)});
  offer.wage.reset();
  offer.end.reset();
  f.p.contract = offer;
  f.v.contract = &*f.p.contract;
  // Set by hand, with fill() left out because it would work out running and terms again. The wage
  // 1 and the 2020 and 2021 dates must not turn up in the offer text, which is built from the
  // contract.
  f.v.running = ChainEntry{900, 1, 1, 1, Date{2020, 1, 1}, Date{2021, 1, 1}, true};
  f.v.terms = nullptr;
  fill_contract_columns(f.run, f.p, f.v, f.row);
  EXPECT_EQ(f.at("contract_offer_json"),
            Value("{\"wage\": null, \"start\": \"2026-07-01\", \"end\": null}"));
  // The record has kind 1, but the type is read through terms, which is null here.
  EXPECT_TRUE(f.at("contract_type").is_null());
  EXPECT_TRUE(f.at("clauses_json").is_null());
}

TEST(ContractColumnsTest, ReleaseFeesByBuyer) {
  struct Case {
    const char* what;
    std::vector<Clause> clauses;
    std::optional<Date> start;
    Value foreign, domestic, until;
  };
  // The end date is the contract start plus the parameter in days: 2026-07-01 plus 365 gives
  // 2027-07-01. Parameter 0 or a missing start keeps the fee but gives no date. A fee of 0 counts
  // as no fee and takes its date with it, even with a usable parameter.
  const std::vector<Case> cases = {
      {"a year from 1 July 2026",
       {clause(16, 7'000'000), clause(18, 3'000'000, 365)},
       Date{2026, 7, 1},
       7'000'000,
       3'000'000,
       "2027-07-01"},
      {"parameter 0", {clause(18, 3'000'000, 0)}, Date{2026, 7, 1}, {}, 3'000'000, {}},
      {"no start", {clause(18, 3'000'000, 365)}, std::nullopt, {}, 3'000'000, {}},
      {"zero fees", {clause(16, 0), clause(18, 0, 365)}, Date{2026, 7, 1}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.p.contract = contract(c.clauses);
    f.p.contract->start = c.start;
    f.fill();
    EXPECT_EQ(f.at("release_fee_foreign"), c.foreign);
    EXPECT_EQ(f.at("release_fee_domestic"), c.domestic);
    EXPECT_EQ(f.at("release_domestic_until"), c.until);
  }
}

TEST(ContractColumnsTest, ClauseListAndExpiry) {
  // The contract runs from 2026-07-01 to 2029-06-30: 1095 days.
  struct Case {
    const char* what;
    std::vector<Clause> clauses;
    Value want;
  };
  // Day 1095 after 2026-07-01 is 2029-06-30, the contract's last day, so "until" is written; day
  // 1096 falls one day later and the key is left out, not set to null. Codes 54, 58 and 63 are
  // dropped, while 57 has no name and appears as code_57. A list with nothing left gives SQL NULL,
  // not "[]".
  const std::vector<Case> cases = {
      {"foreign release, no parameter",
       {clause(16, 5'000'000)},
       "[{\"kind\": \"release_foreign\", \"value\": 5000000, \"parameter\": null}]"},
      {"release ending on the contract's end",
       {clause(0, 9'000'000, 1095)},
       "[{\"kind\": \"release\", \"value\": 9000000, \"parameter\": 1095, "
       "\"until\": \"2029-06-30\"}]"},
      {"release ending after the contract",
       {clause(0, 9'000'000, 1096)},
       "[{\"kind\": \"release\", \"value\": 9000000, \"parameter\": 1096}]"},
      {"continental release with a year",
       {clause(31, 12'000'000, 365)},
       "[{\"kind\": \"release_continental\", \"value\": 12000000, \"parameter\": 365, "
       "\"until\": \"2027-07-01\"}]"},
      {"hidden clauses around an unnamed one",
       {clause(54, 1), clause(57, 2, 3), clause(58, 1), clause(63, 1)},
       "[{\"kind\": \"code_57\", \"value\": 2, \"parameter\": 3}]"},
      {"only hidden clauses", {clause(54, 1), clause(58, 1), clause(63, 1)}, {}},
      {"no clauses", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.p.contract = contract(c.clauses);
    f.fill();
    EXPECT_EQ(f.at("clauses_json"), c.want);
  }
}

TEST(ContractColumnsTest, ContractTypeLoyaltyAndNation) {
  struct Case {
    const char* what;
    std::optional<Coded> kind;
    std::optional<int64_t> e16;
    std::optional<int64_t> club;
    Value type, loyalty, nation;
  };
  // Codes 0 and 4 are the two ends of the type table; 5 and -1 lie just outside it and give null.
  // An e16 of 0 gives a null loyalty bonus, whereas 250 is passed on. Club 901 is not registered,
  // so its nation is null.
  const std::vector<Case> cases = {
      {"part time", kind(0), 250, 900, "part_time", 250, 44},
      {"full time", kind(1), 0, 900, "full_time", {}, 44},
      {"club not among the run's clubs", kind(4), std::nullopt, 901, "non_contract", {}, {}},
      {"code 5", kind(5), std::nullopt, std::nullopt, {}, {}, {}},
      {"negative code", kind(-1), std::nullopt, 900, {}, {}, 44},
      {"kind without a code", kind(std::nullopt), std::nullopt, 900, {}, {}, 44},
      {"no kind, no chain", std::nullopt, std::nullopt, 900, {}, {}, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.p.contract = contract();
    f.p.contract->kind = c.kind;
    if (c.e16) f.p.contract->unknown.set("e16", *c.e16);
    f.p.contract->club_uid = c.club;
    f.fill();
    EXPECT_EQ(f.at("contract_type"), c.type);
    EXPECT_EQ(f.at("loyalty_weekly"), c.loyalty);
    EXPECT_EQ(f.at("contract_nation_id"), c.nation);
    // Also holds for the case without a kind: with no chain, a missing kind alone does not make
    // the record an offer.
    EXPECT_TRUE(f.at("contract_offer_json").is_null());
  }
  // A known club without a nation.
  Fixture f;
  // Here the club is found, so the contract club pointer is set, but its nation id is empty; that
  // must give null just like an unknown club.
  f.run.clubs[902] = gamesave::ClubRecord{};
  f.p.contract = contract();
  f.p.contract->club_uid = 902;
  f.fill();
  EXPECT_TRUE(f.at("contract_nation_id").is_null());
}

}  // namespace
}  // namespace qv::importer::rows
