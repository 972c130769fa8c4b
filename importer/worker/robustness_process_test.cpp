// The built worker at the edges of its process, as a hostile user or a busy
// machine meets it: a save that is no regular file, a signal in the middle
// of an import, a save that another program cuts short while it is read, a
// full temporary folder, a digest that is not one. Every run ends in one
// "error" event and status 1 (or the usage error), never in a kill, and
// leaves nothing at --out.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/worker_run.hpp"
#include "worldgen/world.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const fs::path WORKER = fs::path(QV_IMPORTER_DIR) / "run_import";
const std::string DIGEST(64, 'a');

// A worker whose event lines the test reads as they come, so that it can act
// at a chosen moment of the import.
class LiveWorker {
 public:
  LiveWorker(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    std::string pattern = (fs::temp_directory_path() / "qv_live_err_XXXXXX").string();
    const int err_fd = ::mkstemp(pattern.data());
    err_path_ = pattern;

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (env.find(entry.substr(0, entry.find('='))) == env.end()) env_text.push_back(entry);
    }
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<std::string> argv_text = {WORKER.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    for (std::string& e : env_text) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    ::close(err_fd);
    read_fd_ = pipe_fds[0];
  }
  ~LiveWorker() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      finish();
    }
    if (read_fd_ >= 0) ::close(read_fd_);
    if (!err_path_.empty()) ::unlink(err_path_.c_str());
  }
  bool started() const { return pid_ > 0; }

  // Reads events until one satisfies `wanted`; false when the output ends
  // or the time runs out first.
  bool wait_for(const std::function<bool(const ordered_json&)>& wanted,
                std::chrono::seconds limit = std::chrono::seconds(300)) {
    const auto deadline = Clock::now() + limit;
    size_t seen = events_.size();
    while (Clock::now() < deadline) {
      for (; seen < events_.size(); ++seen)
        if (wanted(events_[seen])) return true;
      if (!read_some()) return false;
    }
    return false;
  }

  void signal(int sig) const { ::kill(pid_, sig); }

  // Reads to the end of the output and reaps the worker.
  qv::testing::WorkerRun finish() {
    while (read_some()) {
    }
    qv::testing::WorkerRun run;
    int wstatus = 0;
    while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.events = events_;
    run.out = out_;
    std::ifstream err(err_path_);
    std::ostringstream text;
    text << err.rdbuf();
    run.err = text.str();
    return run;
  }

 private:
  // One read of the pipe; whole lines become events. False at the end.
  bool read_some() {
    char buffer[65536];
    ssize_t n;
    do {
      n = ::read(read_fd_, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = out_.find('\n', parsed_)) != std::string::npos) {
      events_.push_back(ordered_json::parse(out_.substr(parsed_, end - parsed_), nullptr, false));
      parsed_ = end + 1;
    }
    return true;
  }

  pid_t pid_ = 0;
  int read_fd_ = -1;
  std::string err_path_;
  std::string out_;
  size_t parsed_ = 0;
  std::vector<ordered_json> events_;
};

bool is_phase(const ordered_json& e, const std::string& phase) {
  return e.is_object() && e.value("type", "") == "phase" && e.value("phase", "") == phase;
}
bool is_progress(const ordered_json& e, const std::string& phase) {
  return e.is_object() && e.value("type", "") == "progress" && e.value("phase", "") == phase;
}

class WorkerRobustnessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gamesave::worldgen::WorldOptions options;
    options.seed = 3;
    options.players = 3000;
    save_bytes_ =
        new Bytes(gamesave::worldgen::encode_world(gamesave::worldgen::build_world(options)));
  }
  static void TearDownTestSuite() {
    delete save_bytes_;
    save_bytes_ = nullptr;
  }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_robust_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path out() const { return dir_ / "snapshot.db"; }
  std::map<std::string, std::string> env() const { return {{"HOME", (dir_ / "home").string()}}; }

  fs::path write_save() const {
    const fs::path save = dir_ / "world.fm";
    std::ofstream(save, std::ios::binary)
        .write(reinterpret_cast<const char*>(save_bytes_->data()),
               static_cast<std::streamsize>(save_bytes_->size()));
    return save;
  }
  std::vector<std::string> import_args(const fs::path& save) const {
    return {"--save", save.string(), "--out", out().string(), "--source-sha256", DIGEST};
  }

  // One "error" event, the last line, with `code`; status 1; no snapshot.
  void expect_failure(const qv::testing::WorkerRun& run, const std::string& code) const {
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(std::count_if(run.events.begin(), run.events.end(),
                            [](const ordered_json& e) {
                              return e.is_object() && e.value("type", "") == "error";
                            }),
              1)
        << run.out;
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.back().value("code", ""), code) << run.out;
    EXPECT_FALSE(fs::exists(out()));
  }

  static Bytes* save_bytes_;
  fs::path dir_;
};

