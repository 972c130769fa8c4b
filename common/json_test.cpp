/*
 * Pins the exact JSON text for reals, strings, nested values and keys, and checks Map lookup and
 * the accessors of Value. The expected strings must match in full, so a change in spacing, escape
 * case or number form shows up here.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/error.hpp"

namespace qv::json {
namespace {

// Rows on both sides of the limits fix where the notation changes: 0.0001 and 1e15 stay plain,
// 1e-05 and 1e16 do not. Doubles near 1234567890123456.7 are 0.25 apart; the nearest ends in 6.75,
// and the text ending in 6.8 reads back to it.
TEST(JsonReal, ShortestRoundTripForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.0, "2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e-05, "1e-05"},
      {1.5e-07, "1.5e-07"},
      {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {1234567890123456.7, "1234567890123456.8"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {12.75, "12.75"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::nan(""), "NaN"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.value), c.text) << c.text;
    EXPECT_EQ(write(Value(c.value)), c.text) << c.text;
  }
}

// The row that starts with a zero byte passes its length, because a plain literal would end there.
TEST(JsonText, EscapesToPureAscii) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"plain text ~", R"("plain text ~")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"/", R"("/")"},
      {"\xc3\xa9", R"("\u00e9")"},
      {"Caf\xc3\xa9!", R"("Caf\u00e9!")"},
      {"\xe2\x82\xac", R"("\u20ac")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
      {"\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(Value(c.in)), c.out) << c.out;
}

TEST(JsonText, InvalidUtf8IsValueError) {
  // In order: a byte that never occurs in UTF-8, a cut-off sequence, an overlong form, an encoded
  // surrogate, and a code point above U+10FFFF.
  for (const char* bad : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_THROW(write(Value(bad)), ValueError) << bad;
    Map m;
    // A text key also goes through write_string, so it must fail the same way.
    m.push_back(Value(bad), 1);
    EXPECT_THROW(write(Value(m)), ValueError);
  }
}

TEST(JsonWrite, ScalarsAndNesting) {
  EXPECT_EQ(write(Value()), "null");
  EXPECT_EQ(write(Value(true)), "true");
  EXPECT_EQ(write(Value(false)), "false");
  // The lowest int64 has no positive counterpart, so it would expose a writer that negates first.
  EXPECT_EQ(write(Value(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(write(Value(42)), "42");
  EXPECT_EQ(write(Value(List{})), "[]");
  EXPECT_EQ(write(Value(Map{})), "{}");

  // Keys keep insertion order, never sorted.
  Value v = Map{{"z", 1},
                {"a", List{1, 2.5, "x", nullptr, List{}, Map{{"k", false}}}},
                {"m", Map{{"b", 1}, {"a", 2}}}};
  EXPECT_EQ(write(v),
            R"({"z": 1, "a": [1, 2.5, "x", null, [], {"k": false}], "m": {"b": 1, "a": 2}})");
}

TEST(JsonWrite, ScalarKeysBecomeText) {
  Map m;
  m.push_back(Value(1), "int");
  m.push_back(Value(2.5), "real");
  m.push_back(Value(1e16), "big");
  m.push_back(Value(true), "t");
  m.push_back(Value(false), "f");
  m.push_back(Value(), "n");
  m.push_back(Value("\xc3\xa9"), "e");
  EXPECT_EQ(write(Value(m)),
            R"({"1": "int", "2.5": "real", "1e+16": "big", "true": "t", "false": "f", )"
            R"("null": "n", "\u00e9": "e"})");

  for (Value bad : {Value(List{1}), Value(Map{{"a", 1}})}) {
    Map with_bad;
    with_bad.push_back(bad, 1);
    // Adding the key is accepted; the error comes only when the map is written.
    EXPECT_THROW(write(Value(with_bad)), TypeError);
  }
}

TEST(JsonMap, SetReplacesInPlaceFindSeesTextKeysOnly) {
  Map m{{"a", 1}, {"b", 2}};
  m.set("a", 3);
  m.set("c", 4);
  // This integer key is written as "1", yet find("1") below does not see it.
  m.set(Value(1), "one");
  EXPECT_EQ(write(Value(m)), R"({"a": 3, "b": 2, "c": 4, "1": "one"})");
  ASSERT_NE(m.find("c"), nullptr);
  EXPECT_EQ(m.find("c")->as_int(), 4);
  EXPECT_EQ(m.find("1"), nullptr);
  EXPECT_EQ(m.find("zz"), nullptr);

  Map dup;
  // push_back does not look for the key, so both entries survive and are written.
  dup.push_back("a", 1);
  dup.push_back("a", 2);
  EXPECT_EQ(write(Value(dup)), R"({"a": 1, "a": 2})");
}

TEST(JsonValue, CheckedAccessors) {
  EXPECT_EQ(Value(7).as_double(), 7.0);
  EXPECT_EQ(Value("x").as_text(), "x");
  EXPECT_THROW(Value("x").as_int(), TypeError);
  // as_double converts an integer, but as_int refuses a real, and a bool as well.
  EXPECT_THROW(Value(1.5).as_int(), TypeError);
  EXPECT_THROW(Value(true).as_int(), TypeError);
  EXPECT_THROW(Value().as_map(), TypeError);
  EXPECT_THROW(Value(1).as_list(), TypeError);
  EXPECT_EQ(class_name_of(TypeError("x")), "TypeError");
  EXPECT_EQ(Value(std::optional<int>{}), Value());
  EXPECT_EQ(Value(std::optional<int>{3}), Value(3));
  // Different kinds compare unequal even when the numbers agree.
  EXPECT_NE(Value(1), Value(1.0));
}

}  // namespace
}  // namespace qv::json
