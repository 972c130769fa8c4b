/*
 * Turns single JSON values into scalars or enumeration indexes, or into a Refusal that says what
 * was found and what was wanted. A reader checks the JSON kind first and the range second, then
 * passes the offending value to one of the refusal builders. These word it through describe(), and
 * caller-supplied text is shortened by echoed(). The record templates in the header rest on these
 * functions and pass their refusals on unchanged.
 */
#include "host/core/record_reader.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace qv::host::records {

namespace {

// Reals as the shortest text that reads back, always with a point or an
// exponent so a whole value still reads as a real ("21.0").
std::string real_text(double value) {
  // Both special cases must return early: "inf" holds neither a point nor an "e", so the last step
  // would make it "inf.0".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string text = fmt::format("{}", value);
  // 100.0 is formatted as "100" and becomes "100.0"; "1e+30" already has its exponent and stays.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string echoed(std::string_view text) {
  // The kept characters come from at most four bytes each.
  const std::string start = qv::utf8::decode_lossy(text.substr(0, 4 * ECHO_CHARACTERS + 4));
  // The slice is 404 bytes, room for one character more than is kept, so a text of exactly 100
  // characters can be told from a longer one. A character split by the slice lies past the
  // hundredth and is cut away.
  if (qv::utf8::length(start) <= ECHO_CHARACTERS) return start;
  return std::string(qv::utf8::cut(start, ECHO_CHARACTERS)) + "…";
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    // The parser stores negative whole numbers as signed and the others as unsigned; both read as
    // "integer" in a refusal.
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", real_text(value.get<double>()));
    case Json::value_t::string:
      return fmt::format("string \"{}\"", echoed(value.get_ref<const std::string&>()));
    case Json::value_t::array:
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::discarded:
      break;
  }
  return "nothing";
}

Refusal invalid_type(const Json& found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe(found), expected)};
}

Refusal invalid_value(const Json& found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe(found), expected)};
}

Refusal invalid_length(size_t length, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", length, expected)};
}

Refusal missing_field(std::string_view key) {
  // The key comes from the record's own spec, so it is not shortened as a caller's text is.
  return {fmt::format("missing field `{}`", key)};
}

std::string expected_names(std::span<const std::string_view> names) {
  if (names.empty()) return "nothing";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

Refusal unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  return {fmt::format("unknown field `{}`, expected {}", echoed(key), expected_names(keys))};
}

Refusal unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return {fmt::format("unknown variant `{}`, expected {}", echoed(name), expected_names(names))};
}

Read<std::string> read_text(const Json& value) {
  if (!value.is_string()) return invalid_type(value, EXPECT_TEXT);
  return value.get<std::string>();
}

Read<bool> read_flag(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, EXPECT_FLAG);
  return value.get<bool>();
}

namespace {

// A whole number of any sign, or the refusal for `expected`.
template <class T>
Read<T> read_whole(const Json& value, std::string_view expected) {
  // Must come before the signed test: is_number_integer() is also true for unsigned values, and
  // 9223372036854775808 read as int64_t would turn negative.
  if (value.is_number_unsigned()) {
    uint64_t n = value.get<uint64_t>();
    // Compared in 64 bits, before the narrowing cast: for uint32_t, 4294967296 exceeds 4294967295
    // and is refused, where a cast would give 0.
    if (n > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      return invalid_value(value, expected);
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    int64_t n = value.get<int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // The sign is tested first. Without that, -1 read as uint64_t would become
      // 18446744073709551615, which is within range, and be accepted.
      if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
        return invalid_value(value, expected);
    } else {
      if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          n > static_cast<int64_t>(std::numeric_limits<T>::max()))
        return invalid_value(value, expected);
    }
    return static_cast<T>(n);
  }
  // Floating-point values end here too, so 21.0 is an invalid type and not an invalid value.
  return invalid_type(value, expected);
}

}  // namespace

Read<uint32_t> read_u32(const Json& value) {
  return read_whole<uint32_t>(value, EXPECT_U32);
}
Read<uint64_t> read_u64(const Json& value) {
  return read_whole<uint64_t>(value, EXPECT_U64);
}
Read<int64_t> read_i64(const Json& value) {
  return read_whole<int64_t>(value, EXPECT_I64);
}

Read<double> read_f64(const Json& value) {
  if (!value.is_number()) return invalid_type(value, EXPECT_F64);
  return value.get<double>();
}

Read<size_t> read_enum_index(const Json& value, std::span<const std::string_view> names) {
  auto lookup = [&](const std::string& name) -> Read<size_t> {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return unknown_variant(name, names);
  };
  if (value.is_string()) return lookup(value.get_ref<const std::string&>());
  if (value.is_object()) {
    // The size is checked before begin() is used, since an empty map has no first entry to read.
    if (value.size() != 1) return invalid_value(value, EXPECT_SINGLE_KEY);
    auto only = value.begin();
    Read<size_t> index = lookup(only.key());
    // The name is judged before its value, so {"pink": 1} is refused for the unknown name and not
    // for the 1.
    if (!index) return index;
    if (!only.value().is_null()) return invalid_type(only.value(), EXPECT_UNIT);
    return index;
  }
  return invalid_type(value, EXPECT_ENUM);
}

namespace detail {

std::string record_expected(std::string_view name) {
  return fmt::format("struct {}", name);
}

std::string record_length_expected(std::string_view name, size_t fields) {
  return fmt::format("struct {} with {} element{}", name, fields, fields == 1 ? "" : "s");
}

}  // namespace detail

}  // namespace qv::host::records
