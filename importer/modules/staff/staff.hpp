// The staff module's interface: the worker loads staff.so by name
// (MODULE_NAME) and builds the rows of the snapshot table staff with
// `build`, one row per staff person of the person table whose staff block
// passes its checks.
//
// A member with a usable record in the staff table (read through
// staff_rescue) is employed: name, dates, nation, club, job, wage and
// contract come from that record. Any other is unattached: name, dates and
// nation come from the person block the package decodes. Abilities and the
// attribute map always come from the staff block's raw bytes. Rows are
// lists of 20 plain values in the table's column order. Entries that fail a
// check are skipped silently; a uid already given a row is skipped too, so
// the table's primary key holds. Every other failure ends the build with
// no rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.hpp"
#include "common/json.hpp"
#include "gamesave/coded.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/package.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"
#include "gamesave/scan.hpp"
#include "importer/modules/gamedb_names/gamedb_names.hpp"

namespace qv::importer {

// What `build` receives from the importer's staff reader (readers/staff_rows.hpp).

// The save's person table, one entry per person record.
using PersonTable = std::vector<gamesave::PersonEntry>;
// Club uid to the club's label.
using ClubLabels = std::unordered_map<int64_t, std::string>;
// Club uid to the club's gender text.
using ClubGenderByUid = std::function<std::string(int64_t club_uid)>;
// The builder's progress: the fraction of staff records built, and any
// further keyword fields.
using BuildProgress = std::function<void(double fraction, const json::Map& extra)>;

// This importer's value coders, passed to the builder as operations so every
// table shares one form.
struct StaffCoders {
  std::function<std::string(std::optional<std::string_view>)> name_key;
  std::function<std::string(int64_t)> ident;
  std::function<std::string(const Date&)> iso;
};

// Everything the builder receives, in its positional order.
struct StaffBuildInput {
  gamesave::Save& save;
  const gamesave::SectionHold& game_db;
  const PersonTable& persons;
  const NationNames& nations;
  const ClubLabels& labels;
  const ClubGenderByUid& club_gender;
  const StaffCoders& coders;
  const BuildProgress& progress;  // empty when no progress is wanted
};

}  // namespace qv::importer

namespace qv::importer::staff {

inline constexpr std::string_view MODULE_NAME = "staff";

struct BlockAttribute {
  int offset;
  std::string_view key;
};

// Offset in the staff block -> attribute key; this order is the key order
// of every attribute map. Offsets 54, 55, 57, 59, 60 and 62 are not read.
inline constexpr std::array<BlockAttribute, 19> BLOCK = {{
    {41, "goalkeeping"},
    {42, "judging_player_ability"},
    {43, "judging_player_potential"},
    {44, "people_management"},
    {45, "motivating"},
    {46, "physiotherapy"},
    {47, "tactical_knowledge"},
    {48, "attacking"},
    {49, "defending"},
    {50, "fitness"},
    {51, "possession"},
    {52, "technical"},
    {53, "tactical"},
    {56, "gk_distribution"},
    {58, "data_analysis"},
    {61, "sports_science"},
    {63, "negotiating"},
    {64, "judging_staff_ability"},
    {65, "set_pieces"},
}};

// The preference bytes.
inline constexpr int PREF_BASE = 14;
inline constexpr int AUTHORITY_SLOT = 4;
inline constexpr int WORKING_WITH_YOUNGSTERS_SLOT = 12;
inline constexpr int DETERMINATION_SLOT = 13;

// The staff block: its size, and the marker byte that a staff person's
// block carries.
inline constexpr int64_t STAFF_BLOCK_BYTES = 66;
inline constexpr int64_t STAFF_BLOCK_MARKER_OFFSET = 13;
inline constexpr uint8_t STAFF_BLOCK_MARKER = 12;
// Progress is reported at every this many persons, and at the last.
inline constexpr int64_t PROGRESS_EVERY = 20000;

// A stored attribute byte (the game's 0..100 scale) on the 1..20 scale:
// (raw + 2) / 5, at least 1, with no upper bound.
int64_t scale(int64_t raw);

// The attribute map of the staff block at `block_at`: the BLOCK keys, then
// working_with_youngsters, determination, authority (only when 1..20) and
// adaptability (only when given). Reads past the bytes raise
// gamesave::ReadPastEndError.
json::Map attributes(gamesave::ByteView db, int64_t block_at, std::optional<int> adaptability);

// The job code and its label ("HEAD_COACH" becomes "Head Coach"); no label
// for a job without a name or named UNKNOWN, and nothing for no job.
struct JobPair {
  std::optional<int64_t> code;
  std::optional<std::string> label;
  bool operator==(const JobPair&) const = default;
};
JobPair job_label(const gamesave::Coded* job);

// The staff table, as staff_rescue reads it.
using StaffTableSource = std::function<gamesave::StaffTable(gamesave::Save&)>;

json::List build(const gamesave::Package& package, const StaffTableSource& staff_table,
                 const StaffBuildInput& input);

struct Module {
  json::List (*build)(const StaffBuildInput& input);
};

}  // namespace qv::importer::staff
