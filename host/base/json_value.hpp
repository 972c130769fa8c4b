// Reading a JSON text column (a snapshot row's manager and warnings, the
// player card's and the club pages' JSON columns) into a JSON value.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::host {

// The one JSON value that the whole text holds (white space around it
// allowed); nothing for anything else: empty text, two values in a row, a
// cut-off value. Numbers keep the kind they were written in: 7 stays a whole
// number, 7.0 and 7e0 are reals. Callers give nothing for a NULL column
// without calling it.
std::optional<nlohmann::ordered_json> parse_json_value(std::string text);

}  // namespace qv::host
