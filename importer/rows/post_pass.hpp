// What the pass does to the players table and its own warnings after the
// last row: the season columns in forked mode (also run during the pass,
// for the rows filed before the season result came), the MLS and A-League
// contract types, the held-back warnings and the peak check. Rows are
// addressed by rowid, which is the player's position in the pass counted
// from 1: the table starts empty and each player goes in once, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/sqlite.hpp"
#include "importer/readers/club_leagues.hpp"
#include "importer/readers/season_stats.hpp"
#include "importer/rows/run_state.hpp"
#include "importer/snapshot/row_context.hpp"

namespace qv::importer::rows {

// A player found in the MLS code map: rowid, code, the row's club_uid and age.
struct MlsRow {
  int64_t rowid = 0;
  int64_t code = 0;
  std::optional<std::string> club_uid;
  std::optional<int64_t> age;
};

std::string season_update_sql();

// The six season columns of every player of `basis` with totals in
// `season`, the k-th player's in rowid k + 1.
void update_season_columns(sqlite::Connection& db, const std::vector<StatBasis>& basis,
                           const SeasonByPlayer& season);

// contract_type of each listed player whose code gives a label; `leagues`
// tells which clubs play in MLS.
void update_mls_contract_types(sqlite::Connection& db, const std::vector<MlsRow>& mls_rows,
                               const ClubLeagues& leagues);

// Appends run.late_warnings[topic], when there is one.
void append_late_warning(RunState& run, std::string_view topic);

// "Peak CA outside CA to PA for ..." when peaks were read and more than
// total / 100 of them fell outside.
void check_peaks(RunState& run, int64_t total);

}  // namespace qv::importer::rows
