// The import job and pipeline on temporary data folders, with the scripted
// fake worker and quick stand-in models.
#include "host/import/job.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/import/import_test_support.hpp"
#include "host/import/pipeline.hpp"

namespace qv::host::import {
namespace {

namespace fs = std::filesystem;
using qv::testing::FakeWorker;
using test::done_line;
using test::Json;

// Adds views of what an import leaves behind: catalog rows, the active id, snapshot meta and the
// printed timings. The catalog helpers take the lock for the length of one call, so they must not
// be called while the test holds it itself.
class Import : public test::ImportTest {
 protected:
  // Has SQLite pack the columns into a JSON array, so that numbers stay numbers and NULL becomes
  // null in the comparison. `columns` goes into the SQL as written and may hold several names;
  // only the id is bound. An unknown id gives a null Json.
  Json row(const std::string& id, const std::string& columns) {
    auto db = state->catalog.lock();
    auto stmt = db->prepare("SELECT json_array(" + columns + ") FROM snapshots WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step()) return Json();
    return Json::parse(stmt.column_text(0));
  }
  // The star unwraps the catalog's Result; what remains is empty when no snapshot is active.
  std::optional<std::string> active() {
    auto db = state->catalog.lock();
    return *catalog::active_id(*db);
  }
  // The raw stored text, or an empty string when the key is absent. The connection is read-only,
  // so looking does not change the snapshot.
  std::string meta_of(const fs::path& snapshot, const std::string& key) {
    qv::sqlite::Connection db(snapshot.string(), qv::sqlite::Connection::Mode::ReadOnly);
    auto stmt = db.prepare("SELECT value FROM meta WHERE key = ?1");
    stmt.bind(1, key);
    return stmt.step() ? stmt.column_text(0) : "";
  }
  // A text picture of the catalog to compare before and after an import that must change nothing.
  // Rows are sorted by rowid, so equal contents give equal strings. It covers five columns and the
  // active id; a change in another column would not show.
  std::string catalog_dump() {
    auto db = state->catalog.lock();
    auto stmt = db->prepare(
        "SELECT json_group_array(json_array(id, file, source_path, source_mtime_ns, source_size)) "
        "FROM (SELECT * FROM snapshots ORDER BY rowid)");
    // An aggregate gives one row even for an empty table, so the step needs no test.
    stmt.step();
    std::string rows = stmt.column_text(0);
    return rows + " active " + (*catalog::active_id(*db)).value_or("none");
  }
  // The labels of the "quorvane load timings: " line, none without one.
  std::vector<std::string> timing_labels() {
    // Reads everything printed since diagnostics was last cleared, so the labels of several
    // imports run together unless the test empties the stream between them.
    std::vector<std::string> labels;
    std::istringstream lines(diagnostics.str());
    for (std::string line; std::getline(lines, line);) {
      const std::string prefix = "quorvane load timings: ";
      if (line.rfind(prefix, 0) != 0) continue;
      // Each entry is a pair of label and time. The times count from one common start, so each
      // must be at least as large as the one before; equal ones are accepted, as a step may take
      // next to no time.
      double last = 0;
      for (const Json& pair : Json::parse(line.substr(prefix.size()))) {
        labels.push_back(pair[0]);
        EXPECT_GE(pair[1].get<double>(), last);  // cumulative
        last = pair[1];
      }
    }
    return labels;
  }
  // For use after a final event: the cleanup comes before that event, so there is nothing to wait
  // for.
  void expect_no_leftovers() {
    EXPECT_TRUE(files_in(paths.imports).empty());
    for (const std::string& name : files_in(paths.snapshots))
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  }
};

TEST_F(Import, ASaveBecomesTheActiveSnapshot) {
  // SetUp installs a worker with an empty script, so a test that wants a snapshot must ask for the
  // good one.
  use_worker(good_worker());
  fs::path file = save("career.fm");
  Json last = import_save(file);

  ASSERT_EQ(last["state"], "ready") << last.dump();
  EXPECT_EQ(last["duplicate"], false);
  EXPECT_EQ(last["error"], nullptr);
  EXPECT_EQ(last["sourceName"], "career.fm");
  const std::string id = last["snapshotId"];
  // A UUID is written as 32 hex digits and 4 hyphens, 36 characters.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(last_job.size(), 36u);
  // The version digit of a UUID follows 8 digits, a hyphen, 4 digits and a hyphen, at index 14.
  // Here it marks version 4, a random UUID.
  EXPECT_EQ(last_job[14], '4');

  std::vector<Json> events = events_of(last_job);
  EXPECT_EQ(events.front()["phase"], "copying");
  EXPECT_EQ(events.front()["sourceName"], "career.fm");
  EXPECT_EQ(events[1]["phase"], "hashing");
  EXPECT_EQ(events[1]["sourceName"], nullptr);
  std::vector<std::string> phases = phases_of(last_job);
  // Only the presence of these phases is checked, not their order or number.
  for (std::string_view phase : {"reading", "finishing", "committing"})
    EXPECT_NE(std::find(phases.begin(), phases.end(), phase), phases.end()) << phase;

  // The worker was given the work copy, the staging file and the hash.
  std::vector<std::string> runs = qv::testing::FakeWorker(runs_log.parent_path()).runs();
  ASSERT_EQ(runs.size(), 1u);
  const std::string sha = "3ba58b4bb7f9e6fc48e4c0b42d97d9d1a4ef9c94b00c5bf21e1d0fd8e13d0de4";
  EXPECT_NE(
      runs[0].find("--save " + (paths.imports / (last_job + ".fm")).string() + " --out " +
                   (paths.snapshots / (last_job + ".partial")).string() + " --source-sha256 "),
      std::string::npos)
      << runs[0];

  const fs::path snapshot = paths.snapshots / (id + ".sqlite");
  // One exact name: the staging file was renamed into place and no second file is left beside it.
  EXPECT_EQ(files_in(paths.snapshots), std::vector<std::string>{id + ".sqlite"});
  EXPECT_TRUE(files_in(paths.imports).empty());
  EXPECT_EQ(active(), id);
  EXPECT_EQ(row(id, "file, source_name, source_path, source_size, players, build, career_id"),
            Json::array({id + ".sqlite", "career.fm", file.string(), 14, 3,
                         std::string(test::KNOWN_BUILD), nullptr}));
  // A SHA-256 is 32 bytes, so 64 hex digits.
  EXPECT_EQ(row(id, "source_sha256")[0].get<std::string>().size(), 64u);
  EXPECT_NE(meta_of(snapshot, "stats_floor"), "");

  // The load timings: printed and stored, cumulative, in recording order.
  const std::vector<std::string> labels = {"copy",
                                           "fingerprint",
                                           "importer starts reading",
                                           "importer done",
                                           "value estimates, labels and outlook",
                                           "finishing (indexes, club figures)",
                                           "commit",
                                           "history",
                                           "last season"};
  // The whole list is compared, so a step that is added, renamed or moved in the pipeline has to
  // be changed here too.
  EXPECT_EQ(timing_labels(), labels);
  Json stored = Json::parse(meta_of(snapshot, "load_timings"));
  ASSERT_EQ(stored.size(), labels.size());
  // The stored copy includes the very last step, so it must be written after that step and not at
  // the commit.
  EXPECT_EQ(stored.back()[0], "last season");
  // The quick models return no estimates, and the pipeline prints this line for that case.
  EXPECT_NE(diagnostics.str().find("quorvane valuation: too few known values to train\n"),
            std::string::npos);

  // The next access to the active snapshot opens the new file.
  auto opened = state->with_active([](ActiveSnapshot& active) { return active.id; });
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(*opened, id);
}

TEST_F(Import, OneImportAtATime) {
  FakeWorker slow = worker("slow");
  // The worker does not end by itself, so the first job surely still holds the slot when the
  // second start comes.
  slow.out(R"({"type": "phase", "phase": "reading"})").sleep_until_killed();
  use_worker(slow);
  fs::path file = save("a.fm");
  Result<std::string> first = start(app, file, false);
  ASSERT_TRUE(first);
  Result<std::string> second = start(app, file, true);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code(), codes::BUSY);
  EXPECT_EQ(second.error().text(), BUSY_MESSAGE);

