// The value coders: every name key, enumeration label, date text, identifier
// text and record JSON text the importer stores comes from these, so every
// table shares one form for each.
//
// Records are declared-field structs (common/record.hpp). `as_dict` and
// `flat_json` follow the declaration order. `flat_json` runs several times
// per player: per record type it builds its key pieces once, and a record
// whose fields all hold integers is written straight from them; anything else
// goes through the general JSON writer, which gives the same text.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/date.hpp"
#include "common/json.hpp"
#include "common/record.hpp"
#include "gamesave/coded.hpp"

namespace qv::importer {

// The search key of a name; nothing or the empty text gives "". Invalid
// UTF-8 raises qv::ValueError.
std::string name_key(std::optional<std::string_view> text);

// An enumeration value as a label: the lower-cased member name when the label
// has a name other than "" and "UNKNOWN"; else "raw:<code>" when a raw code is
// stored; else the value's own text. Member names are ASCII identifiers.
std::string coded(const gamesave::Coded& value);
std::string coded(std::string_view text);  // unchanged
std::string coded(int64_t value);          // decimal
template <class T>
std::optional<std::string> coded(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return coded(*value);
}

// ISO 8601 text: 2026-07-01, 2026-07-01T09:30:00[.ffffff][+HH:MM].
std::string iso(const Date& value);
std::string iso(const DateTime& value);
template <class T>
std::optional<std::string> iso(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return iso(*value);
}

// An identifier as text: a text unchanged, an integer in decimal.
std::string ident(std::string_view value);
template <std::integral I>
requires(!std::same_as<I, bool>) std::string ident(I value) {
  return std::to_string(value);
}
template <class T>
std::optional<std::string> ident(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return ident(*value);
}

namespace coders_detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
concept Integer = (std::integral<T> && !std::same_as<T, bool>) || std::is_enum_v<T>;

template <class T>
json::Value to_value(const T& v);

template <Record R>
json::Map record_map(const R& record) {
  json::Map out;
  for_each_field(record, [&](std::string_view name, const auto& value) {
    out.push_back(json::Value(std::string(name)), to_value(value));
  });
  return out;
}

template <class T>
json::Value to_value(const T& v) {
  if constexpr (Record<T>) {
    return record_map(v);
  } else if constexpr (is_optional<T>::value) {
    return v ? to_value(*v) : json::Value();
  } else if constexpr (is_vector<T>::value) {
    json::List list;
    list.reserve(v.size());
    for (const auto& element : v) list.push_back(to_value(element));
    return list;
  } else if constexpr (std::is_enum_v<T>) {
    return to_value(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::same_as<T, bool>) {
    return json::Value(v);
  } else if constexpr (std::integral<T>) {
    static_assert(sizeof(T) < 8 || std::is_signed_v<T>,
                  "a field of unsigned 64 bits has no exact integer form in the JSON value");
    return json::Value(static_cast<int64_t>(v));
  } else if constexpr (std::floating_point<T>) {
    return json::Value(static_cast<double>(v));
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return json::Value(std::string_view(v));
  } else if constexpr (std::convertible_to<const T&, json::Value>) {
    return json::Value(v);
  } else {
    static_assert(sizeof(T) == 0, "this field type has no JSON form");
  }
}

// A field that can take part in the all-integer path of flat_json.
template <class T>
constexpr bool field_maybe_integer() {
  if constexpr (is_optional<T>::value) {
    return Integer<typename T::value_type>;
  } else {
    return Integer<T>;
  }
}

template <Record R>
constexpr bool all_fields_maybe_integer() {
  return std::apply(
      [](const auto&... fs) {
        return (field_maybe_integer<typename std::remove_cvref_t<decltype(fs)>::Type>() && ...);
      },
      R::fields);
}

template <class T>
void append_integer(std::string& out, T value) {
  if constexpr (std::is_enum_v<T>) {
    append_integer(out, static_cast<std::underlying_type_t<T>>(value));
  } else {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
  }
}

// `{"name": ` for the first field, `, "name": ` for the others.
template <Record R>
const std::array<std::string, field_count<R>()>& key_pieces() {
  static const std::array<std::string, field_count<R>()> pieces = [] {
    std::array<std::string, field_count<R>()> out;
    size_t i = 0;
    auto add = [&](std::string_view name) {
      out[i] = i == 0 ? "{" : ", ";
      json::write_string(out[i], name);
      out[i] += ": ";
      ++i;
    };
    std::apply([&](const auto&... fs) { (add(fs.name), ...); }, R::fields);
    return out;
  }();
  return pieces;
}

template <Record R>
bool every_field_holds_integer(const R& record) {
  bool all = true;
  for_each_field(record, [&](std::string_view, const auto& value) {
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (is_optional<T>::value) all = all && value.has_value();
  });
  return all;
}

template <Record R>
std::string fast_flat_json(const R& record) {
  const auto& pieces = key_pieces<R>();
  size_t size = 1;
  for (const std::string& piece : pieces) size += piece.size() + 20;
  std::string out;
  out.reserve(size);
  size_t i = 0;
  for_each_field(record, [&](std::string_view, const auto& value) {
    out += pieces[i++];
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (is_optional<T>::value) {
      append_integer(out, *value);
    } else {
      append_integer(out, value);
    }
  });
  out += '}';
  return out;
}

}  // namespace coders_detail

// The record as a keyed map in declaration order: nested records become maps,
// lists lists, empty optionals null, enumerations their integer.
template <Record R>
json::Map as_dict(const R& record) {
  return coders_detail::record_map(record);
}

// The record's JSON text; "null" for anything that is not a record.
template <class T>
std::string flat_json(const T& value) {
  if constexpr (coders_detail::is_optional<T>::value) {
    return value ? flat_json(*value) : std::string("null");
  } else if constexpr (!Record<T>) {
    return "null";
  } else {
    if constexpr (field_count<T>() >= 2 && coders_detail::all_fields_maybe_integer<T>()) {
      if (coders_detail::every_field_holds_integer(value)) {
        return coders_detail::fast_flat_json(value);
      }
    }
    return json::write(json::Value(as_dict(value)));
  }
}

}  // namespace qv::importer
