// The whole result of a player search as CSV text: a header line, then one
// line per matching player in the search's own order, with the columns the
// query asks for. The rows come from one ordered pass over the matching row
// ids, read and written 500 at a time, so the text is that of paging the
// search from offset 0 in pages of 500 while the time per line stays flat
// and memory holds one page however many players match.
//
// Callers run it on the active snapshot's connection inside the
// active-snapshot access, like the search itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/interest.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/csv_writer.hpp"
#include "host/query/page_rows.hpp"
#include "host/query/player_query.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

inline constexpr uint32_t CSV_PAGE_SIZE = 500;

// How far an export has come: player lines written, and the search's total.
struct CsvProgress {
  uint64_t lines = 0;
  int64_t total = 0;
};
// Told after every page; a search that matches nobody tells 0 of 0 once.
using CsvProgressFn = std::function<void(const CsvProgress&)>;

// The columns of one export beyond the 36 fixed ones.
struct CsvColumns {
  bool stars = false;        // the query's sort asks for stars
  bool hide_hidden = false;  // the feet as words
  std::vector<std::string> attributes;
  std::vector<std::string> stats;  // the known keys of the query's list, in its order
};

CsvColumns csv_columns(const PlayerQuery& query, bool hide_hidden);

// The header line and one player's line, each ending with a line feed.
std::string csv_header(const CsvColumns& columns);
std::string csv_line(const PlayerRow& row, const CsvColumns& columns);

// One cell made safe for CSV: a text that a spreadsheet would take for a
// formula gets a leading quote and is quoted; a text with a line break, a
// double quote or a comma is quoted, its double quotes doubled.
std::string csv_cell(std::string_view text);

// Writes the header, then every matching player; gives the count of player
// lines. The query's own offset and limit are not used. An error of the
// search ends the export after the header; a failed write ends it with the
// writer's File error. Changes nothing in the snapshot.
Result<uint64_t> export_csv(qv::sqlite::Connection& db, const PlayerQuery& query,
                            const std::optional<std::string>& game_date,
                            const std::optional<interest::Target>& target,
                            const userdata::UserSets& user_sets, bool hide_hidden,
                            CsvWriter& writer, const CsvProgressFn& progress = {},
                            const FilterSources& sources = {});

}  // namespace qv::host::query
