// Runner tests with real forks. Each job reports where it ran ("child" or
// "inline"), so a test sees which results came over the pipe.
#include "importer/modules/background/runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/warnings.hpp"
#include "importer/modules/background/codec.hpp"
#include "importer/modules/background/test_support.hpp"

// Declared by hand with C linkage, so the test links to the unmangled symbol; the last test casts
// its untyped result to Module.
extern "C" void* quorvane_module_interface();

namespace qv::importer::background {
namespace {

using json::Value;
using testing::ScopedEnv;

// Gives each test a process with one thread and the no-fork switch unset, the conditions under
// which the gate lets a runner fork. Tests that need the switch put another ScopedEnv over
// no_switch_ for a while.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::wait_for_single_thread()); }

  // parent_ is stored before the fork and copied into the child, where getpid gives a different
  // number.
  bool in_child() const { return ::getpid() != parent_; }
  Value where() const { return Value(in_child() ? "child" : "inline"); }
  // A job that reports where it ran, and in the child first does `there`.
  JobFunction reporting(std::function<void()> there = {}) const {
    // The job keeps a pointer to the fixture, so a runner must not outlive its test.
    return [this, there](const Kwargs&) {
      if (in_child() && there) there();
      return where();
    };
  }
  // The child runs jobs in this order, so a hook in the third acts after "season" and "leagues"
  // were sent and before "human_staff" starts.
  Jobs four_jobs(std::function<void()> third_in_child = {}) const {
    return {{"season", reporting()},
            {"leagues", reporting()},
            {"staff", reporting(std::move(third_in_child))},
            {"human_staff", reporting()}};
  }

