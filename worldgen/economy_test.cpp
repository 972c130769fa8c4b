// Wages and values follow ability, age, reputation and contract the way the
// market does.
#include "worldgen/economy.hpp"

#include <gtest/gtest.h>

namespace gamesave::worldgen {
namespace {

// This baseline leaves the value factors neutral: age 26 misses both age branches, reputation 5000
// gives 600 + 400 = 1000 per mille, and 1000 days left keep the contract factor at 1000. A changed
// field therefore shows its own effect alone.
MarketInputs typical() {
  MarketInputs m;
  m.current_ability = 130;
  m.potential_ability = 140;
  m.age = 26;
  m.reputation = 5000;
  m.club_reputation = 6000;
  m.contract_days_left = 1000;
  return m;
}

TEST(Economy, ValuesFollowAbilityAgeReputationAndContract) {
  const MarketInputs base = typical();
  const int64_t v = transfer_value(base);
  EXPECT_GT(v, 0);
  auto with = [&](auto change) {
    MarketInputs m = base;
    change(m);
    return transfer_value(m);
  };
  EXPECT_GT(with([](MarketInputs& m) {
              m.current_ability = 160;
              m.potential_ability = 165;
            }),
            v);
  // Age 33 scales the value by 1000 - 110 * 5 = 450 per mille.
  EXPECT_LT(with([](MarketInputs& m) { m.age = 33; }), v);
  EXPECT_GT(with([](MarketInputs& m) { m.reputation = 9000; }), v);
  EXPECT_LT(with([](MarketInputs& m) { m.contract_days_left = 100; }), v);
  EXPECT_LT(with([](MarketInputs& m) { m.contract_days_left = 0; }),
            with([](MarketInputs& m) { m.contract_days_left = 100; }));
  // Promise: a 19-year-old with room to grow is worth more than a 26-year-old
  // of the same ability.
  EXPECT_GT(with([](MarketInputs& m) {
              // The gap of 50 at age 19 gives 1000 + 50 * 25 * 5 / 6 = 2041 per mille, about
              // double.
              m.age = 19;
              m.potential_ability = 180;
            }),
            v);
}

TEST(Economy, WagesFollowAbilityAndClub) {
  const MarketInputs base = typical();
  const int64_t w = weekly_wage(base);
  MarketInputs better = base;
  better.current_ability = 170;
  EXPECT_GT(weekly_wage(better), w);
  MarketInputs smaller = base;
  smaller.club_reputation = 1000;
  EXPECT_LT(weekly_wage(smaller), w);
  MarketInputs nobody = base;
  // The factors cut the table's 31 to 9 and then to 7, so the floor of 30 decides the result.
  nobody.current_ability = 1;
  nobody.club_reputation = 0;
  nobody.reputation = 0;
  EXPECT_GE(weekly_wage(nobody), 30);
}

TEST(Economy, RoundsToThreeSignificantFigures) {
  // Values under 1000 pass through, 1235 shows a half going up, and 199500 carries into a new
  // leading digit: (199500 + 500) / 1000 * 1000.
  const std::pair<int64_t, int64_t> cases[] = {
      {0, 0},           {7, 7},           {123, 123},
      {999, 999},       {1234, 1230},     {1235, 1240},
      {987654, 988000}, {199500, 200000}, {12345678901, 12300000000}};
  for (auto [in, out] : cases) EXPECT_EQ(round_significant(in), out) << in;
}

}  // namespace
}  // namespace gamesave::worldgen
