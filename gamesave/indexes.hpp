// Raw indexes of a save's game_db section, built once per save context, and
// the results of the package's raw readers. Offsets are byte offsets into
// the section named; uids are the package's integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.hpp"
#include "gamesave/layouts.hpp"
#include "gamesave/records.hpp"

namespace gamesave {

// The name of the section that holds the game database.
inline constexpr std::string_view GAME_DB_SECTION = "game_db";

// One record of the person table (start of its tag, end past its closing
// header, its flags word and its tag).
struct PersonEntry {
  int64_t start = 0;
  int64_t end = 0;
  uint64_t flags = 0;
  int tag = 0;
  bool operator==(const PersonEntry&) const = default;
};

// The players' bodies in game_db, in person-table order (the save's order).
// record_offsets ascend; record_ends are the ends of the players' person
// records; pindexes are the person indexes (ordinals).
struct PlayerRecords {
  std::vector<int64_t> record_offsets;
  std::vector<int64_t> record_ends;
  std::vector<int64_t> uids;
  std::vector<int64_t> pindexes;
  PlayerLayout layout;
  size_t size() const noexcept { return record_offsets.size(); }
};

// The club owning a team, and the team's slot among the club's teams. The
// club uid is the entry's first item.
struct TeamOwner {
  int64_t club_uid = 0;
  int team_slot = 0;
  bool operator==(const TeamOwner&) const = default;
};

// The clubs in club-table order, unchecked, with lookups by team and uid.
struct ClubIndex {
  std::vector<ClubRecord> clubs;
  std::unordered_map<int64_t, TeamOwner> team_to_club;            // teams that are not affiliates
  std::unordered_map<int64_t, TeamOwner> affiliate_team_to_club;  // affiliate teams
  std::unordered_map<int64_t, size_t> club_by_uid;                // uid -> position in clubs
  std::vector<int64_t> uid_by_club_index;                         // club index -> uid

  const ClubRecord* club(int64_t uid) const {
    auto it = club_by_uid.find(uid);
    return it == club_by_uid.end() ? nullptr : &clubs[it->second];
  }
};

// One pool of names, stored back to back.
struct NamePool {
  std::string text;
  std::vector<uint32_t> starts;  // one more than the names: the last is text.size()
  size_t size() const noexcept { return starts.empty() ? 0 : starts.size() - 1; }
  std::string_view at(size_t i) const {
    return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
  }
};

// The name pools of game_db: first names, surnames and common names. The
// person table starts at `end_offset`.
struct NamePools {
  int64_t offset = 0;
  int64_t end_offset = 0;
  std::vector<NamePool> pools;
};
inline constexpr size_t FIRST_NAME_POOL = 0;
inline constexpr size_t SURNAME_POOL = 1;
inline constexpr size_t COMMON_NAME_POOL = 2;

// A person record's closing header as the player scan found it: the offset of
// its ordinal field and the uid it carries.
struct ClosingHeader {
  int64_t offset = 0;
  int64_t trailer_uid = 0;
};

// ---- club table and stadium index --------------------------------------

struct ClubTableRow {
  int64_t index = 0;
  int64_t club_uid = 0;
  int64_t record_start = 0;
  int64_t body_start = 0;
  int64_t record_end = 0;
};

// The club table bound with a layout: its rows, as the binder checked them.
struct ClubTableBinding {
  std::vector<ClubTableRow> rows;
  ClubTableLayout table;
};

struct StadiumRow {
  int64_t uid = 0;
  int64_t owner_club_uid = 0;
  int64_t capacity = 0;
  int64_t seated_capacity = 0;
  int corporate_facilities = 0;
  int64_t expansion_capacity = 0;
  int pitch_condition = 0;
};

struct StadiumIndex {
  int64_t offset = 0;
  std::vector<StadiumRow> rows;
  StadiumLayout layout;
};

// ---- tactics ------------------------------------------------------------

struct TacticBlock {
  int64_t offset = 0;
  int64_t team_id = 0;
  int64_t length = 0;
};

struct TacticCounts {
  int64_t header_blocks = 0;  // the count the first header declares
  int64_t stored_blocks = 0;  // the blocks stored in the section
  bool operator==(const TacticCounts&) const = default;
};

struct TacticWalk {
  std::vector<TacticBlock> blocks;
  TacticCounts counts;
};

// ---- summary ------------------------------------------------------------

struct Clock {
  qv::Date date;
  int time_slot = 0;
  bool operator==(const Clock&) const = default;
};

// ---- staff --------------------------------------------------------------

// A staff header's value fields, in the order `header_values` returns them
// (the first is the staff uid).
struct HeaderField {
  std::string name;
  int64_t offset = 0;
  int64_t width = 4;
};
struct HeaderReader {
  std::vector<HeaderField> fields;
};

// Counts of one staff read; a plain record, copied with a field changed.
struct StaffStats {
  int64_t staff_persons = 0;
  int64_t blocks = 0;  // staff blocks that passed their checks
  int64_t headers = 0;
  int64_t human_headers = 0;
  int64_t contracts = 0;
  int64_t tailed_contracts = 0;
  int64_t unowned_tailed_hits = 0;  // tailed staff contracts tied to no header
  int64_t rows = 0;
  int64_t list_rows = 0;
  int64_t bad_list_rows = 0;
  bool operator==(const StaffStats&) const = default;
};

// One item of a staff member's job history.
struct StaffListRow {
  int64_t uid = 0;
  std::optional<int64_t> club_uid;
  int job = 0;
  int year = 0;
  bool operator==(const StaffListRow&) const = default;
};

struct StaffRead {
  std::vector<Staff> rows;
  std::vector<StaffListRow> list_rows;
  StaffStats stats;
};

// The save's human managers as the humans section lists them.
struct HumanInfo {
  int64_t human_count = 0;
  uint32_t first_selector = 0;
};

// ---- finances -----------------------------------------------------------

struct ChainLocation {
  int64_t offset = 0;  // first month row
  int64_t rows = 0;
  int64_t marker_offset = 0;
};

struct SponsorEntry {
  int64_t sponsor_id = 0;
  int64_t amount = 0;
  int years = 0;
  int kind = 0;
};

struct SponsorChain {
  bool valid = false;
  int64_t offset = 0;
  std::vector<SponsorEntry> entries;
};

struct Sponsorship {
  int64_t club_uid = 0;
  SponsorEntry entry;
};

struct FinanceStats {
  int64_t spans = 0;
  int64_t searched = 0;
  int64_t chains_found = 0;
  int64_t rows = 0;
  int64_t rows_past_section = 0;
  int64_t sponsor_lists = 0;
  int64_t sponsor_lists_rejected = 0;
  bool operator==(const FinanceStats&) const = default;
};

struct ClubLedger {
  std::vector<FinanceRow> rows;
  std::vector<Sponsorship> sponsorships;
  FinanceStats stats;
};

// ---- contracts ----------------------------------------------------------

// A player's contract chain records: their offsets and decoded entries.
struct ChainRecords {
  std::vector<int64_t> positions;
  std::vector<ChainEntry> entries;
};

}  // namespace gamesave
