// Lays out language databases byte by byte, for tests and for the world
// generator: nation tables of both record versions, competition tables (with
// bytes after their records if wanted), filler tables, Zstandard frames of
// any slice of the content, bytes between frames and a corrupt frame that
// must never be decoded. Header-only and free of any test framework; it needs
// the standard library and libzstd.
//
// A file the importer and the names dump both read:
//   content = nation_table + competition_table + filler_table + filler_table
//   file    = junk + frame(content[0, k)) + junk + frame(content[k, end)) + corrupt_frame()
// with k inside the competition table, so that table spans two frames. The
// names dump asks for three tables, so the content needs four markers when a
// corrupt frame follows: decoding stops only once more than three are out.
#pragma once

#include <zstd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing::lang_db {

inline constexpr std::array<uint8_t, 4> MAGIC = {0x28, 0xB5, 0x2F, 0xFD};
inline constexpr std::array<uint8_t, 6> TAD = {0x03, 0x01, 0x74, 0x61, 0x64, 0x2E};
inline constexpr uint16_t NATION_VERSION_OLD = 3757;  // records without a nickname
inline constexpr uint16_t NATION_VERSION_NEW = 3758;  // from here on with one

struct Nation {
  uint32_t id = 0;
  std::string name, short_name, abbr, adjective;
  std::string nickname;  // written only in tables of version 3758 or later
};

struct Competition {
  uint32_t id = 0;
  std::string name, short_name, abbr;
};

inline void put_u16(std::string& out, uint16_t v) {
  char b[2];
  std::memcpy(b, &v, 2);  // little-endian targets only
  out.append(b, 2);
}
inline void put_u32(std::string& out, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

inline std::string marker() {
  return std::string(TAD.begin(), TAD.end());
}

// Marker, version and record count.
inline std::string table_header(uint16_t version, uint32_t count) {
  std::string out = marker();
  put_u16(out, version);
  put_u32(out, count);
  return out;
}

// A u32 byte count and the bytes.
inline std::string text(std::string_view s) {
  std::string out;
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
  return out;
}

// `skip` is the value of the bytes the reader steps over.
inline std::string nation_table(uint16_t version, const std::vector<Nation>& nations,
                                char skip = '\0') {
  std::string out = table_header(version, static_cast<uint32_t>(nations.size()));
  for (const Nation& n : nations) {
    put_u32(out, n.id);
    out +=
        text(n.name) + skip + text(n.short_name) + skip + text(n.abbr) + text(n.adjective) + skip;
    if (version >= NATION_VERSION_NEW) out += text(n.nickname) + skip;
  }
  return out;
}

// `after` follows the last record inside the table, unread by the parser.
inline std::string competition_table(uint16_t version, const std::vector<Competition>& comps,
                                     std::string_view after = {}, char skip = '\0') {
  std::string out = table_header(version, static_cast<uint32_t>(comps.size()));
  for (const Competition& c : comps) {
    put_u32(out, c.id);
    out += text(c.name) + skip + text(c.short_name) + skip + text(c.abbr) + skip;
  }
  out.append(after);
  return out;
}

// A table nobody interprets.
inline std::string filler_table(uint16_t version = 1, std::string_view body = "filler") {
  return table_header(version, 0) + std::string(body);
}

// One Zstandard frame of `content`.
inline std::string frame(std::string_view content, int level = 3) {
  std::string out(ZSTD_compressBound(content.size()), '\0');
  const size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), level);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

// The frame magic followed by a frame header with its reserved bit set: any
// decoder that reaches it fails.
inline std::string corrupt_frame() {
  std::string out(MAGIC.begin(), MAGIC.end());
  out += std::string("\x08\xff\xff\xff\xff\xff\xff\xff", 8);
  return out;
}

// Bytes between frames; they hold neither the frame magic nor the marker.
inline std::string junk(size_t n, char fill = 'j') {
  return std::string(n, fill);
}

// The layout described above, split inside the competition table.
inline std::string typical_file(uint16_t nation_version, const std::vector<Nation>& nations,
                                const std::vector<Competition>& comps) {
  const std::string nat = nation_table(nation_version, nations);
  const std::string comp = competition_table(1, comps, "spare");
  const std::string content = nat + comp + filler_table(2) + filler_table(3);
  const size_t k = nat.size() + comp.size() / 2;
  return junk(5) + frame(content.substr(0, k)) + junk(7) + frame(content.substr(k)) +
         corrupt_frame();
}

}  // namespace qv::testing::lang_db
