/*
 * Derives release fees, the visible clause list and a pending renewal from one contract record.
 * The clause functions walk the stored clauses through clauses_of, which turns a missing contract
 * into an empty list, and clauses_json chains contract_clauses and clauses_value into text. Dates
 * that depend on a clause go through add_days, which rejects results outside the calendar range.
 * Nothing is kept between calls.
 */
#include "importer/readers/contract_terms.hpp"

#include <algorithm>

namespace qv::importer {

namespace {

using gamesave::ChainEntry;
using gamesave::Clause;
using gamesave::ContractRecord;

template <size_t N>
bool contains(const std::array<int64_t, N>& codes, const std::optional<int64_t>& code) {
  // A missing code is in no list, so such a clause is neither a release nor hidden, and it is
  // listed as "code_None".
  return code && std::find(codes.begin(), codes.end(), *code) != codes.end();
}

const std::optional<int64_t>& code_of(const Clause& clause) {
  return clause.kind.raw;
}

// A stored 0 counts as absent, so it can neither become a fee nor give an expiry on the start day.
bool has_value(const std::optional<int64_t>& v) {
  return v && *v != 0;
}

std::string clause_kind(const std::optional<int64_t>& code) {
  if (!code) return "code_None";
  for (const auto& [c, name] : CLAUSE_NAMES)
    if (c == *code) return std::string(name);
  // Codes without a name keep their number: 7 becomes "code_7".
  return "code_" + std::to_string(*code);
}

// start + days, or nothing when the result leaves years 1..9999 (the range
// the snapshot's ISO dates can hold); a save's parameter is not trusted.
std::optional<Date> add_days(const Date& start, int64_t days) {
  static const int64_t first = Date{1, 1, 1}.days_since_epoch();
  static const int64_t last = Date{9999, 12, 31}.days_since_epoch();
  const int64_t from = start.days_since_epoch();
  // Compares with the days left before each limit instead of adding first, since from + days could
  // overflow. From 9999-12-30 one day is left, so 1 is accepted and 2 gives nothing.
  if (days > 0 ? days > last - from : days < first - from) return std::nullopt;
  return Date::from_days_since_epoch(from + days);
}

const std::vector<Clause>& clauses_of(const ContractRecord* contract) {
  // Static, because the function returns a reference that must stay valid after the call.
  static const std::vector<Clause> none;
  return contract ? contract->clauses : none;
}

}  // namespace

ReleaseClause release_clause(const ContractRecord* contract) {
  ReleaseClause best;
  for (const Clause& clause : clauses_of(contract)) {
    if (!contains(ANY_CLUB_RELEASE, code_of(clause)) || !has_value(clause.value)) continue;
    // The strict comparison keeps the first of equal fees: with 500, 300, 300 the second clause
    // supplies both fee and parameter.
    if (!best.fee || *clause.value < *best.fee) best = {clause.value, clause.parameter};
  }
  return best;
}

std::optional<Date> release_expiry(const ContractRecord& contract, const Clause& clause) {
  if (!has_value(clause.parameter) || !contract.start) return std::nullopt;
  std::optional<Date> until = add_days(*contract.start, *clause.parameter);
  if (!until) return std::nullopt;
  // An expiry on the contract's last day still counts; a later one gives nothing.
  if (!contract.end || *until <= *contract.end) return until;
  return std::nullopt;
}

std::optional<std::vector<ClauseEntry>> contract_clauses(const ContractRecord* contract) {
  std::vector<ClauseEntry> entries;
  for (const Clause& clause : clauses_of(contract)) {
    const auto& code = code_of(clause);
    if (contains(HIDDEN_CLAUSES, code)) continue;
    ClauseEntry entry{clause_kind(code), clause.value, clause.parameter, std::nullopt};
    // The dereference needs no null check, because without a contract the loop has no clauses to
    // visit.
    if (contains(EXPIRING_RELEASES, code)) entry.until = release_expiry(*contract, clause);
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

json::Value clauses_value(const std::vector<ClauseEntry>& entries) {
  json::List list;
  list.reserve(entries.size());
  for (const ClauseEntry& e : entries) {
    json::Map m{{"kind", e.kind}, {"value", e.value}, {"parameter", e.parameter}};
    // The key is left out when there is no date, while value and parameter are written for every
    // entry.
    if (e.until) m.push_back("until", e.until->iso());
    list.emplace_back(std::move(m));
  }
  return list;
}

std::optional<std::string> clauses_json(const ContractRecord* contract) {
  auto entries = contract_clauses(contract);
  if (!entries) return std::nullopt;
  return json::write(clauses_value(*entries));
}

std::optional<ChainEntry> pending_offer(const ContractRecord* contract,
                                        const std::optional<Date>& game_date) {
  if (!contract || contract->kind || !game_date || !contract->chain) return std::nullopt;
  // Sorting pointers leaves the record's chain in its stored order.
  std::vector<const ChainEntry*> kept;
  for (const ChainEntry& entry : *contract->chain)
    if (entry.has_terms && entry.start) kept.push_back(&entry);
  if (kept.size() < 2) return std::nullopt;
  // Stable, so entries with the same start keep their stored order, which settles which one is
  // first and last.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const ChainEntry* a, const ChainEntry* b) { return *a->start < *b->start; });
  for (const ChainEntry* entry : kept)
    if (entry->club_uid != kept.front()->club_uid) return std::nullopt;
  const ChainEntry& first = *kept.front();
  const ChainEntry& last = *kept.back();
  // A contract that ends on the game date is still running.
  if (!first.end || *first.end < *game_date) return std::nullopt;
  // With entries 2023-07-01 to 2025-06-30 and 2025-07-01 to 2028-06-30, a record dated like the
  // second and a game date of 2025-03-01, the first entry is returned.
  if (contract->start != last.start || contract->end != last.end) return std::nullopt;
  return first;
}

ReleaseTerms release_terms(const ContractRecord* contract) {
  ReleaseTerms terms;
  for (const Clause& clause : clauses_of(contract)) {
    const auto& code = code_of(clause);
    // Unlike release_clause, which keeps the lowest fee, this keeps the last non-zero one in
    // stored order.
    if (code == FOREIGN_RELEASE && has_value(clause.value)) {
      terms.foreign = clause.value;
    } else if (code == DOMESTIC_RELEASE && has_value(clause.value)) {
      // A fee that replaces an earlier one brings its own last day or none.
      terms.domestic = clause.value;
      terms.domestic_until.reset();
      if (has_value(clause.parameter) && contract->start)
        terms.domestic_until = add_days(*contract->start, *clause.parameter);
    }
  }
  return terms;
}

}  // namespace qv::importer
