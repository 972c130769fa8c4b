// Personality labels: a one- or two-word description of a person's character
// worked out from the game's hidden personality values and two mental
// attributes by one fixed cascade, so every screen, search and list shows the
// same label for the same values. The post-processing labels every player
// once (compute_labels); searches compute labels in SQL (vm_personality).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::personality {

using Json = nlohmann::ordered_json;

// The cascade's inputs, on the game's 1 to 20 scale. A value counts only when
// it is a JSON integer that fits a signed 64-bit value: 12.0, 1e1, numbers
// past the signed range, strings and nulls count as missing.
struct Traits {
  int64_t ambition = 0;
  int64_t loyalty = 0;
  int64_t pressure = 0;
  int64_t professionalism = 0;
  int64_t sportsmanship = 0;
  int64_t temperament = 0;
  int64_t controversy = 10;  // carried for the cards; the cascade does not read it
  int64_t determination = 0;
  int64_t leadership = 0;
  int64_t age = 0;
  bool female = false;

  bool operator==(const Traits&) const = default;

  // From the personality object (ambition, loyalty, pressure,
  // professionalism, sportsmanship, temperament required; controversy 10
  // when missing) and the attributes object (determination required;
  // leadership 0 when missing). None when a required value is missing or
  // either value is not an object. A missing age counts as 0.
  static std::optional<Traits> from_json(const Json& personality, const Json& attributes,
                                         std::optional<int64_t> age, bool female);
  // The same from the two JSON texts, read as a stream without building a
  // document: none also when either text is not one JSON value. Repeated keys
  // keep the last value, as a full parse does.
  static std::optional<Traits> from_texts(std::string_view personality, std::string_view attributes,
                                          std::optional<int64_t> age, bool female);
};

// Every label, in the order the personality_labels command lists them.
inline constexpr std::array<std::string_view, 39> PERSONALITY_LABELS = {
    "Model Citizen",    "Model Professional",
    "Professional",     "Perfectionist",
    "Born Leader",      "Natural Leader",
    "Leader",           "Driven",
    "Determined",       "Resolute",
    "Iron Willed",      "Resilient",
    "Very Ambitious",   "Ambitious",
    "Very Loyal",       "Loyal",
    "Honest",           "Sporting",
    "Light-Hearted",    "Spirited",
    "Jovial",           "Fairly Professional",
    "Fairly Ambitious", "Fairly Loyal",
    "Fairly Sporting",  "Fairly Determined",
    "Balanced",         "Realist",
    "Unambitious",      "Low Determination",
    "Low Self Belief",  "Casual",
    "Fickle",           "Temperamental",
    "Unsporting",       "Easily Discouraged",
    "Spineless",        "Slack",
    "Mercenary"};

// The one label of the traits: a text of PERSONALITY_LABELS (constant storage).
std::string_view label(const Traits& traits);

// The rows the post-processing labels, in rowid order.
inline constexpr std::string_view LABEL_ROWS_QUERY =
    "SELECT rowid, personality_json, attributes_json, age, gender FROM players ORDER BY rowid";

// One entry per players row, ascending by rowid: the row's label, or none
// when its JSON is missing or invalid or its traits are incomplete.
using Labels = std::vector<std::pair<int64_t, std::optional<std::string_view>>>;

// Labels every players row. A column of the wrong SQL type (rowid or age not
// an integer, a JSON column or gender neither text nor NULL) is a DATABASE
// error, as is any SQLite failure; no partial list is returned.
Result<Labels> compute_labels(qv::sqlite::Connection& db);

// Installs vm_personality(personality_json, attributes_json, age, gender) on
// the connection, replacing an earlier registration: the label text, or NULL
// when a JSON argument is NULL or invalid or the traits are incomplete.
// Arguments of another type fail the statement. Register only while no
// statement of the connection runs.
Result<void> register_function(qv::sqlite::Connection& db);

}  // namespace qv::host::personality
