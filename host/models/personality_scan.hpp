// The streaming read behind the personality labels: a few integer members of
// a JSON object text, taken in one pass without building a document. The
// label pass reads two texts per player (the attributes text holds 52 keys),
// and a general parser spent most of the pass on strings it never needed, so
// this scanner validates the text by the JSON grammar (as strictly as the
// host's JSON library: UTF-8 checked, surrogate escapes paired, a leading
// byte-order mark allowed, a number that overflows a double refused, nothing
// after the value but a NUL byte) and keeps only the members it is asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::host::personality {

// False when `text` is not exactly one JSON value. Otherwise, when the value
// is an object, slots[i] holds the last top-level member named keys[i] when
// that member is an integer that fits a signed 64-bit value (a fraction, an
// exponent or any other kind of value leaves it empty); all slots are empty
// for a value that is not an object. Keys are compared after their escapes
// are decoded. `slots` has the size of `keys`.
bool scan_integer_members(std::string_view text, std::span<const std::string_view> keys,
                          std::span<std::optional<int64_t>> slots);

}  // namespace qv::host::personality
