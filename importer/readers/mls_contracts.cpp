/*
 * Scans raw game_db bytes for designation blocks, assigns each to the player record it lies in,
 * and separately turns codes into labels. The scan tries the cheap byte pattern first, then the
 * dates, then the distance to the owning record. mls_contract_codes supplies the record index and
 * holds the section open for the whole scan.
 */
#include "importer/readers/mls_contracts.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "common/error.hpp"
#include "importer/readers/value_coders.hpp"

namespace qv::importer {

namespace {

inline constexpr int64_t DESIGNATED_PLAYER = 11;
inline constexpr int YOUNG_DESIGNATED_BELOW = 24;

bool year_high_ok(uint8_t b) {
  return b == 0x07 || b == 0x08;
}

// The 15-byte pattern at s (s + 15 <= size).
bool block_at(const uint8_t* d, size_t s) {
  return d[s] == 0x01 && d[s + 1] == 0x04 && d[s + 2] <= 0x7f && year_high_ok(d[s + 10]) &&
         year_high_ok(d[s + 14]);
}

}  // namespace

bool day_ok(gamesave::ByteView db, size_t o) {
  if (!gamesave::fits(db, o, 4)) return false;
  const uint16_t day = gamesave::read_u16(db, o);
  const uint16_t year = gamesave::read_u16(db, o + 2);
  // Day 1 of 1900 lies outside the year range below, so it needs its own test.
  if (day == 1 && year == 1900) return true;
  return year >= 1950 && year <= 2150 && day >= 1 && day <= 366;
}

MlsCodes mls_codes_in(gamesave::ByteView db, std::span<const int64_t> record_offsets,
                      std::span<const int64_t> uids) {
  if (record_offsets.size() != uids.size())
    throw ValueError("player record index has " + std::to_string(record_offsets.size()) +
                     " offsets but " + std::to_string(uids.size()) + " uids");
  MlsCodes codes;
  const uint8_t* d = db.data();
  const size_t n = db.size();
  size_t s = 0;
  // The size test has to come first: n - MLS_BLOCK_SIZE is unsigned and would wrap for a shorter
  // section.
  while (n >= MLS_BLOCK_SIZE && s <= n - MLS_BLOCK_SIZE) {
    // The search length stops at the last start with 15 bytes left, so block_at stays in bounds.
    // With n = 600 and s = 0 it covers 586 bytes, the last at 585.
    const void* hit = std::memchr(d + s, 0x01, n - MLS_BLOCK_SIZE + 1 - s);
    if (!hit) break;
    s = static_cast<size_t>(static_cast<const uint8_t*>(hit) - d);
    if (!block_at(d, s)) {
      ++s;
      continue;
    }
    const size_t p = s + 1;
    // Moved on before the checks, so each continue below resumes past the match: a pattern at 249
    // leads to 264.
    s += MLS_BLOCK_SIZE;
    if (p + MLS_SPAN_FROM_ANCHOR > n) continue;
    if (!day_ok(db, p + 6) || !day_ok(db, p + 10) || !day_ok(db, p + 29) || !day_ok(db, p + 33))
      continue;
    const int64_t anchor = static_cast<int64_t>(p);
    // The owner is the last record starting at or before the anchor. With offsets 1000 and 3000,
    // anchor 3250 gives i = 1 and distance 250. The binary search relies on ascending offsets.
    const auto after = std::upper_bound(record_offsets.begin(), record_offsets.end(), anchor);
    if (after == record_offsets.begin()) continue;
    const size_t i = static_cast<size_t>(after - record_offsets.begin()) - 1;
    const int64_t distance = anchor - record_offsets[i];
    if (distance < MLS_MIN_DISTANCE || distance > MLS_MAX_DISTANCE) continue;
    // An existing entry is left alone, which is how the first taken block wins.
    codes.try_emplace(ident(uids[i]), d[p + 1]);
  }
  return codes;
}

MlsCodes mls_contract_codes(gamesave::Save& save) {
  gamesave::SaveContext& context = save.context();
  const gamesave::PlayerRecords& records = context.player_records();
  gamesave::SectionHold game_db = context.section(gamesave::GAME_DB_SECTION);
  return mls_codes_in(game_db.bytes(), records.record_offsets, records.uids);
}

std::optional<std::string_view> mls_contract_label(int64_t code, bool plays_in_mls,
                                                   std::optional<int> age) {
  // This comes before the age rule, so code 11 outside MLS gives nothing even for a player of 23.
  if (!plays_in_mls && std::find(MLS_ONLY.begin(), MLS_ONLY.end(), code) != MLS_ONLY.end())
    return std::nullopt;
  // An unknown age falls through to the table and gets the ordinary designated player label.
  if (code == DESIGNATED_PLAYER && age && *age < YOUNG_DESIGNATED_BELOW)
    return "mls_young_designated_player";
  for (const auto& [c, label] : MLS_LABELS)
    if (c == code) return label;
  return std::nullopt;
}

}  // namespace qv::importer
