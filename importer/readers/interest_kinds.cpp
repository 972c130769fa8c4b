/*
 * Scans transfer_man for club interest records and turns the ranks found there into a kind for
 * each pair of the interest map. split_interest first sets up a table of wanted players, fills in
 * their best ranks and first deal codes in one pass over the bytes, and only then settles kinds
 * and deals from that table. interest_split supplies its inputs from the open save, and
 * InterestSplit::kind answers for single pairs afterwards.
 */
#include "importer/readers/interest_kinds.hpp"

#include <cstring>
#include <exception>
#include <vector>

#include "gamesave/scan.hpp"
#include "importer/readers/transfer_offers.hpp"

namespace qv::importer {

namespace {

constexpr size_t RECORD_HEAD_BYTES = 62;
constexpr size_t ENTRY_BYTES = 28;
constexpr uint32_t MAX_ENTRIES = 64;

// Either byte pattern is enough. It reads up to r[43], so the caller must first make sure that a
// whole record head is there.
bool accepted_form(const uint8_t* r) {
  if (r[26] == 0x00 && r[27] == 0x80 && r[28] == 0xBF) return true;
  return r[36] == 0xFF && r[37] == 0x02 && r[42] == 0xFF && r[43] == 0x63;
}

std::optional<std::string_view> deal_type(uint8_t code) {
  for (const auto& [c, type] : INTEREST_DEALS) {
    if (c == code) return type;
  }
  return std::nullopt;
}

// Ranks stay below MAX_ENTRIES, so no real rank equals this value and narrowing one to 16 bits
// loses nothing.
constexpr uint16_t UNRANKED = 0xFFFF;

// What the scan learns about one player of the interest map.
struct Wanted {
  // Points into the caller's interest map, which must stay unchanged while the scan runs; best
  // matches this list by position.
  const std::vector<int64_t>* clubs = nullptr;
  std::vector<uint16_t> best;        // per club of the list: the smallest rank met
  std::optional<uint8_t> deal_code;  // his first entry's, in any record
};

}  // namespace

TeamClubs interest_team_clubs(const gamesave::ClubIndex& clubs) {
  TeamClubs out;
  out.reserve(clubs.team_to_club.size() + clubs.affiliate_team_to_club.size());
  for (const auto& [team, owner] : clubs.affiliate_team_to_club) out[team] = owner.club_uid;
  for (const auto& [team, owner] : clubs.team_to_club) out[team] = owner.club_uid;
  return out;
}

std::optional<std::string_view> InterestSplit::kind(int64_t player_uid, int64_t club_uid) const {
  auto it = kinds.find(player_uid);
  if (it == kinds.end()) return std::nullopt;
  for (const auto& [club, kind] : it->second) {
    if (club == club_uid) return kind;
  }
  return std::nullopt;
}

InterestSplit split_interest(gamesave::ByteView s, const InterestMap& interest,
                             const PersonMap& persons, const TeamClubs& team_clubs,
                             std::optional<int64_t> human_club) {
  // Only players of the interest map get kinds or deal types, so only their
  // entries are followed.
  std::unordered_map<int64_t, Wanted> wanted;
  wanted.reserve(interest.size());
  for (const auto& [player, clubs] : interest) {
    wanted.emplace(player, Wanted{&clubs, std::vector<uint16_t>(clubs.size(), UNRANKED), {}});
  }

  const uint8_t* b = s.data();
  const size_t size = s.size();
  for (size_t from = 0; from < size;) {
    const void* found = std::memchr(b + from, 0x0E, size - from);
    if (!found) break;
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - b);
    from = at + 1;  // candidates inside an accepted record are tested as well
    // Every later candidate lies later still, so none has room either.
    if (size - at < RECORD_HEAD_BYTES) break;
    const uint8_t* r = b + at;
    if (r[1] != 0x00) continue;
    auto team = team_clubs.find(gamesave::read_u32(s, at + 4));
    if (team == team_clubs.end()) continue;
    if (!accepted_form(r)) continue;
    const uint32_t n = gamesave::read_u32(s, at + 58);
    // Dividing the room left avoids multiplying an unchecked count: 100 bytes after the head hold
    // 100 / 28 = 3 entries, so a count of 4 is refused.
    if (n == 0 || n > MAX_ENTRIES || n > (size - at - RECORD_HEAD_BYTES) / ENTRY_BYTES) continue;
    const uint8_t* entries = r + RECORD_HEAD_BYTES;
    bool marked = true;
    // Every entry must carry the marker before any is used, so a chance match further up leaves no
    // partial ranks behind.
    for (uint32_t k = 0; k < n && marked; ++k) {
      marked = entries[k * ENTRY_BYTES] == 0x11 && entries[k * ENTRY_BYTES + 1] == 0x00;
    }
    if (!marked) continue;
    const int64_t club = team->second;
    for (uint32_t rank = 0; rank < n; ++rank) {
      const size_t e = at + RECORD_HEAD_BYTES + size_t{rank} * ENTRY_BYTES;
      // An unknown player still takes up his rank.
      const std::optional<int64_t> player = persons.player(gamesave::read_u32(s, e + 2));
      if (!player) continue;
      auto it = wanted.find(*player);
      if (it == wanted.end()) continue;
      Wanted& w = it->second;
      // The first entry in section order settles the code, even one without a deal type; later
      // entries do not replace it.
      if (!w.deal_code) w.deal_code = s[e + 6];
      // No early exit, because a club listed twice needs the rank in both places. Ranks 5 and then
      // 2 from two records leave 2.
      for (size_t i = 0; i < w.clubs->size(); ++i) {
        if ((*w.clubs)[i] == club && rank < w.best[i]) w.best[i] = static_cast<uint16_t>(rank);
      }
    }
  }

  InterestSplit out;
  out.kinds.reserve(wanted.size());
  for (const auto& [player, w] : wanted) {
    std::vector<std::pair<int64_t, std::string_view>> kinds;
    kinds.reserve(w.clubs->size());
    for (size_t i = 0; i < w.clubs->size(); ++i) {
      const int64_t club = (*w.clubs)[i];
      // Ranks 0 to 2 are active. A met rank of 3 or more is rumoured even for the human club,
      // which matters only for unranked pairs; without a human club that comparison is false.
      const bool active =
          w.best[i] != UNRANKED ? w.best[i] < INTEREST_ACTIVE_RANKS : club == human_club;
      kinds.emplace_back(club, active ? INTEREST_ACTIVE : INTEREST_RUMOURED);
    }
    out.kinds.emplace(player, std::move(kinds));
    // A player with no code, or one that INTEREST_DEALS lacks, keeps his kinds but gets no deal.
    if (w.deal_code) {
      if (auto type = deal_type(*w.deal_code)) out.deals.emplace(player, *type);
    }
  }
  return out;
}

InterestSplit interest_split(gamesave::Save& save, const InterestMap& interest) {
  gamesave::SaveContext& context = save.context();
  const PersonMap persons(context.player_records());
  const TeamClubs team_clubs = interest_team_clubs(context.club_index());
  const gamesave::SectionHold hold = context.section(TRANSFER_SECTION);
  std::optional<int64_t> human_club;
  try {
    const std::vector<gamesave::ManagedClub> managed = save.managed_clubs();
    // Only the first managed club counts as the human one.
    if (!managed.empty()) human_club = managed.front().club_uid;
  } catch (const std::exception&) {
    // No human club is a usable answer: unlisted pairs are then rumoured.
  }
  return split_interest(hold.bytes(), interest, persons, team_clubs, human_club);
}

}  // namespace qv::importer
