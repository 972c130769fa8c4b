// The human manager's in-game player shortlists from the save's "scout_man"
// section, as rows of the snapshot table fm_shortlist. The lists are walked
// by the shortlist_decode module; this reader gates the section by its
// layout number (u16 at offset 6), keeps the player lists, maps entries to
// players and dates to ISO text. Past loading the module it never fails:
// every problem becomes the returned warning, with no rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamesave/save.hpp"
#include "importer/modules/shortlist_decode/shortlist_decode.hpp"

namespace qv::importer {

inline constexpr int64_t PLAYER_SHORTLIST_TYPE = 0;
inline constexpr size_t SCOUT_MAN_LAYOUT_OFFSET = 6;
inline constexpr uint16_t SCOUT_MAN_LAYOUT = 31;

inline constexpr std::string_view SHORTLIST_LAYOUT_SKIPPED =
    "In-game shortlist skipped: unrecognised scout_man layout";
inline constexpr std::string_view SHORTLIST_UNAVAILABLE = "In-game shortlist unavailable: ";

// One row of fm_shortlist, in its column order.
struct ShortlistRow {
  std::string list_name;
  std::string player_uid;
  std::optional<std::string> added;    // ISO date
  std::optional<std::string> expires;  // ISO date
  bool operator==(const ShortlistRow&) const = default;
};

struct Shortlists {
  std::vector<ShortlistRow> rows;
  std::optional<std::string> warning;  // set: no rows
};

// Loads shortlist_decode by name; a failure to load it raises
// ModuleLoadError. Everything after that is answered in the result.
Shortlists fm_shortlists(gamesave::Save& save);
// The same with a decoder at hand.
Shortlists fm_shortlists(gamesave::Save& save, const shortlist_decode::Module& decoder);

// A date triple as ISO text: nothing for a year of 1900 or earlier, else the
// day that lies day_of_year - 1 days after 1 January of the year (not
// limited to the year). qv::ValueError for a date past 9999-12-31 or before
// 0001-01-01.
std::optional<std::string> shortlist_day(const shortlist_decode::DateTriple& date);

}  // namespace qv::importer
