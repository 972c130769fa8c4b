// Money in generated worlds: weekly wages and transfer values that follow a
// player's ability, potential, age, reputation and remaining contract, the
// way the game's market prices them. Integer results, no libm calls, so the
// figures are the same on every platform.
#pragma once

#include <cstdint>

namespace gamesave::worldgen {

struct MarketInputs {
  int current_ability = 0;    // 1..200
  int potential_ability = 0;  // 1..200 (a coded negative range is resolved before)
  int age = 0;
  int reputation = 0;          // the player's current reputation, 0..10000
  int club_reputation = 0;     // 0..10000
  int contract_days_left = 0;  // 0 for a free agent
};

// Weekly wage in pounds, rounded to a plausible figure.
int64_t weekly_wage(const MarketInputs& in);

// Transfer value in pounds, rounded to three significant figures.
int64_t transfer_value(const MarketInputs& in);

// Rounds to three significant figures, halves up.
int64_t round_significant(int64_t value);

}  // namespace gamesave::worldgen