  const pid_t parent_ = ::getpid();
  ScopedEnv no_switch_{NO_FORK_VARIABLE, std::nullopt};
};

[[noreturn]] void sleep_until_killed() {
  // pause returns after a handled signal, hence the loop. In the child it is the lifeline thread's
  // _exit that ends the sleep.
  for (;;) ::pause();
}

TEST_F(RunnerTest, ResultsAreTakenInAnyOrder) {
  Runner runner(four_jobs());
  ASSERT_TRUE(runner.forked());
  // The last job sent is asked for first, so the other three payloads must wait in their slots
  // meanwhile.
  for (const char* name : {"human_staff", "staff", "season", "leagues"}) {
    const Job job = runner.result(name);
    EXPECT_EQ(job, (Job{Value("child"), std::nullopt, {}})) << name;
  }
  runner.close();
  EXPECT_TRUE(runner.forked());  // stays set after close
}

TEST_F(RunnerTest, ReadyOnlyWhileADeliveredResultWaits) {
  Runner runner(four_jobs());
  ASSERT_TRUE(runner.forked());
  // ready never waits, so the test polls; the limit turns a lost result into a failure instead of
  // a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!runner.ready("season") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(runner.ready("season"));
  EXPECT_EQ(runner.result("season").value, Value("child"));
  EXPECT_FALSE(runner.ready("season"));  // taken
  EXPECT_FALSE(runner.ready("nothing"));
  runner.close();

  ScopedEnv no_fork(NO_FORK_VARIABLE, "1");
  Runner inline_runner(four_jobs());
  EXPECT_FALSE(inline_runner.ready("season"));
}

TEST_F(RunnerTest, AJobAskedTwiceRunsAgainInline) {
  auto calls = std::make_shared<int>(0);
  Runner runner({{"season", [this, calls](const Kwargs&) {
                    ++*calls;
                    return where();
                  }}});
  ASSERT_TRUE(runner.forked());
  EXPECT_EQ(runner.result("season").value, Value("child"));
  EXPECT_EQ(*calls, 0);  // the child's count is its own
  // The first call emptied the slot, which stays ready, so this one finds no payload and runs the
  // function in the parent.
  EXPECT_EQ(runner.result("season").value, Value("inline"));
  EXPECT_EQ(*calls, 1);
}

// The third job ends the child before its own frame is written. The two earlier payloads must
// survive that, and the end of the stream must release the two slots that never got one.
TEST_F(RunnerTest, AChildThatDiesAfterTwoJobsLeavesTheOthersInline) {
  const struct {
    const char* how;
    std::function<void()> die;
  } cases[] = {
      {"exits", [] { ::_exit(0); }},
      {"is killed", [] { ::raise(SIGKILL); }},
  };
  for (const auto& c : cases) {
    Runner runner(four_jobs(c.die));
    ASSERT_TRUE(runner.forked()) << c.how;
    // The last job first: waiting for it must not hang.
    EXPECT_EQ(runner.result("human_staff").value, Value("inline")) << c.how;
    EXPECT_EQ(runner.result("staff").value, Value("inline")) << c.how;
    EXPECT_EQ(runner.result("leagues").value, Value("child")) << c.how;
    EXPECT_EQ(runner.result("season").value, Value("child")) << c.how;
    runner.close();
    // The next case can fork only once the reader thread has gone from the process's count.
    ASSERT_TRUE(testing::wait_for_single_thread());
  }
}

TEST_F(RunnerTest, AValueThatCannotBeSentLeavesItAndLaterJobsInline) {
  Value deep;
  // The loop runs for 0 to MAX_DEPTH inclusive, so the null ends up inside MAX_DEPTH + 1 lists.
  for (size_t i = 0; i <= MAX_DEPTH; ++i) {
    json::List wrap;
    wrap.push_back(std::move(deep));
    deep = Value(std::move(wrap));
  }
  Runner runner({{"season", reporting()},
                 {"leagues", [this, deep](const Kwargs&) { return in_child() ? deep : where(); }},
                 {"staff", reporting()}});
  ASSERT_TRUE(runner.forked());
  // The child stops at the first job it cannot send, so "staff" stays inline although its own
  // value is plain. Asking for it first also shows that the wait ends.
  EXPECT_EQ(runner.result("staff").value, Value("inline"));
  EXPECT_EQ(runner.result("leagues").value, Value("inline"));
  EXPECT_EQ(runner.result("season").value, Value("child"));
}

TEST_F(RunnerTest, CloseEndsABusyChildThroughTheLifelineAndReapsIt) {
  // The first job never returns in the child, so no frame is sent and only the lifeline can end
  // the process.
  Runner runner({{"season", reporting(sleep_until_killed)}, {"staff", reporting()}});
  ASSERT_TRUE(runner.forked());
  // close resets the stored process id, so it is copied beforehand.
  const pid_t child = runner.child_pid().value();
  runner.close();
  EXPECT_EQ(runner.child_pid(), std::nullopt);
  errno = 0;
  // With WNOHANG a running child would give 0 and an unreaped one its process id; -1 with ECHILD
  // means that it has been waited for.
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1) << "the child was not reaped";
  EXPECT_EQ(errno, ECHILD);
  runner.close();  // a second close does nothing
  // The stream ended without a payload, so both slots are ready and empty and the jobs run here.
  EXPECT_EQ(runner.result("season").value, Value("inline"));
  EXPECT_EQ(runner.result("staff").value, Value("inline"));
}

TEST_F(RunnerTest, NothingIsLeftBehind) {
  const struct {
    const char* how;
    std::function<void(Runner&)> use;
  } cases[] = {
      {"every result taken", [](Runner& r) { r.result("season"), r.result("staff"); }},
      {"nothing taken", [](Runner&) {}},
      {"closed twice", [](Runner& r) { r.close(); }},
  };
  for (bool busy : {false, true}) {
    for (const auto& c : cases) {
      // Counted before the runner exists, so an end of either pipe left open shows up as a
      // difference.
      const int fds_before = testing::open_fd_count();
      {
        Runner runner({{"season", reporting()},
                       {"staff", reporting(busy ? sleep_until_killed : std::function<void()>{})}});
        ASSERT_TRUE(runner.forked());
        // A busy child never delivers "staff", and asking for it before close would wait for ever.
        if (!busy) c.use(runner);
        runner.close();
      }
      EXPECT_EQ(testing::open_fd_count(), fds_before) << c.how << (busy ? ", busy" : "");
      EXPECT_TRUE(testing::wait_for_single_thread()) << c.how << (busy ? ", busy" : "");
    }
  }
  // A runner dropped without close ends its child too.
  const int fds_before = testing::open_fd_count();
  pid_t child = 0;
  {
    Runner runner({{"season", reporting(sleep_until_killed)}});
    ASSERT_TRUE(runner.forked());
    child = runner.child_pid().value();
  }
  // The destructor calls close, so the sleeping child must already be ended and reaped here.
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);
  EXPECT_EQ(testing::open_fd_count(), fds_before);
  EXPECT_TRUE(testing::wait_for_single_thread());
}

