/*
 * Pins the exact text of the value coders and of the record JSON writer. The small record structs
 * steer flat_json into its different branches: all integers, too few fields, empty optionals,
 * mixed types and nesting. Expected texts are spelled out first, then the integer path is compared
 * with the general writer over many number pairs, since both must give identical bytes.
 */
#include "importer/readers/value_coders.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"

namespace qv::importer {
namespace {

using gamesave::Coded;
using gamesave::Label;

TEST(CodedTest, LabelsRawCodesAndPlainValues) {
  struct Case {
    Coded value;
    std::string want;
  };
  // The number inside the label is never the fallback: an "UNKNOWN" label numbered 0 beside raw
  // code 17 gives "raw:17". A usable name wins even when no raw code is stored.
  const std::vector<Case> cases = {
      {{Label{"TRANSFER_LISTED", 3}, 3}, "transfer_listed"},
      {{Label{"Loan_Listed", 4}, std::nullopt}, "loan_listed"},
      {{Label{"UNKNOWN", 0}, 17}, "raw:17"},
      {{Label{"", 0}, 17}, "raw:17"},
      {{std::nullopt, 17}, "raw:17"},
      {{std::nullopt, -2}, "raw:-2"},
      // Neither a usable name nor a raw code: the value's own text.
      {{Label{"UNKNOWN", 0}, std::nullopt}, "UNKNOWN"},
      {{Label{"", 0}, std::nullopt}, ""},
      {{std::nullopt, std::nullopt}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(coded(c.value), c.want);
  }
  // Plain text keeps its capitals; only names taken from a label are lower-cased.
  EXPECT_EQ(coded("Listed ABC"), "Listed ABC");
  EXPECT_EQ(coded(int64_t{5}), "5");
  EXPECT_EQ(coded(std::optional<Coded>{}), std::nullopt);
  EXPECT_EQ(coded(std::optional<Coded>{Coded{std::nullopt, 9}}), "raw:9");
  EXPECT_EQ(coded(std::optional<std::string>{"X"}), "X");
}

TEST(IdentIsoNameKeyTest, Forms) {
  EXPECT_EQ(ident(0), "0");
  EXPECT_EQ(ident(-1), "-1");
  EXPECT_EQ(ident(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  // This value is above the signed 32-bit maximum of 2147483647, so it would turn negative if the
  // template narrowed it to int.
  EXPECT_EQ(ident(uint32_t{4000000000}), "4000000000");
  // Text identifiers are not parsed as numbers, so leading zeros survive.
  EXPECT_EQ(ident("00123"), "00123");
  EXPECT_EQ(ident(std::optional<int64_t>{}), std::nullopt);
  EXPECT_EQ(ident(std::optional<int64_t>{42}), "42");
  EXPECT_EQ(ident(std::optional<std::string>{"a"}), "a");

  EXPECT_EQ(iso(Date{2026, 7, 1}), "2026-07-01");
  // Years are padded to four digits.
  EXPECT_EQ(iso(Date{987, 3, 4}), "0987-03-04");
  EXPECT_EQ(iso(DateTime{{2026, 7, 1}, 9, 30, 0, 0, std::nullopt}), "2026-07-01T09:30:00");
  // The fifth time value counts microseconds and is padded to six digits, so 250 becomes .000250;
  // a zero fraction is left out. The last is the offset in minutes: 60 gives +01:00 and -330 gives
  // -05:30.
  EXPECT_EQ(iso(DateTime{{2026, 7, 1}, 9, 30, 5, 250, 60}), "2026-07-01T09:30:05.000250+01:00");
  EXPECT_EQ(iso(DateTime{{2026, 7, 1}, 23, 0, 0, 0, -330}), "2026-07-01T23:00:00-05:30");
  EXPECT_EQ(iso(std::optional<Date>{}), std::nullopt);
  EXPECT_EQ(iso(std::optional<Date>{Date{2000, 2, 29}}), "2000-02-29");

  EXPECT_EQ(name_key(std::nullopt), "");
  EXPECT_EQ(name_key(""), "");
  EXPECT_EQ(name_key("Caf\xc3\xa9 Cr\xc3\xa8me"), "cafe creme");
  // The literal is split because a hex escape takes every hex digit after it: joined, the "e"
  // would become part of \x9f.
  EXPECT_EQ(name_key(std::optional<std::string>{"Stra\xc3\x9f"
                                                "e"}),
            "strasse");
  // The byte 0xff cannot occur in valid UTF-8.
  EXPECT_THROW(name_key("\xff"), ValueError);
}

// Two plain integer fields, the smallest record that flat_json writes through its integer path.
struct Pair {
  int gk = 0;
  int sw = 0;
  static constexpr auto fields = std::make_tuple(field("gk", &Pair::gk), field("sw", &Pair::sw));
};

// One field is below the two that flat_json asks for, so this all-integer record goes through the
// general writer.
struct Single {
  int x = 0;
  static constexpr auto fields = std::make_tuple(field("x", &Single::x));
};

// Optional integers pass the compile-time check, so each record's contents decide at run time:
// with both set it takes the integer path, with either empty the general writer supplies the null.
struct Maybe {
  std::optional<int> a;
  std::optional<int64_t> b;
  static constexpr auto fields = std::make_tuple(field("a", &Maybe::a), field("b", &Maybe::b));
};

enum class Foot : int { Left = 1, Right = 2 };

// The bool, double and string fields rule out the integer path at compile time. Together the
// fields reach the scalar branches of to_value, including the enumeration, which is written as its
// number.
struct Mixed {
  int id = 0;
  bool on = false;
  double rate = 0;
  std::string name;
  std::optional<int> none;
  Foot foot = Foot::Left;
  static constexpr auto fields = std::make_tuple(
      field("id", &Mixed::id), field("on", &Mixed::on), field("rate", &Mixed::rate),
      field("name", &Mixed::name), field("none", &Mixed::none), field("foot", &Mixed::foot));
};

// Exercises the recursive conversions: a record inside a record, a list, and an optional record.
struct Nested {
  Pair pair;
  std::vector<int> list;
  std::optional<Single> inner;
  static constexpr auto fields = std::make_tuple(
      field("pair", &Nested::pair), field("list", &Nested::list), field("inner", &Nested::inner));
};

// Declared in reverse: the text follows declaration order, not member order.
struct Reversed {
  // Braces fill members in this order, so Reversed{1, 2} has first 1 and second 2, yet its text
  // begins with "second".
  int first = 0;
  int second = 0;
  static constexpr auto fields =
      std::make_tuple(field("second", &Reversed::second), field("first", &Reversed::first));
};

// A derived type is its own record type with its own declaration.
struct Triple : Pair {
  // A type narrower than int, which must still print as a number on the integer path.
  short extra = 0;
  static constexpr auto fields = std::make_tuple(field("gk", &Pair::gk), field("sw", &Pair::sw),
                                                 field("extra", &Triple::extra));
};

// The reference for the integer path: it calls the general writer directly, whatever the field
// types.
template <class R>
std::string general(const R& record) {
  return json::write(json::Value(as_dict(record)));
}

TEST(AsDictTest, DeclarationOrderAndRecursiveConversion) {
  const json::Map mixed = as_dict(Mixed{7, true, 2.5, "Ana", std::nullopt, Foot::Right});
  EXPECT_EQ(mixed, (json::Map{{"id", 7},
                              {"on", true},
                              {"rate", 2.5},
                              {"name", "Ana"},
                              {"none", nullptr},
                              {"foot", 2}}));

  const json::Map nested = as_dict(Nested{{1, 2}, {3, 4}, Single{5}});
  EXPECT_EQ(nested, (json::Map{{"pair", json::Map{{"gk", 1}, {"sw", 2}}},
                               {"list", json::List{3, 4}},
                               {"inner", json::Map{{"x", 5}}}}));
  // An empty optional keeps its key with a null value instead of being dropped from the map.
  EXPECT_EQ(as_dict(Nested{}).find("inner")->is_null(), true);
}

TEST(FlatJsonTest, Texts) {
  struct Case {
    std::string got;
    std::string want;
  };
  const std::vector<Case> cases = {
      {flat_json(Pair{1, 20}), "{\"gk\": 1, \"sw\": 20}"},
      {flat_json(Single{5}), "{\"x\": 5}"},
      {flat_json(Maybe{1, std::nullopt}), "{\"a\": 1, \"b\": null}"},
      {flat_json(Maybe{std::nullopt, std::nullopt}), "{\"a\": null, \"b\": null}"},
      {flat_json(Maybe{-3, std::numeric_limits<int64_t>::min()}),
       "{\"a\": -3, \"b\": -9223372036854775808}"},
      {flat_json(Mixed{1, true, 2.0, "\xc3\xa9", std::nullopt, Foot::Left}),
       "{\"id\": 1, \"on\": true, \"rate\": 2.0, \"name\": \"\\u00e9\", \"none\": null, "
       "\"foot\": 1}"},
      {flat_json(Nested{{1, 2}, {}, std::nullopt}),
       "{\"pair\": {\"gk\": 1, \"sw\": 2}, \"list\": [], \"inner\": null}"},
      {flat_json(Reversed{1, 2}), "{\"second\": 2, \"first\": 1}"},
      {flat_json(Triple{{4, 5}, -6}), "{\"gk\": 4, \"sw\": 5, \"extra\": -6}"},
      {flat_json(std::optional<Pair>{Pair{0, 0}}), "{\"gk\": 0, \"sw\": 0}"},
      // Not a record: null.
      {flat_json(std::optional<Pair>{}), "null"},
      {flat_json(std::nullopt), "null"},
      {flat_json(5), "null"},
      {flat_json(std::string("text")), "null"},
      {flat_json(json::Map{{"a", 1}}), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FlatJsonTest, IntegerPathMatchesTheGeneralWriter) {
  // Covers zero, both signs, a change in digit count and the limits of 32 and 64 bits.
  const std::vector<int64_t> values = {
      0, 1, -1, 9, 10, -10, 2147483647, -2147483647 - 1, INT64_MAX, INT64_MIN, 123456789012};
  for (int64_t a : values) {
    for (int64_t b : values) {
      // Both optionals are set, so the integer path is taken. The cast to int wraps, INT64_MAX
      // becoming -1, which is harmless because both writers get the same record; the second field
      // keeps the full 64 bits.
      const Maybe m{static_cast<int>(a), b};
      EXPECT_EQ(flat_json(m), general(m));
      const Triple t{{static_cast<int>(a), static_cast<int>(b)}, static_cast<short>(a)};
      EXPECT_EQ(flat_json(t), general(t));
    }
  }
}

}  // namespace
}  // namespace qv::importer
