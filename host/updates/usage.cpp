/*
 * Decides which usage words a manifest request carries and turns them into headers. A stored date
 * text is parsed into a valid date or nothing; comparing that date with today yields the period
 * words, and the first mark adds its own. Nothing is stored here, so the same inputs give the same
 * words again.
 */
#include "host/updates/usage.hpp"

#include <algorithm>
#include <charconv>

#include "host/core/white_space.hpp"

namespace qv::host::updates {

namespace {

std::optional<int> number(std::string_view piece) {
  piece = text::trim_white_space(piece);
  // At most nine digits keep the value within a 32-bit int, so the conversion below cannot
  // overflow and its result goes unchecked.
  if (piece.empty() || piece.size() > 9 ||
      !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return value;
}

}  // namespace

std::optional<qv::Date> read_counted_on(std::string_view text) {
  const size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto year = number(text.substr(0, first));
  auto month = number(text.substr(first + 1, second - first - 1));
  auto day = number(text.substr(second + 1));
  if (!year || !month || !day) return std::nullopt;
  qv::Date date{*year, *month, *day};
  if (!date.is_valid()) return std::nullopt;
  return date;
}

Usage usage(const qv::Date& today, const std::optional<qv::Date>& last_counted, bool first_mark,
            bool check_for_updates, std::string_view version) {
  Usage out;
  if (!check_for_updates) return out;
  // A last date later than today, as after the clock was set back, adds no period word.
  const bool day = !last_counted || *last_counted < today;
  if (day) {
    out.words.push_back("day");
    // Week and month are judged separately: from 31 January to 1 February 2024, both in one ISO
    // week, the words are day and month.
    if (!last_counted || last_counted->iso_week() != today.iso_week()) out.words.push_back("week");
    if (!last_counted || last_counted->year != today.year || last_counted->month != today.month)
      out.words.push_back("month");
  }
  if (first_mark) out.words.push_back("first");
  if (out.words.empty()) return out;
  std::string joined;
  for (const std::string& word : out.words) joined += (joined.empty() ? "" : ",") + word;
  out.headers.emplace_back(CHECK_HEADER, joined);
  if (day) out.headers.emplace_back(VERSION_HEADER, version);
  return out;
}

}  // namespace qv::host::updates