TEST_F(RunnerTest, TheNoForkSwitchRunsEverythingInline) {
  const struct {
    const char* value;
    bool forks;
  } cases[] = {{"1", false}, {"no", false}, {"", true}};
  for (const auto& c : cases) {
    // The gate reads the variable in the runner's constructor, so it must be set before the runner
    // is made.
    ScopedEnv set(NO_FORK_VARIABLE, c.value);
    Runner runner(four_jobs());
    EXPECT_EQ(runner.forked(), c.forks) << '"' << c.value << '"';
    for (const char* name : {"season", "leagues", "staff", "human_staff"})
      EXPECT_EQ(runner.result(name).value, Value(c.forks ? "child" : "inline")) << c.value;
    runner.close();
  }
}

TEST_F(RunnerTest, TheGateRefusesToForkBesideAnotherThread) {
  std::latch started(1), stop(1);
  std::thread other([&] {
    started.count_down();
    stop.wait();
  });
  started.wait();
  {
    // The constructor returns at the gate, before any pipe or child exists, and result goes
    // straight to the inline run.
    Runner runner(four_jobs());
    EXPECT_FALSE(runner.forked());
    EXPECT_EQ(runner.child_pid(), std::nullopt);
    for (const char* name : {"season", "leagues", "staff", "human_staff"})
      EXPECT_EQ(runner.result(name).value, Value("inline")) << name;
  }
  stop.count_down();
  other.join();
}

TEST_F(RunnerTest, WarningsAndErrorsComeBackTheSameFromBothModes) {
  const Jobs jobs = {
      {"fails_after_warnings",
       [](const Kwargs&) -> Value {
         warn("first");
         warn("second");
         warn("first");
         throw std::runtime_error("boom");
       }},
      {"fails_without_message", [](const Kwargs&) -> Value { throw std::runtime_error(""); }},
      {"throws_no_exception", [](const Kwargs&) -> Value { throw 7; }},
      {"warns_and_returns",
       [](const Kwargs&) {
         warn("again");
         warn("again");
         return Value(json::List{Value(1), Value("two"), Value()});
       }},
      {"returns_nothing", [](const Kwargs&) { return Value(); }},
  };
  // Rows match the jobs by index. An empty error text is still an error, unlike nullopt, and
  // repeated warnings keep their number and order.
  const Job expected[] = {
      {Value(), "boom", {"first", "second", "first"}},
      {Value(), "", {}},
      {Value(), "unknown error", {}},
      {Value(json::List{Value(1), Value("two"), Value()}), std::nullopt, {"again", "again"}},
      {Value(), std::nullopt, {}},
  };
  // Both modes are held to the same table, so encoding a Job in the child and decoding it here
  // must lose nothing.
  for (bool fork : {true, false}) {
    ScopedEnv mode(NO_FORK_VARIABLE, fork ? "" : "1");
    // Inline jobs run in this process while this recorder is active, so a warning missed by the
    // job's own recorder would land here.
    WarningRecorder outer;
    Runner runner(jobs);
    ASSERT_EQ(runner.forked(), fork);
    for (size_t i = 0; i < jobs.size(); ++i)
      EXPECT_EQ(runner.result(jobs[i].first), expected[i]) << jobs[i].first << " fork " << fork;
    EXPECT_TRUE(outer.texts().empty()) << "a job's warnings leaked out of its own recorder";
  }
}

TEST_F(RunnerTest, KeywordArgumentsReachAJobOnlyInline) {
  auto staff = [this](const Kwargs& args) {
    // The child calls each job with empty Kwargs, so the callback may be absent and must be tested
    // before use.
    if (const auto* progress = args.callback("progress")) (*progress)(json::Map{{"fraction", 0.5}});
    const Value* label = args.value("label");
    return Value(json::List{where(), label ? *label : Value()});
  };
  int reports = 0;
  Kwargs args;
  args.set("label", "x").set_callback("progress", [&](const json::Map& fields) {
    ++reports;
    EXPECT_EQ(fields, (json::Map{{"fraction", 0.5}}));
  });
  Runner runner({{"staff", staff}});
  ASSERT_TRUE(runner.forked());
  EXPECT_EQ(runner.result("staff", args).value, Value(json::List{Value("child"), Value()}));
  EXPECT_EQ(reports, 0);
  // The delivered payload is used up, so the job runs here and sees both the label and the
  // callback.
  EXPECT_EQ(runner.result("staff", args).value, Value(json::List{Value("inline"), Value("x")}));
  EXPECT_EQ(reports, 1);
}

