// The outlook pass and the player_outlook command on a snapshot the real
// worker wrote from a generated world: the same estimate for every player.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/models/outlook.hpp"
#include "host/models/outlook_commands.hpp"
#include "testing/command_harness.hpp"
#include "testing/world_import.hpp"

namespace qv::host::outlook {
namespace {

// Walks all players by rowid alongside the pass's pairs, so both sides are checked: a player with
// a pair must get the same middle estimate, and one without must get null.
TEST(OutlookWorld, ThePassAndTheCommandAgreeForEveryPlayer) {
  qv::e2e::RunSpec spec;
  spec.world.players = 3000;
  spec.world.seed = 31;
  const qv::e2e::ImportRun& run = qv::e2e::imported("outlook-3000", spec);
  ASSERT_EQ(run.status, 0) << run.err;

  std::map<int64_t, std::string> uids;  // by rowid
  Pairs pairs;
  {
    // The block closes this connection before the harness takes over the snapshot.
    qv::sqlite::Connection db = run.open();
    Result<Pairs> computed = compute(db);
    ASSERT_TRUE(computed) << computed.error().text();
    pairs = std::move(*computed);
    qv::sqlite::Statement rows = db.prepare("SELECT rowid, uid FROM players");
    while (rows.step()) uids[rows.column_int(0)] = rows.column_text(1);
  }
  // Guards against a pass that finds almost nobody, which would leave little to compare.
  ASSERT_GT(pairs.size(), 100u);
  // The walk below moves through the pairs only once, so it relies on strictly ascending rowids.
  for (size_t i = 1; i < pairs.size(); ++i) ASSERT_LT(pairs[i - 1].first, pairs[i].first);

  qv::testing::CommandHarness harness;
  plug_commands(harness.services());
  harness.add_snapshot(run.snapshot);
  size_t at = 0, covered = 0;
  for (const auto& [rowid, uid] : uids) {
    const qv::testing::CommandOutcome reply =
        harness.call("player_outlook", Json{{"uid", uid}}.dump());
    ASSERT_TRUE(reply.ok()) << reply;
    const bool paired = at < pairs.size() && pairs[at].first == rowid;
    if (!paired) {
      EXPECT_EQ(reply.reply, "null") << uid;
      continue;
    }
    EXPECT_EQ(reply.reply_json()["atPeakAge"]["mid"], pairs[at].second) << uid;
    ++at;
    ++covered;
  }
  // A pair whose rowid matches no player would hold the cursor in place, and this count would then
  // fall short.
  EXPECT_EQ(covered, pairs.size());
}

}  // namespace
}  // namespace qv::host::outlook
