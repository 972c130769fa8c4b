/*
 * Pairs record offsets with uids by index and picks one byte per record out of game_db, skipping
 * records that do not reach that far.
 */
#include "importer/readers/peak_ability.hpp"

#include <algorithm>

#include "importer/readers/value_coders.hpp"

namespace qv::importer {

std::unordered_map<std::string, int> peak_cas(gamesave::Save& save) {
  gamesave::SaveContext& context = save.context();
  const gamesave::PlayerRecords& records = context.player_records();
  std::unordered_map<std::string, int> result;
  const gamesave::SectionHold hold = context.section(gamesave::GAME_DB_SECTION);
  const gamesave::ByteView data = hold.bytes();
  // The lists may differ in length; entries without a partner are dropped.
  const size_t count = std::min(records.record_offsets.size(), records.uids.size());
  result.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const int64_t offset = records.record_offsets[i];
    // An offset before the section's start has no peak byte either.
    if (offset < 0) continue;
    const size_t at = static_cast<size_t>(offset);
    // At least 119 bytes must remain: in 1000 bytes, offset 881 reads byte 999 and 882 is skipped.
    if (at >= data.size() || data.size() - at <= PEAK_CA_OFFSET) continue;
    result[ident(records.uids[i])] = data[at + PEAK_CA_OFFSET];
  }
  return result;
}

std::optional<std::string> peak_outside_warning(size_t outside, size_t players) {
  // Integer division: below 100 players a single outside peak warns.
  if (outside <= players / 100) return std::nullopt;
  return "Peak CA outside CA to PA for " + std::to_string(outside) +
         " players; check the layout for this FM build";
}

}  // namespace qv::importer
