// The package's own clock reader: it knows where the clock lies when the
// summary names no one, and finds nothing otherwise.
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

std::optional<Clock> read_summary_clock(ByteView summary, const SummaryLayout& layout,
                                        std::string_view /*fm_version*/) {
  const Package& p = pkg();
  // The checks come before the casts, since a negative value would turn into a huge size_t. The
  // header needs at least one byte because its last byte is read below.
  if (layout.structured_strings_offset < 0 || layout.manager_header_bytes < 1 ||
      layout.max_setup_string_bytes < 0 || layout.max_version_bytes < 0)
    return std::nullopt;
  size_t off = static_cast<size_t>(layout.structured_strings_offset);
  off = p.scan
            ->read_length_prefixed_string(summary, off,
                                          static_cast<size_t>(layout.max_setup_string_bytes))
            .second;
  off =
      p.scan
          ->read_length_prefixed_string(summary, off, static_cast<size_t>(layout.max_version_bytes))
          .second;
  // This u32 counts names. With none, the manager header follows at once; with a header of 5
  // bytes, its last byte, the manager count, is at off + 8 and the clock at off + 9.
  if (p.scan->read_u32(summary, off) != 0) return std::nullopt;
  const size_t header = static_cast<size_t>(layout.manager_header_bytes);
  if (read_u8(summary, off + 4 + header - 1) != 0) return std::nullopt;
  const size_t at = off + 4 + header;
  auto date = p.scan->decode_date(summary, at);
  if (!date) return std::nullopt;
  return Clock{*date, p.version->decode_time_slot(summary, at)};
}

}  // namespace gamesave::detail
