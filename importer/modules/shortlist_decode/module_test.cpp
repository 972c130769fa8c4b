// Loads shortlist_decode.so by name, as the worker does, and walks a section
// through its exported interface.
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/shortlist_decode/scout_man_builder.hpp"
#include "importer/modules/shortlist_decode/shortlist_decode.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer::shortlist_decode {
namespace {

namespace build = qv::testing::scout_man;

TEST(ShortlistDecodeModuleTest, WalksThroughTheLoadedModule) {
  ScopedModuleFolders folders({QV_MODULE_DIR});
  const Module& module = load_module<Module>(MODULE_NAME);
  ASSERT_TRUE(module.walk_all);

  build::List targets;
  targets.header.name = "Targets";
  // The days are below 512, so both slots come back as 0. The pid comes back as stored, still one
  // above the player's index.
  targets.entries = {{3, 33, 2026, 0, 300, 2027, 0, 0}};
  build::List staff;
  // Type 1 has no entry block, so the walk must return an empty entry list for it.
  staff.header.type = 1;
  // Kind B stores the default n50 of 1, so no remainder follows the tail.
  staff.kind = build::Kind::B;
  const Walk walk = module.walk_all(build::section(77, {targets, staff}).bytes);
  ASSERT_EQ(walk.lists.size(), 2u);
  EXPECT_EQ(walk.lists[0],
            (List{0, "Targets", std::vector<Entry>{{3, {33, 0, 2026}, {300, 0, 2027}}}}));
  EXPECT_EQ(walk.lists[1], (List{1, "", std::vector<Entry>{}}));

  std::vector<uint8_t> bad = build::section(77, {targets}).bytes;
  // Spoils the second byte of the section's opening marker, so the walk fails before it reaches a
  // list.
  bad[1] = 0;
  try {
    module.walk_all(bad);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "block marker");
  }
}

}  // namespace
}  // namespace qv::importer::shortlist_decode
