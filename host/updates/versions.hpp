// Version texts as lists of numbers, and the host's one comparison of two
// versions: the feed, the release manifest and the install all use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::host::updates {

// "1.5.3" as {1, 5, 3}: white space around it and leading lower-case "v"s
// dropped, everything from the first "-" or "+" cut, each "."-separated piece
// one or more ASCII digits that fit 64 bits; nothing otherwise.
std::optional<std::vector<uint64_t>> parts(std::string_view version);

// Element by element, the first difference decides; of two lists where one
// is the start of the other, the longer is greater.
bool greater(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

// Whether `candidate` reads as a version newer than `current`; false when
// either has no value.
bool is_newer(std::string_view candidate, std::string_view current);

}  // namespace qv::host::updates
