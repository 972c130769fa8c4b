/*
 * Reads currency data from two sources and turns it into JSON. list() passes the text of the
 * snapshot's meta row through read_list(), which takes all of it or nothing, and usable(), which
 * filters, adds the pound and sorts, so its result is never empty. fm_currency() is a separate
 * path: small_file() fetches the preference text with a size bound, preference_value() picks out
 * the number, and FM_CURRENCY_NAMES may name it. Bad content gives an empty optional and not an
 * error. No state is kept between calls.
 */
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
#include "host/core/strict_json.hpp"
#include "host/core/white_space.hpp"

namespace qv::host::currency {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view POUND_NAME = "United Kingdom Pound";

// The order matches the values indexes in read_element() and the order of a list element, so index
// 4 is the rate in both forms.
constexpr std::array<std::string_view, 5> FIELDS = {"id", "name", "short", "symbol", "rate"};

// One element's five values in field order, given as an object (unknown
// keys ignored) or as a list of exactly five values.
std::optional<Currency> read_element(const Json& element) {
  std::array<const Json*, 5> values{};
  if (element.is_object()) {
    for (size_t i = 0; i < FIELDS.size(); ++i) {
      auto found = element.find(std::string(FIELDS[i]));
      if (found == element.end()) return std::nullopt;
      values[i] = &*found;
    }
  } else if (element.is_array() && element.size() == FIELDS.size()) {
    for (size_t i = 0; i < FIELDS.size(); ++i) values[i] = &element[i];
  } else {
    return std::nullopt;
  }
  const Json& id = *values[0];
  // The parser does not store 7.0 or -1 as unsigned integers, and 4294967296 is one above the
  // range, so all three are refused before the narrowing cast.
  if (!id.is_number_unsigned() || id.get<uint64_t>() > std::numeric_limits<uint32_t>::max())
    return std::nullopt;
  for (size_t i = 1; i <= 3; ++i)
    if (!values[i]->is_string()) return std::nullopt;
  if (!values[4]->is_number()) return std::nullopt;
  return Currency{static_cast<uint32_t>(id.get<uint64_t>()), values[1]->get<std::string>(),
                  values[2]->get<std::string>(), values[3]->get<std::string>(),
                  values[4]->get<double>()};
}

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
  // read() may return fewer bytes than asked for, so the loop goes on until the end of the file or
  // a full buffer of 4,096 bytes.
  while (total < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + total, bytes.size() - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Noted and not returned at once, so that the descriptor is closed on this path too.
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
  // A repeated field makes the text unreadable: a plain document parse
  // would keep the last of two equal keys without a word.
  // Only the five fields count: an unknown key is ignored with its value.
  auto doc = parse_strict_json(text, [](size_t depth, std::string_view key) {
    // Depth 2 is a key of an object standing directly in the outer array; a repeated "name" deeper
    // down, inside an unknown key's value, does not count.
    return depth == 2 && std::find(FIELDS.begin(), FIELDS.end(), key) != FIELDS.end();
  });
  if (!doc || !doc->is_array()) return std::nullopt;
  std::vector<Currency> records;
  for (const Json& element : *doc) {
    auto record = read_element(element);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  return records;
}

std::vector<Currency> usable(std::vector<Currency> records) {
  // Runs before the pound is looked for: a pound with rate 0 is dropped here and then replaced by
  // pound() with id 86. The trimmed name serves the blank test alone.
  std::erase_if(records, [](const Currency& c) {
    return !std::isfinite(c.rate) || !(c.rate > 0.0) || text::trim_white_space(c.name).empty();
  });
  if (std::none_of(records.begin(), records.end(),
                   [](const Currency& c) { return c.name == POUND_NAME; }))
    records.push_back(pound());
  // std::string compares bytes as unsigned values, so "Euro" comes before "euro", and "Éuro",
  // which starts with 0xC3, after both.
  std::stable_sort(records.begin(), records.end(),
                   [](const Currency& a, const Currency& b) { return a.name < b.name; });
  return records;
}

Result<std::vector<Currency>> list(qv::sqlite::Connection& db) {
  return capture([&] {
    qv::sqlite::Statement stmt = db.prepare("SELECT value FROM meta WHERE key = 'currencies'");
    std::optional<std::vector<Currency>> records;
    // No row and a NULL value both leave records empty, which ends as the pound alone.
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
  // The search cannot match inside id="value" itself, where a quote and not an equals sign follows
  // the word. Other attributes may stand between: id="value" x="1" value="24" gives 24.
  const size_t value = text.find(VALUE, attribute);
  if (value == std::string_view::npos) return std::nullopt;
  const size_t start = value + VALUE.size();
  const size_t end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view digits = text::trim_white_space(text.substr(start, end - start));
  // One plus is dropped because from_chars accepts none; "++7" still has one left and fails the
  // digit test.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint32_t number = 0;
  const auto [end_of_number, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Digits alone can still overflow: 4294967296 gives result_out_of_range.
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
  // A value not in the table, such as 31, keeps its number and leaves the name null.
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
