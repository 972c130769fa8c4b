// The statistics commands on hand-made snapshots: player_stats, the verdict
// and summary, stats_scatter, similar_stats, season totals and last season's
// carry-over; and the commands through the dispatcher, replies key for key
// like the examples of testing/ipc/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "host/base/has_table.hpp"
#include "host/stats/commands.hpp"
#include "host/stats/distribution.hpp"
#include "host/stats/season.hpp"
#include "host/stats/stats_service.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::stats {
namespace {

namespace fs = std::filesystem;
using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Json = nlohmann::ordered_json;

// A season line of a player with a players row.
void line(SnapshotFixture& fx, const std::string& uid, Row stats, Row player = {}) {
  // The uid goes into both rows, which ties the season line to its player; callers pass the rows
  // without it.
  player.set("uid", uid);
  fx.player(player);
  stats.set("uid", uid);
  // Defaults fill only the columns a test left out, so a caller can still choose its own league or
  // minutes. An explicit null counts as given and stays null.
  if (!stats.find("gender")) stats.set("gender", "Male");
  if (!stats.find("league")) stats.set("league", "Premier");
  if (!stats.find("club_uid")) stats.set("club_uid", "c1");
  if (!stats.find("minutes")) stats.set("minutes", int64_t{900});
  fx.player_stats(stats);
}

// A failed result is recorded with its error text, but the test runs on with a null value, so
// later checks on the reply may fail as well.
Json reply(Result<Json> result) {
  EXPECT_TRUE(result) << (result ? "" : result.error().text());
  return result ? *result : Json();
}

// A success becomes "ok", so a test that expects an error fails with a readable comparison. An
// error becomes its JSON text, which pins code and message together.
std::string error_of(const Result<Json>& result) {
  return result ? std::string("ok") : result.error().to_json().dump();
}

// Peers 1, 2, 2, 3 goals in 900 minutes; player 9 under the floor, 8 partial.
qv::sqlite::Connection panel_fixture() {
  // An in-memory database has no file name to tell it from another one in the cache key. Without
  // this, a list cached by an earlier test could be served here.
  cache::clear();
  SnapshotFixture fx(":memory:");
  fx.club({{"uid", "c1"}, {"name", "Northvale"}, {"gender", "Male"}, {"league", "Premier"}});
  const int64_t goals[] = {1, 2, 2, 3};
  // fouls_made gets the same numbers as goals, so one set of ranks serves both a higher-is-better
  // and a lower-is-better statistic.
  for (int i = 0; i < 4; ++i)
    line(fx, std::to_string(i + 1),
         {{"pos_group", "ST"},
          {"goals", goals[i]},
          {"apps", int64_t{10}},
          {"fouls_made", goals[i]}});
  line(fx, "9", {{"pos_group", "ST"}, {"minutes", int64_t{80}}, {"goals", int64_t{1}}});
  // Eight starts but only 300 minutes, which also lies under the floor of 360 that the first test
  // expects.
  line(fx, "8",
       {{"pos_group", "ST"},
        {"minutes", int64_t{300}},
        {"starts", int64_t{8}},
        {"goals", int64_t{5}}});
  // His 900 minutes would be enough, but without a position group he is no peer of the strikers,
  // so their count stays at 4.
  line(fx, "7", {{"pos_group", nullptr}, {"goals", int64_t{2}}});
  fx.player_stats({{"uid", "404"}, {"gender", "Male"}, {"pos_group", "ST"}});  // no players row
  return fx.release();
}

TEST(PlayerStats, PercentilesTiesAndKeySets) {
  qv::sqlite::Connection db = panel_fixture();
  // The list holds a duplicate and an unknown key: "goals" is answered twice and "nope" is dropped
  // without an error, which leaves 3 statistics.
  const std::vector<std::string> keys = {"goals", "goals", "nope", "fouls"};
  Json two = reply(player_stats(db, "2", Pool::league, keys, std::nullopt));
  EXPECT_EQ(two["season"], "this");
  EXPECT_EQ(two["poolLabel"], "Premier");
  EXPECT_EQ(two["peers"], 4);  // the partial and the short season are not peers
  EXPECT_EQ(two["minutesFloor"], 360);
  ASSERT_EQ(two["stats"].size(), 3u);
  EXPECT_EQ(two["stats"][0].dump(), two["stats"][1].dump());
  // One peer is below 2 goals and two are equal, the player himself among them: 100 * (1 + 0.5 *
  // 2) / 4 = 50.
  EXPECT_EQ(two["stats"][0]["percentile"], 50);
  // 2 goals in 900 minutes are 2 * 90 / 900 = 0.20 per 90 minutes.
  EXPECT_EQ(two["stats"][0]["display"], "0.20");
  EXPECT_EQ(two["stats"][2]["percentile"], 50);  // lower is better, a tie still counts half

  Json one = reply(player_stats(db, "1", Pool::league, keys, std::nullopt));
  // Nobody is below and only he is equal, so 100 * 0.5 / 4 = 12.5 rounds up to 13. For fouls the
  // scale is turned round before rounding, and 87.5 becomes 88; the two therefore add up to 101,
  // not 100.
  EXPECT_EQ(one["stats"][0]["percentile"], 13);
  EXPECT_EQ(one["stats"][2]["percentile"], 88);
  EXPECT_EQ(one["strengths"].dump(), R"([["Fouls",88]])");
  // The repeated key is not merged here either, so the same weakness is listed twice.
  EXPECT_EQ(one["weaknesses"].dump(), R"([["Goals",13],["Goals",13]])");

  // An empty key list stands for the 18 default statistics. A list with only unknown keys does not
  // fall back to them: it gives no statistics, and with nothing to average there is no verdict or
  // summary.
  Json defaults = reply(player_stats(db, "1", Pool::league, std::vector<std::string>{}, {}));
  EXPECT_EQ(defaults["stats"].size(), 18u);
  EXPECT_EQ(defaults["stats"][0]["key"], "goals");
  Json nothing = reply(player_stats(db, "1", Pool::league, std::vector<std::string>{"x"}, {}));
  EXPECT_TRUE(nothing["stats"].empty());
  EXPECT_TRUE(nothing["verdict"].is_null());
  EXPECT_TRUE(nothing["summary"].is_null());
}

TEST(PlayerStats, ShortPartialAndMissingSeasons) {
  qv::sqlite::Connection db = panel_fixture();
  // Both seasons still show their own values and the spread of the peers, but nothing that ranks
  // the player: no percentile, average, verdict or strengths.
  for (const char* uid : {"9", "8"}) {
    Json short_season = reply(player_stats(db, uid, Pool::league, {}, {}));
    EXPECT_FALSE(short_season["enoughMinutes"]);
    EXPECT_FALSE(short_season["stats"][0]["value"].is_null());
    EXPECT_TRUE(short_season["stats"][0]["percentile"].is_null());
    EXPECT_FALSE(short_season["stats"][0]["spread"].empty());
    EXPECT_TRUE(short_season["verdict"].is_null());
    EXPECT_TRUE(short_season["averagePercentile"].is_null());
    EXPECT_TRUE(short_season["strengths"].empty());
  }
  EXPECT_TRUE(reply(player_stats(db, "8", Pool::league, {}, {}))["partial"]);

  // A player without a position group is compared with the strikers, while the reply keeps
  // positionGroup null so that the fallback stays visible.
  Json unknown_group = reply(player_stats(db, "7", Pool::league, {}, {}));
  EXPECT_TRUE(unknown_group["positionGroup"].is_null());
  EXPECT_EQ(unknown_group["groupLabel"], "strikers");
  EXPECT_EQ(unknown_group["peers"], 4);

  // No season line is a normal answer, null, both for an unknown uid and for a season the player
  // has no line in. A line whose player is absent from the players table is an error instead.
  EXPECT_TRUE(reply(player_stats(db, "55", Pool::league, {}, {})).is_null());
  EXPECT_TRUE(reply(player_stats(db, "1", Pool::league, {}, Season::last_season)).is_null());
  EXPECT_EQ(error_of(player_stats(db, "404", Pool::league, {}, {})),
            R"({"code":"NOT_FOUND","message":"No stats"})");

  // Without the table the reply is an error that asks for a reload, not the null of a player who
  // has no line.
  db.exec("DROP TABLE player_stats");
  EXPECT_EQ(
      error_of(player_stats(db, "1", Pool::league, {}, {})),
      R"({"code":"STATS_NEED_RELOAD","message":"Load the save again to see stats: they came with Quorvane 1.2"})");
}

TEST(PlayerStats, PeersWithoutValuesAndTheSpread) {
  cache::clear();
  SnapshotFixture fx(":memory:");
  // Goals run from 0 to 6 over 1000 peers, so there are many ties. The spread comes back with 125
  // entries, far fewer than the pool, which keeps the reply small for a large league.
  for (int i = 0; i < 1000; ++i)
    line(fx, std::to_string(10 + i), {{"pos_group", "CB"}, {"goals", int64_t{i % 7}}});
  // The only player of his league, and without a shots value until the update below.
  line(fx, "5", {{"pos_group", "CB"}, {"league", "Other"}, {"goals", int64_t{1}}});
  qv::sqlite::Connection db = fx.release();
  Json wide = reply(player_stats(db, "10", Pool::league, std::vector<std::string>{"goals"}, {}));
  EXPECT_EQ(wide["stats"][0]["spread"].size(), 125u);
  // Without his own value there is no percentile; in an empty pool (no top
  // league here) his value gets 50.
  Json alone = reply(player_stats(db, "5", Pool::league, std::vector<std::string>{"shots"}, {}));
  EXPECT_TRUE(alone["stats"][0]["percentile"].is_null());  // no own value
  db.exec("UPDATE player_stats SET shots = 4 WHERE uid = '5'");
  EXPECT_EQ(reply(player_stats(db, "5", Pool::topLeagues, std::vector<std::string>{"shots"},
                               {}))["stats"][0]["percentile"],
            Json(50));
}

TEST(PlayerStats, VerdictLadderAndSummaries) {
  // The steps include their lower bound and are tested on the unrounded average: 72 reaches the
  // top step, while 71.99, which would round to 72, does not.
  EXPECT_EQ(verdict(72), "Much better than average");
  EXPECT_EQ(verdict(71.99), "Better than average");
  EXPECT_EQ(verdict(42), "About average");
  EXPECT_EQ(verdict(27.9), "Much worse than average");
  // With only one side present, the sentence says outright that the other side is missing.
  EXPECT_EQ(summary({{Group::passing, 70}}), "Strong at passing, and no real weak spot.");
  EXPECT_EQ(summary({{Group::shooting, 30}, {Group::goalkeeping, 10}}),
            "Nothing stands out, and weak at shooting and goalkeeping.");
  // 68 already counts as strong and 32 as weak. The strong groups are not sorted by value:
  // shooting with 68 is named before creating with 90. "running and discipline" is the label of
  // the single group running, not two groups.
  EXPECT_EQ(summary({{Group::shooting, 68},
                     {Group::creating, 90},
                     {Group::passing, 80},
                     {Group::running, 32}}),
            "Strong at shooting, creating and passing; weak at running and discipline.");
  EXPECT_EQ(summary({{Group::defending, 50}}), "Around the middle of the pack across the board.");
}

TEST(StatsScatter, PointsOfThePool) {
  qv::sqlite::Connection db = panel_fixture();
  // Conversion needs shots, so only these three players can have a point on that axis.
  db.exec("UPDATE player_stats SET shots = 10 WHERE uid IN ('1', '2', '8')");
  // The player asked about is plotted even though his own season is partial. Asked for player 1
  // below, the same season is left out.
  Json own_partial = reply(stats_scatter(db, "8", Pool::league, "goals", "conversion", {}));
  std::vector<std::string> uids;
  for (const Json& p : own_partial) uids.push_back(p["uid"]);
  EXPECT_EQ(uids, (std::vector<std::string>{"1", "2", "8"}));  // 3 and 4 have no shots
  // The same statistic on both axes must give equal coordinates, and here all four full seasons
  // have a value.
  Json diagonal = reply(stats_scatter(db, "1", Pool::league, "goals", "goals", {}));
  for (const Json& p : diagonal) EXPECT_EQ(p["x"], p["y"]);
  EXPECT_EQ(diagonal.size(), 4u);  // neither the short nor the partial season
  EXPECT_EQ(error_of(stats_scatter(db, "1", Pool::league, "goals", "nope", {})),
            R"({"code":"INVALID_QUERY","message":"Unknown stat"})");
  // Neither "x" nor "y" is a statistic, yet the reply is empty and not an error: a season without
  // lines is answered before the keys are looked at.
  EXPECT_TRUE(reply(stats_scatter(db, "1", Pool::league, "x", "y", Season::last_season)).empty());
  EXPECT_TRUE(reply(stats_scatter(db, "77", Pool::league, "goals", "xa", {})).empty());
}

// Candidates around player 1 (CA 100, ST and AMC, club Northvale).
qv::sqlite::Connection similar_fixture(int crowd = 0) {
  SnapshotFixture fx(":memory:");
  auto add = [&](const std::string& uid, Row player, int64_t goals) {
    // Only missing columns get a default. A column given as null stays null, which players 5 and 7
    // rely on for their unknown ability and age.
    if (!player.find("natural_positions")) player.set("natural_positions", "ST");
    if (!player.find("ca")) player.set("ca", int64_t{100});
    line(fx, uid,
         {{"pos_group", "ST"},
          {"age", player.find("age") ? *player.find("age") : int64_t{25}},
          {"goals", goals},
          {"shots", int64_t{20}},
          {"assists", int64_t{2}}},
         player);
  };
  // The positions are parted by a no-break space and a plain space. Player 4, who is only an AMC,
  // is found only if the text is split correctly.
  add("1", {{"natural_positions", "ST\u00a0 AMC"}, {"club_name", "Northvale"}}, 5);
  // 115 and 116 lie on the two sides of the "close" limit of 15 points around 100, and 99 just
  // misses "atLeast".
  add("2", {{"ca", int64_t{115}}}, 5);
  add("3", {{"ca", int64_t{116}}}, 5);
  add("4", {{"ca", int64_t{99}}, {"natural_positions", "AMC"}}, 6);
  add("5", {{"ca", nullptr}}, 6);
  // At 21 he sits exactly on the age limit used below, and he shares the club of player 1.
  add("6", {{"age", int64_t{21}}, {"club_name", "Northvale"}}, 7);
  add("7", {{"age", nullptr}, {"natural_positions", "DC"}}, 7);
  for (int i = 0; i < crowd; ++i) add(std::to_string(100 + i), {}, 5);
  return fx.release();
}

// Keeps the order of the reply, so comparing with a list checks the ranking as well as the choice
// of players.
std::vector<std::string> uids_of(const Json& rows) {
  std::vector<std::string> out;
  for (const Json& r : rows) out.push_back(r["uid"]);
  return out;
}

TEST(SimilarStats, ConditionsAndLimits) {
  qv::sqlite::Connection db = similar_fixture();
  const std::vector<std::string> keys = {"goals", "shots", "assists"};
  auto similar = [&](ProfileQuery q) { return uids_of(reply(similar_by_stats(db, "1", keys, q))); };
  // Without a limit set, three rows come back. Players 2 and 3 have the same numbers as player 1
  // and tie; player 4 differs by one goal.
  EXPECT_EQ(similar({}), (std::vector<std::string>{"2", "3", "4"}));  // equal scores keep order
  ProfileQuery all;
  all.limit = 100;
  EXPECT_EQ(similar(all), (std::vector<std::string>{"2", "3", "4", "5", "6"}));  // 7 is no ST/AMC
  ProfileQuery none;
  none.limit = 0;
  // A limit of 0 is raised to 1 and does not mean an empty or an unlimited reply.
  EXPECT_EQ(similar(none).size(), 1u);

  ProfileQuery close = all;
  close.level = "close";
  // Player 3 is 16 points away and drops out. Player 5 drops out too, because an unknown ability
  // cannot meet the condition.
  EXPECT_EQ(similar(close), (std::vector<std::string>{"2", "4", "6"}));
  ProfileQuery at_least = all;
  at_least.level = "atLeast";
  // The bound is player 1's own ability of 100, included: player 6 with 100 stays, player 4 with
  // 99 goes.
  EXPECT_EQ(similar(at_least), (std::vector<std::string>{"2", "3", "6"}));
  ProfileQuery young = all;
  young.max_age = 21;
  // The age limit is inclusive, so 21 passes.
  EXPECT_EQ(similar(young), std::vector<std::string>{"6"});
  ProfileQuery other_clubs = all;
  other_clubs.exclude_same_club = true;
  // Only player 6 has the club name Northvale. Players with no club name are kept, not treated as
  // being of the same club.
  EXPECT_EQ(similar(other_clubs), (std::vector<std::string>{"2", "3", "4", "5"}));

  Json best = reply(similar_by_stats(db, "1", keys, all))[0];
  // The text comparison also pins the order of the keys and that unknown values are sent as null,
  // not left out.
  EXPECT_EQ(
      best.dump(),
      R"({"uid":"2","name":"Player 2","club":null,"age":25,"ca":115,"pa":null,"positions":"ST","minutes":900,"matching":100})");
  // Neither an unknown statistic nor an unknown player is an error here; both give an empty list.
  EXPECT_TRUE(reply(similar_by_stats(db, "1", std::vector<std::string>{"nope"}, all)).empty());
  EXPECT_TRUE(reply(similar_by_stats(db, "99", keys, all)).empty());
}

TEST(SimilarStats, ALimitAboveAHundredKeepsAHundred) {
  // The crowd and players 2 to 6 make 125 candidates, enough to fill the cap of 100.
  qv::sqlite::Connection db = similar_fixture(120);
  ProfileQuery many;
  many.limit = 500;
  EXPECT_EQ(reply(similar_by_stats(db, "1", {}, many)).size(), 100u);
}

// With H rated statistics a candidate must share at least two thirds of them.
TEST(SimilarStats, SharedStatisticsRule) {
  SnapshotFixture fx(":memory:");
  const std::vector<std::string> six = {"goals",    "assists",  "shots",
                                        "dribbles", "offsides", "blocks"};
  auto add = [&](const std::string& uid, size_t present) {
    Row stats{{"pos_group", "CB"}};
    for (size_t i = 0; i < present; ++i)
      stats.set(six[i], int64_t{3});  // each statistic's one column bears its name
    line(fx, uid, stats);
  };
  add("1", 6);
  add("2", 4);
  add("3", 3);
  qv::sqlite::Connection db = fx.release();
  // Two thirds of 6 are 4: player 2 shares exactly 4 and passes, player 3 shares 3 and does not.
  EXPECT_EQ(uids_of(reply(similar_by_stats(db, "1", six, {}))), (std::vector<std::string>{"2"}));
  const std::vector<std::string> five(six.begin(), six.begin() + 5);
  // Two thirds of 5 are 3.33, so 3 shared statistics are still too few and 4 are needed. Rounding
  // the bound down would let player 3 in.
  EXPECT_EQ(uids_of(reply(similar_by_stats(db, "1", five, {}))), (std::vector<std::string>{"2"}));
}

// A previous snapshot made by hand: its own meta and game date, and a
// player_stats whose columns may come in another order.
fs::path previous_snapshot(const std::string& name, const std::string& date,
                           const std::string& columns =
                               "uid TEXT PRIMARY KEY, gender TEXT, "
                               "pos_group TEXT, league TEXT, minutes "
                               "INTEGER, goals INTEGER") {
  const fs::path file = fs::temp_directory_path() / name;
  // A file left by an interrupted run would make the CREATE TABLE below fail.
  fs::remove(file);
  qv::sqlite::Connection db(file.string());
  db.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)");
  auto stmt = db.prepare("INSERT INTO meta VALUES ('game_date', ?1)");
  // The meta value is JSON text, so the date carries its own quotes; the update of an older save
  // further down writes it the same way.
  stmt.bind(1, "\"" + date + "\"");
  stmt.run();
  db.exec(fmt::format("CREATE TABLE player_stats ({})", columns));
  return file;
}

