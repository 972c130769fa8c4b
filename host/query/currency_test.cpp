// Display currencies: the strict reading of the meta text, what the page may
// choose from, the snapshot's list, and the game's own choice read from its
// preference file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/core/platform_paths.hpp"
#include "host/query/currency.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::currency {
namespace {

namespace fs = std::filesystem;

// Keeps order and duplicates, so the tests can check sorting and stability on names alone.
std::vector<std::string> names(const std::vector<Currency>& list) {
  std::vector<std::string> out;
  for (const Currency& c : list) out.push_back(c.name);
  return out;
}

// The names of a readable text; "unreadable" otherwise.
std::vector<std::string> read_names(std::string_view text) {
  std::optional<std::vector<Currency>> list = read_list(text);
  return list ? names(*list) : std::vector<std::string>{"unreadable"};
}

// No case uses a currency of this name, so the marker cannot be mistaken for a list that was read.
const std::vector<std::string> UNREADABLE = {"unreadable"};

// Goes through both element forms, the id's upper bound, wrong types, wrong element counts and
// text after the array. The empty array is readable and gives no names, unlike the empty text,
// which is not JSON.
TEST(CurrencyText, ReadsObjectsOrArraysOfFiveAndNothingElse) {
  const std::string euro = R"({"id":7,"name":"Euro","short":"EUR","symbol":"€","rate":1.16})";
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  // The second list element gives its keys out of order and repeats the unknown "x", which shows
  // that fields are found by name and that a repeat matters for the five fields only. Ids
  // 4294967295 and 4294967296 stand on either side of the 32-bit limit.
  const std::vector<Case> cases = {
      {"[]", {}},
      {" [ ] \n\t\r", {}},
      {"[" + euro + "]", {"Euro"}},
      {R"([[7, "Euro", "EUR", "€", 1.16], {"rate": 2, "symbol": "", "short": "D", "name": "Dollar", "id": 24, "extra": {"a": [1, {"b": null}]}, "x": 1, "x": 2}])",
       {"Euro", "Dollar"}},
      {R"([{"id":4294967295,"name":"Max","short":"M","symbol":"","rate":1}])", {"Max"}},
      // One bad element spoils the whole text.
      {"[" + euro + R"(, {"id":1,"name":"No rate","short":"N","symbol":""}])", UNREADABLE},
      {R"([{"id":7,"name":"Euro","name":"Euro","short":"EUR","symbol":"€","rate":1.16}])",
       UNREADABLE},
      {R"([{"id":7,"rate":1,"rate":2,"name":"Euro","short":"EUR","symbol":"€"}])", UNREADABLE},
      {R"([{"id":-1,"name":"A","short":"A","symbol":"","rate":1}])", UNREADABLE},
      {R"([{"id":4294967296,"name":"A","short":"A","symbol":"","rate":1}])", UNREADABLE},
      {R"([{"id":7.0,"name":"A","short":"A","symbol":"","rate":1}])", UNREADABLE},
      {R"([{"id":7,"name":null,"short":"A","symbol":"","rate":1}])", UNREADABLE},
      {R"([{"id":7,"name":"A","short":"A","symbol":"","rate":"1"}])", UNREADABLE},
      {R"([{"id":7,"name":"A","short":"A","symbol":[],"rate":1}])", UNREADABLE},
      {R"([[7, "Euro", "EUR", "€"]])", UNREADABLE},
      {R"([[7, "Euro", "EUR", "€", 1.16, 0]])", UNREADABLE},
      {R"([[7, "Euro", "EUR", "€", [1.16]]])", UNREADABLE},
      {"[" + euro + "] x", UNREADABLE},
      {"[][]", UNREADABLE},
      {"[1]", UNREADABLE},
      {"{}", UNREADABLE},
      {"[" + euro + ",]", UNREADABLE},
      {"", UNREADABLE},
      {R"([{"id":7,"name":"A","short":"A","symbol":"","rate":1e400}])", UNREADABLE},
  };
  for (const Case& c : cases) EXPECT_EQ(read_names(c.text), c.expected) << c.text;

  // The table above compares names only; this checks that each position of a list element lands in
  // its own field.
  const std::optional<std::vector<Currency>> five = read_list(R"([[7, "Euro", "EUR", "€", 1.5]])");
  ASSERT_TRUE(five && five->size() == 1);
  const Currency& e = five->front();
  EXPECT_EQ(std::tie(e.id, e.name, e.short_name, e.symbol, e.rate),
            std::make_tuple(7u, std::string("Euro"), std::string("EUR"), std::string("€"), 1.5));
}

TEST(UsableCurrencies, PositiveRatesAndNamesThePoundOnceSortedByBytes) {
  // Id 1 differs from the built-in pound's 86, so a test can tell a record it passed in from the
  // one usable() adds.
  const auto c = [](std::string name, double rate) { return Currency{1, name, "s", "", rate}; };
  EXPECT_EQ(to_json(usable({})).dump(),
            R"([{"id":86,"name":"United Kingdom Pound","short":"Pound","symbol":"£","rate":1.0}])");
  EXPECT_EQ(pound().symbol, "\xC2\xA3");

  // A pound with a usable rate is kept as given: rate 1.25 and id 1 survive, and no second pound
  // is added.
  std::vector<Currency> own = usable({c("United Kingdom Pound", 1.25), c("Euro", 1.1)});
  EXPECT_EQ(names(own), (std::vector<std::string>{"Euro", "United Kingdom Pound"}));
  EXPECT_EQ(own[1].rate, 1.25);
  EXPECT_EQ(own[1].id, 1u);

  // Each record fails one condition: a rate of zero, a negative rate, or a name that is blank,
  // including one made of the Unicode spaces U+3000 and U+00A0. With all of them gone, the pound
  // is added.
  EXPECT_EQ(names(usable({c("Zero", 0.0), c("Negative", -2.0), c(" \t ", 1.0),
                          c("\u3000\u00A0", 1.0), c("", 1.0)})),
            std::vector<std::string>{"United Kingdom Pound"});
  // The rate 0 removes the given pound before the search for one, so the built-in record takes its
  // place.
  std::vector<Currency> replaced = usable({c("United Kingdom Pound", 0.0), c("Euro", 1.1)});
  EXPECT_EQ(names(replaced), (std::vector<std::string>{"Euro", "United Kingdom Pound"}));
  EXPECT_EQ(replaced[1].id, 86u);

  // The leading space of " Euro" is kept and sorts first (0x20), "Eur" comes before the longer
  // "Euro", and capital "U" (0x55) before small "e" (0x65). The rates 2 and 3 tell the two equal
  // names apart.
  std::vector<Currency> sorted =
      usable({c("euro", 1), c(" Euro", 1), c("Euro", 2), c("Eur", 1), c("Éuro", 1), c("Euro", 3)});
  EXPECT_EQ(names(sorted), (std::vector<std::string>{" Euro", "Eur", "Euro", "Euro",
                                                     "United Kingdom Pound", "euro", "Éuro"}));
  EXPECT_EQ(sorted[2].rate, 2.0);  // equal names keep their order
  EXPECT_EQ(sorted[3].rate, 3.0);
}

TEST(CurrencyList, TheSnapshotsMetaCurrenciesOrThePoundAlone) {
  qv::testing::SnapshotFixture fx(":memory:");
  qv::sqlite::Connection db = fx.release();
  EXPECT_EQ(names(*list(db)), std::vector<std::string>{"United Kingdom Pound"});

  qv::testing::SnapshotFixture with(":memory:");
  // The dollar's rate of 0.0 makes it unusable, so only the euro is left beside the added pound.
  with.currencies({{7, "European Euro", "Euro", "€", 1.16}, {24, "Dollar", "USD", "$", 0.0}});
  qv::sqlite::Connection listed = with.release();
  EXPECT_EQ(names(*list(listed)),
            (std::vector<std::string>{"European Euro", "United Kingdom Pound"}));

  // Malformed JSON, a value that is no array, and NULL: the row is there each time, but gives no
  // list.
  for (const char* value : {"'[{]'", "42", "NULL"}) {
    listed.exec(std::string("UPDATE meta SET value = ") + value + " WHERE key = 'currencies'");
    EXPECT_EQ(names(*list(listed)), std::vector<std::string>{"United Kingdom Pound"}) << value;
  }
  // Without the table the query itself fails, which must come out as an error and not as the pound
  // alone.
  listed.exec("DROP TABLE meta");
  EXPECT_EQ(list(listed).error().code(), "DATABASE");
}

// A home folder of the test's own holding the game's preference file.
class PreferenceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests running at the same time out of each other's
    // folders.
    home_ = fs::temp_directory_path() /
            ("qv-fm-currency-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    file_ = platform_paths::currency_preferences_file(home_);
    // An ofstream creates the file but not its folders, so they must exist before write() is
    // called.
    fs::create_directories(file_.parent_path());
  }
  void TearDown() override { fs::remove_all(home_); }

