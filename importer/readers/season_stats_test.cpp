/*
 * Checks how season rows become one record per player and how those records survive packing. Most
 * cases build rows with `row`, sum them through `stats_of` and compare exact figures, so a change
 * in rounding or null handling shows at once. The later cases feed the summed records to
 * `season_totals`, or pack them and look them up again through `SeasonByPlayer`, including bytes
 * damaged on purpose.
 */
#include "importer/readers/season_stats.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using gamesave::SeasonStatsRow;

// The kind defaults to "overall" because season_stats skips rows of any other kind. Figures such
// as goals are set by each test afterwards.
SeasonStatsRow row(int64_t uid, std::optional<int> starts, std::optional<int> subs,
                   std::optional<int> minutes, std::optional<double> rating,
                   std::optional<int> rated, std::string kind = "overall") {
  SeasonStatsRow r;
  r.kind.value = std::move(kind);
  r.player_uid = uid;
  r.starts = starts;
  r.substitute_appearances = subs;
  r.minutes = minutes;
  r.average_rating = rating;
  r.rated_appearances = rated;
  return r;
}

SeasonStats stats_of(std::vector<SeasonStatsRow> rows) {
  return season_stats(qv::testing::records_of(std::move(rows)));
}

TEST(RoundDecimalsTest, HalfEvenOnTheExactValue) {
  struct Case {
    double value;
    int decimals;
    double want;
  };
  // Wanted values are compared exactly, without tolerance. 1e300 has 301 digits before the point,
  // which still fits the 400-character buffer of round_decimals.
  const std::vector<Case> cases = {
      {7.0, 2, 7.0},      {6.999999, 2, 7.0}, {2.675, 2, 2.67},  // 2.67499999...
      {0.125, 2, 0.12},   {0.375, 2, 0.38},   {-0.125, 2, -0.12},
      {0.3234, 3, 0.323}, {0.0005, 3, 0.001}, {1e300, 2, 1e300},
      {-0.001, 2, -0.0},  {6.8, 2, 6.8},      {1.0005, 3, 1.0},  // 1.000499999...
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(round_decimals(c.value, c.decimals), c.want);
  }
  // -0.0 == 0.0 holds, so the table above cannot tell a lost sign; it is checked separately here.
  EXPECT_TRUE(std::signbit(round_decimals(-0.001, 2)));
  EXPECT_TRUE(std::isnan(round_decimals(std::nan(""), 2)));
  EXPECT_EQ(round_decimals(std::numeric_limits<double>::infinity(), 2),
            std::numeric_limits<double>::infinity());
}

TEST(SeasonStatsTest, SumsOverallRowsPerPlayer) {
  SeasonStatsRow a = row(1, 10, 2, 900, 6.80, 10);
  a.goals = 3;
  a.expected_goals = 0.1234;
  a.clean_sheets = 0;
  SeasonStatsRow b = row(1, 3, 1, 300, 7.40, 5);
  b.goals = 2;
  b.assists = 1;
  b.expected_goals = 0.2;
  // Large values make a leak obvious: counting this row would add 100 appearances and 40 goals to
  // player 1.
  SeasonStatsRow cup = row(1, 50, 50, 5000, 9.0, 50, "competition");
  cup.goals = 40;
  SeasonStatsRow other = row(2, std::nullopt, 3, std::nullopt, std::nullopt, std::nullopt);
  // Row b comes after player 2's row, so player 1's record must be found again by uid while the
  // order of first appearance stays.
  const SeasonStats got = stats_of({a, cup, other, b, row(3, 1, 0, 90, 7.0, 1, "league")});

  ASSERT_EQ(got.size(), 2u);  // player 3 has no overall row
  EXPECT_EQ(got[0].first, 1);
  EXPECT_EQ(got[1].first, 2);
  const SeasonRecord& one = got[0].second;
  // (10 + 2) + (3 + 1), starts plus substitute appearances of the two overall rows.
  EXPECT_EQ(one.apps, 16);
  EXPECT_EQ(one.starts, 13);
  EXPECT_EQ(one.minutes, 1200);
  EXPECT_EQ(one.rated, 15);
  EXPECT_EQ(one.rating, 7.0);  // (6.80 x 10 + 7.40 x 5) / 15
  EXPECT_EQ(one.figure("goals"), Figure(int64_t{5}));
  EXPECT_EQ(one.figure("assists"), Figure(int64_t{1}));
  // 0.1234 + 0.2 = 0.3234, rounded to three decimals only after summing.
  EXPECT_EQ(one.figure("expected_goals"), Figure(0.323));
  EXPECT_EQ(one.figure("clean_sheets"), Figure(int64_t{0}));  // 0 on one row, null on the other
  EXPECT_EQ(one.figure("saves_held"), std::nullopt);          // null on every row
  EXPECT_EQ(one.figure("not_a_figure"), std::nullopt);

  const SeasonRecord& two = got[1].second;
  // Null starts count as 0, so the three substitute appearances stand alone.
  EXPECT_EQ(two.apps, 3);
  EXPECT_EQ(two.starts, 0);
  EXPECT_EQ(two.minutes, 0);
  EXPECT_EQ(two.rated, 0);
  EXPECT_EQ(two.rating, std::nullopt);
}

