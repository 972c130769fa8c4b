/*
 * Reads four facility ratings for each of the save's clubs by joining two tables in the game_db
 * section. The club table gives the row order and where each body starts; the in-game data table
 * holds the ratings in that same order. Neither place is known beforehand: one walk starts near
 * the lowest known club record, and the other table is found by searching for its row count. Since
 * small numbers turn up all over the data, igd_head checks the layout behind each hit before it
 * counts.
 */
#include "importer/readers/facilities.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/error.hpp"
#include "gamesave/errors.hpp"
#include "gamesave/scan.hpp"

namespace qv::importer {
namespace {

std::optional<int> rating(uint8_t raw) {
  if (raw == FACILITY_UNSET) return std::nullopt;
  return raw;
}

std::array<uint8_t, 8> u32_pair(uint32_t first, uint32_t second) {
  std::array<uint8_t, 8> out;
  std::memcpy(out.data(), &first, 4);
  std::memcpy(out.data() + 4, &second, 4);
  return out;
}

struct Found {
  size_t at;
  std::array<uint8_t, 4> head;
};

// The first offset in [from, to) where `needle` lies wholly and a row header
// is accepted `head_offset` bytes after it.
std::optional<Found> find_row(gamesave::ByteView data, gamesave::ByteView needle, size_t from,
                              size_t to, size_t head_offset) {
  while (auto at = gamesave::find_bytes(data, needle, from, to)) {
    if (auto head = igd_head(data, *at + head_offset)) return Found{*at, *head};
    // Moves on by one byte, not by the needle's length, so a match overlapping a rejected one is
    // still tried.
    from = *at + 1;
  }
  return std::nullopt;
}

}  // namespace

// Steps over two variable parts to reach the ratings. For row 1000 with 2 entries, l is 1017; a
// flag of 1 at 1091 adds 19 bytes, so y is 1111. The marker bytes along the way must all match.
std::optional<std::array<uint8_t, 4>> igd_head(gamesave::ByteView data, size_t row) {
  const size_t len = data.size();
  // Testing row against len first keeps the unsigned subtraction from wrapping.
  if (row > len || len - row < 9) return std::nullopt;
  const uint16_t n = gamesave::read_u16(data, row + 7);
  if (n > IGD_MAX_ENTRIES) return std::nullopt;
  const size_t l = row + 9 + 4 * size_t{n};
  if (l + 75 > len || data[l] != 1 || data[l + 34] != 1) return std::nullopt;
  const uint8_t flag = data[l + 74];
  if (flag > 1) return std::nullopt;
  const size_t y = l + 75 + (flag ? 19 : 0);
  if (y + 48 > len || data[y + 5] != 3 || data[y + 26] != 3 || data[y + 47] != 2)
    return std::nullopt;
  // The tests end at Y+47; the youth ratings are read with a checked read.
  return std::array<uint8_t, 4>{data[row + 4], gamesave::read_u8(data, y + 83),
                                gamesave::read_u8(data, y + 84), gamesave::read_u8(data, y + 85)};
}

std::unordered_map<int64_t, ClubFacilities> club_facilities(
    gamesave::Save& save, const gamesave::Package& package,
    const ClubTableVariants& club_table_variants) {
  const std::vector<gamesave::ClubRecord> clubs = save.clubs();
  gamesave::SaveContext& context = save.context();
  std::unordered_map<int64_t, const gamesave::ClubRecordSpan*> span_of;
  for (const gamesave::ClubRecordSpan& span : context.own_club_record_spans())
    span_of[span.club_uid] = &span;

  std::optional<int64_t> first_start;
  for (const gamesave::ClubRecord& club : clubs) {
    auto it = span_of.find(club.uid);
    if (it == span_of.end()) continue;
    first_start =
        std::min(first_start.value_or(it->second->record_start), it->second->record_start);
  }
  std::unordered_map<int64_t, ClubFacilities> result;
  // With no club located there is nothing to anchor the walk, so the result is empty and the
  // package is not even checked.
  if (!first_start) return result;

  if (!package.club_table || !package.club_table->walk_club_table)
    throw gamesave::AttributeError("the package has no walk_club_table");
  const gamesave::ClubTableModule& club_table = *package.club_table;
  if (!club_table_variants) throw gamesave::AttributeError("club_table_variants is not available");

  // The section stays held for the read instead of being copied: the view
  // is valid until the hold ends.
  const gamesave::SectionHold hold = context.section(gamesave::GAME_DB_SECTION);
  const gamesave::ByteView data = hold.bytes();

  std::vector<gamesave::ClubTableRow> rows;
  // Layouts are tried in the order supplied, and the first to yield any rows is used.
  for (const gamesave::ClubTableLayout& layout : club_table_variants(club_table.CLUB_TABLE)) {
    rows = club_table.walk_club_table(data, *first_start - 5, layout);
    if (!rows.empty()) break;
  }
  if (rows.empty()) throw ValueError("club table rows not found");

  std::unordered_map<int64_t, int64_t> club_at_start;
  for (const gamesave::ClubRecord& club : clubs) {
    auto it = span_of.find(club.uid);
    if (it != span_of.end()) club_at_start[it->second->record_start] = club.uid;
  }

  // The table opens with its row count, directly followed by row 0, whose index is 0. The row
  // header therefore lies 4 bytes after the match.
  const auto sig = u32_pair(static_cast<uint32_t>(rows.size()), 0);
  const auto table = find_row(data, sig, 0, data.size(), 4);
  if (!table) throw ValueError("club in-game data table not found");

  size_t pos = table->at + 4;
  for (size_t k = 0; k < rows.size(); ++k) {
    const uint32_t index = static_cast<uint32_t>(k);
    uint8_t pat[4];
    std::memcpy(pat, &index, 4);
    const auto row = find_row(data, gamesave::ByteView(pat, 4), pos, pos + IGD_ROW_WINDOW, 0);
    if (!row) throw ValueError("club in-game data row " + std::to_string(k) + " not found");
    // The next search begins after this index, which keeps the rows in ascending order.
    pos = row->at + 4;

    const int64_t body_start = rows[k].body_start;
    auto club = club_at_start.find(body_start - 12);
    if (club == club_at_start.end()) club = club_at_start.find(body_start);
    // Skipping happens after pos has advanced, so rows of clubs outside the save still keep the
    // search in step.
    if (club == club_at_start.end()) continue;
    const auto& head = row->head;
    result[club->second] =
        ClubFacilities{rating(head[0]), rating(head[1]), rating(head[2]), rating(head[3])};
  }
  return result;
}

}  // namespace qv::importer
