#include "importer/readers/interest_blocks.hpp"

#include <algorithm>
#include <cstring>

#include "gamesave/indexes.hpp"
#include "gamesave/scan.hpp"
#include "importer/readers/packed.hpp"

namespace qv::importer {

namespace {

// Bytes 5 to 12 of a tail: the packed date 1 January 1900, twice.
constexpr uint8_t TAIL_FIXED[8] = {0x01, 0x00, 0x6C, 0x07, 0x01, 0x00, 0x6C, 0x07};
constexpr size_t TAIL_FIXED_AT = 5;
constexpr size_t RUN_BYTES = 16;  // 01 then 15 bytes in 1..20, just before the count

bool count_preceded_well(const uint8_t* b, size_t at) {
  if (b[at - 1] == 0) return true;
  if (at < RUN_BYTES || b[at - RUN_BYTES] != 1) return false;
  for (size_t j = at - RUN_BYTES + 1; j < at; ++j) {
    if (b[j] < 1 || b[j] > 20) return false;
  }
  return true;
}

uint32_t load_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The list closed by the tail at `t`, or nothing. A count of 0 also fits
// inside every list whose last index is below 256 (its high half, then a zero
// byte), so it counts only when no longer list closes at the same tail.
std::optional<std::vector<uint32_t>> list_before_tail(const uint8_t* b, size_t t,
                                                      size_t club_count) {
  bool empty_list = false;
  for (uint32_t k = 0; k < MAX_INTEREST; ++k) {
    // The count lies at t - 4 - 4k and never at offset 0.
    if (t < 5 + size_t{4} * k) break;
    const size_t at = t - 4 - size_t{4} * k;
    if ((b[at] | (b[at + 1] << 8)) != static_cast<int>(k)) continue;
    if (!count_preceded_well(b, at)) continue;
    if (k == 0) {
      empty_list = true;
      continue;
    }
    bool ascending = true;
    uint32_t previous = 0;
    for (uint32_t j = 0; j < k && ascending; ++j) {
      const uint32_t index = load_u32(b + at + 2 + size_t{4} * j);
      ascending = index < club_count && (j == 0 || index > previous);
      previous = index;
    }
    if (!ascending) continue;
    std::vector<uint32_t> out(k);
    for (uint32_t j = 0; j < k; ++j) out[j] = load_u32(b + at + 2 + size_t{4} * j);
    return out;
  }
  if (empty_list) return std::vector<uint32_t>();
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint32_t>> interest_in_record(gamesave::ByteView record,
                                                        size_t club_count) {
  const uint8_t* b = record.data();
  size_t from = 0;  // the next tail may start here
  while (true) {
    const std::optional<size_t> hit = gamesave::find_bytes(record, gamesave::ByteView(TAIL_FIXED),
                                                           from + TAIL_FIXED_AT, record.size());
    if (!hit) return std::nullopt;
    const size_t t = *hit - TAIL_FIXED_AT;
    from = t + INTEREST_TAIL_BYTES;  // tails never overlap
    const std::optional<Date> date = fm_date(load_u32(b + t));
    if (!date || date->year == 1900) continue;
    if (auto list = list_before_tail(b, t, club_count)) return list;
  }
}

InterestMap interest_map(gamesave::ByteView game_db, const gamesave::PlayerRecords& records,
                         const std::vector<int64_t>& uid_by_club_index) {
  InterestMap out;
  const size_t n = std::min(records.record_offsets.size(), records.uids.size());
  const size_t total = records.record_offsets.size();
  const int64_t size = static_cast<int64_t>(game_db.size());
  for (size_t i = 0; i < n; ++i) {
    const int64_t start = std::clamp<int64_t>(records.record_offsets[i], 0, size);
    const int64_t end =
        i + 1 < total ? std::clamp<int64_t>(records.record_offsets[i + 1], 0, size) : size;
    if (end <= start) continue;
    const auto indexes = interest_in_record(
        game_db.subspan(static_cast<size_t>(start), static_cast<size_t>(end - start)),
        uid_by_club_index.size());
    if (!indexes || indexes->empty()) continue;
    std::vector<int64_t> clubs;
    clubs.reserve(indexes->size());
    for (const uint32_t index : *indexes) clubs.push_back(uid_by_club_index[index]);
    out[records.uids[i]] = std::move(clubs);
  }
  return out;
}

InterestMap fm_interest(gamesave::Save& save) {
  gamesave::SaveContext& context = save.context();
  const gamesave::PlayerRecords& records = context.player_records();
  const gamesave::ClubIndex& clubs = context.club_index();
  const gamesave::SectionHold hold = context.section(gamesave::GAME_DB_SECTION);
  return interest_map(hold.bytes(), records, clubs.uid_by_club_index);
}

}  // namespace qv::importer
