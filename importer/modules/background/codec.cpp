/*
 * Turns a Job into one flat byte string and back. Encoding measures the value, error and warnings,
 * reserves that much once, then lets put_value and Putter call each other down the tree, appending
 * as they go. Decoding moves a single Reader over the payload in the same order, checking the
 * bytes left before each read. Both directions count depth from 0 at each of the three values, so
 * they share one nesting limit, and a refusal in either leaves as a ValueError.
 */
#include "importer/modules/background/codec.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <variant>

namespace qv::importer::background {
namespace {

// These numbers are the wire format: Putter writes them and Reader::value switches on them, so a
// change must reach both sides.
enum Tag : uint8_t {
  TAG_NULL = 0x00,
  TAG_FALSE = 0x01,
  TAG_TRUE = 0x02,
  TAG_INT = 0x03,
  TAG_REAL = 0x04,
  TAG_TEXT = 0x05,
  TAG_LIST = 0x06,
  TAG_MAP = 0x07,
};

// Shifting puts the low byte first whatever the host's byte order: 0x0102 goes out as 02 01 and
// six zero bytes.
void put_u64(std::string& out, uint64_t v) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  out.append(bytes, sizeof bytes);
}

// The payload bytes of a value, so the whole payload is allocated once: a
// season result runs to a hundred megabytes. Past MAX_DEPTH nothing is
// counted, since put_value refuses such a value anyway.
size_t encoded_size(const json::Value& value, size_t depth) {
  if (depth > MAX_DEPTH) return 0;
  const auto& v = value.storage();
  // Nine is the tag byte plus the u64 length, so the text "two" takes 12 bytes. Lists and maps
  // start from the same nine.
  if (const auto* s = std::get_if<std::string>(&v)) return 9 + s->size();
  if (const auto* list = std::get_if<json::List>(&v)) {
    size_t n = 9;
    for (const auto& item : *list) n += encoded_size(item, depth + 1);
    return n;
  }
  if (const auto* map = std::get_if<json::Map>(&v)) {
    size_t n = 9;
    for (const auto& [key, item] : map->entries())
      n += encoded_size(key, depth + 1) + encoded_size(item, depth + 1);
    return n;
  }
  return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v) ? 9 : 1;
}

void put_value(std::string& out, const json::Value& value, size_t depth);

// The stored alternative picks the overload. `depth` belongs to the value being written, and its
// children go through put_value at depth + 1, where the limit is checked.
struct Putter {
  std::string& out;
  size_t depth;

  void operator()(const json::Null&) const { out.push_back(TAG_NULL); }
  void operator()(bool b) const { out.push_back(b ? TAG_TRUE : TAG_FALSE); }
  void operator()(int64_t i) const {
    out.push_back(TAG_INT);
    put_u64(out, static_cast<uint64_t>(i));
  }
  void operator()(double d) const {
    out.push_back(TAG_REAL);
    // Copying the bits rather than converting the number keeps the sign of zero, infinities and
    // NaN.
    put_u64(out, std::bit_cast<uint64_t>(d));
  }
  void operator()(const std::string& s) const {
    out.push_back(TAG_TEXT);
    put_u64(out, s.size());
    out += s;
  }
  void operator()(const json::List& list) const {
    out.push_back(TAG_LIST);
    put_u64(out, list.size());
    for (const auto& item : list) put_value(out, item, depth + 1);
  }
  void operator()(const json::Map& map) const {
    out.push_back(TAG_MAP);
    put_u64(out, map.size());
    // Entries go out in stored order, and repeated keys are not merged.
    for (const auto& [key, item] : map.entries()) {
      put_value(out, key, depth + 1);
      put_value(out, item, depth + 1);
    }
  }
};

void put_value(std::string& out, const json::Value& value, size_t depth) {
  // The outermost value has depth 0, so a null inside 256 lists still passes and one inside 257
  // throws.
  if (depth > MAX_DEPTH) throw ValueError("background job value nested too deeply to send");
  std::visit(Putter{out, depth}, value.storage());
}

