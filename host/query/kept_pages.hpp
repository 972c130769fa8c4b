// Pages picked from the matching set in memory. A search whose filters are
// costly to test row by row (interest, the change in ability, value for
// money, the approach filter), or whose order is a target's interest, would
// otherwise count its matches in one pass and walk its order in a second,
// or sort every match in SQL. Here the matches are read in one pass with
// their keys, the total is their number, and the page is the matches that
// come first: in the default order (CA high to low, then the uid as an
// integer), or in the interest order worked out from the target's kept
// scores (interest::kept_inputs), which ends with that same default order,
// as the SQL order does. A value-for-money search has read its matches
// already to score them: its total and page come from those, in the default
// order or by the score (then the uid as an integer). A search whose
// conditions are only a gender, a target's own players left out, an
// interest filter and the approach filter (the players list with Recruiting
// for set) reads no SQL for its pages at all: the kept table answers them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest_kept.hpp"
#include "host/query/approach.hpp"
#include "host/query/ca_change_pages.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/kept_attributes.hpp"
#include "host/query/player_query.hpp"
#include "host/query/role_pages.hpp"
#include "host/stats/vfm.hpp"

namespace qv::host::query {

struct PageIds;

// What a search has kept for its pages: the snapshot's table, the
// target's scores when the search reads interest, and with a value-for-money
// filter every match its scoring read (with their scores).
struct KeptForSearch {
  std::optional<interest::KeptTable> table;
  interest::KeptScoresPtr scores;
  std::optional<std::vector<vfm::Match>> vfm_matches;
  // Every player's attribute values, when the search sorts or filters by
  // an attribute.
  KeptAttributesPtr attributes;
  // Set when the search's compiled conditions are exactly those of a
  // gender, the target's own players left out, an interest filter and the
  // approach filter, which the kept table answers without SQL.
  struct InMemory {
    std::optional<std::string> gender;
    std::optional<std::string> left_out_club;
    bool keep_loaned_out = true;
    std::optional<InterestFilter> interest;
    std::optional<ApproachRule> approach;
  };
  std::optional<InMemory> in_memory;
  // Set when they are exactly a gender and a change in ability, which the
  // kept changes answer without SQL.
  std::optional<CaChangeInMemory> ca_change_in_memory;
  // Set when they are exactly a gender and a role (with its least score),
  // ordered by the role's score or CA: the matches scored from the kept
  // attribute values.
  std::optional<RoleMatches> role;
};

// The in-memory form of the search's filters when its compiled conditions
// (`compiled`) equal those that `compile` gives for its gender, target,
// interest and approach filters alone (`approach` the approach filter's
// rule, when it has one); none otherwise.
std::optional<KeptForSearch::InMemory> in_memory_filters(
    const PlayerFilters& filters, const Compiled& compiled,
    const std::optional<ApproachRule>& approach,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile);

// Whether a search reads interest in its filters or its order, so that its
// target's scores are worked out.
bool wants_kept_scores(const PlayerQuery& query);
// Whether it can use the kept table: for those scores, or for a target's
// or the approach filter's search in the default order.
bool wants_kept_table(const PlayerQuery& query);

// The page from memory when the search's role matches are kept, when the sort is by a target's
// interest (without stars) and the scores are kept, by the value-for-money score with the matches
// kept, by an attribute with its values kept, or the default order over a costly filter with the
// table kept; none otherwise, and the caller pages as usual.
Result<std::optional<PageIds>> kept_page(qv::sqlite::Connection& db, const PlayerQuery& query,
                                         const Sort& sort, const Compiled& compiled,
                                         const KeptForSearch& kept);

}  // namespace qv::host::query
