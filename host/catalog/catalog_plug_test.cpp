// The catalog plugged into the host core: the active-snapshot access and the
// setup hook.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/catalog/setup_services.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/catalog/test_support.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/setup_standins.hpp"
#include "host/core/state.hpp"

namespace qv::host::catalog {
namespace {

namespace fs = std::filesystem;
using test::open_ok;
using test::TempDir;

// Builds a row whose id also gives its file name and hash: "cur" gets cur.sqlite and sha-cur.
// Distinct ids therefore never clash on source_sha256, which must be unique. The summary carries
// just schema_version and game_date, so the other summary columns stay NULL or hold the text
// "null".
NewSnapshot row_of(const std::string& id, int64_t schema_version) {
  NewSnapshot row;
  row.id = id;
  row.file = id + ".sqlite";
  row.source_name = "career.fm";
  row.source_sha256 = "sha-" + id;
  row.source_path = "/saves/career.fm";
  row.summary = {{"schema_version", schema_version}, {"game_date", "2027-03-01"}};
  return row;
}

// Walks the active snapshot through its four outcomes, with one AppState and only the stored id
// changing between them.
TEST(CatalogReadsInAppState, TheActiveSnapshotComesFromTheCatalog) {
  TempDir dir;
  Paths paths = Paths::under(dir.path());
  fs::create_directories(paths.snapshots);
  // Only "cur" gets a file on disk. "old" has a row alone, so its STALE_SNAPSHOT answer below must
  // come from the row's schema_version and not from opening a file.
  qv::sqlite::Connection(paths.snapshots.string() + "/cur.sqlite").exec("CREATE TABLE t (x)");
  qv::sqlite::Connection db = open_ok(dir / "catalog.sqlite");
  ASSERT_TRUE(insert(db, row_of("cur", CURRENT_SCHEMA_VERSION)));
  ASSERT_TRUE(insert(db, row_of("old", 33)));
  AppState state(paths, std::move(db), reads());

  // Folds both outcomes into one string, "ok <id>" or "<code> <text>", so that each step below is
  // a single comparison.
  auto code_of = [&] {
    auto result = state.with_active([](ActiveSnapshot& a) { return a.id; });
    return result ? "ok " + *result
                  : std::string(result.error().code()) + " " + result.error().text();
  };
  EXPECT_EQ(code_of(), "NO_SNAPSHOT Load a saved game to begin");
  // The lock is a temporary that ends with this statement, so the test holds no catalog lock when
  // code_of goes through AppState. "gone" has no snapshots row, which set_active accepts.
  ASSERT_TRUE(set_active(*state.catalog.lock(), "gone"));
  EXPECT_EQ(code_of(), "NO_SNAPSHOT The active snapshot is missing");
  ASSERT_TRUE(set_active(*state.catalog.lock(), "old"));
  // rfind with position 0 matches only at the start, so this checks the code and leaves the
  // message free.
  EXPECT_EQ(code_of().rfind("STALE_SNAPSHOT ", 0), 0u);
  ASSERT_TRUE(set_active(*state.catalog.lock(), "cur"));
  EXPECT_EQ(code_of(), "ok cur");
  auto date = state.with_active([](ActiveSnapshot& a) { return a.game_date(); });
  EXPECT_EQ(*date, std::optional<std::string>("2027-03-01"));
}

// The setup hook with the catalog plugged in, on `data`; its error lines.
std::string start_up(const fs::path& data, fakes::FakeAppHandle& app,
                     std::function<void(std::string_view)> icon = nullptr) {
  setup::Services services = setup::standin_services();
  plug_setup(services);
  services.apply_app_icon = [&](AppHandle&, std::string_view choice) {
    if (icon) icon(choice);
  };
  // Drops the function it is given, so no background work runs beside the test's own look at the
  // files.
  services.spawn_thread = [](std::function<void()>) {};
  setup::Options options;
  options.env = env_from({{"QUORVANE_DATA_DIR", data.string()}});
  std::ostringstream out, err;
  options.out = &out;
  options.err = &err;
  auto outcome = setup::run(app, services, options);
  EXPECT_TRUE(outcome) << outcome.error();
  return err.str();
}

TEST(CatalogInSetup, StartUpOpensTheCatalogAndSetsAsideUnnamedSnapshotFiles) {
  TempDir dir;
  const fs::path data = dir / "data";
  {
    // The block closes this connection before start-up opens the same catalog. "kept" has a row
    // naming kept.sqlite, while stray.sqlite has none.
    fs::create_directories(data / "snapshots");
    qv::sqlite::Connection db = open_ok(data / "catalog.sqlite");
    ASSERT_TRUE(insert(db, row_of("kept", CURRENT_SCHEMA_VERSION)));
    ASSERT_TRUE(set_setting(db, "app_icon", "lens"));
    std::ofstream(data / "snapshots" / "kept.sqlite") << "x";
    std::ofstream(data / "snapshots" / "stray.sqlite") << "x";
  }
  std::string icon;
  fakes::FakeAppHandle app;
  start_up(data, app, [&](std::string_view choice) { icon = choice; });
  EXPECT_TRUE(fs::exists(data / "snapshots" / "kept.sqlite"));
  EXPECT_FALSE(fs::exists(data / "snapshots" / "stray.sqlite"));
  // The unnamed file is moved into "orphaned" and not deleted, so it can still be recovered.
  EXPECT_TRUE(fs::exists(data / "snapshots" / "orphaned" / "stray.sqlite"));
  EXPECT_EQ(icon, "lens");

  qv::sqlite::Connection db = open_ok(data / "catalog.sqlite");
  EXPECT_EQ(test::scalar(db, "PRAGMA user_version"), 8);
}

// A catalog that lost its content holds no rows: none of the snapshot files
// beside it is touched. The log-less copy is what a user who backs up
// catalog.sqlite alone restores while the log still held the catalog.
TEST(CatalogInSetup, ACatalogThatLostItsContentLeavesEverySnapshot) {
  for (std::string how : {"zero-length", "its log gone"}) {
    SCOPED_TRACE(how);
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data / "snapshots");
    for (const char* name : {"a.sqlite", "b.sqlite", "b.sqlite-wal"})
      std::ofstream(data / "snapshots" / name) << "x";
    if (how == "zero-length") {
      // SQLite takes a zero-length file for an empty database, so the open migrates it from level
      // 0 and finds no rows.
      std::ofstream(data / "catalog.sqlite").flush();
    } else {
      // `live` must stay open during the copy: closing the last connection would move the log into
      // catalog.sqlite, and the copy would then hold the row.
      qv::sqlite::Connection live = open_ok(dir / "catalog.sqlite");
      ASSERT_TRUE(insert(live, row_of("a", CURRENT_SCHEMA_VERSION)));
      ASSERT_GT(fs::file_size(dir / "catalog.sqlite-wal"), 0u);
      fs::copy_file(dir / "catalog.sqlite", data / "catalog.sqlite");
    }
    fakes::FakeAppHandle app;
    EXPECT_EQ(start_up(data, app), "");
    for (const char* name : {"a.sqlite", "b.sqlite", "b.sqlite-wal"})
      EXPECT_TRUE(fs::exists(data / "snapshots" / name)) << name;
    EXPECT_FALSE(fs::exists(data / "snapshots" / "orphaned"));
  }
}

// As the host closes, the catalog's log goes into catalog.sqlite: a copy of
// that file alone holds every row.
TEST(CatalogInSetup, BeforeExitLeavesTheWholeCatalogInItsFile) {
  TempDir dir;
  const fs::path data = dir / "data";
  fakes::FakeAppHandle app;
  start_up(data, app);
  auto state = app.state().try_get<AppState>();
  ASSERT_TRUE(state);
  ASSERT_TRUE(insert(*state->catalog.lock(), row_of("a", CURRENT_SCHEMA_VERSION)));
  // Shows that the new row is still in the log, without which the checks after before_exit would
  // prove nothing.
  ASSERT_GT(fs::file_size(data / "catalog.sqlite-wal"), 0u);

  setup::before_exit(app);
  // file_size throws for a missing file, so the log must still exist here and be empty.
  EXPECT_EQ(fs::file_size(data / "catalog.sqlite-wal"), 0u);
  fs::copy_file(data / "catalog.sqlite", dir / "backup.sqlite");
  // Opened directly and not through open(), so no migration touches the copy and the count comes
  // from the copied file alone.
  qv::sqlite::Connection backup((dir / "backup.sqlite").string());
  EXPECT_EQ(test::scalar(backup, "SELECT count(*) FROM snapshots"), 1);
}

}  // namespace
}  // namespace qv::host::catalog
