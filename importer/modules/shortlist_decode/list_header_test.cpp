/*
 * Builds headers with the shared writer and feeds them to parse_list at a chosen offset. One test
 * compares the whole parsed struct and the returned offset. The other spoils, cuts or overgrows a
 * header in one place per case and checks which failure comes out: Bad with an exact text, or
 * Truncated.
 */
#include "importer/modules/shortlist_decode/list_header.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/shortlist_decode/scout_man_builder.hpp"

namespace qv::importer::shortlist_decode {
namespace {

namespace build = qv::testing::scout_man;
using build::Writer;

// Four different bytes, so a wrong byte order would show.
constexpr uint32_t HUMAN = 0x0102A0B0;

TEST(ListHeaderTest, ReadsEveryFieldInOrder) {
  build::Header h;
  h.marker = 7;
  h.type = 3;
  h.s30 = "";
  // 4096 bytes is the longest string accepted; the failure cases below have 4097 refused.
  h.s38 = std::string(4096, 'x');
  h.s40 = "forty";
  h.f48 = 0xFFFFFFFF;
  h.ffc = 9;
  h.rd8 = -1;
  h.ffd = 250;
  h.day = 0x0A05;
  h.year = 2027;
  h.name = "Targets";
  h.f100 = 1;
  h.f101 = 2;
  Writer w;
  // Filler on both sides shows that the parser honours its start offset and stops right after
  // f101, hence size minus 5 for filter_at.
  w.fill(3);
  build::header(w, HUMAN, h);
  w.fill(5);

  const auto [got, next] = parse_list(w.bytes(), 3);
  ShortlistHeader want;
  want.start = 3;
  want.marker = 7;
  want.human = HUMAN;
  want.type = 3;
  want.s38 = std::string(4096, 'x');
  want.s40 = "forty";
  want.f48 = 4294967295u;
  want.ffc = 9;
  want.rd8 = -1;
  want.ffd = 250;
  want.date = ShortlistDate{5, 5, 2027};
  want.name = "Targets";
  want.f100 = 1;
  want.f101 = 2;
  want.filter_at = w.size() - 5;
  EXPECT_EQ(got, want);
  EXPECT_EQ(next, got.filter_at);
}

// A header laid at offset `at`.
std::vector<uint8_t> header_at(size_t at, const build::Header& h = {}) {
  Writer w;
  w.fill(at);
  build::header(w, HUMAN, h);
  return w.bytes();
}

TEST(ListHeaderTest, FailuresNameWhatDoesNotFit) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t at;
    const char* bad;  // nothing: truncated
  };
  std::vector<uint8_t> marker5 = header_at(0x1F0A);
  marker5[0x1F0A] = 5;
  std::vector<uint8_t> no01 = header_at(2);
  // The 01 lies five bytes into the header, after the marker and the four id bytes.
  no01[2 + 5] = 0x02;
  build::Header long_name;
  long_name.name = std::string(4097, 'n');
  std::vector<uint8_t> cut = header_at(0);
  cut.resize(cut.size() - 1);  // f101 missing
  build::Header named;
  named.name = "abcdef";
  std::vector<uint8_t> name_cut = header_at(0, named);
  name_cut.resize(name_cut.size() - 2 - 3);  // three name bytes and f100, f101 gone

  // A header with empty strings is 39 bytes long, so a start of 400 lies far past its end.
  const Case cases[] = {
      {"marker 5", marker5, 0x1F0A, "list marker @1f0a"},
      {"no 01 after the id", no01, 2, "marker1"},
      {"name of 4097 bytes", header_at(1, long_name), 1, "strlen"},
      {"ends before f101", cut, 0, nullptr},
      {"name cut short: the read after it fails", name_cut, 0, nullptr},
      {"start past the end", header_at(0), 400, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bad) {
      try {
        parse_list(c.bytes, c.at);
        ADD_FAILURE() << "no failure";
      } catch (const Bad& e) {
        EXPECT_STREQ(e.what(), c.bad);
      }
    } else {
      EXPECT_THROW(parse_list(c.bytes, c.at), Truncated);
    }
  }
}

}  // namespace
}  // namespace qv::importer::shortlist_decode
