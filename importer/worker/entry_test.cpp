/*
 * Runs run_import and worker_main inside the test process and checks the event lines, standard
 * error, exit status and what is left at the staging path. The fixture fills an EntrySteps with
 * functions that serve a FakeSave and a small set of rows, and a test replaces single steps before
 * it calls run(). run() appends the parsed events to events_ and overwrites stderr_, so a test
 * that runs more than once clears events_ in between. The staging path must also be free before
 * each run that is meant to get past start-up.
 */
#include "importer/worker/entry.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/warnings.hpp"
#include "importer/readers/person_fallback.hpp"
#include "importer/runtime/events.hpp"
#include "importer/runtime/loaded_package.hpp"
#include "importer/runtime/module_loader.hpp"
#include "importer/snapshot/writer.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using qv::testing::FakeSave;

// Built on CorruptSaveError but under its own name. The import must report it as READ_FAILED, so
// code that chose the error code by catching the base class would fail the table test below.
QV_DEFINE_ERROR(RenamedCorruptSaveError, gamesave::CorruptSaveError);

// Answers each job with a null value and the error text "no job <name>". A run with it therefore
// carries on without the job's data and gains a warning such as "Staff unavailable: no job staff".
class NoJobs : public background::Background {
 public:
  bool forked() const noexcept override { return false; }
  background::Job result(std::string_view name, const background::Kwargs&) override {
    return {json::Value(), "no job " + std::string(name), {}};
  }
  void close() override {}
};

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_entry_XXXXXX").string();
    // mkdtemp overwrites the X's in place, so dir_ can take its value only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    out_ = dir_ / "snapshot.db";
    args_.save = (dir_ / "game.fm").string();
    args_.out = out_.string();

    save_module_.open =
        [this](const std::string& path,
               const gamesave::OpenOptions& options) -> std::unique_ptr<gamesave::Save> {
      EXPECT_EQ(path, *args_.save);
      EXPECT_TRUE(options.strict);
      // Thrown before a save exists, so the run fails with no build to report. A null open_error_
      // lets the opening succeed.
      if (open_error_) std::rethrow_exception(open_error_);
      auto save = std::make_unique<FakeSave>();
      arrange(*save);
      return save;
    };
    package_.save = &save_module_;

    steps_.load_runtime = [this]() -> gamesave::Package& { return package_; };
    // By default the fallback fails to install. That does not stop the import: the text thrown
    // here comes back as a warning in the summary.
    steps_.install_person_fallback = [](gamesave::Package&) {
      throw std::runtime_error("no decoder slot");
    };
    // Raises "dup" three times and "other" once, and returns a list of its own that also contains
    // "dup". The summary keeps one of each raised text in order of first appearance, then the
    // returned list unchanged: dup, other, builder's, dup.
    steps_.build_rows = [this](gamesave::Save&, const fs::path& out, GameDbLoan& loan) {
      // Never released here, so that the tests can see who lets go of the loan and when.
      loan.hold();
      warn("dup");
      warn("other");
      warn("dup");
      warn("dup");
      RowContext context;
      context.background = std::make_unique<NoJobs>();
      context.stat_basis.emplace();
      // Opening the snapshot creates the file at out, so from this step on a failure has something
      // to remove.
      return BuildRowsResult{open_snapshot(out), {}, {"builder's", "dup"}, std::move(context)};
    };
    steps_.write_snapshot = &write_snapshot;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every save the package opens: the fake build, three bytes of game_db.
  void arrange(FakeSave& save) const {
    save.ctx.info_value = qv::testing::fake_info();
    save.ctx.set_section("game_db", {0, 1, 2});
    // Copied into the save at opening, so a test has to fill save_failures_ before it calls run().
    save.failures = save_failures_;
  }

  // The package, module folders and sink are installed for this one call and go out of scope with
  // it. The sink parses with exceptions on, so a line that is not JSON throws instead of being
  // recorded.
  int run() {
    ScopedPackage scoped(package_);
    ScopedModuleFolders modules({QV_IMPORTER_DIR});
    ScopedEventSink sink(
        [this](std::string_view line) { events_.push_back(ordered_json::parse(line)); });
    ::testing::internal::CaptureStderr();
    const int status = run_import(args_, steps_);
    stderr_ = ::testing::internal::GetCapturedStderr();
    return status;
  }

  // Relies on each event having a string under "type"; the const lookup must not meet a missing
  // key.
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e["type"]);
    return out;
  }

  fs::path dir_, out_;
  cli::Arguments args_;
  qv::testing::Failures save_failures_;
  gamesave::SaveModule save_module_;
  gamesave::Package package_;
  EntrySteps steps_;
  // Null means that opening succeeds.
  std::exception_ptr open_error_;
  std::vector<ordered_json> events_;
  std::string stderr_;
};

