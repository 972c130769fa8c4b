// Club facility ratings from the club in-game data table of game_db: one row
// per club-table row, each with training facilities, youth facilities, youth
// coaching and youth recruitment on the game's 1..20 scale (255 is unset).
//
// The table is a u32 row count (the club table's), then rows found by search;
// a row at R: u32 index, training rating at R+4, u16 entry count n (<= 2000)
// at R+7, n 4-byte entries, then at L = R+9+4n the bytes 01 (L), 01 (L+34),
// a flag 00|01 (L+74) adding 19 bytes, and from Y = L+75(+19) blocks
// starting 03 (Y+5), 03 (Y+26), 02 (Y+47) and the youth ratings at Y+83..85.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/record.hpp"
#include "gamesave/package.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

inline constexpr uint16_t IGD_MAX_ENTRIES = 2000;
// A row index is looked for this far after the previous row's index field.
inline constexpr size_t IGD_ROW_WINDOW = 400000;
inline constexpr uint8_t FACILITY_UNSET = 255;

struct ClubFacilities {
  std::optional<int> training_facilities;
  std::optional<int> youth_facilities;
  std::optional<int> youth_coaching;
  std::optional<int> youth_recruitment;
  static constexpr auto fields =
      std::make_tuple(field("training_facilities", &ClubFacilities::training_facilities),
                      field("youth_facilities", &ClubFacilities::youth_facilities),
                      field("youth_coaching", &ClubFacilities::youth_coaching),
                      field("youth_recruitment", &ClubFacilities::youth_recruitment));
  bool operator==(const ClubFacilities&) const = default;
};

// The club-table layouts to try for a layout, in order (the reader
// corrections' club_table_variants).
using ClubTableVariants =
    std::function<std::vector<gamesave::ClubTableLayout>(const gamesave::ClubTableLayout&)>;

// The four raw rating bytes (training, youth facilities, youth coaching,
// youth recruitment) when a row header starts at `row`, else nothing. A
// header that passes every test but whose youth ratings lie past the end
// raises gamesave::ReadPastEndError.
std::optional<std::array<uint8_t, 4>> igd_head(gamesave::ByteView data, size_t row);

// Club uid -> ratings, for every club whose own record matches a club-table
// row. The club table is walked with the package's club_table walk and
// layout, trying the given variants of the layout in order. Raises
// qv::ValueError "club in-game data table not found" or "club in-game data
// row <k> not found", gamesave::AttributeError when the package lacks the
// walk or no variants are given, or the error of a lower step.
std::unordered_map<int64_t, ClubFacilities> club_facilities(
    gamesave::Save& save, const gamesave::Package& package,
    const ClubTableVariants& club_table_variants);

inline constexpr std::string_view CLUB_FACILITIES_UNAVAILABLE = "Club facilities unavailable: ";

}  // namespace qv::importer
