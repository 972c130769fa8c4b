// The finishing step, the last post-processing of a new snapshot: the sort
// indexes the search orders from, the statistics floor (meta stats_floor),
// the derived tables club_squads and nation_names, and the planner's
// statistics. Its statements commit one by one; running it again on the same
// file rebuilds the derived tables and leaves one copy of everything.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/import/import_event.hpp"

namespace qv::host::finishing {

// One of the eight sort indexes on players, its columns built from the
// search's own fragment texts so that its ORDER BY matches them.
struct SortIndexDefinition {
  std::string name;
  std::string columns;
  bool reads_derived = false;  // reads a column the derived step fills
};
std::vector<SortIndexDefinition> sort_indexes();
// Their CREATE statements, in that order.
std::string sort_index_batch();

// Called as each part of the step ends ("sort indexes", "stats_floor",
// "club_squads and nation_names", "ANALYZE"), for the benchmark's timings.
using StepDone = std::function<void(std::string_view step)>;

// Runs the whole step on `db` (read-write, taken over and closed before
// returning) with three "finishing" events, once the derived columns are
// written. Any SQLite failure ends it at once as a DATABASE error.
Result<void> finish(const import::EventContext& context, qv::sqlite::Connection db,
                    const StepDone& step_done = {});

// The same step in two parts that together leave the snapshot as `finish`
// does. The first reads none of the derived columns, so it may run while
// they are still being worked out (derived::fill runs it beside the value
// model): the sort indexes but the value order's, the default order's, the
// stats floor, the derived tables, and the statistics of everything so far.
// It emits no event: the import is "valuing" meanwhile.
// `read`, when given, holds the derived tables' rows as read_derived_tables
// read them from this file, which are then written instead of worked out
// again.
struct DerivedRows;
Result<void> finish_beside(qv::sqlite::Connection db, const StepDone& step_done = {},
                           const DerivedRows* read = nullptr);

// The rows of the derived tables, read on a connection of their own
// (read-only is enough): reading them beside the value model's own reading
// spares the writer that time later. In the order their queries give.
using Cell = std::variant<std::nullptr_t, int64_t, double, std::string, std::vector<unsigned char>>;
using TableRows = std::vector<std::vector<Cell>>;
struct DerivedRows {
  std::vector<TableRows> tables;  // club_squads, nation_names, gender_counts
};
Result<DerivedRows> read_derived_tables(qv::sqlite::Connection& db);
// One of them (counted from 0, below DERIVED_TABLE_COUNT), for reading them
// side by side on connections of their own.
inline constexpr size_t DERIVED_TABLE_COUNT = 3;
Result<TableRows> read_derived_table(qv::sqlite::Connection& db, size_t table);
// The second, once the derived columns are written: the value order's sort
// indexes and the filter columns' index, and the statistics of those and of
// the derived step's indexes, with the three "finishing" events.
// With `labels_finished`, finish_labels already ran: its part is left out.
Result<void> finish_after(const import::EventContext& context, qv::sqlite::Connection db,
                          const StepDone& step_done = {}, bool labels_finished = false);
// The part of finish_after that reads the labels and outlooks but not the
// estimates, for a writer that has them before the value model ends: the
// filter columns' index and the statistics of it and of the derived step's
// two indexes. On `db`, which stays open; no event.
Result<void> finish_labels(qv::sqlite::Connection& db, const StepDone& step_done = {});

}  // namespace qv::host::finishing
