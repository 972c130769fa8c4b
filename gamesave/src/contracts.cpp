// Contract chain records inside a player's span (FORMAT.md 4.6).
#include <algorithm>

#include "gamesave/src/base.hpp"

namespace gamesave::detail {

namespace {
// Caps how far the last player's scan reaches: 1 << 20 bytes, or 1,048,576, past the record's
// start.
constexpr int64_t LAST_RECORD_SCAN = 1 << 20;  // the last player's span ends with the section
constexpr size_t CHAIN_RECORD_BYTES = 48;

// Zero stands for no date. A nonzero value that does not unpack also comes back empty, so one bad
// date leaves the rest of the record usable.
std::optional<qv::Date> date_or_none(uint32_t v) {
  if (v == 0) return std::nullopt;
  return unpack_date(v);
}
}  // namespace

ContractDecoder build_contract_decoder(const ContractLayout& layout, const ClubIndex* club_index,
                                       std::optional<qv::Date> game_date, std::string_view source) {
  return ContractDecoder(&pkg(), layout, club_index, game_date, std::string(source));
}

// Searches the window for the layout's marker and keeps the records whose next word is `pindex`.
// An empty result comes back as nullopt, so a returned chain has at least one entry, and
// `positions` and `entries` run in parallel.
std::optional<ChainRecords> find_chain_records(const ContractDecoder& self, ByteView section,
                                               int64_t record_start, int64_t record_end,
                                               bool is_last, int64_t pindex) {
  const ContractLayout& layout = self.layout();
  // The fields below are read at fixed offsets, so a shorter record layout is refused. A `pindex`
  // outside 32 bits would be cut by the cast below and could match another player.
  if (layout.chain_record_bytes < static_cast<int64_t>(CHAIN_RECORD_BYTES) || pindex < 0 ||
      pindex > 0xFFFFFFFFll)
    return std::nullopt;
  if (is_last) record_end = std::min(record_end, record_start + LAST_RECORD_SCAN);
  auto [lo, hi] = clamp_window(section, record_start, record_end);
  const auto marker = marker_bytes(layout.chain_marker);
  const size_t rec = static_cast<size_t>(layout.chain_record_bytes);
  ChainRecords out;
  size_t pos = lo;
  while (pos < hi && static_cast<int64_t>(out.positions.size()) < layout.max_chain_records) {
    auto hit = find_bytes(section, ByteView(marker.data(), 4), pos, hi);
    // If this record does not fit before `hi`, no later one can, so the scan ends. The check also
    // covers the direct byte reads at 24 to 26.
    if (!hit || *hit + rec > hi) break;
    const size_t at = *hit;
    if (read_u32(section, at + 4) != static_cast<uint32_t>(pindex)) {
      // The marker may be chance bytes, so the search resumes one byte on. After an accepted
      // record it skips the full record length, and bytes inside it are never taken for another.
      pos = at + 1;
      continue;
    }
    ChainEntry e;
    e.club_uid = id_or_none(read_u32(section, at + 8));
    e.wage = read_u32(section, at + 12);
    e.start = date_or_none(read_u32(section, at + 16));
    e.end = date_or_none(read_u32(section, at + 20));
    e.has_terms = section[at + 24] != 0;
    e.kind = section[at + 25];
    e.squad_status = section[at + 26];
    out.positions.push_back(static_cast<int64_t>(at));
    out.entries.push_back(e);
    pos = at + rec;
  }
  if (out.positions.empty()) return std::nullopt;
  return out;
}

}  // namespace gamesave::detail
