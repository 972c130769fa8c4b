/*
 * Runs the setup hook against a temporary folder tree and checks what it leaves on disk, what it
 * prints and which services it calls in which order. The fixture's services log their calls and
 * take their answers from fields that a test sets before run_hook, which builds a new application
 * handle and calls run. File moves, clean-up and the folder lock work on real files, while the
 * threads, the watcher and imports are replaced by log entries. The log and the output streams
 * gather over several runs, so a test that compares them after more than one run clears them
 * itself where that matters.
 */
#include "host/core/setup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/fakes/fake_catalog_reads.hpp"
#include "host/core/test_support.hpp"

namespace qv::host::setup {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;

// Fake services that log each call, noting whether AppState was registered
// at that moment.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::fresh_test_root("qv_setup_");
    // Both variables point into the test root, so a run without QUORVANE_DATA_DIR can't reach the
    // user's real data folder.
    env_["XDG_DATA_HOME"] = (root_ / "xdg").string();
    env_["HOME"] = (root_ / "home").string();

    s_.self_test = [this](AppHandle&) -> Result<std::string> {
      note("self_test");
      if (self_test_fails_) return AppError::coded(codes::RUNTIME_MISSING, "no worker");
      return std::string(R"({"python": "/x/run_import", "result": "ok"})");
    };
    s_.catalog_open = [this](const fs::path& file) -> Result<Connection> {
      note("catalog_open");
      // Opens a real database file, so a test can check in which folder catalog.sqlite appears.
      return capture([&] { return Connection(file.string()); });
    };
    s_.catalog_setting = [this](Connection&,
                                std::string_view key) -> Result<std::optional<std::string>> {
      note("setting " + std::string(key));
      if (!open_last_save_) return AppError(qv::sqlite::SqliteError("no such table: settings"));
      return *open_last_save_;
    };
    s_.catalog_clear_active = [this](Connection&) -> Result<void> {
      note("clear_active");
      if (clear_fails_) return AppError(qv::sqlite::SqliteError("database is locked"));
      return {};
    };
    s_.ui_app_icon = [this](Connection&) -> Result<std::string> {
      note("ui_settings");
      if (!app_icon_) return AppError(qv::sqlite::SqliteError("database is locked"));
      return *app_icon_;
    };
    s_.snapshot_files = [this](Connection&) -> Result<std::vector<std::string>> {
      note("snapshot_files");
      if (!snapshot_files_) return AppError(qv::sqlite::SqliteError("no such table: snapshots"));
      return *snapshot_files_;
    };
    s_.role_weights_load = [this](Connection&) -> Result<void> {
      note("role_weights_load");
      if (role_weights_fail_)
        return AppError(qv::sqlite::SqliteError("no such table: role_weights"));
      return {};
    };
    s_.apply_app_icon = [this](AppHandle&, std::string_view choice) {
      note("apply_app_icon " + std::string(choice));
    };
    s_.watcher_spawn = [this](AppHandle&) { note("watcher_spawn"); };
    s_.import_config = [this](AppHandle&) { note("import_config"); };
    s_.import_start = [this](AppHandle&, const fs::path& save,
                             bool automatic) -> Result<std::string> {
      note("import_start " + save.string() + (automatic ? " auto" : " manual"));
      // Refuses each import, which lets a test check that start-up neither fails nor prints
      // anything when the import asked for is turned down.
      return AppError::coded(codes::BUSY, "A save is already loading");
    };
    s_.history_record = [this](Connection&, const std::string& id,
                               const fs::path&) -> Result<int64_t> {
      note("history_record " + id);
      return int64_t{0};
    };
    s_.catalog_reads = std::make_shared<fakes::FakeCatalogReads>();
    // Keeps the backfill's body instead of running it. The log then holds just what the hook
    // itself did, in a fixed order, and a test can run the body later on its own thread.
    s_.spawn_thread = [this](std::function<void()> body) {
      note("backfill_spawned");
      backfill_ = std::move(body);
    };
  }
  void TearDown() override { fs::remove_all(root_); }

  // Adds " [registered]" when AppState is already there, so one string comparison checks both the
  // order of the calls and the side of the registration they fall on. It reads app_, which
  // therefore has to be set before any service runs.
  void note(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(call + (app_->state().has<AppState>() ? " [registered]" : ""));
  }
  // Matches the start of an entry, so called("clear_active") finds the call with or without
  // arguments or the " [registered]" mark. It takes no lock and is meant for when run_hook has
  // returned.
  bool called(const std::string& prefix) const {
    for (const auto& c : calls_)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  Expected<Outcome, std::string> run_hook() {
    Options options;
    // The environment is built from env_ at each run, so a test can change a variable between two
    // runs.
    options.env = env_from(env_);
    options.identifier = "app.test.new";
    options.former_identifier = "app.test.old";
    options.out = &out_;
    options.err = &err_;
    // Without an error set, the default from Options stays and the folder is really renamed. With
    // one, nothing on disk moves and the hook just sees the failure.
    if (rename_error_)
      options.rename_folder = [this](const fs::path&, const fs::path&) { return *rename_error_; };
    // A fresh process each time: the last one's state and folder lock go.
    app_ = std::make_unique<fakes::FakeAppHandle>();
    return run(*app_, s_, options);
  }
  // This path and the next one repeat the identifiers given in run_hook and the XDG_DATA_HOME of
  // SetUp; the three have to change together.
  fs::path data() const { return root_ / "xdg" / "app.test.new"; }
  fs::path former() const { return root_ / "xdg" / "app.test.old"; }
  // Makes the parent folders as well, so touching a file below data() also brings the data folder
  // into being, which decides whether the earlier folder is moved. An existing file is cut back to
  // the single byte.
  static void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  fs::path root_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<fakes::FakeAppHandle> app_ = std::make_unique<fakes::FakeAppHandle>();
  Services s_;
  std::ostringstream out_, err_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::function<void()> backfill_;
  bool self_test_fails_ = false;
  // Two levels: an empty outer optional makes the read fail, while an empty inner one, the
  // default, is a key without a row.
  std::optional<std::optional<std::string>> open_last_save_ = std::optional<std::string>();
  bool clear_fails_ = false;
  std::optional<std::string> app_icon_ = "gem";
  // Nothing makes the read fail; an empty list is a successful read of a catalog that names no
  // files. Start-up moves no files in either case.
  std::optional<std::vector<std::string>> snapshot_files_ = std::vector<std::string>();
  bool role_weights_fail_ = false;
  // When set, the error that the folder move returns.
  std::optional<std::error_code> rename_error_;
};

