/*
 * Checks the future-move, release-clause, interest and listing columns that fill_future_columns
 * writes, and the positions claimed by the three column groups up to 57. Inputs are built by hand:
 * per-player values in PlayerValues, shared lookups in the run state. The filler's row is then
 * compared cell by cell under column names. Most rows start out marked, so a cell the filler
 * forgot differs from one it deliberately set to NULL.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "importer/rows/columns/columns_a_test_support.hpp"

namespace qv::importer::rows {
namespace {

using gamesave::ContractRecord;
using gamesave::PlayerRecord;
using test::integer;
using test::SQL_NULL;
using test::text;

// The mark is neither NULL nor a real value, so a column the filler skips fails a comparison with
// SQL_NULL instead of passing by accident.
PlayerRow future_row(const RunState& run, const PlayerRecord& p, const PlayerValues& v) {
  PlayerRow row = test::marked_row();
  fill_future_columns(run, p, v, row);
  return row;
}

TEST(FutureColumnsTest, FutureMove) {
  // The want lists are matched to these positions by index, so a change of order here has to be
  // made in every case below.
  static constexpr size_t COLUMNS[] = {col("future_move"),        col("future_club_uid"),
                                       col("future_club_name"),   col("future_date"),
                                       col("future_offer_count"), col("future_offer_clubs"),
                                       col("future_status")};
  struct Case {
    const char* what;
    std::optional<FutureMove> fut;
    std::vector<json::Value> want;  // in the order of COLUMNS
  };
  // The first club supplies the uid and name, while the count and the joined names cover the whole
  // list. future_move is 1 for "joins" and 0 for "offer" or no move. In the last case the clubs 9
  // (unnamed), 3 and 4 (unnamed) give a count of 3 and the text ", Porto, ": an unnamed club still
  // takes its place between the separators.
  const std::vector<Case> cases = {
      {"no move",
       std::nullopt,
       {integer(0), SQL_NULL, SQL_NULL, SQL_NULL, SQL_NULL, SQL_NULL, SQL_NULL}},
      {"agreed move",
       FutureMove{"joins", {{12, "Ajax"}}, Date{2027, 1, 1}},
       {integer(1), text("12"), text("Ajax"), text("2027-01-01"), integer(1), text("Ajax"),
        text("joins")}},
      {"two offers on the earliest date",
       FutureMove{"offer", {{5, "Benfica"}, {3, "Porto"}}, Date{2026, 8, 2}},
       {integer(0), text("5"), text("Benfica"), text("2026-08-02"), integer(2),
        text("Benfica, Porto"), text("offer")}},
      {"unnamed clubs leave empty places",
       FutureMove{"offer", {{9, std::nullopt}, {3, "Porto"}, {4, std::nullopt}}, Date{2026, 8, 2}},
       {integer(0), text("9"), SQL_NULL, text("2026-08-02"), integer(3), text(", Porto, "),
        text("offer")}},
  };
  test::Run run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerValues v;
    // PlayerValues holds a pointer, so the move must outlive the call; it lives in the case list,
    // which does.
    if (c.fut) v.fut = &*c.fut;
    const PlayerRow row = future_row(run.state, {}, v);
    // The loop ends with the want list, so each list needs all seven entries for every column to
    // be compared.
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(row[COLUMNS[i]], c.want[i]) << PLAYER_COLUMNS[COLUMNS[i]];
  }

  // The reader never lists a move without a club; such an entry is an error,
  // not an out-of-range read.
  const FutureMove broken{"joins", {}, Date{2027, 1, 1}};
  PlayerValues v;
  v.fut = &broken;
  PlayerRow row;
  EXPECT_THROW(fill_future_columns(run.state, {}, v, row), ValueError);
}

TEST(FutureColumnsTest, ReleaseClauseAndValueEstimate) {
  test::Run run;
  PlayerValues v;
  // The zero parameter must arrive as the integer 0, since NULL is kept for a player without a
  // clause. A known fee does not produce a value estimate.
  v.release = ReleaseClause{15000000, 0};
  PlayerRow row = future_row(run.state, {}, v);
  EXPECT_EQ(row[col("release_fee")], integer(15000000));
  EXPECT_EQ(row[col("release_fee_parameter")], integer(0));
  EXPECT_EQ(row[col("value_estimate")], SQL_NULL);
  row = future_row(run.state, {}, {});
  EXPECT_EQ(row[col("release_fee")], SQL_NULL);
  EXPECT_EQ(row[col("release_fee_parameter")], SQL_NULL);
}

TEST(FutureColumnsTest, InterestListAndDeal) {
  test::Run run;
  RunState& s = run.state;
  s.labels = {{20, "Atlético Madrid"}, {21, "Leeds United (Women)"}};
  // Club 22 is in the first list but has neither a label nor a kind, so its entry becomes ["22",
  // null, null] and keeps its place between 20 and 21. Player 2 has an empty list, which gives the
  // text [] and not NULL.
  s.interest = {{1, {20, 22, 21}}, {2, {}}, {3, {20}}};
  s.interest_split.kinds = {{1, {{20, "active"}, {21, "rumoured"}}}};
  s.interest_split.deals = {{1, "free"}, {4, "transfer"}};

  struct Case {
    int64_t uid;
    json::Value json;
    json::Value deal;
  };
  const std::vector<Case> cases = {
      {1,
       text("[[\"20\", \"Atl\\u00e9tico Madrid\", \"active\"], [\"22\", null, null], "
            "[\"21\", \"Leeds United (Women)\", \"rumoured\"]]"),
       text("free")},
      // Listed with every index dropped, and listed without kinds or a deal.
      {2, text("[]"), SQL_NULL},
      {3, text("[[\"20\", \"Atl\\u00e9tico Madrid\", null]]"), SQL_NULL},
      // Not in the interest map: a deal of its own does not show.
      {4, SQL_NULL, SQL_NULL},
      {5, SQL_NULL, SQL_NULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    PlayerRecord p;
    p.uid = c.uid;
    const PlayerRow row = future_row(s, p, {});
    EXPECT_EQ(row[col("fm_interest_json")], c.json);
    EXPECT_EQ(row[col("interest_deal")], c.deal);
  }
}

TEST(FutureColumnsTest, ListFlags) {
  struct Case {
    std::optional<int64_t> e39;
    json::Value transfer_listed;
    json::Value loan_listed;
  };
  // The expected flags follow the two lowest bits of e39: 1 marks transfer listed and 2 loan
  // listed. Higher bits are ignored, so 64 gives 0 and 0, while 67 = 64 + 2 + 1 gives 1 and 1.
  const std::vector<Case> cases = {
      {std::nullopt, SQL_NULL, SQL_NULL}, {0, integer(0), integer(0)}, {1, integer(1), integer(0)},
      {2, integer(0), integer(1)},        {3, integer(1), integer(1)}, {64, integer(0), integer(0)},
      {67, integer(1), integer(1)},
  };
  test::Run run;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e39.value_or(-1));
    ContractRecord contract;
    // Another entry is set in every case, so the first one shows that a missing e39 gives NULL
    // even when the contract's unknown values are not empty.
    contract.unknown.set("e16", 250);
    if (c.e39) contract.unknown.set("e39", *c.e39);
    PlayerValues v;
    v.contract = &contract;
    const PlayerRow row = future_row(run.state, {}, v);
    EXPECT_EQ(row[col("transfer_listed")], c.transfer_listed);
    EXPECT_EQ(row[col("loan_listed")], c.loan_listed);
  }
  // Without a contract the flags are NULL as well, not 0: nothing is known about a listing.
  const PlayerRow row = future_row(run.state, {}, {});
  EXPECT_EQ(row[col("transfer_listed")], SQL_NULL);
  EXPECT_EQ(row[col("loan_listed")], SQL_NULL);
}

// Each group writes every one of its positions, also for a bare record, and
// no other: the pass hands every group the same row.
TEST(ColumnGroupsATest, WriteExactlyTheirPositions) {
  using Fill = void (*)(const RunState&, const PlayerRecord&, const PlayerValues&, PlayerRow&);
  struct Group {
    const char* name;
    Fill fill;
    std::vector<std::pair<size_t, size_t>> ranges;  // inclusive
  };
  // The ranges are literal positions, so inserting or moving a column means adjusting them.
  // Together they cover 0 to 57 without overlap; the future group surrounds position 53, which
  // belongs to the attributes.
  const std::vector<Group> groups = {
      {"identity", &fill_identity_columns, {{0, 33}}},
      {"attributes", &fill_attribute_columns, {{34, 42}, {53, 53}}},
      {"future", &fill_future_columns, {{43, 52}, {54, 57}}},
  };
  test::Run run;
  ContractRecord contract;
  const FutureMove fut{"offer", {{5, "Benfica"}}, Date{2026, 8, 2}};
  PlayerValues full;
  full.contract = &contract;
  full.fut = &fut;
  const PlayerValues none;
  for (const Group& g : groups) {
    // The bare pass matters because a filler that returns early on a null pointer would leave
    // marks behind.
    for (const PlayerValues* v : std::vector<const PlayerValues*>{&full, &none}) {
      SCOPED_TRACE(std::string(g.name) + (v == &full ? " with contract" : " bare"));
      PlayerRow row = test::marked_row();
      g.fill(run.state, {}, *v, row);
      // The whole row is walked, so a write past position 57 is caught too. In an owned position
      // NULL counts as written; only the mark does not.
      for (size_t i = 0; i < row.size(); ++i) {
        bool owned = false;
        for (const auto& [first, last] : g.ranges) owned = owned || (i >= first && i <= last);
        if (owned)
          EXPECT_NE(row[i], test::MARK) << PLAYER_COLUMNS[i];
        else
          EXPECT_EQ(row[i], test::MARK) << PLAYER_COLUMNS[i];
      }
    }
  }
}

}  // namespace
}  // namespace qv::importer::rows
