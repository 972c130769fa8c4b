// Positions 77-101 of a player row and the fill-ins that run on the whole
// row: team type and label, the peak CA (refused peaks are counted for the
// post-pass warning) and this season's totals once they are at hand (inline
// always; forked when the child's result came in during the pass). Rows
// filed before that get their season columns by rowid.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "common/json.hpp"
#include "common/record.hpp"
#include "importer/readers/team_records.hpp"
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {

namespace {

constexpr size_t UID_AT = col("uid");
constexpr size_t CA_AT = col("ca");
constexpr size_t PA_AT = col("pa");
constexpr size_t TEAM_AT = col("team_type");
constexpr size_t LABEL_AT = col("team_label");
constexpr size_t PEAK_AT = col("peak_ca");
constexpr size_t SEASON_AT = col("season_apps");
constexpr size_t POS_AT = col("pos_gk");

static_assert(LABEL_AT == TEAM_AT + 1 && col("season_rating") == SEASON_AT + 5);

// The familiarity columns are written straight from the positions record's
// fields, so its field order must be the columns' order.
template <size_t... I>
consteval bool position_fields_match(std::index_sequence<I...>) {
  return ((std::get<I>(gamesave::Positions::fields).name == POSITION_KEYS[I]) && ...);
}
static_assert(field_count<gamesave::Positions>() == POSITION_KEYS.size() &&
              position_fields_match(std::make_index_sequence<POSITION_KEYS.size()>{}));
static_assert(POS_AT + POSITION_KEYS.size() == PLAYER_COLUMNS.size());

json::Value figure_value(const Figure& f) {
  return std::visit([](auto x) { return json::Value(x); }, f);
}

// A numeric row value, or nothing for NULL (and anything not a number).
std::optional<double> number_at(const json::Value& v) {
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_double()) return v.as_double();
  return std::nullopt;
}

void fill_team(const RunState& run, const gamesave::PlayerRecord& p, PlayerRow& row) {
  const TeamRecord* record = nullptr;
  if (p.team_id) {
    const auto found = run.teams.find(*p.team_id);
    if (found != run.teams.end()) record = &found->second;
  }
  const gamesave::ClubRecord* owner = nullptr;
  if (p.team_club_uid) {
    const auto found = run.clubs.find(*p.team_club_uid);
    if (found != run.clubs.end()) owner = &found->second;
  }
  // An affiliate's player is shown under the owning club's name, whatever
  // the team record itself is called.
  std::optional<std::string> label;
  if (owner)
    label = owner->short_name.empty() ? owner->name : owner->short_name;
  else
    label = team_label(record);
  if (!record && (!label || label->empty())) return;
  row[TEAM_AT] = record ? json::Value(record->type) : json::Value();
  row[LABEL_AT] = std::move(label);
}

void fill_peak(RunState& run, const std::string& uid, PlayerRow& row) {
  const auto found = run.peaks.find(uid);
  const std::optional<double> ca = number_at(row[CA_AT]);
  if (found == run.peaks.end() || !ca) return;
  const int peak = found->second;
  const std::optional<double> pa = number_at(row[PA_AT]);
  // A PA of 0 or below is a range code, not a ceiling.
  const bool above_pa = pa && *pa > 0 && peak > *pa;
  if (peak >= *ca && !above_pa)
    row[PEAK_AT] = peak;
  else
    ++run.bad_peaks;
}

void fill_season(const RunState& run, const std::string& uid, PlayerRow& row) {
  const std::optional<SeasonRecord> record = run.season.find(uid);
  if (!record) return;
  const SeasonTotals t = season_totals(*record);
  row[SEASON_AT] = t.apps;
  row[SEASON_AT + 1] = t.starts;
  row[SEASON_AT + 2] = t.minutes;
  row[SEASON_AT + 3] = figure_value(t.goals);
  row[SEASON_AT + 4] = figure_value(t.assists);
  row[SEASON_AT + 5] = t.rating;
}

}  // namespace

void fill_team_columns(const RunState&, const gamesave::PlayerRecord& p, PlayerRow& row) {
  row[col("team_slot")] = p.team_slot;
  // Team, peak and season values come from the fill-ins.
  for (size_t i = TEAM_AT; i < POS_AT; ++i) row[i] = nullptr;
  // A player without a positions record keeps NULL familiarities rather
  // than ending the import.
  if (!p.positions) {
    for (size_t i = POS_AT; i < row.size(); ++i) row[i] = nullptr;
    return;
  }
  size_t at = POS_AT;
  for_each_field(*p.positions,
                 [&](std::string_view, const std::optional<int>& value) { row[at++] = value; });
}

void run_fill_ins(RunState& run, const gamesave::PlayerRecord& p, PlayerRow& row) {
  const std::string& uid = row[UID_AT].as_text();
  if (run.team_ok) fill_team(run, p, row);
  if (!run.peaks.empty()) fill_peak(run, uid, row);
  if (!run.season.empty()) fill_season(run, uid, row);
}

}  // namespace qv::importer::rows
