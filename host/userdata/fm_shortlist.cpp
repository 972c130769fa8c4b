/*
 * Builds a shortlist file in memory and places it in a folder under a free name. A list passes
 * through three layers: each member is first laid out as a plain record, then wrapped in a frame
 * by zstd_stored, then joined to the others in encode, which notes every frame's place for the
 * index that follows. The writing step checks its input and the folder before it encodes, so a
 * refused list leaves nothing on disk. The name stored inside the file is the caller's own; only
 * the name on disk goes through file_base.
 */
#include "host/userdata/fm_shortlist.hpp"

#include <ctime>
#include <unordered_set>

#include <sys/stat.h>

#include "common/utf8.hpp"
#include "host/base/unsigned_decimal.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/white_space.hpp"
#include "host/userdata/whole_file.hpp"

namespace qv::host::icons {
extern const uint8_t SHORTLIST_JPEG[];
extern const size_t SHORTLIST_JPEG_SIZE;
}  // namespace qv::host::icons

namespace qv::host::fm_shortlist {
namespace {

constexpr uint8_t SIGNATURE[] = {0x02, 0x01, 'f', 'm', 'f', '.', 0x08, 0x00, 0x00};
constexpr std::string_view HANDLER = "PLAYER_SHORTLIST_TYPE_HANDLER";
constexpr std::string_view WRITER = "Quorvane";
constexpr std::string_view FALLBACK_BASE = "Quorvane shortlist";
// What the longest name tried adds to its base: " " and a counter of up to
// six digits, ".fmf", ".partial".
constexpr size_t NAME_SUFFIX_BYTES = 1 + 6 + 4 + 8;

void put(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}
void put(Bytes& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void put_bytes(Bytes& out, std::initializer_list<uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
// The width of T decides how many bytes are written, so callers type their literals: uint32_t{2}
// gives 02 00 00 00. A negative time is written in two's complement through the unsigned cast.
template <class T>
void put_le(Bytes& out, T value) {
  auto v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_text(Bytes& out, std::string_view text) {
  put_le(out, static_cast<uint32_t>(text.size()));
  put(out, text);
}

// The two views borrow their text, so the list name given to encode must outlive its members.
struct Member {
  std::string_view stem;
  std::string_view extension;
  // Counted from the first byte of the body, not of the file, so the first member is at 0.
  uint64_t offset = 0;
  // Includes the frame's own header and block headers; content_length is the size before framing.
  uint64_t frame_length = 0;
  uint64_t content_length = 0;
  int64_t time = 0;
};

// The record takes 48 bytes plus its two texts: two four-byte lengths and five eight-byte numbers.
// "Targets" with ".slf" takes 59.
void put_member(Bytes& out, const Member& member) {
  put_text(out, member.stem);
  put_text(out, member.extension);
  put_le(out, member.offset);
  put_le(out, member.frame_length);
  put_le(out, member.content_length);
  put_le(out, member.time);
  put_le(out, member.time);
}

bool unsafe_in_name(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::span<const uint8_t> picture() {
  return {icons::SHORTLIST_JPEG, icons::SHORTLIST_JPEG_SIZE};
}

Bytes zstd_stored(std::span<const uint8_t> content) {
  Bytes out;
  // Rounds up, and counts one block for empty content because the loop below runs once even then.
  const size_t blocks = content.empty() ? 1 : (content.size() + BLOCK_SIZE - 1) / BLOCK_SIZE;
  out.reserve(content.size() + 9 + 3 * blocks);
  put_le(out, uint32_t{0xFD2FB528});
  // The descriptor byte: a four-byte content size follows, in a single segment, with no checksum
  // and no dictionary id.
  out.push_back(0xA0);
  put_le(out, static_cast<uint32_t>(content.size()));
  size_t at = 0;
  do {
    const size_t piece = std::min(BLOCK_SIZE, content.size() - at);
    const bool last = at + piece == content.size();
    // The lowest bit marks the last block, the next two hold the type (0 for raw) and the rest
    // hold the size. 131073 bytes give two blocks, with headers 131072 * 8 = 1048576 and 1 * 8 + 1
    // = 9. The largest header, 1048577, fits the three bytes written.
    const uint32_t header = static_cast<uint32_t>(piece) * 8 + (last ? 1 : 0);
    put_bytes(out, {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                    static_cast<uint8_t>(header >> 16)});
    put(out, content.subspan(at, piece));
    at += piece;
  } while (at < content.size());
  return out;
}

Bytes list_data(std::string_view name, std::span<const uint32_t> ids, uint32_t number) {
  // The set only answers whether an id was seen; the vector keeps the order of first appearance,
  // so 7, 9, 7 becomes 7, 9. The count must come from the vector, not from the ids given.
  std::vector<uint32_t> once;
  std::unordered_set<uint32_t> seen;
  for (uint32_t id : ids)
    if (seen.insert(id).second) once.push_back(id);
  Bytes out;
  put_bytes(out, {0x03, 0x01, 'f', 'l', 's', '.', 0x02, 0x00, 0x01});
  put_le(out, number);
  put_text(out, name);
  put_le(out, static_cast<uint32_t>(once.size()));
  for (uint32_t id : once) put_le(out, id);
  out.push_back(0x00);
  return out;
}

// Only the name varies: the record is 105 bytes plus the name's length.
Bytes details_data(std::string_view name) {
  Bytes out;
  put_bytes(out, {0x03, 0x01, 'm', 'o', 'a', '.', 0x04, 0x00});
  put_text(out, HANDLER);
  put_text(out, name);
  out.insert(out.end(), 10, 0x00);
  out.insert(out.end(), 16, 0xFF);
  put_text(out, WRITER);
  put_bytes(out, {0x02, 0x00, 0x01, 0x00, 0x02});
  out.insert(out.end(), 4, 0x00);
  put_bytes(out, {0x01, 0x00, 0x10, 0x01, 0x03});
  out.insert(out.end(), 8, 0x00);
  return out;
}

uint32_t list_number(int64_t time) {
  int64_t rest = time % LIST_NUMBER_MODULUS;
  // The remainder of a negative time is negative in C++. A time of -1 becomes 1879048191 here and
  // 1880096767 with the base added, the top of the range.
  if (rest < 0) rest += LIST_NUMBER_MODULUS;
  return static_cast<uint32_t>(rest) + LIST_NUMBER_BASE;
}

// The contents and members arrays are paired by position, so an entry added or moved in one must
// be added or moved in the other.
Bytes encode(std::string_view name, std::span<const uint32_t> ids, int64_t time) {
  const Bytes contents[] = {list_data(name, ids, list_number(time)),
                            Bytes(picture().begin(), picture().end()), details_data(name)};
  Member members[] = {{name, ".slf"}, {"shortlists", ".jpg"}, {"details", ".aom"}};
  members[0].time = members[1].time = time;
  members[2].time = DETAILS_TIME;
  Bytes body;
  for (size_t i = 0; i < 3; ++i) {
    const Bytes frame = zstd_stored(contents[i]);
    // Taken before the frame is appended, so it is the frame's start.
    members[i].offset = body.size();
    members[i].frame_length = frame.size();
    members[i].content_length = contents[i].size();
    put(body, frame);
  }
  // Built after the loop because it needs the offsets and lengths found there. It reads as a name,
  // a member count, the members and a count of nested entries; "_data" repeats that shape with one
  // member and nothing nested.
  Bytes index;
  put_text(index, name);
  put_le(index, uint32_t{2});
  put_member(index, members[0]);
  put_member(index, members[1]);
  put_le(index, uint32_t{1});
  put_text(index, "_data");
  put_le(index, uint32_t{1});
  put_member(index, members[2]);
  put_le(index, uint32_t{0});

  Bytes out;
  put(out, SIGNATURE);
  // 17 is the two eight-byte numbers and the single byte after the signature. Counted from the end
  // of the first signature, this value leads to the second one, just past the body.
  put_le(out, static_cast<uint64_t>(body.size() + 17));
  put_le(out, uint64_t{17});
  out.push_back(0x03);
  put(out, body);
  put(out, SIGNATURE);
  put(out, zstd_stored(index));
  return out;
}

std::string file_base(std::string_view name) {
  std::string replaced;
  for (size_t at = 0; at < name.size();) {
    const utf8::Step step = utf8::next(name, at);
    // A malformed sequence becomes U+FFFD, so the base is valid UTF-8 and the cut below can rely
    // on its byte patterns.
    const char32_t c = step.ok ? step.code_point : U'\uFFFD';
    utf8::append(replaced, unsafe_in_name(c) ? U' ' : c);
    at += step.size;
  }
  std::string_view base = text::trim_white_space(replaced);
  while (!base.empty() && base.front() == '.') base.remove_prefix(1);
  const size_t limit = NAME_MAX_BYTES - NAME_SUFFIX_BYTES;
  if (base.size() > limit) {
    // Steps back while the first byte left out is a continuation byte (10xxxxxx), so no character
    // is split. The limit is 255 - 19 = 236 bytes.
    size_t cut = limit;
    while (cut > 0 && (static_cast<uint8_t>(base[cut]) & 0xC0) == 0x80) --cut;
    base = text::trim_white_space(base.substr(0, cut));
  }
  if (base.empty()) return std::string(FALLBACK_BASE);
  return std::string(base);
}

std::string file_name(const std::string& base, uint32_t attempt) {
  if (attempt == 0) return base + ".fmf";
  // The second try is attempt 1 and carries the number 2.
  return base + " " + std::to_string(attempt + 1) + ".fmf";
}

Result<std::filesystem::path> write(const std::filesystem::path& folder, std::string_view name,
                                    std::span<const uint32_t> ids) {
  if (text::trim_white_space(name).empty())
    return AppError::coded(codes::INVALID_LIST, std::string(BLANK_NAME_MESSAGE));
  if (ids.empty()) return AppError::coded(codes::INVALID_LIST, std::string(NO_PLAYERS_MESSAGE));
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return AppError::coded(codes::NO_FM_FOLDER, std::string(NO_FOLDER_MESSAGE));
  const std::time_t now = std::time(nullptr);
  // std::time gives -1 on failure, which becomes 0 here.
  const int64_t time = now > 0 ? static_cast<int64_t>(now) : 0;
  const std::string base = file_base(name);
  // Encoded once, before a name is tried: the content doesn't depend on which name turns out to be
  // free.
  const Bytes file = encode(name, ids, time);
  Result<std::filesystem::path> written = whole_file::place_new(
      folder, [&](uint32_t attempt) { return file_name(base, attempt); },
      [&](int fd) {
        return whole_file::write_all(
            fd, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
      });
  if (!written) return written;
  if (written->parent_path() != folder) return AppError::file(EINVAL);
  return written;
}

std::optional<uint32_t> unique_id(std::string_view text) {
  return text::parse_u32(text);
}

}  // namespace qv::host::fm_shortlist
