/*
 * Turns dated club moves and loan obligations into one upcoming move per player. future_terms
 * walks the players once, or takes a walk already made, to learn contract clubs and loan
 * candidates, then reads the offers and the loans of those candidates. merge_future_moves receives
 * all this as plain values, so the rules for filtering, ranking and naming stay apart from reading
 * the save. Without a game date both future_terms overloads return before touching players, offers
 * or loans.
 */
#include "importer/readers/future_moves.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace qv::importer {

namespace {

struct Collected {
  std::vector<std::pair<int64_t, Date>> joins;
  std::vector<std::pair<int64_t, Date>> offers;
};

std::optional<std::string> club_name(int64_t uid, const ClubLabels& labels,
                                     const gamesave::ClubIndex& clubs) {
  auto label = labels.find(uid);
  if (label != labels.end() && !label->second.empty()) return label->second;
  if (const gamesave::ClubRecord* club = clubs.club(uid)) return club->name;
  return std::nullopt;
}

}  // namespace

FutureMoves merge_future_moves(const Date& clock, const ContractClubs& contract_clubs,
                               const std::vector<TransferMove>& offers,
                               const LoanObligations& loans, const ClubLabels& labels,
                               const gamesave::ClubIndex& clubs) {
  std::unordered_map<int64_t, Collected> collected;
  for (const TransferMove& move : offers) {
    // Strictly later: a move dated on the game date itself is dropped.
    if (!(move.date > clock)) continue;
    auto contract = contract_clubs.find(move.player_uid);
    // A player without a contract maps to nullopt, which equals no club uid, so his moves pass
    // just like those of a player missing from the map.
    if (contract != contract_clubs.end() && contract->second == move.club_uid) continue;
    Collected& c = collected[move.player_uid];
    (move.status == MOVE_JOINS ? c.joins : c.offers).emplace_back(move.club_uid, move.date);
  }
  // Loans skip both filters above, so even a past start date counts. Being appended last, a loan's
  // club follows the agreed transfers' clubs when the dates tie.
  for (const auto& [uid, loan] : loans) {
    collected[uid].joins.emplace_back(loan.club_uid, loan.start);
  }

  FutureMoves out;
  out.reserve(collected.size());
  for (const auto& [uid, c] : collected) {
    const bool joins = !c.joins.empty();
    const auto& chosen = joins ? c.joins : c.offers;
    if (chosen.empty()) continue;
    FutureMove move{std::string(joins ? MOVE_JOINS : MOVE_OFFER), {}, chosen.front().second};
    // The earliest date must be settled before clubs are picked. Given 72 in September, then 71,
    // 73 and 71 in July, July wins, 72 drops out and the second 71 is skipped, leaving 71 and 73.
    for (const auto& [club, date] : chosen) move.date = std::min(move.date, date);
    for (const auto& [club, date] : chosen) {
      if (date != move.date) continue;
      const int64_t id = club;
      if (std::any_of(move.clubs.begin(), move.clubs.end(),
                      [&](const FutureClub& f) { return f.club_uid == id; })) {
        continue;
      }
      move.clubs.push_back(FutureClub{club, club_name(club, labels, clubs)});
    }
    out.emplace(uid, std::move(move));
  }
  return out;
}

void ContractWalk::add(const gamesave::PlayerRecord& player, const Date& clock) {
  contract_clubs.emplace_back(
      player.uid, player.contract ? player.contract->club_uid : std::optional<int64_t>());
  if (auto candidate = loan_candidate(player, clock)) candidates.push_back(*candidate);
}

FutureMoves future_terms(gamesave::Save& save, const ClubLabels& labels,
                         const gamesave::Package& package) {
  const std::optional<Date> clock = save.info().game_date;
  if (!clock) return {};
  // One pass over the players gives both the contract clubs and the players
  // whose chains the loan reader must look at; their records are read no
  // further than the contract, the last field either needs.
  ContractWalk walk;
  for (const gamesave::PlayerRecord& player : save.players_to_contract()) walk.add(player, *clock);
  return future_terms(save, labels, package, walk);
}

FutureMoves future_terms(gamesave::Save& save, const ClubLabels& labels,
                         const gamesave::Package& package, const ContractWalk& walk) {
  const std::optional<Date> clock = save.info().game_date;
  if (!clock) return {};
  const gamesave::ClubIndex& clubs = save.context().club_index();
  const std::vector<TransferMove> offers = transfer_offers(save);
  // Limits the lookup map to players with an offer, as the merge consults it only while going
  // through the offers.
  std::unordered_set<int64_t> offered;
  for (const TransferMove& move : offers) offered.insert(move.player_uid);
  ContractClubs contract_clubs;
  for (const auto& [uid, club] : walk.contract_clubs)
    if (offered.contains(uid)) contract_clubs[uid] = club;
  const LoanObligations loans = loan_obligations_of(save, package, walk.candidates);
  return merge_future_moves(*clock, contract_clubs, offers, loans, labels, clubs);
}

}  // namespace qv::importer