// Holds only the path and does not delete the file, so the tests remove it themselves.
struct Snapshot {
  fs::path file;
};

Snapshot new_snapshot(const std::string& name,
                      const std::vector<std::pair<std::string, int64_t>>& minutes) {
  const fs::path file = fs::temp_directory_path() / name;
  SnapshotFixture fx(file);
  for (const auto& [uid, m] : minutes)
    fx.player_stats({{"uid", uid}, {"gender", "Male"}, {"minutes", m}, {"goals", int64_t{1}}});
  // Closed before the path is handed out, since the callers open the file through connections of
  // their own.
  fx.close();
  return {file};
}

// Opens the file anew, so it sees only what has been committed. The query must return a row, whose
// first column is read as an integer.
int64_t count(const fs::path& file, const std::string& sql) {
  qv::sqlite::Connection db(file.string());
  auto stmt = db.prepare(sql);
  stmt.step();
  return stmt.column_int(0);
}

TEST(CarryLastSeason, FirstImportAndSameSeason) {
  Snapshot first = new_snapshot("qv-carry-first.sqlite", {{"1", 900}});
  // With no previous snapshot there is nothing to carry, but last_season_stats and
  // last_season_group must exist afterwards so that later queries find them.
  Result<int64_t> none = carry_last_season(first.file, std::nullopt);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0);
  EXPECT_EQ(count(first.file, "SELECT count(*) FROM last_season_stats"), 0);
  EXPECT_EQ(
      count(first.file, "SELECT count(*) FROM sqlite_master WHERE name = 'last_season_group'"), 1);
  {
    // The block ends the connection before carry_last_season works with the same file.
    qv::sqlite::Connection db(first.file.string());
    db.exec("INSERT INTO last_season_stats (uid, minutes, goals) VALUES ('old', 3000, 20)");
  }
  // Same game date, more minutes: nothing ends, the old season is handed on.
  Snapshot second = new_snapshot("qv-carry-second.sqlite", {{"1", 1000}});
  // The result counts only seasons that have just ended, so it is 0 although the row of 'old' is
  // copied.
  EXPECT_EQ(*carry_last_season(second.file, first.file), 0);
  EXPECT_EQ(count(second.file, "SELECT goals FROM last_season_stats WHERE uid = 'old'"), 20);
  // A deleted previous file is no failure.
  EXPECT_EQ(*carry_last_season(second.file, fs::temp_directory_path() / "qv-carry-gone.sqlite"), 0);
  fs::remove(first.file);
  fs::remove(second.file);
}

