// The model sections' value encoding (FORMAT.md section 3): records as their
// fields in declaration order, integers as LEB128 (signed ones zigzagged).
// Decoding checks every length and count against what remains and raises
// CorruptSaveError on anything malformed; it reuses the target's strings and
// lists, so a cursor decoding into one record allocates little.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/date.hpp"
#include "common/record.hpp"
#include "common/utf8.hpp"
#include "gamesave/coded.hpp"
#include "gamesave/errors.hpp"
#include "gamesave/records.hpp"
#include "gamesave/scan.hpp"

namespace gamesave::detail {

// The longest list a model record may hold (FORMAT.md section 3).
inline constexpr uint64_t MAX_LIST_ITEMS = 65536;

// These traits select the optional and list branches of encode and decode. A type that matches no
// branch there is treated as a record, and a static_assert stops the build if it is not one.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// Each entry ties a name to a member pointer. The order of the tuple is the stored order for both
// encoding and decoding, so moving an entry changes the format.
#define GS_MF(m) ::qv::field(#m, &PlayerRecord::m)
// A player's model fields: every field but those of the person block.
inline constexpr auto PLAYER_MODEL_FIELDS = std::make_tuple(
    GS_MF(uid), GS_MF(unique_id), GS_MF(height_cm), GS_MF(club_reputation), GS_MF(club_uid),
    GS_MF(club_name), GS_MF(on_loan), GS_MF(loan_parent_club_uid), GS_MF(loan_parent_club_name),
    GS_MF(loan_end), GS_MF(transfer_value), GS_MF(transfer_value_state), GS_MF(club_join_date),
    GS_MF(contract), GS_MF(ability), GS_MF(reputation), GS_MF(raw_attributes), GS_MF(trait_bits),
    GS_MF(natural_positions), GS_MF(accomplished_positions), GS_MF(left_foot), GS_MF(right_foot),
    GS_MF(positions), GS_MF(attributes), GS_MF(suspensions), GS_MF(team_slot), GS_MF(team_id),
    GS_MF(team_club_uid), GS_MF(home_grown_nation_ids), GS_MF(home_grown_club_uids));
#undef GS_MF
// A field added to PlayerRecord but not to the list above breaks the build here. Only the number
// is compared: 5 is the count of fields left out, and a wrong order or a repeated entry would not
// be noticed.
static_assert(std::tuple_size_v<decltype(PLAYER_MODEL_FIELDS)> ==
              qv::field_count<PlayerRecord>() - 5);

// The single source of field order for encode_fields, decode_fields and decode_record_head, which
// keeps writer and reader in step. Record types other than PlayerRecord use their own full field
// list.
template <class R>
constexpr const auto& model_fields() {
  if constexpr (std::is_same_v<R, PlayerRecord>)
    return PLAYER_MODEL_FIELDS;
  else
    return R::fields;
}

// ---- encoding ---------------------------------------------------------------

class Encoder {
 public:
  // Appends to the caller's vector through a reference, so the vector must outlive the encoder,
  // and bytes already in it are kept.
  explicit Encoder(std::vector<uint8_t>& out) : out_(out) {}
  void byte(uint8_t b) { out_.push_back(b); }
  // Writes seven bits per byte, lowest group first, with the top bit set on all but the last. 300
  // becomes AC 02: the low seven bits 2C with the top bit set, then 300 >> 7 = 2. Zero still takes
  // one byte.
  void uvar(uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
  }
  // Folds the sign into bit 0 so that small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
  // `v >> 63` is all ones for a negative value and zero otherwise, and the doubling is done
  // unsigned to avoid signed overflow.
  void svar(int64_t v) { uvar((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void u32(uint32_t v) { raw(&v, 4); }
  // Validity is tested before any byte of the text is written. Decoder::text refuses invalid
  // UTF-8, so such a text would make the whole record unreadable. The prefix counts bytes, not
  // characters.
  void text(const std::string& s) {
    if (!qv::utf8::valid(s)) throw qv::ValueError("model text is not valid UTF-8");
    uvar(s.size());
    raw(s.data(), s.size());
  }

 private:
  std::vector<uint8_t>& out_;
};

// Declared ahead because encode_fields and encode call each other for nested records.
template <class T>
void encode(Encoder& e, const T& v);

// The comma fold runs strictly left to right, which is what puts the fields out in list order.
template <class R>
void encode_fields(Encoder& e, const R& r) {
  std::apply([&](const auto&... f) { (encode(e, r.*(f.member)), ...); }, model_fields<R>());
}

// Picks the encoding from the static type alone. No type tag or field name is written, so decode
// must be called with the same type. The bool test comes first because bool is also an integral
// type and would otherwise be written as a varint.
template <class T>
void encode(Encoder& e, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    e.byte(v ? 1 : 0);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    e.svar(v);
  } else if constexpr (std::is_integral_v<T>) {
    e.uvar(v);
  } else if constexpr (std::is_same_v<T, double>) {
    e.raw(&v, 8);
  } else if constexpr (std::is_same_v<T, std::string>) {
    e.text(v);
  } else if constexpr (std::is_same_v<T, qv::Date>) {
    // The year range is tested before packing, so a date that the packed form cannot hold raises
    // an error instead of being stored as a different one.
    if (v.year < PACKED_MIN_YEAR || v.year > PACKED_MAX_YEAR || !v.is_valid())
      throw qv::ValueError("date " + v.iso() + " cannot be stored");
    e.u32(pack_date(v));
  } else if constexpr (is_optional<T>::value) {
    // One presence byte, then the value only when there is one.
    e.byte(v ? 1 : 0);
    if (v) encode(e, *v);
  } else if constexpr (is_vector<T>::value) {
    // The same limit that Decoder::count enforces, so a list that could not be read back is
    // refused when written.
    if (v.size() > MAX_LIST_ITEMS) throw qv::ValueError("a model list holds at most 65536 items");
    e.uvar(v.size());
    for (const auto& item : v) encode(e, item);
  } else if constexpr (std::is_same_v<T, Coded>) {
    // Bit 0 says that a raw value follows and bit 1 that a label follows. A code with only a label
    // has the flag byte 2, one with both has 3, and one with neither is the single byte 0.
    e.byte(static_cast<uint8_t>((v.raw ? 1 : 0) | (v.label ? 2 : 0)));
    if (v.raw) e.svar(*v.raw);
    if (v.label) {
      e.text(v.label->name);
      e.svar(v.label->value);
    }
  } else if constexpr (std::is_same_v<T, TextCode>) {
    e.text(v.value);
    encode(e, v.raw);
  } else if constexpr (std::is_same_v<T, IntFields>) {
    if (v.entries.size() > MAX_LIST_ITEMS)
      throw qv::ValueError("a model list holds at most 65536 items");
    e.uvar(v.entries.size());
    for (const auto& [k, val] : v.entries) {
      e.text(k);
      e.svar(val);
    }
  } else {
    static_assert(qv::Record<T>, "no model encoding for this type");
    encode_fields(e, v);
  }
}

// One record: its byte length, then its fields.
template <class R>
void encode_record(std::vector<uint8_t>& out, const R& r) {
  // The length is known only after the fields are written, so four bytes are reserved and filled
  // in at the end. The place is kept as an index because appending may move the vector's storage.
  // The length leaves out its own four bytes: 10 bytes of fields store 10 and grow `out` by 14.
  const size_t at = out.size();
  out.resize(at + 4);
  Encoder e(out);
  encode_fields(e, r);
  const uint32_t len = static_cast<uint32_t>(out.size() - at - 4);
  std::memcpy(out.data() + at, &len, 4);
}

// ---- decoding ---------------------------------------------------------------

[[noreturn]] inline void corrupt_model(const char* what) {
  throw CorruptSaveError(std::string("model record: ") + what);
}

// A cursor over [pos, end) of a larger span. Reads are checked against `end`, not against the
// span's size, so whoever builds one must first make sure that `end` lies inside the span.
class Decoder {
 public:
  Decoder(ByteView bytes, size_t pos, size_t end) : b_(bytes), pos_(pos), end_(end) {}
  size_t pos() const noexcept { return pos_; }
  size_t remaining() const noexcept { return end_ - pos_; }
  uint8_t byte() {
    if (pos_ >= end_) corrupt_model("runs past its length");
    return b_[pos_++];
  }
  uint64_t uvar() {
    uint64_t v = 0;
    // Nine bytes supply 63 bits, and the tenth, at shift 63, has room for one more. It must
    // therefore be 0 or 1, which also rules out a set continuation bit and an eleventh byte.
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = byte();
      if (shift == 63 && b > 1) corrupt_model("integer overflows 64 bits");
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    corrupt_model("integer overflows 64 bits");
  }
  int64_t svar() {
    const uint64_t u = uvar();
    // Undoes the zigzag: an odd value gives a mask of all ones, an even one a mask of zero. For 3,
    // 3 >> 1 is 1, and flipping all its bits gives -2.
    return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
  }
  void raw(void* p, size_t n) {
    // Comparing `n` with what remains, rather than adding it to the position, cannot overflow
    // however large the claimed length is.
    if (n > remaining()) corrupt_model("runs past its length");
    std::memcpy(p, b_.data() + pos_, n);
    pos_ += n;
  }
  void text(std::string& out) {
    const uint64_t n = uvar();
    if (n > remaining()) corrupt_model("text runs past its length");
    // The length is checked before the copy, so a false one cannot cause a large allocation. The
    // old text is already overwritten when the UTF-8 check fails.
    out.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    if (!qv::utf8::valid(out)) corrupt_model("text is not valid UTF-8");
  }
  // A list's length: at most the bytes that remain and MAX_LIST_ITEMS, so a
  // claimed count never costs more memory than a bounded list.
  size_t count() {
    const uint64_t n = uvar();
    if (n > remaining() || n > MAX_LIST_ITEMS) corrupt_model("count exceeds its length");
    return static_cast<size_t>(n);
  }

 private:
  ByteView b_;
  size_t pos_, end_;
};

template <class T>
void decode(Decoder& d, T& v);

template <class R>
void decode_fields(Decoder& d, R& r) {
  std::apply([&](const auto&... f) { (decode(d, r.*(f.member)), ...); }, model_fields<R>());
}

// Refuses a value that the field's type cannot hold instead of letting the cast wrap it: 300 read
// for an int8_t field is an error, not 44.
template <class T>
T checked_int(int64_t v) {
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<int64_t>(std::numeric_limits<T>::max()))
    corrupt_model("integer out of range");
  return static_cast<T>(v);
}

// Mirrors encode branch by branch, so a change to one needs the same change in the other. It
// writes straight into the target, and after an exception the target may hold a mix of new and
// earlier values.
template <class T>
void decode(Decoder& d, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    const uint8_t b = d.byte();
    if (b > 1) corrupt_model("bad truth value");
    v = b == 1;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    v = checked_int<T>(d.svar());
  } else if constexpr (std::is_integral_v<T>) {
    const uint64_t u = d.uvar();
    if (u > std::numeric_limits<T>::max()) corrupt_model("integer out of range");
    v = static_cast<T>(u);
  } else if constexpr (std::is_same_v<T, double>) {
    d.raw(&v, 8);
  } else if constexpr (std::is_same_v<T, std::string>) {
    d.text(v);
  } else if constexpr (std::is_same_v<T, qv::Date>) {
    uint32_t packed;
    d.raw(&packed, 4);
    auto date = unpack_date(packed);
    if (!date) corrupt_model("bad date");
    v = *date;
  } else if constexpr (is_optional<T>::value) {
    const uint8_t present = d.byte();
    if (present > 1) corrupt_model("bad presence byte");
    // An existing value is decoded over rather than replaced, which keeps its buffers. The reset
    // for an absent value matters just as much: without it a reused record would show the previous
    // record's value.
    if (present) {
      if (!v) v.emplace();
      decode(d, *v);
    } else {
      v.reset();
    }
  } else if constexpr (is_vector<T>::value) {
    // Resizing keeps the items that are already there, and each is then overwritten in place. The
    // count has been bounded before this allocation.
    const size_t n = d.count();
    v.resize(n);
    for (auto& item : v) decode(d, item);
  } else if constexpr (std::is_same_v<T, Coded>) {
    const uint8_t flags = d.byte();
    // Only bits 0 and 1 have a meaning here. Each part whose bit is clear is reset, so nothing
    // carries over from the record decoded before.
    if (flags > 3) corrupt_model("bad code flags");
    if (flags & 1)
      v.raw = d.svar();
    else
      v.raw.reset();
    if (flags & 2) {
      if (!v.label) v.label.emplace();
      d.text(v.label->name);
      v.label->value = d.svar();
    } else {
      v.label.reset();
    }
  } else if constexpr (std::is_same_v<T, TextCode>) {
    d.text(v.value);
    decode(d, v.raw);
  } else if constexpr (std::is_same_v<T, IntFields>) {
    const size_t n = d.count();
    v.entries.resize(n);
    for (auto& [k, val] : v.entries) {
      d.text(k);
      val = d.svar();
    }
  } else {
    static_assert(qv::Record<T>, "no model decoding for this type");
    decode_fields(d, v);
  }
}

// Reads one record at `pos` of a model section; returns the position after it.
template <class R>
size_t decode_record(ByteView section, size_t pos, R& out) {
  // A count that promises more records than the section holds ends here.
  if (!fits(section, pos, 4)) corrupt_model("runs past the end of its section");
  const uint32_t len = read_u32(section, pos);
  // The fits check has shown that four bytes exist at `pos`, so this subtraction cannot wrap. It
  // also guarantees that the decoder's end lies within the section.
  if (len > section.size() - pos - 4) corrupt_model("length runs past its section");
  Decoder d(section, pos + 4, pos + 4 + len);
  decode_fields(d, out);
  // The fields must use up the stated length exactly. This catches a record written with a
  // different field list even when each value happened to decode. A record at 100 with length 20
  // has its fields in 104 to 123, and 124 is returned.
  if (d.remaining() != 0) corrupt_model("has bytes left after its fields");
  return pos + 4 + len;
}

// The first `N` fields of the record at `pos`, into `out`; the record's
// other fields are neither read nor checked. Returns the position after it.
template <size_t N, class R>
size_t decode_record_head(ByteView section, size_t pos, R& out) {
  if (!fits(section, pos, 4)) corrupt_model("runs past the end of its section");
  const uint32_t len = read_u32(section, pos);
  if (len > section.size() - pos - 4) corrupt_model("length runs past its section");
  Decoder d(section, pos + 4, pos + 4 + len);
  // Expands to one decode per index from 0 to N - 1, in order. Fields from N onward keep whatever
  // `out` held before, so a caller that reuses a record must not read them as belonging to this
  // one.
  [&]<size_t... I>(std::index_sequence<I...>) {
    (decode(d, out.*(std::get<I>(model_fields<R>()).member)), ...);
  }
  (std::make_index_sequence<N>{});
  // The next position comes from the stored length, not from the decoder, which stopped after the
  // Nth field.
  return pos + 4 + len;
}

// A model section's header: checks the magic and version, returns the count.
struct ModelHeader {
  uint32_t count = 0;
  size_t first = 0;
};
ModelHeader read_model_header(ByteView section, std::string_view name);
void write_model_header(std::vector<uint8_t>& out, uint32_t count);

}  // namespace gamesave::detail
