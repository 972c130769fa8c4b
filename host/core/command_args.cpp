/*
 * Turns a call's payload into one typed value per argument of the command's table entry, in table
 * order, or into a single rejection text. JSON text runs through PayloadBuilder, which enforces
 * the depth limit while it parses and keeps byte arrays out of the tree; a value that is already
 * JSON has its depth measured by nests_deeper_than() instead. Both then meet in the loop of
 * decode_args(), where each argument comes from the diverted bytes or from the tree through
 * decode_value(). Depth must be settled before that loop, since decoding may copy values
 * recursively.
 */
#include "host/core/command_args.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/core/record_reader.hpp"

namespace qv::host {

namespace {

constexpr std::string_view EXPECT_BYTE = "a byte from 0 to 255";
constexpr std::string_view EXPECT_PAIR = "a pair [text, number]";

std::string too_deep_text() {
  return fmt::format("the arguments nest deeper than {} levels", MAX_ARG_DEPTH);
}

// The parser's text ends with the token it last read, which for a long
// string is the whole string: only its start is kept.
std::string cut_parse_error(std::string text) {
  constexpr std::string_view LAST_READ = "; last read: '";
  size_t at = text.find(LAST_READ);
  // Text without the marker, or not ending in a closing quote, is passed on whole.
  if (at == std::string::npos || !text.ends_with('\'')) return text;
  at += LAST_READ.size();
  const std::string_view token = std::string_view(text).substr(at, text.size() - at - 1);
  const std::string shown = records::echoed(token);
  // `token` is a view into `text`, so this comparison has to come before the resize, which cuts
  // right after the opening quote.
  if (shown.size() >= token.size()) return text;
  text.resize(at);
  return text + shown + "'";
}

// Whether `value` holds containers more than `limit` levels deep (the value
// itself being the first level), found without recursion.
bool nests_deeper_than(const Json& value, size_t limit) {
  // Each entry pairs a container with its level. For [[1]] and a limit of 1, the outer array
  // passes at level 1, the inner one is pushed at level 2 and answers true.
  std::vector<std::pair<const Json*, size_t>> open{{&value, 1}};
  while (!open.empty()) {
    auto [node, level] = open.back();
    open.pop_back();
    if (!node->is_structured()) continue;
    if (level > limit) return true;
    for (const Json& element : *node)
      if (element.is_structured()) open.emplace_back(&element, level + 1);
  }
  return false;
}

// Builds the JSON tree of a payload from the parser's events, as nlohmann's
// own tree builder does, except for the top-level keys named as bytes: their
// arrays go straight into byte buffers.
class PayloadBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  PayloadBuilder(ParsedPayload& out, std::span<const std::string_view> byte_keys)
      : out_(out), byte_keys_(byte_keys) {}

  bool null() {
    // A wrong element is noted, not fatal: byte_refused() returns true and the parse goes on, so a
    // later value of the same key can still replace this one and a syntax error further on is
    // still found.
    if (in_bytes()) return byte_refused(records::invalid_type(Json(nullptr), EXPECT_BYTE).text);
    return value(nullptr);
  }
  bool boolean(bool v) {
    if (in_bytes()) return byte_refused(records::invalid_type(Json(v), EXPECT_BYTE).text);
    return value(v);
  }
  bool number_integer(number_integer_t v) {
    if (in_bytes()) {
      // The parser reports numbers with a minus sign here and the others through
      // number_unsigned(), so -1 is refused while -0 arrives as 0 and is taken.
      if (v >= 0 && v <= 255) return byte_accepted(static_cast<uint8_t>(v));
      return byte_refused(records::invalid_value(Json(v), EXPECT_BYTE).text);
    }
    return value(v);
  }
  bool number_unsigned(number_unsigned_t v) {
    if (in_bytes()) {
      if (v <= 255) return byte_accepted(static_cast<uint8_t>(v));
      return byte_refused(records::invalid_value(Json(v), EXPECT_BYTE).text);
    }
    return value(v);
  }
  bool number_float(number_float_t v, const string_t&) {
    // A float is refused by its type even when it is whole, such as 7.0.
    if (in_bytes()) return byte_refused(records::invalid_type(Json(v), EXPECT_BYTE).text);
    return value(v);
  }
  bool string(string_t& v) {
    if (in_bytes()) return byte_refused(records::invalid_type(Json(v), EXPECT_BYTE).text);
    return value(std::move(v));
  }
  bool binary(binary_t& v) {
    if (in_bytes()) return byte_refused(records::invalid_type(Json(), EXPECT_BYTE).text);
    return value(Json::binary(std::move(v)));
  }