TEST(CarryLastSeason, RolloverCopiesEndedSeasonsByColumnName) {
  // The previous table's columns in another order: values still land in their own columns.
  const fs::path prev = previous_snapshot("qv-carry-prev.sqlite", "2026-05-01",
                                          "goals INTEGER, minutes INTEGER, league TEXT, uid TEXT "
                                          "PRIMARY KEY, gender TEXT, pos_group TEXT");
  {
    qv::sqlite::Connection db(prev.string());
    // One player for each case: a has fewer minutes now than before, b had none, c is absent from
    // the new snapshot, and d has gone from 100 to 500.
    db.exec(
        "INSERT INTO player_stats (uid, minutes, goals, gender) VALUES ('a', 2900, 17, 'Male'), "
        "('b', 0, 0, 'Male'), ('c', 1500, 4, 'Male'), ('d', 100, 1, 'Male')");
  }
  Snapshot now = new_snapshot("qv-carry-now.sqlite", {{"a", 90}, {"b", 90}, {"d", 500}});
  Result<int64_t> carried = carry_last_season(now.file, prev);
  ASSERT_TRUE(carried) << carried.error();
  EXPECT_EQ(*carried, 2);  // a restarted, c left the game; b never played, d played on
  // Goals and minutes are packed into one number to check both columns at once: 17 * 10000 + 2900
  // = 172900. Swapped columns would give something else.
  EXPECT_EQ(
      count(now.file, "SELECT goals * 10000 + minutes FROM last_season_stats WHERE uid = 'a'"),
      172900);
  EXPECT_EQ(count(now.file, "SELECT count(*) FROM last_season_stats WHERE uid IN ('b', 'd')"), 0);

  // An older save loaded after a newer one hands on only last_season_stats.
  Snapshot older = new_snapshot("qv-carry-older.sqlite", {{"a", 10}});
  {
    qv::sqlite::Connection db(older.file.string());
    db.exec("UPDATE meta SET value = '\"2026-01-01\"' WHERE key = 'game_date'");
  }
  // Player a drops from 90 to 10 minutes, which would look like a new season, but the earlier game
  // date rules that out. The two rows handed on are those of a and c.
  EXPECT_EQ(*carry_last_season(older.file, now.file), 0);
  EXPECT_EQ(count(older.file, "SELECT count(*) FROM last_season_stats"), 2);
  for (const fs::path& f : {prev, now.file, older.file}) fs::remove(f);
}

