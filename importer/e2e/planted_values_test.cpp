// A worker run over a generated world stores, for every planted player, the
// injuries, retirement plans, bans, coming moves and interest the world laid
// out; every column of players and player_details is filled for some row.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "gamesave/format.hpp"
#include "testing/world_import.hpp"

namespace qv::e2e {
namespace {

using gamesave::worldgen::SpecialCases;

// The tests here share one import, because imported() runs the worker on the first call for a name
// and returns the kept run afterwards.
const ImportRun& standard() {
  RunSpec spec;
  spec.world.seed = 11;
  spec.world.players = 1500;
  return imported("standard", spec);
}

std::string uid_text(int64_t uid) {
  return std::to_string(uid);
}

class PlantedValues : public ::testing::Test {
 protected:
  // Each test opens its own read-only connection to the shared snapshot, so no test can change
  // what another one reads.
  void SetUp() override {
    ASSERT_EQ(run().status, 0) << run().err;
    db_.emplace(run().open());
  }
  static const ImportRun& run() { return standard(); }
  const SpecialCases& sc() const { return run().world.special; }
  // Empty for a NULL column and for a missing row alike. The EXPECT_FALSE checks below therefore
  // lean on the first test, which shows that every player has a row.
  std::optional<std::string> text(const std::string& column, int64_t uid) {
    return text_of(*db_, "SELECT " + column + " FROM players WHERE uid = ?1", uid_text(uid));
  }
  std::optional<int64_t> number(const std::string& column, int64_t uid) {
    return int_of(*db_, "SELECT " + column + " FROM players WHERE uid = ?1", uid_text(uid));
  }
  std::optional<std::string> detail(const std::string& column, int64_t uid) {
    return text_of(*db_, "SELECT " + column + " FROM player_details WHERE uid = ?1", uid_text(uid));
  }
  // The date inside the save and not the clock, so the expected dates stay the same whenever the
  // test runs.
  Date today() const { return run().world.options.game_date; }
  std::optional<sqlite::Connection> db_;
};

// Pairs row and player by position: rowids count from 1, so players[2] must be the row with rowid
// 3.
TEST_F(PlantedValues, EveryPlayerHasItsRowInSaveOrder) {
  sqlite::Statement stmt = db_->prepare("SELECT rowid, uid FROM players ORDER BY rowid");
  size_t i = 0;
  while (stmt.step()) {
    // Must be fatal, as a surplus row would otherwise index past the end of the players.
    ASSERT_LT(i, run().world.players.size());
    EXPECT_EQ(stmt.column_int(0), static_cast<int64_t>(i + 1));
    EXPECT_EQ(stmt.column_text(1), uid_text(run().world.players[i].record.uid));
    ++i;
  }
  // The loop alone would accept a table that ends too early; this catches missing rows.
  EXPECT_EQ(i, run().world.players.size());
  EXPECT_EQ(run().summary()["players"], run().world.players.size());
  EXPECT_EQ(run().summary()["clubs"], run().world.clubs.size());
}

TEST_F(PlantedValues, Injuries) {
  EXPECT_EQ(text("injury_until", sc().double_injury_player), today().plus_days(38).iso());
  EXPECT_TRUE(text("injury_until", sc().milestone_free_player));
  // An injury without a milestone is still stored, with its end date and a NULL milestone.
  EXPECT_FALSE(text("injury_milestone", sc().milestone_free_player));
  // An injury whose return day is today or earlier counts as over, the same limit the loop below
  // uses to skip entries.
  EXPECT_FALSE(text("injury_until", sc().back_today_player));
  EXPECT_FALSE(text("injury_until", sc().back_yesterday_player));
  // Every current injury of the world's first array is there with its dates.
  size_t checked = 0;
  for (const auto& e : run().world.injury_manager.first) {
    if (e.kind != 1 || e.index > 7 || !e.player_uid || e.back <= today()) continue;
    // Already checked above against an exact date.
    if (*e.player_uid == sc().double_injury_player) continue;
    const auto until = text("injury_until", *e.player_uid);
    if (!until) continue;  // not a player of the world
    // Not an equality, because the stored date may lie later than the return day of this one
    // entry.
    EXPECT_GE(*until, e.back.iso()) << *e.player_uid;
    ++checked;
  }
  // Fails if the filters above let nothing through and the loop proved nothing.
  EXPECT_GT(checked, 0u);
}

TEST_F(PlantedValues, RetirementPlans) {
  // The year in which the current season began, with seasons turning on 1 July. In March 2027 that
  // is 2026, so season + 1 gives 30 June 2027, the end of this season, and season + 2 the end of
  // the next.
  const int season = today().month >= 7 ? today().year : today().year - 1;
  EXPECT_EQ(text("retiring_on", sc().retirement_both_lists_player),
            (Date{season + 2, 6, 30}).iso());
  EXPECT_EQ(number("retiring_announced", sc().retirement_both_lists_player), 1);
  EXPECT_EQ(text("retiring_on", sc().retirement_two_plans_player), (Date{season + 1, 6, 30}).iso());
  EXPECT_EQ(number("retiring_announced", sc().retirement_two_plans_player), 0);
  // A plan whose date has passed is still stored, not dropped.
  ASSERT_TRUE(text("retiring_on", sc().retirement_past_player));
  EXPECT_LT(*text("retiring_on", sc().retirement_past_player), today().iso());
  // An unusable date leaves both columns NULL; the announced flag does not fall back to 0.
  EXPECT_FALSE(text("retiring_on", sc().retirement_bad_date_player));
  EXPECT_FALSE(number("retiring_announced", sc().retirement_bad_date_player));
}

TEST_F(PlantedValues, Bans) {
  // This is the list of all players, searched for the banned one to read his suspensions.
  const auto& bans = run().world.players;
  auto it = std::find_if(bans.begin(), bans.end(),
                         [&](const auto& p) { return p.record.uid == sc().banned_player; });
  ASSERT_NE(it, bans.end());
  const size_t count = it->record.suspensions ? it->record.suspensions->size() : 0;
  // Checks the generated world first, so a wrong number here is not mistaken for an import error.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(number("ban_count", sc().banned_player), 4);
  const auto json = detail("bans_json", sc().banned_player);
  ASSERT_TRUE(json);
  const ordered_json list = ordered_json::parse(*json);
  ASSERT_EQ(list.size(), 4u);
  // Newest first; the undated ban last.
  EXPECT_TRUE(list.back()["issued"].is_null());
  // Ids nobody names give nulls, never an error.
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ordered_json& b) {
    return b["nation"].is_null() && b["competition"].is_null();
  }));
  // Without bans the count is 0 but the JSON is NULL, not an empty list.
  EXPECT_EQ(number("ban_count", sc().free_agent), 0);
  EXPECT_FALSE(detail("bans_json", sc().free_agent));
}

