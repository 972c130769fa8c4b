// Loan obligations: a player on loan whose contract chain already holds an
// agreed permanent move to the borrowing club. The package locates and
// decodes the chain records; the move type and block bytes of each record
// are read here, since the decoded entry does not tell an agreed transfer
// from other later contracts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/date.hpp"
#include "gamesave/package.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

inline constexpr size_t MOVE_TYPE_AT = 30;
inline constexpr size_t BLOCK_AT = 42;
inline constexpr uint8_t TRANSFER_AGREED = 1;

struct LoanObligation {
  int64_t club_uid = 0;
  Date start;
  bool operator==(const LoanObligation&) const = default;
};

// Player uid to the agreed move; when several chain records qualify the last
// one wins.
using LoanObligations = std::unordered_map<int64_t, LoanObligation>;

// A player worth locating chain records for: on loan, with a decoded chain
// entry that has terms and starts after the clock. Players who are not come
// back as nothing.
struct LoanCandidate {
  int64_t uid = 0;
  int64_t club_uid = 0;  // the club that has him on loan
};
std::optional<LoanCandidate> loan_candidate(const gamesave::PlayerRecord& player,
                                            const Date& clock);

// A chain record is blockless unless its block marker is 1 and its block
// kind 1 to 8. ReadPastEndError when the record's bytes are not all there.
bool blockless(gamesave::ByteView game_db, size_t at);

// The obligations of the given candidates, in their order; `package` gives
// the contract layout and decoder. Nothing without a game date.
LoanObligations loan_obligations_of(gamesave::Save& save, const gamesave::Package& package,
                                    const std::vector<LoanCandidate>& candidates);

// The same for every player of the save.
LoanObligations loan_obligations(gamesave::Save& save, const gamesave::Package& package);

}  // namespace qv::importer
