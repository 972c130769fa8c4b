#include "worldgen/economy.hpp"

#include <algorithm>
#include <array>

namespace gamesave::worldgen {
namespace {

// Geometric tables in integers: step per mille per ability point.
template <int64_t Start, int64_t StepPerMille>
constexpr std::array<int64_t, 201> geometric() {
  std::array<int64_t, 201> t{};
  int64_t v = Start * 1000;  // three extra digits of precision
  for (auto& e : t) {
    e = v / 1000;
    v = v * StepPerMille / 1000;
  }
  return t;
}

constexpr auto VALUE_BY_CA = geometric<2000, 1060>();  // about £2k at CA 0, £200m at 200
constexpr auto WAGE_BY_CA = geometric<30, 1050>();     // about £30 at CA 0, £500k at 200

int clamp_ca(int ca) {
  return std::clamp(ca, 0, 200);
}

// Per mille: 1000 leaves the figure unchanged.
int64_t apply(int64_t value, int64_t per_mille) {
  return value * per_mille / 1000;
}

}  // namespace

int64_t round_significant(int64_t value) {
  if (value < 1000) return value;
  int64_t scale = 1;
  while (value / scale >= 1000) scale *= 10;
  return (value + scale / 2) / scale * scale;
}

int64_t weekly_wage(const MarketInputs& in) {
  int64_t wage = WAGE_BY_CA[clamp_ca(in.current_ability)];
  wage = apply(wage, 300 + std::clamp(in.club_reputation, 0, 10000) * 12 / 100);
  wage = apply(wage, 800 + std::clamp(in.reputation, 0, 10000) * 4 / 100);
  if (in.age < 19) wage = apply(wage, 500);
  if (in.age >= 33) wage = apply(wage, 850);
  return std::max<int64_t>(round_significant(wage), 30);
}

int64_t transfer_value(const MarketInputs& in) {
  int64_t value = VALUE_BY_CA[clamp_ca(in.current_ability)];
  // Young players are priced on their promise, old ones on their remaining years.
  const int gap = std::max(0, in.potential_ability - in.current_ability);
  if (in.age <= 23) value = apply(value, 1000 + gap * 25 * (24 - in.age) / 6);
  if (in.age >= 29) value = apply(value, std::max(100, 1000 - 110 * (in.age - 28)));
  value = apply(value, 600 + std::clamp(in.reputation, 0, 10000) * 8 / 100);
  int64_t contract = 1000;
  if (in.contract_days_left <= 0) {
    contract = 250;
  } else if (in.contract_days_left < 183) {
    contract = 400;
  } else if (in.contract_days_left < 366) {
    contract = 650;
  } else if (in.contract_days_left < 731) {
    contract = 850;
  }
  value = apply(value, contract);
  return round_significant(std::max<int64_t>(value, 0));
}

}  // namespace gamesave::worldgen
