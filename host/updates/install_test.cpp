// The install in a temporary installation, with a fake restarter and a real
// job slot: the order of its checks, the archives it refuses, the exchange
// and its undoing, and the whole road from a package through check, download
// and install against the loopback server.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "host/catalog/catalog.hpp"
#include "host/catalog/test_support.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/fakes/fake_catalog_reads.hpp"
#include "host/core/state.hpp"
#include "host/updates/facility.hpp"
#include "host/updates/install.hpp"
#include "host/updates/release_test_support.hpp"
#include "host/updates/service.hpp"
#include "testing/https_server.hpp"

namespace qv::host::updates {
namespace {

using Json = nlohmann::ordered_json;
using namespace test;

// Trees, keys and signed packages are made once for the suite and only read by the tests. Each
// test gets its own root with version 1.5.3 installed, plus its own state, app and pending update.
// A test fills `pending` by hand, as a check and a download would, and calls install().
class Install : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fresh_folder("install"));
    keys_ = new Keys(make_keys(*folder_ / "keys"));
    make_tree(*folder_ / "v1", {{"bin/quorvane*", PASSING_PROGRAM},
                                {"lib/a.txt", "one"},
                                {"share/quorvane/old.txt", "old"}});
    // The trees differ so that a swap can be told from files laid over each other: a.txt changes
    // its text, old.txt is only in the first, and new.txt, tool and the link are only in the
    // second.
    make_tree(*folder_ / "v2", {{"bin/quorvane*", PASSING_PROGRAM + "# 1.5.4\n"},
                                {"lib/a.txt", "two"},
                                {"lib/tool*", "#!/bin/sh\n"},
                                {"share/quorvane/new.txt", "new"}});
    // A relative target of depth zero, so it passes the link rule, and it must be in the file list
    // as an entry of its own.
    fs::create_directory_symlink("lib", *folder_ / "v2" / "lib-link");
    first_ = new Package(package_tree(*keys_, *folder_ / "v1", *folder_ / "p1", "1.5.3", "x"));
    second_ = new Package(package_tree(*keys_, *folder_ / "v2", *folder_ / "p2", "1.5.4", "x"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
    delete keys_;
    delete first_;
    delete second_;
  }

  void SetUp() override {
    // The root is a child of a folder made for this test alone. Whatever else turns up beside it
    // was left by the install, and TearDown removes everything through the parent.
    root = fresh_folder("root") / "quorvane";
    install_package(*first_, root);
    // Taken before a test touches anything. A test of a failed install compares against this to
    // show that the root is unchanged.
    original = snapshot(root);
    settings.site_host = "x";
    settings.pubkey = keys_->pubkey;
    settings.arch = build_arch();
    // Without a given root, installable_root would go by the running program, which here is the
    // test binary and not a bin/quorvane.
    settings.install_root = root;
    state = std::make_unique<AppState>(Paths::under(dir.path()),
                                       std::move(*catalog::open(dir / "catalog.sqlite")),
                                       std::make_shared<fakes::FakeCatalogReads>());
  }
  void TearDown() override { fs::remove_all(root.parent_path()); }

  // The signature is the second package's, whatever version is asked for. found("1.5.5") therefore
  // describes an update whose version and signature disagree.
  FoundUpdate found(const std::string& version = "1.5.4") const {
    FoundUpdate update;
    update.version = version;
    update.download_url = "https://x/a.tar.gz";
    update.signature = second_->signature;
    return update;
  }

  // Builds a new Updates for every call, so what one attempt leaves for the next can only be in
  // pending, state and app. It also reads settings afresh, which lets a test change a limit
  // between calls. Without an argument the facility of system_ground stays in place.
  Result<Json> install(std::shared_ptr<UpdateFacility> facility = nullptr) {
    Ground ground = system_ground(settings);
    if (facility) ground.facility = std::move(facility);
    return Updates(ground).install_update(app, *state, pending);
  }

  // A signed archive of the given entries.
  std::pair<std::vector<uint8_t>, std::string> archive_of(const Json& entries,
                                                          const std::string& version = "1.5.4") {
    static int n = 0;
    const fs::path spec = *folder_ / ("spec" + std::to_string(n) + ".json");
    // The counter moves on here and not in the line above, so that the spec and its archive bear
    // the same number. It is static, so names don't repeat between tests that share the folder.
    const fs::path out = *folder_ / ("entries" + std::to_string(n++) + ".tar.gz");
    write_file(spec, entries.dump());
    run_ok({"/usr/bin/python3", QV_SOURCE_DIR "/testing/make_tar.py", out.string(), spec.string()});
    // Signed with the suite's real key, so that a bad archive gets past the signature check and is
    // refused for its content.
    return {read_bytes(out), sign(*keys_, out, version)};
  }

  static fs::path* folder_;
  static Keys* keys_;
  static Package* first_;
  static Package* second_;
  catalog::test::TempDir dir;
  fs::path root;
  std::map<std::string, std::string> original;
  Settings settings;
  std::unique_ptr<AppState> state;
  fakes::FakeAppHandle app;
  PendingUpdate pending;
};

fs::path* Install::folder_ = nullptr;
Keys* Install::keys_ = nullptr;
Package* Install::first_ = nullptr;
Package* Install::second_ = nullptr;

TEST_F(Install, AGoodArchiveReplacesTheTreeAndRestartsIntoIt) {
  // Shows that the starting tree is one that can be updated, so that a failure further down is
  // about the install itself.
  ASSERT_TRUE(installable_root(root));
  pending.set_found(found());
  pending.set_archive(second_->bytes);
  auto done = install();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(text_of(root / "lib/a.txt"), "two");
  EXPECT_EQ(text_of(root / "share/quorvane/new.txt"), "new");
  // A file that only the old version had is gone: the whole tree was exchanged, not merged.
  EXPECT_FALSE(fs::exists(root / "share/quorvane/old.txt"));
  EXPECT_TRUE(fs::is_symlink(root / "lib-link"));
  // All nine permission bits are compared: 0750 for the tool and 0640 for the text file below.
  // They would differ if unpacking left the modes to the umask.
  EXPECT_EQ(fs::status(root / "lib/tool").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(fs::status(root / "lib/a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(app.restart_programs(), std::vector<fs::path>{root / "bin" / "quorvane"});
  // Success uses up the archive but keeps the found update.
  EXPECT_FALSE(pending.has_archive());
  EXPECT_TRUE(pending.found());
  EXPECT_TRUE(installable_root(root));  // the new tree matches its own list
}

// By the time a restart fails the trees have already been exchanged, so the install has to
// exchange them again. The snapshot shows that the old tree is back, and the empty list shows that
// the new one was removed.
TEST_F(Install, AFailedRestartSwapsBackAndAnswersItsText) {
  app.set_restart_fails("the new version couldn't be started: Exec format error");
  pending.set_found(found());
  pending.set_archive(second_->bytes);
  auto failed = install();
  ASSERT_FALSE(failed);
  EXPECT_EQ(
      failed.error().to_json().dump(),
      R"({"code":"UPDATE_INSTALL","message":"The update couldn't be installed: the new version couldn't be started: Exec format error"})");
  EXPECT_EQ(snapshot(root), original);
  EXPECT_EQ(leftovers_beside(root), std::vector<std::string>{});
}

TEST_F(Install, TheChecksRunInTheirOrder) {
  // An import running: busy, whatever else.
  state->job.with([](std::optional<JobHandle>& job) { job.emplace(); });
  // Nothing has been found or downloaded at this point either, so the busy answer shows that this
  // check comes first.
  auto busy = install();
  ASSERT_FALSE(busy);
  EXPECT_EQ(
      busy.error().to_json().dump(),
      R"({"code":"UPDATE_BUSY","message":"A save is loading. Quorvane restarts once it has finished."})");
  // Emptied just before the call: not refused for it.
  state->job.with([](std::optional<JobHandle>& job) { job.reset(); });
  auto nothing = install();
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text(), "There's no update to install. Check again.");

  pending.set_found(found());
  // Now an update is known but its archive isn't there, which is the next check in line.
  EXPECT_EQ(install().error().text(), "The update hasn't been downloaded yet.");

  // A failed install drops the archive; the next attempt needs a download.
  pending.set_archive(second_->bytes);
  // set_found leaves the archive in place, so the install gets as far as the signature.
  // store_new_update further down drops it.
  pending.set_found(found("1.5.5"));  // signed for 1.5.4
  auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "The update couldn't be installed: the archive is signed for version \"1.5.4\", not "
            "1.5.5");
  // The same call again gives another answer: the refusal has dropped the archive and kept the
  // found update.
  EXPECT_EQ(install().error().text(), "The update hasn't been downloaded yet.");

  // A check that found an update drops a downloaded archive.
  pending.set_archive(second_->bytes);
  pending.store_new_update(found());
  EXPECT_EQ(install().error().text(), "The update hasn't been downloaded yet.");

  // A new download after a failure installs without a new check.
  pending.set_archive(second_->bytes);
  // No set_found before this: the update stored above is still there, and bytes alone were
  // lacking.
  ASSERT_TRUE(install());
  // Exactly one, so none of the refused attempts above reached the restart.
  EXPECT_EQ(app.restarts(), 1);
  EXPECT_EQ(text_of(root / "lib/a.txt"), "two");
}

// The real facility, with an import that starts right after the busy check
// and ends 300 ms later.
class LateImport : public UpdateFacility {
 public:
  // Holds the state by reference, so the state must outlive this object and its thread.
  LateImport(std::shared_ptr<UpdateFacility> real, AppState& state) : real_(real), state_(state) {}
  ~LateImport() override {
    // The thread uses this object's members, so it has to end before they go. It is joinable only
    // if stage was called; destroying a joinable std::thread would end the process.
    if (ender_.joinable()) ender_.join();
  }
  CheckOutcome check(const std::string& e, const Headers& h, const std::string& c) override {
    return real_->check(e, h, c);
  }
  Expected<std::vector<uint8_t>, std::string> download(const FoundUpdate& u,
                                                       const ChunkCallback& cb) override {
    return real_->download(u, cb);
  }
  Expected<void, std::string> verify(const FoundUpdate& u, std::span<const uint8_t> a) override {
    return real_->verify(u, a);
  }
  Expected<std::unique_ptr<StagedInstall>, std::string> stage(const FoundUpdate& u,
                                                              std::span<const uint8_t> a) override {
    // stage is the place to begin the import, since the install calls it after its busy check has
    // passed. The slot is filled before the real staging starts, so it is taken from the first
    // moment of it.
    state_.job.with([](std::optional<JobHandle>& job) { job.emplace(); });
    // Fits one stage call per object: assigning over a thread that is still joinable would end the
    // process.
    ender_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      state_.job.with([this](std::optional<JobHandle>& job) {
        job.reset();
        // Set together with the emptying of the slot, so the flag tells whether the import was
        // over.
        ended = true;
      });
    });
    return real_->stage(u, a);
  }
  // Atomic because the ender thread writes it while the restart reads it on the installing thread.
  std::atomic<bool> ended{false};

