// The watcher's polls as sequences, over fake file metadata and a recording
// import start.
#include "host/saves/watcher.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/core/state.hpp"
#include "testing/command_harness.hpp"

namespace qv::host::watcher {
namespace {

namespace fs = std::filesystem;

// Runs the real Watcher on the harness's catalog with both of its functions replaced. The starter
// refuses every import and the row stays as the test set it, so only last_started_ can stop a
// repeated start.
class WatcherTest : public ::testing::Test {
 protected:
  WatcherTest() {
    save = h.data_folder() / "Career.fm";
    std::ofstream(save) << "x";
    id = h.add_snapshot(save);
    // The row records the save as it was imported: 100 bytes at time 5.
    sql("UPDATE snapshots SET source_size = 100, source_mtime_ns = 5");
  }
  void sql(const std::string& statement) {
    // poll_once locks the catalog too, so this lock has to end with the call, before the next
    // poll.
    auto db = h.state().catalog.lock();
    db->exec(statement);
  }
  // One poll with the file at (size, time); nothing for a missing file.
  void poll(std::optional<FileMeta> file) {
    meta = file;
    watcher.poll_once(h.app());
  }
  size_t starts() const { return started.size(); }

  qv::testing::CommandHarness h;
  fs::path save;
  std::string id;
  std::optional<FileMeta> meta;
  std::vector<std::pair<std::string, bool>> started;
  // Reads meta at each call, which lets poll change the file between polls.
  Watcher watcher{[this](const fs::path&) { return meta; },
                  [this](AppHandle&, const fs::path& path, bool automatic) -> Result<std::string> {
                    started.emplace_back(path.string(), automatic);
                    return AppError::coded("BUSY", "A save is already loading");
                  }};
};

TEST_F(WatcherTest, ASaveWrittenOnceStartsAtTheSecondPoll) {
  poll(FileMeta{100, 5});  // unchanged
  // Two equal polls are not enough: 100 bytes at time 5 is what the row holds, so nothing differs.
  poll(FileMeta{100, 5});
  EXPECT_EQ(starts(), 0u);
  poll(FileMeta{200, 9});
  EXPECT_EQ(starts(), 0u);
  poll(FileMeta{200, 9});
  ASSERT_EQ(starts(), 1u);
  EXPECT_EQ(started[0], std::make_pair(save.string(), true));
  // The refused start counts: the same state starts nothing again.
  poll(FileMeta{200, 9});
  poll(FileMeta{200, 9});
  EXPECT_EQ(starts(), 1u);
  // A later change, held for one poll, is a new attempt.
  poll(FileMeta{300, 9});
  // The time is still 9; the new size alone makes this another state than the one last started.
  poll(FileMeta{300, 9});
  EXPECT_EQ(starts(), 2u);
}

// Each poll replaces last_seen_, so 200, 300 and 400 bytes each miss the one before, and only the
// second 400 matches.
TEST_F(WatcherTest, AGrowingSaveWaitsUntilItHoldsStill) {
  poll(FileMeta{200, 9});
  poll(FileMeta{300, 10});
  poll(FileMeta{400, 11});
  EXPECT_EQ(starts(), 0u);
  poll(FileMeta{400, 11});
  EXPECT_EQ(starts(), 1u);
}

TEST_F(WatcherTest, OffStartsNothingAndOnAgainNeedsTwoPolls) {
  sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('auto_reload', 'off')");
  poll(FileMeta{200, 9});
  poll(FileMeta{200, 9});
  EXPECT_EQ(starts(), 0u);
  // An off poll returns before it looks at the file, so the two polls above leave nothing to
  // compare with.
  EXPECT_FALSE(watcher.last_seen());
  sql("UPDATE settings SET value = 'on' WHERE key = 'auto_reload'");
  poll(FileMeta{200, 9});
  EXPECT_EQ(starts(), 0u);
  poll(FileMeta{200, 9});
  EXPECT_EQ(starts(), 1u);
}

// Covers a missing file, a row without a source path and no active snapshot. Each returns before
// last_seen_ is set, so it is still empty at the end.
TEST_F(WatcherTest, NothingToFollowDoesNothing) {
  poll(std::nullopt);  // the save is gone
  poll(std::nullopt);
  sql("UPDATE snapshots SET source_path = NULL");
  poll(FileMeta{200, 9});
  poll(FileMeta{200, 9});
  {
    // The enclosing block frees the catalog before the next poll locks it.
    auto db = h.state().catalog.lock();
    ASSERT_TRUE(catalog::clear_active(*db));
  }
  poll(FileMeta{200, 9});
  poll(FileMeta{200, 9});
  EXPECT_EQ(starts(), 0u);
  EXPECT_FALSE(watcher.last_seen());
}

TEST_F(WatcherTest, PollsDuringAnImportKeepBothObservations) {
  poll(FileMeta{200, 9});
  poll(FileMeta{200, 9});
  ASSERT_EQ(starts(), 1u);
  // A filled job slot makes poll_once return first; without it the second poll at 300 bytes would
  // start an import.
  h.state().job.lock()->emplace(JobHandle{"running", {}, {}});
  poll(FileMeta{300, 10});
  poll(FileMeta{300, 10});
  EXPECT_EQ(starts(), 1u);
  ASSERT_TRUE(watcher.last_seen());
  EXPECT_EQ(watcher.last_seen()->size, 200u);
  EXPECT_EQ(watcher.last_started()->size, 200u);
}

// The file matches the row in size and time, so being stale is the only thing that makes it
// differ.
TEST_F(WatcherTest, AStaleUnchangedSnapshotIsImportedOnce) {
  sql("UPDATE snapshots SET schema_version = 1");
  poll(FileMeta{100, 5});
  EXPECT_EQ(starts(), 0u);
  poll(FileMeta{100, 5});
  EXPECT_EQ(starts(), 1u);
  poll(FileMeta{100, 5});  // that import failed: the row is unchanged
  // last_started_ still holds 100 bytes at time 5, which blocks another start although the row
  // stays stale.
  poll(FileMeta{100, 5});
  EXPECT_EQ(starts(), 1u);
}

TEST_F(WatcherTest, RealFileMetadata) {
  auto read = file_meta(save);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size, 1u);
  EXPECT_GT(read->mtime_ns, 0);
  // stat fails on a missing path, which gives an empty result and not a size of 0.
  EXPECT_FALSE(file_meta(h.data_folder() / "missing.fm"));
}

TEST_F(WatcherTest, ObservationsCompareByPathComponents) {
  // The doubled slash adds no component, so the paths are equal; the next pair differs in letter
  // case, the last one only in time.
  EXPECT_TRUE(same({"/a//b.fm", 1, 2}, {"/a/b.fm", 1, 2}));
  EXPECT_FALSE(same({"/a/b.fm", 1, 2}, {"/a/B.fm", 1, 2}));
  EXPECT_FALSE(same({"/a/b.fm", 1, 2}, {"/a/b.fm", 1, 3}));
}

}  // namespace
}  // namespace qv::host::watcher