// A cursor over bytes it does not own, so the payload must outlive it. `pos_` never passes the
// end, because need() runs before each advance; remaining() relies on that not to wrap.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  size_t remaining() const noexcept { return bytes_.size() - pos_; }

  uint8_t byte() {
    need(1);
    return static_cast<uint8_t>(bytes_[pos_++]);
  }

  uint64_t u64() {
    need(8);
    uint64_t v = 0;
    // The inner cast to uint8_t matters where char is signed: 0xff would otherwise widen with its
    // sign and set all the higher bits.
    for (int i = 0; i < 8; ++i)
      v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return v;
  }

  // A count of items that each take at least `min_bytes`, checked against
  // what is left before anything is allocated for them.
  size_t count(size_t min_bytes) {
    const uint64_t n = u64();
    // Dividing avoids the overflow that n * min_bytes could hit: with two bytes an item, a count
    // of 2^63 would wrap to 0 and pass.
    if (n > remaining() / min_bytes) bad("count past the end");
    return static_cast<size_t>(n);
  }

  // Room reserved up front for a container of `n` items: a damaged count can
  // claim a value per byte left, which at 80 bytes an entry is no bound.
  static size_t room(size_t n) { return std::min<size_t>(n, 4096); }

  std::string_view take(size_t n) {
    need(n);
    auto s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }

  // Reads one value and, through itself, everything inside it. The depth check comes before the
  // tag is read and bounds the recursion on damaged input.
  json::Value value(size_t depth) {
    if (depth > MAX_DEPTH) bad("nested too deeply");
    switch (byte()) {
      case TAG_NULL:
        return json::Value();
      case TAG_FALSE:
        return json::Value(false);
      case TAG_TRUE:
        return json::Value(true);
      case TAG_INT:
        return json::Value(static_cast<int64_t>(u64()));
      case TAG_REAL:
        return json::Value(std::bit_cast<double>(u64()));
      case TAG_TEXT:
        return json::Value(std::string(take(count(1))));
      case TAG_LIST: {
        const size_t n = count(1);
        json::List list;
        list.reserve(room(n));
        for (size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
        return json::Value(std::move(list));
      }
      case TAG_MAP: {
        // An entry takes at least two bytes, the key's tag and the value's tag; with 11 bytes
        // left, a count above 5 is refused.
        const size_t n = count(2);
        json::Map map;
        map.reserve(room(n));
        for (size_t i = 0; i < n; ++i) {
          // The key is read in its own statement because C++ leaves the order of argument
          // evaluation open, and the value's bytes must be read second.
          json::Value key = value(depth + 1);
          if (key.is_list() || key.is_map()) bad("map key is not a scalar");
          map.push_back(std::move(key), value(depth + 1));
        }
        return json::Value(std::move(map));
      }
      default:
        bad("unknown tag");
    }
  }

  [[noreturn]] static void bad(const char* what) {
    throw ValueError(std::string("background result payload is damaged: ") + what);
  }

 private:
  void need(size_t n) const {
    // Comparing with what is left, not pos_ + n with the size, cannot overflow for a huge n.
    if (n > remaining()) bad("ends early");
  }

  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::string encode_job(const Job& job) {
  // An error set to the empty text becomes a text of length 0, not a null, so a failure without a
  // message stays a failure.
  const json::Value error = job.error ? json::Value(*job.error) : json::Value();
  const json::Value warned(json::List(job.warned.begin(), job.warned.end()));
  std::string out;
  out.reserve(encoded_size(job.value, 0) + encoded_size(error, 0) + encoded_size(warned, 0));
  put_value(out, job.value, 0);
  put_value(out, error, 0);
  put_value(out, warned, 0);
  return out;
}

Job decode_job(std::string_view payload) {
  Reader in(payload);
  Job job;
  job.value = in.value(0);
  json::Value error = in.value(0);
  if (error.is_text()) {
    job.error = error.as_text();
  } else if (!error.is_null()) {
    Reader::bad("error is neither null nor text");
  }
  json::Value warned = in.value(0);
  if (!warned.is_list()) Reader::bad("warnings are not a list");
  for (const auto& text : warned.as_list()) {
    if (!text.is_text()) Reader::bad("a warning is not text");
    job.warned.push_back(text.as_text());
  }
  // A payload must be used up exactly; leftover bytes mean it is not the one that was encoded.
  if (in.remaining() != 0) Reader::bad("bytes after the end");
  return job;
}

}  // namespace qv::importer::background
