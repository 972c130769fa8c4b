/*
 * Finds the best-rated position and maps it to its group, by two routes that must agree.
 * position_group looks the keys up in a parsed map; flat_position_group scans the text once and
 * gives up on anything but the plain form. Both walk POSITION_ORDER and replace the best only on a
 * strictly higher rating, which is what lets the earlier key win a tie.
 */
#include "importer/readers/positions.hpp"

#include <array>
#include <cstdint>

namespace qv::importer {
namespace {

std::string_view group_of(std::string_view key) {
  for (const auto& [position, group] : POSITION_GROUPS) {
    if (position == key) return group;
  }
  return {};  // unreachable: every key of POSITION_ORDER has a group
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// An empty outer value means the text was not read; an empty inner one means it was read and no
// rating is above 0. Callers must test the outer one first.
std::optional<std::optional<std::string_view>> flat_position_group(std::string_view text) {
  std::array<std::optional<int64_t>, POSITION_ORDER.size()> ratings{};
  // Views into the text, kept only to spot repeats; a text with more than 32 keys is left to the
  // full reading.
  std::array<std::string_view, 32> keys;
  size_t key_count = 0;
  size_t at = 0;
  // Moves on only when the character matches.
  const auto take = [&](char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  if (!take('{')) return std::nullopt;
  if (!take('}')) {
    for (;;) {
      if (!take('"')) return std::nullopt;
      const size_t key_from = at;
      // Stops at an escape, a control character or a non-ASCII byte, and the quote expected next
      // then fails.
      while (at < text.size() && text[at] != '"' && text[at] != '\\' &&
             static_cast<unsigned char>(text[at]) >= 0x20 &&
             static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
      const std::string_view key = text.substr(key_from, at - key_from);
      if (!take('"') || !take(':') || !take(' ')) return std::nullopt;
      for (size_t k = 0; k < key_count; ++k)
        if (keys[k] == key) return std::nullopt;  // a repeated key: the full reading decides
      if (key_count == keys.size()) return std::nullopt;
      keys[key_count++] = key;

      // An integer as JSON writes it: no leading zeros, no fraction or exponent.
      const size_t number_from = at;
      take('-');
      const size_t digits_from = at;
      while (at < text.size() && is_digit(text[at])) ++at;
      const size_t digits = at - digits_from;
      // Eighteen digits stay below the 64-bit limit, so the sum below cannot overflow.
      if (digits == 0 || digits > 18 || (digits > 1 && text[digits_from] == '0'))
        return std::nullopt;
      int64_t value = 0;
      for (size_t i = digits_from; i < at; ++i) value = value * 10 + (text[i] - '0');
      if (text[number_from] == '-') value = -value;
      // An unknown key matches nothing, and its value is dropped.
      for (size_t i = 0; i < POSITION_ORDER.size(); ++i)
        if (POSITION_ORDER[i] == key) ratings[i] = value;

      if (take('}')) break;
      if (!take(',') || !take(' ')) return std::nullopt;
    }
  }
  if (at != text.size()) return std::nullopt;

  std::optional<std::string_view> best_key;
  int64_t best = 0;
  for (size_t i = 0; i < POSITION_ORDER.size(); ++i) {
    if (ratings[i] && *ratings[i] > 0 && (!best_key || *ratings[i] > best)) {
      best_key = POSITION_ORDER[i];
      best = *ratings[i];
    }
  }
  // A bare nullopt here would mean "parse it in full".
  if (!best_key) return std::optional<std::string_view>();
  return std::optional<std::string_view>(group_of(*best_key));
}

std::optional<std::string_view> position_group(const json::Map& positions) {
  std::optional<std::string_view> best_key;
  int64_t best = 0;
  for (std::string_view key : POSITION_ORDER) {
    const json::Value* rating = positions.find(key);
    if (!rating || !rating->is_int()) continue;
    const int64_t value = rating->as_int();
    if (value > 0 && (!best_key || value > best)) {
      best_key = key;
      best = value;
    }
  }
  if (!best_key) return std::nullopt;
  return group_of(*best_key);
}

std::optional<std::string_view> position_group(const json::Value& positions) {
  if (!positions.is_map()) return std::nullopt;
  return position_group(positions.as_map());
}

}  // namespace qv::importer
