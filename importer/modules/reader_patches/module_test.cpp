// reader_patches.so as the worker uses it: loaded by name after gamesave.so,
// `apply` installs the corrections into the package that gamesave.so holds,
// so every later read in the process reaches them.
#include <gtest/gtest.h>

#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {
namespace {

TEST(ReaderPatchesModule, ApplyCorrectsThePackageEveryCallerReaches) {
  ScopedModuleFolders folders({QV_MODULE_DIR});
  gamesave::Package& package = load_module<gamesave::Package>("gamesave");
  // This test links gamesave.so, so the loaded package is the one it calls.
  ASSERT_EQ(&package, &gamesave::pkg());
  const ReaderPatchesModule& patches =
      load_module<ReaderPatchesModule>(reader_patches::MODULE_NAME);
  ASSERT_TRUE(patches.apply && patches.club_table_variants);

  gamesave::testing::TinyOptions every;
  every.summary_with_names = true;
  every.grouped_tactics = true;
  every.long_finance_tail = true;
  every.long_stadium_rows = true;
  const std::vector<uint8_t> bytes = gamesave::testing::tiny_save_bytes(every);
  {
    auto save = package.save->open_bytes(bytes, "every.fm", {});
    EXPECT_FALSE(save->info().game_date);
    EXPECT_THROW(save->tactics(), gamesave::ReaderCheckError);
    EXPECT_THROW(save->clubs(), gamesave::ReaderCheckError);
    EXPECT_THROW(save->facilities(), gamesave::ReaderCheckError);
  }

  patches.apply();
  patches.apply();  // does nothing
  {
    auto save = package.save->open_bytes(bytes, "every.fm", {});
    EXPECT_EQ(save->info().game_date, (qv::Date{2026, 9, 14}));
    EXPECT_EQ(save->tactics().size(), 2u);
    EXPECT_EQ(save->clubs().size(), 2u);
    EXPECT_EQ(save->facilities().size(), 2u);
  }

  const std::vector<gamesave::ClubTableLayout> layouts =
      patches.club_table_variants(package.club_table->CLUB_TABLE);
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(layouts[0], package.club_table->CLUB_TABLE);
  EXPECT_EQ(layouts[1].full_finance.back().lead_bytes, 72);
}

}  // namespace
}  // namespace qv::importer
