/*
 * Checks the parser's results and its exact output texts. The tables of command lines go through
 * parse(), which returns an exit request as a value, so help and errors can be compared without
 * ending the test process. Expected texts are built from the USAGE and HELP constants, so a change
 * to the option table or the line wrapping has to be made there too.
 */
#include "importer/worker/cli.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer::cli {
namespace {

// On one line this would take 99 columns, over the limit of 78. The second line is indented by 23:
// "usage: ", the 15 characters of the program name and a space.
const std::string USAGE =
    "usage: quorvane_import [-h] [--save SAVE] [--out OUT]\n"
    "                       [--source-sha256 SOURCE_SHA256] [--self-test]\n";

// Built from USAGE, which must stay above it: within one file such constants are initialized in
// order of definition. Help texts start at column 24, and options without one end after their
// invocation.
const std::string HELP = USAGE +
                         "\n"
                         "options:\n"
                         "  -h, --help            show this help message and exit\n"
                         "  --save SAVE\n"
                         "  --out OUT\n"
                         "  --source-sha256 SOURCE_SHA256\n"
                         "  --self-test           check the runtime and helpers, then exit\n";

TEST(CliTest, UsageAndHelpText) {
  EXPECT_EQ(usage(), USAGE);
  EXPECT_EQ(help_text(), HELP);
  const ExitRequest e = error("--save and --out are required");
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, USAGE + "quorvane_import: error: --save and --out are required\n");
  EXPECT_EQ(e.status, 2);
}

TEST(CliTest, ParsesOptions) {
  // `want` lists save, out, source_sha256 and self_test in that order. {} means the option was not
  // given, while S("") means it was given an empty value.
  struct Case {
    std::vector<std::string> args;
    Arguments want;
  };
  using S = std::optional<std::string>;
  // 4 + 56 + 4 = 64 digits, with both letter cases, so a valid digest in mixed case must be
  // accepted and stored unchanged.
  const std::string digest = "00ff" + std::string(56, 'a') + "09AF";
  const std::vector<Case> cases = {
      {{}, {}},
      {{"--save", "s.fm", "--out", "o.db", "--source-sha256", digest},
       {S("s.fm"), S("o.db"), S(digest), false}},
      {{"--save=s.fm", "--out=", "--self-test"}, {S("s.fm"), S(""), {}, true}},
      {{"--save=a=b"}, {S("a=b"), {}, {}, false}},
      // Unambiguous prefixes of long options.
      {{"--sa", "x", "--o=y", "--so", digest, "--se"}, {S("x"), S("y"), S(digest), true}},
      // The last of repeated options wins.
      {{"--save", "x", "--save", "y", "--self-test", "--self-test"}, {S("y"), {}, {}, true}},
      // Values that only look like options: negative numbers, "-", texts with spaces.
      {{"--save", "-5", "--out", "-"}, {S("-5"), S("-"), {}, false}},
      {{"--save", "-.5", "--out", "-x y"}, {S("-.5"), S("-x y"), {}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult result = parse(c.args);
    // Stops here on an exit request; std::get would otherwise throw and hide which case failed.
    ASSERT_TRUE(std::holds_alternative<Arguments>(result));
    const Arguments& got = std::get<Arguments>(result);
    EXPECT_EQ(got.save, c.want.save);
    EXPECT_EQ(got.out, c.want.out);
    EXPECT_EQ(got.source_sha256, c.want.source_sha256);
    EXPECT_EQ(got.self_test, c.want.self_test);
  }
}

// "--bogus" before "-h" does not matter, because unrecognized arguments are reported only after
// the whole walk. "--save" after "-h" lacks its value, but the walk has already returned.
TEST(CliTest, HelpEndsParsingWhenReached) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"--he"}, {"-hh"}, {"--bogus", "-h"}, {"-h", "--save"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParseResult result = parse(args);
    ASSERT_TRUE(std::holds_alternative<ExitRequest>(result));
    const ExitRequest& e = std::get<ExitRequest>(result);
    EXPECT_EQ(e.out, HELP);
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(e.status, 0);
  }
}

// Several cases fix which error wins when a line has more than one: an ambiguous prefix comes
// first, then a missing value or a misused switch, then unrecognized arguments. "--bogus --save"
// therefore reports --save.
TEST(CliTest, ErrorsGiveUsageAndMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // "-1e3" is not read as a negative number, so it cannot be a value and the digest check is not
  // reached. The 64 bytes of 0xff have the right length, so only the character check can refuse
  // them. "--self-test=" counts as having an argument, though an empty one.
  const std::vector<Case> cases = {
      {{"--bogus"}, "unrecognized arguments: --bogus"},
      {{"--bogus=1", "x", "--save", "s"}, "unrecognized arguments: --bogus=1 x"},
      {{"a", "--save", "x", "b"}, "unrecognized arguments: a b"},
      {{"-x"}, "unrecognized arguments: -x"},
      {{"-5"}, "unrecognized arguments: -5"},
      {{"--SAVE", "x"}, "unrecognized arguments: --SAVE x"},
      // After "--" nothing is an option, and the marker is kept in the message.
      {{"--save", "x", "--", "--out", "y"}, "unrecognized arguments: -- --out y"},
      {{"--save"}, "argument --save: expected one argument"},
      {{"--save", "--out", "x"}, "argument --save: expected one argument"},
      {{"--out", "-x"}, "argument --out: expected one argument"},
      {{"--save", "--"}, "argument --save: expected one argument"},
      {{"--source-sha256", "-1e3"}, "argument --source-sha256: expected one argument"},
      // The digest is 64 hexadecimal digits, nothing else.
      {{"--source-sha256", "ab12"}, "argument --source-sha256: expected 64 hexadecimal digits"},
      {{"--source-sha256", std::string(63, 'a')},
       "argument --source-sha256: expected 64 hexadecimal digits"},
      {{"--source-sha256", std::string(65, 'a')},
       "argument --source-sha256: expected 64 hexadecimal digits"},
      {{"--source-sha256", std::string(63, 'a') + "g"},
       "argument --source-sha256: expected 64 hexadecimal digits"},
      {{"--source-sha256", std::string(64, '\xff')},
       "argument --source-sha256: expected 64 hexadecimal digits"},
      {{"--source-sha256="}, "argument --source-sha256: expected 64 hexadecimal digits"},
      {{"--bogus", "--save"}, "argument --save: expected one argument"},
      {{"--s", "x"}, "ambiguous option: --s could match --save, --source-sha256, --self-test"},
      // Ambiguity is found before any option acts, even help.
      {{"-h", "--s"}, "ambiguous option: --s could match --save, --source-sha256, --self-test"},
      {{"--self-test=1"}, "argument --self-test: ignored explicit argument '1'"},
      {{"--self-test="}, "argument --self-test: ignored explicit argument ''"},
      {{"-hx"}, "argument -h/--help: ignored explicit argument 'x'"},
      {{"-h="}, "argument -h/--help: ignored explicit argument ''"},
      {{"--help=it's"}, "argument -h/--help: ignored explicit argument \"it's\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult result = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ExitRequest>(result));
    const ExitRequest& e = std::get<ExitRequest>(result);
    EXPECT_EQ(e.out, "");
    // `message` holds only the parser's own words; the usage and the program name are added here,
    // as error() does.
    EXPECT_EQ(e.err, USAGE + "quorvane_import: error: " + c.message + "\n");
    EXPECT_EQ(e.status, 2);
  }
}

}  // namespace
}  // namespace qv::importer::cli
