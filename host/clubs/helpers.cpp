/*
 * Reads dates by their text alone and sorts position codes into squad groups. day() splits at the
 * dashes, while season_end() takes the year and month from fixed byte positions; both pass the
 * pieces to the same strict number reader. Text that does not read comes back unchanged from day()
 * and as no value from season_end(). group_of() is separate and searches the table in the header.
 */
#include "host/clubs/helpers.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace qv::host::clubs {
namespace {

// Indexed by month minus one, so callers check for 1 to 12 first.
constexpr std::string_view MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A whole decimal number filling all of `text`: digits with an optional
// leading "+" (and "-" when signed).
template <class T>
std::optional<T> whole(std::string_view text, bool is_signed) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || (is_signed && text[0] == '-'))) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // After one sign a digit must follow. Without this test from_chars would accept a minus of its
  // own for signed types, and "+-99" would read as a number.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects trailing characters as well as values too large for T.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? static_cast<T>(-value) : value;
}

// Gives at least one part and keeps empty ones. The parts are views into the text and live no
// longer than it does.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Whether byte `at` starts a character (is not a UTF-8 continuation byte).
bool starts_character(std::string_view text, size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

std::string day(std::string_view date) {
  const std::vector<std::string_view> parts = split(date, '-');
  // Only the first two characters of the third part are read, so "15T10:00" still gives day 15.
  if (parts.size() < 3 || parts[2].size() < 2) return std::string(date);
  const auto month = whole<uint64_t>(parts[1], false);
  const auto day_number = whole<uint64_t>(parts[2].substr(0, 2), false);
  if (!month || *month < 1 || *month > 12 || !day_number) return std::string(date);
  return fmt::format("{} {} {}", *day_number, MONTHS[*month - 1], parts[0]);
}

std::optional<std::string> season_end(std::string_view game_date) {
  if (game_date.size() < 7) return std::nullopt;
  // Each cut must fall between characters, so no field ends inside a multi-byte one.
  for (size_t boundary : {size_t{0}, size_t{4}, size_t{5}, size_t{7}})
    if (!starts_character(game_date, boundary)) return std::nullopt;
  const auto year = whole<int64_t>(game_date.substr(0, 4), true);
  const auto month = whole<int64_t>(game_date.substr(5, 2), true);
  if (!year || !month) return std::nullopt;
  // Only "7 or more" is tested, so a month of 13 also gives the next year.
  return fmt::format("{}-06-30", *month >= 7 ? *year + 1 : *year);
}

}  // namespace qv::host::clubs

namespace qv::host::squad {

std::optional<size_t> group_of(std::string_view code) {
  // Works on a copy and raises ASCII letters only, since the table holds upper-case codes.
  std::string upper(code);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (size_t i = 0; i < POSITION_GROUPS.size(); ++i)
    for (std::string_view member : POSITION_GROUPS[i].codes)
      if (member == upper) return i;
  return std::nullopt;
}

}  // namespace qv::host::squad
