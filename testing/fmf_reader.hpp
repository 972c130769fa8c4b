// The tests' own reader of the game's shortlist file: the container head, the
// two signatures, the index (one folder record with its files and
// subfolders) and every frame decoded by libzstd, with each check that fails
// named in `problems`. Header only; a test that includes it links libzstd.
#pragma once

#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qv::testing::fmf {

using Bytes = std::vector<uint8_t>;

// The content of a Zstandard frame as libzstd decodes it; nothing when it
// does not decode or its size is not the frame's recorded one.
inline std::optional<Bytes> unframe(const uint8_t* frame, size_t size) {
  // The output buffer is sized from the frame header, so a frame that does not record its content
  // size is refused as well as a malformed one.
  const unsigned long long content = ZSTD_getFrameContentSize(frame, size);
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN) return std::nullopt;
  // The frame must fill the given range exactly; bytes left over after it count as a failure.
  if (ZSTD_findFrameCompressedSize(frame, size) != size) return std::nullopt;
  Bytes out(static_cast<size_t>(content));
  const size_t n = ZSTD_decompress(out.data(), out.size(), frame, size);
  if (ZSTD_isError(n) || n != out.size()) return std::nullopt;
  return out;
}
inline std::optional<Bytes> unframe(const Bytes& frame) {
  return unframe(frame.data(), frame.size());
}

