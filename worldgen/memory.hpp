// Large vectors of a big world: reserved once and backed by transparent huge
// pages where the system offers them on request. Building a 300,000-player
// world otherwise spends most of its time faulting in 4 KiB pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gamesave::worldgen::detail {

inline void advise_huge_pages(const void* data, size_t bytes) {
  constexpr uintptr_t huge = uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
  // Advice only: a system without huge pages refuses it and nothing changes.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <class T>
void reserve_large(std::vector<T>& v, size_t n) {
  v.reserve(n);
  advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace gamesave::worldgen::detail
