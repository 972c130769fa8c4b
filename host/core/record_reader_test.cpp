// The strict record reader on a small record of its own: both forms, unknown
// and missing keys, defaults, nulls, the number kinds and enumerations.
#include "host/core/record_reader.hpp"

#include <gtest/gtest.h>

namespace qv::host::records {
namespace {

// The order must match COLOUR_NAMES, because read_enum casts the index of the name found: "blue"
// is index 2, which is Colour::blue.
enum class Colour { red, green, blue };
constexpr std::string_view COLOUR_NAMES[] = {"red", "green", "blue"};
// Two names, to reach the "`a` or `b`" wording; the three colours reach the "one of" wording.
constexpr std::string_view SIDE_NAMES[] = {"left", "right"};

// Fixes the enumeration and its names, so that the function can be handed to field() as a reader.
Read<Colour> read_colour(const Json& value) {
  return read_enum<Colour>(value, COLOUR_NAMES);
}

// A record with a required text, a required whole number, an optional signed
// number, a defaulted flag, a defaulted colour and a trailing optional list.
struct Sample {
  std::string name;
  uint32_t count = 0;
  std::optional<int64_t> change;
  // This default and the next differ from the zero values (false, red), so a record that lost its
  // defaults would show in the tests.
  bool active = true;
  Colour colour = Colour::green;
  std::optional<std::vector<std::string>> tags;
};

// Built once and shared by the tests. The order of the fields matters: it gives the positions of
// the array form, the order in which missing fields are reported and the order of the keys in an
// unknown-field refusal.
const RecordSpec<Sample>& sample_spec() {
  static const RecordSpec<Sample> spec{
      "Sample",
      {
          field("name", &Sample::name, read_text),
          field("count", &Sample::count, read_u32),
          field(
              "change", &Sample::change, [](const Json& v) { return read_optional(v, read_i64); },
              Presence::defaulted),
          field("active", &Sample::active, read_flag, Presence::defaulted),
          field("colour", &Sample::colour, read_colour, Presence::defaulted),
          field(
              "tags", &Sample::tags,
              [](const Json& v) {
                // The outer reader turns null into nothing; the inner one sees any other value and
                // refuses what is not an array.
                return read_optional(v, [](const Json& l) { return read_list(l, read_text); });
              },
              Presence::trailing),
      }};
  return spec;
}

// Json::parse throws on malformed text, so the tests here pass well-formed JSON and only the
// record rules are on trial.
Read<Sample> read_sample(std::string_view text) {
  return read_record(Json::parse(text), sample_spec());
}

// Gives one text for either outcome, so that a value accepted by mistake shows as "accepted" in
// the failed comparison.
std::string refusal(std::string_view text) {
  Read<Sample> read = read_sample(text);
  return read ? std::string("accepted") : read.error().text;
}

TEST(RecordReader, ReadsTheObjectFormWithDefaults) {
  // "count" stands before "name" to show that an object's fields are found by key and not by
  // position.
  Read<Sample> read = read_sample(R"({"count": 3, "name": "a"})");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->name, "a");
  EXPECT_EQ(read->count, 3u);
  EXPECT_FALSE(read->change.has_value());
  EXPECT_TRUE(read->active);
  EXPECT_EQ(read->colour, Colour::green);
  EXPECT_FALSE(read->tags.has_value());

  read = read_sample(
      R"({"name": "b", "count": 0, "change": -4, "active": false, "colour": "blue", "tags": ["x"]})");
  ASSERT_TRUE(read) << read.error().text;
  // Comparing the optional with a plain number also checks that it is set, since an empty optional
  // equals no number.
  EXPECT_EQ(read->change, -4);
  EXPECT_FALSE(read->active);
  EXPECT_EQ(read->colour, Colour::blue);
  EXPECT_EQ(read->tags, std::vector<std::string>{"x"});
}

TEST(RecordReader, NullOnlyWhereTheFieldIsOptional) {
  // Null is accepted because both fields are read through read_optional. Their Presence only rules
  // what happens when the key is absent.
  Read<Sample> read = read_sample(R"({"name": "a", "count": 1, "change": null, "tags": null})");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_FALSE(read->change.has_value());
  EXPECT_EQ(refusal(R"({"name": null, "count": 1})"), "invalid type: null, expected a string");
  // "active" may be left out, but once the key is there its null goes to read_flag, which refuses
  // it.
  EXPECT_EQ(refusal(R"({"name": "a", "count": 1, "active": null})"),
            "invalid type: null, expected a boolean");
}

TEST(RecordReader, RefusesUnknownAndMissingKeys) {
  // Both required fields are present, so the refusal comes from the stray key alone; keys are
  // compared with their case.
  EXPECT_EQ(refusal(R"({"name": "a", "count": 1, "Name": "b"})"),
            "unknown field `Name`, expected one of `name`, `count`, `change`, `active`, "
            "`colour`, `tags`");
  EXPECT_EQ(refusal(R"({"count": 1})"), "missing field `name`");
  EXPECT_EQ(refusal(R"({"name": "a"})"), "missing field `count`");
  // Missing fields are named in declaration order, whatever the object's order.
  EXPECT_EQ(refusal(R"({"active": true})"), "missing field `name`");
}

TEST(RecordReader, RecordsThatPassOverUnknownKeys) {
  // Works on a copy, since sample_spec() hands out the one shared spec and the other tests need it
  // strict.
  RecordSpec<Sample> lenient = sample_spec();
  lenient.pass_over_unknown = true;
  Read<Sample> read = read_record(Json::parse(R"({"name": "a", "count": 1, "x": [1]})"), lenient);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->name, "a");
}

