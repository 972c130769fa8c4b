/*
 * Turns a Value tree into JSON text and implements the ordered Map and the checked accessors.
 * write starts append_value, which calls itself for lists and maps, sends keys through append_key,
 * and gathers the text in one string. The switches work on the index of the variant, so their case
 * numbers depend on the order of alternatives in Value::Storage. Bad keys and invalid UTF-8 throw
 * in the middle of writing, and write then returns no partial text.
 */
#include "common/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/error.hpp"
#include "common/utf8.hpp"

namespace qv::json {
namespace {

constexpr const char* kind_name(const Value::Storage& v) noexcept {
  switch (v.index()) {
    case 0:
      return "null";
    case 1:
      return "bool";
    case 2:
      return "int";
    case 3:
      return "float";
    case 4:
      return "str";
    case 5:
      return "list";
    default:
      return "dict";
  }
}

[[noreturn]] void wrong_kind(const char* wanted, const Value::Storage& v) {
  throw TypeError(std::string("expected ") + wanted + ", got " + kind_name(v));
}

void append_int(std::string& out, int64_t i) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, res.ptr);
}

// Python's float repr: the shortest digits that read back to the same double,
// in plain notation when the decimal exponent lies in [-4, 16), otherwise as
// mantissa and an exponent of at least two digits.
void append_double(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-Infinity" : "Infinity";
    return;
  }
  char buf[40];
  // Without a precision, to_chars gives the shortest digits that read back to d, at most 17, so
  // the digits array below has room.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  // buf holds [-]D[.DDD]e(+|-)XX[X]
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[20];
  int n = 0;
  const char* e = p;
  for (; *e != 'e'; ++e)
    if (*e != '.') digits[n++] = *e;
  int exp = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(e + 1 + (e[1] == '+'), end, exp);

  if (exp >= -4 && exp < 16) {
    if (exp < 0) {
      out += "0.";
      // For 0.00012345 the digits are 12345 and exp is -4, so three zeros go between the point and
      // the digits.
      out.append(static_cast<size_t>(-exp - 1), '0');
      out.append(digits, n);
    } else if (n <= exp + 1) {
      // 1e15 has one digit and exp 15: fifteen zeros fill it up, and the .0 keeps it recognisable
      // as a real.
      out.append(digits, n);
      out.append(static_cast<size_t>(exp + 1 - n), '0');
      out += ".0";
    } else {
      // 12.75 has digits 1275 and exp 1, so two digits go before the point.
      out.append(digits, exp + 1);
      out.push_back('.');
      out.append(digits + exp + 1, n - exp - 1);
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, n - 1);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  const int mag = exp < 0 ? -exp : exp;
  if (mag < 10) out.push_back('0');
  append_int(out, mag);
}

constexpr char HEX[] = "0123456789abcdef";

// Takes one UTF-16 code unit; bits above the low 16 would be lost, so larger code points must be
// split first.
void append_u_escape(std::string& out, unsigned unit) {
  const char esc[6] = {
      '\\',           'u', HEX[(unit >> 12) & 0xF], HEX[(unit >> 8) & 0xF], HEX[(unit >> 4) & 0xF],
      HEX[unit & 0xF]};
  out.append(esc, 6);
}

