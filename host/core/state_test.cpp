/*
 * Drives AppState through with_active on real SQLite files, with a fake in place of the catalog
 * reads. The fixture's tests write a snapshot file, name it active in the fake and read its label,
 * so the result shows which file the slot holds or which step of the fill refused. The last two
 * tests need no fixture: they cover StateStore's lookup by type and how PendingUpdate drops or
 * hands over its archive.
 */
#include "host/core/state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <thread>

#include "host/core/fakes/fake_catalog_reads.hpp"
#include "host/core/managed_state.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/test_support.hpp"

namespace qv::host {
namespace {

namespace fs = std::filesystem;
using fakes::FakeCatalogReads;
using qv::sqlite::Connection;

// reads_ is shared with state_, so a test can change what the next fill will see while AppState is
// live.
class ActiveSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::fresh_test_root("qv_state_");
    fs::create_directories(root_ / "snapshots");
    reads_ = std::make_shared<FakeCatalogReads>();
    state_ = std::make_unique<AppState>(Paths::under(root_),
                                        Connection((root_ / "catalog.sqlite").string()), reads_);
  }
  void TearDown() override {
    // AppState goes first, which closes the catalog and any active connection before their files
    // are deleted.
    state_.reset();
    fs::remove_all(root_);
  }

  // A snapshot file whose table `info` holds `label`.
  void make_snapshot(const std::string& id, const std::string& label) {
    // This connection closes when the function returns, before with_active opens the file. The row
    // is added with the current schema version; a test that needs another adds the same id again.
    Connection db((root_ / "snapshots" / (id + ".sqlite")).string());
    db.exec("CREATE TABLE info (label TEXT)");
    db.prepare("INSERT INTO info VALUES (?1)").bind(1, label).run();
    reads_->add_snapshot(id, id + ".sqlite", catalog::CURRENT_SCHEMA_VERSION, "2026-07-01");
  }

  // A refused fill or an exception from the query comes back as the Result's error, so refusal
  // tests can inspect it. Tests that expect a label dereference the Result directly.
  Result<std::string> read_label() {
    return state_->with_active([](ActiveSnapshot& active) {
      auto stmt = active.connection.prepare("SELECT label FROM info");
      stmt.step();
      return stmt.column_text(0);
    });
  }

  fs::path root_;
  std::shared_ptr<FakeCatalogReads> reads_;
  std::unique_ptr<AppState> state_;
};

void expect_coded(const AppError& error, std::string_view code, std::string_view message) {
  EXPECT_EQ(error.code(), code);
  EXPECT_EQ(error.text(), message);
}

TEST_F(ActiveSnapshotTest, RefusalsBeforeTheSlotIsFilledComeBackOnEveryCall) {
  auto no_active = read_label();
  ASSERT_FALSE(no_active.ok());
  expect_coded(no_active.error(), "NO_SNAPSHOT", "Load a saved game to begin");

  reads_->set_active("gone");
  auto missing = read_label();
  ASSERT_FALSE(missing.ok());
  expect_coded(missing.error(), "NO_SNAPSHOT", "The active snapshot is missing");

  // A differing version and an absent one are both stale: is_stale compares an optional with a
  // number, and an empty optional never equals one.
  for (std::optional<int64_t> version : {std::optional<int64_t>(33), std::optional<int64_t>()}) {
    make_snapshot("old", "old");
    reads_->add_snapshot("old", "old.sqlite", version);
    reads_->set_active("old");
    // The second call shows that a refusal leaves the slot empty: the fill runs again and is
    // refused again.
    for (int call = 0; call < 2; ++call) {
      auto stale = read_label();
      ASSERT_FALSE(stale.ok());
      expect_coded(stale.error(), "STALE_SNAPSHOT",
                   "This snapshot was made by an older version of Quorvane. Load the save "
                   "again to use it.");
    }
    // The next pass creates the table `info` again, which would fail if the old file were still
    // there.
    fs::remove(root_ / "snapshots" / "old.sqlite");
  }

  // The slot is still empty, so this call goes to the catalog and meets the read error before any
  // staleness check.
  reads_->fail_reads("disk I/O error");
  auto failed = read_label();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "database error: disk I/O error");
}

TEST_F(ActiveSnapshotTest, ARemovedFileIsADatabaseErrorAndNoFileAppears) {
  make_snapshot("a", "A");
  // The row still names the file, so the fill gets as far as opening it. An open that may create
  // files would leave an empty a.sqlite behind, which the last two checks rule out.
  fs::remove(root_ / "snapshots" / "a.sqlite");
  reads_->set_active("a");
  auto result = read_label();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), "DATABASE");
  EXPECT_FALSE(fs::exists(root_ / "snapshots" / "a.sqlite"));
  EXPECT_TRUE(fs::is_empty(root_ / "snapshots"));
}

