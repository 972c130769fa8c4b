/*
 * Defines the statistics as one constant table and derives from it the SQL expressions, JSON
 * catalogue, display text and default selections per position. A definition names columns and a
 * kind; sql_value turns that into an SQL expression meant to agree with what Line::value computes
 * in memory, so a rule changed here must be changed there too. row_sql wraps the expression with
 * the minutes floor and the partial-season test. The position sets refer to definitions by key,
 * and a position code with no row of its own falls back to the striker set.
 */
#include "host/stats/stat_defs.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "host/base/fragments.hpp"

namespace qv::host::stats {

namespace {

using Cols = std::array<std::string_view, 1>;

// Column lists the definitions point into; static storage for the spans.
constexpr Cols GOALS = {"goals"};
constexpr Cols NPXG = {"non_penalty_expected_goals"};
constexpr Cols SHOTS = {"shots"};
constexpr Cols SHOTS_ON_TARGET = {"shots_on_target"};
constexpr Cols XA = {"expected_assists"};
constexpr Cols ASSISTS = {"assists"};
constexpr Cols KEY_PASSES = {"key_passes"};
constexpr Cols CHANCES = {"clear_cut_chances_created"};
constexpr Cols CROSSES = {"crosses_completed"};
constexpr Cols DRIBBLES = {"dribbles"};
constexpr Cols PASSES = {"passes_completed"};
constexpr Cols PROGRESSIVE = {"progressive_passes"};
constexpr Cols INTERCEPTIONS = {"interceptions"};
constexpr Cols TACKLES = {"tackles_completed"};
constexpr Cols POSSESSION_WON = {"possession_won"};
constexpr Cols HEADERS = {"headers_won"};
constexpr Cols BLOCKS = {"blocks"};
constexpr Cols CLEARANCES = {"clearances"};
constexpr Cols SPRINTS = {"high_intensity_sprints"};
constexpr Cols POSSESSION_LOST = {"possession_lost"};
constexpr Cols FOULS = {"fouls_made"};
// Both colours weigh the same: 4 yellow and 1 red count as 5 cards.
constexpr std::array<std::string_view, 2> CARDS = {"yellow_cards", "red_cards"};
constexpr Cols OFFSIDES = {"offsides"};
// The three kinds of save add up to one total, which both save_rate and saves use.
constexpr std::array<std::string_view, 3> SAVES = {"saves_held", "saves_parried", "saves_tipped"};
constexpr Cols XG_PREVENTED = {"expected_goals_prevented"};
constexpr Cols CONCEDED = {"goals_allowed"};

constexpr Group SH = Group::shooting, CR = Group::creating, PA = Group::passing,
                DE = Group::defending, RU = Group::running, GK = Group::goalkeeping;

}  // namespace

// Each row gives key, label, kind, group and whether a lower value is better. In Percentage and
// Ratio the leading number is the least denominator that yields a value, so conversion needs 3
// shots. The order here is the order of the catalogue. A column named here must also be in
// LINE_COLUMNS, or computing the statistic over a Line aborts.
const std::array<StatDef, STAT_COUNT> STAT_DEFS = {{
    {"goals", "Goals", Per90{GOALS}, SH, false},
    {"npxg", "Non-penalty xG", Per90{NPXG}, SH, false},
    {"shots", "Shots", Per90{SHOTS}, SH, false},
    {"shot_accuracy", "Shots on target", Percentage{3, SHOTS_ON_TARGET, "shots"}, SH, false},
    {"conversion", "Shots scored", Percentage{3, GOALS, "shots"}, SH, false},
    {"xg_per_shot", "xG per shot", Ratio{3, "non_penalty_expected_goals", "shots"}, SH, false},
    {"xa", "Expected assists (xA)", Per90{XA}, CR, false},
    {"assists", "Assists", Per90{ASSISTS}, CR, false},
    {"key_passes", "Key passes", Per90{KEY_PASSES}, CR, false},
    {"chances", "Clear-cut chances made", Per90{CHANCES}, CR, false},
    {"crosses", "Crosses completed", Per90{CROSSES}, CR, false},
    {"cross_accuracy", "Cross completion", Percentage{3, CROSSES, "crosses_attempted"}, CR, false},
    {"dribbles", "Dribbles", Per90{DRIBBLES}, CR, false},
    {"pass_accuracy", "Pass completion", Percentage{20, PASSES, "passes_attempted"}, PA, false},
    {"progressive_passes", "Progressive passes", Per90{PROGRESSIVE}, PA, false},
    {"passes", "Passes completed", Per90{PASSES}, PA, false},
    {"interceptions", "Interceptions", Per90{INTERCEPTIONS}, DE, false},
    {"tackles", "Tackles won", Per90{TACKLES}, DE, false},
    {"tackle_success", "Tackle success", Percentage{3, TACKLES, "tackles_attempted"}, DE, false},
    {"possession_won", "Possession won", Per90{POSSESSION_WON}, DE, false},
    {"headers", "Headers won", Per90{HEADERS}, DE, false},
    {"header_success", "Header success", Percentage{3, HEADERS, "aerial_challenges_attempted"}, DE,
     false},
    {"blocks", "Blocks", Per90{BLOCKS}, DE, false},
    {"clearances", "Clearances", Per90{CLEARANCES}, DE, false},
    {"sprints", "Sprints", Per90{SPRINTS}, RU, false},
    {"possession_lost", "Losing the ball", Per90{POSSESSION_LOST}, RU, true},
    {"fouls", "Fouls", Per90{FOULS}, RU, true},
    {"cards", "Cards", Per90{CARDS}, RU, true},
    {"offsides", "Offsides", Per90{OFFSIDES}, RU, true},
    {"save_rate", "Saves made", Percentage{5, SAVES, "shots_on_target_faced"}, GK, false},
    {"saves", "Saves", Per90{SAVES}, GK, false},
    {"xg_prevented", "xG prevented", Per90{XG_PREVENTED}, GK, false},
    {"conceded", "Goals conceded", Per90{CONCEDED}, GK, true},
    {"clean_sheets", "Clean sheets per game", PerGame{"clean_sheets"}, GK, false},
}};

// The enumerator's number is the index, so the names must follow the numbering of Group. A new
// group needs an entry here and in group_display.
std::string_view group_json(Group group) {
  static constexpr std::array<std::string_view, 6> names = {"shooting",  "creating", "passing",
                                                            "defending", "running",  "goalkeeping"};
  return names[static_cast<size_t>(group)];
}

std::string_view group_display(Group group) {
  static constexpr std::array<std::string_view, 6> labels = {
      "Shooting", "Creating", "Passing", "Defending", "Running and discipline", "Goalkeeping"};
  return labels[static_cast<size_t>(group)];
}

// Found by nlohmann's argument-dependent lookup, so a Group is written as its name and not as a
// number that would change with the enum.
void to_json(nlohmann::ordered_json& out, Group group) {
  out = group_json(group);
}

// Exact, case-sensitive match by linear search. The pointer leads into STAT_DEFS and stays valid
// for the life of the program; an unknown key gives nullptr, which callers must test.
const StatDef* stat(std::string_view key) {
  for (const StatDef& def : STAT_DEFS)
    if (def.key == key) return &def;
  return nullptr;
}

bool is_stat_key(std::string_view key) {
  return stat(key) != nullptr;
}

// The SQL counterpart of Line::sum, for at least one column: NULL only when every column is NULL.
// For yellow_cards and red_cards under alias s, the ELSE branch is coalesce(s.yellow_cards, 0) +
// coalesce(s.red_cards, 0). A plain sum would turn NULL as soon as one of them is.
std::string sum_sql(std::span<const std::string_view> columns, std::string_view alias) {
  if (columns.size() == 1) return fmt::format("{}.{}", alias, columns[0]);
  std::string nulls, terms;
  for (std::string_view c : columns) {
    if (!nulls.empty()) {
      nulls += " AND ";
      terms += " + ";
    }
    nulls += fmt::format("{}.{} IS NULL", alias, c);
    terms += fmt::format("coalesce({}.{}, 0)", alias, c);
  }
  return fmt::format("(CASE WHEN {} THEN NULL ELSE {} END)", nulls, terms);
}

namespace {

// Minimums are whole numbers: written without a decimal point.
std::string number_text(double value) {
  // The cast cuts a fraction off, so a minimum of 2.5 would become 2 here while Line::value still
  // compared with 2.5.
  return fmt::format("{}", static_cast<int64_t>(value));
}

}  // namespace

// The CASE expressions have no ELSE, so an undefined value is NULL, just as Line::value returns
// none. The outer parentheses let the text stand inside a larger expression.
std::string sql_value(const StatDef& def, std::string_view alias) {
  struct Visit {
    std::string_view a;
    // A NULL in minutes fails the test as well and gives NULL. The factor 90.0 makes the
    // arithmetic floating-point: 5 goals in 900 minutes give 0.5.
    std::string operator()(const Per90& k) const {
      return fmt::format("(CASE WHEN {0}.minutes > 0 THEN {1} * 90.0 / {0}.minutes END)", a,
                         sum_sql(k.columns, a));
    }
    // For shot_accuracy and alias s this gives (CASE WHEN s.shots >= 3 THEN 100.0 *
    // s.shots_on_target / s.shots END); 6 of 15 shots is 40.
    std::string operator()(const Percentage& k) const {
      return fmt::format("(CASE WHEN {0}.{1} >= {2} THEN 100.0 * {3} / {0}.{1} END)", a,
                         k.denominator, number_text(k.min), sum_sql(k.columns, a));
    }
    // Multiplying by 1.0 avoids integer division, in which 3 / 4 would be 0.
    std::string operator()(const Ratio& k) const {
      return fmt::format("(CASE WHEN {0}.{1} >= {2} THEN {0}.{3} * 1.0 / {0}.{1} END)", a,
                         k.denominator, number_text(k.min), k.numerator);
    }
    std::string operator()(const PerGame& k) const {
      return fmt::format("(CASE WHEN {0}.apps > 0 THEN {0}.{1} * 1.0 / {0}.apps END)", a, k.column);
    }
  };
  return std::visit(Visit{alias}, def.kind);
}

// SQL form of is_partial; the numbers 3 and 40 appear in both and must stay equal.
std::string partial_sql(std::string_view alias) {
  return fmt::format("({0}.starts >= 3 AND {0}.minutes < 40 * {0}.starts)", alias);
}

// A scalar subquery tied to the outer query's players table, which must therefore go by that name
// and not an alias. It gives NULL when the player has no row, is below the floor or has a partial
// season. NULL starts exclude the row too, because the negated test is then NULL and not true.
std::string row_sql(const StatDef& def) {
  return fmt::format(
      "(SELECT {} FROM player_stats s WHERE s.uid = players.uid AND s.minutes >= {} AND NOT {})",
      sql_value(def, "s"), query::STATS_FLOOR_SQL, partial_sql("s"));
}

// True when a player with three or more starts has under 40 minutes per start: 10 starts with 350
// minutes is partial, with 400 it is not. Fewer than three starts never count as partial.
bool is_partial(int64_t starts, int64_t minutes) {
  return starts >= 3 && minutes < 40 * starts;
}

namespace {

using Keys = std::span<const std::string_view>;

// Entries are keys of STAT_DEFS, not column names, and the compiler does not check them against
// the table. The same holds for the sets below. default_set hands them out in this order.
constexpr std::array<std::string_view, 9> GK_SET = {
    "save_rate",     "saves",  "xg_prevented",       "conceded",      "clean_sheets",
    "pass_accuracy", "passes", "progressive_passes", "possession_won"};
constexpr std::array<std::string_view, 18> CB_SET = {"xa",
                                                     "key_passes",
                                                     "dribbles",
                                                     "pass_accuracy",
                                                     "progressive_passes",
                                                     "passes",
                                                     "interceptions",
                                                     "tackles",
                                                     "tackle_success",
                                                     "possession_won",
                                                     "headers",
                                                     "header_success",
                                                     "blocks",
                                                     "clearances",
                                                     "sprints",
                                                     "possession_lost",
                                                     "fouls",
                                                     "cards"};
// Compared with CB_SET, chances and the two crossing statistics take the place of headers,
// clearances and cards.
constexpr std::array<std::string_view, 18> FB_SET = {"xa",
                                                     "key_passes",
                                                     "chances",
                                                     "crosses",
                                                     "cross_accuracy",
                                                     "dribbles",
                                                     "pass_accuracy",
                                                     "progressive_passes",
                                                     "passes",
                                                     "interceptions",
                                                     "tackles",
                                                     "tackle_success",
                                                     "possession_won",
                                                     "header_success",
                                                     "blocks",
                                                     "sprints",
                                                     "possession_lost",
                                                     "fouls"};
constexpr std::array<std::string_view, 18> DM_SET = {"npxg",
                                                     "shots",
                                                     "xa",
                                                     "key_passes",
                                                     "dribbles",
                                                     "pass_accuracy",
                                                     "progressive_passes",
                                                     "passes",
                                                     "interceptions",
                                                     "tackles",
                                                     "tackle_success",
                                                     "possession_won",
                                                     "header_success",
                                                     "blocks",
                                                     "sprints",
                                                     "possession_lost",
                                                     "fouls",
                                                     "cards"};
constexpr std::array<std::string_view, 18> CM_SET = {"goals",
                                                     "npxg",
                                                     "shots",
                                                     "xa",
                                                     "key_passes",
                                                     "chances",
                                                     "dribbles",
                                                     "pass_accuracy",
                                                     "progressive_passes",
                                                     "passes",
                                                     "interceptions",
                                                     "tackles",
                                                     "possession_won",
                                                     "header_success",
                                                     "sprints",
                                                     "possession_lost",
                                                     "fouls",
                                                     "cards"};
// Used for two position codes, AM and W, so a change here reaches both.
constexpr std::array<std::string_view, 18> AM_SET = {"goals",
                                                     "npxg",
                                                     "shots",
                                                     "shot_accuracy",
                                                     "conversion",
                                                     "xa",
                                                     "assists",
                                                     "key_passes",
                                                     "chances",
                                                     "crosses",
                                                     "dribbles",
                                                     "pass_accuracy",
                                                     "progressive_passes",
                                                     "possession_won",
                                                     "tackles",
                                                     "sprints",
                                                     "possession_lost",
                                                     "fouls"};
// Has no row in GROUP_ROWS; default_set returns it for codes that match none.
constexpr std::array<std::string_view, 18> ST_SET = {"goals",
                                                     "npxg",
                                                     "xg_per_shot",
                                                     "shots",
                                                     "shot_accuracy",
                                                     "conversion",
                                                     "xa",
                                                     "assists",
                                                     "key_passes",
                                                     "chances",
                                                     "dribbles",
                                                     "headers",
                                                     "header_success",
                                                     "pass_accuracy",
                                                     "possession_won",
                                                     "sprints",
                                                     "possession_lost",
                                                     "offsides"};

// keys is a span because the sets differ in length, 9 for goalkeepers and 18 for the others. It
// points into the static arrays above, so the copy that default_set returns stays valid.
struct GroupRow {
  std::string_view code;
  Keys keys;
  std::string_view label;
};

// Strikers have no row: default_set and group_label each supply them as the fallback, and the two
// must agree.
constexpr std::array<GroupRow, 7> GROUP_ROWS = {{
    {"GK", GK_SET, "goalkeepers"},
    {"CB", CB_SET, "centre backs"},
    {"FB", FB_SET, "full backs and wing backs"},
    {"DM", DM_SET, "defensive midfielders"},
    {"CM", CM_SET, "central midfielders"},
    {"AM", AM_SET, "attacking midfielders"},
    {"W", AM_SET, "wingers and wide midfielders"},
}};

}  // namespace

// An unknown or empty code also gets the striker set, so the result is never empty.
Keys default_set(std::string_view position_group) {
  for (const GroupRow& row : GROUP_ROWS)
    if (row.code == position_group) return row.keys;
  return ST_SET;
}

// Falls back under the same condition as default_set, so the label describes the set returned for
// the same code.
std::string_view group_label(std::string_view position_group) {
  for (const GroupRow& row : GROUP_ROWS)
    if (row.code == position_group) return row.label;
  return "strikers";
}

// Rows come out in STAT_DEFS order, and ordered_json keeps the keys in the order they are
// assigned. group carries the short name and groupLabel the text to show.
nlohmann::ordered_json stat_catalogue() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const StatDef& def : STAT_DEFS) {
    nlohmann::ordered_json row;
    row["key"] = def.key;
    row["label"] = def.label;
    row["group"] = group_json(def.group);
    row["groupLabel"] = group_display(def.group);
    row["lowerIsBetter"] = def.lower_is_better;
    out.push_back(std::move(row));
  }
  return out;
}

// Percentages are already on a 0 to 100 scale and are rounded to whole numbers, so 33.4 gives
// "33%"; other kinds keep two decimals, so 0.5 gives "0.50". snprintf bounds the write to the
// buffer.
std::string display(const StatDef& def, double value) {
  // glibc's printf rounds the exact binary value, an exact half to even.
  char text[64];
  if (std::holds_alternative<Percentage>(def.kind))
    std::snprintf(text, sizeof text, "%.0f%%", value);
  else
    std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace qv::host::stats
