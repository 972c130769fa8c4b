// Layout records: the offsets, sizes and markers the package's readers use for
// one game build's raw layouts (gamesave/FORMAT.md gives the layouts these
// values describe). They are plain records: copy one and change a field to
// make a variant. Each lists its fields in declaration order, so a caller can
// walk them by name (the stadium layout's "*_offset" fields above all).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/record.hpp"

#define GS_FIELD(C, m) ::qv::field(#m, &C::m)

namespace gamesave {

// A 4-byte marker as the u32 read from its bytes (little-endian).
constexpr uint32_t marker4(char a, char b, char c, uint8_t d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(d) << 24);
}

// The save's summary block (header of the container), walked to the clock.
struct SummaryLayout {
  int64_t structured_strings_offset = 8;
  int64_t max_setup_string_bytes = 256;
  int64_t max_version_bytes = 64;
  int64_t max_summary_name_bytes = 128;
  int64_t manager_header_bytes = 6;
  int64_t club_uid_bytes = 4;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(SummaryLayout, structured_strings_offset),
      GS_FIELD(SummaryLayout, max_setup_string_bytes), GS_FIELD(SummaryLayout, max_version_bytes),
      GS_FIELD(SummaryLayout, max_summary_name_bytes),
      GS_FIELD(SummaryLayout, manager_header_bytes), GS_FIELD(SummaryLayout, club_uid_bytes));
  bool operator==(const SummaryLayout&) const = default;
};

// The "tactics" section: group count at H-2, first header's marker at H and
// block count at C, first block at F; blocks carry `block_marker` at +4.
struct TacticsLayout {
  int64_t header_marker_offset = 10;
  int64_t header_marker = 0xA5;
  int64_t first_block_offset = 20;
  int64_t block_count_offset = 14;
  int64_t block_marker = marker4('T', 'B', 'K', 1);
  int64_t min_block_bytes = 16;
  int64_t max_slots = 32;
  int64_t max_settings = 16;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(TacticsLayout, header_marker_offset), GS_FIELD(TacticsLayout, header_marker),
      GS_FIELD(TacticsLayout, first_block_offset), GS_FIELD(TacticsLayout, block_count_offset),
      GS_FIELD(TacticsLayout, block_marker), GS_FIELD(TacticsLayout, min_block_bytes),
      GS_FIELD(TacticsLayout, max_slots), GS_FIELD(TacticsLayout, max_settings));
  bool operator==(const TacticsLayout&) const = default;
};

// One entry of a club row's finance tail: `lead_bytes` bytes, then (when
// `count_bytes` is not 0) a count of that width and count x `item_bytes`.
struct FinanceEntry {
  int64_t lead_bytes = 0;
  int64_t count_bytes = 0;
  int64_t item_bytes = 0;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(FinanceEntry, lead_bytes), GS_FIELD(FinanceEntry, count_bytes),
                      GS_FIELD(FinanceEntry, item_bytes));
  bool operator==(const FinanceEntry&) const = default;
};

// The club table in game_db: u32 row count and one byte, then rows back to
// back; a row is a 12-byte header, the body, the finance tail and the row-end
// marker.
struct ClubTableLayout {
  int64_t row_header_bytes = 12;
  int64_t body_bytes = 8;
  std::vector<FinanceEntry> full_finance = {{8, 4, 32}, {4, 2, 12}, {67, 0, 0}};
  int64_t row_end_marker = marker4('C', 'E', 'N', 1);
  int64_t max_rows = 200000;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(ClubTableLayout, row_header_bytes), GS_FIELD(ClubTableLayout, body_bytes),
      GS_FIELD(ClubTableLayout, full_finance), GS_FIELD(ClubTableLayout, row_end_marker),
      GS_FIELD(ClubTableLayout, max_rows));
  bool operator==(const ClubTableLayout&) const = default;
};

// The layouts the club-table binder takes; the table layout is `table`.
struct ClubLayouts {
  ClubTableLayout table;
  static constexpr auto fields = std::make_tuple(GS_FIELD(ClubLayouts, table));
  bool operator==(const ClubLayouts&) const = default;
};

