// The outlook of a young player: his estimated current ability at age 24.
// Until the outlook model lands, the context reads what it needs and no
// player gets an outlook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/shell/error.hpp"

namespace qv::host::outlook {

struct Context {
  bool has_season_minutes = false;
  std::optional<std::string> game_date;
};

// The players joined to their clubs, in the column order of Row.
inline constexpr std::string_view OUTLOOK_QUERY =
    "SELECT p.rowid, p.age, p.ca, p.pa, p.personality_json, p.attributes_json, p.season_minutes, "
    "c.training_facilities, c.name FROM players p LEFT JOIN clubs c ON c.uid = p.club_uid";

struct Row {
  int64_t rowid = 0;
  std::optional<int64_t> age, ca, pa;
  std::optional<std::string> personality_json, attributes_json;
  std::optional<int64_t> season_minutes;
  std::optional<int64_t> training_facilities;
  std::optional<std::string> club_name;
};

// Whether any player has season minutes, and meta game_date.
Result<Context> context(qv::sqlite::Connection& db);

// The estimated ability at 24, or none when there is no estimate.
std::optional<int64_t> compute(const Context& context, const Row& row);

}  // namespace qv::host::outlook
