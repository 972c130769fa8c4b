/*
 * Checks the texts and numbers that fill_attribute_columns writes for positions, feet, traits and
 * the JSON records. Each case sets up a player record and its values, fills a new row through one
 * helper and reads the columns back by name. JSON is compared as exact text, so spacing, key order
 * and escapes count. The cases also keep three results apart: the empty text, the text null and a
 * real NULL.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/modules/traits/traits.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/columns/columns_a_test_support.hpp"

namespace qv::importer::rows {
namespace {

using gamesave::Coded;
using gamesave::Label;
using gamesave::PlayerRecord;
using test::integer;
using test::SQL_NULL;
using test::text;

// Makes a new run and row for each call, so no value can carry over from one case to the next.
PlayerRow attribute_row(const PlayerRecord& p, const PlayerValues& v) {
  test::Run run;
  PlayerRow row = test::marked_row();
  fill_attribute_columns(run.state, p, v, row);
  return row;
}

// Only the label's text matters for these codes; the raw number shows up only when the label is
// missing or UNKNOWN.
Coded position(const char* code) {
  return Coded{Label{code, 0}, 0};
}

TEST(AttributeColumnsTest, PositionTextKeepsTheReadersOrder) {
  struct Case {
    std::vector<Coded> positions;
    std::string want;
  };
  // Upper-casing applies to the whole coded text, so the fallback raw:99 becomes RAW:99 just as
  // amc becomes AMC. The order is that of the input, so STC stays ahead of GK.
  const std::vector<Case> cases = {
      {{}, ""},
      {{position("GK")}, "GK"},
      {{position("AML"), position("AMR")}, "AML AMR"},
      {{position("STC"), position("DC"), position("GK")}, "STC DC GK"},
      {{position("amc")}, "AMC"},
      {{Coded{std::nullopt, 99}}, "RAW:99"},
      {{position("ML"), Coded{Label{"UNKNOWN", 0}, 41}}, "ML RAW:41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    PlayerRecord p;
    // Both columns get the same list, so one expected text checks the two of them.
    p.natural_positions = c.positions;
    p.accomplished_positions = c.positions;
    const PlayerRow row = attribute_row(p, {});
    EXPECT_EQ(row[col("natural_positions")], text(c.want));  // never NULL
    EXPECT_EQ(row[col("accomplished_positions")], text(c.want));
  }
}

TEST(AttributeColumnsTest, FeetPassThrough) {
  PlayerRecord p;
  // Zero is a real value and must stay 0; only the unset right foot becomes NULL.
  p.left_foot = 0;
  PlayerRow row = attribute_row(p, {});
  EXPECT_EQ(row[col("left_foot")], integer(0));
  EXPECT_EQ(row[col("right_foot")], SQL_NULL);
  p.right_foot = 20;
  EXPECT_EQ(attribute_row(p, {})[col("right_foot")], integer(20));
}

TEST(AttributeColumnsTest, TraitsNamedLowestBitFirst) {
  struct Case {
    std::optional<uint64_t> bits;
    std::string names;
    std::string json;
  };
  // Absent bits and zero bits give the same result, an empty name list and []. With bits 59 and 35
  // set, 35 comes first in both columns, however the mask was written.
  const std::vector<Case> cases = {
      {std::nullopt, "", "[]"},
      {0, "", "[]"},
      {(uint64_t{1} << 59) | (uint64_t{1} << 35), "Tries Tricks, Crosses Early",
       "[{\"bit\": 35, \"name\": \"Tries Tricks\", \"source\": \"game_text\"}, "
       "{\"bit\": 59, \"name\": \"Crosses Early\", \"source\": \"confirmed\"}]"},
      // Bit 53 has no name; bit 49 is hidden.
      {(uint64_t{1} << 53) | (uint64_t{1} << 49), "Unknown trait (bit 53)",
       "[{\"bit\": 53, \"name\": \"Unknown trait (bit 53)\", \"source\": \"unknown\"}]"},
      {uint64_t{1} << 49, "", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    PlayerValues v;
    // Uses the real decoder, so its names, sources and hidden bits are tested together with the
    // column text.
    v.traits = traits::decode(c.bits);
    const PlayerRow row = attribute_row({}, v);
    EXPECT_EQ(row[col("traits")], text(c.names));
    EXPECT_EQ(row[col("traits_json")], text(c.json));
  }
}

TEST(AttributeColumnsTest, TraitsJsonMatchesTheGeneralWriter) {
  // Names come from the module, but the text must not depend on that: a
  // non-ASCII name is escaped exactly as the general writer does it.
  PlayerValues v;
  v.traits = {{0, "Runs With Ball Down Left", "confirmed"},
              {7, "Spielt \"Steilpässe\" 🚀", "inferred"},
              {63, "Unknown trait (bit 63)", "unknown"}};
  json::List list;
  for (const traits::TraitEntry& e : v.traits) list.push_back(as_dict(e));
  const json::Value got = attribute_row({}, v)[col("traits_json")];
  // The general writer's output for the same entries is the yardstick for the hand-built text.
  EXPECT_EQ(got, text(json::write(json::Value(std::move(list)))));
  // Pins the escapes themselves, so the test does not rest on the two writers agreeing alone.
  EXPECT_NE(got.as_text().find("Steilp\\u00e4sse\\\" \\ud83d\\ude80"), std::string::npos);
  // The plain names column is not JSON, so the quote and the non-ASCII characters stay as they
  // are.
  EXPECT_EQ(attribute_row({}, v)[col("traits")],
            text("Runs With Ball Down Left, Spielt \"Steilpässe\" 🚀, Unknown trait (bit 63)"));
}

TEST(AttributeColumnsTest, AbsentRecordsGiveTheTextNull) {
  const PlayerRow row = attribute_row({}, {});
  for (const char* name :
       {"positions_json", "attributes_json", "raw_attributes_json", "personality_json"}) {
    SCOPED_TRACE(name);
    const json::Value& got = row[test::position_of(name)];
    EXPECT_EQ(got, text("null"));
    // Text that reads null and a NULL column are different values, and the column must hold the
    // text.
    EXPECT_NE(got, SQL_NULL);
  }
}

TEST(AttributeColumnsTest, RecordsInFieldOrder) {
  PlayerRecord p;
  // Fifteen different numbers make a swapped or missing field visible in the expected text.
  p.positions = gamesave::Positions{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  p.personality = gamesave::Personality{10, 11, 12, std::nullopt, 14, 15, 16, 17};
  gamesave::RawAttributes raw;
  raw.corners = 55;
  PlayerValues v;
  // The values hold only a pointer, so `raw` must live until the last row is filled.
  v.raw_attrs = &raw;
  const PlayerRow row = attribute_row(p, v);
  EXPECT_EQ(row[col("positions_json")],
            text("{\"gk\": 1, \"sw\": 2, \"dl\": 3, \"dc\": 4, \"dr\": 5, \"dm\": 6, \"ml\": 7, "
                 "\"mc\": 8, \"mr\": 9, \"aml\": 10, \"amc\": 11, \"amr\": 12, \"stc\": 13, "
                 "\"wbl\": 14, \"wbr\": 15}"));
  // One missing value keeps the layout, with null at its key.
  EXPECT_EQ(row[col("personality_json")],
            text("{\"adaptability\": 10, \"ambition\": 11, \"controversy\": 12, \"loyalty\": null, "
                 "\"pressure\": 14, \"professionalism\": 15, \"sportsmanship\": 16, "
                 "\"temperament\": 17}"));
  const std::string raw_text = row[col("raw_attributes_json")].as_text();
  // rfind with start 0 can match only at the beginning, so this tests a prefix. The unset crossing
  // appears as null instead of being left out.
  EXPECT_EQ(raw_text.rfind("{\"corners\": 55, \"crossing\": null, ", 0), 0u) << raw_text;

  p.attributes = gamesave::Attributes{};
  // One field set on an otherwise empty record; the closing brace in the search below shows that
  // versatility is the last key.
  p.attributes->versatility = 20;
  const std::string attrs = attribute_row(p, v)[col("attributes_json")].as_text();
  EXPECT_EQ(attrs.rfind("{\"corners\": null, ", 0), 0u) << attrs;
  EXPECT_NE(attrs.find(", \"versatility\": 20}"), std::string::npos) << attrs;
}

}  // namespace
}  // namespace qv::importer::rows
