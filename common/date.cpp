/*
 * Converts calendar dates to and from a signed count of days since 1970-01-01, and writes and
 * reads their ISO text. Weekdays, ISO weeks and day shifts go through that count, so the two
 * conversions have to stay exact inverses. They take the fields as they are; parse_iso is where a
 * date is checked before it is handed out.
 */
#include "common/date.hpp"

#include <charconv>

namespace qv {
namespace {

// Keeps day counts where the year still fits an int, so no arithmetic
// below can overflow on a garbage count.
constexpr int64_t MAX_DAYS = int64_t{365} * 2'000'000'000;

// Expects a non-negative value: a minus sign would count towards the width and land after the
// zeros.
void append_padded(std::string& out, int64_t value, int width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  for (int pad = width - static_cast<int>(res.ptr - buf); pad > 0; --pad) out.push_back('0');
  out.append(buf, res.ptr);
}

// Has no overflow check, so callers must keep the text short; parse_iso passes at most four
// digits.
bool parse_digits(std::string_view text, int& value) {
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// Howard Hinnant's days_from_civil: eras of 400 years, March-based years.
int Date::iso_weekday() const noexcept {
  // 1970-01-01 was a Thursday (4).
  const int64_t days = days_since_epoch();
  // Adding 7 after the first remainder lifts negative results: day -4 gives -1, then 6, so 7, a
  // Sunday.
  return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

Date::IsoWeek Date::iso_week() const noexcept {
  // The week belongs to the year of its Thursday.
  const Date thursday = plus_days(4 - iso_weekday());
  const Date first{thursday.year, 1, 1};
  const int64_t day_of_year = days_between(first, thursday);
  // 2027-01-01 is a Friday, its Thursday is 2026-12-31 at offset 364, and 364 / 7 + 1 is week 53
  // of 2026.
  return IsoWeek{thursday.year, static_cast<int>(day_of_year / 7) + 1};
}

int64_t Date::days_since_epoch() const noexcept {
  // January and February count towards the year before, which puts the leap day last in the year.
  const int64_t y = int64_t{year} - (month <= 2 ? 1 : 0);
  // Division truncates towards zero, so negative years are shifted to round down: -1 gives era -1
  // and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t m = month;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date Date::from_days_since_epoch(int64_t days) noexcept {
  if (days > MAX_DAYS) days = MAX_DAYS;
  if (days < -MAX_DAYS) days = -MAX_DAYS;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out first, so the last day of an era, 146096, becomes 145999 and yields
  // 399 rather than 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

bool Date::is_leap(int y) noexcept {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int Date::days_in_month(int y, int m) noexcept {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && is_leap(y) ? 29 : DAYS[m - 1];
}

bool Date::is_valid() const noexcept {
  return day >= 1 && day <= days_in_month(year, month);
}

std::string Date::iso() const {
  std::string out;
  out.reserve(10);
  if (year < 0) out.push_back('-');
  // Widened before negation because the lowest int has no positive counterpart.
  append_padded(out, year < 0 ? -int64_t{year} : int64_t{year}, 4);
  out.push_back('-');
  append_padded(out, month, 2);
  out.push_back('-');
  append_padded(out, day, 2);
  return out;
}

std::optional<Date> Date::parse_iso(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  Date d;
  if (!parse_digits(text.substr(0, 4), d.year) || !parse_digits(text.substr(5, 2), d.month) ||
      !parse_digits(text.substr(8, 2), d.day))
    return std::nullopt;
  if (!d.is_valid()) return std::nullopt;
  return d;
}

std::string DateTime::iso() const {
  std::string out = date.iso();
  out.push_back('T');
  append_padded(out, hour, 2);
  out.push_back(':');
  append_padded(out, minute, 2);
  out.push_back(':');
  append_padded(out, second, 2);
  if (microsecond != 0) {
    out.push_back('.');
    append_padded(out, microsecond, 6);
  }
  if (utc_offset_minutes) {
    const int64_t offset = *utc_offset_minutes;
    out.push_back(offset < 0 ? '-' : '+');
    // Splitting the magnitude keeps the sign off both parts: -330 becomes 5 and 30, written
    // -05:30.
    const int64_t mag = offset < 0 ? -offset : offset;
    append_padded(out, mag / 60, 2);
    out.push_back(':');
    append_padded(out, mag % 60, 2);
  }
  return out;
}

}  // namespace qv