TEST_F(SetupTest, SelfTestReportsAndExitsBeforeAnythingElse) {
  // The empty value stands beside "1" because the variable counts as set by being present.
  for (const char* value : {"", "1"}) {
    for (bool fails : {false, true}) {
      env_["QUORVANE_SELF_TEST"] = value;
      self_test_fails_ = fails;
      out_.str("");
      err_.str("");
      calls_.clear();
      auto outcome = run_hook();
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ(outcome->exit_status, fails ? 1 : 0);
      if (fails) {
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(err_.str(), "self-test failed: no worker\n");
      } else {
        EXPECT_EQ(out_.str(), "{\"python\": \"/x/run_import\", \"result\": \"ok\"}\n");
        EXPECT_EQ(err_.str(), "");
      }
      EXPECT_EQ(calls_, std::vector<std::string>{"self_test"});
      // The data folder would lie below "xdg", so its absence shows that the step ended the hook
      // before any folder was made.
      EXPECT_FALSE(fs::exists(root_ / "xdg"));
    }
  }
}

TEST_F(SetupTest, DataDirNamingAMissingFolderCreatesItAndMovesNothing) {
  // An earlier folder is ready to be moved, so its staying put below shows that a chosen data
  // folder turns the move off, not that there was nothing to move.
  touch(former() / "catalog.sqlite");
  env_["QUORVANE_DATA_DIR"] = (root_ / "chosen" / "data").string();
  auto outcome = run_hook();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_FALSE(outcome->exit_status);
  EXPECT_TRUE(fs::is_directory(root_ / "chosen" / "data" / "snapshots"));
  EXPECT_TRUE(fs::is_directory(root_ / "chosen" / "data" / "imports"));
  EXPECT_TRUE(fs::exists(root_ / "chosen" / "data" / "catalog.sqlite"));
  EXPECT_TRUE(fs::exists(former() / "catalog.sqlite"));
  EXPECT_FALSE(fs::exists(data()));
  auto state = app_->state().try_get<AppState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->paths.imports, root_ / "chosen" / "data" / "imports");
}

