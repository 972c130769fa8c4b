/*
 * Answers searches on the change in ability with one page of rowids and the total number of
 * matches, mostly by walking players kept in memory in the wanted order. ca_change_in_memory comes
 * first: it decides whether the filter can be tested on the kept values alone, and both page
 * functions take its result. For any other filter, the page sorted by change marks the matches in
 * one SQL pass and walks the same order. If the kept values are absent or lack a matching player,
 * that page is read from a temporary table instead.
 */
#include "host/query/ca_change_pages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/query/player_search.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/search_statements.hpp"

namespace qv::host::query {
namespace {

using ChangePlayer = KeptCaChanges::Player;
using ChangeOrder = KeptCaChanges::Order;

// The kept values' answer to a gender and a least change, as SQLite reads
// them: a NULL gender or change never passes.
class ChangeTest {
 public:
  // The gender text is turned into its index once, so the test of each player compares small
  // numbers. A text that no kept player has leaves gender_ at NO_GENDER.
  ChangeTest(const CaChangeInMemory& filter, const KeptCaChanges& values) : filter_(filter) {
    if (filter.gender) {
      const auto known =
          std::find(values.gender_texts().begin(), values.gender_texts().end(), *filter.gender);
      if (known != values.gender_texts().end())
        gender_ = static_cast<uint8_t>(known - values.gender_texts().begin());
    }
  }
  bool passes(const ChangePlayer& p) const {
    // The first check stops an unknown gender from matching players who have NO_GENDER themselves.
    if (filter_.gender && (gender_ == KeptCaChanges::NO_GENDER || p.gender != gender_))
      return false;
    // Without a least change, players with no known change pass too; a least change of 0 already
    // leaves them out.
    return !filter_.min || (p.has_change && p.change >= *filter_.min);
  }

 private:
  // Held by reference, so the filter must outlive the test object.
  const CaChangeInMemory& filter_;
  uint8_t gender_ = KeptCaChanges::NO_GENDER;
};

// The page at `offset` of at most `limit` of the players along `order`
// that `passes` keeps, with their number.
template <typename Passes>
PageIds walk_changes(const std::vector<ChangePlayer>& order, const Passes& passes, uint32_t limit,
                     uint32_t offset) {
  PageIds page;
  for (const ChangePlayer& p : order) {
    if (!passes(p)) continue;
    // The walk goes on after the page is full because the total needs every match. With 5 matches,
    // limit 2 and offset 3, the fourth and fifth are taken and the total is 5; an offset past the
    // end gives an empty page with the right total.
    if (page.total >= offset && page.rowids.size() < limit) page.rowids.push_back(p.rowid);
    ++page.total;
  }
  return page;
}

PageIds in_memory_page(const std::vector<ChangePlayer>& order, const KeptCaChanges& values,
                       const CaChangeInMemory& filter, uint32_t limit, uint32_t offset) {
  const ChangeTest test(filter, values);
  return walk_changes(
      order, [&](const ChangePlayer& p) { return test.passes(p); }, limit, offset);
}

}  // namespace

std::optional<CaChangeInMemory> ca_change_in_memory(
    const PlayerFilters& filters, const Compiled& compiled,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile) {
  // Only these two filters are copied and compiled. If the result equals the full search's, no
  // other filter adds a condition, and the kept values can answer alone.
  PlayerFilters alone;
  alone.gender = filters.gender;
  alone.ca_change = filters.ca_change;
  if (!compiles_to(compile, alone, compiled)) return std::nullopt;
  CaChangeInMemory out;
  // All leaves the gender absent, so players with a NULL gender are not dropped.
  if (filters.gender != Gender::All) out.gender = std::string(name_of(filters.gender));
  if (filters.ca_change) out.min = filters.ca_change->min;
  return out;
}

Result<std::optional<PageIds>> ca_change_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                                   const Compiled& compiled, bool bypass,
                                                   const std::optional<CaChangeInMemory>& in_memory,
                                                   uint32_t limit, uint32_t offset) {
  // An empty optional is no error: it tells the caller that this route does not apply.
  if (sort.field != SortField::caChange || bypass) return std::optional<PageIds>();
  return capture([&]() -> std::optional<PageIds> {
    const bool ascending = sort.direction == Direction::asc;
    if (const KeptCaChangesPtr values = keep_ca_changes(db)) {
      const std::vector<ChangePlayer>& order =
          values->in_order(ascending ? ChangeOrder::change_asc : ChangeOrder::change_desc);
      if (in_memory) return in_memory_page(order, *values, *in_memory, limit, offset);
      // Any other filter: its matches in one pass, then the walk.
      std::vector<bool> matched(values->players().size());
      qv::sqlite::Statement stmt =
          db.prepare(fmt::format("SELECT rowid FROM players WHERE {}", compiled.where_sql));
      bind_values(stmt, compiled.params);
      bool whole = true;
      while (stmt.step()) {
        const ChangePlayer* p = values->find(stmt.column_int(0));
        // A match missing from the kept values would be left out of both page and total, so the
        // marks are abandoned and the table below answers.
        if (!p) {
          whole = false;
          break;
        }
        matched[p->at] = true;
      }
      if (whole)
        return walk_changes(
            order, [&](const ChangePlayer& p) { return matched[p.at]; }, limit, offset);
    }
    // The order of CA_CHANGE_SQL's key (NULLs last both ways), then the uid.
    keep_ca_change_order(db, ascending);
    // SQLite ranks NULL lowest, so descending order already puts it last and only ascending needs
    // the IS NULL term. The uid settles ties, which keeps players from moving between pages.
    const std::string order =
        !ascending
            ? std::string("ca_change_value DESC, ca_change_uid ASC")
            : std::string("(ca_change_value) IS NULL, ca_change_value ASC, ca_change_uid ASC");
    PageIds page;
    // The page statement stops at its limit, so the total needs a count of its own.
    page.total = match_count(db, compiled);
    qv::sqlite::Statement stmt = db.prepare(fmt::format(
        "SELECT ca_change_player FROM temp.ca_change_kept WHERE EXISTS (SELECT 1 FROM players "
        "WHERE players.rowid = ca_change_player AND ({})) ORDER BY {} LIMIT {} OFFSET {}",
        compiled.where_sql, order, limit, offset));
    bind_values(stmt, compiled.params);
    while (stmt.step()) page.rowids.push_back(stmt.column_int(0));
    return page;
  });
}

std::optional<PageIds> ca_change_default_page(qv::sqlite::Connection& db,
                                              const std::optional<CaChangeInMemory>& in_memory,
                                              uint32_t limit, uint32_t offset) {
  // Each refusal here gives nothing rather than an error, so the caller must be ready to find the
  // page another way.
  if (!in_memory || !in_memory->min) return std::nullopt;
  const KeptCaChangesPtr values = kept_ca_change_values(db);
  if (!values || !values->plain_ca()) return std::nullopt;
  return in_memory_page(values->in_order(ChangeOrder::default_order), *values, *in_memory, limit,
                        offset);
}

}  // namespace qv::host::query
