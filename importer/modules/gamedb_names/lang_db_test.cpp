#include "importer/modules/gamedb_names/lang_db.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/gamedb_names/lang_db_builder.hpp"

namespace qv::importer::gamedb_names {
namespace {

namespace build = qv::testing::lang_db;
namespace fs = std::filesystem;

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<std::string> tables(const std::string& file, int want, DecodeLimits limits = {}) {
  return tables_of(bytes_of(file), want, limits);
}

// A table that is only its header and a tag, to see which one came back.
std::string tagged(char tag) {
  return build::filler_table(1, std::string(3, tag));
}

// Bytes that look random, of every value, with neither the frame magic nor
// the marker in them (checked).
std::string noise(size_t n) {
  std::string out(n, '\0');
  uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  const std::string magic(build::MAGIC.begin(), build::MAGIC.end());
  if (out.find(magic) != std::string::npos || out.find(build::marker()) != std::string::npos)
    throw std::logic_error("noise holds a magic or a marker");
  return out;
}

// A frame with a content checksum, so that damage is always detected.
std::string checked_frame(const std::string& content) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(content.size()), '\0');
  const size_t n = ZSTD_compress2(cctx, out.data(), out.size(), content.data(), content.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(n)) throw std::logic_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

TEST(LangDbTest, FramesAreFoundByTheirMagicAndJunkIsSkipped) {
  const std::string file = build::junk(9) + build::frame("pre" + tagged('a')) + build::junk(3) +
                           build::frame(tagged('b') + tagged('c')) + build::junk(4);
  // Decoded bytes before the first marker belong to no table.
  EXPECT_EQ(tables(file, 2), (std::vector<std::string>{tagged('a'), tagged('b')}));
}

TEST(LangDbTest, OnlyTheFramesThatHoldTheWantedTablesAreDecoded) {
  // A corrupt frame fails whoever decodes it; these stop before it.
  const std::string corrupt = build::corrupt_frame();
  const std::string five = tagged('a') + tagged('b') + tagged('c') + tagged('d') + tagged('e');
  EXPECT_EQ(tables(build::frame(five) + corrupt, 1), std::vector<std::string>{tagged('a')});

  const std::string per_frame =
      build::frame(tagged('a')) + build::frame(tagged('b')) + build::frame(tagged('c')) + corrupt;
  EXPECT_EQ(tables(per_frame, 2), (std::vector<std::string>{tagged('a'), tagged('b')}));
  EXPECT_THROW(tables(per_frame, 3), ZstdError);  // needs a fourth marker, meets the bad frame

  // want 0 decodes until one marker is out; a negative want decodes nothing.
  const std::string late = build::frame("no marker yet") + build::frame(tagged('a')) + corrupt;
  EXPECT_EQ(tables(late, 0), std::vector<std::string>{});
  EXPECT_EQ(tables(corrupt, -1), std::vector<std::string>{});
  EXPECT_THROW(tables(corrupt, 0), ZstdError);
}

TEST(LangDbTest, FewerMarkersThanWantedGiveFewerTables) {
  const std::string two = build::frame(tagged('a')) + build::junk(2) + build::frame(tagged('b'));
  EXPECT_EQ(tables(two, 2), std::vector<std::string>{tagged('a')});  // the last is never whole
  EXPECT_EQ(tables(two, 5), std::vector<std::string>{tagged('a')});
  EXPECT_EQ(tables(build::frame(tagged('a')), 1), std::vector<std::string>{});
  EXPECT_EQ(tables(build::junk(40), 3), std::vector<std::string>{});  // no frame at all
  EXPECT_EQ(tables("", 3), std::vector<std::string>{});
}

TEST(LangDbTest, WantZeroToThreeOnTheTypicalFile) {
  const std::string file = build::typical_file(
      build::NATION_VERSION_NEW, {{765, "Spain", "Spain", "ESP", "Spanish", "La Roja"}},
      {{1, "Major League Soccer", "MLS", "MLS"}});
  for (int want = 0; want <= 3; ++want) {
    SCOPED_TRACE(want);
    const std::vector<std::string> got = tables(file, want);
    ASSERT_EQ(got.size(), static_cast<size_t>(want));
    if (want >= 1) {
      EXPECT_EQ(table_version(got[0]), build::NATION_VERSION_NEW);
    }
    if (want >= 2) {  // spans two frames
      EXPECT_EQ(got[1].substr(got[1].size() - 5), "spare");
    }
    if (want >= 3) {
      EXPECT_EQ(table_version(got[2]), 2);
    }
  }
  EXPECT_THROW(tables(file, 4), ZstdError);
}

TEST(LangDbTest, AMarkerIsAnyOccurrenceOfItsSixBytes) {
  const std::string inner = build::filler_table(1, "x" + build::marker() + "y");
  const std::vector<std::string> got = tables(build::frame(inner + tagged('z')), 3);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], build::table_header(1, 0) + "x");
  EXPECT_EQ(got[1], build::marker() + "y");
}

