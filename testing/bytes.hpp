// Test helper: builds save-section bytes by hand, field by field, so a test
// states every offset it relies on. All integers are little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qv::testing {

class Bytes {
 public:
  Bytes& u8(uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return le(v); }
  Bytes& u32(uint32_t v) { return le(v); }
  Bytes& f32(float v) { return le(v); }
  Bytes& raw(std::string_view bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& fill(size_t count, uint8_t value = 0) {
    data_.insert(data_.end(), count, value);
    return *this;
  }
  // Zeros up to `size` bytes in all (nothing when already that long).
  Bytes& pad_to(size_t size, uint8_t value = 0) {
    if (data_.size() < size) fill(size - data_.size(), value);
    return *this;
  }
  // A u32 byte length, then the bytes.
  Bytes& text(std::string_view bytes) {
    u32(static_cast<uint32_t>(bytes.size()));
    return raw(bytes);
  }
  Bytes& put_u8(size_t pos, uint8_t v) {
    pad_to(pos + 1);
    data_[pos] = v;
    return *this;
  }
  Bytes& put_u32(size_t pos, uint32_t v) {
    pad_to(pos + 4);
    std::memcpy(data_.data() + pos, &v, 4);
    return *this;
  }

  size_t size() const noexcept { return data_.size(); }
  const std::vector<uint8_t>& data() const noexcept { return data_; }
  operator const std::vector<uint8_t>&() const noexcept { return data_; }

 private:
  template <class T>
  Bytes& le(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    data_.insert(data_.end(), b, b + sizeof(T));
    return *this;
  }
  std::vector<uint8_t> data_;
};

}  // namespace qv::testing