// Reads forward through bytes it does not own, so the buffer must outlive it. The first read past
// the end clears ok() for good, and later reads return zero or empty text without moving. Callers
// can therefore read several fields in a row and check once.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == size_; }
  template <class T>
  T number() {
    T value{};
    if (!take(sizeof(T))) return value;
    uint64_t v = 0;
    // Assembles the value with the lowest byte first, whatever the machine's byte order: bytes 02
    // 01 as a uint16_t give 258. take() has already moved at_, hence the step back by the size.
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{data_[at_ - sizeof(T) + i]} << (8 * i);
    return static_cast<T>(v);
  }
  std::string text(size_t n) {
    if (!take(n)) return {};
    return std::string(reinterpret_cast<const char*>(data_ + at_ - n), n);
  }
  std::string sized_text() { return text(number<uint32_t>()); }

 private:
  bool take(size_t n) {
    // at_ never exceeds size_, so the subtraction cannot wrap, whereas at_ + n could for a huge
    // length read from the data.
    if (!ok_ || size_ - at_ < n) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

struct Member {
  std::string folder;  // "" for the root, "_data"
  std::string stem;
  std::string extension;
  uint64_t offset = 0, frame_length = 0, content_length = 0;
  int64_t time = 0;
  // Stays empty when the frame lies outside the body or does not decode; the reason is then in the
  // file's problems.
  Bytes content;  // decoded
};

struct File {
  std::string root_name;
  std::vector<Member> members;
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
};

inline constexpr uint8_t SIGNATURE[] = {0x02, 0x01, 'f', 'm', 'f', '.', 0x08, 0x00, 0x00};

// Reads one folder record: name, file count, files, folder count, then the subfolders' own
// records. Those follow inline, so the recursion shares one cursor and the reading order must
// match the layout exactly.
inline void read_folder(Cursor& index, const std::string& path, const Bytes& bytes, size_t body,
                        uint64_t body_length, File& out, bool root) {
  const std::string name = index.sized_text();
  if (root) out.root_name = name;
  const uint32_t files = index.number<uint32_t>();
  // Checking the cursor ends the loop soon after the data runs out, even if a damaged count claims
  // billions of files.
  for (uint32_t i = 0; i < files && index.ok(); ++i) {
    Member m;
    m.folder = root ? "" : path.empty() ? name : path + "/" + name;
    m.stem = index.sized_text();
    m.extension = index.sized_text();
    m.offset = index.number<uint64_t>();
    m.frame_length = index.number<uint64_t>();
    m.content_length = index.number<uint64_t>();
    m.time = index.number<int64_t>();
    if (index.number<int64_t>() != m.time) out.problems.push_back(m.stem + ": two times differ");
    // Compared by subtraction so that a huge offset plus length cannot wrap past the check. With a
    // body of 100 bytes, offset 90 and length 20 fail because only 10 bytes remain.
    if (m.offset > body_length || m.frame_length > body_length - m.offset) {
      out.problems.push_back(m.stem + ": frame outside the body");
    } else if (std::optional<Bytes> content =
                   unframe(bytes.data() + body + m.offset, m.frame_length)) {
      m.content = std::move(*content);
      if (m.content.size() != m.content_length)
        out.problems.push_back(m.stem + ": content length differs");
    } else {
      out.problems.push_back(m.stem + ": frame does not decode");
    }
    out.members.push_back(std::move(m));
  }
  const uint32_t folders = index.number<uint32_t>();
  for (uint32_t i = 0; i < folders && index.ok(); ++i)
    read_folder(index, root ? "" : name, bytes, body, body_length, out, false);
}

// Gives up only where it cannot go on: a bad start, an index offset out of range or an undecodable
// index. Other faults are added to the problems and reading continues, so one run can report
// several.
inline File read(const Bytes& bytes) {
  File out;
  // 35 bytes is the smallest layout before any index data: signature 9, head 17, second signature
  // 9.
  if (bytes.size() < 35 || std::memcmp(bytes.data(), SIGNATURE, 9) != 0) {
    out.problems.push_back("no signature at 0");
    return out;
  }
  Cursor head(bytes.data() + 9, 17);
  const uint64_t to_index = head.number<uint64_t>();
  const uint64_t to_body = head.number<uint64_t>();
  if (to_body != 17 || bytes[25] != 0x03) out.problems.push_back("head is not 17, 03");
  // Offsets count from the end of the first signature. The upper bound leaves room for the second
  // one: a 100-byte file allows 17 to 82, and 82 puts that signature at bytes 91 to 99.
  if (to_index < 17 || to_index > bytes.size() - 9 - 9) {
    out.problems.push_back("index offset outside the file");
    return out;
  }
  const size_t second = 9 + static_cast<size_t>(to_index);
  if (std::memcmp(bytes.data() + second, SIGNATURE, 9) != 0)
    out.problems.push_back("no signature before the index");
  const uint64_t body_length = to_index - 17;
  std::optional<Bytes> index = unframe(bytes.data() + second + 9, bytes.size() - second - 9);
  if (!index) {
    out.problems.push_back("index frame does not decode");
    return out;
  }
  Cursor cursor(index->data(), index->size());
  // The body starts at byte 26, after the 9-byte signature and the 17-byte head; member offsets
  // are relative to it.
  read_folder(cursor, "", bytes, 26, body_length, out, true);
  if (!cursor.ok() || !cursor.at_end())
    out.problems.push_back("index does not end where it should");
  // Frames must follow one another in index order without gaps. Lengths 40 and 25 need offsets 0
  // and 40 and a body of 65 bytes.
  uint64_t expected_offset = 0;
  for (const Member& m : out.members) {
    if (m.offset != expected_offset) out.problems.push_back(m.stem + ": frames not back to back");
    expected_offset = m.offset + m.frame_length;
  }
  if (expected_offset != body_length) out.problems.push_back("frames do not fill the body");
  return out;
}

// The list record's name and ids.
struct ListRecord {
  std::string name;
  uint32_t number = 0;
  std::vector<uint32_t> ids;
  bool ok = false;
};

// The fields are filled in even when the record is bad, so check ok before using them.
inline ListRecord read_list(const Bytes& content) {
  ListRecord out;
  Cursor c(content.data(), content.size());
  const std::string magic = c.text(9);
  out.number = c.number<uint32_t>();
  out.name = c.sized_text();
  const uint32_t k = c.number<uint32_t>();
  // A count larger than the data stops at the first failed read, which still appends a 0; ok is
  // then false.
  for (uint32_t i = 0; i < k && c.ok(); ++i) out.ids.push_back(c.number<uint32_t>());
  const auto end = c.number<uint8_t>();
  // The literal is split so that the f is not taken as another hex digit of \x01, and the length
  // is given because the text contains a zero byte.
  out.ok = c.ok() && c.at_end() && end == 0 &&
           magic == std::string(
                        "\x03\x01"
                        "fls.\x02\x00\x01",
                        9);
  return out;
}

}  // namespace qv::testing::fmf
