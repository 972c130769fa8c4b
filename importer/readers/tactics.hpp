// The managed club's saved first-team tactics: each tactic's name and
// mentality, and for each slot the position, side and role it has in and out
// of possession, decoded from the slot's bit fields.
//
// A position mask has one bit per position (bits 0..14) and the sides in
// bits 20 (L) and 21 (R). A role word has one bit per role (0..63) once the
// flag bits 21..23 are cleared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/record.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

// Bit number -> position code; right comes before left on each line.
inline constexpr std::array<std::string_view, 15> POSITION_BITS = {
    "gk", "sw", "dr", "dl", "dc", "wbr", "wbl", "dm", "mr", "ml", "mc", "amr", "aml", "amc", "stc"};
inline constexpr uint64_t SIDE_LEFT_BIT = 0x100000;
inline constexpr uint64_t SIDE_RIGHT_BIT = 0x200000;
inline constexpr uint64_t ROLE_FLAGS = 0xE00000;

struct SlotPhase {
  std::optional<std::string> position;
  std::optional<std::string> side;
  std::optional<int> role;
  static constexpr auto fields =
      std::make_tuple(field("position", &SlotPhase::position), field("side", &SlotPhase::side),
                      field("role", &SlotPhase::role));
  bool operator==(const SlotPhase&) const = default;
};

struct TacticSlot {
  SlotPhase ip;   // in possession
  SlotPhase oop;  // out of possession
  static constexpr auto fields =
      std::make_tuple(field("ip", &TacticSlot::ip), field("oop", &TacticSlot::oop));
  bool operator==(const TacticSlot&) const = default;
};

struct TacticRecord {
  std::string name;
  std::optional<std::string> mentality;
  std::vector<TacticSlot> slots;
  static constexpr auto fields = std::make_tuple(field("name", &TacticRecord::name),
                                                 field("mentality", &TacticRecord::mentality),
                                                 field("slots", &TacticRecord::slots));
  bool operator==(const TacticRecord&) const = default;
};

// (position code when exactly one position bit is set; "L" for bit 20, else
// "R" for bit 21, else nothing).
std::pair<std::optional<std::string_view>, std::optional<std::string_view>> slot_position(
    int64_t mask);

// The role number when exactly one bit of the role word is set, else
// nothing. The word's low half is the last setting's second_bits_high, or
// with no settings the high half of role_bits; its high half is `trail`.
std::optional<int> slot_role(uint64_t role_bits, const std::vector<gamesave::SlotSetting>& settings,
                             uint64_t trail);

// A mentality label's name in words ("VERY_ATTACKING" -> "Very Attacking")
// when its value is above 0, else nothing.
std::optional<std::string> mentality_text(const std::optional<gamesave::Coded>& mentality);

// The first-team (slot 0) tactics of the club whose identifier text is
// `club_uid`, in the package's order.
std::vector<TacticRecord> my_tactics(gamesave::Save& save, std::string_view club_uid);

inline constexpr std::string_view TACTICS_UNAVAILABLE = "Tactics unavailable: ";

}  // namespace qv::importer