  void write(const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // choice() reads it. Truncation leaves no tail of a longer earlier text.
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes;
  }
  // HOME comes from an environment built here, so the real home folder of whoever runs the tests
  // is not read.
  std::string choice() { return to_json(fm_currency(env_from({{"HOME", home_.string()}}))).dump(); }
  static std::string with_value(const std::string& value) {
    return "<record>\n<string id=\"value\" value=\"" + value + "\"/>\n</record>\n";
  }

  fs::path home_;
  fs::path file_;
};

constexpr std::string_view NEITHER = R"({"value":null,"name":null})";

TEST_F(PreferenceFile, TheValueAndItsNameOrBothNull) {
  struct Case {
    std::string value, expected;
  };
  for (const Case& c : {
           Case{" 7 ", R"({"value":7,"name":"European Euro"})"},
           Case{"+24", R"({"value":24,"name":"United States Dollar"})"},
           Case{"0", R"({"value":0,"name":"United Kingdom Pound"})"},
           Case{"31", R"({"value":31,"name":null})"},
           Case{"4294967295", R"({"value":4294967295,"name":null})"},
           Case{"\u00A07\u3000", R"({"value":7,"name":"European Euro"})"},
           Case{"-1", std::string(NEITHER)},
           Case{"4294967296", std::string(NEITHER)},
           Case{"", std::string(NEITHER)},
           Case{"+", std::string(NEITHER)},
           Case{"++7", std::string(NEITHER)},
           Case{"7a", std::string(NEITHER)},
           Case{"0x7", std::string(NEITHER)},
       }) {
    write(with_value(c.value));
    EXPECT_EQ(choice(), c.expected) << c.value;
  }

  // The value attribute is looked for from the first id="value" on.
  write("<a value=\"3\"/><b id=\"value\" x=\"1\" value=\"24\"/><c id=\"value\" value=\"7\"/>");
  // The 3 stands before the first id="value" and the 7 belongs to a later one, so 24 is the
  // answer.
  EXPECT_EQ(choice(), R"({"value":24,"name":"United States Dollar"})");
  // The third text has the id, but after it only a single-quoted value, which the search does not
  // match. The last holds a readable 7, yet its lone lead byte makes the whole text invalid.
  for (const std::string& text : {
           std::string("<string id=\"value\" value=\"7/>"),  // no closing quote
           std::string("<string id=\"currency\" value=\"7\"/>"),
           std::string("<string id=\"value\"/> value='7'"),
           with_value("7") + "\xC3",  // not UTF-8
       }) {
    write(text);
    EXPECT_EQ(choice(), NEITHER) << text;
  }
}

TEST_F(PreferenceFile, FilesOfAtMost4095BytesAreRead) {
  // The value stands at the front and the padding is spaces after it, so the size alone decides
  // between the two results.
  const std::string base = with_value("7");
  write(base + std::string(4095 - base.size(), ' '));
  ASSERT_EQ(fs::file_size(file_), 4095u);
  EXPECT_EQ(choice(), R"({"value":7,"name":"European Euro"})");
  write(base + std::string(4096 - base.size(), ' '));
  EXPECT_EQ(choice(), NEITHER);

  // The missing file comes first; it is then written back, so that the last check fails for want
  // of HOME and not of the file.
  fs::remove(file_);
  EXPECT_EQ(choice(), NEITHER);
  write(base);
  EXPECT_EQ(to_json(fm_currency(env_from({}))).dump(), NEITHER);  // HOME unset
}

}  // namespace
}  // namespace qv::host::currency
