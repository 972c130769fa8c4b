// The personality label of a player, as the post-processing computes it for
// every players row. Until the personality model lands, no player gets a
// label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::host::personality {

// The rows the labels are computed from, in rowid order.
inline constexpr std::string_view LABEL_ROWS_QUERY =
    "SELECT rowid, personality_json, attributes_json, age, gender FROM players ORDER BY rowid";

struct LabelRow {
  int64_t rowid = 0;
  std::optional<std::string> personality_json;
  std::optional<std::string> attributes_json;
  std::optional<int64_t> age;
  std::optional<std::string> gender;
};

// The label of one row, or none when the traits cannot be built or no rule
// matches.
std::optional<std::string> compute_labels(const LabelRow& row);

}  // namespace qv::host::personality
