/*
 * Finds players on loan whose contract chain already holds an agreed later move to the club
 * borrowing them. Decoded player records are first narrowed to candidates, so chain bytes are
 * located only for players who could qualify. For each candidate the package then finds the chain
 * records in game_db, and the decoded entry and the raw bytes of a record must both pass. Both
 * stages share one test of an entry against the save's game date, and without that date the result
 * is empty.
 */
#include "importer/readers/loan_obligations.hpp"

#include <algorithm>
#include <unordered_map>

#include "gamesave/errors.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/scan.hpp"

namespace qv::importer {

namespace {

constexpr uint8_t BLOCK_MARKER = 1;
constexpr uint8_t FIRST_BLOCK_KIND = 1;
constexpr uint8_t LAST_BLOCK_KIND = 8;

// The comparison is strict: with a clock of 2026-08-01, an entry starting that same day fails and
// one starting 2027-07-01 passes. A true result also guarantees that the start is set.
bool later_with_terms(const gamesave::ChainEntry& entry, const Date& clock) {
  return entry.has_terms && entry.start && *entry.start > clock;
}

}  // namespace

std::optional<LoanCandidate> loan_candidate(const gamesave::PlayerRecord& player,
                                            const Date& clock) {
  if (!player.contract || !player.loan_parent_club_uid) return std::nullopt;
  // A move needs a club to move to; a player playing for no club has none.
  if (!player.club_uid) return std::nullopt;
  const auto& chain = player.contract->chain;
  // The entry's club is not compared here, so a later contract with another club still makes a
  // candidate; loan_obligations_of narrows that down.
  if (!chain || std::none_of(chain->begin(), chain->end(), [&](const gamesave::ChainEntry& e) {
        return later_with_terms(e, clock);
      })) {
    return std::nullopt;
  }
  return LoanCandidate{player.uid, *player.club_uid};
}

bool blockless(gamesave::ByteView game_db, size_t at) {
  // The marker is the further of the two bytes, so once this read succeeds the kind byte before it
  // is present too.
  const uint8_t marker = gamesave::read_u8(game_db, at + BLOCK_AT + 1);
  const uint8_t kind = gamesave::read_u8(game_db, at + BLOCK_AT);
  return !(marker == BLOCK_MARKER && kind >= FIRST_BLOCK_KIND && kind <= LAST_BLOCK_KIND);
}

LoanObligations loan_obligations_of(gamesave::Save& save, const gamesave::Package& package,
                                    const std::vector<LoanCandidate>& candidates) {
  LoanObligations out;
  const gamesave::SaveInfo& info = save.info();
  // Checked before the package, so an undated save gives an empty result even when the package has
  // no contract reader.
  if (!info.game_date) return out;
  const Date clock = *info.game_date;
  if (!package.layouts || !package.contracts) {
    throw gamesave::AttributeError("the save-reader package has no contract reader");
  }
  gamesave::SaveContext& context = save.context();
  const gamesave::ContractLayout layout =
      package.layouts
          ->find_contract_layout(gamesave::GAME_DB_SECTION,
                                 info.section_schemas.find(gamesave::GAME_DB_SECTION), info.build)
          .layout;
  const gamesave::ContractDecoder decoder = package.contracts->build_contract_decoder(
      layout, &context.club_index(), info.game_date, "save");

  const gamesave::PlayerRecords& records = context.player_records();
  std::unordered_map<int64_t, size_t> position;
  position.reserve(records.uids.size());
  // If a uid occurs twice in the index, the later position replaces the earlier one.
  for (size_t i = 0; i < records.uids.size(); ++i) position[records.uids[i]] = i;

  // The hold must outlive the loop, because db is a view of the bytes it gives.
  const gamesave::SectionHold hold = context.section(gamesave::GAME_DB_SECTION);
  const gamesave::ByteView db = hold.bytes();
  const size_t n = records.record_offsets.size();
  for (const LoanCandidate& player : candidates) {
    auto found = position.find(player.uid);
    if (found == position.end()) continue;
    const size_t i = found->second;
    if (i >= n || i >= records.pindexes.size()) continue;
    const int64_t start = records.record_offsets[i];
    // A record ends where the next one starts, and the last ends with the section: offsets 100,
    // 300 and 500 in 700 bytes give 100-300, 300-500 and 500-700.
    const int64_t end = i + 1 < n ? records.record_offsets[i + 1] : static_cast<int64_t>(db.size());
    const std::optional<gamesave::ChainRecords> chain =
        decoder.find_chain_records(db, start, end, i + 1 == n, records.pindexes[i]);
    if (!chain) continue;
    // Positions and entries are paired by index; the shorter length keeps k inside both.
    const size_t pairs = std::min(chain->positions.size(), chain->entries.size());
    for (size_t k = 0; k < pairs; ++k) {
      const gamesave::ChainEntry& entry = chain->entries[k];
      if (entry.club_uid != player.club_uid || !later_with_terms(entry, clock)) continue;
      const int64_t at = chain->positions[k];
      // A negative position would wrap to a huge offset in the cast below.
      if (at < 0) continue;
      const size_t record = static_cast<size_t>(at);
      if (!blockless(db, record)) continue;
      if (gamesave::read_u8(db, record + MOVE_TYPE_AT) != TRANSFER_AGREED) continue;
      out[player.uid] = LoanObligation{player.club_uid, *entry.start};
    }
  }
  return out;
}

LoanObligations loan_obligations(gamesave::Save& save, const gamesave::Package& package) {
  std::vector<LoanCandidate> candidates;
  const std::optional<Date> clock = save.info().game_date;
  if (!clock) return {};
  for (const gamesave::PlayerRecord& player : save.players()) {
    if (auto candidate = loan_candidate(player, *clock)) candidates.push_back(*candidate);
  }
  return loan_obligations_of(save, package, candidates);
}

}  // namespace qv::importer
