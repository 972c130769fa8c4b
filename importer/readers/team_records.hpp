// Team records of game_db: each team's type byte and stored short name,
// found by scanning for the record's header, and the label shown for a
// player's team. The scan never fails on malformed bytes: a candidate that
// fails a test is skipped.
//
// A team record at s: 00, type, 00, 00|01, 7 bytes not read, u32 length
// (<= 120) and UTF-8 text with a 00 after it, a second such text, u32 team
// id, 8 bytes not read, 0A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gamesave/save.hpp"

namespace qv::importer {

inline constexpr uint32_t TEAM_TEXT_LIMIT = 120;
inline constexpr size_t TEAM_HEADER_BYTES = 15;
inline constexpr uint8_t TEAM_END_MARKER = 0x0A;

// A team's type byte and its name (the second text, else the first, when
// one is not empty).
struct TeamRecord {
  int type = 0;
  std::optional<std::string> name;
  bool operator==(const TeamRecord&) const = default;
};
using TeamRecords = std::unordered_map<int64_t, TeamRecord>;

// One record the scan accepted; the name views the scanned bytes.
struct TeamHit {
  uint32_t team_id = 0;
  uint8_t type = 0;
  std::optional<std::string_view> name;
  bool operator==(const TeamHit&) const = default;
};

// Every record whose 15 header bytes lie below `bound`, in offset order,
// overlapping ones included; texts and ids are read up to the data's end.
std::vector<TeamHit> team_hits(gamesave::ByteView data, size_t bound);

// The requested ids' records: those of the longest strictly increasing run
// of team ids first (the earliest such run), then the first hit in scan
// order for ids the run lacks.
TeamRecords pick_team_records(const std::vector<TeamHit>& hits,
                              const std::unordered_set<int64_t>& team_ids);

// The records of the requested team ids from the save's game_db. The scan
// stops at the person table; when that leaves more than 1 % of the ids
// without a record, the whole section is scanned once more and that result
// is taken. Fails only when the section cannot be entered.
TeamRecords team_records(gamesave::Save& save, const std::unordered_set<int64_t>& team_ids);

// The label of a team type byte, or nothing for a type without one.
std::optional<std::string_view> team_type_label(int type);

// The text shown for a team: its name, else its type's label; nothing for
// no record (nullptr).
std::optional<std::string> team_label(const TeamRecord* record);

// The row builder's warning when more than requested / 100 (rounded down)
// ids stay without a record, else nothing.
std::optional<std::string> team_shortfall_warning(size_t missing, size_t requested);
inline constexpr std::string_view TEAM_TYPES_UNAVAILABLE = "Team types unavailable: ";

}  // namespace qv::importer