// Pins the order of the warnings: those of the reading and the builder, then the fallback's, then
// those about data the save lacks. The shortlist warning appears because arrange() sets no section
// but game_db.
TEST_F(EntryTest, ASuccessfulRunMergesTheWarningsAndEndsWithDone) {
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(events_.front(),
            ordered_json::parse(R"({"type": "hello", "protocol": 1, "importer": "0.41.5"})"));
  EXPECT_EQ(events_.at(1), ordered_json::parse(R"({"type": "phase", "phase": "reading"})"));
  EXPECT_EQ(events_.at(2), ordered_json::parse(R"({"type": "phase", "phase": "writing"})"));
  ASSERT_EQ(events_.back()["type"], "done");
  const ordered_json& summary = events_.back()["summary"];
  EXPECT_EQ(summary["warnings"], ordered_json::parse(R"(["dup", "other", "builder's", "dup",
              "Person block fallback unavailable: no decoder slot",
              "In-game shortlist unavailable: the save has no section scout_man",
              "Staff unavailable: no job staff",
              "Currency table not found; money shows in pounds only"])"));
  // Null because the fixture fills in only the save and out arguments.
  EXPECT_TRUE(summary["source_sha256"].is_null());
  EXPECT_EQ(summary["build"], "27.0.0+fake");
  EXPECT_TRUE(fs::is_regular_file(out_));
  EXPECT_EQ(stderr_, "");
}

// The count text follows the reading's warnings when the fallback is in
// place, and gives way to the fallback's own warning when it is not, even
// with persons noted.
TEST_F(EntryTest, TheInferredPersonsCountNeedsAWorkingFallback) {
  gamesave::PersonsModule persons;
  std::string next_name;
  // Gives no person while a unique candidate is demanded, and one called next_name otherwise. A
  // name is thus obtained only by a decode with that demand switched off.
  persons.decode = [&](gamesave::PersonBlockDecoder& self, gamesave::ByteView, int64_t, int64_t,
                       std::optional<int64_t>) -> std::optional<gamesave::PersonRecord> {
    if (self.require_unique_candidate) return std::nullopt;  // several candidates
    gamesave::PersonRecord person;
    person.name = next_name;
    return person;
  };
  package_.persons = &persons;
  steps_.install_person_fallback = &person_fallback;
  // A copy taken before the step is replaced. Calling steps_.build_rows from inside the new
  // function would make it call itself without end.
  const auto build_rows = steps_.build_rows;
  steps_.build_rows = [&](gamesave::Save& save, const fs::path& out, GameDbLoan& loan) {
    gamesave::PersonBlockDecoder decoder(&package_, {}, nullptr, nullptr, std::nullopt, "test");
    // Three decodes with two different names: the second "Ana Example" adds nothing, which gives
    // the 2 in count_text.
    for (const char* name : {"Ana Example", "Ben Example", "Ana Example"}) {
      next_name = name;
      decoder.decode({}, 0, 1);
    }
    return build_rows(save, out, loan);
  };
  const std::string count_text =
      "2 players had several person records in their window; Quorvane used the first for their "
      "name, birth date and nation.";

  ASSERT_EQ(run(), 0) << stderr_;
  const ordered_json with_fallback = events_.back()["summary"]["warnings"];
  ASSERT_GE(with_fallback.size(), 5u);
  // Places 0 to 3 hold dup, other, builder's and dup, so place 4 is the first one after the
  // reading's warnings.
  EXPECT_EQ(with_fallback[4], count_text);

  // The first run succeeded and left its snapshot; with it in place the second would end in
  // OUTPUT_EXISTS.
  fs::remove(out_);
  events_.clear();
  steps_.install_person_fallback = [](gamesave::Package&) {
    throw std::runtime_error("no decoder slot");
  };
  ASSERT_EQ(run(), 0) << stderr_;
  // Shows that persons are noted in this run too, so the count text is absent because of the
  // failed fallback and not because there was nothing to count.
  ASSERT_EQ(inferred_persons_count(), 2u);
  const ordered_json without = events_.back()["summary"]["warnings"];
  ASSERT_GE(without.size(), 5u);
  EXPECT_EQ(without[4], "Person block fallback unavailable: no decoder slot");
  EXPECT_EQ(std::count(without.begin(), without.end(), count_text), 0);
}

