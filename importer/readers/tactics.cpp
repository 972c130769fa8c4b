/*
 * Turns the save's packed tactic slots into plain records for one club. my_tactics filters the
 * tactics, then sends each slot through phase twice, once in and once out of possession, and phase
 * joins slot_position and slot_role. A mask or role word that does not give a single answer
 * becomes an empty optional, so an odd slot never drops its tactic.
 */
#include "importer/readers/tactics.hpp"

#include <bit>

#include "importer/readers/value_coders.hpp"

namespace qv::importer {
namespace {

std::optional<std::string> text(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return std::string(*value);
}

// A key the slot lacks counts as 0, that is, no bits set.
uint64_t raw_bits(const gamesave::TacticSlot& slot, std::string_view key) {
  // Role words are u64 bit patterns carried in the package's int64 fields.
  return static_cast<uint64_t>(slot.raw.get(key).value_or(0));
}

SlotPhase phase(int64_t mask, uint64_t role_bits,
                const std::vector<gamesave::SlotSetting>& settings, uint64_t trail) {
  const auto [position, side] = slot_position(mask);
  return SlotPhase{text(position), text(side), slot_role(role_bits, settings, trail)};
}

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::pair<std::optional<std::string_view>, std::optional<std::string_view>> slot_position(
    int64_t mask) {
  const uint64_t bits = static_cast<uint64_t>(mask);
  // Keeps bits 0..14 only, so side bits and unused high bits cannot spoil the single-bit test
  // below. Bits 12 and 21 together leave just bit 12, "aml".
  const uint64_t positions = bits & ((uint64_t{1} << POSITION_BITS.size()) - 1);
  std::optional<std::string_view> position;
  if (std::popcount(positions) == 1) position = POSITION_BITS[std::countr_zero(positions)];
  std::optional<std::string_view> side;
  if (bits & SIDE_LEFT_BIT) {
    side = "L";
  } else if (bits & SIDE_RIGHT_BIT) {
    side = "R";
  }
  return {position, side};
}

std::optional<int> slot_role(uint64_t role_bits, const std::vector<gamesave::SlotSetting>& settings,
                             uint64_t trail) {
  // With no settings, role_bits of 1 << 37 shifts down to bit 5 and gives role 5.
  const uint64_t low =
      settings.empty() ? role_bits >> 32 : static_cast<uint64_t>(settings.back().second_bits_high);
  // Flags are cleared before counting, since one flag beside a role bit would make two. Shifting
  // trail by 32 drops its own bits from 32 up.
  const uint64_t word = (low | (trail << 32)) & ~ROLE_FLAGS;
  if (std::popcount(word) != 1) return std::nullopt;
  return std::countr_zero(word);
}

std::optional<std::string> mentality_text(const std::optional<gamesave::Coded>& mentality) {
  if (!mentality || !mentality->label || mentality->label->value <= 0) return std::nullopt;
  std::string out = mentality->label->name;
  bool in_word = false;
  for (char& c : out) {
    if (c == '_') c = ' ';
    if (ascii_letter(c)) {
      // Bit 0x20 is the only difference between the cases of an ASCII letter. Any non-letter ends
      // a word, so "DEFENSIVE2X" becomes "Defensive2X".
      c = in_word ? static_cast<char>(c | 0x20) : static_cast<char>(c & ~0x20);
      in_word = true;
    } else {
      in_word = false;
    }
  }
  return out;
}

std::vector<TacticRecord> my_tactics(gamesave::Save& save, std::string_view club_uid) {
  std::vector<TacticRecord> out;
  for (const gamesave::TacticRecord& tactic : save.tactics()) {
    // Identifiers are compared as text, so "077" does not match club 77.
    if (tactic.team_slot != 0 || ident(tactic.club_uid) != club_uid) continue;
    TacticRecord record;
    record.name = tactic.name;
    record.slots.reserve(tactic.slots.size());
    for (const gamesave::TacticSlot& slot : tactic.slots) {
      record.slots.push_back(TacticSlot{
          phase(slot.in_possession_mask, raw_bits(slot, "in_possession_role_bits"),
                slot.in_possession_settings, raw_bits(slot, "in_possession_trail_bits")),
          phase(slot.out_of_possession_mask, raw_bits(slot, "out_of_possession_role_bits"),
                slot.out_of_possession_settings, raw_bits(slot, "out_of_possession_trail_bits")),
      });
    }
    record.mentality = mentality_text(tactic.mentality);
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace qv::importer
