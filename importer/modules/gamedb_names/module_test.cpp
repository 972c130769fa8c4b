// Loads gamedb_names.so by name, as the worker does, and reads a language
// database through its exported interface.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/gamedb_names/gamedb_names.hpp"
#include "importer/modules/gamedb_names/lang_db_builder.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {
namespace {

namespace build = qv::testing::lang_db;
namespace fs = std::filesystem;

TEST(GameDbNamesModuleTest, ReadsThroughTheLoadedModule) {
  std::string pattern = (fs::temp_directory_path() / "qv_namesmod_XXXXXX").string();
  // mkdtemp writes the final name into pattern itself, so dir may only be taken from it after the
  // call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path file = dir / "lang_db.dat";
  // The first frame holds the whole nation table and the opening of the competition table, so want
  // 1 is met after one frame. Want 2 needs a third marker and so the second frame too. All four
  // markers are out by then, and the corrupt frame at the end is not reached.
  std::ofstream(file, std::ios::binary) << build::typical_file(
      3758, {{765, "Spain", "Spain", "ESP", "Spanish", "La Roja"}}, {{1, "MLS full", "MLS", "M"}});

  ScopedModuleFolders folders({QV_MODULE_DIR});
  const GameDbNames& names = load_module<GameDbNames>(gamedb_names::MODULE_NAME);
  ASSERT_TRUE(names.english_tables && names.parse_comps && names.parse_nations);

  // As the nation reader asks (want 1) and as the competition reader asks (want 2).
  const std::vector<std::string> one = names.english_tables(file, 1);
  ASSERT_EQ(one.size(), 1u);
  // parse_nations throws unless the records fill the table exactly, so this also shows that the
  // table was cut right at the next marker.
  const auto nations = names.parse_nations(one[0]);
  EXPECT_EQ(nations.at(765).name, "Spain");
  EXPECT_EQ(nations.at(765).nickname, "La Roja");
  const std::vector<std::string> two = names.english_tables(file, 2);
  ASSERT_EQ(two.size(), 2u);
  const auto [comps, end] = names.parse_comps(two[1]);
  EXPECT_EQ(comps.at(1).short_name, "MLS");
  // The builder puts the 5 bytes of "spare" after the last competition record.
  EXPECT_EQ(end, two[1].size() - 5);

  // The module stays loaded while its file goes: a second read of the same path has to fail, not
  // answer from the earlier one.
  fs::remove_all(dir);
  try {
    names.english_tables(file, 1);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), file.string() + ": No such file or directory");
  }
}

}  // namespace
}  // namespace qv::importer
