// Each player's coming move: the agreed transfers and offers of transfer_man
// merged with the loan obligations of the contract chains into one move per
// player. An agreed move beats any offer; the clubs listed are those of the
// chosen kind on its earliest date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/package.hpp"
#include "gamesave/save.hpp"
#include "importer/readers/loan_obligations.hpp"
#include "importer/readers/transfer_offers.hpp"

namespace qv::importer {

// Club uid to the club's display label.
using ClubLabels = std::unordered_map<int64_t, std::string>;

struct FutureClub {
  int64_t club_uid = 0;
  std::optional<std::string> name;
  bool operator==(const FutureClub&) const = default;
};

struct FutureMove {
  std::string status;             // MOVE_JOINS or MOVE_OFFER
  std::vector<FutureClub> clubs;  // never empty, in order of first collection
  Date date;
  bool operator==(const FutureMove&) const = default;
};

// Player uid to his coming move.
using FutureMoves = std::unordered_map<int64_t, FutureMove>;

// Player uid to the club of his running contract (nothing without one).
using ContractClubs = std::unordered_map<int64_t, std::optional<int64_t>>;

// The merge itself: transfer-section moves after `clock` and not with the
// player's contract club, then every loan obligation as an agreed move.
// Names come from a non-empty label, else the club record's name.
FutureMoves merge_future_moves(const Date& clock, const ContractClubs& contract_clubs,
                               const std::vector<TransferMove>& offers,
                               const LoanObligations& loans, const ClubLabels& labels,
                               const gamesave::ClubIndex& clubs);

// What the moves need of a walk over the players, their records read as
// far as the contract: each player's contract club, and the players whose
// chains the loan reader must look at.
struct ContractWalk {
  // Player uid and contract club, in save order: a list rather than a map,
  // since only the few players with an offer are ever looked up.
  std::vector<std::pair<int64_t, std::optional<int64_t>>> contract_clubs;
  std::vector<LoanCandidate> candidates;
  // One player of the walk, in save order, on the save's game date.
  void add(const gamesave::PlayerRecord& player, const Date& clock);
};

// The moves of the open save; nothing at all when it has no game date. The
// errors of the offer and loan readers and of the package pass through.
FutureMoves future_terms(gamesave::Save& save, const ClubLabels& labels,
                         const gamesave::Package& package);
// The same from a walk of the save's players that the caller has made.
FutureMoves future_terms(gamesave::Save& save, const ClubLabels& labels,
                         const gamesave::Package& package, const ContractWalk& walk);

}  // namespace qv::importer
