// A strict JSON document parse for outside texts: one value, nothing but
// white space after it, and no object that names a key twice (a plain
// document parse keeps the last of two equal keys without a word). The
// parse is streaming, so the repeat is seen where it occurs.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv::host {

std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text);

}  // namespace qv::host
