// The search command end to end on a generated world the real worker
// imported and the host post-processed: the interest and role filters keep
// exactly the players whom the in-memory models keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/core/state.hpp"
#include "host/import/world_pipeline.hpp"
#include "host/models/interest.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_rounding.hpp"
#include "host/query/player_commands.hpp"
#include "testing/command_harness.hpp"
#include "testing/world_import.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;

// The static local makes the import run once per process, and every test shares the resulting
// file.
const std::filesystem::path& world_snapshot() {
  static const std::filesystem::path file =
      import::test::imported_world("player-search-3000", 3000, 41);
  return file;
}

class PlayerSearchWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    plug_player_commands(harness.services());
    const std::string id = harness.add_snapshot(world_snapshot());
    // A second, read-only connection gives the tests their reference data without changing the
    // shared file.
    db = std::make_unique<Connection>(world_snapshot().string(), Connection::Mode::ReadOnly);
    {
      // The catalog row carries the save's game date, as an import records it.
      qv::sqlite::Statement meta =
          db->prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
      ASSERT_TRUE(meta.step());
      // The block ends before the state is used again, which releases the catalog lock and
      // finishes both statements.
      auto catalog = harness.state().catalog.lock();
      qv::sqlite::Statement row =
          catalog->prepare("UPDATE snapshots SET game_date = ?1 WHERE id = ?2");
      row.bind(1, meta.column_text(0)).bind(2, id).run();
    }
    // Drops whatever is active, so the next activation picks up the game date just written to the
    // catalog row.
    harness.state().reset_active();
    // The men's club with the most players is the target, which gives the interest model plenty to
    // profile. Ties are broken by uid, so each run picks the same club.
    qv::sqlite::Statement largest = db->prepare(
        "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender = 'Male' "
        "GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1");
    ASSERT_TRUE(largest.step());
    club = largest.column_text(0);
    // The interest model's "today" is the game date of the snapshot's catalog row.
    Result<std::optional<std::string>> today =
        harness.state().with_active([](ActiveSnapshot& active) { return active.game_date(); });
    ASSERT_TRUE(today);
    game_date = *today;
  }

  // Every uid the search finds with `filters` (every gender, the target's
  // own players included), page by page.
  std::set<std::string> found(const std::string& filters) {
    std::set<std::string> out;
    for (int64_t offset = 0;; offset += 500) {
      const std::string query = R"({"offset": )" + std::to_string(offset) +
                                R"(, "limit": 500, "filters": )" + filters + "}";
      qv::testing::CommandOutcome reply =
          harness.call("query_players", R"({"query": )" + query + R"(, "generation": 3})");
      EXPECT_TRUE(reply.ok()) << reply;
      // Stops with what was collected so far, because a failed reply has no page to read.
      if (!reply.ok()) return out;
      const Json page = reply.reply_json()["page"];
      for (const Json& row : page["rows"]) out.insert(row["uid"].get<std::string>());
      // With a total of 1000 the loop reads offsets 0 and 500 and stops there, since 500 + 500
      // reaches the total.
      if (offset + 500 >= page["total"].get<int64_t>()) break;
    }
    return out;
  }

  // Builds the expected set without the search command: each player is assessed against the target
  // club and kept when the transfer or loan score reaches at_least. A player for whom the model
  // gives no score is left out, even when the threshold is negative.
  std::set<std::string> by_interest(bool loan, int32_t at_least) {
    Result<interest::Target> target = interest::profile(*db, club);
    EXPECT_TRUE(target) << target.error().text();
    std::set<std::string> out;
    // A player the game marks as not available for loan is no loan target,
    // whatever his score.
    qv::sqlite::Statement uids =
        db->prepare("SELECT uid, coalesce(loan_unavailable, 0) FROM players");
    while (uids.step()) {
      const std::string uid = uids.column_text(0);
      if (loan && uids.column_int(1) != 0) continue;
      Result<interest::Inputs> in = interest::inputs_for(*db, uid);
      EXPECT_TRUE(in) << uid;
      const interest::Assessment a = interest::assess_with(*in, *target, game_date, false);
      const std::optional<int32_t> score = loan ? a.loan : a.transfer;
      if (score && *score >= at_least) out.insert(uid);
    }
    return out;
  }

  qv::testing::CommandHarness harness;
  std::unique_ptr<Connection> db;
  std::string club;
  std::optional<std::string> game_date;
};

// Gender is set to All and the target's own players stay in, because by_interest walks the whole
// players table. With narrower settings the two sets could not be compared.
std::string interest_filters(const std::string& club, const char* mode, const char* level) {
  return R"({"gender": "All", "excludeTargetPlayers": false, "targetClubUid": ")" + club +
         R"(", "interest": {"mode": ")" + mode + R"(", "level": ")" + level + R"("}})";
}

TEST_F(PlayerSearchWorld, InterestFiltersKeepWhomTheModelKeeps) {
  const std::set<std::string> likely = found(interest_filters(club, "transfer", "likely"));
  // The level "likely" corresponds to a score of at least 2, and "possible" below to at least -1.
  EXPECT_EQ(likely, by_interest(false, 2));
  // Two empty sets would also be equal, so the comparison proves something only if players were
  // found.
  EXPECT_FALSE(likely.empty());
  const std::set<std::string> possible = found(interest_filters(club, "loan", "possible"));
  EXPECT_EQ(possible, by_interest(true, -1));
  EXPECT_FALSE(possible.empty());
}

// Recomputes each player's role score in memory from the stored attributes and positions, and
// expects the filter to keep the same uids.
TEST_F(PlayerSearchWorld, ARoleFilterKeepsWhomTheInMemoryScoreKeeps) {
  size_t kept = 0;
  for (const char* id : {"CentralDefender", "CentralMidfielder", "Poacher"}) {
    const roles::Role* role = roles::by_id(id);
    ASSERT_NE(role, nullptr) << id;
    std::set<std::string> expected;
    qv::sqlite::Statement rows =
        db->prepare("SELECT uid, attributes_json, positions_json FROM players");
    while (rows.step()) {
      const roles::AttributeMap attributes = roles::json_numbers(rows.column_opt_text(1));
      const roles::PositionMap positions = roles::json_numbers(rows.column_opt_text(2));
      const std::optional<double> fit = roles::raw_fit(id, attributes);
      // Without a raw fit there is no score, so the player is not expected whatever the minimum.
      if (!fit) continue;
      // A player with no readable positions gets the fixed factor 0.3, so a fit of 80 counts as 24
      // and misses the minimum of 70.
      const double factor =
          positions.empty() ? 0.3 : roles::familiarity_factor(roles::familiarity(*role, positions));
      // The product is rounded before the comparison, so a value just below 70 can still qualify.
      // Comparing the unrounded product could disagree with the search at the edge.
      if (scores::round1(*fit * factor) >= 70) expected.insert(rows.column_text(0));
    }
    const std::set<std::string> got =
        found(std::string(R"({"gender": "All", "role": {"id": ")") + id + R"(", "minScore": 70}})");
    EXPECT_EQ(got, expected) << id;
    kept += got.size();
  }
  // Counted over all three roles, so a single role may find nobody without failing the test.
  EXPECT_GT(kept, 0u);
}

}  // namespace
}  // namespace qv::host::query
