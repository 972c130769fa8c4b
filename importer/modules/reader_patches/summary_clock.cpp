// The summary clock correction. The package's reader knows where the clock
// lies only when the summary names no one; the walk crosses the setup and
// version strings, the summary names, the manager header and the manager
// entries to wherever the clock lies.
#include <limits>
#include <stdexcept>
#include <utility>

#include "gamesave/errors.hpp"
#include "gamesave/scan.hpp"
#include "importer/modules/reader_patches/corrections.hpp"

namespace qv::importer::reader_patches {

namespace {

// Thrown inside the walk when a position leaves the summary; caught with the
// package's own read-past-end failures.
[[noreturn]] void outside(int64_t at, size_t size) {
  throw gamesave::ReadPastEndError("position " + std::to_string(at) + " lies outside " +
                                   std::to_string(size) + " bytes");
}

class Walk {
 public:
  Walk(gamesave::ByteView summary, const SummaryScan& scan) : summary_(summary), scan_(scan) {}

  // The position `by` bytes after `at`. Every position the walk reaches is
  // read next, so one past the end fails here as that read would.
  size_t advance(size_t at, int64_t by) const {
    if (by < 0 || static_cast<uint64_t>(by) > summary_.size() - std::min(at, summary_.size()))
      outside(by, summary_.size());
    return at + static_cast<size_t>(by);
  }
  size_t skip_string(size_t at, int64_t limit) const {
    if (limit < 0) outside(limit, summary_.size());
    return scan_.read_length_prefixed_string(summary_, at, static_cast<size_t>(limit)).second;
  }

 private:
  gamesave::ByteView summary_;
  const SummaryScan& scan_;
};

std::optional<gamesave::Clock> walk_to_clock(gamesave::ByteView summary,
                                             const gamesave::SummaryLayout& layout,
                                             const gamesave::VersionModule& version,
                                             const SummaryScan& scan) {
  try {
    const Walk walk(summary, scan);
    size_t off = walk.advance(0, layout.structured_strings_offset);
    off = walk.skip_string(off, layout.max_setup_string_bytes);
    off = walk.skip_string(off, layout.max_version_bytes);
    // No bound on the count: each name is at least its 4-byte length, so a
    // count the bytes cannot hold ends in a failed read.
    const uint32_t names = scan.read_u32(summary, off);
    off = walk.advance(off, 4);
    for (uint32_t i = 0; i < names; ++i) off = walk.skip_string(off, layout.max_summary_name_bytes);
    if (layout.manager_header_bytes < 0) outside(layout.manager_header_bytes, summary.size());
    const int64_t count_at = static_cast<int64_t>(off) + layout.manager_header_bytes - 1;
    if (count_at < 0) outside(count_at, summary.size());
    const unsigned managers = gamesave::read_u8(summary, static_cast<size_t>(count_at));
    off = walk.advance(off, layout.manager_header_bytes);
    for (unsigned i = 0; i < managers; ++i) {
      off = walk.skip_string(off, layout.max_summary_name_bytes);
      off = walk.skip_string(off, layout.max_summary_name_bytes);
      off = walk.advance(off, layout.club_uid_bytes);
    }
    const std::optional<qv::Date> day = scan.decode_date(summary, off);
    if (!day) return std::nullopt;
    return gamesave::Clock{*day, version.decode_time_slot(summary, off)};
  } catch (const gamesave::CorruptSaveError&) {
    return std::nullopt;
  } catch (const std::out_of_range&) {
    // ReadPastEndError and any other read outside the summary.
    return std::nullopt;
  }
}

}  // namespace

SummaryClockReader make_read_summary_clock(SummaryClockReader previous,
                                           const gamesave::VersionModule* version,
                                           SummaryScan scan) {
  return [previous = std::move(previous), version, scan = std::move(scan)](
             gamesave::ByteView summary, const gamesave::SummaryLayout& layout,
             std::string_view fm_version) -> std::optional<gamesave::Clock> {
    if (std::optional<gamesave::Clock> got = previous(summary, layout, fm_version)) return got;
    return walk_to_clock(summary, layout, *version, scan);
  };
}

}  // namespace qv::importer::reader_patches
