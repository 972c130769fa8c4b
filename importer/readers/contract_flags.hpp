// Contract tail flags: values the save-reader package leaves undecoded in a
// contract record ("e39" listing flags, "e16" loyalty bonus) turned into the
// players columns transfer_listed, loan_listed, loan_unavailable and
// loyalty_weekly. Stateless; a missing contract or value gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "gamesave/records.hpp"

namespace qv::importer {

inline constexpr int64_t TRANSFER_LISTED_BIT = 1;
inline constexpr int64_t LOAN_LISTED_BIT = 2;
inline constexpr int64_t LOAN_UNAVAILABLE_BIT = 64;
static_assert(TRANSFER_LISTED_BIT == gamesave::TRANSFER_LISTED_BIT &&
              LOAN_LISTED_BIT == gamesave::LOAN_LISTED_BIT &&
              LOAN_UNAVAILABLE_BIT == gamesave::LOAN_UNAVAILABLE_BIT);

struct Listing {
  std::optional<int> transfer_listed;
  std::optional<int> loan_listed;
  bool operator==(const Listing&) const = default;
};

// Both flags 0 or 1, or both nothing when the contract or its "e39" is missing.
Listing listing(const gamesave::ContractRecord* contract);
// 0 or 1, or nothing as for listing.
std::optional<int> loan_unavailable(const gamesave::ContractRecord* contract);
// The loyalty bonus per week; nothing when missing or 0.
std::optional<int64_t> loyalty_weekly(const gamesave::ContractRecord* contract);

}  // namespace qv::importer
