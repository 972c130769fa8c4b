// The statistics on a snapshot the real worker wrote from a generated world
// of 5,000 players, post-processed as an import does: the floor rule against
// the finishing step's, every percentile of player_stats against one worked
// out here from SQL, the other commands and the search's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "host/core/fakes/fake_app_handle.hpp"
#include "host/import/derived.hpp"
#include "host/import/finishing.hpp"
#include "host/stats/commands.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/minutes_floor.hpp"
#include "host/stats/season.hpp"
#include "testing/world_import.hpp"

namespace qv::host::stats {
namespace {

using qv::sqlite::Connection;
using Json = nlohmann::ordered_json;

// The static's initialiser runs once, so the first test to ask pays for the import and the others
// get the same path. The steps change a copy of the imported snapshot, in a fixed order: the
// derived values, the finishing step, then last season's carry. The checks are EXPECT because
// ASSERT needs a function that returns void; after a failed one the path is still returned and the
// tests run on.
const std::filesystem::path& snapshot() {
  static const std::filesystem::path file = [] {
    qv::e2e::RunSpec spec;
    spec.world.players = 5000;
    spec.world.seed = 31;
    const qv::e2e::ImportRun& run = qv::e2e::imported("stats-5000", spec);
    EXPECT_EQ(run.status, 0) << run.err;
    std::filesystem::path copy = qv::e2e::copy_snapshot(run, "stats.sqlite");
    fakes::FakeAppHandle app;
    import::EventContext context{"world", &app, false};
    double progress = -1.0;
    EXPECT_TRUE(
        derived::fill(progress, context, Connection(copy.string(), Connection::Mode::ReadWrite)));
    EXPECT_TRUE(finishing::finish(context, Connection(copy.string(), Connection::Mode::ReadWrite)));
    EXPECT_TRUE(carry_last_season(copy, std::nullopt));
    return copy;
  }();
  return file;
}

// Reads only the first column of each row. SQLite counts parameters from 1, so params[0] is bound
// as ?1.
std::vector<int64_t> ints(Connection& db, const std::string& sql,
                          const std::vector<std::string>& params = {}) {
  auto stmt = db.prepare(sql);
  for (size_t i = 0; i < params.size(); ++i) stmt.bind(static_cast<int>(i) + 1, params[i]);
  std::vector<int64_t> out;
  while (stmt.step()) out.push_back(stmt.column_int(0));
  return out;
}

// Hands minutes_floor lines that carry nothing but their minutes and compares its answer with the
// floor the snapshot stores in meta.
TEST(StatsWorld, TheFloorRuleIsTheFinishingSteps) {
  Connection db(snapshot().string());
  const std::vector<int64_t> minutes =
      ints(db, "SELECT minutes FROM player_stats WHERE minutes > 0");
  ASSERT_FALSE(minutes.empty());
  std::vector<Line> lines(minutes.size());
  for (size_t i = 0; i < minutes.size(); ++i) lines[i].minutes = minutes[i];
  // Comparing with a vector of one element also fails when the key is missing or stored twice.
  EXPECT_EQ(ints(db,
                 "SELECT CAST(json_extract(value, '$') AS INTEGER) FROM meta WHERE key = "
                 "'stats_floor'"),
            std::vector<int64_t>{minutes_floor(lines)});
}

// The pool's filter over alias s and its parameters, as the test reads it.
struct PoolSql {
  std::string filter;
  std::vector<std::string> params;
};

// The parameters stand in the order of the filter's numbered markers, so a caller binds them from
// ?1 and may append conditions that bind nothing of their own.
PoolSql pool_sql(Connection& db, Pool pool, const std::string& gender, const std::string& group,
                 const std::string& league, const std::string& club) {
  switch (pool) {
    case Pool::league:
      return {"s.gender = ?1 AND s.pos_group = ?2 AND s.league = ?3", {gender, group, league}};
    case Pool::topLeagues:
      // The leagues travel as one JSON array in ?3, so the SQL stays the same however many there
      // are.
      return {
          "s.gender = ?1 AND s.pos_group = ?2 AND s.league IN (SELECT value FROM json_each(?3))",
          {gender, group, json_text_array(*top_leagues(db, gender))}};
    case Pool::squad:
      break;
  }
  // A squad compares goalkeepers with goalkeepers and everyone else with all the outfield players,
  // whatever their group. Only the club is bound; gender and league play no part.
  return {fmt::format("s.club_uid = ?1 AND s.pos_group {} 'GK'", group == "GK" ? "=" : "<>"),
          {club}};
}

// The scatter's axes the page starts with for a position group.
std::pair<std::string, std::string> default_axes(std::string_view group) {
  if (group == "GK") return {"saves", "xg_prevented"};
  if (group == "CB") return {"interceptions", "progressive_passes"};
  if (group == "DM") return {"possession_won", "progressive_passes"};
  if (group == "ST") return {"shots", "npxg"};
  if (group == "AM" || group == "W") return {"key_passes", "npxg"};
  return {"key_passes", "xa"};
}

// For one player of each position group, takes the floor and percentiles that player_stats answers
// in each pool and works them out again from plain SQL, then tries the scatter, the similar
// players and the season totals on the same player.
TEST(StatsWorld, EveryPercentileMatchesTheSqlOfItsPool) {
  Connection db(snapshot().string());
  cache::clear();
  size_t checked = 0;
  for (std::string_view group : POSITION_GROUPS) {
    SCOPED_TRACE(group);
    // The man with the most minutes is the one least likely to fall below a pool's floor, where
    // there would be less to compare.
    auto pick = db.prepare(
        "SELECT s.uid, s.gender, s.league, s.club_uid FROM player_stats s JOIN players p ON p.uid "
        "= s.uid WHERE s.pos_group = ?1 AND s.gender = 'Male' ORDER BY s.minutes DESC LIMIT 1");
    pick.bind(1, group);
    ASSERT_TRUE(pick.step()) << "no player of the group";
    const std::string uid = pick.column_text(0), gender = pick.column_text(1);
    const std::optional<std::string> league = pick.column_opt_text(2),
                                     club = pick.column_opt_text(3);

    for (Pool pool : {Pool::league, Pool::topLeagues, Pool::squad}) {
      // A player without a league or a club has no such pool to stand in; topLeagues needs neither
      // and is tried for everyone.
      if ((pool == Pool::league && !league) || (pool == Pool::squad && !club)) continue;
      SCOPED_TRACE(token_name(pool));
      Result<Json> got = player_stats(db, uid, pool, std::nullopt, std::nullopt);
      ASSERT_TRUE(got) << got.error();
      // The empty strings never reach a query: the pools that would bind them were skipped above.
      const PoolSql where =
          pool_sql(db, pool, gender, std::string(group), league.value_or(""), club.value_or(""));
      // The pool's floor over its lines that are not partial.
      const std::vector<int64_t> minutes =
          ints(db,
               "SELECT coalesce(s.minutes, 0) FROM player_stats s JOIN players p ON p.uid = s.uid "
               "WHERE " +
                   where.filter + " AND NOT coalesce(" + std::string(LINE_PARTIAL_SQL) + ", 0)",
               where.params);
      // Missing minutes were read as 0 and so still count as lines here, as they do in the
      // comparison with the floor below.
      const int64_t floor = minutes_floor_of(minutes);
      EXPECT_EQ((*got)["minutesFloor"], floor);
      for (const Json& row : (*got)["stats"]) {
        if (row["percentile"].is_null()) continue;
        const StatDef& def = *stat(row["key"].get<std::string>());
        // The floor and the partial rule are written into the text, which leaves the numbering of
        // the pool's own markers alone.
        auto stmt = db.prepare(fmt::format(
            "SELECT {} FROM player_stats s JOIN players p ON p.uid = s.uid WHERE {} AND "
            "coalesce(s.minutes, 0) >= {} AND NOT coalesce({}, 0)",
            sql_value(def, "s"), where.filter, floor, LINE_PARTIAL_SQL));
        for (size_t i = 0; i < where.params.size(); ++i)
          stmt.bind(static_cast<int>(i) + 1, where.params[i]);
        double below = 0, equal = 0, n = 0;
        const double own = row["value"].get<double>();
        while (stmt.step()) {
          // A line without a value for this statistic is not part of the ranking, so it must not
          // raise n.
          if (stmt.is_null(0)) continue;
          const double v = stmt.column_double(0);
          n += 1;
          below += v < own;
          // Ties are found by exact equality of doubles, so the answered value must be the very
          // number the column gives, not a rounded one.
          equal += v == own;
        }
        // Ties count half: with 10 lines, 7 below and 1 equal, p is 100 * 7.5 / 10 = 75. A pool
        // without values gives 50.
        double p = n == 0 ? 50 : 100 * (below + equal / 2) / n;
        // Turned before rounding, as the order matters at a half: 62.5 becomes 37.5 and rounds to
        // 38, while rounding first would give 63 and then 37.
        if (def.lower_is_better && n > 0) p = 100 - p;
        EXPECT_EQ(row["percentile"], static_cast<int64_t>(std::round(p))) << def.key;
        ++checked;
      }
    }

    const auto [x, y] = default_axes(group);
    Result<Json> scatter = stats_scatter(db, uid, Pool::topLeagues, x, y, std::nullopt);
    ASSERT_TRUE(scatter) << scatter.error();

    Result<Json> similar = similar_by_stats(db, uid, std::nullopt, ProfileQuery{});
    ASSERT_TRUE(similar) << similar.error();
    auto own_positions = db.prepare("SELECT natural_positions FROM players WHERE uid = ?1");
    own_positions.bind(1, uid);
    ASSERT_TRUE(own_positions.step());
    std::set<std::string> mine;
    {
      std::istringstream in(own_positions.column_opt_text(0).value_or(""));
      for (std::string t; in >> t;) mine.insert(t);
    }
    // Whoever is similar must be someone else of the same gender and position group.
    for (const Json& r : *similar) {
      const std::string other = r["uid"];
      EXPECT_NE(other, uid);
      auto check = db.prepare(
          "SELECT s.gender, s.pos_group, p.natural_positions FROM player_stats s JOIN players p "
          "ON p.uid = s.uid WHERE s.uid = ?1");
      check.bind(1, other);
      ASSERT_TRUE(check.step());
      EXPECT_EQ(check.column_text(0), gender);
      EXPECT_EQ(check.column_text(1), group);
      // A player with no natural positions has none to share, so the check applies only when some
      // are known.
      if (!mine.empty()) {
        std::istringstream in(check.column_opt_text(2).value_or(""));
        bool shares = false;
        // The positions are separated by spaces, and one in common is enough.
        for (std::string t; in >> t;) shares = shares || mine.count(t);
        EXPECT_TRUE(shares) << other;
      }
    }
    Result<Json> totals = season_totals(db, uid);
    ASSERT_TRUE(totals) << totals.error();
    EXPECT_EQ(totals->size(), 1u);
  }
  // Null percentiles are passed over above, so without this count the test could pass having
  // compared nothing.
  EXPECT_GT(checked, 50u);
}

// The order by uid keeps the 300 players the same on every run.
TEST(StatsWorld, CellsForEveryPlayerWithALine) {
  Connection db(snapshot().string());
  std::vector<std::string> uids;
  auto stmt = db.prepare(
      "SELECT s.uid FROM player_stats s JOIN players p ON p.uid = s.uid ORDER BY s.uid LIMIT 300");
  while (stmt.step()) uids.push_back(stmt.column_text(0));
  ASSERT_FALSE(uids.empty());
  // An unknown uid must be left out of the answer, not given an empty row, hence the size one
  // below the number asked for.
  uids.push_back("no such player");
  Result<Cells> got = cells(db, uids, {"goals", "pass_accuracy", "tackles"}, ListPool::all);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size(), uids.size() - 1);
  for (const auto& [uid, row] : *got)
    for (const auto& [key, cell] : row) EXPECT_EQ(cell.display, display(*stat(key), cell.value));
}

}  // namespace
}  // namespace qv::host::stats
