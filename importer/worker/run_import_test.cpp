// Runs the built worker as the host does: as a process, reading its standard
// output, standard error and exit status.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/run_tool.hpp"

namespace {

namespace fs = std::filesystem;

// Help prints this on standard output and a bad command line on standard error. The program name
// in it is fixed text, not the name of the file that was started.
const std::string USAGE =
    "usage: quorvane_import [-h] [--save SAVE] [--out OUT]\n"
    "                       [--source-sha256 SOURCE_SHA256] [--self-test]\n";

// run() fills this by position, so the order out, err, status matters: swapping the two strings
// would still compile.
struct Outcome {
  std::string out, err;
  int status = -1;
};

class RunImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_run_import_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(const fs::path& program, const std::vector<std::string>& args) {
    qv::testing::ToolRun tool = qv::testing::run_tool(program, args);
    return {std::move(tool.out), std::move(tool.err), tool.status};
  }

  fs::path dir_;
};

// Asking for help is no error: status 0, and nothing on standard error.
TEST_F(RunImportTest, HelpPrintsUsageAndOptions) {
  const Outcome o = run(QV_RUN_IMPORT, {"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, USAGE +
                       "\n"
                       "options:\n"
                       "  -h, --help            show this help message and exit\n"
                       "  --save SAVE\n"
                       "  --out OUT\n"
                       "  --source-sha256 SOURCE_SHA256\n"
                       "  --self-test           check the runtime and helpers, then exit\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(RunImportTest, BadCommandLinesEndWithUsageAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // An empty value and an absent option end in the same message, while an option with no value
  // after it has a message of its own.
  const std::vector<Case> cases = {
      {{"--bogus"}, "unrecognized arguments: --bogus"},
      {{"--save"}, "argument --save: expected one argument"},
      {{"--save", "x", "--out", ""}, "--save and --out are required"},
      {{"--out", "y"}, "--save and --out are required"},
      {{}, "--save and --out are required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome o = run(QV_RUN_IMPORT, c.args);
    EXPECT_EQ(o.status, 2);
    // Standard output is the host's event stream, so a usage error must leave it empty.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, USAGE + "quorvane_import: error: " + c.message + "\n");
  }
}

// The search covers the program's own folder and the one above it. With the copy in a/b, both lie
// inside dir_, so nothing installed elsewhere can satisfy it.
TEST_F(RunImportTest, SelfTestWithoutTheReaderPackageFails) {
  // A copy of the install tree without gamesave.so; --save and --out are
  // not looked at in this mode.
  const fs::path here = dir_ / "a" / "b";
  fs::create_directories(here);
  fs::copy_file(QV_RUN_IMPORT, here / "run_import");
  fs::copy_file(QV_COMMON_LIBRARY, here / fs::path(QV_COMMON_LIBRARY).filename());
  const Outcome o = run(here / "run_import", {"--self-test", "--save", "x", "--out", ""});
  // The message names resolved paths, so the expected text needs them too; otherwise a temporary
  // folder reached through a symbolic link would break the comparison.
  const fs::path real_here = fs::canonical(here);
  // A failed check gives status 1, not the 2 of a usage error, even though the empty --out would
  // be one in an import.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "{\"type\": \"self-test\", \"ok\": false, \"error\": \"ModuleLoadError: No module "
            "named 'gamesave' (gamesave.so not found in " +
                real_here.string() + ", " + real_here.parent_path().string() + ")\"}\n");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(fs::exists(here / "x"));
}

}  // namespace