TEST(RecordReader, ReadsTheArrayForm) {
  // Five elements for six fields: only "tags" is absent, and as a trailing field it may be.
  Read<Sample> read = read_sample(R"(["a", 2, null, false, "red"])");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->count, 2u);
  EXPECT_FALSE(read->active);
  EXPECT_EQ(read->colour, Colour::red);
  EXPECT_FALSE(read->tags.has_value());

  // The number is the index of the first absent field that is not trailing. Here that is 2,
  // "change": its default serves only the object form, so an array must still hold it.
  EXPECT_EQ(refusal(R"(["a", 2])"), "invalid length 2, expected struct Sample with 6 elements");
  EXPECT_EQ(refusal(R"([])"), "invalid length 0, expected struct Sample with 6 elements");
  // Seven elements against six fields are refused by count before any element is read.
  EXPECT_EQ(refusal(R"(["a", 2, null, false, "red", [], 7])"),
            "invalid length 7, expected fewer elements in array");
  EXPECT_EQ(refusal(R"("a")"), "invalid type: string \"a\", expected struct Sample");
  EXPECT_EQ(refusal(R"(null)"), "invalid type: null, expected struct Sample");
  EXPECT_EQ(refusal(R"(4)"), "invalid type: integer `4`, expected struct Sample");
}

TEST(RecordReader, NumberKinds) {
  // An empty text in `u32` or `i64` means that this reader accepts the number.
  struct Case {
    std::string_view json;
    std::string_view u32;
    std::string_view i64;
  };
  // The rows sit on the edges of the ranges. 4294967295 is the largest 32-bit value and 4294967296
  // the first one past it, while 9223372036854775808 is one past the largest signed 64-bit value.
  // "1e2" is whole in value but parsed as floating point, so it is refused and shown as `100.0`,
  // not as it was spelled.
  const Case cases[] = {
      {"7", "", ""},
      {"21.0", "invalid type: floating point `21.0`, expected an unsigned 32-bit integer",
       "invalid type: floating point `21.0`, expected a signed 64-bit integer"},
      {"2.5", "invalid type: floating point `2.5`, expected an unsigned 32-bit integer",
       "invalid type: floating point `2.5`, expected a signed 64-bit integer"},
      {"1e2", "invalid type: floating point `100.0`, expected an unsigned 32-bit integer",
       "invalid type: floating point `100.0`, expected a signed 64-bit integer"},
      {"-1", "invalid value: integer `-1`, expected an unsigned 32-bit integer", ""},
      {"4294967295", "", ""},
      {"4294967296", "invalid value: integer `4294967296`, expected an unsigned 32-bit integer",
       ""},
      {"9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected an "
       "unsigned 32-bit integer",
       "invalid value: integer `9223372036854775808`, expected a signed 64-bit integer"},
      {"\"7\"", "invalid type: string \"7\", expected an unsigned 32-bit integer",
       "invalid type: string \"7\", expected a signed 64-bit integer"},
  };
  for (const Case& c : cases) {
    Json value = Json::parse(c.json);
    Read<uint32_t> u = read_u32(value);
    // The refusal is read only when there is no value; success maps to the empty text of the
    // table.
    EXPECT_EQ(u ? std::string() : u.error().text, c.u32) << c.json;
    Read<int64_t> i = read_i64(value);
    EXPECT_EQ(i ? std::string() : i.error().text, c.i64) << c.json;
  }
  EXPECT_EQ(*read_f64(Json::parse("3")), 3.0);
  EXPECT_EQ(read_f64(Json::parse("true")).error().text,
            "invalid type: boolean `true`, expected a 64-bit float");
  // The largest 64-bit value, which only the unsigned branch of read_whole can carry.
  EXPECT_EQ(*read_u64(Json::parse("18446744073709551615")), UINT64_MAX);
}

