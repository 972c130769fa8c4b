/*
 * Cuts a date text at its first two hyphens, reads the pieces strictly as numbers, carries the
 * months into the year and fits the day to the target month.
 */
#include "host/base/add_months.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "common/date.hpp"

namespace qv::host::query {
namespace {

template <class T>
std::optional<T> whole_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  T value{};
  // from_chars skips no blanks and takes no plus sign; an overflow sets ec, and a text not read to
  // its last character is refused too.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> add_months(std::string_view date, uint32_t months) {
  const size_t first = date.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = date.find('-', first + 1);
  if (second == std::string_view::npos || date.size() - second - 1 < 2) return std::nullopt;
  const std::string_view month_text = date.substr(first + 1, second - first - 1);
  const std::string_view day_text = date.substr(second + 1, 2);
  const auto year = whole_number<int32_t>(date.substr(0, first));
  const auto month = whole_number<uint32_t>(month_text);
  const auto day = whole_number<uint32_t>(day_text);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
  // Counted from zero so that division carries the year: 2023-11 plus 3 gives t = 13, so one year
  // on and month 2. The 64-bit sum cannot wrap.
  const uint64_t t = uint64_t{*month} - 1 + months;
  const int64_t new_year = int64_t{*year} + static_cast<int64_t>(t / 12);
  if (new_year > INT32_MAX) return std::nullopt;
  const int new_month = static_cast<int>(t % 12) + 1;
  const uint32_t length =
      static_cast<uint32_t>(qv::Date::days_in_month(static_cast<int>(new_year), new_month));
  // 2024-01-31 plus 1 month becomes 2024-02-29.
  const uint32_t new_day = *day > length ? length : *day;
  if (new_year < 0) return fmt::format("-{:04}-{:02}-{:02}", -new_year, new_month, new_day);
  return fmt::format("{:04}-{:02}-{:02}", new_year, new_month, new_day);
}

}  // namespace qv::host::query