// Printable ASCII other than quote and backslash goes through unchanged.
constexpr bool plain(unsigned char c) noexcept {
  return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

void append_value(std::string& out, const Value& value);

// Scalar keys are quoted here because JSON allows only text as a key. The integer 1 and the text 1
// are different keys in a Map yet come out the same.
void append_key(std::string& out, const Value& key) {
  const auto& v = key.storage();
  switch (v.index()) {
    case 0:
      out += "\"null\"";
      return;
    case 1:
      out += std::get<bool>(v) ? "\"true\"" : "\"false\"";
      return;
    case 2:
      out.push_back('"');
      append_int(out, std::get<int64_t>(v));
      out.push_back('"');
      return;
    case 3:
      out.push_back('"');
      append_double(out, std::get<double>(v));
      out.push_back('"');
      return;
    case 4:
      write_string(out, std::get<std::string>(v));
      return;
    default:
      throw TypeError(std::string("keys must be str, int, float, bool or None, not ") +
                      kind_name(v));
  }
}

void append_value(std::string& out, const Value& value) {
  const auto& v = value.storage();
  switch (v.index()) {
    case 0:
      out += "null";
      return;
    case 1:
      out += std::get<bool>(v) ? "true" : "false";
      return;
    case 2:
      append_int(out, std::get<int64_t>(v));
      return;
    case 3:
      append_double(out, std::get<double>(v));
      return;
    case 4:
      write_string(out, std::get<std::string>(v));
      return;
    case 5: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : std::get<List>(v)) {
        if (!first) out += ", ";
        first = false;
        append_value(out, item);
      }
      out.push_back(']');
      return;
    }
    default: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : std::get<Map>(v).entries()) {
        if (!first) out += ", ";
        first = false;
        append_key(out, key);
        out += ": ";
        append_value(out, item);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

Map::Map(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  entries_.reserve(entries.size());
  // Going through set means a key listed twice keeps its first position and takes the last value.
  for (const auto& [key, value] : entries) set(Value(key), value);
}

// Compares against the entries in turn, so building a large map this way takes quadratic time;
// push_back avoids that when the keys are known to differ. Equality includes the kind, so 1 and
// 1.0 stay separate keys, and a NaN key never matches.
void Map::set(Value key, Value value) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

void Map::push_back(Value key, Value value) {
  entries_.emplace_back(std::move(key), std::move(value));
}

// Returns the first match when push_back has added duplicates. The pointer goes into the entry
// vector, so a later append can leave it dangling.
const Value* Map::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    const auto* text = std::get_if<std::string>(&entry.first.storage());
    if (text != nullptr && *text == key) return &entry.second;
  }
  return nullptr;
}

Value* Map::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Map*>(this)->find(key));
}

bool Map::operator==(const Map& other) const {
  // Order counts: maps with the same entries in another order are unequal.
  return entries_ == other.entries_;
}

bool Value::operator==(const Value& other) const {
  return v_ == other.v_;
}

bool Value::as_bool() const {
  if (!is_bool()) wrong_kind("bool", v_);
  return std::get<bool>(v_);
}

int64_t Value::as_int() const {
  if (!is_int()) wrong_kind("int", v_);
  return std::get<int64_t>(v_);
}

double Value::as_double() const {
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (is_int()) return static_cast<double>(std::get<int64_t>(v_));
  if (!is_double()) wrong_kind("float", v_);
  return std::get<double>(v_);
}

const std::string& Value::as_text() const {
  if (!is_text()) wrong_kind("str", v_);
  return std::get<std::string>(v_);
}

std::string& Value::as_text() {
  if (!is_text()) wrong_kind("str", v_);
  return std::get<std::string>(v_);
}

const List& Value::as_list() const {
  if (!is_list()) wrong_kind("list", v_);
  return std::get<List>(v_);
}

List& Value::as_list() {
  if (!is_list()) wrong_kind("list", v_);
  return std::get<List>(v_);
}

const Map& Value::as_map() const {
  if (!is_map()) wrong_kind("dict", v_);
  return std::get<Map>(v_);
}

Map& Value::as_map() {
  if (!is_map()) wrong_kind("dict", v_);
  return std::get<Map>(v_);
}

std::string write(const Value& value) {
  std::string out;
  append_value(out, value);
  return out;
}

// On invalid UTF-8 this throws with the opening quote and the earlier text already in out.
void write_string(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t pos = 0;
  while (pos < text.size()) {
    // Copy runs of plain characters in one append.
    size_t run = pos;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    if (run > pos) {
      out.append(text.data() + pos, run - pos);
      pos = run;
      if (pos == text.size()) break;
    }
    // pos is now at a byte that needs escaping: a quote, a backslash, a control byte, 0x7F or a
    // byte outside ASCII.
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          append_u_escape(out, c);
      }
      ++pos;
      continue;
    }
    const utf8::Step s = utf8::next(text, pos);
    if (!s.ok) throw ValueError("invalid UTF-8 in text at byte " + std::to_string(pos));
    if (s.code_point >= 0x10000) {
      // U+1F600 leaves 0xF600; its top bits 0x3D give 0xD83D and its low ten bits 0x200 give
      // 0xDE00.
      const char32_t v = s.code_point - 0x10000;
      append_u_escape(out, 0xD800 + (v >> 10));
      append_u_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_u_escape(out, s.code_point);
    }
    // Steps over the whole sequence, since its later bytes cannot be decoded on their own.
    pos += s.size;
  }
  out.push_back('"');
}

std::string format_double(double d) {
  std::string out;
  append_double(out, d);
  return out;
}

}  // namespace qv::json
