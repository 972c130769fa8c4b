// The game's currency table in game_db: each currency's id, name, short
// name, symbol and rate against the pound. The table has no fixed offset: it
// is found from the pound's stored name, walking back to the first start
// whose whole layout checks out and which holds the pound at rate 1.0.
//
// Table: u32 row count (50..1000), u16 0, then rows back to back. Row: four
// texts (u32 length <= 200, UTF-8): name, short name, one not used, symbol;
// f32 rate (> 0); u32 history count h (<= 300) and 7 * h bytes; u32 row
// index; u32 id twice; one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/record.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

inline constexpr std::string_view POUND_NAME = "United Kingdom Pound";
// The pound's name as the table stores a text: u32 length 20, then the bytes.
inline constexpr std::string_view CURRENCY_ANCHOR{"\x14\x00\x00\x00United Kingdom Pound", 24};
inline constexpr uint32_t CURRENCY_MIN_ROWS = 50;
inline constexpr uint32_t CURRENCY_MAX_ROWS = 1000;
inline constexpr uint32_t CURRENCY_TEXT_LIMIT = 200;
inline constexpr uint32_t CURRENCY_HISTORY_LIMIT = 300;
// Table starts are tried below the anchor down to (not including) this far.
inline constexpr size_t CURRENCY_SEARCH_BYTES = 200000;

struct CurrencyRow {
  int64_t id = 0;
  std::string name;
  std::string short_name;
  std::string symbol;
  double rate = 0;
  static constexpr auto fields =
      std::make_tuple(field("id", &CurrencyRow::id), field("name", &CurrencyRow::name),
                      field("short", &CurrencyRow::short_name),
                      field("symbol", &CurrencyRow::symbol), field("rate", &CurrencyRow::rate));
  bool operator==(const CurrencyRow&) const = default;
};

// The stored rate widened to double and rounded to 6 decimal places on its
// exact binary value, an exact half going to the even digit.
double round_rate(float stored);

// The rows of a complete, consistent table at `start`, else nothing. `start`
// must leave the 6 header bytes inside the data.
std::optional<std::vector<CurrencyRow>> currency_rows(gamesave::ByteView data, size_t start);

// The currency rows in table order; empty when no table is found. Fails only
// when the section cannot be entered.
std::vector<CurrencyRow> currency_table(gamesave::Save& save);

inline constexpr std::string_view CURRENCY_TABLE_NOT_FOUND =
    "Currency table not found; money shows in pounds only";
inline constexpr std::string_view CURRENCIES_UNAVAILABLE = "Currencies unavailable: ";

}  // namespace qv::importer