TEST_F(SetupTest, DataDirThatCannotBeUsedFailsStartUp) {
  // A regular file in the place of a parent folder makes creating the data folder fail.
  touch(root_ / "plain");
  env_["QUORVANE_DATA_DIR"] = (root_ / "plain" / "data").string();
  auto inside_file = run_hook();
  ASSERT_FALSE(inside_file.ok());
  EXPECT_EQ(inside_file.error().rfind("file error: ", 0), 0u) << inside_file.error();

  // Empty still counts as set: start-up fails rather than falling back to XDG_DATA_HOME, which is
  // usable here.
  env_["QUORVANE_DATA_DIR"] = "";
  auto empty = run_hook();
  ASSERT_FALSE(empty.ok());
  EXPECT_NE(empty.error().find("QUORVANE_DATA_DIR"), std::string::npos);
  // The log was not cleared between the runs, so this covers both failures.
  EXPECT_FALSE(called("catalog_open"));
}

TEST_F(SetupTest, NoDataFolderWithoutXdgDataHomeOrHome) {
  env_.clear();
  auto outcome = run_hook();
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().find("HOME"), std::string::npos);
}

TEST_F(SetupTest, TheEarlierFolderMovesOnlyWhenTheDataFolderIsMissing) {
  touch(former() / "catalog.sqlite");
  touch(former() / "snapshots" / "s.sqlite");
  // Naming the file keeps it from being set aside, so it stays in "snapshots" and the error stream
  // stays empty.
  snapshot_files_ = std::vector<std::string>{"s.sqlite"};
  ASSERT_TRUE(run_hook().ok());
  EXPECT_FALSE(fs::exists(former()));
  EXPECT_TRUE(fs::exists(data() / "catalog.sqlite"));
  EXPECT_TRUE(fs::exists(data() / "snapshots" / "s.sqlite"));
  EXPECT_EQ(err_.str(), "");

  // The data folder exists from the first run, so an earlier folder that turns up again is left
  // where it is and not merged.
  touch(former() / "catalog.sqlite");
  ASSERT_TRUE(run_hook().ok());
  EXPECT_TRUE(fs::exists(former() / "catalog.sqlite"));
}

TEST_F(SetupTest, AFailedMoveIsReportedAndStartUpGoesOn) {
  touch(former() / "catalog.sqlite");
  // The error a rename gives when the two folders lie on different file systems, where it can't
  // move anything.
  rename_error_ = std::make_error_code(std::errc::cross_device_link);
  auto outcome = run_hook();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(err_.str(), "quorvane: could not move " + former().string() + " to " + data().string() +
                            ": " + rename_error_->message() + "\n");
  // The hook goes on with a new folder at the usual place instead of working in the earlier one.
  EXPECT_TRUE(fs::is_directory(data() / "snapshots"));
  EXPECT_TRUE(app_->state().has<AppState>());
}

// A work copy's name as an import names it: its job id and ".fm".
constexpr const char* WORK_COPY = "0f8fad5b-d9cb-469f-a165-70867728950e.fm";

