// The writer's byte buffer and the pieces of layout several writers share:
// little-endian fields appended at the end or set in place, and the person
// references the raw sections use. Internal to the generator.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.hpp"
#include "gamesave/format.hpp"
#include "gamesave/scan.hpp"

namespace gamesave::worldgen::detail {

class Bytes {
 public:
  std::vector<uint8_t> data;
  size_t size() const { return data.size(); }
  void u8(uint64_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void u16(uint64_t v) { put(static_cast<uint16_t>(v)); }
  void u32(uint64_t v) { put(static_cast<uint32_t>(v)); }
  void i32(int64_t v) { put(static_cast<int32_t>(v)); }
  void u64(uint64_t v) { put(v); }
  void i64(int64_t v) { put(v); }
  void f32(float v) { put(v); }
  void zeros(size_t n) { data.resize(data.size() + n); }
  void fill(size_t n, uint8_t v) {
    const size_t at = grow(n);
    if (n) std::memset(data.data() + at, v, n);
  }
  void marker(int64_t m) { u32(static_cast<uint32_t>(m)); }
  void text(std::string_view s) {
    const size_t at = grow(s.size());
    if (!s.empty()) std::memcpy(data.data() + at, s.data(), s.size());
  }
  void set_u32(size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); }
  void set_u16(size_t at, uint16_t v) { std::memcpy(data.data() + at, &v, 2); }

 private:
  // Appends n bytes (left as they come) and gives their offset. Built on
  // resize: GCC 12 at -O3 warns falsely on insert into an empty vector.
  size_t grow(size_t n) {
    const size_t at = data.size();
    data.resize(at + n);
    return at;
  }
  template <class T>
  void put(T v) {
    const size_t at = grow(sizeof(T));
    std::memcpy(data.data() + at, &v, sizeof(T));
  }
};

inline uint32_t packed(const std::optional<qv::Date>& d) {
  return d ? pack_date(*d) : 0;
}

// Person references of the raw sections: a person's index (ordinal) plus 1.
// Player i is person i + 1 (person 0 is the table's filler).
class PersonReferences {
 public:
  PersonReferences(const std::vector<int64_t>& player_uids, size_t persons) {
    by_uid_.reserve(player_uids.size());
    for (size_t i = 0; i < player_uids.size(); ++i)
      by_uid_.emplace(player_uids[i], static_cast<uint32_t>(i + 2));
    // A person who is no player: the first staff member, else one past the table.
    other_ = static_cast<uint32_t>(player_uids.size() < persons - 1 ? player_uids.size() + 2
                                                                    : persons + 1);
  }
  uint32_t of(const std::optional<int64_t>& player_uid) const {
    if (!player_uid) return other_;
    auto it = by_uid_.find(*player_uid);
    return it == by_uid_.end() ? other_ : it->second;
  }

 private:
  std::unordered_map<int64_t, uint32_t> by_uid_;
  uint32_t other_ = 0;
};

}  // namespace gamesave::worldgen::detail
