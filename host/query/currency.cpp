#include "host/query/currency.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/utf8.hpp"
#include "host/core/platform_paths.hpp"
#include "host/core/white_space.hpp"

namespace qv::host::currency {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view POUND_NAME = "United Kingdom Pound";

// The streaming reader of the meta text: a document parse would keep the last
// of two equal keys without a word, so the elements are read event by event.
// Any event out of place stops the parse, which then reports failure.
class ListReader : public nlohmann::json::json_sax_t {
 public:
  std::vector<Currency> records;

  bool null() override { return scalar(Kind::other); }
  bool boolean(bool) override { return scalar(Kind::other); }
  bool number_integer(number_integer_t value) override {
    number_ = static_cast<double>(value);
    whole_ = value >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(value)) : std::nullopt;
    return scalar(Kind::number);
  }
  bool number_unsigned(number_unsigned_t value) override {
    number_ = static_cast<double>(value);
    whole_ = value;
    return scalar(Kind::number);
  }
  bool number_float(number_float_t value, const string_t&) override {
    number_ = value;
    whole_.reset();
    return scalar(Kind::number);
  }
  bool string(string_t& value) override {
    text_ = std::move(value);
    return scalar(Kind::text);
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    if (skipping_ > 0 || in_ignored_value()) return enter_skip();
    if (depth_ != 1) return false;  // the list itself, or a field's value
    open_element(Form::object);
    return true;
  }
  bool key(string_t& name) override {
    if (skipping_ > 0) return true;
    field_ = field_index(name);
    if (field_ < FIELDS.size()) {
      if (seen_[field_]) return false;
      seen_[field_] = true;
    }
    return true;
  }
  bool end_object() override {
    if (skipping_ > 0) return leave_skip();
    return close_element();
  }
  bool start_array(std::size_t) override {
    if (skipping_ > 0 || in_ignored_value()) return enter_skip();
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (depth_ != 1) return false;
    open_element(Form::values);
    return true;
  }
  bool end_array() override {
    if (skipping_ > 0) return leave_skip();
    if (depth_ == 1) {
      depth_ = 0;
      done_ = true;
      return true;
    }
    return close_element();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

  bool done() const { return done_; }

 private:
  static constexpr std::array<std::string_view, 5> FIELDS = {"id", "name", "short", "symbol",
                                                             "rate"};
  enum class Kind { number, text, other };
  enum class Form { object, values };

  static size_t field_index(std::string_view name) {
    return static_cast<size_t>(std::find(FIELDS.begin(), FIELDS.end(), name) - FIELDS.begin());
  }

  void open_element(Form form) {
    depth_ = 2;
    form_ = form;
    field_ = 0;
    seen_.fill(false);
    current_ = Currency{};
  }

  bool close_element() {
    if (depth_ != 2) return false;
    if (form_ == Form::values ? field_ != FIELDS.size()
                              : !std::all_of(seen_.begin(), seen_.end(), [](bool b) { return b; }))
      return false;
    records.push_back(std::move(current_));
    depth_ = 1;
    return true;
  }

  // An unknown key's value inside an object element.
  bool in_ignored_value() const {
    return depth_ == 2 && form_ == Form::object && field_ >= FIELDS.size();
  }
  bool enter_skip() {
    ++skipping_;
    return true;
  }
  bool leave_skip() {
    --skipping_;
    return true;
  }

  bool scalar(Kind kind) {
    if (skipping_ > 0 || in_ignored_value()) return true;
    if (depth_ != 2) return false;              // a bare value in the list or outside it
    if (field_ >= FIELDS.size()) return false;  // a sixth value
    if (!assign(field_, kind)) return false;
    if (form_ == Form::values) {
      seen_[field_] = true;
      ++field_;
    }
    return true;
  }

  bool assign(size_t field, Kind kind) {
    switch (field) {
      case 0:
        if (kind != Kind::number || !whole_ || *whole_ > std::numeric_limits<uint32_t>::max())
          return false;
        current_.id = static_cast<uint32_t>(*whole_);
        return true;
      case 1:
      case 2:
      case 3: {
        if (kind != Kind::text) return false;
        std::string& target = field == 1   ? current_.name
                              : field == 2 ? current_.short_name
                                           : current_.symbol;
        target = std::move(text_);
        return true;
      }
      default:
        if (kind != Kind::number) return false;
        current_.rate = number_;
        return true;
    }
  }

  int depth_ = 0;  // 0 outside the list, 1 in it, 2 in an element
  int skipping_ = 0;
  bool done_ = false;
  Form form_ = Form::object;
  size_t field_ = 0;
  std::array<bool, 5> seen_{};
  Currency current_;
  double number_ = 0.0;
  std::optional<uint64_t> whole_;
  std::string text_;
};

constexpr size_t PREFERENCE_SIZE_LIMIT = 4095;

// The whole file when it holds at most PREFERENCE_SIZE_LIMIT bytes; one byte
// more is read, so a file that grew since its size was looked at is refused too.
std::optional<std::string> small_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > PREFERENCE_SIZE_LIMIT)
    return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(PREFERENCE_SIZE_LIMIT + 1, '\0');
  size_t total = 0;
  bool failed = false;
  while (total < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + total, bytes.size() - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  ::close(fd);
  if (failed || total > PREFERENCE_SIZE_LIMIT) return std::nullopt;
  bytes.resize(total);
  return bytes;
}

}  // namespace

