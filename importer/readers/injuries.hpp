// Current injuries from the raw injury_manager section: for every player
// still injured on the game date, the injury's milestone and the date he is
// back. The section holds two arrays of fixed-size entries; a few entries of
// another shape are tolerated, too many fail the whole read, since then the
// layout itself is not the one we know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/date.hpp"
#include "gamesave/save.hpp"
#include "importer/readers/section_fields.hpp"

namespace qv::importer {

inline constexpr std::string_view INJURY_SECTION = "injury_manager";
inline constexpr size_t INJURY_STRIDE = 14;
inline constexpr uint8_t INJURY_MAX_INDEX = 7;
inline constexpr uint64_t INJURY_UNFIT_LIMIT = 10;

struct CurrentInjury {
  std::optional<Date> milestone;  // absent when its packed value does not decode
  Date until;
  bool operator==(const CurrentInjury&) const = default;
};

// Player uid to his current injury.
using CurrentInjuries = std::unordered_map<int64_t, CurrentInjury>;

// The injuries in `section` (the section's bytes) that end after
// `game_date`. Raises qv::ValueError "injury array runs past the section",
// "<unfit> of <total> injury entries do not fit the expected layout", or,
// when an entry needs the game date and there is none, a ValueError saying
// so; StructError when a count cannot be read.
CurrentInjuries read_current_injuries(gamesave::ByteView section, const PersonMap& persons,
                                      std::optional<Date> game_date);

// The same over the open save's player records, game date and section.
CurrentInjuries current_injuries(gamesave::Save& save);

}  // namespace qv::importer
