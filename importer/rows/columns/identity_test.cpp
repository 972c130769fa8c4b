/*
 * Checks the identity, club, ability and contract columns that fill_identity_columns writes. Each
 * test sets fields on a player record, on the PlayerValues that point to related records, or on
 * the run's lookup maps, then reads the finished row by column name. The cases centre on which
 * source wins when several could supply a value, and on keeping NULL apart from zero and from
 * empty text.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/rows/columns/columns_a_test_support.hpp"

namespace qv::importer::rows {
namespace {

using gamesave::Coded;
using gamesave::ContractRecord;
using gamesave::Label;
using gamesave::PlayerRecord;
using test::integer;
using test::SQL_NULL;
using test::text;

// Starting from a marked row shows that the filler writes NULL itself where a record is absent,
// for instance across the contract columns when there is no contract.
PlayerRow identity_row(const RunState& run, const PlayerRecord& p, const PlayerValues& v) {
  PlayerRow row = test::marked_row();
  fill_identity_columns(run, p, v, row);
  return row;
}

TEST(IdentityColumnsTest, NamesAndKeys) {
  struct Case {
    std::optional<std::string> name;
    json::Value want_name;
    std::string want_key;
  };
  // The key is lower case with accents removed, and ß becomes ss. The letter ø is not reduced to
  // o, so "ÉMILE Ødegård" gives "emile ødegard". A missing name and an empty one differ in the
  // name column but share the empty key.
  const std::vector<Case> cases = {
      {std::nullopt, SQL_NULL, ""},
      {"", text(""), ""},
      {"Crème Brûlée", text("Crème Brûlée"), "creme brulee"},
      {"ÉMILE Ødegård", text("ÉMILE Ødegård"), "emile ødegard"},
      {"Straße", text("Straße"), "strasse"},
  };
  test::Run run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_key);
    PlayerRecord p;
    p.name = c.name;
    const PlayerRow row = identity_row(run.state, p, {});
    EXPECT_EQ(row[col("name")], c.want_name);
    EXPECT_EQ(row[col("name_key")], text(c.want_key));  // never NULL
  }
}

TEST(IdentityColumnsTest, IdentifiersPersonAndLookups) {
  test::Run run;
  run.state.nations = {{44, "England"}};
  PlayerRecord p;
  p.uid = 10452;
  p.unique_id = 2002000123;
  // A leap day shows that the date is written as stored.
  p.birth_date = Date{2008, 2, 29};
  p.age = 18;
  p.nation_id = 44;
  p.height_cm = 181;
  // Zero is a real reputation and must come out as 0, not as NULL.
  p.club_reputation = 0;
  p.loan_end = Date{2027, 6, 30};
  p.club_join_date = Date{2025, 7, 1};
  p.transfer_value = 1250000;
  PlayerValues v;
  // Gender, its source and the club state are taken from PlayerValues, not from the player record.
  v.gender = "Female";
  v.gender_source = "Contract club; Loan parent club";
  v.club_state = "resolved";
  const PlayerRow row = identity_row(run.state, p, v);
  // Identifiers are written as text, while nation_id below stays an integer.
  EXPECT_EQ(row[col("uid")], text("10452"));
  EXPECT_EQ(row[col("unique_id")], text("2002000123"));
  EXPECT_EQ(row[col("birth_date")], text("2008-02-29"));
  EXPECT_EQ(row[col("age")], integer(18));
  EXPECT_EQ(row[col("gender")], text("Female"));
  EXPECT_EQ(row[col("gender_source")], text("Contract club; Loan parent club"));
  EXPECT_EQ(row[col("nation_id")], integer(44));
  EXPECT_EQ(row[col("nation")], text("England"));
  EXPECT_EQ(row[col("height_cm")], integer(181));
  EXPECT_EQ(row[col("club_reputation")], integer(0));
  EXPECT_EQ(row[col("club_state")], text("resolved"));
  EXPECT_EQ(row[col("loan_end")], text("2027-06-30"));
  EXPECT_EQ(row[col("club_join_date")], text("2025-07-01"));
  EXPECT_EQ(row[col("value")], integer(1250000));

  // A nation the names lack, and no nation at all.
  p.nation_id = 45;
  // The lookup finds no name for 45, so the nation is NULL; the number is not put in its place.
  EXPECT_EQ(identity_row(run.state, p, v)[col("nation")], SQL_NULL);
  // Only the record is reset. v keeps its gender and club state, so the list below names only
  // columns that depend on the record.
  p = PlayerRecord{};
  const PlayerRow bare = identity_row(run.state, p, v);
  for (const char* name : {"unique_id", "birth_date", "age", "nation_id", "nation", "height_cm",
                           "club_reputation", "loan_end", "club_join_date", "value"})
    EXPECT_EQ(bare[test::position_of(name)], SQL_NULL) << name;
}

TEST(IdentityColumnsTest, ClubAndLoanParentPreferTheLabel) {
  test::Run run;
  run.state.labels = {{7, "Leeds United (Women)"}, {8, "Arsenal"}};
  struct Case {
    const char* what;
    std::optional<int64_t> uid;
    std::optional<std::string> own;
    json::Value want_uid;
    json::Value want_name;
  };
  // The label wins over the record's own name whenever the uid is found. Club 9 is not among the
  // labels 7 and 8, so its own name is used, or NULL if it has none; the uid is written either
  // way. Without a uid no lookup is made and the own name still shows.
  const std::vector<Case> cases = {
      {"women's club", 7, "Leeds United", text("7"), text("Leeds United (Women)")},
      {"labelled club", 8, "The Arsenal", text("8"), text("Arsenal")},
      {"club missing from the labels", 9, "Own Name FC", text("9"), text("Own Name FC")},
      {"missing and unnamed", 9, std::nullopt, text("9"), SQL_NULL},
      {"no club", std::nullopt, "Own Name FC", SQL_NULL, text("Own Name FC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p;
    p.club_uid = c.uid;
    p.club_name = c.own;
    // The loan parent gets the same input as the club because both names follow the same rule and
    // must give the same result.
    p.loan_parent_club_uid = c.uid;
    p.loan_parent_club_name = c.own;
    const PlayerRow row = identity_row(run.state, p, {});
    EXPECT_EQ(row[col("club_uid")], c.want_uid);
    EXPECT_EQ(row[col("club_name")], c.want_name);
    EXPECT_EQ(row[col("loan_parent_uid")], c.want_uid);
    EXPECT_EQ(row[col("loan_parent_name")], c.want_name);
  }
}

TEST(IdentityColumnsTest, OnLoanIsTriState) {
  test::Run run;
  const std::vector<std::pair<std::optional<bool>, json::Value>> cases = {
      {std::nullopt, SQL_NULL}, {false, integer(0)}, {true, integer(1)}};
  for (const auto& [on_loan, want] : cases) {
    PlayerRecord p;
    p.on_loan = on_loan;
    // The cell is copied out because the row is a temporary that is gone after this statement.
    const json::Value got = identity_row(run.state, p, {})[col("on_loan")];
    EXPECT_EQ(got, want);
    EXPECT_FALSE(got.is_bool());  // an INTEGER column: 0 and 1, not false and true
  }
}

TEST(IdentityColumnsTest, AbilityAndReputationRecords) {
  test::Run run;
  // The negative potential must pass through unchanged, next to its range code; it is not turned
  // into a rating here.
  const gamesave::Ability ability{140, -9, 3};
  // A record that is present may still lack a field: rep_world alone becomes NULL.
  const gamesave::Reputation rep{5000, 6200, std::nullopt};
  PlayerValues v;
  v.ability = &ability;
  v.rep = &rep;
  const PlayerRow row = identity_row(run.state, {}, v);
  EXPECT_EQ(row[col("ca")], integer(140));
  EXPECT_EQ(row[col("pa")], integer(-9));
  EXPECT_EQ(row[col("pa_range_code")], integer(3));
  EXPECT_EQ(row[col("rep_current")], integer(5000));
  EXPECT_EQ(row[col("rep_home")], integer(6200));
  EXPECT_EQ(row[col("rep_world")], SQL_NULL);

  // With both pointers null, all columns from ca to rep_world must be NULL. The loop depends on no
  // other filled column standing between those two.
  const PlayerRow none = identity_row(run.state, {}, {});
  for (size_t i = col("ca"); i <= col("rep_world"); ++i)
    EXPECT_EQ(none[i], SQL_NULL) << PLAYER_COLUMNS[i];
}

TEST(IdentityColumnsTest, EnumerationLabels) {
  struct Case {
    Coded value;
    json::Value want;
  };
  // A usable label is written in lower case. Without one the raw code is shown, so 7 gives
  // "raw:7", and the label UNKNOWN also gives way to its code, 12 giving "raw:12". Only a value
  // with neither part is NULL.
  const std::vector<Case> cases = {
      {{Label{"OK", 0}, 0}, text("ok")},
      {{std::nullopt, 7}, text("raw:7")},
      {{Label{"UNKNOWN", 0}, 12}, text("raw:12")},
      // The package's absent enumeration value.
      {{std::nullopt, std::nullopt}, SQL_NULL},
  };
  test::Run run;
  for (const Case& c : cases) {
    SCOPED_TRACE(json::write(c.want));
    PlayerRecord p;
    p.transfer_value_state = c.value;
    // The filler reads the contract through v.contract, so filling p.contract alone would have no
    // effect; the pointer set below makes it visible.
    p.contract = ContractRecord{};
    p.contract->end_source = c.value;
    p.contract->squad_status = c.value;
    PlayerValues v;
    v.contract = &*p.contract;
    const PlayerRow row = identity_row(run.state, p, v);
    EXPECT_EQ(row[col("value_state")], c.want);
    EXPECT_EQ(row[col("contract_end_source")], c.want);
    EXPECT_EQ(row[col("squad_status")], c.want);
  }
}

TEST(IdentityColumnsTest, ContractColumnsFollowTheRunningDeal) {
  ContractRecord offer;
  offer.club_uid = 31;
  offer.wage = 9000;
  offer.start = Date{2026, 7, 1};
  offer.end = Date{2030, 6, 30};
  offer.end_source = Coded{Label{"FIXED", 1}, 1};
  offer.squad_status = Coded{Label{"KEY_PLAYER", 2}, 2};
  // The wage and both dates differ from the offer's, so the expected values show which of the two
  // records each column was read from.
  const gamesave::ChainEntry deal{31, 4000, 1, 2, Date{2022, 7, 1}, Date{2026, 6, 30}, true};

  struct Case {
    const char* what;
    const ContractRecord* contract;
    std::optional<gamesave::ChainEntry> running;
    std::vector<json::Value> want;  // wage .. squad_status
  };
  // With a running deal the wage is 4000 and the dates are 2022-07-01 to 2026-06-30, all from the
  // deal, while the end source "fixed" and the status "key_player" still come from the offer.
  // Without one, the offer supplies all six values, starting with the wage 9000.
  const std::vector<Case> cases = {
      {"no contract",
       nullptr,
       std::nullopt,
       {SQL_NULL, SQL_NULL, SQL_NULL, SQL_NULL, SQL_NULL, SQL_NULL}},
      {"contract",
       &offer,
       std::nullopt,
       {integer(9000), text("31"), text("2026-07-01"), text("2030-06-30"), text("fixed"),
        text("key_player")}},
      {"renewal offer under negotiation",
       &offer,
       deal,
       {integer(4000), text("31"), text("2022-07-01"), text("2026-06-30"), text("fixed"),
        text("key_player")}},
  };
  test::Run run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerValues v;
    v.contract = c.contract;
    v.running = c.running;
    const PlayerRow row = identity_row(run.state, {}, v);
    // Counting on from wage works because the six contract columns are adjacent, which
    // identity.cpp asserts at compile time.
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(row[col("wage") + i], c.want[i]) << PLAYER_COLUMNS[col("wage") + i];
  }

  // A deal without a wage or dates gives NULL there, not an error.
  ContractRecord bare;
  bare.club_uid = 31;
  PlayerValues v;
  // No running deal is set, so the empty wage and dates are read from the contract itself.
  v.contract = &bare;
  const PlayerRow row = identity_row(run.state, {}, v);
  EXPECT_EQ(row[col("wage")], SQL_NULL);
  EXPECT_EQ(row[col("contract_club_uid")], text("31"));
  EXPECT_EQ(row[col("contract_start")], SQL_NULL);
}

}  // namespace
}  // namespace qv::importer::rows
