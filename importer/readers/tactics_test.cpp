/*
 * Checks the bit decoding in tables of cases, then the whole path from fake save to JSON. The
 * tables cover slot_position and slot_role at their edges: no bit, two bits, flag bits, and bits
 * outside the counted range. The last test builds slots from the same bits and compares the
 * written text, which pins the key order as well as the values.
 */
#include "importer/readers/tactics.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.hpp"
#include "gamesave/errors.hpp"
#include "importer/readers/value_coders.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using qv::testing::FakeSave;

// Signed because slot masks are int64; bit(63) is the sign bit, which lets a case use a negative
// mask.
constexpr int64_t bit(int n) {
  return int64_t{1} << n;
}

TEST(SlotPositionTest, PositionAndSideBits) {
  using Opt = std::optional<std::string_view>;
  struct Case {
    int64_t mask;
    Opt position, side;
  };
  // Two position bits, as in bit(2) | bit(3), give no position rather than the lower one.
  const std::vector<Case> cases = {
      {bit(0), "gk", {}},
      {bit(2), "dr", {}},
      {bit(3), "dl", {}},
      {bit(5) | bit(20), "wbr", "L"},
      {bit(12) | bit(21), "aml", "R"},
      {bit(14), "stc", {}},
      {bit(2) | bit(3), {}, {}},
      {0, {}, {}},
      {bit(15) | bit(19), {}, {}},             // no position bit
      {bit(20) | bit(21), {}, "L"},            // both sides: L
      {bit(21) | bit(22) | bit(23), {}, "R"},  // bit 21 is a side in a mask
      {bit(8) | bit(63), "mr", {}},            // high bits do not count
  };
  for (const Case& c : cases) {
    // Names the mask in a failure message, since all cases share the same two checks.
    SCOPED_TRACE(c.mask);
    const auto [position, side] = slot_position(c.mask);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(side, c.side);
  }
}

TEST(SlotRoleTest, RoleWord) {
  using Settings = std::vector<gamesave::SlotSetting>;
  const Settings none;
  // Puts a decoy setting with bit 9 in front, so code that read the first setting instead of the
  // last would answer 9.
  auto last = [](int64_t high) { return Settings{{7, bit(9)}, {0, high}}; };
  struct Case {
    std::string label;
    uint64_t role_bits;
    Settings settings;
    uint64_t trail;
    std::optional<int> want;
  };
  // Expected roles follow from the shifts: bit 54 of role_bits lands on 22, a flag, and is
  // cleared, while bit 37 lands on 5. A last setting with bit 3 and a trail of 1 give bits 3 and
  // 32, two bits and so no role.
  const std::vector<Case> cases = {
      {"high half of role_bits", uint64_t{1} << 37, none, 0, 5},
      {"trail adds a second bit", uint64_t{1} << 37, none, 1, std::nullopt},
      {"trail alone", 0, none, 1, 32},
      {"trail's top bit", 0, none, uint64_t{1} << 31, 63},
      {"trail bits past 63 drop out", 0, none, (uint64_t{1} << 32) | 2, 33},
      {"low half of role_bits never used", 0xFFFFFFFF, none, 0, std::nullopt},
      {"role_bits top bit", uint64_t{1} << 63, none, 0, 31},
      {"only flag bits", uint64_t{0xE00000} << 32, none, 0, std::nullopt},
      {"flag bits cleared", (uint64_t{1} << 37) | (uint64_t{1} << 54), none, 0, 5},
      {"last setting wins over role_bits", uint64_t{1} << 37, last(1), 0, 0},
      {"last setting and flags", 0, last(bit(5) | bit(22)), 0, 5},
      {"last setting and trail", 0, last(bit(3)), 1, std::nullopt},
      {"no bit", 0, none, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(slot_role(c.role_bits, c.settings, c.trail), c.want);
  }
}

gamesave::Coded mentality(std::string name, int64_t value) {
  return gamesave::Coded{gamesave::Label{std::move(name), value}, value};
}

TEST(MentalityTextTest, LabelInWords) {
  EXPECT_EQ(mentality_text(mentality("VERY_ATTACKING", 5)), "Very Attacking");
  EXPECT_EQ(mentality_text(mentality("balanced", 3)), "Balanced");
  // Each underscore becomes its own space, so a double one stays double.
  EXPECT_EQ(mentality_text(mentality("ULTRA__DEFENSIVE2X", 1)), "Ultra  Defensive2X");
  // The label is present here; its value of 0 alone suppresses the text.
  EXPECT_EQ(mentality_text(mentality("CAUTIOUS", 0)), std::nullopt);
  EXPECT_EQ(mentality_text(mentality("CAUTIOUS", -1)), std::nullopt);
  EXPECT_EQ(mentality_text(gamesave::Coded{std::nullopt, 4}), std::nullopt);
  EXPECT_EQ(mentality_text(std::nullopt), std::nullopt);
}

gamesave::TacticRecord tactic(int64_t club, int team_slot, std::string name) {
  gamesave::TacticRecord t;
  t.club_uid = club;
  t.team_slot = team_slot;
  t.name = std::move(name);
  return t;
}

TEST(MyTacticsTest, FirstTeamTacticsOfTheClub) {
  gamesave::TacticRecord main = tactic(77, 0, "Main 4-4-2");
  main.mentality = mentality("POSITIVE", 4);
  gamesave::TacticSlot slot;
  // Bit 2 gives "dr" and bit 21 gives "R"; the two fields are decoded independently.
  slot.in_possession_mask = bit(2) | bit(21);
  slot.out_of_possession_mask = bit(7);
  slot.raw.set("in_possession_role_bits", int64_t{1} << 37);
  // A trail of 1 is bit 32 of the role word, and the setting below adds nothing to the low half,
  // so the role is 32.
  slot.raw.set("out_of_possession_trail_bits", 1);
  slot.out_of_possession_settings = {{0, 0}};
  // The second slot is left at its defaults and must still appear, with nulls throughout, so that
  // slots keep their places.
  main.slots = {slot, gamesave::TacticSlot{}};

  FakeSave save;
  // The two records to reject stand before and between the matching ones, so the result also shows
  // that order is kept.
  save.tactic_records = {tactic(77, 1, "Reserves"), main, tactic(78, 0, "Other club"),
                         tactic(77, 0, "Second")};
  const auto got = my_tactics(save, "77");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], (TacticRecord{"Second", std::nullopt, {}}));
  // The meta value the host reads back, keys in this order.
  EXPECT_EQ(json::write(json::Value(as_dict(got[0]))),
            "{\"name\": \"Main 4-4-2\", \"mentality\": \"Positive\", \"slots\": ["
            "{\"ip\": {\"position\": \"dr\", \"side\": \"R\", \"role\": 5}, "
            "\"oop\": {\"position\": \"dm\", \"side\": null, \"role\": 32}}, "
            "{\"ip\": {\"position\": null, \"side\": null, \"role\": null}, "
            "\"oop\": {\"position\": null, \"side\": null, \"role\": null}}]}");

  EXPECT_TRUE(my_tactics(save, "79").empty());
  EXPECT_TRUE(my_tactics(save, "077").empty());
  // Makes the fake's tactics() fail from here on; the error must pass through instead of turning
  // into an empty list.
  save.failures["tactics"] = "tactics section damaged";
  EXPECT_THROW(my_tactics(save, "77"), gamesave::CorruptSaveError);
}

}  // namespace
}  // namespace qv::importer
