/*
 * Pins the failure line from its smallest piece upwards: file tags, then the list of code
 * locations, then whole messages. Tags are compared with fixed digits in a few places; elsewhere
 * the expected reference is computed from a captured source_location, so moving code within this
 * file breaks nothing. Tests that build whole messages use a fixture that fixes HOME, because the
 * result depends on that variable.
 */
#include "importer/runtime/failure_message.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

#include "common/error.hpp"

namespace qv::importer {
namespace {

// Goes through frame_name itself, so comparisons using it check order, line numbers and
// separators, not the tag's digits.
std::string at(const std::source_location& where) {
  return frame_name(where.file_name()) + ":" + std::to_string(where.line());
}

// Sets HOME for one test and puts the old value back.
class HomeTest : public ::testing::Test {
 protected:
  // If HOME was not set, `saved_` stays nullopt and TearDown removes the variable again.
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_ = home;
    set_home("/home/ann");
  }
  void TearDown() override { set_home(saved_); }
  // nullopt removes HOME, while an empty string sets it to empty text; home_folder has a separate
  // check for each.
  static void set_home(const std::optional<std::string>& home) {
    if (home)
      setenv("HOME", home->c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(FrameName, TagsThePackagePathOrTheBareFileName) {
  struct Case {
    const char* filename;
    const char* tag;  // first digits of the SHA-1 of the kept part
  };
  // The last row hashes empty input, whose SHA-1 begins with da39; an empty file name still gets a
  // tag.
  const Case cases[] = {
      {"/usr/lib/python3/site-packages/pkg/mod.py", "b655"},  // "pkg/mod.py"
      {"/home/x/venv/lib/site-packages/pkg/mod.py", "b655"},  // differs before the marker only
      {"C:\\Py\\Lib\\site-packages\\pkg\\mod.py", "b655"},    // backslashes count as "/"
      {"/a/site-packages/b/site-packages/c.py", "eb00"},      // "b/site-packages/c.py"
      {"/work/main/importer/worker/run.cpp", "7831"},         // "run.cpp"
      {"/elsewhere/run.cpp", "7831"},                         // same bare name, same tag
      {"src\\run.cpp", "7831"},
      {"run.cpp", "7831"},
      {"", "da39"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_name(c.filename), c.tag) << c.filename;
}

// Filled in by the functions below as they run and read by the test, which cannot know their line
// numbers otherwise.
std::source_location raise_point, middle_point;

[[noreturn]] void raise_two_deep() {
  raise_point = std::source_location::current();
  // Passing the stored location makes the error carry exactly the line the test will look for, not
  // that of the throw.
  throw ValueError("deep failure", raise_point);
}

void pass_through_middle() {
  try {
    raise_two_deep();
  } catch (NamedError& error) {
    middle_point = std::source_location::current();
    error.passed_through(middle_point);
    // A bare throw passes on the same object, still a ValueError and with the added location;
    // throwing `error` by name would copy it as a plain NamedError.
    throw;
  }
}

TEST(FailureWhere, ListsTheRaisePointFirstThenTheCatchers) {
  std::source_location catch_point;
  try {
    pass_through_middle();
    FAIL() << "no error";
  } catch (ValueError& error) {
    catch_point = std::source_location::current();
    error.passed_through(catch_point);
    EXPECT_EQ(failure_where(error),
              at(raise_point) + " " + at(middle_point) + " " + at(catch_point));
  }
  // Tags follow this program's own file names.
  EXPECT_EQ(frame_name(catch_point.file_name()), "d8f4");
}

// Each location is captured on a line of its own, so that the six differ in line number and a
// wrong order or choice shows.
TEST(FailureWhere, KeepsOnlyTheInnermostLocations) {
  auto l0 = std::source_location::current();
  auto l1 = std::source_location::current();
  auto l2 = std::source_location::current();
  auto l3 = std::source_location::current();
  auto l4 = std::source_location::current();
  auto l5 = std::source_location::current();
  ValueError error("six deep", l0);
  // The constructor took l0 as the raise point; these follow from the inside outwards, as if the
  // error had passed five catchers.
  for (const auto& l : {l1, l2, l3, l4, l5}) error.passed_through(l);

  EXPECT_EQ(failure_where(error), at(l0) + " " + at(l1) + " " + at(l2) + " " + at(l3));
  EXPECT_EQ(failure_where(error, 1), at(l0));
  // Asking for more frames than there are gives all six, because the count is capped at the list's
  // size.
  EXPECT_EQ(failure_where(error, 10),
            at(l0) + " " + at(l1) + " " + at(l2) + " " + at(l3) + " " + at(l4) + " " + at(l5));
  EXPECT_EQ(failure_where(error, 0), "");
  EXPECT_EQ(failure_where(std::runtime_error("foreign")), "");
}

TEST_F(HomeTest, MessageShapes) {
  // One location serves all the named cases, so a single `ref` text fits each expectation.
  const auto raised = std::source_location::current();
  const std::string ref = "ref " + at(raised);
  struct Case {
    bool named;  // a project error raised at `raised`, else a foreign std::exception
    std::string text;
    std::optional<std::string> build;
    std::string expected;
  };
  // A text whose first line is empty falls back to the class name: "ValueError" for the project's
  // error, "Exception" for std::runtime_error. An empty build is left out just like a missing one,
  // and the stray byte ff in a build becomes U+FFFD.
  const Case cases[] = {
      {false, "disk full", std::nullopt, "disk full"},
      {false, "disk full", "", "disk full"},
      {false, "disk full", "27.1.0", "disk full (FM 27.1.0)"},
      {true, "bad save", std::nullopt, "bad save (" + ref + ")"},
      {true, "bad save", "", "bad save (" + ref + ")"},
      {true, "bad save", "27.1.0", "bad save (" + ref + "; FM 27.1.0)"},
      {true, "first line\nsecond line", std::nullopt, "first line (" + ref + ")"},
      {true, "\nonly a second line", std::nullopt, "ValueError (" + ref + ")"},
      {false, "", std::nullopt, "Exception"},
      {false, "\n", "27", "Exception (FM 27)"},
      {false, "build bytes", std::string("27\xff"), "build bytes (FM 27\xef\xbf\xbd)"},
  };
  for (const auto& c : cases) {
    std::string got = c.named ? failure_message(ValueError(c.text, raised), c.build)
                              : failure_message(std::runtime_error(c.text), c.build);
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST_F(HomeTest, FirstLineIsCutToCharactersThenHomeIsReplaced) {
  // Leaves room for five characters before the cut at 240, so "/home/ann/save.fm" is reduced to
  // "/home", too short to match the home folder.
  const std::string x235(235, 'x');
  struct Case {
    std::string text;
    std::string expected;
  };
  std::string e300, e240;
  // Each of these characters takes two bytes: 600 bytes go in and 480 must come out. A cut counted
  // in bytes would keep only 120 characters.
  for (int i = 0; i < 300; ++i) e300 += "\xc3\xa9";
  for (int i = 0; i < 240; ++i) e240 += "\xc3\xa9";
  // In the rows with 239 letters, the incomplete sequence e2 82 becomes one U+FFFD and fills place
  // 240, while the complete e2 82 ac stays whole there. The replacement ignores folder boundaries,
  // so "/home/anna" turns into "~a".
  const Case cases[] = {
      {std::string(300, 'y'), std::string(240, 'y')},
      {e300, e240},  // counts characters, not bytes
      // The home folder straddling the cut is left as it stands.
      {x235 + "/home/ann/save.fm", x235 + "/home"},
      {x235 + "/h/home/ann", x235 + "/h/ho"},
      // Invalid bytes become U+FFFD before the cut, which never splits a sequence.
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {std::string(239, 'z') + "\xe2\x82" + "tail", std::string(239, 'z') + "\xef\xbf\xbd"},
      {std::string(239, 'z') + "\xe2\x82\xac" + "tail", std::string(239, 'z') + "\xe2\x82\xac"},
      // Plain text replacement, everywhere in the line.
      {"cannot open /home/ann/saves/a.fm", "cannot open ~/saves/a.fm"},
      {"/home/anna/x and /home/ann", "~a/x and ~"},
      {"/home/an is not the home folder", "/home/an is not the home folder"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_message(std::runtime_error(c.text)), c.expected) << c.text;
}

TEST_F(HomeTest, EmptyRootOrMissingHomeIsLeftAlone) {
  struct Case {
    std::optional<std::string> home;
    std::string text;
    std::string expected;
  };
  // A HOME ending in a slash takes that slash with it, giving "~x". The lone byte bd is the last
  // byte of U+FFFD (ef bf bd), so without the UTF-8 check it would match inside that character and
  // split it.
  const Case cases[] = {
      {"/", "/tmp/x", "/tmp/x"},
      {"", "/tmp/x", "/tmp/x"},
      {std::nullopt, "/home/ann/x", "/home/ann/x"},
      {"/home/ann/", "/home/ann/x", "~x"},
      {"/h\xff", "/h\xff/x", "/h\xef\xbf\xbd/x"},  // not UTF-8: never matches inside a character
      {"\xbd", "/h\xef\xbf\xbd/x", "/h\xef\xbf\xbd/x"},
  };
  for (const auto& c : cases) {
    // Overrides the fixture's "/home/ann" for one row; TearDown still restores the value from
    // before the test.
    set_home(c.home);
    EXPECT_EQ(failure_message(std::runtime_error(c.text)), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace qv::importer