  bool start_object(std::size_t) {
    // Counted before the bytes test, so that nesting inside a bytes argument runs into the same
    // limit.
    if (!deeper()) return false;
    if (in_bytes()) return byte_nested(Json::object());
    if (!open(Json::object())) return false;
    return true;
  }
  bool end_object() {
    --levels_;
    // Containers inside a bytes argument were never put on stack_, so closing them must not pop
    // it.
    if (in_bytes()) return byte_close();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (!deeper()) return false;
    if (in_bytes()) return byte_nested(Json::array());
    if (pending_byte_key_) {
      // A bytes argument: its numbers go to a buffer of their own; an
      // earlier value of the same key is dropped.
      bytes_key_ = std::move(*pending_byte_key_);
      pending_byte_key_.reset();
      // key() has already created this member as null; erasing it leaves the tree without the key,
      // and element_ is cleared because it pointed to the erased member.
      stack_.back()->erase(bytes_key_);
      element_ = nullptr;
      buffer_.clear();
      refusal_.reset();
      // From here until the matching end_array() brings depth_ back to 0, values are handled as
      // part of the byte array.
      depth_ = 1;
      return true;
    }
    return open(Json::array());
  }
  bool end_array() {
    --levels_;
    if (in_bytes()) return byte_close();
    stack_.pop_back();
    return true;
  }
  bool key(string_t& k) {
    // Keys of a map inside a bytes argument belong to nothing kept.
    if (in_bytes()) return true;
    // operator[] adds a null member for a new key and finds the existing one for a repeated key,
    // so the last value overwrites the earlier one.
    element_ = &(*stack_.back())[k];
    pending_byte_key_.reset();
    // One open container means the root object itself, so the same name deeper in the tree is not
    // diverted.
    if (stack_.size() == 1) {
      top_key_ = k;
      if (is_byte_key(k)) {
        pending_byte_key_ = k;
        forget_bytes(k);
      }
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = PayloadError{cut_parse_error(e.what()), {}};
    return false;
  }

  const std::optional<PayloadError>& error() const { return error_; }

 private:
  // One level more; past the limit the parse stops, naming the top-level
  // key the value sits under.
  bool deeper() {
    // Level 256 passes and level 257 stops the parse; returning false ends it without a call to
    // parse_error(), so this error stays.
    if (++levels_ <= MAX_ARG_DEPTH) return true;
    error_ = PayloadError{too_deep_text(), top_key_};
    return false;
  }

  bool in_bytes() const { return depth_ > 0; }

  bool is_byte_key(const std::string& k) const {
    for (std::string_view name : byte_keys_)
      if (name == k) return true;
    return false;
  }

  void forget_bytes(const std::string& k) {
    // key() calls this at each top-level occurrence of a bytes key, so the list holds at most one
    // entry per key.
    auto& list = out_.bytes;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->first == k) {
        list.erase(it);
        return;
      }
  }

  // Elements count at the array's own level (depth 1) only; anything nested
  // was refused where it opened.
  bool byte_accepted(uint8_t byte) {
    // After the first refusal nothing more is stored. In [1,[2],300] the 1 is kept, the inner
    // array is refused and raises depth_ to 2, the 2 is ignored there, and 300 is ignored because
    // a refusal stands.
    if (depth_ == 1 && !refusal_) buffer_.push_back(byte);
    return true;
  }
  bool byte_refused(std::string text) {
    if (depth_ == 1 && !refusal_) refusal_ = std::move(text);
    return true;
  }
  bool byte_nested(const Json& found) {
    if (depth_ == 1 && !refusal_) refusal_ = records::invalid_type(found, EXPECT_BYTE).text;
    ++depth_;
    return true;
  }
  bool byte_close() {
    if (--depth_ > 0) return true;
    if (refusal_)
      out_.bytes.emplace_back(bytes_key_, Expected<Bytes, std::string>(std::move(*refusal_)));
    else
      out_.bytes.emplace_back(bytes_key_, Expected<Bytes, std::string>(std::move(buffer_)));
    buffer_ = {};
    refusal_.reset();
    return true;
  }

