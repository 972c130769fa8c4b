// The ordered value type that crosses the background pipe and feeds every
// JSON text the worker writes, and the one writer of that text form:
//   ", " and ": " separators, keys in record order, ASCII-only with \uXXXX
//   escapes in lower-case hex (surrogate pairs beyond the BMP), reals in the
//   shortest round-trip form (2.0, 0.0001, 1e-05, 1e+16), NaN, Infinity.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::json {

class Value;
using List = std::vector<Value>;

// Keys are scalar values (text most of the time); the writer turns integer,
// real, boolean and null keys into text as the JSON form requires.
class Map {
 public:
  using Entry = std::pair<Value, Value>;
  Map() = default;
  Map(std::initializer_list<std::pair<std::string_view, Value>> entries);

  void set(Value key, Value value);               // replaces an equal key, else appends
  void push_back(Value key, Value value);         // appends without looking
  const Value* find(std::string_view key) const;  // text keys only
  Value* find(std::string_view key);
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  void reserve(size_t entries);  // room for that many entries, none added
  size_t size() const noexcept;
  bool empty() const noexcept;
  bool operator==(const Map&) const;

 private:
  std::vector<Entry> entries_;
};

struct Null {
  bool operator==(const Null&) const = default;
};

class Value {
 public:
  using Storage = std::variant<Null, bool, int64_t, double, std::string, List, Map>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(Null) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(unsigned i) : v_(int64_t{i}) {}
  Value(long i) : v_(int64_t{i}) {}
  Value(long long i) : v_(int64_t{i}) {}
  Value(unsigned long i) : v_(static_cast<int64_t>(i)) {}
  Value(unsigned long long i) : v_(static_cast<int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(List l) : v_(std::move(l)) {}
  Value(Map m) : v_(std::move(m)) {}
  template <class T>
  Value(const std::optional<T>& o) : Value(o ? Value(*o) : Value()) {}

  bool is_null() const noexcept { return std::holds_alternative<Null>(v_); }
  bool is_bool() const noexcept { return std::holds_alternative<bool>(v_); }
  bool is_int() const noexcept { return std::holds_alternative<int64_t>(v_); }
  bool is_double() const noexcept { return std::holds_alternative<double>(v_); }
  bool is_text() const noexcept { return std::holds_alternative<std::string>(v_); }
  bool is_list() const noexcept { return std::holds_alternative<List>(v_); }
  bool is_map() const noexcept { return std::holds_alternative<Map>(v_); }

  // Checked accessors: throw qv::TypeError on the wrong kind.
  bool as_bool() const;
  int64_t as_int() const;
  double as_double() const;  // an integer converts
  const std::string& as_text() const;
  std::string& as_text();
  const List& as_list() const;
  List& as_list();
  const Map& as_map() const;
  Map& as_map();

  const Storage& storage() const noexcept { return v_; }
  bool operator==(const Value&) const;

 private:
  Storage v_;
};

// Defined here, where Value is complete (clang instantiates the pair earlier).
inline void Map::reserve(size_t entries) {
  entries_.reserve(entries);
}
inline size_t Map::size() const noexcept {
  return entries_.size();
}
inline bool Map::empty() const noexcept {
  return entries_.empty();
}

// The worker's JSON text of a value.
// Texts must be valid UTF-8; anything else raises qv::ValueError.
std::string write(const Value& value);
// Appends the JSON text of a string (quotes and escapes) to `out`.
void write_string(std::string& out, std::string_view utf8);
// The shortest round-trip text of a real, as the JSON form writes it.
std::string format_double(double d);

}  // namespace qv::json
