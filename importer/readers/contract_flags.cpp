/*
 * Reads listing flags and the weekly loyalty amount from a contract's undecoded values. The flag
 * readers share one lookup, so they agree on when there is nothing to report, and nothing stays
 * distinct from a flag that is 0.
 */
#include "importer/readers/contract_flags.hpp"

namespace qv::importer {

namespace {

std::optional<int64_t> tail_flags(const gamesave::ContractRecord* contract) {
  if (!contract) return std::nullopt;
  return contract->unknown.get("e39");
}

int bit(int64_t flags, int64_t mask) {
  // Yields 1 rather than the masked value: 66 & 64 is 64, which must be stored as 1.
  return (flags & mask) != 0 ? 1 : 0;
}

}  // namespace

Listing listing(const gamesave::ContractRecord* contract) {
  const auto flags = tail_flags(contract);
  if (!flags) return {};
  return {bit(*flags, TRANSFER_LISTED_BIT), bit(*flags, LOAN_LISTED_BIT)};
}

std::optional<int> loan_unavailable(const gamesave::ContractRecord* contract) {
  const auto flags = tail_flags(contract);
  if (!flags) return std::nullopt;
  return bit(*flags, LOAN_UNAVAILABLE_BIT);
}

std::optional<int64_t> loyalty_weekly(const gamesave::ContractRecord* contract) {
  if (!contract) return std::nullopt;
  const auto weekly = contract->unknown.get("e16");
  if (!weekly || *weekly == 0) return std::nullopt;
  return weekly;
}

}  // namespace qv::importer