TEST_F(PlantedValues, ComingMoves) {
  EXPECT_EQ(number("future_move", sc().july_offer_september_move_player), 1);
  EXPECT_EQ(text("future_status", sc().july_offer_september_move_player), "joins");
  ASSERT_TRUE(text("future_date", sc().july_offer_september_move_player));
  // Characters 5 and 6 of an ISO date are the month: "2026-09-01" gives "09".
  EXPECT_EQ(text("future_date", sc().july_offer_september_move_player)->substr(5, 2), "09");
  // An offer alone is no move: the status says "offer" and the offers are counted, but future_move
  // stays 0.
  EXPECT_EQ(text("future_status", sc().same_day_offers_player), "offer");
  EXPECT_EQ(number("future_move", sc().same_day_offers_player), 0);
  EXPECT_EQ(number("future_offer_count", sc().same_day_offers_player), 2);
  EXPECT_EQ(text("future_status", sc().loan_obligation_player), "joins");
  for (int64_t uid : sc().offer_decoy_players) {
    // For decoys the flag is a stored 0 while the status is NULL, so both forms of "nothing" are
    // pinned.
    EXPECT_EQ(number("future_move", uid), 0) << uid;
    EXPECT_FALSE(text("future_status", uid)) << uid;
  }
  for (int64_t uid : sc().loan_obligation_decoys)
    EXPECT_NE(text("future_status", uid), "joins") << uid;
}

TEST_F(PlantedValues, Interest) {
  std::map<int64_t, std::vector<std::string>> want;  // player -> club uid texts
  for (const auto& p : run().world.players) {
    // Only the last element of a player's interest is expected in the snapshot. Its indexes are
    // positions in the world's clubs, turned into uids below; at() throws on an index outside the
    // list.
    const auto& indexes = p.interest.back().club_indexes;
    if (indexes.empty()) continue;
    for (uint32_t i : indexes) want[p.record.uid].push_back(uid_text(run().world.clubs.at(i).uid));
  }
  ASSERT_GT(want.size(), 20u);
  for (const auto& [player, clubs] : want) {
    const auto json = detail("fm_interest_json", player);
    ASSERT_TRUE(json) << player;
    std::vector<std::string> got;
    for (const auto& item : ordered_json::parse(*json)) {
      // Each item is an array with the club's uid as text at 0 and a status, which may be null, at
      // 2.
      got.push_back(item[0].get<std::string>());
      EXPECT_TRUE(item[2].is_null() || item[2] == "active" || item[2] == "rumoured");
    }
    // Compares vectors, so the order of the clubs must be kept as well as the set.
    EXPECT_EQ(got, clubs) << player;
  }
  // The writer's interest table has one row per listed club.
  size_t pairs = 0;
  for (const auto& [player, clubs] : want) pairs += clubs.size();
  sqlite::Statement count = db_->prepare("SELECT count(*) FROM fm_interest");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(static_cast<size_t>(count.column_int(0)), pairs);
  // The first deal code decides: 9 names no deal, so a later 7 does not count.
  EXPECT_FALSE(text("interest_deal", sc().interest_deal_player));
  sqlite::Statement deals =
      db_->prepare("SELECT DISTINCT interest_deal FROM players WHERE interest_deal IS NOT NULL");
  std::set<std::string> kinds;
  while (deals.step()) kinds.insert(deals.column_text(0));
  // An exact set: losing one of the two kinds fails, and so does a third one turning up.
  EXPECT_EQ(kinds, (std::set<std::string>{"free", "transfer"}));
}

// Every column the importer writes holds a value in at least one row.
TEST_F(PlantedValues, EveryWrittenColumnIsFilledSomewhere) {
  // Listing a column here only skips its check; nothing below asserts that it stays NULL.
  const std::set<std::string> never_written = {"value_estimate", "outlook_ca24",
                                               "personality_label"};
  for (const std::string table : {"players", "player_details"}) {
    // Reading the names from the snapshot means a newly added column is checked at once, and fails
    // until some row fills it.
    sqlite::Statement info = db_->prepare("SELECT name FROM pragma_table_info('" + table + "')");
    std::vector<std::string> columns;
    while (info.step()) columns.push_back(info.column_text(0));
    ASSERT_FALSE(columns.empty());
    for (const std::string& column : columns) {
      if (never_written.count(column)) continue;
      sqlite::Statement filled =
          db_->prepare("SELECT count(*) FROM " + table + " WHERE " + column + " IS NOT NULL");
      ASSERT_TRUE(filled.step());
      EXPECT_GT(filled.column_int(0), 0) << table << "." << column;
    }
  }
}

}  // namespace
}  // namespace qv::e2e
