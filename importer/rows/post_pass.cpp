/*
 * Goes back over inserted players rows to set their season columns and contract types, and moves
 * warnings into the run's output list. Each of the two updates prepares one statement and reuses
 * it for its players, finding the row by number, so both rely on the rows having gone in in pass
 * order. They return before preparing anything when there is no season data or no listed player.
 */
#include "importer/rows/post_pass.hpp"

#include <array>
#include <unordered_set>
#include <variant>

#include "importer/readers/mls_contracts.hpp"
#include "importer/readers/peak_ability.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/row_layout.hpp"

namespace qv::importer::rows {
namespace {

constexpr size_t SEASON_AT = col("season_apps");
constexpr size_t SEASON_COLUMNS = 6;
// The update covers six neighbouring columns from SEASON_AT on, so a layout change that moves the
// last one stops the build.
static_assert(PLAYER_COLUMNS[SEASON_AT + SEASON_COLUMNS - 1] == "season_rating");

void bind_figure(sqlite::Statement& stmt, int index, const Figure& figure) {
  if (const auto* i = std::get_if<int64_t>(&figure))
    stmt.bind(index, *i);
  else
    stmt.bind(index, std::get<double>(figure));
}

}  // namespace

std::string season_update_sql() {
  std::string sql = "UPDATE players SET ";
  for (size_t i = 0; i < SEASON_COLUMNS; ++i) {
    if (i > 0) sql += ", ";
    sql += PLAYER_COLUMNS[SEASON_AT + i];
    sql += " = ?";
  }
  return sql + " WHERE rowid = ?";
}

void update_season_columns(sqlite::Connection& db, const std::vector<StatBasis>& basis,
                           const SeasonByPlayer& season) {
  if (season.empty()) return;
  sqlite::Statement stmt = db.prepare(season_update_sql());
  for (size_t k = 0; k < basis.size(); ++k) {
    const std::optional<SeasonRecord> record = season.find(basis[k].uid);
    if (!record) continue;
    const SeasonTotals t = season_totals(*record);
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    stmt.reset();
    stmt.bind(1, t.apps).bind(2, t.starts).bind(3, t.minutes);
    bind_figure(stmt, 4, t.goals);
    bind_figure(stmt, 5, t.assists);
    stmt.bind(6, t.rating);
    // The columns take parameters 1 to 6, so the rowid is the seventh; the first player, k = 0, is
    // row 1.
    stmt.bind(7, static_cast<int64_t>(k + 1));
    stmt.run();
  }
}

void update_mls_contract_types(sqlite::Connection& db, const std::vector<MlsRow>& mls_rows,
                               const ClubLeagues& leagues) {
  if (mls_rows.empty()) return;
  std::unordered_set<std::string> in_mls;
  for (const auto& [club, league] : leagues)
    if (league == MLS_LEAGUE) in_mls.insert(ident(club));

  sqlite::Statement stmt = db.prepare("UPDATE players SET contract_type = ? WHERE rowid = ?");
  for (const MlsRow& row : mls_rows) {
    std::optional<int> age;
    if (row.age) age = static_cast<int>(*row.age);
    // A row with no club counts as outside MLS, yet its code is still looked up.
    const bool plays_in_mls = row.club_uid && in_mls.contains(*row.club_uid);
    const std::optional<std::string_view> label = mls_contract_label(row.code, plays_in_mls, age);
    if (!label || label->empty()) continue;
    stmt.reset();
    stmt.bind(1, *label).bind(2, row.rowid);
    stmt.run();
  }
}

void append_late_warning(RunState& run, std::string_view topic) {
  const auto found = run.late_warnings.find(std::string(topic));
  if (found != run.late_warnings.end()) run.warnings_out.push_back(found->second);
}

void check_peaks(RunState& run, int64_t total) {
  // Counts of zero or less stop here, before the cast to size_t would turn a negative one into a
  // huge number.
  if (run.peaks.empty() || run.bad_peaks <= 0) return;
  if (auto text =
          peak_outside_warning(static_cast<size_t>(run.bad_peaks), static_cast<size_t>(total)))
    run.warnings_out.push_back(std::move(*text));
}

}  // namespace qv::importer::rows
