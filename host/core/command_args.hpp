// A command's decoded JSON arguments, and the decoding of a call's payload by
// the command table: the payload is parsed once (a key repeated keeps its
// last value); a bytes argument is read from the text straight into a byte
// buffer during that parse, never as a JSON tree of its numbers; then each
// argument is decoded by its key in table order and the first failure ends
// the call with its rejection text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/core/command_table.hpp"
#include "host/core/services/records.hpp"

namespace qv::host {

// A token argument: the index of its value among the table's names.
struct Token {
  size_t index;
  std::string_view name;
};

// One decoded argument; monostate is an optional argument not given.
using ArgValue = std::variant<std::monostate, std::string, bool, uint64_t, int64_t, Bytes,
                              std::vector<std::string>, Token, Pairs, Json, RecordValue>;

// What the page sent: JSON text (parsed when the command runs), a JSON value
// already parsed, or raw bytes (which no command of the table accepts).
class Payload {
 public:
  struct Text {
    std::string json;
  };
  struct Value {
    Json json;
  };
  struct RawBytes {
    std::vector<uint8_t> bytes;
  };

  Payload() : v_(Value{Json::object()}) {}
  static Payload text(std::string json) { return Payload(Text{std::move(json)}); }
  static Payload value(Json json) { return Payload(Value{std::move(json)}); }
  static Payload raw_bytes(std::vector<uint8_t> bytes) {
    return Payload(RawBytes{std::move(bytes)});
  }

  const std::variant<Text, Value, RawBytes>& form() const { return v_; }

 private:
  template <class T>
  explicit Payload(T form) : v_(std::move(form)) {}
  std::variant<Text, Value, RawBytes> v_;
};

class DecodedArgs {
 public:
  explicit DecodedArgs(std::vector<ArgValue> values) : values_(std::move(values)) {}

  const std::vector<ArgValue>& values() const { return values_; }
  std::vector<ArgValue>& values() { return values_; }

  const std::string& text(size_t i) const { return std::get<std::string>(values_.at(i)); }
  std::optional<std::string> opt_text(size_t i) const { return opt<std::string>(i); }
  bool flag(size_t i) const { return std::get<bool>(values_.at(i)); }
  std::optional<bool> opt_flag(size_t i) const { return opt<bool>(i); }
  uint64_t uint(size_t i) const { return std::get<uint64_t>(values_.at(i)); }
  std::optional<int64_t> opt_int(size_t i) const { return opt<int64_t>(i); }
  const Bytes& bytes(size_t i) const { return std::get<Bytes>(values_.at(i)); }
  std::optional<std::vector<std::string>> opt_text_list(size_t i) const {
    return opt<std::vector<std::string>>(i);
  }
  std::optional<Pairs> opt_pairs(size_t i) const { return opt<Pairs>(i); }
  const Json& any(size_t i) const { return std::get<Json>(values_.at(i)); }

  template <class E>
  E token(size_t i) const {
    return static_cast<E>(std::get<Token>(values_.at(i)).index);
  }
  template <class E>
  std::optional<E> opt_token(size_t i) const {
    if (std::holds_alternative<std::monostate>(values_.at(i))) return std::nullopt;
    return token<E>(i);
  }
  template <class R>
  const R& record(size_t i) const {
    return std::get<R>(std::get<RecordValue>(values_.at(i)));
  }
  template <class R>
  std::optional<R> opt_record(size_t i) const {
    if (std::holds_alternative<std::monostate>(values_.at(i))) return std::nullopt;
    return record<R>(i);
  }

 private:
  template <class T>
  std::optional<T> opt(size_t i) const {
    if (std::holds_alternative<std::monostate>(values_.at(i))) return std::nullopt;
    return std::get<T>(values_.at(i));
  }

  std::vector<ArgValue> values_;
};

// Arguments nest at most this many levels (the outer object is the first):
// deeper ones are refused before any tree is built or copied, since copying,
// writing and reading a value recurse once per level.
inline constexpr size_t MAX_ARG_DEPTH = 256;

// Decodes the JSON arguments of `spec` from `payload`; the refusal is the
// whole rejection text ("invalid args `k` for command `c`: ...").
Expected<DecodedArgs, std::string> decode_args(const CommandSpec& spec, const Payload& payload,
                                               const RecordChecks& checks = {});

// Parses JSON text once, diverting the top-level keys in `byte_keys` (when
// their value is an array) into byte buffers. A key written twice keeps its
// last value.
struct ParsedPayload {
  Json value;
  // Per diverted key: the bytes, or the inner description of the first
  // element that is not a whole number from 0 to 255.
  std::vector<std::pair<std::string, Expected<Bytes, std::string>>> bytes;
};
// Why a payload's text was refused: the inner description, and the
// top-level key under which the parse stopped (empty when none is known).
struct PayloadError {
  std::string text;
  std::string key;
};
Expected<ParsedPayload, PayloadError> parse_payload(std::string_view text,
                                                    std::span<const std::string_view> byte_keys);

// The parser's description of the first syntax error in `text`, with the
// text it last read cut short; nothing when the text is JSON as written. A
// number beyond the range of a double or nesting past MAX_ARG_DEPTH is no
// syntax error: decoding refuses those. Builds nothing, whatever the depth.
std::optional<std::string> json_syntax_error(std::string_view text);

// The JSON form of a decoded argument (an argument not given is null; a
// token is its name; bytes are their numbers), as tests compare it with what
// was sent.
Json arg_to_json(const ArgValue& value);

// Converts a typed value that a body received into its ArgValue, as the
// service fakes record it.
inline ArgValue to_arg(const std::string& v) {
  return v;
}
inline ArgValue to_arg(bool v) {
  return v;
}
inline ArgValue to_arg(uint64_t v) {
  return v;
}
inline ArgValue to_arg(int64_t v) {
  return v;
}
inline ArgValue to_arg(const Bytes& v) {
  return v;
}
inline ArgValue to_arg(const std::vector<std::string>& v) {
  return v;
}
inline ArgValue to_arg(const Pairs& v) {
  return v;
}
inline ArgValue to_arg(const Json& v) {
  return v;
}
template <class E>
requires std::is_enum_v<E> ArgValue to_arg(E v) {
  return Token{static_cast<size_t>(v), token_name(v)};
}
template <class R>
requires std::is_constructible_v<RecordValue, const R&> &&(!std::is_same_v<R, std::string>)ArgValue
    to_arg(const R& v) {
  return RecordValue(v);
}
template <class T>
ArgValue to_arg(const std::optional<T>& v) {
  if (!v) return std::monostate{};
  return to_arg(*v);
}

}  // namespace qv::host
