// Month arithmetic on the game's year-month-day dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::host::query {

// The date `months` later, the day lowered to the length of the target month
// (Gregorian leap years), written with a year of at least four digits and a
// two-digit month and day. Anything after the day (a time) is ignored. No
// date for text that does not read as year-month-day, for a month outside 1
// to 12 or for day 0.
std::optional<std::string> add_months(std::string_view date, uint32_t months);

}  // namespace qv::host::query