  // A scalar value at the current place.
  bool value(Json v) {
    pending_byte_key_.reset();
    if (stack_.empty()) {
      out_.value = std::move(v);
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(v));
    } else {
      *element_ = std::move(v);
    }
    return true;
  }
  bool open(Json container) {
    pending_byte_key_.reset();
    Json* place;
    if (stack_.empty()) {
      out_.value = std::move(container);
      place = &out_.value;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(container));
      // The pointer stays valid because the parent array gets no further element until this
      // container is closed and popped.
      place = &stack_.back()->back();
    } else {
      *element_ = std::move(container);
      place = element_;
    }
    stack_.push_back(place);
    return true;
  }

  ParsedPayload& out_;
  std::span<const std::string_view> byte_keys_;
  // The containers still open, outermost first; each pointer leads into out_.value.
  std::vector<Json*> stack_;
  // The member key() named last, to be filled by the next value.
  Json* element_ = nullptr;
  // Set between a top-level bytes key and its value; only an array that comes right then is
  // diverted.
  std::optional<std::string> pending_byte_key_;
  std::string bytes_key_;
  // Open arrays and objects of the bytes argument being read, 0 outside one; levels_ counts those
  // of the whole payload.
  size_t depth_ = 0;
  size_t levels_ = 0;
  std::string top_key_;
  Bytes buffer_;
  std::optional<std::string> refusal_;
  std::optional<PayloadError> error_;
};

// The argument of that key, else the first: a refusal of the whole payload
// names the first argument.
const ArgSpec& arg_named(const CommandSpec& spec, std::string_view key) {
  for (const ArgSpec& arg : spec.args)
    if (arg.key == key) return arg;
  // Needs at least one argument in the table; decode_args() returns early for commands without
  // any.
  return spec.args.front();
}

std::string arg_failure(const CommandSpec& spec, const ArgSpec& arg, std::string_view inner) {
  return fmt::format("invalid args `{}` for command `{}`: {}", arg.key, spec.name, inner);
}

// Used for values that did not stream: payloads that came as JSON, and bytes keys whose value in
// the text was no array.
records::Read<Bytes> read_bytes(const Json& value) {
  if (!value.is_array()) return records::invalid_type(value, "a sequence of bytes");
  Bytes out;
  out.reserve(value.size());
  for (const Json& element : value) {
    records::Read<uint32_t> n = records::read_u32(element);
    // Type before range: 1.5 is refused as the wrong type, 256 and -1 as wrong values, matching
    // PayloadBuilder.
    if (!element.is_number_integer()) return records::invalid_type(element, EXPECT_BYTE);
    if (!n || *n > 255) return records::invalid_value(element, EXPECT_BYTE);
    out.push_back(static_cast<uint8_t>(*n));
  }
  return out;
}

records::Read<Pairs> read_pairs(const Json& value) {
  if (!value.is_array()) return records::invalid_type(value, records::EXPECT_LIST);
  Pairs out;
  out.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_array()) return records::invalid_type(element, EXPECT_PAIR);
    if (element.size() != 2) return records::invalid_length(element.size(), EXPECT_PAIR);
    records::Read<std::string> name = records::read_text(element[0]);
    if (!name) return std::move(name).error();
    records::Read<double> number = records::read_f64(element[1]);
    if (!number) return std::move(number).error();
    out.emplace_back(std::move(*name), *number);
  }
  return out;
}

// Decodes one present, non-null value by the argument's type.
records::Read<ArgValue> decode_value(const ArgSpec& arg, const Json& value,
                                     const RecordChecks& checks) {
  auto wrap = [](auto read) -> records::Read<ArgValue> {
    if (!read) return std::move(read).error();
    return ArgValue(std::move(*read));
  };
  switch (arg.type) {
    case ArgType::text:
      return wrap(records::read_text(value));
    case ArgType::boolean:
      return wrap(records::read_flag(value));
    case ArgType::uint:
      return wrap(records::read_u64(value));
    case ArgType::integer:
      return wrap(records::read_i64(value));
    case ArgType::bytes:
      return wrap(read_bytes(value));
    case ArgType::text_list:
      return wrap(records::read_list(value, records::read_text));
    case ArgType::token: {
      if (!value.is_string()) return records::invalid_type(value, records::EXPECT_TEXT);
      const std::string& name = value.get_ref<const std::string&>();
      // The index is what DecodedArgs::token() casts to an enum, so the order of arg.tokens must
      // match the order of the enum's values.
      for (size_t i = 0; i < arg.tokens.size(); ++i)
        if (arg.tokens[i] == name) return ArgValue(Token{i, arg.tokens[i]});
      return records::unknown_variant(name, arg.tokens);
    }
    case ArgType::pairs:
      return wrap(read_pairs(value));
    case ArgType::any:
      return ArgValue(value);
    case ArgType::record:
      return wrap(read_record_argument(arg.record, value, checks));
  }
  return records::Refusal{"unknown argument type"};
}

}  // namespace