TEST_F(RunnerTest, UnknownNamesAndRepeatedNames) {
  for (bool fork : {true, false}) {
    ScopedEnv mode(NO_FORK_VARIABLE, fork ? "" : "1");
    // The constructor replaces the first function in place, so the child runs one "season" job and
    // sends 2.
    Runner runner({{"season", [](const Kwargs&) { return Value(1); }},
                   {"season", [](const Kwargs&) { return Value(2); }}});
    ASSERT_EQ(runner.forked(), fork);
    // The name is looked up before anything else, so an unknown one throws in both modes without
    // waiting.
    EXPECT_THROW(runner.result("leagues"), KeyError);
    EXPECT_EQ(runner.result("season").value, Value(2)) << "the last job of a name counts";
    // In the forked round this second call runs inline, and it must use the same replaced
    // function.
    EXPECT_EQ(runner.result("season").value, Value(2));
  }
}

TEST_F(RunnerTest, TheChildWritesNothingToStandardOutputOrError) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  // Text still buffered from earlier output would otherwise be flushed into the capture file and
  // counted as the child's.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = ::dup(STDOUT_FILENO);
  const int saved_err = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDOUT_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  // The outcome is kept and asserted only after the descriptors are restored, because a failure
  // message printed now would go into the capture file.
  bool forked = false;
  {
    Runner runner({{"noisy", [](const Kwargs&) {
                      (void)!::write(STDOUT_FILENO, "out\n", 4);
                      (void)!::write(STDERR_FILENO, "err\n", 4);
                      std::fprintf(stderr, "stdio\n");
                      std::cerr << "iostream" << std::endl;
                      return Value();
                    }}});
    forked = runner.forked();
    if (forked) (void)runner.result("noisy");
  }
  // Pushes out what the parent's stdio still holds while descriptor 1 points at the capture file,
  // so it is measured too.
  std::fflush(stdout);
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  ::close(saved_out);
  ::close(saved_err);
  ASSERT_TRUE(forked);
  // The position at the end of the file is its size, so 0 means that nothing was written.
  std::fseek(capture, 0, SEEK_END);
  EXPECT_EQ(std::ftell(capture), 0);
  std::fclose(capture);
}

TEST_F(RunnerTest, TheChildHoldsNoInheritedPipe) {
  int careless[2];
  ASSERT_EQ(::pipe(careless), 0);  // no close-on-exec, as a careless caller might make it
  // The child must still be running during the check, since an exit would close its copy of the
  // write end anyway.
  Runner runner({{"season", reporting(sleep_until_killed)}});
  ASSERT_TRUE(runner.forked());
  ::close(careless[1]);
  // The child still runs; the pipe must end anyway.
  pollfd watch{careless[0], POLLIN, 0};
  // poll reports a hang-up even though only POLLIN was asked for. A write end left open in the
  // child would let the ten seconds run out and give 0.
  ASSERT_EQ(::poll(&watch, 1, 10000), 1) << "the child keeps the pipe's write end";
  char byte;
  // Nothing was ever written to the pipe, so a read of 0 bytes is its end.
  EXPECT_EQ(::read(careless[0], &byte, 1), 0);
  ::close(careless[0]);
  runner.close();
}

TEST_F(RunnerTest, TheExportedInterfaceCreatesARunner) {
  // The pointer carries no type, so the cast must name the type of the object that module.cpp
  // exports.
  const auto& module = *static_cast<const Module*>(quorvane_module_interface());
  auto runner = module.create({{"season", reporting()}}, 0);
  ASSERT_TRUE(runner->forked());
  EXPECT_EQ(runner->result("season").value, Value("child"));
  runner->close();
}

}  // namespace
}  // namespace qv::importer::background
