// The nation table (the language database's first) and the competition table
// (its second) as lookups by the game's database id. Both tables open with
// the marker, a u16 version at 6 and a u32 record count at 8; records follow
// from 12. Texts are a u32 byte count and UTF-8, decoded with U+FFFD for
// malformed bytes. A later record with an id already seen replaces it.
//
// Nation records gain a nickname from table version 3758 on, and must fill
// their table exactly; competition records may leave bytes after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/error.hpp"
#include "importer/modules/gamedb_names/gamedb_names.hpp"

namespace qv::importer::gamedb_names {

// A nation table whose records do not end at its end; the text is
// "(end, length)".
QV_DEFINE_ERROR(TableLengthError, qv::Error);

inline constexpr uint16_t NICKNAME_VERSION = 3758;
inline constexpr size_t RECORDS_OFFSET = 12;

// A text at `p` and the offset after it. A count that runs past the table
// takes what remains and still moves the offset by the count, so the next
// read fails (TableReadError).
std::pair<std::string, size_t> read_text(std::string_view table, size_t p);

// True when the nation table's records carry a nickname.
bool has_nicknames(std::string_view nation_table);

std::unordered_map<int64_t, NationNameSet> parse_nations(std::string_view table);
// The lookup and the offset just past the last record (12 for none).
std::pair<std::unordered_map<int64_t, CompetitionNameSet>, size_t> parse_comps(
    std::string_view table);

}  // namespace qv::importer::gamedb_names