TEST_F(SetupTest, StartUpCleanup) {
  const fs::path snapshots = data() / "snapshots";
  const fs::path imports = data() / "imports";
  const fs::path aside = snapshots / "orphaned";
  // The second round makes the snapshot list unreadable. Staging files and work copies still have
  // to go, since clearing them doesn't depend on the catalog, but no file may be set aside.
  for (bool names_readable : {true, false}) {
    touch(root_ / "user.fm");
    touch(root_ / "target.partial.source");
    touch(snapshots / "a.partial");
    touch(snapshots / "a.partial-journal");
    // A folder with the staging extension, which has to stay because clean-up removes files and
    // links only.
    fs::create_directories(snapshots / "b.partial");
    fs::create_symlink(root_ / "target.partial.source", snapshots / "d.partial");
    touch(snapshots / "c.sqlite");
    // The catalog names "c.sqlite" alone; its "-wal" companion has to stay beside it without being
    // named, or the database would be parted from its log.
    touch(snapshots / "c.sqlite-wal");
    touch(snapshots / "e.sqlite");
    touch(snapshots / "e.sqlite-wal");
    // A leading dot starts a file name and not an extension, so this path has no extension at all.
    // It is no staging file and is set aside like any other unnamed file.
    touch(snapshots / ".partial");
    touch(imports / WORK_COPY);
    // Ends in ".fm" like a work copy, but "copy" is no job id, so clean-up has to leave it.
    touch(imports / "copy.fm");
    touch(imports / "noextension");
    touch(imports / "kept" / "inner.fm");
    fs::create_symlink(root_ / "user.fm", imports / "link.fm");
    // Unlike "link.fm", this link bears a job id's name and so counts as a work copy: the link
    // goes and "user.fm" stays.
    fs::create_symlink(root_ / "user.fm", imports / "a0000000-0000-4000-8000-000000000000.fm");
    snapshot_files_ =
        names_readable ? std::optional(std::vector<std::string>{"c.sqlite"}) : std::nullopt;

    err_.str("");
    ASSERT_TRUE(run_hook().ok());

    struct Expect {
      fs::path path;
      bool exists;
    } table[] = {
        // The host's own staging files and work copies go, links as links.
        {snapshots / "a.partial", false},
        {snapshots / "a.partial-journal", false},
        {snapshots / "d.partial", false},
        {root_ / "target.partial.source", true},
        {snapshots / "b.partial", true},
        {imports / WORK_COPY, false},
        {imports / "a0000000-0000-4000-8000-000000000000.fm", false},
        {root_ / "user.fm", true},
        // Whatever else lies in "imports" is not the host's.
        {imports / "copy.fm", true},
        {imports / "noextension", true},
        {imports / "kept" / "inner.fm", true},
        {imports / "link.fm", true},
        // Named snapshots stay; unnamed ones are set aside, never deleted.
        {snapshots / "c.sqlite", true},
        {snapshots / "c.sqlite-wal", true},
        {snapshots / "e.sqlite", !names_readable},
        {snapshots / "e.sqlite-wal", !names_readable},
        {snapshots / ".partial", !names_readable},
        {aside / "e.sqlite", names_readable},
        {aside / "e.sqlite-wal", names_readable},
        {aside / ".partial", names_readable},
    };
    // symlink_status looks at the link itself. Plain exists would follow it and tell about the
    // target instead.
    for (const auto& e : table)
      EXPECT_EQ(fs::exists(fs::symlink_status(e.path)), e.exists)
          << e.path << (names_readable ? " (names read)" : " (names unreadable)");
    // The three are "e.sqlite", "e.sqlite-wal" and ".partial". The staging files are not counted,
    // having been cleared before, and the folder "b.partial" is not a file to move.
    EXPECT_EQ(err_.str(), names_readable ? "quorvane: 3 snapshot file(s) that the catalog does not "
                                           "name moved to " +
                                               aside.string() + "\n"
                                         : "");
    // The next round has to start without the files set aside in this one, since a name already
    // taken in "orphaned" would stop the move.
    fs::remove_all(data());
  }
}