// The stadium index in game_db: marker, u32 row count, rows of `row_bytes`,
// then the closing record. Row offsets are from a row's start; the two
// closing offsets are from the closing record's start.
struct StadiumLayout {
  int64_t row_bytes = 181;
  int64_t uid_offset = 0;
  int64_t owner_club_offset = 4;
  int64_t capacity_offset = 8;
  int64_t seated_capacity_offset = 12;
  int64_t corporate_facilities_offset = 70;
  int64_t expansion_capacity_offset = 100;
  int64_t pitch_condition_offset = 120;
  int64_t row_marker_offset = 176;
  int64_t closing_marker_offset = 64;
  int64_t closing_uid_offset = 72;
  int64_t closing_bytes = 80;
  int64_t index_marker = marker4('S', 'T', 'X', 1);
  int64_t row_marker = marker4('S', 'T', 'R', 1);
  int64_t closing_marker = marker4('S', 'T', 'E', 1);
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(StadiumLayout, row_bytes), GS_FIELD(StadiumLayout, uid_offset),
      GS_FIELD(StadiumLayout, owner_club_offset), GS_FIELD(StadiumLayout, capacity_offset),
      GS_FIELD(StadiumLayout, seated_capacity_offset),
      GS_FIELD(StadiumLayout, corporate_facilities_offset),
      GS_FIELD(StadiumLayout, expansion_capacity_offset),
      GS_FIELD(StadiumLayout, pitch_condition_offset), GS_FIELD(StadiumLayout, row_marker_offset),
      GS_FIELD(StadiumLayout, closing_marker_offset), GS_FIELD(StadiumLayout, closing_uid_offset),
      GS_FIELD(StadiumLayout, closing_bytes), GS_FIELD(StadiumLayout, index_marker),
      GS_FIELD(StadiumLayout, row_marker), GS_FIELD(StadiumLayout, closing_marker));
  bool operator==(const StadiumLayout&) const = default;
};

// Contract chain records inside a player's span of game_db.
struct ContractLayout {
  int64_t chain_record_bytes = 48;
  int64_t chain_marker = marker4('C', 'H', 'N', 1);
  int64_t max_chain_records = 64;
  static constexpr auto fields = std::make_tuple(GS_FIELD(ContractLayout, chain_record_bytes),
                                                 GS_FIELD(ContractLayout, chain_marker),
                                                 GS_FIELD(ContractLayout, max_chain_records));
  bool operator==(const ContractLayout&) const = default;
};

// Player bodies: `decode_extent` bytes from the body's start are the fixed
// body; the person block window follows it.
struct PlayerLayout {
  int64_t body_offset = 7;  // from the person record's start
  int64_t decode_extent = 448;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(PlayerLayout, body_offset), GS_FIELD(PlayerLayout, decode_extent));
  bool operator==(const PlayerLayout&) const = default;
};

// Person blocks (names, birth date, nation, personality).
struct PersonBlockLayout {
  int64_t block_bytes = 48;
  int64_t marker = marker4('P', 'B', 'K', 1);
  int64_t personality_offset = 34;
  int64_t default_personality_floor = 1;
  int64_t max_candidates = 8;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(PersonBlockLayout, block_bytes), GS_FIELD(PersonBlockLayout, marker),
                      GS_FIELD(PersonBlockLayout, personality_offset),
                      GS_FIELD(PersonBlockLayout, default_personality_floor),
                      GS_FIELD(PersonBlockLayout, max_candidates));
  bool operator==(const PersonBlockLayout&) const = default;
};

// Staff persons: the 66-byte staff block, staff headers and staff contracts.
struct StaffLayout {
  int64_t staff_block_bytes = 66;
  int64_t staff_block_marker_offset = 13;
  int64_t staff_block_marker = 12;
  int64_t header_bytes = 24;
  int64_t staff_header_marker = marker4('S', 'H', 'D', 1);
  int64_t human_header_marker = marker4('S', 'H', 'D', 2);
  int64_t contract_marker = marker4('S', 'C', 'T', 1);
  int64_t contract_bytes = 27;
  int64_t tail_bytes = 8;
  int64_t header_search_bytes = 4096;
  std::vector<int64_t> non_staff_contract_kinds = {9};
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(StaffLayout, staff_block_bytes), GS_FIELD(StaffLayout, staff_block_marker_offset),
      GS_FIELD(StaffLayout, staff_block_marker), GS_FIELD(StaffLayout, header_bytes),
      GS_FIELD(StaffLayout, staff_header_marker), GS_FIELD(StaffLayout, human_header_marker),
      GS_FIELD(StaffLayout, contract_marker), GS_FIELD(StaffLayout, contract_bytes),
      GS_FIELD(StaffLayout, tail_bytes), GS_FIELD(StaffLayout, header_search_bytes),
      GS_FIELD(StaffLayout, non_staff_contract_kinds));
  bool operator==(const StaffLayout&) const = default;
};

