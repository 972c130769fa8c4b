// End to end with the built worker: a generated save in the default saves
// folder of a temporary home, loaded by name, followed by the watcher when
// the game writes it again, and selected back.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/core/fakes/scripted_dialogs.hpp"
#include "host/core/platform_paths.hpp"
#include "host/core/state.hpp"
#include "host/import/import_test_support.hpp"
#include "host/import/job.hpp"
#include "host/saves/commands.hpp"
#include "host/saves/watcher.hpp"
#include "testing/command_fixtures.hpp"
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

// A job id, the reply of the three commands that start an import, shaped
// like their examples.
std::string job_id(const qv::testing::CommandOutcome& started, const std::string& command) {
  EXPECT_TRUE(started.ok()) << started.reply << started.error.dump();
  if (!started.ok()) return "";
  std::ifstream file(fs::path(QV_SOURCE_DIR) / "testing/ipc/examples" / (command + ".json"));
  EXPECT_TRUE(Json::parse(file)["reply"].is_string()) << command;
  EXPECT_TRUE(started.reply_json().is_string()) << command;
  return started.reply_json().is_string() ? started.reply_json().get<std::string>() : "";
}

qv::testing::CommandHarness::Options scripted_dialogs() {
  qv::testing::CommandHarness::Options o;
  o.register_dialog = false;
  return o;
}

TEST(SavesWorld, LoadByNameFollowAndSelectBack) {
  qv::testing::CommandHarness h(scripted_dialogs());
  auto dialogs = std::make_shared<fakes::ScriptedDialogs>();
  h.app().state().manage(std::static_pointer_cast<DialogFacility>(dialogs));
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

  Json first = final_event(
      h.app(), job_id(h.call("import_from_folder", R"({"name":"Career.fm","cloud":false})"),
                      "import_from_folder"));
  ASSERT_EQ(first["state"], "ready") << first.dump();
  const std::string first_id = first["snapshotId"];

  // Reloading the unchanged save ends as a duplicate of the same snapshot;
  // so does choosing it in the dialog.
  Json again = final_event(
      h.app(),
      job_id(h.call("reload_snapshot", R"({"id":")" + first_id + R"("})"), "reload_snapshot"));
  EXPECT_EQ(again["state"], "ready") << again.dump();
  EXPECT_EQ(again["duplicate"], true);
  EXPECT_EQ(again["snapshotId"], first_id);
  dialogs->then(DialogAnswer::chosen(save));
  Json chosen = final_event(h.app(), job_id(h.call("choose_and_import"), "choose_and_import"));
  EXPECT_EQ(chosen["duplicate"], true) << chosen.dump();
  EXPECT_EQ(chosen["snapshotId"], first_id);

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

  // A link in the folder to the save is never listed but imports when named;
  // the snapshot of that content then follows the link's path.
  fs::create_symlink("Career.fm", save.parent_path() / "Link.fm");
  Json linked = final_event(
      h.app(), job_id(h.call("import_from_folder", R"({"name":"Link.fm","cloud":false})"),
                      "import_from_folder"));
  EXPECT_EQ(linked["state"], "ready") << linked.dump();
  EXPECT_EQ(linked["snapshotId"], second_id);
  EXPECT_EQ(h.call("overview").reply_json()["following"], "Link.fm");
  Json listing = h.call("saves_folder").reply_json();
  ASSERT_EQ(listing["saves"].size(), 1u);
  EXPECT_EQ(listing["saves"][0]["name"], "Career.fm");
}

}  // namespace
}  // namespace qv::host::saves
