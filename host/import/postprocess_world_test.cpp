// The post-processing on a snapshot the real worker wrote from a generated
// world, checked against figures worked out here from the players rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "host/core/fakes/fake_app_handle.hpp"
#include "host/import/derived.hpp"
#include "host/import/finishing.hpp"
#include "testing/snapshot_fixture.hpp"
#include "testing/world_import.hpp"

namespace qv::host {
namespace {

using qv::sqlite::Connection;

// The seed and player count are fixed, so a failure comes back on the same players. The run's name
// carries the count, so the two change together.
const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 5000;
  spec.world.seed = 23;
  return qv::e2e::imported("postprocess-5000", spec);
}

using qv::testing::rows_as_text;

// The two steps in turn on one connection after another, in the order of post_process_in_turn. The
// finishing step comes second because it indexes columns that the derived step fills.
Result<void> post_process(const std::filesystem::path& file, fakes::FakeAppHandle& app) {
  import::EventContext context{"world", &app, false};
  double progress = -1.0;
  Result<std::optional<valuation::Report>> derived =
      derived::fill(progress, context, Connection(file.string(), Connection::Mode::ReadWrite));
  if (!derived) return std::move(derived).error();
  return finishing::finish(context, Connection(file.string(), Connection::Mode::ReadWrite));
}

TEST(PostProcessWorld, DerivedColumnsAndFinishingOnAWorkersSnapshot) {
  const qv::e2e::ImportRun& run = world();
  ASSERT_EQ(run.status, 0) << run.err;
  // Post-processing rewrites its file in place, so it works on a copy and the run's own snapshot
  // stays as the worker wrote it.
  const std::filesystem::path file = qv::e2e::copy_snapshot(run, "postprocessed.sqlite");
  fakes::FakeAppHandle app;
  Result<void> done = post_process(file, app);
  ASSERT_TRUE(done.ok()) << done.error().text();

  Connection db(file.string(), Connection::Mode::ReadOnly);
  for (const char* index :
       {"players_personality", "players_outlook", "players_reach_sort", "players_reach_sort_all",
        "players_pos_rank_sort", "players_fee_sort", "players_fee_sort_all", "players_value_sort",
        "players_value_sort_all", "players_club_sort_all", "club_squads_uid"})
    EXPECT_EQ(rows_as_text(db, std::string("SELECT name FROM sqlite_master WHERE type = 'index' "
                                           "AND name = '") +
                                   index + "'")
                  .size(),
              1u)
        << index;

  // Club figures by hand.
  struct Club {
    int64_t players = 0, injured = 0;
    // Empty until a player with a wage turns up: wages NULL, 100 and 50 give 150, while a club
    // with only NULL wages expects a NULL wage_bill and not 0.
    std::optional<int64_t> wages;
  };
  std::map<std::string, Club> clubs;
  std::map<int64_t, int> nations;
  qv::sqlite::Statement players =
      db.prepare("SELECT club_uid, wage, injury_until, nation_id, nation FROM players");
  while (players.step()) {
    // Counted before the club check below, so that players without a club still add their nation.
    // A nation needs both its id and its name to count.
    if (!players.is_null(3) && !players.is_null(4)) ++nations[players.column_int(3)];
    if (players.is_null(0)) continue;
    Club& club = clubs[players.column_text(0)];
    ++club.players;
    if (!players.is_null(1)) club.wages = club.wages.value_or(0) + players.column_int(1);
    if (!players.is_null(2)) ++club.injured;
  }
  ASSERT_FALSE(clubs.empty());
  qv::sqlite::Statement squads =
      db.prepare("SELECT club_uid, players, wage_bill, injured FROM club_squads");
  size_t squad_rows = 0;
  while (squads.step()) {
    ++squad_rows;
    const std::string uid = squads.column_text(0);
    ASSERT_TRUE(clubs.contains(uid)) << uid;
    EXPECT_EQ(squads.column_int(1), clubs[uid].players) << uid;
    EXPECT_EQ(squads.column_opt_int(2), clubs[uid].wages) << uid;
    EXPECT_EQ(squads.column_int(3), clubs[uid].injured) << uid;
  }
  // The loop showed that the squad rows belong to known clubs; the equal count shows that no club
  // was left out, as long as no uid repeats.
  EXPECT_EQ(squad_rows, clubs.size());
  EXPECT_EQ(rows_as_text(db, "SELECT nation_id FROM nation_names").size(), nations.size());

  // The stats floor by hand: 0.4 times the upper quartile of the positive
  // minutes, rounded, within 90 and 900.
  std::vector<int64_t> minutes;
  qv::sqlite::Statement stats = db.prepare("SELECT minutes FROM player_stats WHERE minutes > 0");
  while (stats.step()) minutes.push_back(stats.column_int(0));
  ASSERT_FALSE(minutes.empty());
  std::sort(minutes.begin(), minutes.end());
  // The index is a whole-number division: of 8 sorted values it takes index 6, the seventh
  // smallest. A quartile of 1200 gives a floor of 480; 100 gives 40, raised to 90; 3000 gives
  // 1200, cut to 900.
  const double raw = std::round(0.4 * static_cast<double>(minutes[minutes.size() * 3 / 4]));
  const int64_t floor = std::clamp(static_cast<int64_t>(raw), int64_t{90}, int64_t{900});
  EXPECT_EQ(rows_as_text(db, "SELECT value FROM meta WHERE key = 'stats_floor'"),
            (std::vector<std::string>{std::to_string(floor) + "|"}));
  // SQLite keeps what ANALYZE gathers in sqlite_stat1, so a row for players shows that the query
  // planner has figures for that table.
  EXPECT_FALSE(rows_as_text(db, "SELECT 1 FROM sqlite_stat1 WHERE tbl = 'players'").empty());

  // The market-value model estimates exactly the resolved players with a CA;
  // every player the outlook covers (10 to 23, pa above ca) is projected, and
  // no one else; every player with a personality record is labelled.
  EXPECT_EQ(rows_as_text(db,
                    "SELECT count(*) FROM players WHERE (value_estimate IS NOT NULL) != "
                    "(club_state = 'resolved' AND ca IS NOT NULL)"),
            (std::vector<std::string>{"0|"}));
  // The != counts disagreement in both directions: a projection that should not be there and one
  // that is missing. Without coalesce a NULL age or pa would make the comparison NULL, and the row
  // would drop out of the count unnoticed.
  EXPECT_EQ(rows_as_text(db,
                    "SELECT count(*) FROM players WHERE (outlook_ca24 IS NOT NULL) != "
                    "coalesce(age BETWEEN 10 AND 23 AND pa > ca, 0)"),
            (std::vector<std::string>{"0|"}));
  // Keeps the check above from passing merely because nobody in the world qualifies for an
  // outlook.
  EXPECT_NE(rows_as_text(db, "SELECT count(*) FROM players WHERE outlook_ca24 IS NOT NULL"),
            (std::vector<std::string>{"0|"}));
  EXPECT_EQ(rows_as_text(db, "SELECT count(*) > 0 FROM meta WHERE key = 'value_model'"),
            (std::vector<std::string>{"1|"}));
  // The JSON text 'null' counts as no record, just like an SQL NULL.
  EXPECT_EQ(rows_as_text(db,
                    "SELECT count(*) FROM players WHERE (personality_label IS NULL) != "
                    "(personality_json IS NULL OR personality_json = 'null')"),
            (std::vector<std::string>{"0|"}));

  // Opens a new connection at each call, so the second reading sees the file as the repeated
  // post-processing left it. Schema entries are compared by type and name only.
  const auto tables = [&] {
    Connection again(file.string(), Connection::Mode::ReadOnly);
    std::vector<std::string> out =
        rows_as_text(again, "SELECT * FROM club_squads ORDER BY club_uid");
    for (auto& row : rows_as_text(again, "SELECT * FROM nation_names ORDER BY nation_id"))
      out.push_back(row);
    for (auto& row : rows_as_text(again, "SELECT type, name FROM sqlite_master ORDER BY name"))
      out.push_back(row);
    return out;
  };
  const std::vector<std::string> first = tables();
  // Post-processing a finished file again must succeed and leave the same squads, nation names and
  // schema entries, with nothing doubled.
  ASSERT_TRUE(post_process(file, app).ok());
  EXPECT_EQ(tables(), first);
}

}  // namespace
}  // namespace qv::host
