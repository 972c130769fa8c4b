// The gender probe's interface: the worker loads gender_probe.so by name
// (MODULE_NAME) to walk the save's person table and read each player's
// gender bit from it.
//
// `walk_person_table` delimits the person records of "game_db" by their
// closing headers without decoding a body; a damaged table fails as a whole
// (qv::ValueError with a fixed text), never with part of a list, and the
// searches of one walk are bounded by a budget of 8 bytes per table byte
// plus 64 KiB. `person_table` walks the table of an open save once per save
// context and keeps it in the context's cache under PERSON_TABLE_KEY.
//
// `read_person_genders` reads the players' genders only on the game builds
// in VALIDATED_BUILDS: by a local search around each player's body and by
// the full table walk, which must agree; when the full read fails in an
// expected way it warns and answers with the local reads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gamesave/indexes.hpp"
#include "gamesave/package.hpp"
#include "gamesave/save.hpp"
#include "gamesave/scan.hpp"

namespace qv::importer::gender_probe {

inline constexpr std::string_view MODULE_NAME = "gender_probe";

// The builds whose person-record flags are known to carry the gender bit,
// compared as whole texts with the save's build.
inline constexpr std::array<std::string_view, 6> VALIDATED_BUILDS = {
    "27.0.0+2493426", "27.0.1+2494687", "27.0.1+2503222",
    "27.1.0+2505117", "27.1.1+2511875", "27.2.0+2531741"};
// Bit 12 of a person record's flags word: set for a woman.
inline constexpr uint64_t FEMALE_MASK = 0x1000;

inline constexpr std::string_view PERSON_TABLE_KEY = "quorvane.person_table";
inline constexpr std::string_view FULL_READ_UNAVAILABLE =
    "Full person-table gender read unavailable; retaining validated local reads: ";

// The table's shape: u32 count and one unread byte, then records of at
// least a tag byte and the 20 trailing bytes (flags, ordinal, uid, uid).
inline constexpr int64_t TABLE_HEADER_BYTES = 5;
inline constexpr int64_t MIN_RECORD_BYTES = 21;
inline constexpr uint32_t MAX_PERSONS = 1000000;
// Players' bodies begin this far into their person records (tags 2 and 3).
inline constexpr int64_t PLAYER_BODY_OFFSET = 7;

// One entry per person record, in ordinal order.
using PersonTable = std::vector<gamesave::PersonEntry>;
// Player uid to "Female" or "Male".
using PersonGenders = std::unordered_map<int64_t, std::string>;

PersonTable walk_person_table(gamesave::ByteView data, int64_t table_offset);

// `data` is the save's "game_db" section, held open by the caller.
std::shared_ptr<const PersonTable> person_table(gamesave::Save& save, gamesave::ByteView data);

// The genders whose closing headers the package's finder locates between
// each player's decoded body and the next player's body; a player whose
// header is not found or not plausible is left out. Never fails for that.
PersonGenders local_genders(const gamesave::Package& package, gamesave::ByteView data,
                            const gamesave::PlayerRecords& records);
// The local reads alone, on a validated build (empty otherwise).
PersonGenders read_local_genders(const gamesave::Package& package, gamesave::Save& save);
// The players' genders; empty outside VALIDATED_BUILDS. Value, attribute and
// index errors (reads past the end included) become one warning and the
// local reads; errors of other kinds reach the caller.
PersonGenders read_person_genders(const gamesave::Package& package, gamesave::Save& save);

bool validated_build(std::string_view build);

// Raises gamesave::AttributeError when the package lacks the player scan's
// closing-header finder.
void start(const gamesave::Package& package);

struct Module {
  std::shared_ptr<const PersonTable> (*person_table)(gamesave::Save& save,
                                                     gamesave::ByteView game_db);
  PersonTable (*walk_person_table)(gamesave::ByteView data, int64_t table_offset);
  PersonGenders (*read_person_genders)(gamesave::Save& save);
  PersonGenders (*read_local_genders)(gamesave::Save& save);
};

}  // namespace qv::importer::gender_probe