TEST(LangDbTest, AMarkerSplitAcrossFramesCounts) {
  const std::string content = tagged('a') + tagged('b') + tagged('c');
  const size_t split = tagged('a').size() + 3;  // inside the second marker
  const std::string file =
      build::frame(content.substr(0, split)) + build::frame(content.substr(split));
  EXPECT_EQ(tables(file, 2), (std::vector<std::string>{tagged('a'), tagged('b')}));
}

TEST(LangDbTest, AFrameLongerThanTheWindowGivesItsPartialOutput) {
  // Incompressible content: raw blocks, which decode as their bytes arrive.
  const std::string rest = noise(300000);
  const std::string big = build::frame(tagged('a') + rest, 1);
  const DecodeLimits limits{200000, size_t{1} << 30};
  ASSERT_GT(big.size(), limits.window);
  // The search for the next frame resumes right after the window, inside the
  // long frame's own bytes, and finds the frame after it.
  const std::string file = big + build::frame(tagged('b') + tagged('c'));
  const std::vector<std::string> got = tables(file, 2, limits);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].substr(0, 12), tagged('a').substr(0, 12));
  EXPECT_GT(got[0].size(), 100000u);           // what the window held
  EXPECT_LT(got[0].size(), rest.size() + 15);  // but not the whole frame
  EXPECT_EQ(rest.substr(0, got[0].size() - 15), got[0].substr(15));
  EXPECT_EQ(got[1], tagged('b'));
}

TEST(LangDbTest, DecodedOutputIsBounded) {
  // A small frame that decodes to a megabyte without a marker.
  const std::string bomb = build::frame(std::string(1 << 20, 'z'), 19);
  ASSERT_LT(bomb.size(), 1000u);
  try {
    tables(bomb + build::frame(tagged('a')), 1, DecodeLimits{64000000, 100000});
    FAIL();
  } catch (const LangDbError& e) {
    EXPECT_STREQ(e.what(), "the language database decodes to more than 100000 bytes");
  }
  EXPECT_EQ(tables(bomb + build::frame(tagged('a') + tagged('b')), 1).size(), 1u);
}

TEST(LangDbTest, DamagedFramesRaiseTheDecodersError) {
  std::string damaged = checked_frame(tagged('a') + tagged('b') + noise(5000));
  damaged[damaged.size() / 2] ^= 0x5A;
  damaged += build::frame(tagged('c'));
  try {
    tables(damaged, 1);
    FAIL();
  } catch (const ZstdError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("zstd decompress error: ", 0), 0u) << e.what();
  }
}

TEST(LangDbTest, TableVersion) {
  EXPECT_EQ(table_version(build::marker() + "\xAE\x0E"), 3758);
  EXPECT_EQ(table_version(build::table_header(3757, 9)), 3757);
  EXPECT_THROW(table_version(build::marker() + "\xAE"), TableReadError);
}

TEST(LangDbTest, DefaultPathLiesUnderTheHomeFolder) {
  EXPECT_EQ(default_path_for("/home/ana"),
            fs::path("/home/ana/.local/share/Steam/steamapps/common/Football Manager 27/shared/"
                     "data/database/db/2700/2700_fm/lang_db.dat"));
  EXPECT_EQ(default_path_for(nullptr), std::nullopt);
  EXPECT_EQ(default_path_for(""), std::nullopt);
}

class LangDbFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_langdb_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LangDbFileTest, ReadsTheFileAtAPath) {
  const fs::path file = dir_ / "lang_db.dat";
  std::ofstream(file, std::ios::binary) << build::frame(tagged('a') + tagged('b'));
  EXPECT_EQ(english_tables(file, 1), std::vector<std::string>{tagged('a')});
}

TEST_F(LangDbFileTest, AMissingOrUnreadableFileIsAnError) {
  const fs::path missing = dir_ / "lang_db.dat";
  try {
    english_tables(missing, 1);
    FAIL();
  } catch (const LangDbError& e) {
    EXPECT_EQ(std::string(e.what()), missing.string() + ": No such file or directory");
  }
  EXPECT_THROW(english_tables(dir_, 1), LangDbError);  // a folder
}

}  // namespace
}  // namespace qv::importer::gamedb_names
