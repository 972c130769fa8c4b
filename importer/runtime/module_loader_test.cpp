/*
 * Exercises module loading against real shared objects copied into a temporary two-folder tree.
 * The fixture builds the tree, points the loader at it with ScopedModuleFolders and takes both
 * away again, while its tests copy built probe modules under fresh names and compare tags,
 * addresses, start counts and error texts. A separate test without the fixture reads the default
 * folders, which the override would otherwise hide.
 */
#include "importer/runtime/module_loader.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "importer/runtime/constants.hpp"
#include "testing/modules/probe_module.hpp"

namespace qv::importer {
namespace {

namespace fs = std::filesystem;
using qv::testing::ProbeModule;
using ::testing::HasSubstr;

// A worker-like layout: tmp/a/b is the worker's folder, tmp/a the one above.
// Modules are loaded once per process, so every test uses its own names.
class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_loader_XXXXXX").string();
    // mkdtemp replaces the six X in place, so it gets the string's own writable buffer, and
    // pattern holds the real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    up_ = root_ / "a";
    here_ = up_ / "b";
    fs::create_directories(here_);
    folders_.emplace(std::vector<fs::path>{here_, up_});
  }
  void TearDown() override {
    // The override ends before the folders are deleted, so the loader is not left searching paths
    // that no longer exist.
    folders_.reset();
    fs::remove_all(root_);
  }

  static void place(const char* built, const fs::path& folder, const std::string& name) {
    fs::copy_file(built, folder / (name + ".so"));
  }

  fs::path root_, up_, here_;
  std::optional<ScopedModuleFolders> folders_;
};

TEST_F(ModuleLoaderTest, LooksInTheWorkersFolderThenTheOneAbove) {
  place(QV_TEST_MODULE_HERE, here_, "probe_both");
  place(QV_TEST_MODULE_UP, up_, "probe_both");
  place(QV_TEST_MODULE_UP, up_, "probe_above");
  // probe_both lies in both folders with different tags, so "here" shows that the first folder
  // wins; probe_above lies only in the upper one and shows that the search goes on.
  EXPECT_STREQ(load_module<ProbeModule>("probe_both").tag, "here");
  EXPECT_STREQ(load_module<ProbeModule>("probe_above").tag, "up");
}

TEST_F(ModuleLoaderTest, StartsOnceAndReturnsTheSameInterface) {
  place(QV_TEST_MODULE_HERE, here_, "probe_once");
  ProbeModule& first = load_module<ProbeModule>("probe_once");
  // Gone from disk: the second load must come from the cache.
  fs::remove(here_ / "probe_once.so");
  ProbeModule& second = load_module<ProbeModule>("probe_once");
  EXPECT_EQ(&first, &second);
  // Equal addresses alone would not rule out a second start-up of the same object, so the start
  // count is checked too.
  EXPECT_EQ(first.start_count(), 1);
}

TEST_F(ModuleLoaderTest, FailuresRaiseModuleLoadErrorNamingTheModule) {
  { std::ofstream(up_ / "probe_garbage.so") << "not a shared object"; }
  place(QV_TEST_MODULE_BARE, here_, "probe_bare");
  place(QV_TEST_MODULE_FAILING, up_, "probe_failing");
  struct Case {
    std::string name;
    std::vector<std::string> in_text;
  };
  const std::vector<Case> cases = {
      {"probe_missing", {"No module named 'probe_missing'", here_.string() + ", " + up_.string()}},
      {"probe_garbage", {"Module 'probe_garbage' could not be loaded (", "probe_garbage.so"}},
      {"probe_bare", {"Module 'probe_bare' has no interface (", "quorvane_module_interface"}},
      {"probe_failing",
       {"Module 'probe_failing' failed to start (ValueError: the probe refuses to start)"}},
      {"../a/probe_bare", {"Invalid module name '../a/probe_bare'"}},
      {"", {"Invalid module name ''"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice: a failed load is not remembered as loaded.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        load_module_interface(c.name);
        // Reached only when no exception came; without it such a case would pass unnoticed.
        ADD_FAILURE() << "loaded";
      } catch (const ModuleLoadError& e) {
        EXPECT_EQ(e.class_name(), "ModuleLoadError");
        for (const std::string& part : c.in_text) EXPECT_THAT(e.what(), HasSubstr(part));
      }
    }
  }
}

TEST(ModuleFoldersTest, DefaultIsTheExecutablesFolderThenItsParent) {
  const fs::path exe = fs::canonical("/proc/self/exe");
  EXPECT_EQ(module_folders(),
            (std::vector<fs::path>{exe.parent_path(), exe.parent_path().parent_path()}));
  EXPECT_EQ(HERE(), exe.parent_path());
  EXPECT_EQ(ROOT(), exe.parent_path().parent_path());
}

}  // namespace
}  // namespace qv::importer
