#include "importer/modules/background/frame.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace qv::importer::background {
namespace {

// Payload bytes are read in pieces of this size, so the buffer grows only
// with the bytes that actually came.
constexpr size_t READ_PIECE = size_t{1} << 20;

bool write_all(int fd, const char* data, size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// False when the stream ends (or fails) before `size` bytes came.
bool read_exact(int fd, char* data, size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool read_payload(int fd, uint64_t size, std::string& out) {
  if (size > out.max_size()) return false;
  while (out.size() < size) {
    const size_t have = out.size();
    const size_t piece = std::min<uint64_t>(size - have, READ_PIECE);
    out.resize(have + piece);
    if (!read_exact(fd, out.data() + have, piece)) return false;
  }
  return true;
}

uint64_t get_le(const unsigned char* p, int width) noexcept {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

bool write_frame(int fd, std::string_view name, std::string_view payload) noexcept {
  try {
    std::string head(HEADER_SIZE, '\0');
    const uint64_t p = payload.size();
    const uint64_t k = name.size();
    if (k > UINT32_MAX) return false;
    for (int i = 0; i < 8; ++i) head[i] = static_cast<char>((p >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) head[8 + i] = static_cast<char>((k >> (8 * i)) & 0xff);
    head.append(name);
    return write_all(fd, head.data(), head.size()) && write_all(fd, payload.data(), payload.size());
  } catch (...) {
    return false;
  }
}

void drain(int fd, Mailbox& box) noexcept {
  try {
    for (;;) {
      unsigned char head[HEADER_SIZE];
      if (!read_exact(fd, reinterpret_cast<char*>(head), sizeof head)) break;
      const uint64_t payload_size = get_le(head, 8);
      const uint64_t key_size = get_le(head + 8, 4);
      // Every key is a job's name, so a longer one cannot be from the child.
      if (key_size > box.longest_name()) break;
      std::string key(static_cast<size_t>(key_size), '\0');
      if (!read_exact(fd, key.data(), key.size())) break;
      if (!box.knows(key)) break;
      std::string payload;
      if (!read_payload(fd, payload_size, payload)) break;
      box.deliver(key, std::move(payload));
    }
  } catch (...) {
    // Out of memory for a payload: the rest of the stream is lost, and the
    // jobs concerned run inline.
  }
  ::close(fd);
  box.finish();
}

}  // namespace qv::importer::background
