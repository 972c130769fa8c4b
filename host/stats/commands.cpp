/*
 * Answers three questions about one player from a snapshot database: how the season's statistics
 * rank against a pool, how two statistics spread over that pool, and who has the nearest
 * percentile profile. Each command first finds the player's row, whose gender and position group
 * define the comparison, then reads lines and applies a minutes floor before comparing.
 * Percentiles feed the verdict, the summary and the strengths in the first command, and the
 * matching score in the last. Nothing is kept between calls. A missing player gives null or an
 * empty array, not an error.
 */
#include "host/stats/commands.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "host/base/has_table.hpp"
#include "host/core/or_null.hpp"
#include "host/core/white_space.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/season.hpp"

namespace qv::host::stats {

namespace {

using Json = nlohmann::ordered_json;

// The player's row of the season's table.
struct PlayerRow {
  // Not optional like the other columns, because player_row throws when it is NULL.
  std::string gender;
  std::optional<std::string> pos_group;
  std::optional<std::string> league;
  std::optional<std::string> club_uid;

  // Pools and labels use "ST" for a player without a position group.
  std::string group() const { return pos_group.value_or("ST"); }
};

// The table name is formatted into the text because SQL cannot bind an identifier, so it must come
// from season_table and not from input; the uid is bound. Returns nullopt when the player has no
// row.
std::optional<PlayerRow> player_row(qv::sqlite::Connection& db, std::string_view table,
                                    const std::string& uid) {
  auto stmt = db.prepare(
      fmt::format("SELECT gender, pos_group, league, club_uid FROM {} WHERE uid = ?1", table));
  stmt.bind(1, uid);
  if (!stmt.step()) return std::nullopt;
  if (stmt.is_null(0)) throw qv::sqlite::SqliteError("invalid column type: gender is NULL");
  return PlayerRow{stmt.column_text(0), stmt.column_opt_text(1), stmt.column_opt_text(2),
                   stmt.column_opt_text(3)};
}

// The keys' definitions in the given order (unknown keys skipped, repeats
// kept), or the position group's default set when no keys are given.
std::vector<const StatDef*> stat_set(const std::optional<std::vector<std::string>>& keys,
                                     std::string_view group) {
  std::vector<const StatDef*> set;
  if (keys && !keys->empty()) {
    for (const std::string& k : *keys)
      if (const StatDef* def = stat(k)) set.push_back(def);
  } else {
    // Pushed without the null test used above, so each key in a default set must be one that stat
    // knows. An empty key list ends here too, just like an absent one.
    for (std::string_view k : default_set(group)) set.push_back(stat(k));
  }
  return set;
}

// JSON has no NaN or infinity, so such a value goes out as null.
Json number_or_null(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// Needs at least one name, since it reads names.back(); summary checks for that first. Three names
// a, b, c give "a, b and c", and two give "a and b".
std::string joined_names(const std::vector<std::string>& names) {
  if (names.size() == 1) return names[0];
  std::string head;
  for (size_t i = 0; i + 1 < names.size(); ++i) head += (i ? ", " : "") + names[i];
  return fmt::format("{} and {}", head, names.back());
}

// Lowers ASCII letters only, so the label fits in mid-sentence and bytes of other characters stay
// untouched.
std::string lower_label(Group group) {
  std::string text(group_display(group));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Tokens separated by runs of any Unicode white space.
std::vector<std::string> position_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (size_t at = 0; at < text.size();) {
    const qv::utf8::Step step = qv::utf8::next(text, at);
    if (step.ok && qv::host::text::is_white_space(step.code_point)) {
      if (!current.empty()) tokens.push_back(std::move(current));
      // The string was just moved from, which leaves its content unspecified, so it has to be
      // cleared before reuse.
      current.clear();
    } else {
      // A byte sequence that does not decode is kept as part of the token rather than treated as a
      // separator.
      current.append(text.substr(at, step.size));
    }
    at += step.size;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

}  // namespace

// Each bound belongs to the better verdict: 58 is "Better than average", while 57.9 is "About
// average".
std::string_view verdict(double average) {
  if (average >= 72) return "Much better than average";
  if (average >= 58) return "Better than average";
  if (average >= 42) return "About average";
  if (average >= 28) return "Below average";
  return "Much worse than average";
}

// Averages between 32 and 68 are mentioned nowhere. For example, 70, 50 and 30 make the first
// group strong and the third weak, and the second is left out.
std::string summary(const std::vector<std::pair<Group, double>>& group_averages) {
  std::vector<std::string> strong, weak;
  for (const auto& [group, average] : group_averages) {
    if (average >= 68) strong.push_back(lower_label(group));
    if (average <= 32) weak.push_back(lower_label(group));
  }
  if (!strong.empty() && !weak.empty())
    return fmt::format("Strong at {}; weak at {}.", joined_names(strong), joined_names(weak));
  if (!weak.empty()) return fmt::format("Nothing stands out, and weak at {}.", joined_names(weak));
  if (!strong.empty())
    return fmt::format("Strong at {}, and no real weak spot.", joined_names(strong));
  return "Around the middle of the pack across the board.";
}

// Ranks one player's season against the peers of a pool. An absent season means this season. The
// player_stats table is required even when last season is asked for, and lacking it is an error
// rather than a null reply.
Result<Json> player_stats(qv::sqlite::Connection& db, const std::string& uid, Pool pool,
                          const std::optional<std::vector<std::string>>& keys,
                          std::optional<Season> season) {
  const bool last = season == Season::last_season;
  if (!clubs::has_table(db, "player_stats"))
    return AppError::coded(codes::STATS_NEED_RELOAD, std::string(NEED_RELOAD_MESSAGE));
  return capture([&]() -> Result<Json> {
    bool has_last = false;
    if (clubs::has_table(db, "last_season_stats")) {
      auto stmt = db.prepare("SELECT 1 FROM last_season_stats WHERE uid = ?1");
      stmt.bind(1, uid);
      has_last = stmt.step();
    }
    // Leaves before last season's table is read, since has_last is also false when that table does
    // not exist.
    if (last && !has_last) return Json(nullptr);
    const std::string_view table = season_table(last);
    const std::optional<PlayerRow> row = player_row(db, table, uid);
    if (!row) return Json(nullptr);

    Result<std::vector<Line>> own_lines = read_lines_from(db, last, "s.uid = ?", {uid});
    if (!own_lines) return std::move(own_lines).error();
    if (own_lines->empty()) return AppError::coded(codes::NOT_FOUND, "No stats");
    const Line own = std::move(own_lines->back());
    const std::string group = row->group();

    Result<PoolLines> pooled =
        pool_lines(db, last, row->gender, group, row->league, row->club_uid, pool);
    if (!pooled) return std::move(pooled).error();
    // Partial lines are dropped before the floor is computed, so they influence neither the floor
    // nor the peers. The lines are moved out, and from here on only the label of pooled is used.
    std::vector<Line> counted;
    for (Line& line : pooled->lines)
      if (!line.partial) counted.push_back(std::move(line));
    const int64_t floor = minutes_floor(counted);
    // Holds pointers into counted, which therefore must not grow or be reordered while peers is in
    // use.
    std::vector<const Line*> peers;
    for (const Line& line : counted)
      if (line.minutes >= floor) peers.push_back(&line);
    // Without enough minutes the player still gets values and spreads, but no percentile, verdict
    // or strengths.
    const bool enough = own.minutes >= floor && !own.partial;

    struct Rated {
      Group group;
      uint8_t percentile;
      std::string_view label;
    };
    std::vector<Rated> rated;
    Json rows = Json::array();
    for (const StatDef* def : stat_set(keys, group)) {
      std::vector<double> values;
      // A peer lacking this statistic is skipped, so the comparison group can differ in size from
      // row to row.
      for (const Line* peer : peers)
        if (std::optional<double> v = peer->value(*def)) values.push_back(*v);
      const std::optional<double> mine = own.value(*def);
      std::optional<uint8_t> pct;
      if (enough && mine) {
        // Sorts a copy, because the spread below samples values in their pool order.
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        pct = percentile(sorted, *mine, def->lower_is_better);
        rated.push_back({def->group, *pct, def->label});
      }
      Json spread = Json::array();
      // Thins long lists by whole steps: 239 values give step 1 and are all sent, 240 give step 2
      // and 120 points. The list therefore never exceeds 239 points.
      const size_t step = std::max<size_t>(1, values.size() / 120);
      for (size_t i = 0; i < values.size(); i += step) spread.push_back(number_or_null(values[i]));

      Json r;
      r["key"] = def->key;
      r["label"] = def->label;
      r["group"] = group_json(def->group);
      r["groupLabel"] = group_display(def->group);
      r["display"] = mine ? Json(display(*def, *mine)) : Json(nullptr);
      r["value"] = mine ? number_or_null(*mine) : Json(nullptr);
      r["percentile"] = or_null(pct);
      r["lowerIsBetter"] = def->lower_is_better;
      r["spread"] = std::move(spread);
      rows.push_back(std::move(r));
    }

    // These start as JSON null and stay so when no statistic could be rated; the keys are still in
    // the reply.
    Json verdict_json, average_json, summary_json;
    Json strengths = Json::array(), weaknesses = Json::array();
    if (!rated.empty()) {
      double total = 0;
      for (const Rated& r : rated) total += r.percentile;
      // Each statistic weighs the same, whatever its group. Percentiles 90 and 80 in one group and
      // 40 in another average 70, while the group averages are 85 and 40.
      const double average = total / static_cast<double>(rated.size());
      std::vector<std::pair<Group, double>> group_averages;
      // Walks the groups in enumerator order, which fixes their order in the summary. It relies on
      // goalkeeping being the last enumerator: a group added after it would be missed. Groups
      // without a rated statistic are left out, which also avoids a division by zero.
      for (uint8_t g = 0; g <= static_cast<uint8_t>(Group::goalkeeping); ++g) {
        double sum = 0;
        size_t n = 0;
        for (const Rated& r : rated)
          if (static_cast<uint8_t>(r.group) == g) sum += r.percentile, ++n;
        if (n) group_averages.emplace_back(static_cast<Group>(g), sum / static_cast<double>(n));
      }
      // Uses the unrounded average, so 71.6 reads "Better than average" although the reply shows
      // 72.
      verdict_json = verdict(average);
      summary_json = summary(group_averages);
      average_json = static_cast<int64_t>(std::round(average));

      std::vector<Rated> ordered = rated;
      // Stable, so equal percentiles keep the order of the statistic set when the three strengths
      // are cut off.
      std::stable_sort(ordered.begin(), ordered.end(),
                       [](const Rated& a, const Rated& b) { return a.percentile > b.percentile; });
      for (const Rated& r : ordered)
        if (r.percentile >= 80 && strengths.size() < 3)
          strengths.push_back(Json::array({r.label, r.percentile}));
      // Runs from the lowest percentile upwards, so the weakest comes first; among equals the
      // later statistic of the set wins.
      for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        if (it->percentile <= 25 && weaknesses.size() < 2)
          weaknesses.push_back(Json::array({it->label, it->percentile}));
    }

    Result<SeasonTotals> season_totals = totals(db, uid, last);
    if (!season_totals) return std::move(season_totals).error();

    Json out;
    out["uid"] = uid;
    out["gender"] = row->gender;
    out["positionGroup"] = or_null(row->pos_group);
    out["groupLabel"] = group_label(group);
    out["apps"] = own.apps;
    out["minutes"] = own.minutes;
    out["pool"] = token_name(pool);
    out["poolLabel"] = pooled->label;
    out["peers"] = static_cast<uint64_t>(peers.size());
    out["minutesFloor"] = floor;
    out["enoughMinutes"] = enough;
    out["stats"] = std::move(rows);
    out["verdict"] = std::move(verdict_json);
    out["averagePercentile"] = std::move(average_json);
    out["summary"] = std::move(summary_json);
    out["strengths"] = std::move(strengths);
    out["weaknesses"] = std::move(weaknesses);
    out["season"] = last ? "last" : "this";
    out["hasLastSeason"] = has_last;
    out["partial"] = own.partial;
    out["totals"] = Json(*season_totals);
    return out;
  });
}

// Gives one point for each counted player of the pool that has both statistics. The asked player
// skips the minutes and partial tests, but appears only if the pool contains a line for them.
Result<Json> stats_scatter(qv::sqlite::Connection& db, const std::string& uid, Pool pool,
                           const std::string& x, const std::string& y,
                           std::optional<Season> season) {
  const bool last = season == Season::last_season;
  if (last && !clubs::has_table(db, "last_season_stats")) return Json::array();
  const StatDef* dx = stat(x);
  const StatDef* dy = stat(y);
  if (!dx || !dy) return AppError::coded(codes::INVALID_QUERY, "Unknown stat");
  return capture([&]() -> Result<Json> {
    const std::optional<PlayerRow> row = player_row(db, season_table(last), uid);
    if (!row) return Json::array();
    Result<PoolLines> pooled =
        pool_lines(db, last, row->gender, row->group(), row->league, row->club_uid, pool);
    if (!pooled) return std::move(pooled).error();
    // This floor counts partial lines too, unlike the statistics panel's.
    const int64_t floor = minutes_floor(pooled->lines);
    std::unordered_set<std::string> seen;
    Json points = Json::array();
    for (const Line& line : pooled->lines) {
      const bool counts = !line.partial && line.minutes >= floor;
      if (!counts && line.uid != uid) continue;
      // Only the first accepted line of a player is used. The uid is recorded before the values
      // are checked, so a later line does not stand in for a first one that lacks a value.
      if (!seen.insert(line.uid).second) continue;
      const std::optional<double> vx = line.value(*dx);
      const std::optional<double> vy = line.value(*dy);
      if (!vx || !vy) continue;
      Json p;
      p["uid"] = line.uid;
      p["name"] = line.name;
      p["x"] = number_or_null(*vx);
      p["y"] = number_or_null(*vy);
      points.push_back(std::move(p));
    }
    return points;
  });
}

// Compares this season only. Candidates share gender and position group, pass the profile's
// filters, and are scored by how far their percentiles lie from the player's on average.
Result<Json> similar_by_stats(qv::sqlite::Connection& db, const std::string& uid,
                              const std::optional<std::vector<std::string>>& keys,
                              const ProfileQuery& profile) {
  if (!clubs::has_table(db, "player_stats")) return Json::array();
  return capture([&]() -> Result<Json> {
    std::string gender;
    std::string group;
    {
      auto stmt = db.prepare("SELECT gender, pos_group FROM player_stats WHERE uid = ?1");
      stmt.bind(1, uid);
      if (!stmt.step()) return Json::array();
      if (stmt.is_null(0)) throw qv::sqlite::SqliteError("invalid column type: gender is NULL");
      gender = stmt.column_text(0);
      // A player without a group is compared with the "ST" rows. Their own row is then not in the
      // pool, because NULL never equals a value in SQL, but their profile is still built from own.
      group = stmt.column_opt_text(1).value_or("ST");
    }
    Result<std::vector<Line>> own_lines = read_lines_from(db, false, "s.uid = ?", {uid});
    if (!own_lines) return std::move(own_lines).error();
    if (own_lines->empty()) return Json::array();
    const Line own = std::move(own_lines->back());
    const std::vector<const StatDef*> set = stat_set(keys, group);

    Result<std::vector<Line>> pool =
        read_lines_from(db, false, "s.gender = ? AND s.pos_group = ?", {gender, group});
    if (!pool) return std::move(pool).error();
    const int64_t floor = minutes_floor(*pool);
    std::vector<const Line*> eligible;
    // The player's own line is let in below the floor, though not when partial, so it can take
    // part in the distributions; the candidate loop leaves it out.
    for (const Line& line : *pool)
      if (!line.partial && (line.minutes >= floor || line.uid == uid)) eligible.push_back(&line);

    const std::vector<std::string> tokens = own.natural_positions
                                                ? position_tokens(*own.natural_positions)
                                                : std::vector<std::string>{};
    // One sorted list per statistic, at the same index as in set. They are built once, so the
    // player and every candidate are measured on the same scale.
    std::vector<std::vector<double>> distributions(set.size());
    for (size_t i = 0; i < set.size(); ++i) {
      for (const Line* line : eligible)
        if (std::optional<double> v = line->value(*set[i])) distributions[i].push_back(*v);
      std::sort(distributions[i].begin(), distributions[i].end());
    }
    auto profile_of = [&](const Line& line) {
      std::vector<std::optional<double>> p(set.size());
      for (size_t i = 0; i < set.size(); ++i)
        if (std::optional<double> v = line.value(*set[i]))
          p[i] = exact_percentile(distributions[i], *v, set[i]->lower_is_better);
      return p;
    };
    const std::vector<std::optional<double>> mine = profile_of(own);
    // Counts the statistics on which the player has a percentile; the overlap test below measures
    // candidates against this number.
    size_t rated = 0;
    for (const auto& p : mine) rated += p.has_value();
    if (rated == 0) return Json::array();

    struct Candidate {
      const Line* line;
      double score;
    };
    std::vector<Candidate> kept;
    for (const Line* line : eligible) {
      if (line->uid == uid) continue;
      // Without known positions for the player the filter is off. Otherwise one common token is
      // enough, and a candidate without positions is dropped.
      if (!tokens.empty()) {
        if (!line->natural_positions) continue;
        const std::vector<std::string> theirs = position_tokens(*line->natural_positions);
        const bool shares = std::any_of(theirs.begin(), theirs.end(), [&](const std::string& t) {
          return std::find(tokens.begin(), tokens.end(), t) != tokens.end();
        });
        if (!shares) continue;
      }
      // An unknown age fails the limit, whereas below an unknown club does not exclude anyone.
      if (profile.max_age && (!line->age || *line->age > *profile.max_age)) continue;
      if (profile.exclude_same_club && own.club_name && line->club_name &&
          *own.club_name == *line->club_name)
        continue;
      // Both level filters reject a candidate when either ca is missing. With an own ca of 130,
      // "atLeast" keeps 130 and up, and "close" keeps 115 to 145. Another level text filters
      // nothing.
      if (profile.level == "atLeast" && (!own.ca || !line->ca || *line->ca < *own.ca)) continue;
      if (profile.level == "close" && (!own.ca || !line->ca || std::abs(*line->ca - *own.ca) > 15))
        continue;
      const std::vector<std::optional<double>> theirs = profile_of(*line);
      size_t shared = 0;
      double gap = 0;
      for (size_t i = 0; i < set.size(); ++i)
        if (mine[i] && theirs[i]) ++shared, gap += std::abs(*mine[i] - *theirs[i]);
      // Asks for two thirds of the player's rated statistics: of 10, 7 shared pass (21 against 20)
      // and 6 fail (18). This stops a high score resting on a few values.
      if (3 * shared < 2 * rated || shared == 0) continue;
      // The score is 100 minus the mean gap: gaps of 10, 20 and 0 average 10 and give 90.
      kept.push_back({line, 100.0 - gap / static_cast<double>(shared)});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    uint64_t limit = profile.limit.value_or(3);
    // An absent limit means 3, a limit of 0 becomes 1, and anything above 100 becomes 100.
    limit = std::clamp<uint64_t>(limit, 1, 100);

    Json out = Json::array();
    for (size_t i = 0; i < kept.size() && i < limit; ++i) {
      const Line& line = *kept[i].line;
      Json r;
      r["uid"] = line.uid;
      r["name"] = line.name;
      r["club"] = or_null(line.club_name);
      r["age"] = or_null(line.age);
      r["ca"] = or_null(line.ca);
      r["pa"] = or_null(line.pa);
      r["positions"] = or_null(line.natural_positions);
      r["minutes"] = line.minutes;
      // Rounded and clamped before the cast, so the value fits the small integer type. The order
      // was settled by the unrounded score, so rows showing the same number may still differ
      // slightly.
      r["matching"] = static_cast<uint8_t>(std::clamp(std::round(kept[i].score), 0.0, 100.0));
      out.push_back(std::move(r));
    }
    return out;
  });
}

}  // namespace qv::host::stats