TEST(SeasonStatsTest, RowsWithoutARatingStillCount) {
  // Zero rated appearances keep the 6.0 out of the rating, while the row's goal, appearances and
  // minutes still add up.
  SeasonStatsRow zero = row(1, 2, 0, 180, 6.0, 0);
  zero.goals = 1;
  const SeasonStats got =
      stats_of({row(1, 5, 0, 450, 7.25, 5), zero, row(1, 1, 0, 90, std::nullopt, 1),
                row(1, 1, 0, 90, 8.0, std::nullopt)});
  const SeasonRecord& r = got.at(0).second;
  EXPECT_EQ(r.apps, 9);
  EXPECT_EQ(r.minutes, 810);
  // Only the first row has both a rating and a nonzero rated count; the row with a null rating
  // does not add its 1.
  EXPECT_EQ(r.rated, 5);
  EXPECT_EQ(r.rating, 7.25);
  EXPECT_EQ(r.figure("goals"), Figure(int64_t{1}));
}

TEST(SeasonStatsTest, RatingToTwoDecimals) {
  // 6.666... rounds up; 7.125 is an exact half and goes to the even digit.
  EXPECT_EQ(stats_of({row(1, 3, 0, 0, 6.0, 1), row(1, 3, 0, 0, 7.0, 2)}).at(0).second.rating, 6.67);
  EXPECT_EQ(stats_of({row(1, 3, 0, 0, 7.125, 8)}).at(0).second.rating, 7.12);
}

TEST(SeasonStatsTest, EmptyRowsAndSaveErrors) {
  EXPECT_TRUE(stats_of({}).empty());
  qv::testing::FakeSave save;
  save.season_rows = {row(9, 1, 0, 90, 7.0, 1)};
  EXPECT_EQ(season_stats(save).size(), 1u);
  // From here the fake save fails when its season rows are read, and season_stats must let that
  // error through.
  save.failures["player_season_stats"] = "season rows damaged";
  EXPECT_THROW(season_stats(save), gamesave::CorruptSaveError);
}

TEST(SeasonStatsTest, SumsOutOfRangeRaise) {
  // The other sums stay tiny, so only the goals can overflow: the maximum plus 1.
  SeasonStatsRow a = row(1, 1, 0, 0, std::nullopt, std::nullopt);
  a.goals = std::numeric_limits<int64_t>::max();
  SeasonStatsRow b = a;
  b.goals = 1;
  EXPECT_THROW(stats_of({a, b}), OverflowError);
}

// Rows whose section header claims any number of records still to come.
class ClaimingCursor : public gamesave::Cursor<SeasonStatsRow> {
 public:
  // `claimed` is independent of the rows held, so remaining() can disagree with what next()
  // delivers.
  ClaimingCursor(std::vector<SeasonStatsRow> rows, size_t claimed)
      : rows_(std::move(rows)), claimed_(claimed) {}
  bool next(SeasonStatsRow& out) override {
    if (at_ == rows_.size()) return false;
    out = rows_[at_++];
    return true;
  }
  size_t remaining() const override { return claimed_; }

 private:
  std::vector<SeasonStatsRow> rows_;
  size_t at_ = 0;
  size_t claimed_;
};

