// The strict record reader: the one set of rules by which a parsed JSON value
// becomes a record, a list or an enumeration value of a command argument.
// Every record reader of the host (the player and staff queries, the club
// queries, the UI settings, the statistics records ...) is written on it, so
// each refusal text is built here, in one place:
//   invalid type: <found>, expected <wanted>
//   invalid value: <found>, expected <wanted>
//   invalid length <n>, expected <wanted>
//   unknown field `<key>`, expected <the record's keys>
//   unknown variant `<name>`, expected <the enumeration's names>
//   missing field `<key>`
// Records are read from an object (key by key, unknown keys refused unless the
// record passes over them) or from an array of their fields in declaration
// order. Enumerations are read from their name or from a one-key map whose
// value is null.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/expected.hpp"

namespace qv::host::records {

using Json = nlohmann::ordered_json;

// Why a value was refused: the text that becomes the inner description of
// the call's argument error. A type of its own, so that a text value read
// is never mistaken for a refusal.
struct Refusal {
  std::string text;
};

// A value read, or its refusal.
template <class T>
using Read = Expected<T, Refusal>;

// What the refusals name as wanted.
inline constexpr std::string_view EXPECT_TEXT = "a string";
inline constexpr std::string_view EXPECT_FLAG = "a boolean";
inline constexpr std::string_view EXPECT_U32 = "an unsigned 32-bit integer";
inline constexpr std::string_view EXPECT_U64 = "an unsigned 64-bit integer";
inline constexpr std::string_view EXPECT_I64 = "a signed 64-bit integer";
inline constexpr std::string_view EXPECT_F64 = "a 64-bit float";
inline constexpr std::string_view EXPECT_LIST = "a sequence";
inline constexpr std::string_view EXPECT_ENUM = "string or map";
inline constexpr std::string_view EXPECT_SINGLE_KEY = "map with a single key";
inline constexpr std::string_view EXPECT_UNIT = "unit";
inline constexpr std::string_view EXPECT_FEWER = "fewer elements in array";

// A text of the caller's as a refusal shows it: invalid UTF-8 replaced, and
// past ECHO_CHARACTERS characters cut there with "…" after it, so a long
// value never makes a long message.
inline constexpr size_t ECHO_CHARACTERS = 100;
std::string echoed(std::string_view text);

// The value found, as the refusals describe it: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"text\"", "sequence", "map".
std::string describe(const Json& value);

Refusal invalid_type(const Json& found, std::string_view expected);
Refusal invalid_value(const Json& found, std::string_view expected);
Refusal invalid_length(size_t length, std::string_view expected);
Refusal missing_field(std::string_view key);
Refusal unknown_field(std::string_view key, std::span<const std::string_view> keys);
Refusal unknown_variant(std::string_view name, std::span<const std::string_view> names);
// "`a` or `b`" for two names, "one of `a`, `b`, `c`" otherwise.
std::string expected_names(std::span<const std::string_view> names);

// Scalars. Whole numbers take only a JSON number without fraction or
// exponent: a fraction is an invalid type, a value outside the kind's range an
// invalid value.
Read<std::string> read_text(const Json& value);
Read<bool> read_flag(const Json& value);
Read<uint32_t> read_u32(const Json& value);
Read<uint64_t> read_u64(const Json& value);
Read<int64_t> read_i64(const Json& value);
// Any JSON number, integers included.
Read<double> read_f64(const Json& value);

// An enumeration value as its index among `names`.
Read<size_t> read_enum_index(const Json& value, std::span<const std::string_view> names);

// An enumeration E whose values are 0 .. names.size()-1 in the names' order.
template <class E>
Read<E> read_enum(const Json& value, std::span<const std::string_view> names) {
  Read<size_t> index = read_enum_index(value, names);
  if (!index) return std::move(index).error();
  return static_cast<E>(*index);
}

// Null gives nothing; any other value is read by `reader`.
template <class F>
auto read_optional(const Json& value, F&& reader)
    -> Read<std::optional<typename std::invoke_result_t<F, const Json&>::value_type>> {
  if (value.is_null()) return std::nullopt;
  auto read = reader(value);
  if (!read) return std::move(read).error();
  return std::optional(std::move(*read));
}

// An array whose every element is read by `reader`, in order; the first
// refused element refuses the list.
template <class F>
auto read_list(const Json& value, F&& reader)
    -> Read<std::vector<typename std::invoke_result_t<F, const Json&>::value_type>> {
  using T = typename std::invoke_result_t<F, const Json&>::value_type;
  if (!value.is_array()) return invalid_type(value, EXPECT_LIST);
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    auto read = reader(element);
    if (!read) return std::move(read).error();
    out.push_back(std::move(*read));
  }
  return out;
}

// How a record field may be left out.
enum class Presence {
  // Its key must be present (null is then read by the field's type).
  required,
  // Left out of an object it keeps its default; the array form must still
  // hold it.
  defaulted,
  // Left out of an object it keeps its default, and the array form may end
  // before it.
  trailing,
};

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  // Reads the value into the record; the refusal on failure.
  std::function<std::optional<Refusal>(const Json&, R&)> read;
};

// A field stored in `member`, read by `reader` (a function of the JSON value
// returning Read<T>).
template <class R, class T, class F>
Field<R> field(std::string_view key, T R::*member, F reader,
               Presence presence = Presence::required) {
  return Field<R>{key, presence,
                  [member, reader](const Json& value, R& record) -> std::optional<Refusal> {
                    auto read = reader(value);
                    if (!read) return std::move(read).error();
                    record.*member = std::move(*read);
                    return std::nullopt;
                  }};
}

template <class R>
struct RecordSpec {
  // The record's name in refusals ("struct <name>").
  std::string_view name;
  std::vector<Field<R>> fields;
  // Objects may hold keys the record does not know; they are passed over.
  bool pass_over_unknown = false;
};

namespace detail {
std::string record_expected(std::string_view name);
std::string record_length_expected(std::string_view name, size_t fields);
}  // namespace detail

// Reads a record R (default-constructed with its defaults first).
template <class R>
Read<R> read_record(const Json& value, const RecordSpec<R>& spec) {
  R record{};
  const auto& fields = spec.fields;
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      size_t index = 0;
      while (index < fields.size() && fields[index].key != key) ++index;
      if (index == fields.size()) {
        if (spec.pass_over_unknown) continue;
        std::vector<std::string_view> keys;
        keys.reserve(fields.size());
        for (const Field<R>& f : fields) keys.push_back(f.key);
        return unknown_field(key, keys);
      }
      if (auto refused = fields[index].read(it.value(), record)) return std::move(*refused);
      seen[index] = true;
    }
    for (size_t i = 0; i < fields.size(); ++i)
      if (!seen[i] && fields[i].presence == Presence::required) return missing_field(fields[i].key);
    return record;
  }
  if (value.is_array()) {
    if (value.size() > fields.size()) return invalid_length(value.size(), EXPECT_FEWER);
    for (size_t i = 0; i < value.size(); ++i)
      if (auto refused = fields[i].read(value[i], record)) return std::move(*refused);
    for (size_t i = value.size(); i < fields.size(); ++i)
      if (fields[i].presence != Presence::trailing)
        return invalid_length(i, detail::record_length_expected(spec.name, fields.size()));
    return record;
  }
  return invalid_type(value, detail::record_expected(spec.name));
}

}  // namespace qv::host::records
