/*
 * Checks the flag and loyalty readers on contract records that hold nothing but hand-made
 * undecoded entries, covering single bits, combined bits, and absent contracts or keys.
 */
#include "importer/readers/contract_flags.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer {
namespace {

gamesave::ContractRecord with_unknown(std::vector<std::pair<std::string, int64_t>> entries) {
  gamesave::ContractRecord c;
  c.unknown.entries = std::move(entries);
  return c;
}

TEST(ContractFlagsTest, E39Bits) {
  struct Case {
    int64_t e39;
    Listing listed;
    int unavailable;
  };
  // Each row gives the raw value, the expected listing and the expected loan_unavailable. For
  // example 66 is 64 + 2, so the player is loan listed and also unavailable for loan, but not
  // transfer listed.
  const std::vector<Case> cases = {
      {0, {0, 0}, 0},          {3, {1, 1}, 0}, {64, {0, 0}, 1},
      {66, {0, 1}, 1},         {1, {1, 0}, 0}, {-1, {1, 1}, 1},  // every bit set
      {0x1000 | 4, {0, 0}, 0},                                   // other bits are not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e39);
    const auto k = with_unknown({{"e16", 9}, {"e39", c.e39}});
    EXPECT_EQ(listing(&k), c.listed);
    EXPECT_EQ(loan_unavailable(&k), c.unavailable);
  }
}

TEST(ContractFlagsTest, MissingContractOrValuesGiveNothing) {
  const gamesave::ContractRecord empty;
  const auto other_keys = with_unknown({{"e40", 3}});
  // The cast gives the list one element type; a bare nullptr beside the two pointers would not
  // compile in this loop.
  for (const gamesave::ContractRecord* k :
       {static_cast<const gamesave::ContractRecord*>(nullptr), &empty, &other_keys}) {
    EXPECT_EQ(listing(k), (Listing{}));
    EXPECT_EQ(loan_unavailable(k), std::nullopt);
    EXPECT_EQ(loyalty_weekly(k), std::nullopt);
  }
}

TEST(ContractFlagsTest, LoyaltyWeekly) {
  const auto zero = with_unknown({{"e16", 0}});
  const auto some = with_unknown({{"e39", 0}, {"e16", 250}});
  EXPECT_EQ(loyalty_weekly(&zero), std::nullopt);
  EXPECT_EQ(loyalty_weekly(&some), 250);
}

}  // namespace
}  // namespace qv::importer
