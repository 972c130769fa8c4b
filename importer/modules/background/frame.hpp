// Result frames on the pipe from the child to the parent, one per job, back
// to back, with nothing before the first or after the last:
//
//   offset 0   8 bytes  u64 LE  payload length P
//   offset 8   4 bytes  u32 LE  key length K
//   offset 12  K bytes          key: the job's name, UTF-8
//   12 + K     P bytes          payload: the Job (codec.hpp)
//
// The stream ends when the child's write end closes. A frame cut short by that
// end is not delivered, and no length in a header is trusted for an
// allocation before its bytes have arrived.
#pragma once

#include <cstddef>
#include <string_view>

#include "importer/modules/background/mailbox.hpp"

namespace qv::importer::background {

inline constexpr size_t HEADER_SIZE = 12;

// Writes one frame: the header and key in one write, the payload in a second,
// each handed over whole. False when the pipe fails.
bool write_frame(int fd, std::string_view name, std::string_view payload) noexcept;

// The parent's reader: stores every whole frame of the stream in `box` until
// the stream ends or a frame cannot be from the child (a key naming no job),
// then closes `fd` and finishes `box`, whatever happened.
void drain(int fd, Mailbox& box) noexcept;

}  // namespace qv::importer::background
