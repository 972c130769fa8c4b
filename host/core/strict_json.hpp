// A strict JSON document parse for outside texts: one value, nothing but
// white space after it, and no object that names a key twice (a plain
// document parse keeps the last of two equal keys without a word). The
// parse is streaming, so the repeat is seen where it occurs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv::host {

// Which repeats make the text unreadable: given the object's depth (1 for a
// top-level object, 2 for an object in a top-level list or object, …) and
// the key. By default every repeat does.
using RepeatCounts = std::function<bool(size_t depth, std::string_view key)>;

std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text,
                                                        const RepeatCounts& counts = nullptr);

}  // namespace qv::host
