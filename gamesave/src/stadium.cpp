// The stadium index of game_db (FORMAT.md 4.8). The closing record and every
// row's marker check the layout against the bytes.
#include <algorithm>
#include <array>

#include "gamesave/format.hpp"
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

namespace {

// Reports a layout that does not match the bytes as a failed check, whereas a missing index header
// throws CorruptSaveError.
[[noreturn]] void misfit(std::string_view file_name, const std::string& what) {
  CheckResult check{"stadium_index", {{"stadium_layout", true, false}}};
  throw ReaderCheckError(std::string(file_name) + ": " + what, {check});
}

}  // namespace

// Tests the layout against itself, then against the region, and reads rows only after that. A
// game_db without the region gives an index with the layout and no rows.
StadiumIndex read_stadium_index(ByteView db, const StadiumLayout& layout,
                                std::string_view file_name) {
  auto region = find_region(db, REGION_STADIUM_INDEX);
  StadiumIndex out;
  out.layout = layout;
  if (!region) return out;
  const int64_t base = region->first;
  const int64_t end = region->first + region->second;
  out.offset = base;
  const int64_t row_bytes = layout.row_bytes;
  // Each value is the offset just past a field. In rows of 32 bytes, a 4-byte field at 28 ends at
  // 32 and passes, while one at 29 ends at 33 and is a misfit. Passing also means that row_bytes
  // is at least 1, so the division below never divides by zero.
  const int64_t fields[] = {layout.uid_offset + 4,
                            layout.owner_club_offset + 4,
                            layout.capacity_offset + 4,
                            layout.seated_capacity_offset + 4,
                            layout.corporate_facilities_offset + 1,
                            layout.expansion_capacity_offset + 4,
                            layout.pitch_condition_offset + 1,
                            layout.row_marker_offset + 4};
  for (int64_t f : fields)
    if (f < 1 || f > row_bytes) misfit(file_name, "stadium layout fields lie outside its rows");
  if (layout.closing_marker_offset < 0 || layout.closing_uid_offset < 0 ||
      layout.closing_marker_offset + 4 > layout.closing_bytes ||
      layout.closing_uid_offset + 4 > layout.closing_bytes)
    misfit(file_name, "stadium layout's closing fields lie outside its closing record");
  // The first 8 bytes are the index marker and the row count, so a shorter region cannot be read.
  if (end - base < 8 ||
      read_u32(db, static_cast<size_t>(base)) != static_cast<uint32_t>(layout.index_marker))
    throw CorruptSaveError("stadium index has no header");
  const uint32_t count = read_u32(db, static_cast<size_t>(base) + 4);
  // With a region of 1000 bytes, a closing record of 12 and rows of 40, at most (1000 - 8 - 12) /
  // 40 = 24 rows fit. The comparison is made in 64 bits.
  if (count > (end - base - 8 - layout.closing_bytes) / row_bytes)
    misfit(file_name, "stadium rows of " + std::to_string(row_bytes) + " bytes overrun the index");
  const int64_t rows_at = base + 8;
  // The closing record's place follows from the row size: base 100 and 10 rows of 40 bytes put it
  // at 108 + 400 = 508. A wrong row size therefore shows up as a missing marker.
  const size_t closing = static_cast<size_t>(rows_at + int64_t{count} * row_bytes);
  if (read_u32(db, closing + static_cast<size_t>(layout.closing_marker_offset)) !=
      static_cast<uint32_t>(layout.closing_marker))
    misfit(file_name, "stadium index closing marker not found after " + std::to_string(count) +
                          " rows of " + std::to_string(row_bytes) + " bytes");
  out.rows.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t r = static_cast<size_t>(rows_at + int64_t{i} * row_bytes);
    auto at = [&](int64_t off) { return r + static_cast<size_t>(off); };
    // Tested for each row, since a closing marker in the right place does not prove the rows in
    // between.
    if (read_u32(db, at(layout.row_marker_offset)) != static_cast<uint32_t>(layout.row_marker))
      misfit(file_name, "stadium row " + std::to_string(i) + " has no row marker");
    StadiumRow row;
    row.uid = read_u32(db, at(layout.uid_offset));
    row.owner_club_uid = read_u32(db, at(layout.owner_club_offset));
    row.capacity = read_u32(db, at(layout.capacity_offset));
    row.seated_capacity = read_u32(db, at(layout.seated_capacity_offset));
    // Plain indexing, which relies on the field and count tests above to stay within the row.
    row.corporate_facilities = db[at(layout.corporate_facilities_offset)];
    row.expansion_capacity = read_u32(db, at(layout.expansion_capacity_offset));
    row.pitch_condition = db[at(layout.pitch_condition_offset)];
    out.rows.push_back(row);
  }
  // The closing record repeats the uid of the last row, or 0 when there are no rows.
  const uint32_t last_uid = out.rows.empty() ? 0 : static_cast<uint32_t>(out.rows.back().uid);
  if (read_u32(db, closing + static_cast<size_t>(layout.closing_uid_offset)) != last_uid)
    misfit(file_name, "stadium index closing record names another stadium");
  return out;
}

}  // namespace gamesave::detail
