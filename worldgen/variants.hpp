// Layout variants of generated saves, and the club finance cases every world
// holds. A variant changes only how a world is laid out, never what it
// decodes to: a save in a variant shape reads back to the same records once
// the importer's reader corrections are installed, while the package's own
// readers reject it (or, for the clock, find no date).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "gamesave/layouts.hpp"
#include "worldgen/world.hpp"
#include "gamesave/writer.hpp"

namespace gamesave::worldgen {

// The names `quorvane-savegen --variant` takes; "all" is every shape at once.
inline constexpr std::array<std::string_view, 5> VARIANT_NAMES = {
    "clock", "tactic-groups", "finance-tail", "stadium-rows", "all"};

// The shapes a variant name stands for; nothing for a name not listed.
std::optional<VariantShapes> variant_shapes(std::string_view name);

// The finance tail's last entry in the longer variant (67 in the base layout).
inline constexpr int64_t LONG_FINANCE_LEAD = 72;
// The longer stadium rows: bytes inserted, and the row offset they go in at.
inline constexpr int64_t STADIUM_ROW_GROWTH = 3;
inline constexpr int64_t STADIUM_INSERT_AT = 62;

namespace detail {

// Every world: an undated month row (months back FFFF) in the human's
// club's chain and in another club's, and up to three other clubs whose
// sponsor lists fail the package's check (a wrong check byte, a kind out of
// range, years out of range). The clubs are named in world.special.
void plant_finance_cases(World& world);

// The lead bytes of a club row's last finance entry as the write lays it out.
int64_t finance_tail_lead(const WriteOptions& options, const ClubTableLayout& table);

// The stadium layout of the rows the write lays out; the closing record
// keeps its offsets in either shape.
StadiumLayout stadium_row_layout(const WriteOptions& options);

// The clock variant: a save name and the human manager in front of the
// clock, where the package's own clock reader does not look.
void add_summary_names(SummaryContents& summary, const World& world, const WriteOptions& options);

// The tactic-groups variant: the section's blocks as group 0, then a second
// headed group with blocks of teams outside the human's club, which the
// package's walk leaves out. The section unchanged when not asked for;
// qv::ValueError when the world has no human club tactics or no other team.
std::vector<uint8_t> group_tactics(std::vector<uint8_t> section, const World& world,
                                   const WriteOptions& options);

}  // namespace detail
}  // namespace gamesave::worldgen
