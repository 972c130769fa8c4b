/*
 * Checks the path rules on made-up environments, and the resources lookup on real folders: the
 * build tree and a temporary prefix. The expected game paths are written out here and not taken
 * from the header's constants, so a changed constant fails a test.
 */
#include "host/core/platform_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv::host::platform_paths {
namespace {

namespace fs = std::filesystem;

TEST(PlatformPaths, DataFolderRule) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;  // empty: no folder
  } cases[] = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/app.id"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/app.id"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/app.id"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/app.id"},
      {{}, ""},
      {{{"HOME", ""}}, ""},
  };
  for (const auto& c : cases) {
    auto folder = application_data_folder("app.id", env_from(c.env));
    if (c.expected.empty()) {
      // Asserts before error() is read, since an error exists only when there is no folder.
      ASSERT_FALSE(folder.ok());
      EXPECT_NE(folder.error().find("HOME"), std::string::npos);
    } else {
      ASSERT_TRUE(folder.ok()) << folder.error();
      EXPECT_EQ(*folder, fs::path(c.expected));
    }
  }
}

TEST(PlatformPaths, GameFolders) {
  const fs::path home = "/home/u";
  const fs::path game = "/home/u/.local/share/Sports Interactive/Football Manager 27";
  EXPECT_EQ(game_folder(home), game);
  EXPECT_EQ(saves_folder(home), game / "games");
  EXPECT_EQ(cloud_saves_folder(home), game / "cloud/games");
  EXPECT_EQ(cloud_shortlists_folder(home), game / "cloud/shortlists");
  EXPECT_EQ(currency_preferences_file(home), game / "Preferences/version 6/selected_currency.xml");
  EXPECT_EQ(language_database(home),
            fs::path("/home/u/.local/share/Steam/steamapps/common/Football Manager 27/shared/"
                     "data/database/db/2700/2700_fm/lang_db.dat"));
  // The qualified name is needed because the local path `home` hides the function. An empty HOME
  // comes back as it is here, while application_data_folder treats it as unset.
  EXPECT_EQ(platform_paths::home(env_from({{"HOME", ""}})), std::optional<std::string>(""));
  EXPECT_EQ(platform_paths::home(env_from({})), std::nullopt);
}

TEST(PlatformPaths, ResourcesFromABuildTreeExecutable) {
  const fs::path build = QV_BUILD_DIR;
  const fs::path resources = resources_folder_for(build / "bin" / "quorvane");
  EXPECT_EQ(resources, (build / "resources").lexically_normal());
  // Needs a finished build: the worker must already lie under the resources folder of
  // QV_BUILD_DIR.
  EXPECT_TRUE(fs::exists(worker_executable(resources)));
}

TEST(PlatformPaths, ResourcesFromAnInstalledExecutable) {
  const fs::path prefix = fs::path(testing::TempDir()) / "qv_paths_prefix";
  // No "resources" folder is made beside "bin", and that absence is what selects the "share"
  // layout.
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "quorvane");
  EXPECT_EQ(resources_folder_for(prefix / "bin" / "quorvane"),
            (prefix / "share" / "quorvane").lexically_normal());
  fs::remove_all(prefix);
}

TEST(PlatformPaths, CurrentExecutable) {
  auto exe = current_executable();
  ASSERT_TRUE(exe.ok()) << exe.error();
  // Tied to the name of the test program, so renaming that program means changing this text.
  EXPECT_EQ(exe->filename(), "host_core_test");
}

}  // namespace
}  // namespace qv::host::platform_paths