// The "humans" section: u32 count, then entries; the selector is person id + 1.
struct HumansLayout {
  int64_t count_offset = 0;
  int64_t first_entry_offset = 4;
  int64_t entry_bytes = 16;
  int64_t selector_offset = 0;
  int64_t club_uid_offset = 4;
  int64_t max_humans = 64;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(HumansLayout, count_offset), GS_FIELD(HumansLayout, first_entry_offset),
      GS_FIELD(HumansLayout, entry_bytes), GS_FIELD(HumansLayout, selector_offset),
      GS_FIELD(HumansLayout, club_uid_offset), GS_FIELD(HumansLayout, max_humans));
  bool operator==(const HumansLayout&) const = default;
};

struct StaffLayouts {
  PersonBlockLayout person_blocks;
  StaffLayout staff;
  HumansLayout humans;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(StaffLayouts, person_blocks), GS_FIELD(StaffLayouts, staff),
                      GS_FIELD(StaffLayouts, humans));
  bool operator==(const StaffLayouts&) const = default;
};

// A club record's finance chain: marker, u32 row count, rows of `row_bytes`.
struct FinanceChainLayout {
  int64_t row_bytes = 32;
  int64_t marker = marker4('F', 'I', 'N', 1);
  int64_t lead_bytes = 8;
  int64_t count_bytes = 4;
  int64_t max_rows = 600;
  int64_t min_record_bytes = 12 + 8 + 12;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(FinanceChainLayout, row_bytes), GS_FIELD(FinanceChainLayout, marker),
      GS_FIELD(FinanceChainLayout, lead_bytes), GS_FIELD(FinanceChainLayout, count_bytes),
      GS_FIELD(FinanceChainLayout, max_rows), GS_FIELD(FinanceChainLayout, min_record_bytes));
  bool operator==(const FinanceChainLayout&) const = default;
};

// The sponsor list behind a club's finance rows: marker, u16 count, entries.
struct SponsorLayout {
  int64_t marker = marker4('S', 'P', 'N', 1);
  int64_t entry_bytes = 12;
  int64_t max_entries = 64;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(SponsorLayout, marker), GS_FIELD(SponsorLayout, entry_bytes),
                      GS_FIELD(SponsorLayout, max_entries));
  bool operator==(const SponsorLayout&) const = default;
};

struct FinanceLayouts {
  FinanceChainLayout chains;
  SponsorLayout sponsors;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(FinanceLayouts, chains), GS_FIELD(FinanceLayouts, sponsors));
  bool operator==(const FinanceLayouts&) const = default;
};

// Bounds of the package's checks (the save's `_gate_bounds`).
struct GateBounds {
  int64_t staff_unowned_tailed_contracts = 1;  // more unowned tailed contracts fail
  double staff_min_block_ratio = 0.5;          // staff persons whose block must decode
  int64_t staff_history_max_year = 2200;
  double finance_min_chain_ratio = 0.5;  // searched club records that must hold a chain
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(GateBounds, staff_unowned_tailed_contracts),
      GS_FIELD(GateBounds, staff_min_block_ratio), GS_FIELD(GateBounds, staff_history_max_year),
      GS_FIELD(GateBounds, finance_min_chain_ratio));
  bool operator==(const GateBounds&) const = default;
};

// The layouts of the one build family the package knows.
inline constexpr std::string_view DEFAULT_LAYOUT_NAME = "fm27_27_0_0";

// A layout chosen for a section schema and build, with the family's name.
template <class L>
struct LayoutChoice {
  L layout;
  std::string name;
};

}  // namespace gamesave

#undef GS_FIELD