TEST(RecordReader, Enumerations) {
  EXPECT_EQ(*read_colour(Json::parse(R"("blue")")), Colour::blue);
  // The map form names the value by its key, and the null says that nothing comes with it.
  EXPECT_EQ(*read_colour(Json::parse(R"({"red": null})")), Colour::red);
  EXPECT_EQ(read_colour(Json::parse(R"("Blue")")).error().text,
            "unknown variant `Blue`, expected one of `red`, `green`, `blue`");
  EXPECT_EQ(read_enum_index(Json::parse(R"("up")"), SIDE_NAMES).error().text,
            "unknown variant `up`, expected `left` or `right`");
  // The name is known, so it is the value beside it that is refused.
  EXPECT_EQ(read_colour(Json::parse(R"({"red": 1})")).error().text,
            "invalid type: integer `1`, expected unit");
  // The number of keys is checked before any name is looked up, so two valid names are refused
  // just as the empty map below is.
  EXPECT_EQ(read_colour(Json::parse(R"({"red": null, "blue": null})")).error().text,
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(read_colour(Json::parse(R"({})")).error().text,
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(read_colour(Json::parse("null")).error().text,
            "invalid type: null, expected string or map");
  EXPECT_EQ(read_colour(Json::parse("[\"red\"]")).error().text,
            "invalid type: sequence, expected string or map");
  // Inside a record the enumeration's refusal is the record's.
  EXPECT_EQ(refusal(R"({"name": "a", "count": 1, "colour": "pink"})"),
            "unknown variant `pink`, expected one of `red`, `green`, `blue`");
}

TEST(RecordReader, Lists) {
  auto read_texts = [](const Json& v) { return read_list(v, read_text); };
  // An empty array is a valid list, but null is not taken for one; a field that allows null wraps
  // the reader in read_optional.
  EXPECT_TRUE(read_texts(Json::parse("[]"))->empty());
  EXPECT_EQ(read_texts(Json::parse("null")).error().text,
            "invalid type: null, expected a sequence");
  // The refusal is the element's own, passed on without its position in the list.
  EXPECT_EQ(read_texts(Json::parse(R"(["a", 7])")).error().text,
            "invalid type: integer `7`, expected a string");
}

// A refusal shows at most ECHO_CHARACTERS characters of the value it names,
// whole characters, so an 8 MB text never makes an 8 MB message; shorter
// values are shown exactly as before.
TEST(RecordReader, EchoedValuesAreCutShort) {
  const std::string hundred(ECHO_CHARACTERS, 'a');
  const std::string cut = hundred + "\u2026";
  // A hundred two-byte characters make 200 bytes. They must be shown whole, which proves that the
  // limit counts characters and not bytes.
  const std::string accents = [] {
    std::string out;
    for (size_t i = 0; i < ECHO_CHARACTERS; ++i) out += "\u00e9";
    return out;
  }();
  struct Case {
    std::string text;
    std::string shown;
  };
  // Exactly 100 characters stay whole, and the 101st brings the cut and the mark. In the last row
  // the four-byte character takes one of the hundred places, so 99 of the letters follow it.
  const Case cases[] = {
      {"", ""},
      {"short", "short"},
      {hundred, hundred},
      {hundred + "b", cut},
      {std::string(8 << 20, 'a'), cut},
      {accents, accents},
      {accents + "x", accents + "\u2026"},
      // Four-byte characters and invalid bytes count one each.
      {std::string(ECHO_CHARACTERS + 1, '\xff'),
       [] {
         std::string out;
         for (size_t i = 0; i < ECHO_CHARACTERS; ++i) out += "\ufffd";
         return out + "\u2026";
       }()},
      {"\U0001F600" + hundred, "\U0001F600" + hundred.substr(1) + "\u2026"},
  };
  for (const Case& c : cases) {
    // Keeps the trace short, since one of the texts is 8 MB long.
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(echoed(c.text), c.shown);
  }

  const std::string big(1 << 20, 'z');
  // Json(1) is stored as a signed number, where parsing "1" gives an unsigned one; the refusal
  // reads the same.
  EXPECT_EQ(read_text(Json(1)).error().text, "invalid type: integer `1`, expected a string");
  // From here on the long text arrives as a value, as an enumeration name and as a record key.
  // Each path must cut it and still finish its sentence after the mark.
  EXPECT_EQ(read_flag(Json(big)).error().text, "invalid type: string \"" +
                                                   std::string(ECHO_CHARACTERS, 'z') +
                                                   "\u2026\", expected a boolean");
  EXPECT_EQ(read_colour(Json(big)).error().text,
            "unknown variant `" + std::string(ECHO_CHARACTERS, 'z') +
                "\u2026`, expected one of `red`, `green`, `blue`");
  EXPECT_EQ(refusal("{\"name\": \"a\", \"count\": 1, \"" + big + "\": 2}"),
            "unknown field `" + std::string(ECHO_CHARACTERS, 'z') +
                "\u2026`, expected one of `name`, `count`, `change`, `active`, `colour`, `tags`");
}

}  // namespace
}  // namespace qv::host::records