 private:
  std::shared_ptr<UpdateFacility> real_;
  AppState& state_;
  std::thread ender_;
};

class RecordingRestart : public fakes::FakeAppHandle {
 public:
  // Keeps a reference to the caller's pointer, not a copy of it. The pointer is read when restart
  // runs, so it must be set by then and its variable must still exist.
  explicit RecordingRestart(const LateImport*& import) : import_(import) {}
  std::optional<std::string> restart(const fs::path& program) override {
    // Read before the base class records the restart, as the value at this very moment is what the
    // test is about.
    import_ended_at_restart = import_->ended.load();
    return FakeAppHandle::restart(program);
  }
  // Stays false when restart is never called, so that case fails the test as well.
  bool import_ended_at_restart = false;

 private:
  const LateImport*& import_;
};

// The install has to wait for the slot to empty before it swaps and restarts. The order is: busy
// check passes, stage fills the slot, the archive is staged, the slot empties, then the restart
// comes. An install that went on while the import ran would reach restart with `ended` still
// false.
TEST_F(Install, AnImportBegunAfterTheBusyCheckEndsBeforeTheSwap) {
  const LateImport* late_ptr = nullptr;
  auto late = std::make_shared<LateImport>(std::make_shared<HttpsUpdateFacility>(settings), *state);
  late_ptr = late.get();
  RecordingRestart restarter(late_ptr);
  pending.set_found(found());
  pending.set_archive(second_->bytes);
  Ground ground = system_ground(settings);
  ground.facility = late;
  // Called directly and not through install(), which would pass the fixture's own app instead of
  // the recording one.
  auto done = Updates(ground).install_update(restarter, *state, pending);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(restarter.restarts(), 1);
  EXPECT_TRUE(restarter.import_ended_at_restart);
}

