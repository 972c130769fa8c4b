#include "importer/readers/currencies.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/utf8.hpp"
#include "gamesave/scan.hpp"

namespace qv::importer {
namespace {

// A row as parsed, its texts viewing the section.
struct ParsedRow {
  std::string_view name, short_name, symbol;
  double rate = 0;
  uint32_t id = 0;
};

template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Fills `rows` with the table at `start`; false at the first mismatch, a
// short read or invalid UTF-8. Nothing is allocated once `rows` has grown.
bool parse_rows(gamesave::ByteView data, size_t start, std::vector<ParsedRow>& rows) {
  rows.clear();
  const uint32_t count = gamesave::read_u32(data, start);
  if (count < CURRENCY_MIN_ROWS || count > CURRENCY_MAX_ROWS || gamesave::read_u16(data, start + 4))
    return false;
  const uint8_t* bytes = data.data();
  size_t p = start + 6;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view texts[4];
    for (std::string_view& text : texts) {
      if (!gamesave::fits(data, p, 4)) return false;
      const uint32_t n = load<uint32_t>(bytes + p);
      if (n > CURRENCY_TEXT_LIMIT || !gamesave::fits(data, p + 4, n)) return false;
      text = std::string_view(reinterpret_cast<const char*>(bytes + p + 4), n);
      if (!utf8::valid(text)) return false;
      p += 4 + n;
    }
    if (!gamesave::fits(data, p, 8)) return false;
    const float rate = load<float>(bytes + p);
    const uint32_t history = load<uint32_t>(bytes + p + 4);
    p += 8;
    if (history > CURRENCY_HISTORY_LIMIT || !(rate > 0)) return false;
    p += 7 * size_t{history};
    // The row's last byte is not read, so the last row may end one byte short.
    if (!gamesave::fits(data, p, 12)) return false;
    const uint32_t index = load<uint32_t>(bytes + p);
    const uint32_t id = load<uint32_t>(bytes + p + 4);
    const uint32_t id_again = load<uint32_t>(bytes + p + 8);
    p += 13;
    if (index != i || id_again != id) return false;
    rows.push_back(ParsedRow{texts[0], texts[1], texts[3], round_rate(rate), id});
  }
  return true;
}

std::vector<CurrencyRow> to_rows(const std::vector<ParsedRow>& parsed) {
  std::vector<CurrencyRow> rows;
  rows.reserve(parsed.size());
  for (const ParsedRow& r : parsed) {
    rows.push_back(CurrencyRow{r.id, std::string(r.name), std::string(r.short_name),
                               std::string(r.symbol), r.rate});
  }
  return rows;
}

}  // namespace

double round_rate(float stored) {
  const double value = stored;
  if (!std::isfinite(value)) return value;
  // Fixed notation with 6 places rounds the exact binary value, ties to even;
  // reading it back gives the double nearest to that decimal.
  char buffer[64];
  const auto printed =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  double rounded = value;
  std::from_chars(buffer, printed.ptr, rounded);
  return rounded;
}

std::optional<std::vector<CurrencyRow>> currency_rows(gamesave::ByteView data, size_t start) {
  std::vector<ParsedRow> parsed;
  if (!parse_rows(data, start, parsed)) return std::nullopt;
  return to_rows(parsed);
}

std::vector<CurrencyRow> currency_table(gamesave::Save& save) {
  const gamesave::SectionHold hold = save.context().section(gamesave::GAME_DB_SECTION);
  const gamesave::ByteView data = hold.bytes();
  const auto anchor = gamesave::find_bytes(
      data, {reinterpret_cast<const uint8_t*>(CURRENCY_ANCHOR.data()), CURRENCY_ANCHOR.size()}, 0,
      data.size());
  if (!anchor) return {};
  const int64_t a = static_cast<int64_t>(*anchor);
  const int64_t lowest = a - static_cast<int64_t>(CURRENCY_SEARCH_BYTES);
  std::vector<ParsedRow> parsed;
  for (int64_t start = a - 6; start > lowest && start > -1; --start) {
    const size_t s = static_cast<size_t>(start);
    if (data[s + 4] != 0 || data[s + 5] != 0) continue;
    if (!parse_rows(data, s, parsed) || parsed.empty()) continue;
    for (const ParsedRow& row : parsed) {
      if (row.name == POUND_NAME && row.rate == 1.0) return to_rows(parsed);
    }
  }
  return {};
}

}  // namespace qv::importer