  EXPECT_TRUE(cancel(*state));
  EXPECT_EQ(wait_final(*first)["state"], "cancelled");
  // The refused start must leave no trace on the page: each event belongs to the first job.
  for (const auto& e : app.events_named("import")) EXPECT_EQ(e.payload["jobId"], *first);

  // The worker may be swapped here because the final event has been seen. The slot is emptied
  // before that event, so the next start is not refused either.
  use_worker(good_worker());
  EXPECT_EQ(import_save(file, true)["state"], "ready");  // accepted once the first has ended
  for (const Json& e : events_of(last_job)) EXPECT_EQ(e["auto"], true);
}

TEST_F(Import, CancelWithNoImportChangesNothing) {
  std::string before = catalog_dump();
  // With an empty slot cancel returns before it touches a flag or a worker.
  EXPECT_FALSE(cancel(*state));
  EXPECT_EQ(catalog_dump(), before);
  EXPECT_TRUE(app.events().empty());
}

TEST_F(Import, CancelWhileTheWorkerRuns) {
  FakeWorker slow = worker("slow");
  // The worker writes the staging file before it hangs, so the cancel has a real file to clean up.
  slow.create_out(fixture).out(R"({"type": "phase", "phase": "reading"})").sleep_until_killed();
  use_worker(slow);
  Result<std::string> job = start(app, save("a.fm"), false);
  ASSERT_TRUE(job);
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Copying, hashing and reading make three events. Waiting for the third puts the cancel inside
  // the worker's run rather than before it.
  while (phases_of(*job).size() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(phases_of(*job).back(), "reading");
  // Taken while the import is still running: up to this point it has written nothing to the
  // catalog, and the cancel must keep it so.
  std::string before = catalog_dump();

  EXPECT_TRUE(cancel(*state));
  Json last = wait_final(*job);
  EXPECT_EQ(last["state"], "cancelled");
  // Inside the pipeline a cancel is an error with the code CANCELLED, but the page gets it as a
  // state of its own with a null error.
  EXPECT_EQ(last["error"], nullptr);
  EXPECT_EQ(last["snapshotId"], nullptr);
  EXPECT_EQ(last["sourceName"], "a.fm");
  EXPECT_TRUE(files_in(paths.imports).empty());
  EXPECT_TRUE(files_in(paths.snapshots).empty());
  EXPECT_EQ(catalog_dump(), before);
  // A cancelled import does not print its timings.
  EXPECT_TRUE(timing_labels().empty());
}

// A cancel at each point the pipeline reaches: where it is acted on and where
// the import completes all the same.
TEST_F(Import, CancelAtEachPoint) {
  struct Case {
    std::string point;
    bool duplicate;  // the save was imported before
    std::string state;
  };
  // Cancel answers true at each of these points, because the job still holds its slot. The last
  // column says whether the pipeline obeys: it stops while hashing or when the worker starts, and
  // finishes once the worker is done or the save has proved to be a duplicate.
  const std::vector<Case> cases = {
      {"hash chunk", false, "cancelled"},
      {"fingerprint", true, "ready"},  // a duplicate is not cancelled
      {"importer done", false, "ready"},
      {"value estimates, labels and outlook", false, "ready"},
      {"worker start", false, "cancelled"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    // A folder of its own for each round, so the run log checked below counts this round's worker
    // only.
    FakeWorker w = worker("w" + std::to_string(n));
    if (c.point == "worker start")
      w.sleep_until_killed();  // it must be killed at once, without a whole run
    else
      w.create_out(fixture).out(done_line());
    use_worker(w);
    ++n;
    // 3 << 20 is 3 MiB, big enough that hashing in chunks can be stopped part way. The letter
    // changes with n, 'b' in the first round and 'c' in the second, so no round is taken for a
    // duplicate of an earlier one.
    fs::path file = save("save" + std::to_string(n) + ".fm", std::string(3 << 20, char('a' + n)));
    if (c.duplicate) {
      // Runs before the checkpoint is set, so this first import is not cancelled.
      ASSERT_EQ(import_save(file)["state"], "ready");
    }
    int chunks = 0;
    bool answered = false;
    // Called on the import thread, with references to this round's locals. A point such as "hash
    // chunk" can come up many times, and `answered` limits the test to one successful cancel.
    config->checkpoint = [&](std::string_view point) {
      if (point == "hash chunk") ++chunks;
      if (point == c.point && !answered) answered = cancel(*state);
    };
    Json last = import_save(file);
    // The lambda refers to locals that end with this round, so it must not stay in the config for
    // the next one.
    config->checkpoint = nullptr;
    // Fails when the point was not reached, which would otherwise let the "ready" cases pass
    // without a cancel.
    EXPECT_TRUE(answered);
    EXPECT_EQ(last["state"], c.state);
    EXPECT_EQ(last["duplicate"], c.duplicate);
    if (c.point == "hash chunk") {
      EXPECT_EQ(chunks, 1);  // stopped before the next chunk
    }
    if (c.point == "worker start") {
      EXPECT_LE(w.runs().size(), 1u);  // killed as soon as it started, perhaps before its log line
    }
    expect_no_leftovers();
  }
}

TEST_F(Import, TheSameContentAgainIsADuplicate) {
  use_worker(good_worker());
  // The same default bytes are used throughout this test, so the saves match by content and not by
  // name.
  fs::path file = save("a.fm");
  Json first = import_save(file);
  ASSERT_EQ(first["state"], "ready");
  const std::string id = first["snapshotId"];
  {
    auto db = state->catalog.lock();
    // With no active snapshot left, the check further down proves that a duplicate makes its
    // snapshot active again.
    ASSERT_TRUE(catalog::clear_active(*db));
  }
  // Drops the first import's timings, so that the later check sees only what the duplicate
  // printed.
  diagnostics.str("");

  // Same path, a later modification time.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
  Json again = import_save(file);
  EXPECT_EQ(again["state"], "ready");
  EXPECT_EQ(again["duplicate"], true);
  EXPECT_EQ(again["snapshotId"], id);
  // The import ends after hashing: a known hash makes the worker, the finishing and the commit
  // unnecessary.
  EXPECT_EQ(phases_of(last_job), (std::vector<std::string>{"copying", "hashing", "finished"}));
  // This one run is from the first import.
  EXPECT_EQ(worker_runs(), 1u);
  EXPECT_EQ(active(), id);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The row takes over the new time in nanoseconds: whole seconds times 1,000,000,000 plus the
  // rest, so 2 s and 5 ns would be 2,000,000,005.
  EXPECT_EQ(row(id, "source_mtime_ns")[0].get<int64_t>(),
            int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec);
  EXPECT_TRUE(timing_labels().empty());

  // The same bytes under another name.
  fs::path copy = root / "copy of a.fm";
  fs::copy_file(file, copy);
  Json moved = import_save(copy);
  EXPECT_EQ(moved["duplicate"], true);
  EXPECT_EQ(moved["sourceName"], "copy of a.fm");
  // The row follows the save to its latest path, although the snapshot itself stays the same.
  EXPECT_EQ(row(id, "source_path"), Json::array({copy.string()}));
  EXPECT_EQ(count("SELECT count(*) FROM snapshots"), 1);
  expect_no_leftovers();
}

// A stale snapshot, and a current one whose file is gone or was damaged after
// its import, is no duplicate: the save is imported again and the old row and
// file replaced.
TEST_F(Import, AStaleMissingOrDamagedSnapshotIsImportedAgain) {
  use_worker(good_worker());
  fs::path file = save("a.fm");
  // Makes a spoiler out of a change to the file's bytes: it reads the whole snapshot, applies the
  // change and writes the result back. The parameter is a plain function pointer, so the lambdas
  // passed in must not capture anything.
  auto rewrite = [](void (*change)(std::string&)) {
    return [change](const fs::path& snapshot) {
      std::string bytes;
      {
        // The inner braces close the reader before the same file is opened again and truncated.
        std::ifstream in(snapshot, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
      change(bytes);
      std::ofstream(snapshot, std::ios::binary | std::ios::trunc) << bytes;
    };
  };
  // The first entry spoils the catalog row alone: version 33 against the 34 of the scripted done
  // line, with the file left whole. The others leave the row as it is and damage or delete the
  // file, so a check of the row would not be enough to notice them.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> spoils = {
      {"stale",
       [this](const fs::path&) {
         state->catalog.lock()->exec("UPDATE snapshots SET schema_version = 33");
       }},
      {"file deleted", [](const fs::path& f) { fs::remove(f); }},
      {"cut to half", rewrite([](std::string& b) { b.resize(b.size() / 2); })},
      {"cut to its first page", rewrite([](std::string& b) { b.resize(4096); })},
      {"emptied", rewrite([](std::string& b) { b.clear(); })},
      {"zeroed", rewrite([](std::string& b) { b.assign(b.size(), '\0'); })},
      {"overwritten", rewrite([](std::string& b) { b.assign(b.size(), 'x'); })},
      {"its pages after the first zeroed",
       rewrite([](std::string& b) { std::fill(b.begin() + 4096, b.end(), '\0'); })},
  };
  for (const auto& [how, spoil] : spoils) {
    SCOPED_TRACE(how);
    Json first = import_save(file);
    ASSERT_EQ(first["state"], "ready");
    // Holds only because the end of each round empties both the catalog table and the folder.
    ASSERT_EQ(first["duplicate"], false);
    const std::string old_id = first["snapshotId"];
    spoil(paths.snapshots / (old_id + ".sqlite"));

    Json again = import_save(file);
    ASSERT_EQ(again["state"], "ready") << again.dump();
    EXPECT_EQ(again["duplicate"], false);
    const std::string new_id = again["snapshotId"];
    EXPECT_NE(new_id, old_id);
    // One row, not two: the new import takes the place of the spoilt one instead of standing
    // beside it.
    EXPECT_EQ(count("SELECT count(*) FROM snapshots"), 1);
    EXPECT_EQ(files_in(paths.snapshots), std::vector<std::string>{new_id + ".sqlite"});
    EXPECT_EQ(active(), new_id);
    // The new one is whole: a duplicate again.
    EXPECT_EQ(import_save(file)["duplicate"], true);
    // The next round starts from a current snapshot that is then replaced.
    auto db = state->catalog.lock();
    // The lock lasts to the end of the round, so no import may be started after this point in the
    // body.
    db->exec("DELETE FROM snapshots");
    // files_in returns a finished list of names, so deleting files does not disturb a directory
    // walk in progress.
    for (const auto& name : files_in(paths.snapshots)) fs::remove(paths.snapshots / name);
  }
}

// While another process holds the data folder, an import is refused before it
// touches anything; once that process has ended, imports go ahead.
TEST_F(Import, AnotherProcessOnTheDataFolderRefusesImports) {
  auto other = std::make_unique<FolderLock>(paths.data);
  ASSERT_TRUE(other->held());
  fakes::FakeAppHandle second;
  auto catalog = catalog::open(paths.data / "catalog.sqlite");
  ASSERT_TRUE(catalog);
  second.state().manage(std::make_shared<AppState>(paths, std::move(*catalog), catalog::reads(),
                                                   std::make_shared<FolderLock>(paths.data)));
  second.state().manage(config);
  use_worker(good_worker());
  fs::path file = save("a.fm");

  Result<std::string> refused = start(second, file, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), codes::BUSY);
  EXPECT_EQ(refused.error().text(), FOLDER_IN_USE_MESSAGE);
  EXPECT_TRUE(files_in(paths.imports).empty());
  EXPECT_EQ(worker_runs(), 0u);

  other.reset();
  Result<std::string> job = start(second, file, false);
  ASSERT_TRUE(job) << job.error().text();
  Json last;
  for (auto until = std::chrono::steady_clock::now() + wait_limit;
       std::chrono::steady_clock::now() < until && last.is_null();
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    for (const auto& e : second.events_named("import"))
      if (e.payload["jobId"] == *job && e.payload["phase"] == "finished") last = e.payload;
  EXPECT_EQ(last["state"], "ready") << last.dump();
}

TEST_F(Import, FailuresLeaveTheCatalogAsItWas) {
  struct Case {
    std::string name;
    // Called just before the import, so it may also change the worker, the stages or the
    // checkpoint for its own case.
    std::function<fs::path()> prepare;  // answers the save to import
    std::string_view code;
    std::string message;  // empty: not compared
    std::string source_name;
  };
  fs::path missing = root / "no such save.fm";
  const std::vector<Case> cases = {
      {"a missing save", [&] { return missing; }, codes::FILE,
       "file error: No such file or directory", "no such save.fm"},
      {"a path that ends in no name",
       [&] {
         fs::create_directories(root / "sub");
         // The last component is "..", which is no file name, so the events carry an empty source
         // name.
         return root / "sub" / "..";
       },
       codes::FILE, "", ""},
      {"a save that changes while copied",
       [&] {
         config->checkpoint = [this](std::string_view point) {
           // Appends in the gap between the copy and its check, the moment at which a game that is
           // still saving would be caught.
           if (point == "copied") std::ofstream(root / "growing.fm", std::ios::app) << "more";
         };
         return save("growing.fm");
       },
       codes::SOURCE_CHANGED,
       "The save changed while it was being copied. Wait for Football Manager to finish saving, "
       "then try again.",
       "growing.fm"},
      {"a worker that ends without done",
       [&] {
         FakeWorker w = worker("no-done");
         // Exit status 0 alone is not success: without a done line the import fails.
         w.err("Traceback\nRuntimeError: lost\n").exit_with(0);
         use_worker(w);
         // One byte of its own content. With the default bytes the save would match kept.fm, come
         // back as a duplicate, and the worker would not run.
         return save("x.fm", "x");
       },
       codes::READ_FAILED, "The save parser stopped unexpectedly", "x.fm"},
      {"an error line before done",
       [&] {
         FakeWorker w = worker("error-then-done");
         // The snapshot is written and a done line follows, yet the earlier error line decides the
         // outcome.
         w.create_out(fixture)
             .out(R"({"type": "error", "code": "NOT_A_SAVE", "message": "Not a save"})")
             .out(done_line());
         use_worker(w);
         return save("y.fm", "y");
       },
       codes::NOT_A_SAVE, "Not a save", "y.fm"},
      {"a failing career assignment",
       [&] {
         use_worker(good_worker());
         // Fails late, after the worker has delivered a good snapshot, so the import must take
         // back its catalog changes and its file as well.
         config->stages.assign = [](qv::sqlite::Connection&, const std::string&, const Json&,
                                    const fs::path&, const fs::path&) -> Result<void> {
           return AppError::coded(codes::NO_CAREER, "no career for you");
         };
         return save("z.fm", "z");
       },
       codes::NO_CAREER, "no career for you", "z.fm"},
  };
  use_worker(good_worker());
  // Gives the failing imports a row, a file and an active snapshot to leave untouched; in an empty
  // catalog a wrongly deleted row would not show.
  ASSERT_EQ(import_save(save("kept.fm"))["state"], "ready");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = catalog_dump();
    const std::vector<std::string> snapshots = files_in(paths.snapshots);
    diagnostics.str("");
    Json last = import_save(c.prepare());
    // Undoes what prepare may have set, before the next case. The worker is not put back: the
    // later cases that need a particular one install it themselves.
    config->checkpoint = nullptr;
    config->stages = standin_stages();
    EXPECT_EQ(last["state"], "failed");
    EXPECT_EQ(last["phase"], "finished");
    EXPECT_EQ(last["snapshotId"], nullptr);
    EXPECT_EQ(last["sourceName"], c.source_name);
    // The name is already in the first event, so the page can show it even if the save cannot be
    // opened.
    EXPECT_EQ(events_of(last_job).front()["sourceName"], c.source_name);
    ASSERT_TRUE(last["error"].is_object());
    // Just the code and the message.
    EXPECT_EQ(last["error"].size(), 2u);
    EXPECT_EQ(last["error"]["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(last["error"]["message"], c.message);
    }
    EXPECT_EQ(catalog_dump(), before);
    EXPECT_EQ(files_in(paths.snapshots), snapshots);
    expect_no_leftovers();
    EXPECT_TRUE(timing_labels().empty());
    if (c.code == codes::READ_FAILED) {
      // Of the worker's error output only the last line is printed; the "Traceback" line before it
      // is left out.
      EXPECT_EQ(diagnostics.str(), "quorvane import worker failed: RuntimeError: lost\n");
    }
  }
}

TEST_F(Import, AfterCommitStagesPrintAndNeverFail) {
  struct Case {
    Result<std::optional<int64_t>> history;
    Result<int64_t> carried;
    std::vector<std::string> printed;
    std::vector<std::string> absent;
  };
  auto boom = [](const char* what) { return AppError::coded(codes::MISSING, what); };
  // In the first case history fails, yet the season step still runs, and its count of 0 prints
  // nothing. In the second both print their counts. In the third history answers without a number
  // and so stays silent, while the season step fails. The import is "ready" each time.
  const std::vector<Case> cases = {
      {boom("history broke"),
       int64_t{0},
       {"quorvane history failed: history broke\n"},
       {"quorvane stats:"}},
      {std::optional<int64_t>(12),
       int64_t{7},
       {"quorvane history: 12 player changes recorded\n",
        "quorvane stats: 7 players' seasons ended since the last load\n"},
       {}},
      {std::optional<int64_t>(),
       boom("season broke"),
       {"quorvane last season failed: season broke\n"},
       {"quorvane history"}},
  };
  use_worker(good_worker());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    diagnostics.str("");
    // Two layers: the outer one tells whether the stage was called at all, the inner one whether
    // it was given a previous snapshot.
    std::optional<std::optional<fs::path>> previous_seen;
    config->stages.history = [&](qv::sqlite::Connection&, const std::string&,
                                 const fs::path& file) {
      // The history stage is handed a file that already exists on disk.
      EXPECT_TRUE(fs::exists(file));
      return c.history;
    };
    config->stages.carry_last_season = [&](const fs::path&, const std::optional<fs::path>& prev) {
      previous_seen = prev;
      return c.carried;
    };
    ++n;
    // The contents are "1", "2" and "3", so each round is a full import and not a duplicate, which
    // would skip these stages.
    Json last = import_save(save("s" + std::to_string(n) + ".fm", std::to_string(n)));
    EXPECT_EQ(last["state"], "ready");
    for (const std::string& line : c.printed)
      EXPECT_NE(diagnostics.str().find(line), std::string::npos) << line << diagnostics.str();
    for (const std::string& line : c.absent)
      EXPECT_EQ(diagnostics.str().find(line), std::string::npos) << line;
    ASSERT_TRUE(previous_seen);
    EXPECT_FALSE(*previous_seen);  // no career, no previous snapshot
  }
  // The stages refer to locals of this test, so they are replaced before it ends.
  config->stages = standin_stages();
}

TEST_F(Import, ThePreviousSnapshotOfTheCareerIsHandedOnWhenItsFileExists) {
  use_worker(good_worker());
  config->stages.assign = [](qv::sqlite::Connection& db, const std::string& id, const Json&,
                             const fs::path&, const fs::path&) -> Result<void> {
    return capture([&] {
      // The stage runs once for each import; OR IGNORE lets the second and third find the career
      // already there.
      db.exec("INSERT OR IGNORE INTO careers (id, name) VALUES ('c1', 'Career')");
      auto stmt = db.prepare("UPDATE snapshots SET career_id = 'c1' WHERE id = ?1");
      stmt.bind(1, id);
      stmt.run();
    });
  };
  std::vector<std::optional<fs::path>> previous;
  // Notes the path handed over on each import, in order, so the three can be compared at the end.
  config->stages.carry_last_season = [&](const fs::path&, const std::optional<fs::path>& prev) {
    previous.push_back(prev);
    return Result<int64_t>(int64_t{0});
  };
  Json first = import_save(save("a.fm", "first"));
  ASSERT_EQ(first["state"], "ready") << first.dump();
  Json second = import_save(save("b.fm", "second"));
  ASSERT_EQ(second["state"], "ready");
  // The catalog row of the second snapshot stays and only its file goes, so the third import finds
  // a previous snapshot it cannot open.
  fs::remove(paths.snapshots / (second["snapshotId"].get<std::string>() + ".sqlite"));
  Json third = import_save(save("c.fm", "third"));
  ASSERT_EQ(third["state"], "ready");
  ASSERT_EQ(previous.size(), 3u);
  EXPECT_FALSE(previous[0]);
  EXPECT_EQ(previous[1], paths.snapshots / (first["snapshotId"].get<std::string>() + ".sqlite"));
  EXPECT_FALSE(previous[2]);  // its file is gone: nothing is attached in its place
  // Opening a missing SQLite file for writing would create an empty one, so its absence shows that
  // nobody did.
  EXPECT_FALSE(fs::exists(paths.snapshots / (second["snapshotId"].get<std::string>() + ".sqlite")));
  config->stages = standin_stages();
}

TEST_F(Import, PrunedSnapshotsLoseTheirFiles) {
  use_worker(good_worker());
  {
    auto db = state->catalog.lock();
    // Set before the imports, so that the third one has a snapshot too many.
    ASSERT_TRUE(catalog::set_setting(*db, "snapshots_kept", "2"));
  }
  fs::path file = root / "career.fm";
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    // One path with new contents each time, like a career saved over itself. The text differs, so
    // each round adds a snapshot.
    std::ofstream(file, std::ios::trunc) << "version " << i;
    Json last = import_save(file);
    ASSERT_EQ(last["state"], "ready");
    ids.push_back(last["snapshotId"]);
  }
  // The oldest of the three is gone. The ids are random and files_in sorts by name, so the
  // expected names are sorted as well.
  EXPECT_EQ(files_in(paths.snapshots), ([&] {
              std::vector<std::string> kept{ids[1] + ".sqlite", ids[2] + ".sqlite"};
              std::sort(kept.begin(), kept.end());
              return kept;
            }()));
  // The row of the pruned snapshot is gone together with its file.
  EXPECT_EQ(count("SELECT count(*) FROM snapshots"), 2);
  EXPECT_EQ(active(), ids[2]);
}

TEST(SourceName, TheLastComponentWhenItIsAName) {
  EXPECT_EQ(source_name_of("/home/u/games/Career.fm"), "Career.fm");
  EXPECT_EQ(source_name_of("Career.fm"), "Career.fm");
  // A trailing slash is passed over; the standard filename() would be empty for this path.
  EXPECT_EQ(source_name_of("/home/u/games/"), "games");
  EXPECT_EQ(source_name_of("/home/u/.."), "");
  EXPECT_EQ(source_name_of("/"), "");
  // The byte ff cannot occur in UTF-8, and the name has to go into JSON. It becomes the
  // replacement character U+FFFD, which is ef bf bd in UTF-8.
  EXPECT_EQ(source_name_of("/home/\xff.fm"), "\xef\xbf\xbd.fm");
}

}  // namespace
}  // namespace qv::host::import
