// Lays out scout_man sections byte by byte, for tests and for the world
// generator: the section's opening (marker, layout 31, the manager id at 15),
// in-game lists with their headers, gaps and tails of the three kinds the walk
// knows, decoy anchors, and spare bytes. Header-only and free of any test
// framework; it depends on nothing but the standard library.
//
// A list of kind C ends with its full remainder (plus 2 bytes for marker 7);
// the next list starts there, or 4 bytes later with `spare` = 4. Kind A
// ends its tail with n50 = 0 followed by the block 01 0E ...; kind B with a
// non-zero n50 followed by 0E. Filler is FILL, a byte that starts nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing::scout_man {

inline constexpr std::array<uint8_t, 6> TAD = {0x03, 0x01, 0x74, 0x61, 0x64, 0x2E};
inline constexpr uint16_t LAYOUT = 31;
inline constexpr size_t HUMAN_ID_OFFSET = 15;
inline constexpr uint8_t FILL = 0x33;

class Writer {
 public:
  Writer& u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Writer& u16(uint16_t v) { return le(v); }
  Writer& u32(uint32_t v) { return le(v); }
  Writer& i32(int32_t v) { return le(v); }
  Writer& raw(std::string_view b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Writer& raw(const std::vector<uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // A u32 length and the bytes.
  Writer& str(std::string_view s) { return u32(static_cast<uint32_t>(s.size())).raw(s); }
  Writer& fill(size_t n, uint8_t v = FILL) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  void put_u32(size_t at, uint32_t v) { std::memcpy(bytes_.data() + at, &v, 4); }

 private:
  template <class T>
  Writer& le(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian targets only
    bytes_.insert(bytes_.end(), b, b + sizeof(T));
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

struct Header {
  uint8_t marker = 6;  // 6 or 7
  uint8_t type = 0;    // 0: a player shortlist
  std::string s30, s38, s40;
  uint32_t f48 = 0;
  uint8_t ffc = 0;
  int32_t rd8 = 0;
  uint8_t ffd = 0;
  uint16_t day = 0;  // day of year | slot << 9
  uint16_t year = 0;
  std::string name;
  uint8_t f100 = 0;
  uint8_t f101 = 0;
};

struct Pair {
  std::string tag;  // four printable characters, as read
  uint8_t value = 0;
};

struct Entry {
  uint32_t pid = 1;  // player index + 1
  uint16_t added_day = 0, added_year = 0;
  uint32_t f28 = 0;
  uint16_t other_day = 0, other_year = 0;
  uint32_t f2c = 0;
  uint8_t f30 = 0;
};

enum class Kind { A, B, C };

struct Rest {
  std::array<uint8_t, 5> skipped = {0, 0, 0, 0, 0};
  std::vector<uint32_t> v68;
  uint32_t f4 = 0;
  uint8_t f8 = 0;
  uint8_t f102 = 0;
};

struct List {
  Header header;
  std::vector<uint8_t> gap;  // between the header and the tail: filler, decoy tails
  std::vector<Pair> pairs;
  std::vector<Entry> entries;  // written when the type has an entry block
  std::vector<uint32_t> v98;
  Kind kind = Kind::C;
  uint32_t n50 = 1;                                            // kind B only; kinds A and C store 0
  Rest rest;                                                   // kind C only
  std::vector<uint8_t> after = std::vector<uint8_t>(6, FILL);  // kinds A, B: after the probe
  size_t spare = 0;  // kind C: FILL bytes before whatever follows (the walk allows 0 or 4)
};

// Where the builder put a list's parts (offsets in the section).
struct Placed {
  size_t start = 0;
  size_t header_end = 0;  // the header's end, where the tail search begins
  size_t tail_at = 0;
  size_t end = 0;  // kind C: past the remainder and the marker's bytes
};

inline bool has_entry_block(uint8_t type) {
  return !(type <= 5 && ((38u >> type) & 1));
}
inline size_t marker_trailing(uint8_t marker) {
  return marker == 7 ? 2 : 0;
}

inline void header(Writer& w, uint32_t human, const Header& h) {
  w.u8(h.marker).u32(human).u8(0x01).u8(h.type);
  w.str(h.s30).str(h.s38).str(h.s40);
  w.u32(h.f48).u8(h.ffc).i32(h.rd8).u8(h.ffd).u16(h.day).u16(h.year).str(h.name);
  w.u8(h.f100).u8(h.f101);
}

inline void pairs(Writer& w, const std::vector<Pair>& ps) {
  w.u8(0x01).u16(static_cast<uint16_t>(ps.size()));
  for (const Pair& p : ps) {
    for (size_t k = 4; k-- > 0;) w.u8(k < p.tag.size() ? static_cast<uint8_t>(p.tag[k]) : ' ');
    w.u8(p.value);
  }
}

inline void entry(Writer& w, const Entry& e) {
  w.u8(0x02).u32(e.pid).u16(e.added_day).u16(e.added_year).u32(e.f28);
  w.u16(e.other_day).u16(e.other_year).u32(e.f2c).u8(e.f30);
}

// Pairs, entries (when the type has them), v98 and n50.
inline void tail(Writer& w, uint8_t type, const std::vector<Pair>& ps,
                 const std::vector<Entry>& entries, const std::vector<uint32_t>& v98,
                 uint32_t n50) {
  pairs(w, ps);
  if (has_entry_block(type)) {
    w.u32(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) entry(w, e);
  }
  w.u32(static_cast<uint32_t>(v98.size()));
  for (uint32_t v : v98) w.u32(v);
  w.u32(n50);
}

// A tail of type-0 layout with no pairs, entries or values and the given
// n50: what a decoy candidate in a gap looks like.
inline std::vector<uint8_t> empty_tail(uint32_t n50) {
  Writer w;
  tail(w, 0, {}, {}, {}, n50);
  return w.bytes();
}

inline void rest(Writer& w, const Rest& r) {
  w.u8(0x00);
  for (uint8_t b : r.skipped) w.u8(b);
  w.u32(static_cast<uint32_t>(r.v68.size()));
  for (uint32_t v : r.v68) w.u32(v);
  w.u32(r.f4).u8(r.f8).u8(r.f102);
}

// One whole list at the writer's end.
inline Placed list(Writer& w, uint32_t human, const List& l) {
  Placed at;
  at.start = w.size();
  header(w, human, l.header);
  at.header_end = w.size();
  w.raw(l.gap);
  at.tail_at = w.size();
  const uint32_t n50 = l.kind == Kind::B ? l.n50 : 0;
  tail(w, l.header.type, l.pairs, l.entries, l.v98, n50);
  switch (l.kind) {
    case Kind::A:
      w.u8(0x01).u8(0x0E).raw(l.after);
      at.end = w.size();
      break;
    case Kind::B:
      w.u8(0x0E).raw(l.after);
      at.end = w.size();
      break;
    case Kind::C:
      rest(w, l.rest);
      w.fill(marker_trailing(l.header.marker));
      at.end = w.size();
      w.fill(l.spare);
      break;
  }
  return at;
}

// The 19 bytes that open a section: marker, layout, 7 unread bytes, the id.
inline void opening(Writer& w, uint32_t human, uint16_t layout = LAYOUT) {
  for (uint8_t b : TAD) w.u8(b);
  w.u16(layout).fill(7).u32(human);
}

// Bytes that hold the id key but are no list start: `before` must not be 6 or 7.
inline std::vector<uint8_t> decoy(uint32_t human, uint8_t before = 0x05) {
  Writer w;
  w.u8(before).u32(human).u8(0x01);
  return w.bytes();
}

struct Section {
  std::vector<uint8_t> bytes;
  std::vector<Placed> lists;
};

// A section: the opening, `lead` (decoys, scouting data), then the lists one
// after another, then `trail`.
inline Section section(uint32_t human, const std::vector<List>& lists,
                       const std::vector<uint8_t>& lead = std::vector<uint8_t>(8, FILL),
                       const std::vector<uint8_t>& trail = {}) {
  Writer w;
  opening(w, human);
  w.raw(lead);
  Section s;
  for (const List& l : lists) s.lists.push_back(list(w, human, l));
  w.raw(trail);
  s.bytes = w.bytes();
  return s;
}

// Every offset the walk takes for a list start: the byte before an
// occurrence of id + 01 that is 6 or 7. A generator checks that only its own
// lists are found here.
inline std::vector<size_t> anchors(const std::vector<uint8_t>& d, uint32_t human) {
  uint8_t key[5];
  std::memcpy(key, &human, 4);
  key[4] = 0x01;
  std::vector<size_t> out;
  for (size_t p = 1; p + 5 <= d.size(); ++p)
    if (std::memcmp(d.data() + p, key, 5) == 0 && (d[p - 1] == 6 || d[p - 1] == 7))
      out.push_back(p - 1);
  return out;
}

}  // namespace qv::testing::scout_man
