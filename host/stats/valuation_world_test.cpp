// The market-value model through the real import: a generated world of 5,000
// players, the built worker, the real post-processing, into two data folders
// of their own. The estimates go exactly to the resolved players with a CA,
// the report counts the split that the uids' hashes give, and both imports
// give the same model.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/core/state.hpp"
#include "host/import/job.hpp"
#include "host/stats/valuation.hpp"
#include "worldgen/world.hpp"

namespace qv::host::valuation {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace worldgen = gamesave::worldgen;

// Relative on purpose: the path operator / would drop the test's home if this began with a slash.
const fs::path LANG_DB_UNDER_HOME =
    ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/"
    "2700_fm/lang_db.dat";

// One data folder with its catalog, the host's state and the real models.
struct DataFolder {
  explicit DataFolder(const fs::path& dir) : paths(Paths::under(dir)) {
    fs::create_directories(paths.snapshots);
    fs::create_directories(paths.imports);
    auto catalog = catalog::open(paths.data / "catalog.sqlite");
    EXPECT_TRUE(catalog) << catalog.error().text();
    state = std::make_shared<AppState>(paths, std::move(*catalog), catalog::reads());
    app.state().manage(state);
    config = std::make_shared<import::Config>();
    config->env = env_from({});  // the worker of the build tree's resources folder
    // A borrowed pointer to this object's own stream, so a DataFolder must stay in place while its
    // import runs.
    config->diagnostics = &diagnostics;
    app.state().manage(config);
    app.set_resources(fs::path(QV_BUILD_DIR) / "resources");
  }

  // Imports the save and answers the new snapshot's file.
  fs::path import_save(const fs::path& save) {
    // The call answers a job id rather than a result; the outcome arrives as events, which the
    // loop below polls for.
    Result<std::string> job = import::start(app, save, false);
    EXPECT_TRUE(job) << job.error().text();
    if (!job) return {};
    // A steady clock, so that a change of the system time can neither shorten nor stretch the
    // wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(20);
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& e : app.events_named("import"))
        if (e.payload["jobId"] == *job && e.payload["phase"] == "finished") {
          // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
          // value. The empty path returned next carries the failure to the caller, which asserts
          // on it.
          EXPECT_EQ(e.payload["state"], "ready") << e.payload.dump() << diagnostics.str();
          if (e.payload["state"] != "ready") return {};
          return paths.snapshots / (e.payload["snapshotId"].get<std::string>() + ".sqlite");
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the import did not end";
    return {};
  }

  Paths paths;
  fakes::FakeAppHandle app;
  std::shared_ptr<AppState> state;
  std::shared_ptr<import::Config> config;
  std::ostringstream diagnostics;
};

// What one finished snapshot says about the model, read back from the file so that two imports can
// be compared.
struct Imported {
  std::string value_model;
  std::map<std::string, int64_t> estimates;  // by uid
  std::set<std::string> resolved_with_ca;
  // Counted from the players themselves, as an independent check on the numbers in the report.
  uint64_t training = 0, holdout = 0;
};

Imported read(const fs::path& file) {
  Imported out;
  qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadOnly);
  qv::sqlite::Statement model = db.prepare("SELECT value FROM meta WHERE key = 'value_model'");
  // Without the row value_model stays empty, which the test asserts against before it parses.
  if (model.step()) out.value_model = model.column_text(0);
  qv::sqlite::Statement players = db.prepare(
      "SELECT uid, value_estimate, club_state = 'resolved' AND ca IS NOT NULL, "
      "value_state = 'ok' AND club_state = 'resolved' AND value > 0 FROM players");
  while (players.step()) {
    const std::string uid = players.column_text(0);
    if (!players.is_null(1)) out.estimates[uid] = players.column_int(1);
    if (players.column_int(2)) out.resolved_with_ca.insert(uid);
    // The conditional picks one of two counters and the increment applies to it. A hash of 120
    // goes to the holdout, 127 to training: about one labelled player in ten is held out.
    if (players.column_int(3)) ++(uid_hash(uid) % 10 == 0 ? out.holdout : out.training);
  }
  return out;
}

TEST(ValuationWorld, TheImportEstimatesTheResolvedPlayersTheSameEachTime) {
  const fs::path root = fs::path(::testing::TempDir()) / "qv_valuation_world";
  // A failed ASSERT skips the removal at the end, so a previous run may have left its folders
  // here.
  fs::remove_all(root);
  fs::create_directories(root);
  worldgen::WorldOptions options;
  options.players = 5000;
  // The seed is fixed, and both imports read the one save written below, so a difference between
  // them comes from the import and not from the world.
  options.seed = 34;
  const worldgen::World world = worldgen::build_world(options);
  const fs::path save = root / "world.fm";
  worldgen::write_world(world, save.string());
  const fs::path home = root / "home";
  fs::create_directories((home / LANG_DB_UNDER_HOME).parent_path());
  worldgen::write_lang_db(world, (home / LANG_DB_UNDER_HOME).string());
  ::setenv("HOME", home.c_str(), 1);  // the worker inherits it and finds the names

  DataFolder first(root / "first");
  const fs::path snapshot = first.import_save(save);
  ASSERT_FALSE(snapshot.empty());
  const Imported one = read(snapshot);

  std::set<std::string> estimated;
  for (const auto& [uid, value] : one.estimates) {
    estimated.insert(uid);
    EXPECT_GT(value, 0) << uid;
  }
  // Comparing sets catches both errors: a resolved player with a CA but no estimate, and an
  // estimate for someone else.
  EXPECT_EQ(estimated, one.resolved_with_ca);
  // Checked first because parsing empty text throws.
  ASSERT_FALSE(one.value_model.empty()) << first.diagnostics.str();
  const Json report = Json::parse(one.value_model);
  EXPECT_EQ(report["version"], "value-gbm-1");
  EXPECT_EQ(report["trainedOn"], one.training);
  EXPECT_EQ(report["holdout"], one.holdout);
  EXPECT_EQ(report["estimated"], one.estimates.size());
  EXPECT_NE(first.diagnostics.str().find("quorvane valuation: "), std::string::npos);

  // A separate folder has its own catalog and snapshots, so the second import cannot pick up the
  // first one's results there.
  DataFolder second(root / "second");
  const fs::path again = second.import_save(save);
  ASSERT_FALSE(again.empty());
  const Imported two = read(again);
  // The reports are compared as raw text, so even a changed digit or key order fails.
  EXPECT_EQ(two.value_model, one.value_model);
  EXPECT_EQ(two.estimates, one.estimates);
  fs::remove_all(root);
}

}  // namespace
}  // namespace qv::host::valuation
