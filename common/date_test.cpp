/*
 * Checks the date conversions, calendar rules, ISO text and ISO weeks against fixed expected
 * values, and walks four centuries day by day to tie the two conversions together. The table loops
 * print the date or day count of a failing case, so its row can be found from the output.
 */
#include "common/date.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Of these rows, the one for year -1 makes both conversions take their negative era branch: its
// shifted day count is -719834 + 719468 = -366.
TEST(Date, DaysSinceEpochRoundTrips) {
  const struct {
    Date date;
    int64_t days;
  } cases[] = {
      {{1970, 1, 1}, 0},      {{1969, 12, 31}, -1},   {{2000, 3, 1}, 11017},
      {{2024, 2, 29}, 19782}, {{2026, 7, 1}, 20635},  {{1900, 3, 1}, -25508},
      {{1, 1, 1}, -719162},   {{0, 12, 31}, -719163}, {{9999, 12, 31}, 2932896},
      {{-1, 3, 1}, -719834},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.date.days_since_epoch(), c.days) << c.date.iso();
    EXPECT_EQ(Date::from_days_since_epoch(c.days), c.date) << c.days;
  }
  // Every day over four centuries, so each month end and leap rule is crossed.
  Date d{1899, 12, 31};
  // n is the day before the one checked, so the walk covers 1900-01-01 to 2301-01-01 inclusive.
  // ASSERT stops at the first bad day instead of repeating the failure for those that follow.
  for (int64_t n = d.days_since_epoch(); n < Date{2301, 1, 1}.days_since_epoch(); ++n) {
    const Date next = Date::from_days_since_epoch(n + 1);
    ASSERT_TRUE(next.is_valid()) << next.iso();
    ASSERT_GT(next, d);
    ASSERT_EQ(next.days_since_epoch(), n + 1);
    d = next;
  }
  EXPECT_EQ((Date{2024, 2, 28}.plus_days(1)), (Date{2024, 2, 29}));
  EXPECT_EQ((Date{2023, 2, 28}.plus_days(1)), (Date{2023, 3, 1}));
  EXPECT_EQ((Date{2026, 1, 1}.plus_days(-1)), (Date{2025, 12, 31}));
  // No 29 February lies between these dates, and the next pair runs backwards over 2023, hence 365
  // and -365.
  EXPECT_EQ(days_between(Date{2025, 7, 1}, Date{2026, 7, 1}), 365);
  EXPECT_EQ(days_between(Date{2024, 1, 1}, Date{2023, 1, 1}), -365);
  // Garbage day counts never overflow.
  EXPECT_FALSE(Date::from_days_since_epoch(INT64_MAX).iso().empty());
  EXPECT_FALSE(Date::from_days_since_epoch(INT64_MIN).iso().empty());
}

TEST(Date, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(Date::is_leap(2000));
  EXPECT_TRUE(Date::is_leap(2024));
  EXPECT_FALSE(Date::is_leap(1900));
  EXPECT_FALSE(Date::is_leap(2023));
  // Year 0 divides by 400, so it is a leap year in the proleptic calendar.
  EXPECT_TRUE(Date::is_leap(0));
  EXPECT_EQ(Date::days_in_month(2024, 2), 29);
  EXPECT_EQ(Date::days_in_month(2100, 2), 28);
  EXPECT_EQ(Date::days_in_month(2023, 4), 30);
  EXPECT_EQ(Date::days_in_month(2023, 12), 31);
  EXPECT_EQ(Date::days_in_month(2023, 13), 0);
  EXPECT_FALSE((Date{2023, 2, 29}.is_valid()));
  EXPECT_FALSE((Date{2023, 0, 1}.is_valid()));
  EXPECT_FALSE((Date{2023, 1, 0}.is_valid()));
}

TEST(Date, IsoTextAndStrictParse) {
  EXPECT_EQ((Date{2026, 7, 1}.iso()), "2026-07-01");
  EXPECT_EQ((Date{999, 12, 5}.iso()), "0999-12-05");
  EXPECT_EQ((Date{5, 1, 1}.iso()), "0005-01-01");
  EXPECT_EQ((Date{12345, 1, 1}.iso()), "12345-01-01");
  EXPECT_EQ(Date::parse_iso("2024-02-29"), (Date{2024, 2, 29}));
  EXPECT_EQ(Date::parse_iso("0999-12-05"), (Date{999, 12, 5}));
  // Some entries fail on length or dashes; others have the right shape and fail later, +023-01-01
  // on its sign and 2023-00-10 in is_valid.
  for (const char* bad : {"", "2023-02-29", "2023-13-01", "2023-00-10", "2023-01-32", "2023-1-01",
                          "2023-01-1", "20230101", "2023/01/01", " 2023-01-01", "2023-01-01 ",
                          "2023-01-01T00:00", "+023-01-01", "2023-0a-01", "999-12-05"})
    EXPECT_EQ(Date::parse_iso(bad), std::nullopt) << bad;
}

TEST(Date, IsoWeeksFollowTheirThursday) {
  struct Case {
    Date date;
    int weekday, year, week;
  } cases[] = {
      {{2026, 12, 31}, 4, 2026, 53}, {{2027, 1, 1}, 5, 2026, 53},  {{2027, 1, 4}, 1, 2027, 1},
      {{2024, 12, 30}, 1, 2025, 1},  {{2021, 1, 3}, 7, 2020, 53},  {{2026, 3, 1}, 7, 2026, 9},
      {{2026, 3, 2}, 1, 2026, 10},   {{1969, 12, 31}, 3, 1970, 1}, {{2020, 2, 29}, 6, 2020, 9},
  };
  // 2024-12-30 is a Monday whose Thursday is 2025-01-02, so it already lies in week 1 of 2025;
  // 2021-01-03 looks back to 2020-12-31 and week 53.
  for (const Case& c : cases) {
    EXPECT_EQ(c.date.iso_weekday(), c.weekday) << c.date.iso();
    EXPECT_EQ(c.date.iso_week(), (Date::IsoWeek{c.year, c.week})) << c.date.iso();
  }
}

TEST(DateTime, IsoFormFollowsDatetimeIsoformat) {
  DateTime t;
  t.date = {2026, 7, 1};
  t.hour = 9;
  t.minute = 30;
  EXPECT_EQ(t.iso(), "2026-07-01T09:30:00");
  t.microsecond = 1500;
  EXPECT_EQ(t.iso(), "2026-07-01T09:30:00.001500");
  // An offset of zero is still set, so it prints +00:00; an empty optional is what leaves the
  // suffix out.
  t.utc_offset_minutes = 0;
  EXPECT_EQ(t.iso(), "2026-07-01T09:30:00.001500+00:00");
  t.microsecond = 0;
  t.utc_offset_minutes = -330;
  EXPECT_EQ(t.iso(), "2026-07-01T09:30:00-05:30");
  t.utc_offset_minutes = 60;
  EXPECT_EQ(t.iso(), "2026-07-01T09:30:00+01:00");
}

}  // namespace
}  // namespace qv
