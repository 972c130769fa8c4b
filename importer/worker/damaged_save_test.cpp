// Runs the built worker, as the host does, on generated saves damaged in the
// ways a real file gets damaged: cut short, bytes changed, a section gone, a
// game build we cannot read. Each run must end in exactly one "error" event
// with the code the host shows, status 1, no snapshot left at --out, and a
// clean exit (no signal, no sanitizer report).
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "gamesave/format.hpp"
#include "importer/fuzz/save_frame.hpp"
#include "testing/worker_run.hpp"
#include "worldgen/world.hpp"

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

  Outcome import(const Bytes& save, const std::optional<std::string>& pass_threads = {}) {
    const fs::path save_path = dir_ / "damaged.fm";
    std::ofstream(save_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(save.data()),
               static_cast<std::streamsize>(save.size()));
    fs::remove(out());
    qv::testing::WorkerRun run = qv::testing::run_worker(
        WORKER,
        {"--save", save_path.string(), "--out", out().string(), "--source-sha256",
         "00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff"},
        {{"HOME", (dir_ / "home").string()}, {"QUORVANE_PASS_THREADS", pass_threads}});
    Outcome outcome;
    outcome.status = run.status;
    outcome.signalled = run.status < 0;  // the runner reports no exit status then
    outcome.events = std::move(run.events);
    outcome.out = std::move(run.out);
    outcome.err = std::move(run.err);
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

// A model section whose record count promises one record more than it holds,
// its checksums right again: a read past the section's own end is damage.
TEST_F(DamagedSaveTest, ARecordCountPastTheRecordsIsRefused) {
  const std::optional<frame::Frame> parsed = frame::parse(*plain_);
  ASSERT_TRUE(parsed);
  for (const std::string& name :
       {std::string(gamesave::MODEL_CLUBS), std::string(gamesave::MODEL_PLAYERS)}) {
    SCOPED_TRACE(name);
    const frame::Entry* entry = parsed->find(name);
    ASSERT_NE(entry, nullptr);
    Bytes damaged = *plain_;
    const size_t count_at = static_cast<size_t>(entry->offset) + 8;  // after magic and version
    uint32_t count;
    std::memcpy(&count, damaged.data() + count_at, 4);
    ++count;
    std::memcpy(damaged.data() + count_at, &count, 4);
    frame::reseal(damaged);
    expect_failure(import(damaged), "CORRUPT_SAVE");
  }
}

// A player record whose byte length is one more than its fields, the
// checksums right again: the import ends with the same error event and no
// file on one pass thread or several.
TEST_F(DamagedSaveTest, ADamagedPlayerRecordEndsTheImportAlikeOnAnyThread) {
  const std::optional<frame::Frame> parsed = frame::parse(*plain_);
  ASSERT_TRUE(parsed);
  const frame::Entry* entry = parsed->find(std::string(gamesave::MODEL_PLAYERS));
  ASSERT_NE(entry, nullptr);
  for (size_t at : {size_t{1}, world_->players.size() / 2, world_->players.size() - 1}) {
    SCOPED_TRACE(at);
    Bytes damaged = *plain_;
    // Past magic, version and count, then record by record: a u32 length and its bytes.
    size_t pos = static_cast<size_t>(entry->offset) + 12;
    uint32_t length = 0;
    for (size_t k = 0;; ++k) {
      ASSERT_LE(pos + 4, static_cast<size_t>(entry->offset + entry->stored));
      std::memcpy(&length, damaged.data() + pos, 4);
      if (k == at) break;
      pos += 4 + length;
    }
    ++length;
    std::memcpy(damaged.data() + pos, &length, 4);
    frame::reseal(damaged);
    const Outcome one = import(damaged, "1");
    const Outcome many = import(damaged, "4");
    expect_failure(one, "CORRUPT_SAVE");
    expect_failure(many, "CORRUPT_SAVE");
    ASSERT_FALSE(one.events.empty() || many.events.empty());
    EXPECT_EQ(one.events.back(), many.events.back());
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

// A changed format-version byte under the old header checksum is damage, not
// a later format: the user is told the save is damaged, not that it is fine.
TEST_F(DamagedSaveTest, AChangedFormatVersionByteIsDamage) {
  for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x80}}) {
    SCOPED_TRACE(static_cast<int>(flip));
    Bytes damaged = *plain_;
    damaged[8] ^= flip;
    expect_failure(import(damaged), "CORRUPT_SAVE");
  }
  Bytes high = *plain_;
  high[9] ^= 0x01;
  expect_failure(import(high), "CORRUPT_SAVE");
}

}  // namespace
