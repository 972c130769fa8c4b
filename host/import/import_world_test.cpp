// Imports of generated worlds through import::start with the built worker and
// the real post-processing, into a temporary data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "host/catalog/snapshots.hpp"
#include "host/core/setup_standins.hpp"
#include "host/import/commands.hpp"
#include "host/import/finishing.hpp"
#include "host/import/import_test_support.hpp"
#include "host/import/job.hpp"
#include "worldgen/world.hpp"

namespace qv::host::import {
namespace {

namespace fs = std::filesystem;
using test::Json;
namespace worldgen = gamesave::worldgen;

// Replaces the scripted worker and quick models of ImportTest with the built ones, so an import
// here runs from a generated save to an opened snapshot.
class WorldImport : public test::ImportTest {
 protected:
  void SetUp() override {
    test::ImportTest::SetUp();
    // The base SetUp pointed env at the fake worker; an empty environment takes those overrides
    // away again, so this must come after it.
    config->env = env_from({});  // the worker of the build tree's resources folder
    config->models = derived::Models{};
    app.set_resources(fs::path(QV_BUILD_DIR) / "resources");
    wait_limit = std::chrono::minutes(20);  // the real models on 50,000 players, sanitized
  }

  // The seed is fixed, so a given player count yields the same world on each run. The file name
  // holds only the count: a second call with the same count overwrites the first save, whatever
  // its write options.
  fs::path world_save(size_t players, const worldgen::WriteOptions& write = {}) {
    worldgen::WorldOptions options;
    options.players = players;
    options.seed = 24;
    fs::path file = root / ("world-" + std::to_string(players) + ".fm");
    worldgen::write_world(worldgen::build_world(options), file.string(), write);
    return file;
  }

  // The first column of the first row as text. A missing row gives an empty string, which lets the
  // checks below treat an absent meta key as a plain mismatch.
  std::string one(qv::sqlite::Connection& db, const std::string& sql) {
    auto stmt = db.prepare(sql);
    return stmt.step() ? stmt.column_text(0) : "";
  }

  // Imports a world of this size and compares the event, the catalog row, the snapshot file and
  // the active snapshot with one another. It returns void because the ASSERT macros need that; a
  // failed one ends this function only, not the calling test.
  void expect_imported(size_t players) {
    Json last = import_save(world_save(players));
    ASSERT_EQ(last["state"], "ready") << last.dump() << diagnostics.str();
    const std::string id = last["snapshotId"];
    const fs::path file = paths.snapshots / (id + ".sqlite");
    qv::sqlite::Connection snapshot(file.string(), qv::sqlite::Connection::Mode::ReadOnly);

    // The catalog row is the worker's summary, which is the snapshot's meta.
    auto info = [&] {
      // The lambda limits the catalog lock to this lookup, so it is not held during the checks
      // that follow.
      auto db = state->catalog.lock();
      return *catalog::find_by_id(*db, id);
    }();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->stale);
    EXPECT_EQ(info->players, int64_t(players));
    EXPECT_EQ(std::to_string(*info->players), one(snapshot, "SELECT count(*) FROM players"));
    EXPECT_EQ(std::to_string(*info->clubs), one(snapshot, "SELECT count(*) FROM clubs"));
    // Meta values are JSON text, so json_extract with '$' strips the quotes from a string before
    // it is compared with the plain catalog value.
    EXPECT_EQ(info->game_date,
              one(snapshot, "SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'"));
    EXPECT_EQ(info->build, worldgen::DEFAULT_BUILD);
    EXPECT_EQ(
        info->source_sha256,
        one(snapshot, "SELECT json_extract(value, '$') FROM meta WHERE key = 'source_sha256'"));

    EXPECT_NE(one(snapshot, "SELECT value FROM meta WHERE key = 'stats_floor'"), "");
    EXPECT_NE(one(snapshot, "SELECT value FROM meta WHERE key = 'load_timings'"), "");
    for (std::string table : {"club_squads", "nation_names"})
      EXPECT_EQ(
          one(snapshot,
              "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'"),
          "1")
          << table;
    std::vector<std::string> indexes = {"players_personality", "players_outlook"};
    const std::string batch = finishing::sort_index_batch();
    // Collects the index names from the SQL itself, so the check follows the batch. "EXISTS " is 7
    // characters long: in "IF NOT EXISTS some_index ON ..." the name starts at at + 7 and runs to
    // the next space.
    for (size_t at = batch.find("EXISTS "); at != std::string::npos;
         at = batch.find("EXISTS ", at + 1))
      indexes.push_back(batch.substr(at + 7, batch.find(' ', at + 7) - at - 7));
    // The two names given above plus eight from the batch. Without this count, a batch the loop
    // could not parse would pass with nothing checked.
    EXPECT_EQ(indexes.size(), 10u);
    for (const std::string& index : indexes)
      EXPECT_EQ(
          one(snapshot,
              "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '" + index + "'"),
          "1")
          << index;