std::optional<std::string> json_syntax_error(std::string_view text) {
  // Reads the text and keeps the first syntax error, nothing else.
  struct Checker : nlohmann::json_sax<Json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
      // The parser also reports a number too large for a double, such as 1e999, through this
      // callback, but with another exception type; that one is not kept.
      if (dynamic_cast<const nlohmann::detail::parse_error*>(&e) != nullptr)
        error = cut_parse_error(e.what());
      return false;
    }
    std::optional<std::string> error;
  } checker;
  // The last two arguments demand that nothing follows the value and that comments count as
  // errors.
  Json::sax_parse(text, &checker, Json::input_format_t::json, true, false);
  return checker.error;
}

Expected<ParsedPayload, PayloadError> parse_payload(std::string_view text,
                                                    std::span<const std::string_view> byte_keys) {
  ParsedPayload out;
  PayloadBuilder builder(out, byte_keys);
  bool ok = Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
  if (!ok) return builder.error().value_or(PayloadError{"the arguments are not JSON", {}});
  return out;
}

Expected<DecodedArgs, std::string> decode_args(const CommandSpec& spec, const Payload& payload,
                                               const RecordChecks& checks) {
  std::vector<ArgValue> values;
  // Without arguments the payload is not looked at, whatever its form; past this point
  // spec.args.front() exists.
  if (spec.args.empty()) return DecodedArgs(std::move(values));
  values.reserve(spec.args.size());

  const auto& form = payload.form();
  if (std::holds_alternative<Payload::RawBytes>(form)) {
    const ArgSpec& first = spec.args.front();
    return arg_failure(
        spec, first,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    spec.name, first.key));
  }

  ParsedPayload parsed;
  const Json* object = nullptr;
  if (const auto* text = std::get_if<Payload::Text>(&form)) {
    std::vector<std::string_view> byte_keys;
    for (const ArgSpec& arg : spec.args)
      if (arg.type == ArgType::bytes) byte_keys.push_back(arg.key);
    Expected<ParsedPayload, PayloadError> read = parse_payload(text->json, byte_keys);
    if (!read) return arg_failure(spec, arg_named(spec, read.error().key), read.error().text);
    parsed = std::move(*read);
    object = &parsed.value;
  } else {
    object = &std::get<Payload::Value>(form).json;
    if (nests_deeper_than(*object, MAX_ARG_DEPTH)) {
      std::string key;
      if (object->is_object())
        for (auto it = object->begin(); it != object->end(); ++it)
          if (nests_deeper_than(it.value(), MAX_ARG_DEPTH - 1)) {
            key = it.key();
            break;
          }
      return arg_failure(spec, arg_named(spec, key), too_deep_text());
    }
  }

  for (const ArgSpec& arg : spec.args) {
    if (arg.type == ArgType::bytes) {
      // parsed.bytes is empty for a payload that came as JSON, so bytes are then taken from the
      // tree below.
      auto streamed = std::find_if(parsed.bytes.begin(), parsed.bytes.end(),
                                   [&](const auto& entry) { return entry.first == arg.key; });
      if (streamed != parsed.bytes.end()) {
        if (!streamed->second) return arg_failure(spec, arg, streamed->second.error());
        values.emplace_back(std::move(*streamed->second));
        continue;
      }
    }
    const Json* value = nullptr;
    // A payload that is no object, such as [1], has no keys: each argument counts as not given.
    if (object->is_object()) {
      auto found = object->find(arg.key);
      if (found != object->end()) value = &*found;
    }
    // null stands for an absent optional argument; for a required one it goes on to
    // decode_value(), where `any` keeps it.
    if (value == nullptr || (value->is_null() && arg.optional)) {
      if (!arg.optional)
        return arg_failure(spec, arg,
                           fmt::format("command {} missing required key {}", spec.name, arg.key));
      // The placeholder keeps positions equal to the table's, which the accessors of DecodedArgs
      // rely on.
      values.emplace_back(std::monostate{});
      continue;
    }
    records::Read<ArgValue> decoded = decode_value(arg, *value, checks);
    if (!decoded) return arg_failure(spec, arg, decoded.error().text);
    values.push_back(std::move(*decoded));
  }
  return DecodedArgs(std::move(values));
}

Json arg_to_json(const ArgValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, Token>) {
          return std::string(v.name);
        } else if constexpr (std::is_same_v<T, Bytes>) {
          Json out = Json::array();
          for (uint8_t b : v) out.push_back(b);
          return out;
        } else if constexpr (std::is_same_v<T, Pairs>) {
          Json out = Json::array();
          // Gives each pair the two-element array form that read_pairs() accepts.
          for (const auto& [name, number] : v) out.push_back(Json::array({name, number}));
          return out;
        } else if constexpr (std::is_same_v<T, RecordValue>) {
          return record_to_json(v);
        } else {
          return Json(v);
        }
      },
      value);
}

}  // namespace qv::host
