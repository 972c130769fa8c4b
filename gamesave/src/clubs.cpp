// The club table and the club records' finances (FORMAT.md 4.7).
#include <algorithm>
#include <unordered_map>

#include "gamesave/format.hpp"
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

namespace {

// The last 4 bytes of a club record, which read_current_balance requires before it believes the
// balance in front of them.
constexpr uint32_t ROW_END = marker4('C', 'E', 'N', 1);

// Does no bounds check of its own here, so the caller first makes sure that width bytes fit. A
// width other than 1, 2, 4 or 8 gives nothing, which makes the table walk give up.
std::optional<uint64_t> read_count(ByteView b, size_t at, int64_t width) {
  switch (width) {
    case 1:
      return read_u8(b, at);
    case 2:
      return read_u16(b, at);
    case 4:
      return read_u32(b, at);
    case 8:
      return read_u64(b, at);
    default:
      return std::nullopt;
  }
}

// The month `back` months before the clock's month, on its first day.
std::optional<qv::Date> month_before(const std::optional<qv::Date>& clock, uint16_t back) {
  // 0xFFFF in the row means that it has no month.
  if (!clock || back == 0xFFFF) return std::nullopt;
  // Counts months from year 0 with January as 0, so that stepping back crosses years by plain
  // subtraction. February 2027 less 3 is 2027 * 12 + 1 - 3 = 24322, which is year 2026, remainder
  // 10, hence November 2026.
  const int months = clock->year * 12 + (clock->month - 1) - back;
  if (months < 0) return std::nullopt;
  return qv::Date{months / 12, months % 12 + 1, 1};
}

}  // namespace

// All or nothing: the first row that does not fit empties the result, so a caller never sees part
// of a table. Rows have no stored length; each one's end is found by stepping over its parts, and
// the next must start right there.
std::vector<ClubTableRow> walk_club_table(ByteView b, int64_t start,
                                          const ClubTableLayout& layout) {
  // The table opens with a 4-byte row count and one more byte, which is stepped over unread.
  if (start < 0 || !fits(b, static_cast<size_t>(start), 5)) return {};
  // The header must hold the three 32-bit values read below, and the body at least the repeated
  // uid. Negative sizes would turn into huge unsigned steps.
  if (layout.row_header_bytes < 12 || layout.body_bytes < 4 || layout.max_rows < 0) return {};
  for (const auto& e : layout.full_finance)
    if (e.lead_bytes < 0 || e.count_bytes < 0 || e.item_bytes < 0) return {};
  const uint32_t count = read_u32(b, static_cast<size_t>(start));
  // The least a row can take: header, fixed body and end marker, with nothing in between.
  const uint64_t min_row = static_cast<uint64_t>(layout.row_header_bytes + layout.body_bytes + 4);
  // Bounds the count by the bytes that are really there before memory is reserved for it. With
  // 1000 bytes after the opening and a smallest row of 100, more than 10 rows are refused.
  if (count == 0 || count > static_cast<uint64_t>(layout.max_rows) ||
      count > (b.size() - static_cast<size_t>(start) - 5) / min_row)
    return {};
  std::vector<ClubTableRow> rows;
  rows.reserve(count);
  uint64_t pos = static_cast<uint64_t>(start) + 5;
  const uint64_t n = b.size();
  for (uint32_t k = 0; k < count; ++k) {
    if (pos + min_row > n) return {};
    const size_t at = static_cast<size_t>(pos);
    const uint32_t uid = read_u32(b, at + 4);
    // Rows are numbered from 0 without gaps, and the uid stands twice in the header and once more
    // at the start of the body. A wrong layout is caught here early.
    if (read_u32(b, at) != k || read_u32(b, at + 8) != uid) return {};
    const uint64_t body = pos + static_cast<uint64_t>(layout.row_header_bytes);
    if (read_u32(b, static_cast<size_t>(body)) != uid) return {};
    uint64_t p = body + static_cast<uint64_t>(layout.body_bytes);
    for (const auto& e : layout.full_finance) {
      // Taking the smaller of p and n keeps the subtraction from wrapping when p is already past
      // the end.
      if (static_cast<uint64_t>(e.lead_bytes) > n - std::min(p, n)) return {};
      p += static_cast<uint64_t>(e.lead_bytes);
      // A part without a count is a plain gap of lead_bytes.
      if (e.count_bytes == 0) continue;
      if (p + static_cast<uint64_t>(e.count_bytes) > n) return {};
      auto items = read_count(b, static_cast<size_t>(p), e.count_bytes);
      if (!items) return {};
      p += static_cast<uint64_t>(e.count_bytes);
      // Dividing the space left, rather than multiplying first, keeps a huge stored count from
      // overflowing the product in the step below.
      if (e.item_bytes > 0 && *items > (n - std::min(p, n)) / static_cast<uint64_t>(e.item_bytes))
        return {};
      p += *items * static_cast<uint64_t>(e.item_bytes);
    }
    // Landing exactly on the end marker confirms that the variable parts above were measured
    // rightly.
    if (p + 4 > n ||
        read_u32(b, static_cast<size_t>(p)) != static_cast<uint32_t>(layout.row_end_marker))
      return {};
    p += 4;
    rows.push_back(
        {k, uid, static_cast<int64_t>(pos), static_cast<int64_t>(body), static_cast<int64_t>(p)});
    pos = p;
  }
  return rows;
}

