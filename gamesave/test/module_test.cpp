// The shared object as the worker uses it: loaded by name, reached only
// through its exported interface, its errors caught by type across the
// boundary.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"

namespace gamesave {
namespace {

TEST(GamesaveModule, LoadsByNameAndOpensSavesThroughItsInterface) {
  const std::string path = std::string(QV_BUILD_DIR) + "/resources/importer/gamesave.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto interface = reinterpret_cast<void* (*)()>(dlsym(handle, "quorvane_module_interface"));
  ASSERT_NE(interface, nullptr);
  auto* package = static_cast<Package*>(interface());
  EXPECT_EQ(package->version_text, VERSION);
  {
    auto save = package->save->open_bytes(testing::tiny_save_bytes(), "a.fm", OpenOptions{});
    EXPECT_EQ(save->info().build, "27.0.0+2493426");
    EXPECT_EQ(save->players().to_vector().size(), 2u);
    auto bad = testing::tiny_save_bytes();
    bad.back() ^= 1;
    EXPECT_THROW(package->save->open_bytes(bad, "b.fm", OpenOptions{}), CorruptSaveError);
  }
  dlclose(handle);
}

}  // namespace
}  // namespace gamesave
