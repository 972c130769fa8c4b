// Calendar dates (proleptic Gregorian), ISO text and day arithmetic.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct Date {
  int year = 1970;
  int month = 1;
  int day = 1;

  // Days since 1970-01-01 (negative before it).
  int64_t days_since_epoch() const noexcept;
  static Date from_days_since_epoch(int64_t days) noexcept;
  Date plus_days(int64_t days) const noexcept {
    return from_days_since_epoch(days_since_epoch() + days);
  }
  static bool is_leap(int year) noexcept;
  // 1 for Monday to 7 for Sunday.
  int iso_weekday() const noexcept;
  // The ISO week-numbering year and week (1 to 53) the date lies in.
  struct IsoWeek {
    int year;
    int week;
    auto operator<=>(const IsoWeek&) const = default;
  };
  IsoWeek iso_week() const noexcept;
  static int days_in_month(int year, int month) noexcept;
  bool is_valid() const noexcept;

  // Year in at least four digits, month and day in two: 2026-07-01.
  std::string iso() const;
  // Parses YYYY-MM-DD; nothing for anything else or an impossible date.
  static std::optional<Date> parse_iso(std::string_view text);

  auto operator<=>(const Date&) const = default;
};

// Days from `a` to `b`.
inline int64_t days_between(const Date& a, const Date& b) noexcept {
  return b.days_since_epoch() - a.days_since_epoch();
}

// A date and time of day, with an optional offset from UTC in minutes.
struct DateTime {
  Date date;
  int hour = 0, minute = 0, second = 0, microsecond = 0;
  std::optional<int> utc_offset_minutes;

  // 2026-07-01T09:30:00, then .ffffff when microseconds are set, then +HH:MM
  // when an offset is carried.
  std::string iso() const;
  auto operator<=>(const DateTime&) const = default;
};

}  // namespace qv