Currency pound() {
  return Currency{86, std::string(POUND_NAME), "Pound", "\xC2\xA3", 1.0};
}

std::optional<std::vector<Currency>> read_list(std::string_view text) {
  ListReader reader;
  if (!nlohmann::json::sax_parse(text, &reader) || !reader.done()) return std::nullopt;
  return std::move(reader.records);
}

std::vector<Currency> usable(std::vector<Currency> records) {
  std::erase_if(records, [](const Currency& c) {
    return !std::isfinite(c.rate) || !(c.rate > 0.0) || text::trim_white_space(c.name).empty();
  });
  if (std::none_of(records.begin(), records.end(),
                   [](const Currency& c) { return c.name == POUND_NAME; }))
    records.push_back(pound());
  std::stable_sort(records.begin(), records.end(),
                   [](const Currency& a, const Currency& b) { return a.name < b.name; });
  return records;
}

Result<std::vector<Currency>> list(qv::sqlite::Connection& db) {
  return capture([&] {
    qv::sqlite::Statement stmt = db.prepare("SELECT value FROM meta WHERE key = 'currencies'");
    std::optional<std::vector<Currency>> records;
    if (stmt.step())
      if (std::optional<std::string_view> text = stmt.column_text_or_null(0))
        records = read_list(*text);
    return usable(records ? std::move(*records) : std::vector<Currency>());
  });
}

Json to_json(const Currency& currency) {
  Json out = Json::object();
  out["id"] = currency.id;
  out["name"] = currency.name;
  out["short"] = currency.short_name;
  out["symbol"] = currency.symbol;
  out["rate"] = currency.rate;
  return out;
}

Json to_json(const std::vector<Currency>& currencies) {
  Json out = Json::array();
  for (const Currency& currency : currencies) out.push_back(to_json(currency));
  return out;
}

std::optional<uint32_t> preference_value(std::string_view text) {
  const size_t attribute = text.find("id=\"value\"");
  if (attribute == std::string_view::npos) return std::nullopt;
  constexpr std::string_view VALUE = "value=\"";
  const size_t value = text.find(VALUE, attribute);
  if (value == std::string_view::npos) return std::nullopt;
  const size_t start = value + VALUE.size();
  const size_t end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view digits = text::trim_white_space(text.substr(start, end - start));
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint32_t number = 0;
  const auto [end_of_number, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end_of_number != digits.data() + digits.size()) return std::nullopt;
  return number;
}

GameChoice fm_currency(const Env& env) {
  const std::optional<std::string> home = platform_paths::home(env);
  if (!home) return {};
  const std::optional<std::string> text =
      small_file(platform_paths::currency_preferences_file(*home).string());
  if (!text || !qv::utf8::valid(*text)) return {};
  GameChoice choice;
  choice.value = preference_value(*text);
  if (!choice.value) return {};
  for (const auto& [value, name] : FM_CURRENCY_NAMES)
    if (value == *choice.value) choice.name = std::string(name);
  return choice;
}

Json to_json(const GameChoice& choice) {
  Json out = Json::object();
  out["value"] = choice.value ? Json(*choice.value) : Json(nullptr);
  out["name"] = choice.name ? Json(*choice.name) : Json(nullptr);
  return out;
}

}  // namespace qv::host::currency