TEST_F(Install, ArchivesThatMustBeRefused) {
  const std::string list = "share/quorvane/release-files";
  // The base is an archive that would install: a passing program and a list that names it. The
  // extra entries come after those two, so they alone bring about the refusal. The leading "./" in
  // the program's name also exercises the dropping of "." components.
  auto tree = [&](Json extra, std::string listed = "bin/quorvane\n") {
    Json entries = Json::array();
    entries.push_back({{"name", "./bin/quorvane"}, {"data", PASSING_PROGRAM}, {"mode", 0755}});
    entries.push_back({{"name", list}, {"data", listed}});
    for (auto& e : extra) entries.push_back(e);
    return entries;
  };
  // The cases run from those refused while unpacking to those refused by check_staged. In "no
  // bin/quorvane" both the list and the tree are empty, so they match and only the missing program
  // can be at fault. In "failing self-test" the program is executable and listed, so the run
  // itself is what fails. In "file list mismatch" the list holds one name and the tree two.
  struct Case {
    const char* label;
    Json entries;
    std::string reason;
  } cases[] = {
      {"absolute path", tree({{{"name", "/tmp/qv-evil"}, {"data", "x"}}}),
       "an entry has an absolute path"},
      {"climbing path", tree({{{"name", "../x"}, {"data", "x"}}}), "an entry's path holds \"..\""},
      {"link to / and a file through it",
       tree({{{"name", "out"}, {"type", "symlink"}, {"target", "/"}},
             {{"name", "out/tmp/qv-evil"}, {"data", "x"}}}),
       "a symbolic link leads out of the tree"},
      {"a file through an inside link",
       tree({{{"name", "lib"}, {"type", "dir"}},
             {{"name", "in"}, {"type", "symlink"}, {"target", "lib"}},
             {{"name", "in/x"}, {"data", "x"}}}),
       "an entry is written through a link"},
      {"link climbing out",
       tree({{{"name", "lib/up"}, {"type", "symlink"}, {"target", "../../x"}}}),
       "a symbolic link leads out of the tree"},
      {"link climbing through a link",
       tree({{{"name", "here"}, {"type", "symlink"}, {"target", "."}},
             {{"name", "up"}, {"type", "symlink"}, {"target", "here/.."}}}),
       "a symbolic link leads out of the tree"},
      {"hard link outside",
       tree({{{"name", "pw"}, {"type", "hardlink"}, {"target", "/etc/passwd"}}}),
       "a hard link leads out of the tree"},
      {"hard link to nothing",
       tree({{{"name", "pw"}, {"type", "hardlink"}, {"target", "nothing"}}}),
       "a hard link leads to nothing unpacked before it"},
      {"device", tree({{{"name", "null"}, {"type", "chardev"}}}),
       "the archive holds a device, fifo or socket"},
      {"fifo", tree({{{"name", "pipe"}, {"type", "fifo"}}}),
       "the archive holds a device, fifo or socket"},
      {"past the cap", tree({{{"name", "big"}, {"size", 3 << 20}}}),
       "the archive unpacks past its size limit"},
      {"no bin/quorvane", Json::array({{{"name", list}, {"data", ""}}}),
       "the archive has no program bin/quorvane"},
      {"file list mismatch", tree({{{"name", "extra"}, {"data", "x"}}}),
       "the tree doesn't match its file list"},
      {"failing self-test",
       Json::array({{{"name", "bin/quorvane"}, {"data", "#!/bin/sh\nexit 1\n"}, {"mode", 0755}},
                    {{"name", list}, {"data", "bin/quorvane\n"}}}),
       "the new version's self-test failed"},
  };
  // The cap is 2097152 bytes and the entry "big" has 3145728, so one case goes past it without the
  // test writing gigabytes.
  settings.max_unpacked_bytes = 2 << 20;
  // The cases share one root, so each has to leave it untouched for the next. The snapshot after
  // every case makes sure of that.
  for (const Case& c : cases) {
    auto [bytes, signature] = archive_of(c.entries);
    FoundUpdate update = found();
    // found() carries the second package's signature, which doesn't belong to these bytes.
    update.signature = signature;
    pending.set_found(update);
    pending.set_archive(bytes);
    auto refused = install();
    ASSERT_FALSE(refused) << c.label;
    // The full text is compared, so a case that is refused for some other reason than its own
    // fails.
    EXPECT_EQ(refused.error().text(), "The update couldn't be installed: " + c.reason) << c.label;
    EXPECT_EQ(snapshot(root), original) << c.label;
    EXPECT_EQ(leftovers_beside(root), std::vector<std::string>{}) << c.label;
    // The path that two of the cases try to write outside the tree.
    EXPECT_FALSE(fs::exists("/tmp/qv-evil")) << c.label;
  }
  EXPECT_EQ(app.restarts(), 0);

  // The same tree made good installs.
  auto [bytes, signature] = archive_of(tree(Json::array()));
  FoundUpdate update = found();
  update.signature = signature;
  pending.set_found(update);
  pending.set_archive(bytes);
  ASSERT_TRUE(install());
}