// The set-ups in which a clean-up that deletes by what the catalog lacks
// would lose the user's snapshots: a catalog that names none of them (new,
// emptied, or one whose log was lost), a name already taken among the files
// set aside, and folders that are symbolic links.
TEST_F(SetupTest, StartUpLosesNoSnapshotOfTheUser) {
  const fs::path snapshots = data() / "snapshots";
  const fs::path elsewhere = root_ / "elsewhere";
  // Lists files by their path below the folder, so one that was set aside shows up as
  // "orphaned/notes.txt" and a move can be told from a deletion.
  auto files_under = [](const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (!entry.is_directory()) names.insert(fs::relative(entry.path(), folder).string());
    return names;
  };

  // No names at all: nothing moves.
  touch(snapshots / "mine.sqlite");
  touch(snapshots / "notes.txt");
  snapshot_files_ = std::vector<std::string>();
  ASSERT_TRUE(run_hook().ok());
  EXPECT_EQ(files_under(snapshots), (std::set<std::string>{"mine.sqlite", "notes.txt"}));

  // A name already set aside: the file stays where it is.
  touch(snapshots / "orphaned" / "mine.sqlite");
  // One name, even of a file that doesn't exist, is enough to turn setting aside on. Both files
  // are then unnamed: "notes.txt" moves, and "mine.sqlite" is held back by its namesake, so both
  // copies remain.
  snapshot_files_ = std::vector<std::string>{"other.sqlite"};
  ASSERT_TRUE(run_hook().ok());
  EXPECT_EQ(files_under(snapshots),
            (std::set<std::string>{"mine.sqlite", "orphaned/mine.sqlite", "orphaned/notes.txt"}));
  fs::remove_all(data());

  // Both folders linked elsewhere: nothing inside is cleared or moved.
  touch(elsewhere / "snapshots" / "x.partial");
  touch(elsewhere / "snapshots" / "y.sqlite");
  touch(elsewhere / "imports" / WORK_COPY);
  // The data folder has to exist before links can be made in it. The snapshot list still names
  // just "other.sqlite", so in real folders all three files would be cleared or moved.
  fs::create_directories(data());
  fs::create_directory_symlink(elsewhere / "snapshots", snapshots);
  fs::create_directory_symlink(elsewhere / "imports", data() / "imports");
  ASSERT_TRUE(run_hook().ok());
  EXPECT_EQ(files_under(elsewhere),
            (std::set<std::string>{"imports/" + std::string(WORK_COPY), "snapshots/x.partial",
                                   "snapshots/y.sqlite"}));
}

// A second process on a data folder that another one holds: no clean-up, the
// active snapshot left alone, and imports refused until the holder ends.
TEST_F(SetupTest, ASecondProcessLeavesTheFolderAlone) {
  fs::create_directories(data());
  // The lock shuts out a second FolderLock even within one process, which is what lets a single
  // test play both sides.
  auto holder = std::make_unique<FolderLock>(data());  // the other process
  ASSERT_TRUE(holder->held());
  touch(data() / "imports" / WORK_COPY);
  touch(data() / "snapshots" / "0f8fad5b-d9cb-469f-a165-70867728950e.partial");
  touch(data() / "snapshots" / "unnamed.sqlite");
  // With a name in the list, "unnamed.sqlite" would be moved if the clean-up ran, so its staying
  // put means something.
  snapshot_files_ = std::vector<std::string>{"named.sqlite"};

  auto outcome = run_hook();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(fs::exists(data() / "imports" / WORK_COPY));
  EXPECT_TRUE(fs::exists(data() / "snapshots" / "0f8fad5b-d9cb-469f-a165-70867728950e.partial"));
  EXPECT_TRUE(fs::exists(data() / "snapshots" / "unnamed.sqlite"));
  EXPECT_FALSE(called("clear_active"));
  // The list is not even read: without the lock the whole step of setting files aside is skipped.
  EXPECT_FALSE(called("snapshot_files"));
  EXPECT_EQ(err_.str(), "quorvane: another Quorvane process is using " + data().string() +
                            "; its files are left as they are and no save can be loaded here "
                            "until it ends\n");
  // The state is registered without the lock too, so the application runs on and can gain the
  // folder later.
  auto state = app_->state().try_get<AppState>();
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->owns_data_folder());

  holder.reset();  // the other process ended
  // The same state answered false a moment ago, so the call does more than report: it tries for
  // the lock again and keeps it once it is free.
  EXPECT_TRUE(state->owns_data_folder());
  // Held now: a third one stays out.
  EXPECT_FALSE(FolderLock(data()).held());
}

