// The worker process and its event lines, with the scripted fake worker.
#include "host/import/worker.hpp"

#include <signal.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/core/child_process.hpp"
#include "host/import/import_test_support.hpp"

namespace qv::host::import {
namespace {

namespace fs = std::filesystem;
using qv::testing::FakeWorker;
using test::done_line;
using test::Json;

// Runs a scripted worker through the real process code and gathers what a caller can observe of
// it: the outcome, the timing labels and the events. The tests that need no special arguments go
// through `run`; those that vary the command, the arguments or the handle call run_worker
// themselves.
class WorkerRun : public test::ImportTest {
 protected:
  struct Ran {
    Result<WorkerOutcome> outcome;
    std::vector<std::string> steps;
    std::vector<Json> events;
  };

  // Resolves the command from the script's own environment, so each run passes through
  // worker_command as well as run_worker. The events come from the fixture's shared `app`, so a
  // test that runs several workers and compares their events needs a separate handle for each, as
  // the table test below has.
  Ran run(const FakeWorker& w) {
    w.write();
    JobHandle::WorkerSlot slot;
    std::atomic<bool> cancel{false};
    std::vector<std::string> steps;
    auto command = worker_command(app, env_from(w.env()));
    EXPECT_TRUE(command);
    Result<WorkerOutcome> outcome =
        run_worker(*command, import_arguments(root / "save.fm", root / "out.partial", "ab"), slot,
                   cancel, EventContext{"job", &app, false},
                   [&](std::string label) { steps.push_back(std::move(label)); });
    // The process must be out of the slot whether the run succeeded or failed, which is why this
    // stands before anyone looks at the outcome.
    EXPECT_EQ(slot.process, nullptr);
    std::vector<Json> events;
    for (const auto& e : app.events_named("import")) events.push_back(e.payload);
    return {std::move(outcome), std::move(steps), std::move(events)};
  }
};

// Reduces an event to the five figures the table lists, in that order. The event is const, so
// operator[] cannot add a missing key: the payload has to carry all five, with null for a figure
// that is not known.
Json figures(const Json& event) {
  return Json{event["phase"], event["done"], event["total"], event["fraction"], event["next"]};
}

TEST_F(WorkerRun, EventLinesBecomeEventsStepsAndTheKeptResult) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<Json> events;  // [phase, done, total, fraction, next] each
    std::vector<std::string> steps;
  };
  // Each figure is judged on its own, so a bad one becomes null without costing the line its
  // others: "done" 3.5 gives null while the total 10 beside it stays. A phase that is absent or
  // not a string becomes "working". Progress lines give events only, phase lines an event and a
  // step, worker lines a step only, where nothing but a literal true counts as forked ("yes" does
  // not). The last case puts a good line after the malformed ones to show that reading goes on.
  const std::vector<Case> cases = {
      {"hello gives nothing", {R"({"type": "hello", "version": 1})"}, {}, {}},
      {"progress figures",
       {R"({"type": "progress", "phase": "players", "done": 3.5, "total": 10, "fraction": 1, "next": 0.5})",
        R"({"type": "progress", "phase": "players", "done": -1, "total": "x", "fraction": 0.25})",
        R"({"type": "progress", "phase": "players", "done": 4, "total": 8})"},
       {Json{"players", nullptr, 10, 1.0, 0.5}, Json{"players", nullptr, nullptr, 0.25, nullptr},
        Json{"players", 4, 8, nullptr, nullptr}},
       {}},
      {"no phase is working",
       {R"({"type": "progress", "fraction": 0.5})", R"({"type": "phase"})",
        R"({"type": "phase", "phase": 7})"},
       {Json{"working", nullptr, nullptr, 0.5, nullptr},
        Json{"working", nullptr, nullptr, nullptr, nullptr},
        Json{"working", nullptr, nullptr, nullptr, nullptr}},
       {"importer starts working", "importer starts working"}},
      {"worker lines are steps only",
       {R"({"type": "worker", "forked": true})", R"({"type": "worker", "forked": false})",
        R"({"type": "worker"})", R"({"type": "worker", "forked": "yes"})"},
       {},
       {"importer reads in the background", "importer reads in turn", "importer reads in turn",
        "importer reads in turn"}},
      {"malformed lines are ignored",
       {"not json", "[1, 2]", R"({"type": 5})", R"({"phase": "reading"})", "",
        R"({"type": "phase", "phase": "reading"})"},
       {Json{"reading", nullptr, nullptr, nullptr, nullptr}},
       {"importer starts reading"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A handle for this case alone, so the comparison of the whole event list below sees no events
    // of earlier cases.
    fakes::FakeAppHandle fresh;
    FakeWorker w = worker(c.name);
    for (const std::string& line : c.lines) w.out(line);
    w.write();
    JobHandle::WorkerSlot slot;
    std::atomic<bool> cancel{false};
    std::vector<std::string> steps;
    auto outcome = run_worker(*worker_command(fresh, env_from(w.env())), {}, slot, cancel,
                              EventContext{"job", &fresh, false},
                              [&](std::string label) { steps.push_back(std::move(label)); });
    ASSERT_TRUE(outcome) << outcome.error().text();
    std::vector<Json> got;
    for (const auto& e : fresh.events_named("import")) {
      EXPECT_EQ(e.payload["state"], "running");
      got.push_back(figures(e.payload));
    }
    EXPECT_EQ(got, c.events);
    EXPECT_EQ(steps, c.steps);
    // None of the table's lines is an "error" or a "done" line, so a clean end must leave both
    // parts empty.
    EXPECT_FALSE(outcome->failure);
    EXPECT_FALSE(outcome->summary);
  }
}

// The table above cannot check this, because the JSON library compares 1 and 1.0 as equal. The
// number's type and its written form are therefore tested here, with a worker that sends the
// integer 1.
TEST_F(WorkerRun, FractionOneIsWrittenAsAReal) {
  FakeWorker w = worker();
  w.out(R"({"type": "progress", "phase": "players", "fraction": 1})");
  Ran ran = run(w);
  ASSERT_EQ(ran.events.size(), 1u);
  EXPECT_TRUE(ran.events[0]["fraction"].is_number_float());
  EXPECT_EQ(ran.events[0].dump().find("\"fraction\":1.0") != std::string::npos, true);
}

// Three line endings in one output: a plain line feed, a carriage return with a line feed, and
// none at all. The last done line is the one without an ending, so the reader must also handle
// what remains when the output closes; if it dropped that, the summary would still say 1 player
// instead of 2.
TEST_F(WorkerRun, LastDoneLineWinsAndLineEndingsAreForgiven) {
  FakeWorker w = worker();
  w.out(R"({"type": "done", "summary": {"players": 1}})")
      .out_raw("{\"type\": \"phase\", \"phase\": \"writing\"}\r\n")
      .out_raw(R"({"type": "done", "summary": {"players": 2}})");  // no line feed
  Ran ran = run(w);
  ASSERT_TRUE(ran.outcome);
  ASSERT_TRUE(ran.outcome->summary);
  // The kept value is the content of "summary", not the whole done line.
  EXPECT_EQ(*ran.outcome->summary, Json({{"players", 2}}));
  EXPECT_EQ(ran.steps, std::vector<std::string>{"importer starts writing"});
  ASSERT_TRUE(ran.outcome->wait_status);
  EXPECT_TRUE(exited_cleanly(*ran.outcome->wait_status));
}

TEST(FailureText, TheErrorLineTable) {
  const std::string build(test::KNOWN_BUILD);
  struct Case {
    std::optional<std::string> code, message, build;
    std::optional<bool> known;
    std::string_view want_code;
    std::string want_message;  // "build:" + the build part's build, for the build text
  };
  // NOT_A_SAVE, CORRUPT_SAVE and RUNTIME_MISSING keep their code even when the build is unknown.
  // Any other code turns into UNSUPPORTED_BUILD when the build is missing or not known, so
  // READ_FAILED with 1.0.0+1 becomes the build text. With a known build the rest, such as
  // OUTPUT_EXISTS, falls to READ_FAILED, while UNSUPPORTED_BUILD stands regardless and drops the
  // worker's own message. A missing message is replaced by a fixed sentence.
  const std::vector<Case> cases = {
      {"NOT_A_SAVE", "not a save", "1.0.0+1", false, codes::NOT_A_SAVE, "not a save"},
      {"CORRUPT_SAVE", std::nullopt, std::nullopt, std::nullopt, codes::CORRUPT_SAVE,
       "The save could not be read"},
      {"RUNTIME_MISSING", "gone", build, true, codes::RUNTIME_MISSING, "gone"},
      {"READ_FAILED", "boom", "1.0.0+1", false, codes::UNSUPPORTED_BUILD, "build:1.0.0+1"},
      {"UNSUPPORTED_BUILD", "worker text", build, true, codes::UNSUPPORTED_BUILD, "build:" + build},
      {"UNSUPPORTED_BUILD", "worker text", std::nullopt, true, codes::UNSUPPORTED_BUILD, "build:"},
      {"OUTPUT_EXISTS", "exists", build, std::nullopt, codes::READ_FAILED, "exists"},
      {"OUTPUT_EXISTS", std::nullopt, build, std::nullopt, codes::READ_FAILED,
       "The save could not be read"},
      {std::nullopt, "what", "9.9.9+9", true, codes::READ_FAILED, "what"},  // the line's own flag
      {"SOMETHING", "what", std::nullopt, std::nullopt, codes::UNSUPPORTED_BUILD, "build:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.value_or("(none)") + " " + c.build.value_or("(no build)"));
    AppError error = failure_text(c.code, c.message, c.build, c.known);
    EXPECT_EQ(error.code(), c.want_code);
    // rfind from position 0 is a prefix test, and substr(6) cuts off "build:". "build:1.0.0+1"
    // thus expects " (FM build 1.0.0+1)" in the sentence, and a bare "build:" expects no brackets
    // at all.
    if (c.want_message.rfind("build:", 0) == 0) {
      std::string b = c.want_message.substr(6);
      EXPECT_EQ(error.text(), "This save is from an FM27 update" +
                                  (b.empty() ? "" : " (FM build " + b + ")") +
                                  " that this version of Quorvane can't read yet. Your save is "
                                  "fine and hasn't been changed, and the saves you loaded before "
                                  "still work. Check for a Quorvane update.");
    } else {
      EXPECT_EQ(error.text(), c.want_message);
    }
  }
}

TEST_F(WorkerRun, HowTheWorkersEndDecides) {
  struct Case {
    std::string name;
    std::function<void(FakeWorker&)> script;
    std::string_view code;  // empty: the summary
    // None means that nothing may be printed; an empty string means that the failure line is
    // printed with nothing after its prefix, as for a worker that wrote nothing to standard error.
    std::optional<std::string> diagnostic;
  };
  const std::string error_line =
      R"({"type": "error", "code": "CORRUPT_SAVE", "message": "bad block", "build": ")" +
      std::string(test::KNOWN_BUILD) + "\"}";
  // An error line outweighs a later done line with status 0, and a done line counts for nothing
  // when the status is 3. The two filler cases guard the reading of standard error: after 200 KiB
  // the last line lies far beyond the kept 64 KiB, so it must be tracked apart from err_text, and
  // 1 MiB written before the done line would block the worker on a full pipe if the host did not
  // drain it while reading standard output.
  const std::vector<Case> cases = {
      {"done and status 0", [](FakeWorker& w) { w.out(done_line()).exit_with(0); }, "", {}},
      {"status 1 after an error line",
       [&](FakeWorker& w) { w.out(error_line).err("CorruptSaveError: bad block\n").exit_with(1); },
       codes::CORRUPT_SAVE, std::nullopt},
      {"an error line, then done and status 0",
       [&](FakeWorker& w) { w.out(error_line).out(done_line()).exit_with(0); }, codes::CORRUPT_SAVE,
       std::nullopt},
      {"status 0 without done",
       [](FakeWorker& w) { w.err("first\nOSError: nothing written\n").exit_with(0); },
       codes::READ_FAILED, "OSError: nothing written"},
      {"done, then status 3", [](FakeWorker& w) { w.out(done_line()).exit_with(3); },
       codes::READ_FAILED, ""},
      {"killed by a signal",
       [](FakeWorker& w) { w.err("one\nMemoryError: out\n").die_by(SIGKILL); }, codes::READ_FAILED,
       "MemoryError: out"},
      {"200 KiB, then its last line",
       [](FakeWorker& w) { w.err_filler(200).err("ValueError: the real reason").exit_with(1); },
       codes::READ_FAILED, "ValueError: the real reason"},
      {"1 MiB of standard error before done",
       [](FakeWorker& w) { w.err_filler(1024).out(done_line()).exit_with(0); },
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorker w = worker(c.name);
    c.script(w);
    Ran ran = run(w);
    ASSERT_TRUE(ran.outcome) << ran.outcome.error().text();
    // Checked before the outcome is moved into worker_result below.
    EXPECT_LE(ran.outcome->err_text.size(), 65536u);
    std::ostringstream printed;
    Result<Json> result = worker_result(std::move(*ran.outcome), printed);
    if (c.code.empty()) {
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ((*result)["players"], 3);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code(), c.code);
      // The user sees only the fixed message; the worker's own last line goes to the diagnostics
      // stream.
      if (c.code == codes::READ_FAILED) {
        EXPECT_EQ(result.error().text(), WORKER_STOPPED_MESSAGE);
      }
    }
    // Compares the whole text, so a stray line fails the case as well, also where a failure was
    // kept and nothing may be printed.
    EXPECT_EQ(printed.str(),
              c.diagnostic ? std::string(WORKER_FAILED_LINE) + *c.diagnostic + "\n" : "");
  }
}

// The byte 0xFF occurs nowhere in UTF-8. The worker then sleeps until it is killed, so a host that
// merely waited for it after the bad line would hang here instead of returning the error.
TEST_F(WorkerRun, OutputThatIsNotUtf8KillsAndReapsTheWorker) {
  FakeWorker w = worker();
  w.record_pid()
      .out(R"({"type": "phase", "phase": "reading"})")
      .out("\xff\xfe bad")
      .sleep_until_killed();
  Ran ran = run(w);
  ASSERT_FALSE(ran.outcome);
  EXPECT_EQ(ran.outcome.error().code(), codes::FILE);
  pid_t pid = 0;
  std::ifstream(w.pid_file()) >> pid;
  // Must hold before the probe below: kill with pid 0 addresses the test's own process group, not
  // the worker.
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0);  // neither running nor a zombie
  // kill can also fail for lack of permission, so only ESRCH proves that the process is gone. A
  // zombie would still be found, which makes this a check of the wait too.
  EXPECT_EQ(errno, ESRCH);
}

// The command is built by hand, past worker_command. The failed start must come back as the run's
// own error, not as an outcome with a wait status.
TEST_F(WorkerRun, AProgramThatCannotStartIsAFileError) {
  JobHandle::WorkerSlot slot;
  std::atomic<bool> cancel{false};
  auto outcome = run_worker(WorkerCommand{root / "missing-program", std::nullopt}, {}, slot, cancel,
                            EventContext{"job", &app, false}, [](std::string) {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code(), codes::FILE);
}

// The steps build on each other: first the handle has no resources folder, then it names one that
// does not exist yet, and last the worker's file is in place. Each stage must give its own answer.
TEST_F(WorkerRun, WhichWorkerRuns) {
  fs::path resources = root / "resources";
  auto both =
      env_from({{"QUORVANE_PYTHON", "/nowhere/python"}, {"QUORVANE_IMPORTER", "/nowhere/x"}});
  auto python_only = env_from({{"QUORVANE_PYTHON", "/nowhere/python"}});
  auto none = env_from({});

  auto command = worker_command(app, both);  // unchecked, used as they stand
  ASSERT_TRUE(command);
  EXPECT_EQ(command->argv({"--self-test"}),
            (std::vector<std::string>{"/nowhere/python", "/nowhere/x", "--self-test"}));

  // One variable alone counts as none, so the lookup goes on to the resources folder, which is not
  // set yet.
  auto missing_resources = worker_command(app, python_only);
  ASSERT_FALSE(missing_resources);
  EXPECT_EQ(missing_resources.error().code(), codes::RUNTIME_MISSING);
  EXPECT_EQ(missing_resources.error().text(), NO_RESOURCES_MESSAGE);

  app.set_resources(resources);
  auto missing_worker = worker_command(app, none);
  ASSERT_FALSE(missing_worker);
  EXPECT_EQ(missing_worker.error().text(), WORKER_MISSING_MESSAGE);

  fs::create_directories(resources / "importer");
  // An empty file is enough, as the lookup does not look at what the worker contains.
  std::ofstream(resources / "importer" / "run_import") << "";
  for (const Env* env : {&python_only, &none}) {
    auto found = worker_command(app, *env);
    ASSERT_TRUE(found);
    // Two arguments and no more: QUORVANE_PYTHON on its own leaves no trace in the command,
    // neither as program nor as script.
    EXPECT_EQ(found->argv({"--self-test"}),
              (std::vector<std::string>{(resources / "importer" / "run_import").string(),
                                        "--self-test"}));
  }
}

TEST_F(WorkerRun, SelfTestReports) {
  const std::string line = R"({"type": "self-test", "ok": true, "modules": ["gamesave"]})";
  FakeWorker good = worker("good");
  // The blanks around the line must be trimmed and the noise on standard error left out of the
  // report.
  good.out("  " + line + "  ").err("noise\n").exit_with(0);
  good.write();
  auto report = self_test(app, env_from(good.env()));
  ASSERT_TRUE(report) << report.error().text();
  // Compared as text, because a JSON line from the worker goes into the report with its own
  // spacing and key order.
  EXPECT_EQ(*report, "{\"python\": \"/bin/sh\", \"result\": " + line + "}");
  EXPECT_EQ(good.runs(), std::vector<std::string>{"--self-test"});

  FakeWorker failing = worker("failing");
  failing.out("gamesave.so: cannot open").exit_with(1);
  failing.write();
  auto failed = self_test(app, env_from(failing.env()));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), codes::RUNTIME_MISSING);
  EXPECT_EQ(failed.error().text(), "Parser self-test failed: gamesave.so: cannot open");

  // The worker found in a resources folder whose name holds control
  // characters, printing something that is not JSON: the report still is.
  fs::path resources = root / "odd\x01\tname";
  // The script is written into the resources folder and renamed to the name worker_command looks
  // for, so this run has no script argument and the odd path itself becomes the report's "python".
  FakeWorker odd(resources / "importer");
  odd.out("plain words \xff").exit_with(0);
  fs::path script = odd.write();
  fs::rename(script, resources / "importer" / "run_import");
  app.set_resources(resources);
  auto odd_report = self_test(app, env_from({}));
  ASSERT_TRUE(odd_report) << odd_report.error().text();
  Json parsed = Json::parse(*odd_report);
  EXPECT_EQ(parsed["python"], (resources / "importer" / "run_import").string());
  // Output that is not JSON becomes a JSON string, with the bad byte 0xFF replaced by U+FFFD,
  // which is EF BF BD in UTF-8.
  EXPECT_EQ(parsed["result"], "plain words \xef\xbf\xbd");
  // JSON forbids raw control characters in strings, so byte 1 of the folder's name has to appear
  // escaped.
  EXPECT_NE(odd_report->find("\\u0001"), std::string::npos);
}

}  // namespace
}  // namespace qv::host::import
