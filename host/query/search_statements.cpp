/*
 * Turns a player query into a WHERE text with its bound values, and into the ORDER BY texts that
 * go with it. The preparation runs in a fixed order on one connection: SQL functions and the CA
 * baseline first, then the copies in memory this query can use, then the compilation, which is
 * told which copies are ready. Parts of the filters are compiled again alone for the paths that
 * answer from memory. A copy that cannot be loaded is passed over and SQL does the work, while a
 * failed registration or compilation ends the search with its error.
 */
#include "host/query/search_statements.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/models/interest_kept.hpp"
#include "host/models/personality.hpp"
#include "host/query/attribute_pages.hpp"
#include "host/query/building_blocks.hpp"
#include "host/query/ca_baseline.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/sort_order.hpp"
#include "host/stats/vfm.hpp"

namespace qv::host::query {
namespace {

// False lets the order come from an index. With only ca_selective set, a ca sort gives false and a
// pa sort gives true; with both set, a ca sort and a pa sort on pa_original both give false.
bool bypass_for(const Sort& sort, const Compiled& compiled) {
  if (!compiled.ca_selective && !compiled.pa_selective) return false;
  if (sort.field == SortField::pa) return !(sort.pa_original && compiled.pa_selective);
  if (sort.field == SortField::ca) return !compiled.ca_selective;
  return true;
}

// The three inputs are independent and may all be set at once; no precedence between them is
// decided here.
RoleInputs role_inputs(const PlayerFilters& filters) {
  RoleInputs inputs;
  if (filters.xi_fit)
    inputs.xi_fit = RoleInputs::XiFit{filters.xi_fit->club_uid, filters.xi_fit->formation};
  inputs.value_for_money = filters.value_for_money.has_value();
  if (filters.role) inputs.role_id = filters.role->id;
  return inputs;
}

}  // namespace

// SQLite keeps registered functions and temp tables per connection, so the compiled SQL must be
// run on this same db.
Result<ScoredSearch> prepare_scored_search(qv::sqlite::Connection& db, const PlayerQuery& query,
                                           const std::optional<std::string>& game_date,
                                           const std::optional<interest::Target>& target,
                                           const userdata::UserSets& user_sets,
                                           const FilterSources& sources) {
  std::optional<interest::Target> target_copy;
  // The function takes its target by move, and the caller's target is still needed below for
  // scoring and compiling, so it gets a clone.
  if (target) target_copy = target->clone();
  if (Result<void> r = interest::register_function(db, std::move(target_copy), game_date); !r)
    return std::move(r).error();
  if (Result<void> r = personality::register_function(db); !r) return std::move(r).error();
  // Sorting by the change needs the baseline even when no filter mentions it.
  const bool reads_change =
      query.filters.ca_change.has_value() || query.sort.field == SortField::caChange;
  if (Result<void> r = load_ca_baseline(db, user_sets, reads_change); !r)
    return std::move(r).error();
  KeptForSearch kept;
  // A local copy, because its flags are raised one by one, each only after the function it stands
  // for has been registered. Raising one earlier could let the SQL name a function the connection
  // lacks.
  FilterSources with = sources;
  if (query.filters.ca_change && query.filters.ca_change->min) {
    // The least change read from the copy in memory; without one (a file
    // that needs SQL's own arithmetic) it reads the kept table.
    Result<KeptCaChangesPtr> changes = capture([&] { return keep_ca_changes(db); });
    if (changes && *changes) {
      if (Result<void> r = register_ca_change_function(db, *changes); !r)
        return std::move(r).error();
      with.ca_change_kept = true;
    }
  }
  if (wants_kept_table(query)) {
    // Without a kept table (no file, or an input of another type) the
    // search reads the players table as before.
    Result<std::optional<interest::KeptTable>> table = interest::kept_inputs(db);
    if (table) kept.table = std::move(*table);
  }
  // Scores need a target to be measured against, so without one the table may be kept but nothing
  // is scored.
  if (kept.table && target && wants_kept_scores(query)) {
    kept.scores = interest::score_kept(*kept.table, *target, game_date);
    if (Result<void> r = interest::register_kept_function(db, kept.scores); !r)
      return std::move(r).error();
    with.interest_kept = true;
  }
  // A key without an index does not count here; an unknown one is left for compile_filters to
  // refuse.
  const bool attribute_ranges = std::any_of(
      query.filters.attributes.begin(), query.filters.attributes.end(),
      [](const AttributeRange& range) { return attribute_index(range.key).has_value(); });
  if (attribute_ranges || kept_attribute_sort(query.sort)) {
    // Without kept values (no file, or JSON SQLite cannot read) the search
    // reads each row's attributes JSON as before.
    Result<std::optional<KeptAttributesPtr>> values = kept_attributes(db);
    if (values && *values) kept.attributes = std::move(**values);
  }
  // A sort alone keeps the values without registering the function, since only ranges call it from
  // the conditions.
  if (kept.attributes && attribute_ranges) {
    Result<bool> registered = register_attribute_function(db, kept.attributes);
    if (!registered) return std::move(registered).error();
    with.attributes_kept = *registered;
  }
  if (query.filters.text && !query.filters.text->empty()) {
    // Without kept names (no file, or a name LIKE reads its own way) the
    // name filter tests LIKE on every stored name as before.
    Result<std::optional<KeptNamesPtr>> names = kept_names(db);
    if (names && *names) with.names_kept = std::move(**names);
  }
  // These views point into the caller's game_date, which outlives the call.
  std::optional<std::string_view> date;
  if (game_date) date = *game_date;
  Result<Compiled> compiled = compile_filters(db, query.filters, date, target, user_sets, with);
  if (!compiled) return std::move(compiled).error();
  // kept is moved from here, so everything after this must go through out.kept.
  ScoredSearch out{std::move(*compiled), nullptr, std::move(kept), std::nullopt};
  // The filters compiled alone below find the same name's players.
  with.name_found = out.compiled.name_matches;
  if (out.kept.table && !query.filters.value_for_money) {
    std::optional<ApproachRule> approach;
    // Tells a search without an approach filter, where the rule is empty but fine, from one whose
    // rule could not be built. In the second case in_memory stays unset and the compiled SQL still
    // holds the condition.
    bool readable = true;
    if (query.filters.approach) {
      Result<ApproachRule> rule =
          capture([&] { return approach_rule(db, *query.filters.approach, date, target); });
      if (rule)
        approach = std::move(*rule);
      else
        readable = false;
    }
    if (readable)
      out.kept.in_memory =
          in_memory_filters(query.filters, out.compiled, approach, [&](const PlayerFilters& alone) {
            return compile_filters(db, alone, date, target, user_sets, with);
          });
  }
  if (wants_range_table(query)) {
    std::optional<RangesInMemory> ranges =
        ranges_in_memory(query.filters, out.compiled, [&](const PlayerFilters& alone) {
          return compile_filters(db, alone, date, target, user_sets, with);
        });
    // A table already kept above is reused. Otherwise kept_inputs is called only when the ranges
    // read the table.
    if (ranges && !out.kept.table) {
      if (range_reads_table(*ranges)) {
        Result<std::optional<interest::KeptTable>> table = interest::kept_inputs(db);
        if (table) out.kept.table = std::move(*table);
      } else {
        out.kept.table = interest::kept_inputs_if_read(db);
      }
    }
    // Ranges are handed back only together with a table, so a caller that finds ranges set can
    // rely on kept.table.
    if (out.kept.table) out.ranges = std::move(ranges);
  }
  // Value for money scores outside the compiled conditions, so its
  // searches never read them alone.
  if (reads_change && !query.filters.value_for_money)
    out.kept.ca_change_in_memory =
        ca_change_in_memory(query.filters, out.compiled, [&](const PlayerFilters& alone) {
          return compile_filters(db, alone, date, target, user_sets, with);
        });
  // Comes last because the scoring takes the finished WHERE text and its values. Any basis other
  // than "value" passes false.
  if (const std::optional<VfmFilter>& vfm = query.filters.value_for_money) {
    std::vector<vfm::Match> matches;
    Result<vfm::SearchScores> scored = vfm::prepare_search(
        db, out.compiled.where_sql, out.compiled.params, vfm->basis == "value", &matches);
    if (!scored) return std::move(scored).error();
    out.scores = std::move(*scored);
    out.kept.vfm_matches = std::move(matches);
  }
  return out;
}

// Does the whole preparation, scoring included, and hands back only the compiled part.
Result<Compiled> prepare_search(qv::sqlite::Connection& db, const PlayerQuery& query,
                                const std::optional<std::string>& game_date,
                                const std::optional<interest::Target>& target,
                                const userdata::UserSets& user_sets, const FilterSources& sources) {
  Result<ScoredSearch> scored =
      prepare_scored_search(db, query, game_date, target, user_sets, sources);
  if (!scored) return std::move(scored).error();
  return std::move(scored->compiled);
}

SearchOrder search_order(qv::sqlite::Connection& db, const PlayerFilters& filters, const Sort& sort,
                         const Compiled& compiled, const std::optional<interest::Target>& target,
                         const std::optional<std::string>& game_date,
                         const FilterSources& sources) {
  SearchOrder order;
  order.role_sql =
      role_sql_of(db, role_inputs(filters),
                  RoleSources{sources.xi_gain_sql, sources.role_by_id, sources.role_score_sql});
  std::optional<std::string_view> target_uid;
  if (target) target_uid = target->uid;
  std::optional<std::string_view> date;
  if (game_date) date = *game_date;
  order.release_sql = release_sql(buyer_nation(db, target_uid), date);
  // Probed on the column this sort reads, which for potential depends on pa_original.
  const bool no_nulls = !sort_column_has_nulls(db, sort.pa_original, sort.field);
  order.bypass = bypass_for(sort, compiled);
  // Both texts need role_sql and release_sql filled in first. They differ only in the bypass
  // argument, so they are built alike whenever bypass is true.
  order.page_order = order_by(sort, order.role_sql, order.release_sql, order.bypass, no_nulls);
  order.row_order = order_by(sort, order.role_sql, order.release_sql, true, no_nulls);
  return order;
}

// Both texts are pasted in as they stand, so values must stay behind markers, and neither may be
// empty or the statement will not parse. A limit of 50 with an offset of 100 gives the 101st to
// 150th row.
std::string page_statement_sql(std::string_view where_sql, std::string_view order_by,
                               uint32_t limit, uint32_t offset) {
  return fmt::format("SELECT rowid FROM players WHERE {} ORDER BY {} LIMIT {} OFFSET {}", where_sql,
                     order_by, limit, offset);
}

void bind_values(qv::sqlite::Statement& stmt, const std::vector<stats::SqlValue>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // SQLite numbers markers from 1, so values[0] goes to marker 1. A marker left without a value
    // would read as NULL.
    const int index = static_cast<int>(i + 1);
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            stmt.bind_null(index);
          else
            stmt.bind(index, value);
        },
        values[i]);
  }
}

// For reading only, not for running as SQL: text is printed unescaped. The type word tells an
// integer 20 from a real 20.
std::string debug_listing(const std::vector<stats::SqlValue>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            out += "null";
          else if constexpr (std::is_same_v<T, int64_t>)
            out += fmt::format("integer {}", value);
          else if constexpr (std::is_same_v<T, double>)
            out += fmt::format("real {}", value);
          else
            out += fmt::format("text '{}'", value);
        },
        values[i]);
  }
  return out + "]";
}

}  // namespace qv::host::query
