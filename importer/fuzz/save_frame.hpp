// The container frame of a save (gamesave/FORMAT.md section 1) as a test sees
// it: the header's directory with each section's place and CRC, and the edits
// that damage a save precisely (drop a section, re-seal the CRCs after bytes
// changed). Parsing is bounds-checked and gives nothing for bytes that are not
// a well-formed frame; it never trusts a length it has not checked.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gamesave/format.hpp"

namespace qv::importer::save_frame {

struct Entry {
  std::string name;
  size_t entry_offset = 0;  // where the entry starts in the file
  size_t entry_bytes = 0;
  size_t crc_offset = 0;  // the entry's CRC field in the file
  uint64_t offset = 0;    // the section's bytes
  uint64_t stored = 0;
};

struct Frame {
  size_t header_end = 0;  // offset of the header CRC
  std::vector<Entry> entries;
  const Entry* find(const std::string& name) const {
    for (const Entry& e : entries)
      if (e.name == name) return &e;
    return nullptr;
  }
};

namespace detail {

class Cursor {
 public:
  Cursor(const uint8_t* data, size_t end, size_t at) : data_(data), end_(end), at_(at) {}
  bool take(size_t n) {
    if (n > end_ - at_) return false;
    at_ += n;
    return true;
  }
  template <class T>
  std::optional<T> read() {
    if (sizeof(T) > end_ - at_) return std::nullopt;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{data_[at_ + i]} << (8 * i));
    at_ += sizeof(T);
    return value;
  }
  size_t at() const { return at_; }
  const uint8_t* here() const { return data_ + at_; }

 private:
  const uint8_t* data_;
  size_t end_;
  size_t at_;
};

inline uint32_t crc_of(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt per call.
  while (size > 0) {
    const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

inline void put_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace detail

// The frame of `data`, or nothing when the magic, a length or a count does
// not fit. Section places are not checked against the file's size.
inline std::optional<Frame> parse(const uint8_t* data, size_t size) {
  using detail::Cursor;
  if (size < gamesave::FIXED_HEADER_BYTES + 4 ||
      std::memcmp(data, gamesave::MAGIC.data(), gamesave::MAGIC.size()) != 0)
    return std::nullopt;
  Cursor fixed(data, size, 12);
  const uint32_t header_bytes = *fixed.read<uint32_t>();
  if (header_bytes > size - gamesave::FIXED_HEADER_BYTES - 4) return std::nullopt;
  Frame frame;
  frame.header_end = gamesave::FIXED_HEADER_BYTES + header_bytes;
  Cursor c(data, frame.header_end, gamesave::FIXED_HEADER_BYTES);
  const auto build = c.read<uint16_t>();
  if (!build || !c.take(*build)) return std::nullopt;
  const auto summary = c.read<uint32_t>();
  if (!summary || !c.take(*summary)) return std::nullopt;
  const auto schemas = c.read<uint16_t>();
  if (!schemas) return std::nullopt;
  for (uint16_t i = 0; i < *schemas; ++i) {
    const auto name = c.read<uint8_t>();
    if (!name || !c.take(*name) || !c.read<uint32_t>()) return std::nullopt;
  }
  const auto count = c.read<uint32_t>();
  if (!count || *count > gamesave::MAX_SECTIONS) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {
    Entry e;
    e.entry_offset = c.at();
    const auto name = c.read<uint8_t>();
    if (!name) return std::nullopt;
    const uint8_t* name_at = c.here();
    if (!c.take(*name)) return std::nullopt;
    e.name.assign(reinterpret_cast<const char*>(name_at), *name);
    const auto encoding = c.read<uint8_t>();
    const auto offset = c.read<uint64_t>();
    const auto stored = c.read<uint64_t>();
    const auto decoded = c.read<uint64_t>();
    e.crc_offset = c.at();
    if (!encoding || !offset || !stored || !decoded || !c.read<uint32_t>()) return std::nullopt;
    e.offset = *offset;
    e.stored = *stored;
    e.entry_bytes = c.at() - e.entry_offset;
    frame.entries.push_back(std::move(e));
  }
  return frame;
}

inline std::optional<Frame> parse(const std::vector<uint8_t>& bytes) {
  return parse(bytes.data(), bytes.size());
}

// Writes every section CRC whose section lies inside the file, then the header
// CRC, so that changed bytes get past the container's checks to the decoders.
// Does nothing to bytes that are not a frame.
inline void reseal(uint8_t* data, size_t size) {
  const std::optional<Frame> frame = parse(data, size);
  if (!frame) return;
  for (const Entry& e : frame->entries) {
    if (e.offset > size || e.stored > size - e.offset) continue;
    detail::put_u32(data + e.crc_offset,
                    detail::crc_of(data + e.offset, static_cast<size_t>(e.stored)));
  }
  detail::put_u32(data + frame->header_end, detail::crc_of(data, frame->header_end));
}

inline void reseal(std::vector<uint8_t>& bytes) {
  reseal(bytes.data(), bytes.size());
}

// The save without the directory entry `name`: the header shrinks, and the
// same number of zero bytes after its CRC keep every section at its offset.
// Nothing when `bytes` is not a frame or has no such section.
inline std::optional<std::vector<uint8_t>> without_section(const std::vector<uint8_t>& bytes,
                                                           const std::string& name) {
  const std::optional<Frame> frame = parse(bytes);
  if (!frame) return std::nullopt;
  const Entry* e = frame->find(name);
  if (!e) return std::nullopt;
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(e->entry_offset));
  out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(e->entry_offset + e->entry_bytes),
             bytes.begin() + static_cast<ptrdiff_t>(frame->header_end + 4));
  out.insert(out.end(), e->entry_bytes, uint8_t{0});
  out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(frame->header_end + 4), bytes.end());
  const uint32_t header_bytes =
      static_cast<uint32_t>(frame->header_end - gamesave::FIXED_HEADER_BYTES - e->entry_bytes);
  detail::put_u32(out.data() + 12, header_bytes);
  // The directory count sits just before the first entry.
  const size_t count_at = frame->entries.front().entry_offset - 4;
  detail::put_u32(out.data() + count_at, static_cast<uint32_t>(frame->entries.size() - 1));
  const size_t header_end = frame->header_end - e->entry_bytes;
  detail::put_u32(out.data() + header_end, detail::crc_of(out.data(), header_end));
  return out;
}

}  // namespace qv::importer::save_frame