// A data folder's name need not be UTF-8: the previous snapshot is found by
// its path's own bytes.
TEST(CarryLastSeason, APreviousSnapshotInAFolderWhoseNameIsNotUtf8) {
  // The byte 0xE9 followed by "-" and the byte 0xFF are not valid UTF-8, so converting the path to
  // UTF-8 text could not give back the real name.
  const fs::path folder = fs::temp_directory_path() / "qv-carry-caf\xe9-\xff";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path prev = previous_snapshot("qv-carry-latin.sqlite", "2026-05-01");
  {
    qv::sqlite::Connection db(prev.string());
    db.exec(
        "INSERT INTO player_stats (uid, minutes, goals, gender) VALUES ('a', 2900, 17, 'Male')");
  }
  // The file is built under a plain name and moved once its connection is closed, so only
  // carry_last_season has to open the unusual path.
  fs::rename(prev, folder / "prev.sqlite");
  Snapshot now = new_snapshot("qv-carry-latin-now.sqlite", {{"a", 90}});
  Result<int64_t> carried = carry_last_season(now.file, folder / "prev.sqlite");
  ASSERT_TRUE(carried) << carried.error();
  EXPECT_EQ(*carried, 1);
  EXPECT_EQ(count(now.file, "SELECT goals FROM last_season_stats WHERE uid = 'a'"), 17);
  fs::remove_all(folder);
  fs::remove(now.file);
}

