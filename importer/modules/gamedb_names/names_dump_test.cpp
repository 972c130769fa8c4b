// Runs quorvane-names-dump on language databases laid out here and compares
// its one line with the expected text.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "importer/modules/gamedb_names/lang_db_builder.hpp"
#include "testing/run_tool.hpp"

namespace qv::importer::gamedb_names {
namespace {

namespace build = qv::testing::lang_db;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path TOOL = fs::path(QV_BUILD_DIR) / "bin" / "quorvane-names-dump";
const std::string UNDER_HOME =
    ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/"
    "2700_fm/lang_db.dat";

// Nation 765 is the sample whose fields are printed; nation 12 only adds to the count.
const std::vector<build::Nation> NATIONS = {
    {765, "Spain", "Spain", "ESP", "Spanish", "La Roja"},
    {12, "Côte d'Ivoire", "Ivory Coast", "CIV", "Ivorian", "Les Éléphants"},
};
const std::vector<build::Competition> COMPS = {{1, "Major League Soccer", "MLS", "MLS"},
                                               {7, "Liga", "Liga", "LL"}};

// Gives each test a directory of its own, so files written by one test cannot be read by another.
class NamesDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_namesdump_XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so pattern holds the real directory name
    // only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& bytes, const fs::path& relative = "lang_db.dat") {
    const fs::path file = dir_ / relative;
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so all bytes are in the
    // file before the tool opens it. Writing to the same path again replaces the old content.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  fs::path dir_;
};

TEST_F(NamesDumpTest, OneSummaryLineForBothNationVersions) {
  // The leading 2 counts COMPS. The records end at byte 85 of a 90-byte table, so the two numbers
  // differ and a swap of them would show.
  const std::string comp_part = " 2 comp-end 85 90 765= ";
  const std::string first =
      " first {'name': 'Major League Soccer', 'short': 'MLS', 'abbr': 'MLS'}\n";
  struct Case {
    uint16_t version;
    std::string nation;
  };
  // Both versions are built from the same NATIONS, nickname included; only the new one may print
  // the 'nickname' key.
  const Case cases[] = {
      {build::NATION_VERSION_NEW,
       "{'name': 'Spain', 'short': 'Spain', 'abbr': 'ESP', 'adjective': 'Spanish', "
       "'nickname': 'La Roja'}"},
      {build::NATION_VERSION_OLD,
       "{'name': 'Spain', 'short': 'Spain', 'abbr': 'ESP', 'adjective': 'Spanish'}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const fs::path file = write(build::typical_file(c.version, NATIONS, COMPS));
    // The tool reads its first argument only, so the second must change nothing.
    const qv::testing::ToolRun run = qv::testing::run_tool(TOOL, {file.string(), "ignored"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The "2" in front is the nation count, giving "2 2 comp-end 85 90 765= " before the records.
    EXPECT_EQ(run.out, "2" + comp_part + c.nation + first);
  }
}

// The tables hold nation 12 and competition 2 only, so both sample look-ups miss while the counts
// are still 1 and 1.
TEST_F(NamesDumpTest, MissingSampleRecordsPrintNone) {
  // A table counts as complete only when another follows it, so the filler table is what completes
  // the competition table.
  const std::string content =
      build::nation_table(3758, {{12, "Côte d'Ivoire", "", "", "", "Nick\\"}}) +
      build::competition_table(1, {{2, "Liga", "", ""}}) + build::filler_table();
  const fs::path file = write(build::frame(content));
  const qv::testing::ToolRun run = qv::testing::run_tool(TOOL, {file.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  // Here nothing follows the competition records, so their end equals the table's length, 35.
  EXPECT_EQ(run.out, "1 1 comp-end 35 35 765= None first None\n");
}

TEST_F(NamesDumpTest, WithoutAnArgumentTheGamesOwnFileIsRead) {
  // UNDER_HOME has to stay relative: joining an absolute path with / would drop "home" and leave
  // the test directory.
  write(build::typical_file(3758, NATIONS, COMPS), "home" / fs::path(UNDER_HOME));
  const qv::testing::ToolRun run =
      qv::testing::run_tool(TOOL, {}, {{"HOME", (dir_ / "home").string()}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("2 2 comp-end 85 90 765= {'name': 'Spain'"));
}

// Covers failures at different depths: too few tables, a frame that does not decompress, a table
// of the wrong length, and no file or no home directory to read from. Standard output must stay
// empty in each.
TEST_F(NamesDumpTest, FailuresPrintNothingOnStandardOutput) {
  const std::string nat = build::nation_table(3758, NATIONS);
  const std::string comp = build::competition_table(1, COMPS);
  struct Case {
    const char* what;
    std::string file;  // written unless empty
    std::map<std::string, std::optional<std::string>> env;
    std::string err;
  };
  // The err texts are fragments, matched anywhere in standard error. The first is raised by
  // names_dump_line itself, which counts 1 table where it needs 2.
  const Case cases[] = {
      {"two markers: no second table", build::frame(nat + comp), {}, "holds 1 complete tables"},
      {"three markers, then a corrupt frame",
       build::frame(nat + comp + build::filler_table()) + build::corrupt_frame(),
       {},
       "ZstdError: zstd decompress error"},
      {"nation table with a spare byte",
       build::frame(nat + "x" + comp + build::filler_table() + build::filler_table()),
       {},
       "TableLengthError: ("},
      {"no file", "", {}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "case.dat";
    // The cases share one path. Without this the "no file" case would read the file of the case
    // before it.
    fs::remove(file);
    if (!c.file.empty()) write(c.file, "case.dat");
    const qv::testing::ToolRun run = qv::testing::run_tool(TOOL, {file.string()}, c.env);
    EXPECT_NE(run.status, 0);
    // A process cannot exit with -1, so that value would not be a failure the tool reported
    // itself.
    EXPECT_NE(run.status, -1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
  // The nullopt entry stands for HOME being unset and "" for HOME being set but empty; both must
  // end in the same message.
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(home ? "HOME empty" : "HOME unset");
    const qv::testing::ToolRun run = qv::testing::run_tool(TOOL, {}, {{"HOME", home}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("HOME is not set"));
  }
}

}  // namespace
}  // namespace qv::importer::gamedb_names
