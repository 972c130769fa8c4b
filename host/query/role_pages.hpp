// The role searches answered from the kept attribute values
// (kept_attributes.hpp): a search whose conditions are a gender, a role's
// positions and its least score, ordered by the role's score (with or
// without stars) or by CA, takes its matches, total and page in memory
// instead of scoring every candidate's attributes JSON in SQL or making an
// index over the score on first use. Each score is worked out exactly as
// SQLite works out roles::sql_score's text: the same numbers (each literal
// of the text read by SQLite itself), the same operations in the same
// order, NULL where SQL's arithmetic gives NULL, and SQLite's rounding
// (scores::round1). The weights are read with the text they give, so a
// score always follows the weights in force; nothing is kept between
// searches but the attribute values. A player whose values are not all
// NULL or small integers, or conditions of any other shape, leave the
// search to SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/kept_attributes.hpp"
#include "host/query/player_query.hpp"

namespace qv::host::query {

struct PageIds;

// The players a role search keeps, in the kept table's order (the uid as
// an integer, then the rowid), each with the score that SQL gives him.
struct RoleMatches {
  struct Match {
    uint32_t at = 0;  // the position in the kept table
    bool has_score = false;
    double score = 0;
  };
  KeptAttributesPtr table;
  std::vector<Match> matches;
  // The score's SQL for the weights the scores were worked out with.
  std::string score_sql;
};

// Whether the memory path orders a page of this sort: the role's score
// (with or without stars) or CA (without), either way.
bool role_page_sort(const Sort& sort);

// The matches of the search when it has a role, is sorted as role_page_sort
// names, and its compiled conditions (`compiled`) equal those that `compile`
// gives for its gender and role alone; none otherwise, or when a candidate
// holds a value the scores here do not reproduce, or the CA order meets a
// CA that is not kept, or `sources` writes the score other than
// roles::sql_score does.
Result<std::optional<RoleMatches>> role_matches(
    qv::sqlite::Connection& db, const PlayerFilters& filters, const Sort& sort,
    const Compiled& compiled, const KeptAttributesPtr& table, const FilterSources& sources,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile);

// The page at `offset` of at most `limit` rowids in the sort's SQL order,
// with the total; none when a player of the page's star levels no longer
// reads (the caller pages as usual).
Result<std::optional<PageIds>> role_page(qv::sqlite::Connection& db, const Sort& sort,
                                         const RoleMatches& matches, uint32_t limit,
                                         uint32_t offset);

}  // namespace qv::host::query
