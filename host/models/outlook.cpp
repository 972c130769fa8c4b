#include "host/models/outlook.hpp"

namespace qv::host::outlook {

Result<Context> context(qv::sqlite::Connection& db) {
  return capture([&] {
    Context out;
    qv::sqlite::Statement minutes =
        db.prepare("SELECT EXISTS (SELECT 1 FROM players WHERE season_minutes IS NOT NULL)");
    out.has_season_minutes = minutes.step() && minutes.column_int(0) != 0;
    qv::sqlite::Statement date =
        db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (date.step()) out.game_date = date.column_opt_text(0);
    return out;
  });
}

std::optional<int64_t> compute(const Context&, const Row&) {
  return std::nullopt;
}

}  // namespace qv::host::outlook
