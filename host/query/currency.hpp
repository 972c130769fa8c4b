// Display currencies. Every amount in a snapshot is in pounds sterling; the
// page shows money in a currency of the save's own table (meta currencies),
// and in the one the game itself has chosen when the user asks for that. The
// page matches the two by the currency's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/environment.hpp"
#include "host/core/error.hpp"

namespace qv::host::currency {

struct Currency {
  uint32_t id = 0;
  std::string name;  // the currency's identity for the page
  std::string short_name;
  std::string symbol;  // may be empty
  double rate = 1.0;   // units worth one pound
};

// id 86, "United Kingdom Pound", "Pound", "£", rate 1.0.
Currency pound();

// The meta currencies text, read strictly: an array whose every element is an
// object with the five keys (others ignored, one of the five given twice
// refused) or an array of the five values in field order, and nothing but
// white space after it. Nothing when any of it does not read.
std::optional<std::vector<Currency>> read_list(std::string_view text);

// The records a user can choose from: those with a finite positive rate and a
// name that is not blank (kept unchanged), the pound added unless one is named
// exactly so, sorted by the names' bytes, stable.
std::vector<Currency> usable(std::vector<Currency> records);

// The display currencies of a snapshot: its meta currencies made usable, the
// pound alone when the key is missing or unreadable. Only a failing read of
// the meta row is an error.
Result<std::vector<Currency>> list(qv::sqlite::Connection& db);

// {"id", "name", "short", "symbol", "rate"}.
nlohmann::ordered_json to_json(const Currency& currency);
nlohmann::ordered_json to_json(const std::vector<Currency>& currencies);

// The currency chosen in the game: the value of its preference file and the
// name of that value when the host knows it.
struct GameChoice {
  std::optional<uint32_t> value;
  std::optional<std::string> name;
};

// The game's preference values the host can name.
inline constexpr std::pair<uint32_t, std::string_view> FM_CURRENCY_NAMES[] = {
    {0, "United Kingdom Pound"}, {7, "European Euro"}, {24, "United States Dollar"}};

// The preference file's text read as its value: the double-quoted text of
// value=" after the first id="value", trimmed, as an unsigned 32-bit decimal
// (a leading "+" allowed). Nothing when it is not there or not such a number.
std::optional<uint32_t> preference_value(std::string_view text);

// Reads the game's preference file below HOME (the game's folder of the
// platform paths) at every call. Every failure (no HOME, no file, a file of
// 4,096 bytes or more, contents that are not UTF-8, no value) gives both
// null; nothing is locked.
GameChoice fm_currency(const Env& env);

// {"value", "name"}.
nlohmann::ordered_json to_json(const GameChoice& choice);

}  // namespace qv::host::currency