    auto opened = state->with_active([](ActiveSnapshot& active) { return active.info.file; });
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(*opened, id + ".sqlite");
    // The work copy is deleted before the final event is sent, so the folder can be checked at
    // once without waiting.
    EXPECT_TRUE(files_in(paths.imports).empty());
  }
};

#ifdef QV_LARGE_WORLD
// Built as its own test program, labelled "slow": minutes under the sanitizers.
TEST_F(WorldImport, FiftyThousandPlayers) {
  expect_imported(50000);
}
#else
TEST_F(WorldImport, AThousandPlayers) {
  expect_imported(1000);
}

TEST_F(WorldImport, SavesTheWorkerRefuses) {
  // A good import first, so that each refused save has a row, a file and an active snapshot that
  // it must leave alone.
  ASSERT_EQ(import_save(world_save(300))["state"], "ready");
  std::string bytes(1 << 16, '\0');
  // The fixed seed makes the 65536 bytes the same on each run.
  std::mt19937 random(24);
  for (char& c : bytes) c = char(random());
  worldgen::WriteOptions truncated, foreign;
  truncated.truncate = true;
  foreign.foreign_build = true;
  struct Case {
    std::string name;
    fs::path save;
    std::string_view code;
  };
  // The two worlds differ in player count from each other and from the first one, so their files
  // do not overwrite one another.
  const std::vector<Case> cases = {
      {"random bytes", save("random.fm", bytes), codes::NOT_A_SAVE},
      {"truncated", world_save(200, truncated), codes::CORRUPT_SAVE},
      {"foreign build", world_save(100, foreign), codes::UNSUPPORTED_BUILD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> snapshots = files_in(paths.snapshots);
    const int64_t rows = count("SELECT count(*) FROM snapshots");
    const std::string active = [&] {
      auto db = state->catalog.lock();
      return (*catalog::active_id(*db)).value_or("");
    }();
    Json last = import_save(c.save);
    EXPECT_EQ(last["state"], "failed");
    EXPECT_EQ(last["error"]["code"], c.code) << last.dump();
    if (c.code == codes::UNSUPPORTED_BUILD) {  // the host's own text, not the worker's
      const std::string message = last["error"]["message"];
      // rfind with position 0 matches at the start only, which makes this a prefix test.
      EXPECT_EQ(message.rfind("This save is from an FM27 update", 0), 0u) << message;
      EXPECT_NE(message.find("that this version of Quorvane can't read yet."), std::string::npos);
    }
    EXPECT_EQ(files_in(paths.snapshots), snapshots);
    EXPECT_TRUE(files_in(paths.imports).empty());
    EXPECT_EQ(count("SELECT count(*) FROM snapshots"), rows);
    // Taken last, since count() above locks the catalog itself.
    auto db = state->catalog.lock();
    EXPECT_EQ((*catalog::active_id(*db)).value_or(""), active);
  }
}

// The setup hook's self-test step with the real self-test and worker.
TEST(SelfTestStep, ReportsTheWorkersSelfTest) {
  namespace fs = std::filesystem;
  setup::Services services = setup::standin_services();
  plug_setup(services);
  fakes::FakeAppHandle app;
  setup::Options options;
  options.env = env_from({{"QUORVANE_SELF_TEST", "1"}});

  const fs::path resources = fs::path(QV_BUILD_DIR) / "resources";
  struct Case {
    std::string name;
    fs::path folder;
    int status;
  };
  // The file is removed from a copy, because the build's own resources are shared with the other
  // tests.
  const fs::path copy = qv::host::test::fresh_test_root("qv_self_test_") / "resources";
  fs::copy(resources, copy, fs::copy_options::recursive);
  // fs::remove answers false when there was nothing to delete, so this also proves that the parser
  // library was there to be missed.
  ASSERT_TRUE(fs::remove(copy / "importer" / "gamesave.so"));
  for (const Case& c :
       {Case{"the build's resources", resources, 0}, Case{"without gamesave.so", copy, 1}}) {
    SCOPED_TRACE(c.name);
    app.set_resources(c.folder);
    std::ostringstream out, err;
    // The options keep bare pointers, so they are set again for the new streams of each round.
    options.out = &out;
    options.err = &err;
    std::optional<int> status = setup::self_test_step(app, services, options);
    // An empty answer would mean that the step gave no exit status at all; a status of 1 is still
    // an answer.
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(err.str(), "");
      // Standard output must be one JSON document and nothing else, or the parse throws.
      test::Json report = test::Json::parse(out.str());
      EXPECT_EQ(report["python"], (resources / "importer" / "run_import").string());
      EXPECT_EQ(report["result"]["type"], "self-test") << out.str();
    } else {
      EXPECT_EQ(out.str(), "");
      EXPECT_NE(err.str().find("Parser self-test failed: "), std::string::npos) << err.str();
    }
  }
}

#endif

}  // namespace
}  // namespace qv::host::import