TEST(SeasonStatsTest, AClaimedCountIsOnlyAHint) {
  // Claims below the three rows force the vectors to grow; the huge ones must be capped before
  // reserving, or the allocation would fail.
  for (const size_t claimed :
       {size_t{0}, size_t{1}, size_t{3}, size_t{1} << 40, std::numeric_limits<size_t>::max()}) {
    SCOPED_TRACE(claimed);
    gamesave::Records<SeasonStatsRow> rows(std::make_unique<ClaimingCursor>(
        std::vector<SeasonStatsRow>{row(1, 1, 0, 90, 7.0, 1), row(2, 2, 0, 180, 6.0, 2),
                                    row(1, 1, 1, 45, 8.0, 1)},
        claimed));
    const SeasonStats got = season_stats(std::move(rows));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second.apps, 3);
    EXPECT_EQ(got[1].second.apps, 2);
  }
}

TEST(SeasonTotalsTest, SixValuesWithZeroForMissingCounts) {
  SeasonStatsRow a = row(4, 2, 1, 200, 6.5, 2);
  a.assists = 2;
  const auto stats = stats_of({a, row(5, 1, 0, 90, std::nullopt, std::nullopt)});
  ASSERT_EQ(stats.size(), 2u);
  // Goals were null on the row, yet the total is the integer 0. Figure equality also compares the
  // kind, so a real 0.0 would not match.
  EXPECT_EQ(season_totals(stats[0].second), (SeasonTotals{3, 2, 200, int64_t{0}, int64_t{2}, 6.5}));
  EXPECT_EQ(season_totals(stats[1].second),
            (SeasonTotals{1, 1, 90, int64_t{0}, int64_t{0}, std::nullopt}));
}

TEST(SeasonStatsTest, PackedRecordsLookUpByUidTextAndRefuseDamage) {
  SeasonStatsRow a = row(2002000001, 2, 1, 200, 6.5, 2);
  a.goals = 2;
  a.distance_km = 21.23456;
  SeasonStatsRow b = row(-7, 0, 1, 10, std::nullopt, std::nullopt);
  b.expected_goals_prevented = -0.25;
  const SeasonStats stats = stats_of({a, b});
  const std::string packed = pack_season_stats(stats);
  const SeasonByPlayer by_player(packed);
  EXPECT_EQ(by_player.size(), 2u);
  EXPECT_EQ(by_player.find("2002000001"), stats[0].second);
  EXPECT_EQ(by_player.find("-7"), stats[1].second);
  // An unknown uid, empty text, a trailing space after a valid uid, and text that is no number.
  for (const char* other : {"7", "", "2002000001 ", "x"}) EXPECT_FALSE(by_player.find(other));
  EXPECT_TRUE(SeasonByPlayer("").empty());

  // A uid listed twice keeps its later record.
  SeasonStats twice = stats;
  twice.push_back({-7, stats[0].second});
  EXPECT_EQ(SeasonByPlayer(twice).find("-7"), stats[0].second);

  EXPECT_THROW(SeasonByPlayer(packed.substr(0, packed.size() - 1)), ValueError);
  // The extra byte reads as a complete one-digit uid, after which the counts are missing.
  EXPECT_THROW(SeasonByPlayer(packed + "x"), ValueError);
  // Damage inside a record: -7 and its four counts take a byte each, so its
  // rating flag is the sixth byte; masks that claim a real figure that is
  // absent; a number longer than 64 bits.
  std::string bad_flag = pack_season_stats({stats[1]});
  ASSERT_EQ(bad_flag[5], 0);
  bad_flag[5] = 2;
  EXPECT_THROW(SeasonByPlayer{bad_flag}, ValueError);
  // The seven zero bytes are the uid, four counts, flags and an empty present mask; the last byte
  // then marks figure 0 as real.
  EXPECT_THROW(SeasonByPlayer(std::string(7, '\0') + '\x01'), ValueError);
  // Every digit announces another, and the tenth may hold only 0 or 1.
  EXPECT_THROW(SeasonByPlayer(std::string(10, '\xff')), ValueError);

  // The ends of the 64-bit range come back as they went in.
  constexpr int64_t LOW = std::numeric_limits<int64_t>::min();
  // LOW as uid zigzags to all 64 bits set, the longest number the format takes: ten digits, the
  // last being 1.
  SeasonRecord extreme;
  extreme.apps = std::numeric_limits<int64_t>::max();
  extreme.starts = LOW;
  extreme.minutes = -1;
  extreme.figures.set(0, Figure(LOW));
  // Figure sets compare raw bits, so losing the sign of this zero would fail the test.
  extreme.figures.set(1, Figure(-0.0));
  EXPECT_EQ(SeasonByPlayer(SeasonStats{{LOW, extreme}}).find(std::to_string(LOW)), extreme);
}

}  // namespace
}  // namespace qv::importer
