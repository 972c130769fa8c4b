// Two saves of one career: a generated world and the same world 400 (and 30)
// days later, both imported by the worker. The later snapshot keeps the
// world's identities (clubs, staff, the human manager, the players still in
// the game), shows the course of time, and holds every planted change as
// the later world records it.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "testing/world_import.hpp"

namespace qv::e2e {
namespace {

// A seed and the days the later save lies after the plain one.
using Career = std::tuple<uint64_t, int>;

// The two saves of a pair differ in advance_days alone; with the same seed and player count, 0
// gives the plain world and 400 or 30 the later one.
RunSpec career(uint64_t seed, int days) {
  RunSpec spec;
  spec.world.seed = seed;
  spec.world.players = 1000;
  spec.world.advance_days = days;
  return spec;
}
// The name carries both seed and days because imported() looks a run up by name and ignores the
// spec once the name is known. The plain run, such as "career-29-0", is thereby shared by the
// 400-day and the 30-day career of that seed.
const ImportRun& saved(uint64_t seed, int days) {
  return imported("career-" + std::to_string(seed) + "-" + std::to_string(days),
                  career(seed, days));
}

std::string id(int64_t uid) {
  return std::to_string(uid);
}

// A NULL is kept as the text "NULL" instead of being dropped, so two lists still compare row by
// row.
std::vector<std::string> column(sqlite::Connection& db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite::Statement stmt = db.prepare(sql);
  while (stmt.step()) out.push_back(stmt.column_opt_text(0).value_or("NULL"));
  return out;
}

// Holds one connection that sees both snapshots: the later one as schema main, the plain one as
// schema prev. The helpers differ mainly in which schema they read.
class AdvancedImport : public ::testing::TestWithParam<Career> {
 protected:
  uint64_t seed() const { return std::get<0>(GetParam()); }
  int days() const { return std::get<1>(GetParam()); }
  const ImportRun& plain() const { return saved(seed(), 0); }
  const ImportRun& later() const { return saved(seed(), days()); }
  void SetUp() override {
    // A failed run ends SetUp at the ASSERT, and gtest then skips the test body, so db_ is not
    // used while empty. A warning about something unavailable fails the test but lets it go on.
    for (const ImportRun* run : {&plain(), &later()}) {
      ASSERT_EQ(run->status, 0) << run->err;
      for (const std::string& w : run->warnings())
        EXPECT_EQ(w.find("unavailable"), std::string::npos) << w;
    }
    db_.emplace(later().open());
    // The plain snapshot beside the later one, as the host compares them.
    sqlite::Statement attach = db_->prepare("ATTACH DATABASE ?1 AS prev");
    attach.bind(1, plain().snapshot.string());
    attach.run();
  }
  // Empty both when the player has no row and when the column is NULL. Asking for "uid" tells the
  // two apart, as the checks on released and retired players do. The column name is joined into
  // the text because SQL cannot bind a name.
  std::optional<std::string> now(const std::string& col, int64_t uid) {
    return text_of(*db_, "SELECT " + col + " FROM main.players WHERE uid = ?1", id(uid));
  }
  std::optional<std::string> before(const std::string& col, int64_t uid) {
    return text_of(*db_, "SELECT " + col + " FROM prev.players WHERE uid = ?1", id(uid));
  }
  std::optional<std::string> scalar(const std::string& sql) {
    sqlite::Statement stmt = db_->prepare(sql);
    if (!stmt.step()) return std::nullopt;
    return stmt.column_opt_text(0);
  }
  // A query without a row, or with a NULL, gives -1, so it cannot pass for an expected count of 0.
  int64_t count(const std::string& sql) { return std::stoll(scalar(sql).value_or("-1")); }
  const gamesave::worldgen::PlantedChanges& changes() { return later().world.changes; }
  std::string club() { return id(plain().world.managed_clubs.front().club_uid); }
  std::optional<sqlite::Connection> db_;
};

TEST_P(AdvancedImport, KeepsTheWorldAndShowsTheCourseOfTime) {
  // The meta value is JSON, so json_extract with '$' takes off the quotes before julianday turns
  // the date into a day number. The two numbers can then be subtracted, giving 400 or 30.
  const std::string then =
      *scalar("SELECT julianday(json_extract(value, '$')) FROM prev.meta WHERE key = 'game_date'");
  const std::string date =
      *scalar("SELECT julianday(json_extract(value, '$')) FROM main.meta WHERE key = 'game_date'");
  EXPECT_DOUBLE_EQ(std::stod(date) - std::stod(then), days());
  for (const char* key : {"human", "manager"}) {
    const std::string sql = std::string("SELECT value FROM %s.meta WHERE key = '") + key + "'";
    auto in = [&](const char* schema) {
      std::string s = sql;
      s.replace(s.find("%s"), 2, schema);
      return scalar(s);
    };
    // Checked first because two missing values would compare equal in the next line.
    ASSERT_TRUE(in("prev")) << key;
    EXPECT_EQ(in("main"), in("prev")) << key;
  }
  EXPECT_EQ(column(*db_, "SELECT uid || ' ' || name FROM main.clubs ORDER BY uid"),
            column(*db_, "SELECT uid || ' ' || name FROM prev.clubs ORDER BY uid"));
  // DISTINCT counts a uid with several rows once, so the set of people is compared and not how
  // many rows each one has.
  EXPECT_EQ(column(*db_, "SELECT DISTINCT uid FROM main.staff ORDER BY uid"),
            column(*db_, "SELECT DISTINCT uid FROM prev.staff ORDER BY uid"));
  // Everyone still in the game keeps who he is and is older.
  EXPECT_EQ(count("SELECT count(*) FROM main.players n JOIN prev.players o ON o.uid = n.uid "
                  "WHERE o.unique_id IS NOT n.unique_id OR o.name IS NOT n.name "
                  "OR o.birth_date IS NOT n.birth_date OR n.age < o.age"),
            0);
  // Without this floor the zero above would also hold for two snapshots that share no player.
  EXPECT_GT(count("SELECT count(*) FROM main.players n JOIN prev.players o ON o.uid = n.uid"), 900);
  // More than half of the generated players are shared under the same name.
  const int64_t shared = count(
      "SELECT count(*) FROM main.players n JOIN prev.players o ON o.uid = n.uid "
      "AND o.name IS n.name WHERE CAST(n.uid AS INTEGER) >= 2002000000");
  const int64_t generated =
      count("SELECT count(*) FROM prev.players WHERE CAST(uid AS INTEGER) >= 2002000000");
  // A floor of 100 keeps the share checked next from resting on a handful of players.
  EXPECT_GT(generated, 99);
  // Doubling avoids a rounded division: 51 shared of 100 passes, 50 of 100 does not.
  EXPECT_GT(shared * 2, generated);
  // IS NOT treats NULL as a value, so a player who lost his club or contract counts as changed,
  // where <> would leave him out.
  const char* changed[] = {"n.club_uid IS NOT o.club_uid", "n.ca IS NOT o.ca",
                           "n.value IS NOT o.value", "n.contract_end IS NOT o.contract_end"};
  for (const char* what : changed)
    EXPECT_GT(count(std::string("SELECT count(*) FROM main.players n JOIN prev.players o "
                                "ON o.uid = n.uid WHERE ") +
                    what),
              0)
        << what;
  // Minutes only add up within a season, so a lower figure in the later save marks a player whose
  // count started again.
  const int64_t restarted = count(
      "SELECT count(*) FROM main.player_stats n JOIN prev.player_stats o ON o.uid = n.uid "
      "WHERE n.minutes < o.minutes");
  // A span of 365 days or more takes in a 1 July from any start date. The zero for the short
  // career relies on its 30 days not reaching one.
  if (days() >= 365) {
    EXPECT_GT(restarted, 50);  // 1 July passed: this season's figures began again
  } else {
    EXPECT_EQ(restarted, 0);
  }
}

// Each planted uid is checked on both sides, before and after, so that a state the plain world
// already had is not taken for the change.
TEST_P(AdvancedImport, EveryPlantedChangeReadsBack) {
  const auto& c = changes();
  const std::string own = club();
  // Abilities.
  auto ca_rise = [&](int64_t uid) {
    // Works only for players who have a ca in both snapshots, which leaves out the youth player,
    // who has no earlier row.
    return std::stoi(*now("ca", uid)) - std::stoi(*before("ca", uid));
  };
  EXPECT_EQ(ca_rise(c.ca_rise_3), 3);
  EXPECT_EQ(ca_rise(c.ca_rise_within_band), 2);
  EXPECT_EQ(ca_rise(c.ca_rise_across_band), 1);
  EXPECT_GT(ca_rise(c.ready_player), 30);
  EXPECT_LE(std::stoi(*now("age", c.ready_player)), 21);
  // Arrivals and departures.
  EXPECT_FALSE(before("uid", c.youth_player));
  EXPECT_EQ(now("club_uid", c.youth_player), own);
  EXPECT_LE(std::stoi(*now("age", c.youth_player)), 16);
  // An empty result also differs from own, so this holds for a player who had another club or
  // none.
  EXPECT_NE(before("club_uid", c.signed_player), own);
  EXPECT_EQ(now("club_uid", c.signed_player), own);
  EXPECT_EQ(now("contract_end", c.signed_player), before("contract_end", c.signed_player));
  for (int64_t uid : {c.sold_player, c.released_player, c.retired_player, c.loaned_out_player})
    EXPECT_EQ(before("club_uid", uid), own) << uid;
  EXPECT_NE(now("club_uid", c.sold_player), own);
  // Needed beside the line above, which a NULL club would satisfy too: a sold player must have a
  // new club.
  EXPECT_TRUE(now("club_uid", c.sold_player));
  // A released player keeps his row but has no club, while a retired one has no row at all.
  EXPECT_TRUE(now("uid", c.released_player));
  EXPECT_FALSE(now("club_uid", c.released_player));
  EXPECT_FALSE(now("uid", c.retired_player));
  EXPECT_EQ(now("on_loan", c.loaned_out_player), "1");
  EXPECT_EQ(now("loan_parent_uid", c.loaned_out_player), own);
  EXPECT_NE(now("club_uid", c.loaned_out_player), own);
  // Contracts, injuries, listings.
  EXPECT_GT(*now("contract_end", c.renewed_player), *before("contract_end", c.renewed_player));
  const std::string date = later().world.options.game_date.iso();
  const std::string then = plain().world.options.game_date.iso();
  // The contract must cross the six-month line between the saves: beyond it at first, within it
  // later. At a game date of 2026-01-15 the line is 2026-07-15. The date goes in through the
  // parameter text_of otherwise uses for a uid.
  EXPECT_GT(*before("contract_end", c.expiring_player),
            *text_of(*db_, "SELECT date(?1, '+6 months')", then));
  EXPECT_LE(*now("contract_end", c.expiring_player),
            *text_of(*db_, "SELECT date(?1, '+6 months')", date));
  EXPECT_FALSE(before("injury_until", c.new_injury_player));
  EXPECT_GT(*now("injury_until", c.new_injury_player), date);
  EXPECT_TRUE(now("injury_name", c.new_injury_player));
  // A uid of 0 belongs to no planted player, and the lookups below would then find nothing to
  // compare.
  ASSERT_NE(c.continuing_injury_player, 0);
  ASSERT_NE(c.healed_player, 0);
  {
    EXPECT_GT(*now("injury_until", c.continuing_injury_player), date);
    EXPECT_EQ(now("injury_name", c.continuing_injury_player),
              before("injury_name", c.continuing_injury_player));
    // Rules out that the names above are equal only because both are missing.
    EXPECT_TRUE(before("injury_name", c.continuing_injury_player));
  }
  {
    EXPECT_TRUE(before("injury_until", c.healed_player));
    EXPECT_FALSE(now("injury_until", c.healed_player));
  }
  for (int64_t uid : {c.listed_player, c.shortlist_listed_player}) {
    // The text "0", not an empty result, shows that the player was there and not listed.
    EXPECT_EQ(before("transfer_listed", uid), "0") << uid;
    EXPECT_EQ(now("transfer_listed", uid), "1") << uid;
  }
  // The followed players, in the later snapshot's in-game shortlists.
  for (int64_t uid :
       {c.shortlist_value_player, c.shortlist_moved_player, c.shortlist_listed_player}) {
    EXPECT_TRUE(text_of(*db_, "SELECT 1 FROM main.fm_shortlist WHERE player_uid = ?1", id(uid)))
        << uid;
    // With ca unchanged, the changes of value, club and listing checked for these players do not
    // come from a change of ability.
    EXPECT_EQ(now("ca", uid), before("ca", uid)) << uid;
    EXPECT_NE(now("club_uid", uid), own) << uid;
  }
  // The rise is at least a fifth: 1,000,000 before needs 1,200,000 or more now.
  EXPECT_GE(std::stod(*now("value", c.shortlist_value_player)),
            1.2 * std::stod(*before("value", c.shortlist_value_player)));
  EXPECT_NE(now("club_uid", c.shortlist_moved_player),
            before("club_uid", c.shortlist_moved_player));
  // The moved player differs in club alone, so his value must not change with the move.
  EXPECT_EQ(now("value", c.shortlist_moved_player), before("value", c.shortlist_moved_player));
}

// Every world of 1,000 players plants every change, whatever its seed.
INSTANTIATE_TEST_SUITE_P(Careers, AdvancedImport,
                         ::testing::Combine(::testing::Values(uint64_t{29}, uint64_t{3},
                                                              uint64_t{17}),
                                            ::testing::Values(400, 30)));

}  // namespace
}  // namespace qv::e2e
