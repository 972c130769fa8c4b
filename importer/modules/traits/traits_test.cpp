/*
 * Checks the TRAITS table against fixed totals for its labels, then decode against that table,
 * from absent and zero bits through single bits to all 64 set. Results are mostly compared as
 * whole TraitEntry values, so name, label and order count together. The last test follows decoded
 * entries on into joined text and JSON.
 */
#include "importer/modules/traits/traits.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "importer/readers/value_coders.hpp"

namespace qv::importer::traits {
namespace {

// The one is widened before the shift, since shifting a plain int by 47 or 63 would be undefined;
// `n` must stay within 0..63.
uint64_t bit(int n) {
  return uint64_t{1} << n;
}

TEST(TraitsTest, TheTableHoldsSixtyOneNamedBits) {
  std::map<std::string_view, int> sources;
  std::vector<bool> seen(64, false);
  for (const Trait& t : TRAITS) {
    ++sources[t.source];
    // A repeated bit stops the test here and is printed, which the label totals below could not
    // do.
    ASSERT_FALSE(seen[static_cast<size_t>(t.bit)]) << t.bit;
    seen[static_cast<size_t>(t.bit)] = true;
  }
  // 17 + 32 + 12 = 61, the full length of TRAITS, so moving an entry to another label fails here
  // although the length stays the same.
  EXPECT_EQ(sources,
            (std::map<std::string_view, int>{{CONFIRMED, 17}, {GAME_TEXT, 32}, {INFERRED, 12}}));
  for (int b : {49, 53, 63}) EXPECT_FALSE(seen[static_cast<size_t>(b)]) << b;
}

TEST(TraitsTest, DecodesSetBitsInOrder) {
  struct Case {
    const char* what;
    std::optional<uint64_t> bits;
    std::vector<TraitEntry> want;
  };
  const std::vector<Case> cases = {
      {"absent", std::nullopt, {}},
      {"zero", 0, {}},
      {"only the hidden bit", bit(49), {}},
      {"two named bits",
       bit(47) | bit(7),
       {{7, "Tries Killer Balls Often", CONFIRMED},
        {47, "Likes To Switch Ball To Wide Areas", INFERRED}}},
      {"a bit without a name", bit(53), {{53, "Unknown trait (bit 53)", UNKNOWN}}},
      {"the top bit", bit(63), {{63, "Unknown trait (bit 63)", UNKNOWN}}},
      {"hidden beside named",
       bit(49) | bit(0) | bit(62),
       {{0, "Runs With Ball Down Left", CONFIRMED}, {62, "Demands To Take Penalties", INFERRED}}},
      {"a game text name", bit(31), {{31, "Arrives Late In Opponents' Area", GAME_TEXT}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bits), c.want) << c.what;
}

TEST(TraitsTest, AllBitsSetReportsEveryBitButTheHiddenOne) {
  // -1 as the package's 64-bit field: every bit, as two's complement reads it.
  const std::vector<TraitEntry> all = decode(static_cast<uint64_t>(-1));
  // 64 bits less the hidden 49 leave 63; the two unknown ones counted below are 53 and 63.
  ASSERT_EQ(all.size(), 63u);
  int unknown = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_NE(all[i].bit, 49);
    if (i > 0) {
      EXPECT_LT(all[i - 1].bit, all[i].bit);
    }
    if (all[i].source == UNKNOWN) ++unknown;
  }
  EXPECT_EQ(unknown, 2);
  EXPECT_EQ(all.back().name, "Unknown trait (bit 63)");
}

TEST(TraitsTest, EntriesWriteTheirKeysInOrder) {
  // As the row builder stores them: names joined by ", ", the list as JSON.
  const std::vector<TraitEntry> two = decode(bit(7) | bit(47));
  std::string names;
  json::List list;
  for (const TraitEntry& t : two) {
    // The separator goes before a name, and only once `names` holds text, so none trails at the
    // end.
    names += (names.empty() ? "" : ", ") + std::string(t.name);
    list.push_back(as_dict(t));
  }
  EXPECT_EQ(names, "Tries Killer Balls Often, Likes To Switch Ball To Wide Areas");
  EXPECT_EQ(json::write(json::Value(list)),
            "[{\"bit\": 7, \"name\": \"Tries Killer Balls Often\", \"source\": \"confirmed\"}, "
            "{\"bit\": 47, \"name\": \"Likes To Switch Ball To Wide Areas\", \"source\": "
            "\"inferred\"}]");
}

}  // namespace
}  // namespace qv::importer::traits
