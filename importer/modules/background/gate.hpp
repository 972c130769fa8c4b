// The fork gate: whether the runner may fork its child now. It forks only
// when QUORVANE_NO_FORK is unset or empty, twice the jobs' peak fits into the
// machine's physical memory, the memory-pressure level is at most 1, and the
// process runs exactly one thread (a fork copies only the calling thread, so
// a lock held by another would stay locked in the child for ever).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::importer::background {

// The system's memory-pressure level. Linux offers no such level, so it is
// always the unreadable answer, 1, which the gate accepts.
unsigned memory_pressure() noexcept;

// The thread count of the calling process, from /proc/self/status; none when
// it cannot be read.
std::optional<unsigned> os_threads() noexcept;
// The "Threads:" count of a /proc/<pid>/status text; none without one.
std::optional<unsigned> parse_thread_count(std::string_view status) noexcept;

// True when 2 × peak ≤ physical memory and memory_pressure() ≤ 1.
bool room_for(int64_t peak) noexcept;
// The memory test alone, on the answers of sysconf for the physical page
// count and the page size (none: the question failed). Exact: no overflow.
bool memory_fits(int64_t peak, std::optional<long> pages, std::optional<long> page_size) noexcept;

// The whole gate, its tests in order, each only when the earlier ones passed.
bool fork_allowed(int64_t peak) noexcept;

}  // namespace qv::importer::background