ClubTableBinding bind_club_table(ByteView db, const std::vector<ClubRecordSpan>& records,
                                 const ClubLayouts& layouts, std::string_view file_name) {
  ClubTableBinding out;
  out.table = layouts.table;
  // Without records there is no start to derive, so the table is not walked and nothing is thrown.
  if (records.empty()) return out;
  int64_t first = records.front().record_start;
  for (const auto& r : records) first = std::min(first, r.record_start);
  // The first row follows the 5 opening bytes, so the table starts 5 before the lowest record.
  out.rows = pkg().club_table->walk_club_table(db, first - 5, layouts.table);
  // The order must agree too: row i is compared with record i, by uid, start and end.
  bool fits_records = out.rows.size() == records.size();
  for (size_t i = 0; fits_records && i < records.size(); ++i) {
    const auto& row = out.rows[i];
    const auto& rec = records[i];
    fits_records = row.club_uid == rec.club_uid && row.record_start == rec.record_start &&
                   row.record_end == rec.record_end;
  }
  if (!fits_records) {
    CheckResult check{"club_table", {{"club_table_rows", true, false}}};
    throw ReaderCheckError(std::string(file_name) + ": the club table does not fit layout " +
                               std::string(DEFAULT_LAYOUT_NAME),
                           {check});
  }
  return out;
}

bool searched_record(const ClubRecordSpan& span, const FinanceChainLayout& layout) {
  return span.record_end - span.record_start >= layout.min_record_bytes;
}

std::optional<ChainLocation> locate_finance_chain(ByteView b, const ClubRecordSpan& span,
                                                  const FinanceChainLayout& layout) {
  // The ledger reads each row up to byte 28, and the count must lie behind the 4 marker bytes; a
  // layout that breaks either is refused.
  if (layout.lead_bytes < 4 || layout.count_bytes != 4 || layout.row_bytes < 28)
    return std::nullopt;
  // Starts behind the row number and the two uids, so that their bytes cannot be mistaken for the
  // marker.
  auto [lo, hi] = clamp_window(b, span.record_start + 12, span.record_end);
  const auto m = marker_bytes(layout.marker);
  auto hit = find_bytes(b, ByteView(m.data(), 4), lo, hi);
  if (!hit) return std::nullopt;
  const size_t count_at = *hit + static_cast<size_t>(layout.lead_bytes);
  if (count_at + 4 > hi) return std::nullopt;
  const uint32_t rows = read_u32(b, count_at);
  const size_t first = count_at + 4;
  // Keeps the whole chain inside the record. With 300 bytes left and rows of 28, at most 10 rows
  // are accepted.
  if (rows > layout.max_rows || rows > (hi - first) / static_cast<size_t>(layout.row_bytes))
    return std::nullopt;
  return ChainLocation{static_cast<int64_t>(first), rows, static_cast<int64_t>(*hit)};
}