TEST_F(EntryTest, AFailureInsideTheWriterRemovesTheSnapshotAndReportsTheBuild) {
  // Starts at -1 so that a writer that is never called can't pass for one that found no holds.
  int save_holds_at_failure = -1;
  steps_.write_snapshot = [&](sqlite::Connection, gamesave::Save& save, const std::vector<ClubRow>&,
                              std::vector<std::string>&, const std::optional<std::string>&,
                              RowContext&, const std::function<void()>&) -> json::Map {
    save_holds_at_failure = static_cast<FakeSave&>(save).ctx.holds_open;
    // Without this check, the absence of the file after the run would not prove that it was
    // removed.
    EXPECT_TRUE(fs::exists(out_));
    throw sqlite::SqliteError("disk I/O error");
  };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(save_holds_at_failure, 1);  // the builder's loan was still held
  EXPECT_FALSE(fs::exists(out_));
  // The one phase is "reading". "writing" is not announced before the writer step is entered, and
  // the function put in its place announces nothing.
  EXPECT_EQ(types(), (std::vector<std::string>{"hello", "phase", "error"}));
  const ordered_json& error = events_.back();
  EXPECT_EQ(error["code"], "READ_FAILED");
  const std::string message = error["message"];
  EXPECT_TRUE(message.starts_with("disk I/O error (ref ")) << message;
  EXPECT_TRUE(message.ends_with("; FM 27.0.0+fake)")) << message;
  EXPECT_EQ(error["build"], "27.0.0+fake");
  EXPECT_EQ(error["known_build"], true);
  EXPECT_EQ(stderr_, "SqliteError: disk I/O error\n");
}

// Closes the gap the previous test leaves: the loan, still held in the writer, must be back at
// zero by the time close() runs. A start value of -1 shows up a close() that never came.
TEST_F(EntryTest, TheLoanIsReleasedBeforeTheSaveCloses) {
  int holds_at_close = -1;
  save_module_.open = [&](const std::string&, const gamesave::OpenOptions&) {
    struct Closing : FakeSave {
      int* report = nullptr;
      void close() override { *report = ctx.holds_open; }
    };
    auto save = std::make_unique<Closing>();
    arrange(*save);
    // Set while the pointer still has the derived type; after the conversion below, report is out
    // of reach.
    save->report = &holds_at_close;
    return std::unique_ptr<gamesave::Save>(std::move(save));
  };
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(holds_at_close, 0);
}

