// The corrections in the package itself: each variant shape of a save fails
// to read with the package's own readers and reads once they are installed,
// and a save of the ordinary shape reads as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/modules/reader_patches/test_package.hpp"

namespace qv::importer::reader_patches {
namespace {

using gamesave::testing::TinyOptions;
using testing::PackageGuard;

std::unique_ptr<gamesave::Save> open_tiny(const TinyOptions& options) {
  return gamesave::pkg().save->open_bytes(gamesave::testing::tiny_save_bytes(options), "tiny.fm",
                                          gamesave::OpenOptions{});
}

// What each variant shape needs, read from an open save; a shape's reading
// fails with ReaderCheckError, or gives a save without its date, until its
// correction is installed.
struct Shape {
  const char* name;
  std::function<void(TinyOptions&)> set;
  std::function<void(gamesave::Save&)> read_and_check;
};

const std::vector<Shape> SHAPES = {
    {"the summary clock behind names and a manager",
     [](TinyOptions& o) { o.summary_with_names = true; },
     [](gamesave::Save& save) {
       if (!save.info().game_date) throw gamesave::ReaderCheckError("no game date");
       EXPECT_EQ(save.info().game_date, (qv::Date{2026, 9, 14}));
       EXPECT_EQ(save.info().time_slot, 2);
     }},
    {"tactics in two headed groups", [](TinyOptions& o) { o.grouped_tactics = true; },
     [](gamesave::Save& save) {
       const auto tactics = save.tactics();
       ASSERT_EQ(tactics.size(), 2u);
       EXPECT_EQ(tactics[0].name, "Main 4-4-2");
       EXPECT_EQ(tactics[1].name, "Reserves");
     }},
    {"the longer finance tail", [](TinyOptions& o) { o.long_finance_tail = true; },
     [](gamesave::Save& save) {
       const auto clubs = save.clubs();
       ASSERT_EQ(clubs.size(), 2u);
       EXPECT_EQ(clubs[1].name, "Rovers");
     }},
    {"stadium rows of 184 bytes", [](TinyOptions& o) { o.long_stadium_rows = true; },
     [](gamesave::Save& save) {
       const auto facilities = save.facilities();
       ASSERT_EQ(facilities.size(), 2u);
       EXPECT_EQ(facilities[0].corporate_facilities.raw, 4);
       EXPECT_EQ(facilities[0].capacity, 40000);
       EXPECT_EQ(facilities[1].corporate_facilities.raw, 255);
     }},
};

TEST(ReaderPatchesInThePackage, EachVariantShapeReadsOnlyWithItsCorrection) {
  PackageGuard guard;
  for (const Shape& shape : SHAPES) {
    SCOPED_TRACE(shape.name);
    TinyOptions options;
    shape.set(options);
    EXPECT_THROW(shape.read_and_check(*open_tiny(options)), gamesave::ReaderCheckError);
  }
  ApplyState state;
  apply_to(gamesave::pkg(), state);
  for (const Shape& shape : SHAPES) {
    SCOPED_TRACE(shape.name);
    TinyOptions options;
    shape.set(options);
    shape.read_and_check(*open_tiny(options));
  }
  // Every shape at once, and the ordinary shape, read with the corrections.
  TinyOptions every;
  for (const Shape& shape : SHAPES) shape.set(every);
  for (const TinyOptions& options : {every, TinyOptions{}}) {
    auto save = open_tiny(options);
    for (const Shape& shape : SHAPES) shape.read_and_check(*save);
  }
}

TEST(ReaderPatchesInThePackage, WhenTheVariantFailsTooTheOwnLayoutsErrorComesBack) {
  PackageGuard guard;
  ApplyState state;
  apply_to(gamesave::pkg(), state);
  TinyOptions options;
  options.long_stadium_rows = true;
  gamesave::SaveContents contents = gamesave::testing::tiny_save(options);
  // The second stadium row loses its row marker, so the grown rows fail
  // their check as well.
  std::vector<uint8_t>& db = contents.raw_sections.at(0).bytes;
  ASSERT_EQ(contents.raw_sections.at(0).name, "game_db");
  const std::string marker = "STR\x01";
  const auto last = std::find_end(db.begin(), db.end(), marker.begin(), marker.end());
  ASSERT_NE(last, db.end());
  *last = 'X';
  auto save = gamesave::pkg().save->open_bytes(gamesave::encode_save(contents), "tiny.fm",
                                               gamesave::OpenOptions{});
  try {
    save->facilities();
    ADD_FAILURE() << "no error";
  } catch (const gamesave::ReaderCheckError& e) {
    EXPECT_EQ(std::string(e.what()),
              "tiny.fm: stadium index closing marker not found after 2 rows of 181 bytes");
  }
}

}  // namespace
}  // namespace qv::importer::reader_patches