std::optional<SponsorChain> inspect_sponsor_chain(ByteView b, int64_t start, int64_t end,
                                                  const SponsorLayout& layout) {
  auto [lo, hi] = clamp_window(b, start, end);
  // If clamping moved the start, the list would be read from the wrong place. Marker and 2-byte
  // count need 6 bytes.
  if (lo != static_cast<size_t>(std::max<int64_t>(start, 0)) || hi < lo + 6) return std::nullopt;
  if (read_u32(b, lo) != static_cast<uint32_t>(layout.marker)) return std::nullopt;
  SponsorChain out;
  out.offset = static_cast<int64_t>(lo);
  const uint16_t count = read_u16(b, lo + 4);
  // A count that cannot be right returns at once, invalid and with no entries.
  if (layout.entry_bytes < 12 || count > layout.max_entries ||
      count > (hi - lo - 6) / static_cast<size_t>(layout.entry_bytes)) {
    out.valid = false;
    return out;
  }
  out.valid = true;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = lo + 6 + i * static_cast<size_t>(layout.entry_bytes);
    SponsorEntry e;
    e.sponsor_id = read_u32(b, at);
    e.amount = read_i32(b, at + 4);
    e.years = read_u16(b, at + 8);
    e.kind = b[at + 10];
    const uint8_t check = b[at + 11];
    // The check byte is the low 8 bits of id, kind and years added up: id 300, kind 2 and 5 years
    // give 307, stored as 51.
    const bool ok = e.kind >= 1 && e.kind <= 6 && e.years >= 1 && e.years <= 10 && e.amount >= 0 &&
                    check == static_cast<uint8_t>(e.sponsor_id + e.kind + e.years);
    // One bad entry spoils the list as a whole, yet reading goes on, so all entries are still
    // returned.
    if (!ok) out.valid = false;
    out.entries.push_back(e);
  }
  return out;
}

std::optional<int64_t> read_current_balance(ByteView b, const ClubRecordSpan& span,
                                            const FinanceLayouts&) {
  if (span.record_end - 24 < span.record_start || span.record_end < 12) return std::nullopt;
  const size_t end = static_cast<size_t>(span.record_end);
  if (!fits(b, end - 12, 12) || read_u32(b, end - 4) != ROW_END) return std::nullopt;
  return read_i64(b, end - 12);
}

ClubLedger read_club_ledger(ByteView b, const ClubIndex& /*club_index*/,
                            const std::vector<ClubRecordSpan>& spans, std::optional<qv::Date> clock,
                            const FinanceLayouts& layouts, bool managed) {
  const Package& p = pkg();
  ClubLedger out;
  FinanceStats& st = out.stats;
  const int64_t row_bytes = layouts.chains.row_bytes;
  for (const auto& span : spans) {
    ++st.spans;
    if (!p.finances->searched_record(span, layouts.chains)) continue;
    ++st.searched;
    auto chain = p.finances->locate_finance_chain(b, span, layouts.chains);
    if (!chain) continue;
    ++st.chains_found;
    for (int64_t r = 0; r < chain->rows; ++r) {
      const int64_t at64 = chain->offset + r * row_bytes;
      // A row outside the section is counted for the finance_rows_in_section gate and left out;
      // the remaining rows are still tried.
      if (at64 < 0 || !fits(b, static_cast<size_t>(at64), 28)) {
        ++st.rows_past_section;
        continue;
      }
      const size_t at = static_cast<size_t>(at64);
      FinanceRow row;
      row.club_uid = span.club_uid;
      // The row stores how many months back from the clock it lies, not a date.
      row.month = month_before(clock, read_u16(b, at));
      row.balance = read_i64(b, at + 4);
      row.transfer_budget_remaining = read_i32(b, at + 12);
      row.transfer_budget_allocated = read_i32(b, at + 16);
      row.wage_budget_weekly = read_i32(b, at + 20);
      row.wage_payroll_weekly = read_i32(b, at + 24);
      out.rows.push_back(row);
      ++st.rows;
    }
    if (!managed) continue;
    // The sponsor list has no offset of its own: it must begin right behind the last finance row,
    // so a wrong row_bytes loses it as well.
    auto sponsors = p.finances->inspect_sponsor_chain(b, chain->offset + row_bytes * chain->rows,
                                                      span.record_end, layouts.sponsors);
    if (!sponsors) continue;
    ++st.sponsor_lists;
    // Drops the entire list, even its good entries, but keeps the finance rows already added.
    if (!sponsors->valid) {
      ++st.sponsor_lists_rejected;
      continue;
    }
    for (const auto& e : sponsors->entries) out.sponsorships.push_back({span.club_uid, e});
  }
  return out;
}

}  // namespace gamesave::detail
