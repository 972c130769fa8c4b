// The generator's random numbers: fixed sequences (every world depends on
// them) and draws that stay inside their bounds.
#include "worldgen/rng.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace gamesave::worldgen {
namespace {

TEST(Rng, SequencesAreFixedBySeed) {
  // splitmix64's published first outputs from state 0.
  uint64_t state = 0;
  EXPECT_EQ(splitmix64(state), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(splitmix64(state), 0x6E789E6AA1B965F4ull);

  Rng a(42), b(42), c(43);
  std::vector<uint64_t> xa, xb, xc;
  for (int i = 0; i < 8; ++i) {
    xa.push_back(a.next());
    xb.push_back(b.next());
    xc.push_back(c.next());
  }
  EXPECT_EQ(xa, xb);
  EXPECT_NE(xa, xc);
  // Forked streams are fixed too, and differ by salt.
  Rng f1(9), f2(9);
  EXPECT_EQ(f1.fork(1).next(), f2.fork(1).next());
  Rng f3(9);
  EXPECT_NE(Rng(9).fork(1).next(), f3.fork(2).next());
}

TEST(Rng, DrawsStayInsideTheirBounds) {
  Rng rng(7);
  std::array<int, 5> seen{};
  for (int i = 0; i < 20000; ++i) {
    const int64_t r = rng.range(-2, 2);
    ASSERT_GE(r, -2);
    ASSERT_LE(r, 2);
    ++seen[static_cast<size_t>(r + 2)];
    const double u = rng.unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const int64_t b = rng.bell(10, 6);
    ASSERT_GE(b, 4);
    ASSERT_LE(b, 16);
  }
  for (int count : seen) EXPECT_GT(count, 3500);  // each value about 4000 times
  EXPECT_EQ(rng.range(5, 5), 5);
  EXPECT_EQ(rng.range(5, 1), 5);
  EXPECT_EQ(rng.below(0), 0u);
  const std::array<uint32_t, 3> weights = {0, 5, 0};
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rng.weighted(weights), 1u);
}

}  // namespace
}  // namespace gamesave::worldgen