TEST_F(SetupTest, AFolderThatCannotBeListedIsAFileError) {
  // Calls clear_leftovers directly, because the hook makes both folders before clearing them and
  // so would not meet a missing one.
  Result<void> cleared = clear_leftovers(Paths::under(root_ / "nowhere"));
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().code(), "FILE");
}

TEST_F(SetupTest, OpenLastSaveDecidesWhetherTheActiveSnapshotIsCleared) {
  struct Case {
    std::optional<std::optional<std::string>> setting;  // outer nothing: the read fails
    bool clears;
  } cases[] = {
      {std::optional<std::string>(), true},      {std::optional<std::string>("off"), true},
      {std::optional<std::string>("ON"), true},  {std::nullopt, true},
      {std::optional<std::string>("on"), false},
  };
  for (const auto& c : cases) {
    // A failing clear must neither stop start-up nor print anything, whatever the setting was.
    for (bool clear_fails : {false, true}) {
      open_last_save_ = c.setting;
      clear_fails_ = clear_fails;
      calls_.clear();
      auto outcome = run_hook();
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ(called("clear_active"), c.clears);
      EXPECT_EQ(err_.str(), "");
    }
  }
}

TEST_F(SetupTest, TheIconIsAppliedOnlyForLens) {
  struct Case {
    std::optional<std::string> icon;
    // A failed read of the choice counts as "gem": the icon is left alone and start-up goes on.
    bool applied;
  } cases[] = {{"lens", true}, {"gem", false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    app_icon_ = c.icon;
    calls_.clear();
    ASSERT_TRUE(run_hook().ok());
    int applied = 0;
    // Compares the whole entry, so a call made after AppState is registered, logged with "
    // [registered]", would not count. The icon has to be applied before that point.
    for (const auto& call : calls_) applied += call == "apply_app_icon lens";
    EXPECT_EQ(applied, c.applied ? 1 : 0);
    EXPECT_FALSE(called("apply_app_icon gem"));
  }
}

TEST_F(SetupTest, FailingRoleWeightsArePrintedAndStartUpGoesOn) {
  role_weights_fail_ = true;
  ASSERT_TRUE(run_hook().ok());
  // "database error: " comes from turning the SqliteError into an AppError; the rest of that text
  // is what the fake service reported.
  EXPECT_EQ(err_.str(),
            "quorvane: custom role weights not loaded: database error: no such table: "
            "role_weights\n");
  EXPECT_TRUE(app_->state().has<AppState>());
}

TEST_F(SetupTest, TheStateIsRegisteredAfterStepSevenThenTheThreadsAndTheImportStart) {
  env_["QUORVANE_IMPORT_ON_START"] = "/saves/career.fm";
  auto outcome = run_hook();
  ASSERT_TRUE(outcome.ok()) << outcome.error();  // the refused import is not reported
  EXPECT_EQ(err_.str(), "");
  // The comparison is exact, so an extra call fails it as well. No row for open_last_save leads to
  // clear_active, and the default "gem" explains why no icon call follows ui_settings.
  // import_config has to come first among the registered calls so that the import's settings are
  // in place before the watcher or import_start can begin one.
  EXPECT_EQ(calls_, (std::vector<std::string>{
                        "catalog_open",
                        "snapshot_files",
                        "role_weights_load",
                        "setting open_last_save",
                        "clear_active",
                        "ui_settings",
                        "import_config [registered]",
                        "backfill_spawned [registered]",
                        "watcher_spawn [registered]",
                        "import_start /saves/career.fm manual [registered]",
                    }));

  // The backfill thread's body opens its own catalog connection.
  calls_.clear();
  ASSERT_TRUE(backfill_);
  backfill_();
  // Only the first entry is checked: opening the catalog has to come before whatever else the body
  // does.
  EXPECT_EQ(calls_.front(), "catalog_open [registered]");
}

}  // namespace
}  // namespace qv::host::setup