Bytes* WorkerRobustnessTest::save_bytes_ = nullptr;

TEST_F(WorkerRobustnessTest, ASaveThatIsNoRegularFileEndsAtOnce) {
  const fs::path fifo = dir_ / "save.fm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.fm");
  for (const fs::path& save : {fifo, dir_ / "folder.fm", fs::path("/dev/null")}) {
    SCOPED_TRACE(save);
    // A FIFO without a writer must not be waited on: the worker ends by
    // itself, long before the bound that keeps a hang from stalling the suite.
    LiveWorker worker(import_args(save), env());
    ASSERT_TRUE(worker.started());
    ASSERT_TRUE(worker.wait_for(
        [](const ordered_json& e) { return e.is_object() && e.value("type", "") == "error"; },
        std::chrono::seconds(120)))
        << "the worker is still waiting on " << save;
    expect_failure(worker.finish(), "NOT_A_SAVE");
  }
}

// TERM, INT and HUP in each long phase: the import stops, cleans up and says so.
TEST_F(WorkerRobustnessTest, ASignalCancelsTheImportCleanly) {
  const fs::path save = write_save();
  struct Moment {
    std::string name;
    std::function<bool(const ordered_json&)> reached;
  };
  const std::vector<Moment> moments = {
      {"players", [](const ordered_json& e) { return is_progress(e, "players"); }},
      {"writing", [](const ordered_json& e) { return is_phase(e, "writing"); }},
      {"indexing", [](const ordered_json& e) { return is_phase(e, "indexing"); }},
  };
  for (const Moment& moment : moments) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(moment.name + " " + strsignal(sig));
      fs::remove(out());
      LiveWorker worker(import_args(save), env());
      ASSERT_TRUE(worker.started());
      ASSERT_TRUE(worker.wait_for(moment.reached));
      worker.signal(sig);
      const qv::testing::WorkerRun run = worker.finish();
      expect_failure(run, "READ_FAILED");
      EXPECT_NE(run.events.back().value("message", "").find("cancelled"), std::string::npos)
          << run.out;
      EXPECT_FALSE(std::any_of(run.events.begin(), run.events.end(), [](const ordered_json& e) {
        return e.is_object() && e.value("type", "") == "done";
      }));
    }
  }
}

// The save is cut to a fraction while the worker reads it. The worker holds
// the bytes it read, so the cut either lands inside the read (the save's own
// damage) or after it (the import of what was read); never a crash.
TEST_F(WorkerRobustnessTest, ASaveCutWhileItIsReadIsDamageNotACrash) {
  const fs::path save = write_save();
  LiveWorker worker(import_args(save), env());
  ASSERT_TRUE(worker.started());
  ASSERT_TRUE(worker.wait_for([](const ordered_json& e) { return is_phase(e, "reading"); }));
  fs::resize_file(save, std::min<uintmax_t>(save_bytes_->size() / 4, 1000000));
  const qv::testing::WorkerRun run = worker.finish();
  ASSERT_FALSE(run.events.empty()) << run.err;
  if (run.events.back().value("type", "") == "done") {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(out()));
  } else {
    expect_failure(run, "CORRUPT_SAVE");
  }
}

// SQLite's temporary files go beside --out, never to the system's folders.
TEST_F(WorkerRobustnessTest, TheImportWritesNoTemporaryFileElsewhere) {
  const fs::path elsewhere = dir_ / "tmp";
  fs::create_directory(elsewhere);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, elsewhere.c_str(), IN_CREATE), 0);
  std::map<std::string, std::string> vars = env();
  vars["SQLITE_TMPDIR"] = elsewhere.string();
  vars["TMPDIR"] = elsewhere.string();
  vars["QUORVANE_NO_FORK"] = "1";
  const qv::testing::WorkerRun run =
      qv::testing::run_worker(WORKER, import_args(write_save()), {vars.begin(), vars.end()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  char buffer[4096];
  const ssize_t n = ::read(watch, buffer, sizeof buffer);
  EXPECT_LT(n, 0) << "a file was created in the temporary folder";
  ::close(watch);
}

TEST_F(WorkerRobustnessTest, ADigestThatIsNoneIsAUsageError) {
  for (const std::string& digest :
       {std::string("ab12"), std::string(63, 'a'), std::string(64, 'g'), std::string(64, '\xff')}) {
    SCOPED_TRACE(digest);
    const qv::testing::WorkerRun run = qv::testing::run_worker(
        WORKER,
        {"--save", write_save().string(), "--out", out().string(), "--source-sha256", digest},
        {{"HOME", (dir_ / "home").string()}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");  // no "hello", no work
    EXPECT_NE(run.err.find("argument --source-sha256: expected 64 hexadecimal digits"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(out()));
  }
}

}  // namespace
