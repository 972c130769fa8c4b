// Constants of the save file format (gamesave/FORMAT.md): the container's
// magic and limits, section names, the builds the package knows, and the
// raw-layout constants the importer's own readers rely on.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace gamesave {

// ---- container ------------------------------------------------------------
inline constexpr std::array<uint8_t, 8> MAGIC = {'Q', 'V', 'G', 'S', 'A', 'V', 'E', 0x1A};
inline constexpr uint16_t FORMAT_VERSION = 1;
inline constexpr size_t FIXED_HEADER_BYTES = 16;  // magic, version, flags, header length
inline constexpr uint32_t MAX_HEADER_BYTES = 16u << 20;
inline constexpr size_t MAX_BUILD_BYTES = 256;
inline constexpr uint32_t MAX_SUMMARY_BYTES = 1u << 20;
inline constexpr uint32_t MAX_SCHEMAS = 256;
inline constexpr uint32_t MAX_SECTIONS = 4096;
inline constexpr size_t MAX_SECTION_NAME_BYTES = 64;
inline constexpr uint8_t ENCODING_STORED = 0;
inline constexpr uint8_t ENCODING_ZSTD = 1;

// The game builds the package was tested against, compared as whole texts.
inline constexpr std::array<std::string_view, 6> TESTED_BUILDS = {
    "27.0.0+2493426", "27.0.1+2494687", "27.0.1+2503222",
    "27.1.0+2505117", "27.1.1+2511875", "27.2.0+2531741"};
// The supported family: "27.<minor>.<patch>+<number>".
inline constexpr std::string_view SUPPORTED_MAJOR = "27";

// ---- sections -------------------------------------------------------------
inline constexpr std::string_view SECTION_GAME_DB = "game_db";
inline constexpr std::string_view SECTION_HUMANS = "humans";
inline constexpr std::string_view SECTION_TACTICS = "tactics";
inline constexpr std::string_view SECTION_TRANSFER_MAN = "transfer_man";
inline constexpr std::string_view SECTION_SCOUT_MAN = "scout_man";
inline constexpr std::string_view SECTION_RETIREMENT_MANAGER = "retirement_manager";
inline constexpr std::string_view SECTION_INJURY_MANAGER = "injury_manager";

// Model sections: records in the package's own encoding.
inline constexpr std::string_view MODEL_PLAYERS = "model/players";
inline constexpr std::string_view MODEL_CLUBS = "model/clubs";
inline constexpr std::string_view MODEL_CLUB_RECORDS = "model/club_records";
inline constexpr std::string_view MODEL_COMPETITIONS = "model/competitions";
inline constexpr std::string_view MODEL_NATIONS = "model/nations";
inline constexpr std::string_view MODEL_LEAGUE_TABLES = "model/league_tables";
inline constexpr std::string_view MODEL_FIXTURES = "model/fixtures";
inline constexpr std::string_view MODEL_SEASON_STATS = "model/season_stats";
inline constexpr std::string_view MODEL_SEASON_HISTORY = "model/season_history";
inline constexpr std::string_view MODEL_INJURIES = "model/injuries";
inline constexpr std::string_view MODEL_MANAGED_CLUBS = "model/managed_clubs";
inline constexpr std::array<uint8_t, 4> MODEL_MAGIC = {'Q', 'V', 'M', 'D'};
inline constexpr uint16_t MODEL_VERSION = 1;

// ---- game_db --------------------------------------------------------------
inline constexpr std::array<uint8_t, 4> GAME_DB_MAGIC = {'G', 'D', 'B', 1};
inline constexpr uint32_t MAX_GAME_DB_REGIONS = 32;
inline constexpr uint32_t REGION_NAME_POOLS = 1;
inline constexpr uint32_t REGION_STADIUM_INDEX = 2;
inline constexpr std::array<uint8_t, 4> NAME_POOLS_MAGIC = {'N', 'P', 'L', 1};
inline constexpr uint32_t MAX_NAME_BYTES = 1024;

// Person table.
inline constexpr size_t PERSON_TABLE_HEADER_BYTES = 5;  // u32 count, one byte
inline constexpr size_t PERSON_TRAILER_BYTES = 20;      // flags u64, ordinal, uid, uid
inline constexpr size_t MIN_PERSON_RECORD_BYTES = 21;
inline constexpr uint32_t MAX_PERSONS = 1000000;
inline constexpr uint64_t FEMALE_MASK = 0x1000;
inline constexpr uint32_t LAST_TRAILER_UID =
    0xFFFFFFFE;  // the uid the last record's trailer carries
// The filler record's flags: bit 32 keeps the search for ordinal 0 from
// matching one byte early (flags byte 7, ordinal bytes 0..2 are all zero).
inline constexpr uint64_t FILLER_FLAGS = uint64_t{1} << 32;
inline constexpr int TAG_FILLER = 0;
inline constexpr int TAG_STAFF = 1;
inline constexpr int TAG_PLAYER = 2;
inline constexpr int TAG_PLAYER_STAFF = 3;
inline constexpr uint32_t NO_VALUE = 0xFFFFFFFF;  // an absent u32 id

// Player body (from record_offsets[i]).
inline constexpr size_t PEAK_CA_OFFSET = 118;

// Staff person block (from block_at = start + 9 + 7n).
inline constexpr size_t STAFF_BLOCK_BYTES = 66;
inline constexpr uint8_t STAFF_BLOCK_MARKER = 12;

}  // namespace gamesave
