/*
 * Holds the map route and the text route to the same answers by writing each case's map as JSON
 * and reading it back flat. Further texts each break the flat form in some way and must be refused
 * rather than misread.
 */
#include "importer/readers/positions.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer {
namespace {

TEST(PositionGroupTest, PicksTheHighestRatingFirstKeyWinningTies) {
  struct Case {
    std::string what;
    json::Map positions;
    std::optional<std::string_view> want;
  };
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"all zero or negative", {{"gk", 0}, {"stc", -3}, {"mc", 0}}, std::nullopt},
      {"dl before dc", {{"dc", 15}, {"dl", 15}, {"gk", 3}}, "FB"},
      {"aml before amc", {{"amc", 18}, {"aml", 18}}, "W"},
      {"highest wins", {{"gk", 1}, {"stc", 20}}, "ST"},
      {"single low rating", {{"mc", 1}}, "CM"},
      {"wbl sits before dm", {{"dm", 12}, {"wbl", 12}}, "FB"},
      {"a real is skipped", {{"gk", 15.0}, {"dr", 2}}, "FB"},
      {"text and null skipped", {{"gk", "20"}, {"sw", nullptr}, {"amc", 4}}, "AM"},
      {"booleans are no ratings", {{"gk", true}}, std::nullopt},
      {"unknown keys ignored", {{"xx", 20}, {"GK", 20}, {"sw", 1}}, "CB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(position_group(c.positions), c.want);
    EXPECT_EQ(position_group(json::Value(c.positions)), c.want);
    // The same map as the rows' text: read flat when every rating is an
    // integer, else left to the full reading.
    bool all_integers = true;
    // One rating of another kind makes the flat reader refuse the whole text, even where the map
    // route would skip just that rating.
    for (const auto& [key, value] : c.positions.entries()) all_integers &= value.is_int();
    const auto flat = flat_position_group(json::write(json::Value(c.positions)));
    if (all_integers) {
      // Must stop on failure, because the next line dereferences the result.
      ASSERT_TRUE(flat);
      EXPECT_EQ(*flat, c.want);
    } else {
      EXPECT_FALSE(flat);
    }
  }
  // Neither null nor a list is a map.
  EXPECT_EQ(position_group(json::Value()), std::nullopt);
  EXPECT_EQ(position_group(json::Value(json::List{1, 2})), std::nullopt);
}

TEST(PositionGroupTest, TextsOfAnotherFormAreLeftToTheFullReading) {
  // Among them are a missing space, a leading zero, a repeated key and an escaped one. The
  // 19-digit number would fit 64 bits but is over the reader's limit of 18 digits.
  for (const char* text :
       {"null", "", "{gk", "{\"gk\":1}", "{\"gk\": 01}", "{\"gk\": 1, \"gk\": 2}",
        "{\"g\\u006b\": 1}", "{\"gk\": 1} x", "{\"gk\": 1.5}", "{\"gk\": 1e2}", "{\"gk\": -}",
        "{\"gk\": 1234567890123456789}", "{ \"gk\": 1}", "{\"gk\": 1,}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(flat_position_group(text));
  }
  // Minus zero is read as the integer 0, which is not above 0, so stc wins with 7.
  EXPECT_EQ(flat_position_group("{\"dc\": -0, \"stc\": 7}"),
            std::optional<std::optional<std::string_view>>("ST"));
}

TEST(PositionGroupTest, TablesCoverTheSameKeys) {
  for (std::string_view key : POSITION_ORDER) {
    SCOPED_TRACE(std::string(key));
    EXPECT_TRUE(position_group(json::Map{{key, 1}}).has_value());
  }
}

}  // namespace
}  // namespace qv::importer