TEST_F(ActiveSnapshotTest, TheFilledSlotStaysUntilReset) {
  make_snapshot("a", "A");
  make_snapshot("b", "B");
  reads_->set_active("a");
  EXPECT_EQ(*read_label(), "A");
  // Taken after the first fill, so the comparison below counts later reads only.
  const int reads_after_fill = reads_->reads();

  reads_->set_active("b");
  EXPECT_EQ(*read_label(), "A");
  EXPECT_EQ(reads_->reads(), reads_after_fill);  // a filled slot reads no catalog

  auto game_date = state_->with_active(
      [](ActiveSnapshot& active) { return active.id + " " + active.game_date().value_or("none"); });
  EXPECT_EQ(*game_date, "a 2026-07-01");

  // "b" has been the active id since before the last two calls; only the reset makes the next call
  // fill the slot again and open it.
  state_->reset_active();
  EXPECT_EQ(*read_label(), "B");
}

TEST_F(ActiveSnapshotTest, TheOperationsErrorComesBackAndTheSnapshotIsReadOnly) {
  make_snapshot("a", "A");
  reads_->set_active("a");
  Result<int> own = state_->with_active([](ActiveSnapshot&) -> Result<int> {
    return AppError::coded(codes::NOT_FOUND, "That player is not in this snapshot");
  });
  ASSERT_FALSE(own.ok());
  expect_coded(own.error(), "NOT_FOUND", "That player is not in this snapshot");

  // An operation without a return value gives Result<void>. The write throws inside it and
  // with_active turns that into an AppError; the label read afterwards shows that the slot still
  // works.
  Result<void> write = state_->with_active(
      [](ActiveSnapshot& active) { active.connection.exec("INSERT INTO info VALUES ('x')"); });
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().code(), "DATABASE");
  EXPECT_NE(write.error().text().find("readonly"), std::string::npos) << write.error().text();
  EXPECT_EQ(*read_label(), "A");
}

TEST_F(ActiveSnapshotTest, CallsNeverOverlapAndMayTakeTheCatalogInside) {
  make_snapshot("a", "A");
  reads_->set_active("a");
  std::latch first_inside(1);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  std::thread first([&] {
    auto r = state_->with_active([&](ActiveSnapshot&) {
      inside++;
      first_inside.count_down();
      // Give the second caller every chance to enter: it is blocked on the
      // slot, so the catalog (taken here, inside) is free.
      auto catalog = state_->catalog.lock();
      catalog->exec("CREATE TABLE IF NOT EXISTS marks (x)");
      std::this_thread::yield();
      if (inside.load() != 1) overlapped = true;
      inside--;
    });
    EXPECT_TRUE(r.ok());
  });
  // The second thread starts only once the first is inside its operation. `inside` counts the
  // operations running: 1 seen by both means they took turns, 2 seen by either sets `overlapped`.
  first_inside.wait();
  std::thread second([&] {
    auto r = state_->with_active([&](ActiveSnapshot&) {
      if (++inside != 1) overlapped = true;
      inside--;
    });
    EXPECT_TRUE(r.ok());
  });
  first.join();
  second.join();
  EXPECT_FALSE(overlapped.load());
}

TEST(ManagedState, LookupByTypeAndNotRegistered) {
  StateStore store;
  EXPECT_EQ(store.try_get<PendingUpdate>(), nullptr);
  auto pending = std::make_shared<PendingUpdate>();
  EXPECT_TRUE(store.manage(pending));
  // The store keeps one object per type: a second PendingUpdate is refused and the first stays, as
  // the next lookup confirms.
  EXPECT_FALSE(store.manage(std::make_shared<PendingUpdate>()));
  EXPECT_EQ(store.try_get<PendingUpdate>(), pending);
  EXPECT_FALSE(store.has<AppState>());
}

TEST(PendingUpdateSlots, ANewUpdateEmptiesTheArchive) {
  PendingUpdate pending;
  EXPECT_FALSE(pending.found());
  pending.set_archive({1, 2, 3});
  FoundUpdate update;
  update.version = "1.6.0";
  pending.store_new_update(update);
  EXPECT_EQ(pending.found()->version, "1.6.0");
  EXPECT_FALSE(pending.has_archive());
  pending.set_archive({4});
  // Taking the archive also empties its slot: the bytes come back once, and the next take gives
  // nothing.
  EXPECT_EQ(pending.take_archive(), std::vector<uint8_t>{4});
  EXPECT_FALSE(pending.take_archive());
  EXPECT_TRUE(pending.found());  // an install takes the archive, not the found update
}

}  // namespace
}  // namespace qv::host
