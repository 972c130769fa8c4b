#include "importer/readers/positions.hpp"

#include <cstdint>

namespace qv::importer {
namespace {

std::string_view group_of(std::string_view key) {
  for (const auto& [position, group] : POSITION_GROUPS) {
    if (position == key) return group;
  }
  return {};  // unreachable: every key of POSITION_ORDER has a group
}

}  // namespace

std::optional<std::string_view> position_group(const json::Map& positions) {
  std::optional<std::string_view> best_key;
  int64_t best = 0;
  for (std::string_view key : POSITION_ORDER) {
    const json::Value* rating = positions.find(key);
    if (!rating || !rating->is_int()) continue;
    const int64_t value = rating->as_int();
    if (value > 0 && (!best_key || value > best)) {
      best_key = key;
      best = value;
    }
  }
  if (!best_key) return std::nullopt;
  return group_of(*best_key);
}

std::optional<std::string_view> position_group(const json::Value& positions) {
  if (!positions.is_map()) return std::nullopt;
  return position_group(positions.as_map());
}

}  // namespace qv::importer
