// Runs quorvane-shortlist-dump on sections laid out here and compares its
// output with the expected text.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "importer/modules/shortlist_decode/scout_man_builder.hpp"
#include "testing/run_tool.hpp"

namespace qv::importer::shortlist_decode {
namespace {

namespace build = qv::testing::scout_man;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path TOOL = fs::path(QV_BUILD_DIR) / "bin" / "quorvane-shortlist-dump";
constexpr uint32_t HUMAN = 1234;

class ShortlistDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string; dir_ is set
    // only once the folder exists.
    std::string pattern = (fs::temp_directory_path() / "qv_sldump_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  qv::testing::ToolRun dump(const std::vector<uint8_t>& section) {
    const fs::path file = dir_ / "scout_man.bin";
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the tool opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(section.data()),
               static_cast<std::streamsize>(section.size()));
    // The tool reads only its first argument; the second shows that an extra one changes nothing.
    return qv::testing::run_tool(TOOL, {file.string(), "ignored"});
  }

  fs::path dir_;
};

// The opening takes 19 bytes and the lead 8, so the first list starts at 27 (0x1b). Its header is
// 43 bytes, the gap 2, the tail 42 and the remainder 16, which puts the second list at 130 (0x82).
// That one adds 47 bytes of header, 15 of tail and 8 after it, giving 200.
TEST_F(ShortlistDumpTest, OneLinePerList) {
  build::List first;  // kind C, starts at 0x1b after a u32 999
  first.header = {6, 0, "", "", "", 7, 1, -5, 2, 0x0A05, 2026, "it's", 3, 4};
  first.gap = {build::FILL, '\t'};
  first.pairs = {{"abcd", 42}};
  first.entries = {{5, 10, 2026, 0, 0, 0, 0, 0}};
  // Stored as 00 00 E8 03 and followed by two zero bytes, so the last four bytes before the second
  // list are E8 03 00 00. The dump prints 999 as a number but 1000 as a dash.
  first.rest.f4 = 0x03E80000;  // the u32 before the next list reads 1000
  build::List second;          // kind A, type 2, a backslash in its name
  second.header.marker = 7;
  second.header.type = 2;
  second.header.s30 = "a";
  second.header.name = "Scouts\\";
  second.v98 = {7};
  second.kind = build::Kind::A;
  std::vector<uint8_t> lead(4, build::FILL);
  lead.insert(lead.end(), {0xE7, 0x03, 0x00, 0x00});  // 999
  const build::Section s = build::section(HUMAN, {first, second}, lead);
  ASSERT_EQ(s.bytes.size(), 200u);

  const qv::testing::ToolRun run = dump(s.bytes);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The printed filter is eight bytes from one past the header's end, so the first gap byte is
  // absent and the tab leads. The second list is kind A and has no remainder, hence None for n68
  // and f8.
  EXPECT_EQ(run.out,
            "human id 1234 0x4d2 lists 2 section 200\n"
            "  @ 0x1b type 0 prev_u32 999 filter b'\\t\\x01\\x01\\x00dcba' name b\"it's\" "
            "pairs [('abcd', 42)] entries 1 n50 0 v98 0 n68 0 f48 7 ffc 1 ffd 2 f100 3 f101 4 "
            "rd8 -5 date (5, 5, 2026) opaque False f8 0\n"
            "  @ 0x82 type 2 prev_u32 - filter b'\\x00\\x00\\x01\\x00\\x00\\x00\\x07\\x00' "
            "name b'Scouts\\\\' pairs [] entries 0 n50 0 v98 1 n68 None f48 0 ffc 0 ffd 0 "
            "f100 0 f101 0 rd8 0 date (0, 0, 0) opaque True f8 None\n");
}

// Text is put in single quotes unless it holds a single quote and no double quote. With both kinds
// present, single quotes stay outside and the inner one is escaped.
TEST_F(ShortlistDumpTest, QuotesAndEscapesInNamesAndTags) {
  build::List l;
  l.header.name = std::string("a\"b'c\r\n\x7f\xff", 9);
  l.pairs = {{"x'y\\", 1}, {"\"'zz", 2}};
  const qv::testing::ToolRun run = dump(build::section(HUMAN, {l}).bytes);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(" name b'a\"b\\'c\\r\\n\\x7f\\xff' "));
  EXPECT_THAT(run.out, HasSubstr(" pairs [(\"x'y\\\\\", 1), ('\"\\'zz', 2)] "));
}

// The decoy holds the id and 01 but after a 5, so it starts no list. Opening and decoy make 19 + 6
// = 25 bytes.
TEST_F(ShortlistDumpTest, NoListsPrintsTheSummaryOnly) {
  const qv::testing::ToolRun run = dump(build::section(HUMAN, {}, build::decoy(HUMAN)).bytes);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "human id 1234 0x4d2 lists 0 section 25\n");
}

TEST_F(ShortlistDumpTest, FailuresPrintNothingOnStandardOutput) {
  build::List broken;
  // One pair over MAX_PAIRS, so this list has no valid tail although the list before it parses.
  broken.pairs = std::vector<build::Pair>(17, {"abcd", 1});
  std::vector<uint8_t> no_marker = build::section(HUMAN, {build::List{}}).bytes;
  no_marker[0] = 0;

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  const fs::path walk_fails = dir_ / "walk_fails.bin";
  const fs::path marker_fails = dir_ / "marker_fails.bin";
  const auto write = [](const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write(walk_fails, build::section(HUMAN, {build::List{}, broken}).bytes);
  write(marker_fails, no_marker);
  const Case cases[] = {
      {"no argument", {}, "usage: quorvane-shortlist-dump"},
      {"missing file", {(dir_ / "none.bin").string()}, "No such file or directory"},
      {"a folder", {dir_.string()}, "not a regular file"},
      {"second list has no tail", {walk_fails.string()}, "Bad: no tail at "},
      {"no block marker", {marker_fails.string()}, "Bad: block marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qv::testing::ToolRun run = qv::testing::run_tool(TOOL, c.args);
    // A missing argument returns 2 and the other failures return 1, so the cases share only a
    // non-zero status.
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
}

}  // namespace
}  // namespace qv::importer::shortlist_decode
