// The world generator's random numbers: xoshiro256** seeded through
// splitmix64. Every draw is integer arithmetic or exact IEEE operations, so a
// seed gives the same sequence on every compiler and standard library (the
// standard distributions do not promise that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace gamesave::worldgen {

inline uint64_t splitmix64(uint64_t& state) noexcept {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// __extension__ keeps -Wpedantic quiet about the 128-bit type.
__extension__ typedef unsigned __int128 Uint128;

class Rng {
 public:
  explicit Rng(uint64_t seed) noexcept {
    uint64_t sm = seed;
    for (auto& word : s_) word = splitmix64(sm);
  }

  // An independent stream for one part of the world, so that adding draws to
  // one part leaves the others unchanged.
  Rng fork(uint64_t salt) noexcept { return Rng(next() ^ (salt * 0xD1B54A32D192ED03ull)); }

  uint64_t next() noexcept {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  // Uniform in [0, bound), without modulo bias (Lemire's method).
  uint64_t below(uint64_t bound) noexcept {
    if (bound <= 1) return 0;
    Uint128 m = static_cast<Uint128>(next()) * bound;
    auto low = static_cast<uint64_t>(m);
    if (low < bound) {
      const uint64_t threshold = (0 - bound) % bound;
      while (low < threshold) {
        m = static_cast<Uint128>(next()) * bound;
        low = static_cast<uint64_t>(m);
      }
    }
    return static_cast<uint64_t>(m >> 64);
  }

  // Uniform in [lo, hi], both inclusive; lo > hi gives lo.
  int64_t range(int64_t lo, int64_t hi) noexcept {
    if (hi <= lo) return lo;
    return lo + static_cast<int64_t>(below(static_cast<uint64_t>(hi - lo) + 1));
  }

  // Uniform in [0, 1) with 53 bits.
  double unit() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // True with probability per_mille / 1000.
  bool chance(uint32_t per_mille) noexcept { return below(1000) < per_mille; }

  // A bell around `mean` spanning mean ± spread: the mean of four uniform
  // draws (Irwin-Hall), which needs no transcendental functions.
  int64_t bell(int64_t mean, int64_t spread) noexcept {
    if (spread <= 0) return mean;
    int64_t sum = 2;  // rounds the quarter to the nearest, halves up
    for (int i = 0; i < 4; ++i) sum += range(-spread, spread);
    // Floor division, so that no value takes the share of two.
    return mean + (sum >= 0 ? sum / 4 : -((-sum + 3) / 4));
  }

  template <class T>
  const T& pick(std::span<const T> items) noexcept {
    return items[below(items.size())];
  }

  // An index drawn by integer weights (all zero gives 0).
  size_t weighted(std::span<const uint32_t> weights) noexcept {
    uint64_t total = 0;
    for (uint32_t w : weights) total += w;
    if (total == 0) return 0;
    uint64_t r = below(total);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (r < weights[i]) return i;
      r -= weights[i];
    }
    return weights.size() - 1;
  }

 private:
  static uint64_t rotl(uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

}  // namespace gamesave::worldgen
