// Runs the built worker, as the host does, on generated saves damaged in the
// ways a real file gets damaged: cut short, bytes changed, a section gone, a
// game build we cannot read. Each run must end in exactly one "error" event
// with the code the host shows, status 1, no snapshot left at --out, and a
// clean exit (no signal, no sanitizer report).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "gamesave/format.hpp"
#include "gamesave/worldgen/world.hpp"
#include "importer/fuzz/save_frame.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace frame = qv::importer::save_frame;
using nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

const fs::path WORKER = fs::path(QV_IMPORTER_DIR) / "run_import";

struct Outcome {
  std::vector<ordered_json> events;
  std::string out, err;
  int status = -1;  // -1 when the worker did not exit normally
  bool signalled = false;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DamagedSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gamesave::worldgen::WorldOptions options;
    options.seed = 14;
    options.players = 120;
    world_ = new gamesave::worldgen::World(gamesave::worldgen::build_world(options));
    plain_ = new Bytes(gamesave::worldgen::encode_world(*world_));
  }
  static void TearDownTestSuite() {
    delete plain_;
    delete world_;
    plain_ = nullptr;
    world_ = nullptr;
  }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_damaged_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // A home of the run's own: no language database of the machine's is read.
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static Bytes encoded(const gamesave::worldgen::WriteOptions& write) {
    return gamesave::worldgen::encode_world(*world_, write);
  }

  Outcome import(const Bytes& save) {
    const fs::path save_path = dir_ / "damaged.fm";
    std::ofstream(save_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(save.data()),
               static_cast<std::streamsize>(save.size()));
    fs::remove(out());
    const fs::path out_file = dir_ / "stdout", err_file = dir_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all = {WORKER.string(), "--save",       save_path.string(),
                                    "--out",         out().string(), "--source-sha256",
                                    "00ff"};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("HOME=")) environment.emplace_back(*e);
    environment.push_back("HOME=" + (dir_ / "home").string());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome outcome;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, WORKER.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << WORKER;
      return outcome;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.signalled = WIFSIGNALED(status);
    outcome.out = slurp(out_file);
    outcome.err = slurp(err_file);
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      try {
        outcome.events.push_back(ordered_json::parse(line));
      } catch (const std::exception&) {
        ADD_FAILURE() << "not a JSON line: " << line;
      }
    }
    return outcome;
  }

  // The one way a damaged save may end.
  void expect_failure(const Outcome& o, const std::string& code) {
    EXPECT_FALSE(o.signalled) << o.err;
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_EQ(std::count_if(o.events.begin(), o.events.end(),
                            [](const ordered_json& e) { return e.value("type", "") == "error"; }),
              1)
        << o.out;
    ASSERT_FALSE(o.events.empty());
    EXPECT_EQ(o.events.back().value("type", ""), "error") << o.out;
    EXPECT_EQ(o.events.back().value("code", ""), code) << o.out;
    // The diagnostic line and nothing else: a sanitizer report would add more.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_FALSE(fs::exists(out()));
  }

  fs::path out() const { return dir_ / "snapshot.partial"; }

  static gamesave::worldgen::World* world_;
  static Bytes* plain_;
  fs::path dir_;
};

gamesave::worldgen::World* DamagedSaveTest::world_ = nullptr;
Bytes* DamagedSaveTest::plain_ = nullptr;

// Without this the failures below could come from the world, not the damage.
TEST_F(DamagedSaveTest, TheUndamagedSaveImports) {
  const Outcome o = import(*plain_);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  ASSERT_FALSE(o.events.empty());
  EXPECT_EQ(o.events.back().value("type", ""), "done");
  EXPECT_TRUE(fs::is_regular_file(out()));
}

TEST_F(DamagedSaveTest, ASaveCutShortIsRefused) {
  const std::optional<frame::Frame> parsed = frame::parse(*plain_);
  ASSERT_TRUE(parsed);
  const frame::Entry& first = parsed->entries.front();
  const frame::Entry& last = parsed->entries.back();
  struct Case {
    std::string where;
    size_t keep;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"empty", 0, "NOT_A_SAVE"},
      {"inside the magic", 5, "NOT_A_SAVE"},
      {"inside the header", parsed->header_end / 2, "CORRUPT_SAVE"},
      {"before the header CRC", parsed->header_end + 2, "CORRUPT_SAVE"},
      {"at the first section", static_cast<size_t>(first.offset), "CORRUPT_SAVE"},
      {"inside the first section", static_cast<size_t>(first.offset + first.stored / 2),
       "CORRUPT_SAVE"},
      {"half the file", plain_->size() / 2, "CORRUPT_SAVE"},
      {"inside the last section", static_cast<size_t>(last.offset + last.stored / 2),
       "CORRUPT_SAVE"},
      {"one byte short", plain_->size() - 1, "CORRUPT_SAVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_LT(c.keep, plain_->size());
    expect_failure(import(Bytes(plain_->begin(), plain_->begin() + static_cast<ptrdiff_t>(c.keep))),
                   c.code);
  }
  SCOPED_TRACE("the generator's truncated shape");
  gamesave::worldgen::WriteOptions write;
  write.truncate = true;
  expect_failure(import(encoded(write)), "CORRUPT_SAVE");
}

TEST_F(DamagedSaveTest, ChangedSectionBytesAreRefused) {
  const std::optional<frame::Frame> parsed = frame::parse(*plain_);
  ASSERT_TRUE(parsed);
  for (const std::string& name :
       {std::string(gamesave::SECTION_GAME_DB), std::string(gamesave::MODEL_PLAYERS),
        std::string(gamesave::SECTION_HUMANS), std::string(gamesave::SECTION_SCOUT_MAN)}) {
    SCOPED_TRACE(name);
    const frame::Entry* entry = parsed->find(name);
    ASSERT_NE(entry, nullptr);
    ASSERT_GT(entry->stored, 0u);
    Bytes damaged = *plain_;
    damaged[static_cast<size_t>(entry->offset + entry->stored / 2)] ^= 0xff;
    expect_failure(import(damaged), "CORRUPT_SAVE");
  }
  SCOPED_TRACE("the generator's bad-checksum shape");
  gamesave::worldgen::WriteOptions write;
  write.bad_checksum = true;
  expect_failure(import(encoded(write)), "CORRUPT_SAVE");
}

// Sections the import cannot go without; an optional one only costs its
// columns and a warning.
TEST_F(DamagedSaveTest, AMissingSectionIsRefused) {
  for (const std::string& name :
       {std::string(gamesave::SECTION_GAME_DB), std::string(gamesave::MODEL_PLAYERS),
        std::string(gamesave::MODEL_CLUBS)}) {
    SCOPED_TRACE(name);
    const std::optional<Bytes> damaged = frame::without_section(*plain_, name);
    ASSERT_TRUE(damaged);
    expect_failure(import(*damaged), "CORRUPT_SAVE");
  }
}

TEST_F(DamagedSaveTest, AnUnsupportedBuildIsRefused) {
  gamesave::worldgen::WriteOptions write;
  write.foreign_build = true;
  const Outcome foreign = import(encoded(write));
  expect_failure(foreign, "UNSUPPORTED_BUILD");

  // A later format version, which no build of ours reads.
  Bytes later = *plain_;
  later[8] = static_cast<uint8_t>(gamesave::FORMAT_VERSION + 1);
  frame::reseal(later);
  expect_failure(import(later), "UNSUPPORTED_BUILD");
}

}  // namespace
