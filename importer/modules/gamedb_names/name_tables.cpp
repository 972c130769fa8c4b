/*
 * Turns a nation or competition table into a map by id, walking the bytes with one running offset.
 * read_u32 does the bounds check, and read_text builds on it, handing back a text with the offset
 * after it, which the parsers feed into the next read. Where the layout has a byte to step over,
 * they add 1 themselves. At the end parse_nations demands that the offset equals the table's
 * length, while parse_comps returns it.
 */
#include "importer/modules/gamedb_names/name_tables.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "common/utf8.hpp"
#include "importer/modules/gamedb_names/lang_db.hpp"

namespace qv::importer::gamedb_names {

namespace {

constexpr size_t COUNT_OFFSET = 8;

uint32_t read_u32(std::string_view t, size_t p) {
  // The first test keeps the subtraction from wrapping round when p is already past the end, as it
  // can be after an overlong text.
  if (p > t.size() || t.size() - p < 4)
    throw TableReadError("read of 4 bytes at " + std::to_string(p) + " runs past the end of " +
                         std::to_string(t.size()) + " bytes");
  uint32_t v;
  // Copied because p need not be aligned for a uint32_t.
  std::memcpy(&v, t.data() + p, sizeof v);
  return v;
}

}  // namespace

std::pair<std::string, size_t> read_text(std::string_view table, size_t p) {
  const uint32_t n = read_u32(table, p);
  p += 4;
  // substr cuts the count to what is left. In a table of 22 bytes, a count of 5 at offset 16
  // yields the 2 bytes from 20 on and the offset 25.
  const std::string_view bytes = p < table.size() ? table.substr(p, n) : std::string_view();
  return {utf8::decode_lossy(bytes), p + n};
}

bool has_nicknames(std::string_view nation_table) {
  return table_version(nation_table) >= NICKNAME_VERSION;
}

std::unordered_map<int64_t, NationNameSet> parse_nations(std::string_view t) {
  const bool nicknames = has_nicknames(t);
  const uint32_t n = read_u32(t, COUNT_OFFSET);
  size_t p = RECORDS_OFFSET;
  std::unordered_map<int64_t, NationNameSet> out;
  // Nothing is sized from n beforehand; a count higher than the records present ends in a
  // TableReadError once a read passes the end.
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t id = read_u32(t, p);
    p += 4;
    NationNameSet r;
    std::tie(r.name, p) = read_text(t, p);
    std::tie(r.short_name, p) = read_text(t, p + 1);
    std::tie(r.abbr, p) = read_text(t, p + 1);
    // No byte is stepped over before the adjective, unlike before the short name and the
    // abbreviation.
    std::tie(r.adjective, p) = read_text(t, p);
    p += 1;
    if (nicknames) {
      std::tie(r.nickname, p) = read_text(t, p);
      p += 1;
    }
    out.insert_or_assign(id, std::move(r));
  }
  // The records' end must meet the table's: a check of the layout, always made.
  if (p != t.size())
    throw TableLengthError("(" + std::to_string(p) + ", " + std::to_string(t.size()) + ")");
  return out;
}

std::pair<std::unordered_map<int64_t, CompetitionNameSet>, size_t> parse_comps(std::string_view t) {
  const uint32_t n = read_u32(t, COUNT_OFFSET);
  size_t p = RECORDS_OFFSET;
  std::unordered_map<int64_t, CompetitionNameSet> out;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t id = read_u32(t, p);
    p += 4;
    CompetitionNameSet r;
    std::tie(r.name, p) = read_text(t, p);
    std::tie(r.short_name, p) = read_text(t, p + 1);
    std::tie(r.abbr, p) = read_text(t, p + 1);
    p += 1;
    out.insert_or_assign(id, std::move(r));
  }
  // p can lie past t.size() if the last abbreviation overruns or its trailing byte is missing, so
  // compare it with the table's length before using it as an index.
  return {std::move(out), p};
}

}  // namespace qv::importer::gamedb_names