TEST(CarryLastSeason, AFailedCopyRollsBothBack) {
  const fs::path prev = previous_snapshot("qv-carry-fail-prev.sqlite", "2026-05-01");
  {
    qv::sqlite::Connection db(prev.string());
    // The new snapshot has no players, so 'boom' counts as an ended season and must be copied,
    // while 'kept' is the older season to hand on.
    db.exec("INSERT INTO player_stats (uid, minutes) VALUES ('boom', 900)");
    db.exec("CREATE TABLE last_season_stats (uid TEXT PRIMARY KEY, minutes INTEGER)");
    db.exec("INSERT INTO last_season_stats VALUES ('kept', 3000)");
  }
  Snapshot now = new_snapshot("qv-carry-fail-now.sqlite", {});
  {
    qv::sqlite::Connection db(now.file.string());
    // A trigger needs an existing table, so an empty one with the columns of player_stats is made
    // before the carry-over runs.
    db.exec("CREATE TABLE last_season_stats AS SELECT * FROM player_stats WHERE 0");
    db.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON last_season_stats WHEN NEW.uid = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  Result<int64_t> failed = carry_last_season(now.file, prev);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
  // RAISE(ABORT) undoes only the statement that hit it. For the table to be empty whichever copy
  // ran first, both must share one transaction that is rolled back.
  EXPECT_EQ(count(now.file, "SELECT count(*) FROM last_season_stats"), 0);
  // The failure leaves last_season_group in place; only the copied rows are gone.
  EXPECT_EQ(count(now.file, "SELECT count(*) FROM sqlite_master WHERE name = 'last_season_group'"),
            1);
  fs::remove(prev);
  fs::remove(now.file);
}

TEST(SeasonTotals, SeasonsPresentAndGoalkeepersOnly) {
  Snapshot now = new_snapshot("qv-totals.sqlite", {{"1", 900}});
  // Called only to create last_season_stats, which the insert below needs.
  ASSERT_TRUE(carry_last_season(now.file, std::nullopt));
  qv::sqlite::Connection db(now.file.string());
  db.exec(
      "INSERT INTO last_season_stats (uid, pos_group, apps, minutes, clean_sheets, rating) "
      "VALUES ('2', 'GK', 30, 2700, 11, 7.1)");
  db.exec("UPDATE player_stats SET clean_sheets = 4, pos_group = 'CB' WHERE uid = '1'");
  // Player 2 has a line only in last season, so there is one entry and no empty one for this
  // season. Counts that were not set come back as 0, while xg and xa stay null, because an unknown
  // expected value is not zero.
  EXPECT_EQ(
      reply(season_totals(db, "2")).dump(),
      R"([["last",{"apps":30,"starts":0,"minutes":2700,"goals":0,"assists":0,"xg":null,"xa":null,"yellowCards":0,"redCards":0,"playerOfTheMatch":0,"cleanSheets":11,"rating":7.1}]])");
  EXPECT_EQ(reply(season_totals(db, "nobody")).dump(), "[]");
  Json outfield = reply(season_totals(db, "1"));
  ASSERT_EQ(outfield.size(), 1u);
  // The line does hold 4 clean sheets, but they are shown for goalkeepers only, and this player is
  // a CB.
  EXPECT_TRUE(outfield[0][1]["cleanSheets"].is_null());
  fs::remove(now.file);
}

// A missing or broken example makes the parser throw, so the test fails and does not compare with
// nothing.
Json example_reply(const std::string& command) {
  std::ifstream in(fs::path(QV_SOURCE_DIR) / "testing/ipc/examples" / (command + ".json"));
  return Json::parse(in)["reply"];
}

TEST(StatsCommands, ThroughTheDispatcherLikeTheExamples) {
  qv::testing::CommandHarness harness;
  harness.use<StatsService>(std::make_shared<StatsCommands>(harness.services().stats));
  qv::testing::CommandOutcome catalogue = harness.call("stat_catalogue");
  ASSERT_TRUE(catalogue.ok()) << catalogue;
  // The catalogue does not depend on a snapshot, so it can be compared byte for byte. The other
  // replies hold data of this test and are compared by their keys alone.
  EXPECT_EQ(catalogue.reply, example_reply("stat_catalogue").dump());
  // Must come before add_snapshot: it checks the error for a harness that has no snapshot yet.
  EXPECT_EQ(harness.call("season_totals", R"({"uid": "1"})").error["code"], "NO_SNAPSHOT");

  cache::clear();
  const fs::path file = fs::temp_directory_path() / "qv-stats-commands.sqlite";
  {
    SnapshotFixture fx(file);
    fx.club({{"uid", "c1"}, {"name", "Northvale"}, {"gender", "Male"}, {"league", "Premier"}});
    for (int i = 1; i <= 3; ++i)
      line(fx, std::to_string(i),
           {{"pos_group", "AM"},
            {"goals", int64_t{i}},
            {"expected_assists", 0.5 * i},
            {"clean_sheets", int64_t{1}}},
           {{"natural_positions", "AMC"}, {"club_name", "Northvale"}});
    fx.close();
  }
  harness.add_snapshot(file);
  // The source can go now, because the steps below work on the harness's own snapshots folder.
  fs::remove(file);
  {
    fs::path active = harness.state().paths.snapshots;
    // Gives the harness's snapshot its last season tables, as an import without a previous
    // snapshot would.
    for (const auto& entry : fs::directory_iterator(active))
      ASSERT_TRUE(carry_last_season(entry.path(), std::nullopt));
  }
  struct Call {
    std::string command;
    std::string args;
  };
  for (const Call& c :
       {Call{"player_stats", R"({"uid": "2", "pool": "league", "keys": ["goals"]})"},
        Call{"stats_scatter", R"({"uid": "2", "pool": "league", "x": "goals", "y": "xa"})"},
        Call{"similar_stats", R"({"uid": "2", "profile": {"limit": 2}})"},
        Call{"season_totals", R"({"uid": "2"})"}}) {
    SCOPED_TRACE(c.command);
    qv::testing::CommandOutcome out = harness.call(c.command, c.args);
    ASSERT_TRUE(out.ok()) << out;
    EXPECT_EQ(qv::testing::key_differences(out.reply_json(), example_reply(c.command), c.command),
              std::vector<std::string>{});
    // An empty reply fails here whatever the comparison of keys made of it.
    EXPECT_FALSE(out.reply_json().empty());
  }
  // A limit that is not a whole number and a misspelt field are both refused while the arguments
  // are read, with a plain text error and not an error object with a code.
  qv::testing::CommandOutcome fraction =
      harness.call("similar_stats", R"({"uid": "2", "profile": {"limit": 1.5}})");
  EXPECT_EQ(fraction.kind, qv::testing::CommandOutcome::Kind::text) << fraction;
  qv::testing::CommandOutcome unknown =
      harness.call("similar_stats", R"({"uid": "2", "profile": {"limits": 1}})");
  EXPECT_EQ(unknown.kind, qv::testing::CommandOutcome::Kind::text) << unknown;
}

}  // namespace
}  // namespace qv::host::stats
