// The payload of a result frame: one Job in a compact binary form of our own.
// It only ever travels between the two processes of one worker run, so it has
// no version; the decoder still checks every tag, count and length against the
// bytes at hand, because a payload may arrive damaged.
//
// Payload = value, error, warned, back to back; nothing after them.
//   value  = one tag byte, then:
//     0x00 null | 0x01 false | 0x02 true
//     0x03 integer: 8 bytes, little-endian two's complement
//     0x04 real: 8 bytes, the IEEE-754 bits little-endian
//     0x05 text: u64 LE byte length, the bytes
//     0x06 list: u64 LE item count, the items
//     0x07 map: u64 LE entry count, each entry a key value then a value
//   error  = a null value, or a text value
//   warned = a list value whose items are texts
// Nesting deeper than MAX_DEPTH is refused both ways.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "importer/modules/background/background.hpp"

namespace qv::importer::background {

inline constexpr size_t MAX_DEPTH = 256;

// Throws qv::ValueError for a value nested too deeply.
std::string encode_job(const Job& job);
// Throws qv::ValueError for anything but one whole, well-formed payload.
Job decode_job(std::string_view payload);

}  // namespace qv::importer::background
