// End to end with the built worker: a generated save in the default saves
// folder of a temporary home, loaded by name, followed by the watcher when
// the game writes it again, and selected back.
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/import/import_test_support.hpp"
#include "host/import/job.hpp"
#include "host/saves/commands.hpp"
#include "host/saves/watcher.hpp"
#include "host/shell/platform_paths.hpp"
#include "host/shell/state.hpp"
#include "testing/command_harness.hpp"
#include "worldgen/world.hpp"

namespace qv::host::saves {
namespace {

namespace fs = std::filesystem;
namespace worldgen = gamesave::worldgen;

void write_save(const fs::path& file, uint64_t seed) {
  worldgen::WorldOptions options;
  options.players = 200;
  options.seed = seed;
  fs::create_directories(file.parent_path());
  worldgen::write_world(worldgen::build_world(options), file.string(), {});
}

// The job's final "import" event.
Json final_event(const fakes::FakeAppHandle& app, const std::string& job) {
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& event : app.events_named("import")) {
      if (event.payload["jobId"] == job && event.payload["phase"] == "finished") {
        return event.payload;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

TEST(SavesWorld, LoadByNameFollowAndSelectBack) {
  qv::testing::CommandHarness h;
  fs::path home = h.data_folder() / "home";
  h.app().set_resources(fs::path(QV_BUILD_DIR) / "resources");
  auto config = std::make_shared<import::Config>();
  config->env = env_from({});
  config->models = import::test::quick_models();
  std::ostringstream diagnostics;
  config->diagnostics = &diagnostics;
  h.app().state().manage(config);
  h.use(std::make_shared<SaveCommands>(h.services().catalog, env_from({{"HOME", home.string()}})));

  fs::path save = platform_paths::saves_folder(home) / "Career.fm";
  write_save(save, 24);
  Json listed = h.call("saves_folder").reply_json();
  ASSERT_EQ(listed["saves"].size(), 1u);
  EXPECT_EQ(listed["saves"][0]["name"], "Career.fm");
  EXPECT_EQ(listed["saves"][0]["loaded"], false);

  auto started = h.call("import_from_folder", R"({"name":"Career.fm","cloud":false})");
  ASSERT_TRUE(started.ok()) << started.reply << started.error.dump();
  Json first = final_event(h.app(), started.reply_json().get<std::string>());
  ASSERT_EQ(first["state"], "ready") << first.dump();
  const std::string first_id = first["snapshotId"];

  EXPECT_EQ(h.call("saves_folder").reply_json()["saves"][0]["loaded"], true);
  Json overview = h.call("overview").reply_json();
  EXPECT_EQ(overview["active"]["id"], first_id);
  EXPECT_EQ(overview["following"], "Career.fm");

  // The game writes the save again; two polls of the real file start the
  // automatic import.
  write_save(save, 25);
  ASSERT_TRUE(h.call("set_auto_reload", R"({"enabled":true})").ok());
  watcher::Watcher watcher;
  watcher.poll_once(h.app());
  EXPECT_FALSE(h.state().job.lock()->has_value());
  watcher.poll_once(h.app());
  std::optional<std::string> job =
      h.state().job.with([](const std::optional<JobHandle>& j) -> std::optional<std::string> {
        return j ? std::optional<std::string>(j->id) : std::nullopt;
      });
  ASSERT_TRUE(job);
  Json second = final_event(h.app(), *job);
  ASSERT_EQ(second["state"], "ready") << second.dump();
  EXPECT_EQ(second["auto"], true);
  const std::string second_id = second["snapshotId"];
  EXPECT_NE(second_id, first_id);
  EXPECT_EQ(h.call("overview").reply_json()["active"]["id"], second_id);

  ASSERT_TRUE(h.call("select_snapshot", R"({"id":")" + first_id + R"("})").ok());
  auto opened = h.state().with_active([](ActiveSnapshot& active) { return active.info.id; });
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(*opened, first_id);
}

}  // namespace
}  // namespace qv::host::saves
