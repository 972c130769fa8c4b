// The world generator: builds a game world from a seed and writes it as a
// save in the package's format. Tests build a world in code, change what
// they need in its plain records, and write it; `quorvane-savegen` does the
// same from the command line.
//
// Promises:
// - the same options give the same world, and the same world and write
//   options give the same bytes (no clock, no address, no std distribution);
// - a world's records are exactly what the package decodes from its save
//   (the player fields that live in person blocks included), apart from the
//   damage the write options ask for and the person fields of a player
//   recorded twice, which only a decoder that takes the first of several
//   candidates finds;
// - the world's raw layouts are those FORMAT.md gives for the package and
//   the MLS designation blocks the importer scans; the layouts of later
//   readers (team records, transfer and injury managers...) come with them.
// - every world of 1,000 players or more holds each special case of the
//   importer's readers at least once, planted among the ordinary records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date.hpp"
#include "common/error.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/records.hpp"

namespace gamesave::worldgen {

inline constexpr size_t MAX_PLAYERS = 500000;
inline constexpr size_t SPECIAL_CASES_FROM = 1000;  // players
inline constexpr int64_t FIRST_REGEN_UID = 2002000000;
inline constexpr std::string_view DEFAULT_BUILD = "27.0.0+2493426";
// A build outside the supported family, for the foreign-build shape.
inline constexpr std::string_view FOREIGN_BUILD = "31.4.0+9900001";

struct WorldOptions {
  uint64_t seed = 1;
  size_t players = 1000;  // 0 .. MAX_PLAYERS
  std::string build = std::string(DEFAULT_BUILD);
  qv::Date game_date{2026, 11, 14};
  int time_slot = 2;  // 0..127
  // Plant the special cases; by default from SPECIAL_CASES_FROM players.
  std::optional<bool> special_cases;
};

// What a person block holds beside the fields the decoded records carry.
// The decoded name is the common name when there is one, else first name,
// a blank and surname.
struct PersonNames {
  std::optional<std::string> first_name;
  std::optional<std::string> surname;
  std::optional<std::string> common_name;
  std::optional<int64_t> second_nation_id;
};
std::string display_name(const PersonNames& names);

// A player: the record the package decodes, and what only the raw layouts
// carry. record.name, birth_date, age, nation_id and personality are what
// the person block decodes to; the writer lays the block out from `person`,
// birth_date, nation_id, personality, height_cm and club_uid.
struct WorldPlayer {
  PlayerRecord record;
  PersonNames person;
  bool female = false;
  bool also_staff = false;      // person tag 3: a player who is also on the staff
  int peak_ca = 0;              // body byte +118
  std::optional<int> mls_code;  // MLS designation block in the body
  // The game recorded this person twice: a second person block follows the
  // first in the window, so a decoder that wants a unique candidate finds none.
  bool recorded_twice = false;
};

// One item of a staff member's job history (before the staff block).
struct StaffHistoryItem {
  int64_t club_uid = 0;
  int job = 0;
  int year = 0;
};

enum class StaffHeader { none, staff, human };

// A staff contract as the person record stores it.
struct StaffContract {
  int64_t club_uid = 0;
  int64_t wage = 0;
  qv::Date start;
  qv::Date end;
  int kind = 1;  // 1..8 staff kinds, 9 a playing contract
  int job = 0;
  bool tailed = true;  // only tailed contracts are staff contracts
};

// A staff member's person record. The staff-table rows the package decodes
// from it are staff_table_rows() below.
struct WorldStaff {
  int64_t uid = 0;  // as the identity header holds it
  int64_t unique_id = 0;
  PersonNames person;
  bool female = false;
  std::optional<qv::Date> birth_date;
  std::optional<int64_t> nation_id;
  Personality personality;
  StaffHeader header = StaffHeader::staff;
  std::optional<int64_t> club_uid;        // the header's club and the person block's
  int job = 0;                            // the header's job code
  int current_ability = 1;                // 1..200, in the block and the header
  int potential_ability = 0;              // stored in the block; 0 or less means none
  std::array<uint8_t, 14> preferences{};  // block bytes 14..27
  std::array<uint8_t, 19> attributes{};   // block bytes 41..53, 56, 58, 61, 63, 64, 65 (1..100)
  std::vector<StaffHistoryItem> history;
  std::vector<StaffContract> contracts;
};

// A club's money as its club-table row stores it beside the month rows.
struct ClubAccounts {
  int64_t club_uid = 0;
  int64_t current_balance = 0;
  std::vector<SponsorEntry> sponsors;
};

// Uids of the planted special cases (0 when absent), so tests can find them.
struct SpecialCases {
  int64_t full_contract_player = 0;  // every contract field, clauses 0 16 18 57 54
  int64_t renewal_offer_player = 0;
  int64_t loanee = 0;
  int64_t free_agent = 0;
  int64_t womens_club_player = 0;
  int64_t unknown_gender_club_player = 0;
  int64_t injured_player = 0;
  int64_t banned_player = 0;            // three bans: one undated, one in a non-ASCII competition
  int64_t young_designated_player = 0;  // MLS code 11, age 23, MLS club
  int64_t guest_player = 0;             // code 16 outside MLS
  int64_t affiliate_team_player = 0;
  int64_t recorded_twice_player = 0;
  int64_t regen = 0;
  int64_t coded_potential_player = 0;
  int64_t accented_player = 0;
  int64_t non_latin_player = 0;
  int64_t player_staff = 0;  // person tag 3
  int64_t mls_competition_id = 0;
  int64_t womens_competition_id = 0;
  int64_t unknown_gender_club = 0;
  int64_t affiliate_only_club = 0;
  int64_t parent_club = 0;
  int64_t unset_facilities_club = 0;
  int64_t human_manager_staff_uid = 0;
};

struct World {
  WorldOptions options;
  std::vector<NationRecord> nations;
  std::vector<CompetitionRecord> competitions;
  std::vector<ClubRecord> clubs;     // club-table order
  std::vector<WorldPlayer> players;  // save order
  std::vector<WorldStaff> staff;
  std::vector<LeagueTable> league_tables;
  std::vector<Fixture> fixtures;
  std::vector<SeasonStatsRow> season_stats;
  std::vector<SeasonHistoryRow> season_history;
  std::vector<InjuryRecord> injuries;
  std::vector<ManagedClub> managed_clubs;
  std::vector<FacilityRecord> facilities;  // one stadium per row, in index order
  std::vector<FinanceRow> finances;        // grouped by club, in club order
  std::vector<ClubAccounts> accounts;      // one per club, in club order
  std::vector<TacticRecord> tactics;
  SpecialCases special;
};

World build_world(const WorldOptions& options);

// The staff table as the package decodes it from the world's staff persons:
// per staff header one row per owned contract (or one without a contract),
// one row per human header; person table order.
std::vector<Staff> staff_table_rows(const World& world);

// Labels of the staff job codes, "" for a code without one.
std::string_view staff_job_label(int code);

// Shapes of damaged or unusual saves.
struct WriteOptions {
  bool truncate = false;          // the file stops inside its last section
  bool bad_checksum = false;      // one byte of a section changed after its CRC
  bool foreign_build = false;     // FOREIGN_BUILD in the header
  bool duplicate_person = false;  // every player's window holds a second candidate
  bool compress = false;          // Zstandard sections
};

std::vector<uint8_t> encode_world(const World& world, const WriteOptions& options = {});
// A save that could not be written to its path.
QV_DEFINE_ERROR(WriteError, qv::Error);

// Writes to `path`, replacing a file that is there; WriteError on failure.
void write_world(const World& world, const std::string& path, const WriteOptions& options = {});

}  // namespace gamesave::worldgen
