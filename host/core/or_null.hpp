// The JSON form of a value that may be missing, as every reply writes it: the
// value itself, or null.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace qv::host {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace qv::host