TEST_F(EntryTest, ReadFailuresTakeTheirCodeFromTheExactClassName) {
  struct Case {
    std::exception_ptr error;
    std::string code;
    std::string class_name;
  };
  // The fourth case differs from the second only in its class and yet loses CORRUPT_SAVE. The last
  // one shows that a standard exception is printed under the name "Exception".
  const std::vector<Case> cases = {
      {std::make_exception_ptr(gamesave::NotAGamesaveError("not a save")), "NOT_A_SAVE",
       "NotAGamesaveError"},
      {std::make_exception_ptr(gamesave::CorruptSaveError("bad block")), "CORRUPT_SAVE",
       "CorruptSaveError"},
      {std::make_exception_ptr(gamesave::UnsupportedGameError("build 26")), "UNSUPPORTED_BUILD",
       "UnsupportedGameError"},
      {std::make_exception_ptr(RenamedCorruptSaveError("bad block")), "READ_FAILED",
       "RenamedCorruptSaveError"},
      {std::make_exception_ptr(std::runtime_error("foreign")), "READ_FAILED", "Exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    events_.clear();
    open_error_ = c.error;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(types(), (std::vector<std::string>{"hello", "phase", "error"}));
    const ordered_json& error = events_.back();
    EXPECT_EQ(error["code"], c.code);
    EXPECT_TRUE(error["build"].is_null());
    EXPECT_TRUE(error["known_build"].is_null());
    EXPECT_EQ(std::string(error["message"]).find("FM "), std::string::npos);
    EXPECT_TRUE(stderr_.starts_with(c.class_name + ": ")) << stderr_;
    // Opening fails before build_rows gets to create the file, so the cases need no clean-up
    // between them.
    EXPECT_FALSE(fs::exists(out_));
  }
}

TEST_F(EntryTest, AnUnreadableInfoLeavesTheBuildUnknown) {
  save_failures_["info"] = "the summary block is unreadable";
  // Fails at a point where the save is open and its build would normally be known, so the nulls
  // below come from the unreadable info alone.
  steps_.write_snapshot = [](sqlite::Connection, gamesave::Save&, const std::vector<ClubRow>&,
                             std::vector<std::string>&, const std::optional<std::string>&,
                             RowContext&, const std::function<void()>&) -> json::Map {
    throw std::runtime_error("late");
  };
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(events_.back()["build"].is_null());
  EXPECT_TRUE(events_.back()["known_build"].is_null());
  // A foreign error carries no code locations, and no build is known.
  EXPECT_EQ(events_.back()["message"], "late");
}

TEST_F(EntryTest, StartUpFailuresWriteOneEventAndReturnTwo) {
  // Something at the staging path: left as it was, nothing loaded.
  bool loaded = false;
  steps_.load_runtime = [&]() -> gamesave::Package& {
    loaded = true;
    return package_;
  };
  // Creates an empty file; the temporary stream closes it at the end of the statement, before the
  // run looks at the path.
  std::ofstream(out_) << "";
  EXPECT_EQ(run(), 2);
  // Compares the whole list, so a "hello" ahead of the error would fail too.
  EXPECT_EQ(
      events_,
      std::vector<ordered_json>{ordered_json::parse(
          R"({"type": "error", "code": "OUTPUT_EXISTS", "message": "The staging file already exists."})")});
  // The staging path is checked before load_runtime is called.
  EXPECT_FALSE(loaded);
  EXPECT_EQ(fs::file_size(out_), 0u);
  fs::remove(out_);

  // A link to nothing: a check that follows links would call the path free. The link itself has to
  // count as something already there.
  fs::create_symlink(dir_ / "nowhere", out_);
  events_.clear();
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(events_.at(0)["code"], "OUTPUT_EXISTS");
  fs::remove(out_);

  steps_.load_runtime = []() -> gamesave::Package& {
    throw ModuleLoadError("No module named 'reader_patches'");
  };
  events_.clear();
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(
      events_,
      std::vector<ordered_json>{ordered_json::parse(
          R"({"type": "error", "code": "RUNTIME_MISSING", "message": "Parser runtime unavailable: No module named 'reader_patches'"})")});
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(EntryTest, NothingEscapesAndNoOwnStagingFileStaysBehind) {
  // An error the text lets escape (the corrections failing to install).
  steps_.load_runtime = []() -> gamesave::Package& { throw std::logic_error("patch clash"); };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(types(), std::vector<std::string>{"error"});
  EXPECT_EQ(events_.back()["code"], "READ_FAILED");
  EXPECT_EQ(stderr_, "Exception: patch clash\n");

  // Something that is not an exception at all, after the file was created.
  steps_.load_runtime = [this]() -> gamesave::Package& { return package_; };
  steps_.build_rows = [](gamesave::Save&, const fs::path& out, GameDbLoan&) -> BuildRowsResult {
    // The connection is closed as the throw unwinds, and the file it created stays for run_import
    // to remove.
    sqlite::Connection db = open_snapshot(out);
    // An int has no message or class to report, hence the fixed text "unknown error" on standard
    // error.
    throw 42;
  };
  events_.clear();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(types(), (std::vector<std::string>{"hello", "phase", "error"}));
  EXPECT_EQ(events_.back()["build"], "27.0.0+fake");
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(stderr_, "Exception: unknown error\n");
}

// Calls worker_main directly, so the package and sink that run() would install are set up here.
TEST_F(EntryTest, WorkerMainChecksTheCommandLineAndRunsTheSelfTestAlone) {
  ScopedPackage scoped(package_);
  ScopedEventSink sink(
      [this](std::string_view line) { events_.push_back(ordered_json::parse(line)); });
  // An empty --out counts as a missing one.
  const std::vector<std::string> usage_error = {"--save", "x", "--out", ""};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(worker_main(usage_error, steps_), 2);
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().ends_with(
      "quorvane_import: error: --save and --out are required\n"));
  EXPECT_TRUE(events_.empty());

  const std::vector<std::string> self_test = {"--self-test", "--save", *args_.save, "--out",
                                              out_.string()};
  EXPECT_EQ(worker_main(self_test, steps_), 1);
  // A single event means that the self-test took the place of the import, although --save and
  // --out were both usable.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0]["type"], "self-test");
  EXPECT_EQ(events_[0]["ok"], false);
  EXPECT_TRUE(std::string(events_[0]["error"])
                  .starts_with("ModuleLoadError: No module named 'gender_probe'"))
      << events_[0]["error"];
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
}  // namespace qv::importer
