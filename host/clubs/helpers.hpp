// Small pure helpers of the club and squad analysis: ISO game dates shown in
// notes and the end of a season, the number members of a JSON object text
// (the one reader the roles model already has), and the six squad position
// groups. None of them fails: bad input has a defined result.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/models/roles.hpp"

namespace qv::host::clubs {

// "15 Aug 2027" for 2027-08-15 (the day without a leading zero, the year as
// written); the text unchanged when the month or the day does not read.
std::string day(std::string_view date);

// The 30 June that ends the season holding the game date: the same year for
// months up to 6, the next from 7; none when year or month does not read.
std::optional<std::string> season_end(std::string_view game_date);

// A text column read strictly (another storage class throws), copied.
inline std::optional<std::string> text_or_null(const qv::sqlite::Statement& row, int column) {
  const std::optional<std::string_view> value = row.column_text_or_null(column);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

// a + b, held at the ends of the 64-bit range: stored numbers are a save's,
// and any of them may sit at an end.
inline int64_t saturating_add(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b < 0 ? INT64_MIN : INT64_MAX;
}

// The number members of a JSON object text, ordered by name.
inline roles::AttributeMap json_numbers(std::optional<std::string> text) {
  return roles::json_numbers(std::move(text));
}

}  // namespace qv::host::clubs

namespace qv::host::squad {

struct PositionGroup {
  std::string_view label;
  std::span<const std::string_view> codes;  // upper case
};

namespace detail {
inline constexpr std::string_view GK_CODES[] = {"GK"};
inline constexpr std::string_view CB_CODES[] = {"DC", "SW"};
inline constexpr std::string_view FB_CODES[] = {"DL", "DR", "WBL", "WBR"};
inline constexpr std::string_view MID_CODES[] = {"DM", "MC"};
inline constexpr std::string_view WIDE_CODES[] = {"AML", "AMC", "AMR", "ML", "MR"};
inline constexpr std::string_view ST_CODES[] = {"STC", "ST"};
}  // namespace detail

// The squad position groups in their fixed order; an index into this table
// is what group_of returns.
inline constexpr std::array<PositionGroup, 6> POSITION_GROUPS = {{
    {"GK", detail::GK_CODES},
    {"CB", detail::CB_CODES},
    {"FB", detail::FB_CODES},
    {"DM / CM", detail::MID_CODES},
    {"AM / W", detail::WIDE_CODES},
    {"ST", detail::ST_CODES},
}};

// The group of a position code in any letter case (nothing trimmed); none for
// codes of other vocabularies.
std::optional<size_t> group_of(std::string_view code);

}  // namespace qv::host::squad