TEST_F(Install, AFailureHalfWayLeavesTheInstallationAndTheNextStartClearsLeftovers) {
  UnpackLimits limits;
  // The count starts at 0 before the first entry, so 0 to 3 pass and the unpacking stops before
  // the fifth, with part of the tree already written.
  limits.before_entry = [](size_t entries) { return entries < 4; };
  auto staged = stage_install(root, second_->bytes, limits);
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error(), "unpacking was stopped");
  EXPECT_EQ(snapshot(root), original);
  EXPECT_EQ(leftovers_beside(root), std::vector<std::string>{});

  // A staging folder that an interrupted install left, and an old tree.
  fs::create_directories(root.parent_path() / ".quorvane.update-abc123" / "bin");
  fs::create_directories(root.parent_path() / ".quorvane.update-old" / "lib");
  fs::create_directories(root.parent_path() / "unrelated");
  // Goes by the prefix ".quorvane.update-", made from the root's own name. Both folders that bear
  // it go, whatever follows the prefix, while "unrelated" and the root itself stay.
  remove_leftovers(root);
  EXPECT_EQ(leftovers_beside(root), std::vector<std::string>{"unrelated"});
  EXPECT_EQ(snapshot(root), original);
}

// SIGKILL can't be caught, so no destructor runs in the probe. That is the case in which a staging
// folder really stays behind, unlike a failure that returns.
TEST_F(Install, AnInstallKilledHalfWayLeavesTheInstallationUnchanged) {
  auto child = qv::host::spawn({QV_INSTALL_PROBE, root.string(), second_->archive.string()},
                               qv::host::Stream::Pipe, qv::host::Stream::Discard);
  ASSERT_TRUE(child) << child.error();
  std::string line;
  char c;
  // Reads byte by byte so as to stop at the wanted line without waiting for more. The probe prints
  // "entry 3" with three entries done and then sleeps 200 ms, which leaves time to kill it before
  // it goes on. If it ends early, the read gives no byte, the loop stops and the comparison below
  // fails.
  while (line != "entry 3" && qv::host::read_some(child->out.get(), &c, 1) == 1) {
    if (c == '\n') {
      if (line == "entry 3") break;
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  EXPECT_EQ(line, "entry 3");
  ::kill(child->pid, SIGKILL);
  (void)qv::host::wait_for(child->pid);
  EXPECT_EQ(snapshot(root), original);
  // One folder shows that the kill came after staging had begun and before it was cleaned up.
  ASSERT_EQ(leftovers_beside(root).size(), 1u);  // the staging folder it left
  remove_leftovers(root);                        // as the next start does
  EXPECT_EQ(leftovers_beside(root), std::vector<std::string>{});
  EXPECT_EQ(snapshot(root), original);
}

// The whole road in-process: two packages from scripts/package, the check on
// an installation unpacked from the first, the download with its events and
// the install.
TEST_F(Install, FromPackageToRestart) {
  qv::testing::HttpsTestServer server(*folder_ / "road-server");
  ASSERT_GT(server.port(), 0);
  // The fixture's packages were made for the host "x", so this test makes its own for the server's
  // host.
  const Package one =
      package_tree(*keys_, *folder_ / "v1", *folder_ / "road1", "1.5.3", server.host());
  const Package two = package_tree(*keys_, *folder_ / "v2", *folder_ / "road2", "1.5.4",
                                   server.host(), "Reads saves from FM 27.0.2.");
  const fs::path installed = fresh_folder("road-install") / "quorvane";
  install_package(one, installed);
  server.set_routes({{"/update.json", {{"body_file", (two.folder / "update.json").string()}}},
                     {"/latest.json", {{"body_file", (two.folder / "latest.json").string()}}},
                     {"/" + two.archive.filename().string(),
                      {{"body_file", two.archive.string()}, {"chunks", {4096, 4096}}}}});
  // Separate settings, so that nothing of the fixture's site or root is used: the addresses, the
  // certificate file and the root all belong to this test's server and installation.
  Settings road;
  road.site_host = server.host();
  road.feed_url = server.url("/latest.json");
  road.updater_endpoint = server.url("/update.json");
  road.pubkey = keys_->pubkey;
  road.arch = build_arch();
  road.ca_file = server.ca_file();
  road.install_root = installed;
  Ground ground = system_ground(road);
  // Gives no value for any name, so code that asks the ground sees no variables of the machine the
  // test runs on. CURL_CA_BUNDLE is set in the process's real environment instead, and only around
  // the check.
  ground.env = [](const char*) { return std::optional<std::string>(); };
  ::setenv("CURL_CA_BUNDLE", server.ca_file().c_str(), 1);
  Updates updates(ground);
  // The version installed above, so the 1.5.4 on offer is newer.
  app.set_version("1.5.3");

  // The three steps share `pending`: the check leaves the found update in it, the download adds
  // the bytes and the install takes both.
  auto checked = updates.check_for_update(app, *state, pending);
  ::unsetenv("CURL_CA_BUNDLE");
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->at("canInstall"), true);
  EXPECT_EQ(checked->at("latest"), "1.5.4");
  EXPECT_EQ(checked->at("url"), server.url("/" + two.archive.filename().string()));
  EXPECT_EQ(checked->at("notes"), "Reads saves from FM 27.0.2.");

  ASSERT_TRUE(updates.download_update(app, pending));
  auto events = app.events_named("update-progress");
  // An assertion and not an expectation, because back() on an empty list is undefined.
  ASSERT_FALSE(events.empty());
  // The last event must report completion: bytes done and total both equal the size of the
  // archive.
  EXPECT_EQ(events.back().payload["done"], two.bytes.size());
  EXPECT_EQ(events.back().payload["total"], two.bytes.size());

  ASSERT_TRUE(updates.install_update(app, *state, pending));
  EXPECT_EQ(text_of(installed / "lib/a.txt"), "two");
  EXPECT_FALSE(fs::exists(installed / "share/quorvane/old.txt"));
  EXPECT_EQ(app.restart_programs(), std::vector<fs::path>{installed / "bin" / "quorvane"});
  // This root isn't the fixture's, so TearDown doesn't remove it.
  fs::remove_all(installed.parent_path());
}

}  // namespace
}  // namespace qv::host::updates
