// The importer's name readers reach the module through the worker's loader;
// this reads a file through the loaded shared object, as they do.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/gamedb_names/lang_db_builder.hpp"
#include "importer/readers/competition_names.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {
namespace {

namespace build = qv::testing::lang_db;
namespace fs = std::filesystem;

// Calls the functions through GameDbNames, so the reader's declaration of the module is tested
// against the built object and not against the module's own header.
TEST(GameDbNamesSeamTest, TheReadersViewOfTheModuleFitsIt) {
  std::string pattern = (fs::temp_directory_path() / "qv_namesseam_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path file = dir / "lang_db.dat";
  std::ofstream(file, std::ios::binary)
      << build::typical_file(3758, {{765, "Spain", "España", "ESP", "Spanish", "La Roja"}},
                             {{1, "Major League Soccer", "MLS", "MLS"}});

  // The folder has to be in place before load_module looks for the module, and the named object
  // keeps it so until the test ends.
  ScopedModuleFolders folders({QV_MODULE_DIR});
  const GameDbNames& names = load_module<GameDbNames>("gamedb_names");
  const std::vector<std::string> tables = names.english_tables(file, 2);
  // Stops the test here on a wrong count, since both tables are indexed below.
  ASSERT_EQ(tables.size(), 2u);
  const auto nations = names.parse_nations(tables[0]);
  const NationNameSet& spain = nations.at(765);
  // The short name differs from the name "Spain", so a mix-up of the two fields would show.
  EXPECT_EQ(spain.short_name, "España");
  EXPECT_EQ(spain.nickname, "La Roja");
  const auto [comps, end] = names.parse_comps(tables[1]);
  EXPECT_EQ(comps.at(1).name, "Major League Soccer");
  EXPECT_EQ(comps.at(1).short_name, "MLS");
  // The file built here has five bytes behind its last competition record, and the parser must
  // stop before them.
  EXPECT_EQ(end, tables[1].size() - 5);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qv::importer
