/*
 * Turns the raw section into moves in one forward pass. The scan finds a candidate by its two
 * anchor bytes, tests fixed bytes of the 64 that make up a record, then resolves person, team and
 * date; a candidate that fails is dropped and the search goes on. The entry point for an open save
 * gathers the lookups first and holds the section while the scan runs.
 */
#include "importer/readers/transfer_offers.hpp"

#include <cstring>

#include "gamesave/scan.hpp"
#include "importer/readers/packed.hpp"

namespace qv::importer {

std::optional<int64_t> offer_club_of(const gamesave::ClubIndex& clubs, int64_t team_id) {
  auto own = clubs.team_to_club.find(team_id);
  if (own == clubs.team_to_club.end()) return std::nullopt;
  auto affiliate = clubs.affiliate_team_to_club.find(team_id);
  if (affiliate != clubs.affiliate_team_to_club.end()) return affiliate->second.club_uid;
  return own->second.club_uid;
}

std::vector<TransferMove> scan_transfer_offers(gamesave::ByteView s, const PersonMap& persons,
                                               const gamesave::ClubIndex& clubs) {
  static constexpr uint8_t ANCHOR[2] = {0x14, 0x00};
  static constexpr uint8_t NO_LINK[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<TransferMove> out;
  size_t from = 0;  // the next record may start here
  while (true) {
    // A record starts one byte before its 14 00.
    const std::optional<size_t> hit = gamesave::find_bytes(s, ANCHOR, from + 1, s.size());
    if (!hit) break;
    // The search begins at from + 1, so a hit is at least 1 and h cannot wrap below 0.
    const size_t h = *hit - 1;
    // Anchors never overlap: a record at h + 1 or h + 2 is never examined.
    from = h + 3;
    // Every later record starts later still, so none of them fits either.
    if (s.size() - h < TM_RECORD_BYTES) break;
    const uint8_t* r = s.data() + h;
    // A rejected candidate uses up only three bytes, since from is already set; a real record that
    // starts inside its 64 bytes is still found.
    if (r[29] != TM_OPEN) continue;
    if (r[7] != 0 || r[12] != 0 || std::memcmp(r + 8, r + 13, 4) != 0 ||
        std::memcmp(r + 30, NO_LINK, 4) != 0) {
      continue;
    }
    std::string_view status;
    if (r[44] == TM_AGREED_TRANSFER) {
      status = MOVE_JOINS;
    } else if (r[44] == TM_OFFER_TYPES[0] || r[44] == TM_OFFER_TYPES[1]) {
      status = MOVE_OFFER;
    } else {
      continue;
    }
    const std::optional<int64_t> uid = persons.player(gamesave::read_u32(s, h + 3));
    const std::optional<int64_t> club = offer_club_of(clubs, gamesave::read_u32(s, h + 8));
    const std::optional<Date> date = fm_date(gamesave::read_u32(s, h + 60));
    if (!uid || !club || !date) continue;
    out.push_back(TransferMove{*uid, std::string(status), *club, *date});
  }
  return out;
}

std::vector<TransferMove> transfer_offers(gamesave::Save& save) {
  gamesave::SaveContext& context = save.context();
  const PersonMap persons(context.player_records());
  const gamesave::ClubIndex& clubs = context.club_index();
  // Entered last, so an error from the lookups above leaves no section held. The hold must last
  // until the scan returns, which reads its bytes.
  const gamesave::SectionHold hold = context.section(TRANSFER_SECTION);
  return scan_transfer_offers(hold.bytes(), persons, clubs);
}

}  // namespace qv::importer
