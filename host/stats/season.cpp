/*
 * Builds season totals for one player and moves finished seasons from a previous snapshot into a
 * new one. carry_last_season first creates last_season_stats from the snapshot's own player_stats
 * definition, then attaches the previous file as prev, and copy_seasons fills the table by shared
 * column names in one transaction. The older last_season_stats rows go in before the seasons that
 * have just ended, so the newer ones win. season_totals later reads both tables through totals and
 * lists this season first.
 */
#include "host/stats/season.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "host/base/has_table.hpp"
#include "host/core/or_null.hpp"

namespace qv::host::stats {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

bool has_row(qv::sqlite::Connection& db, std::string_view table, const std::string& uid) {
  auto stmt = db.prepare(fmt::format("SELECT 1 FROM {} WHERE uid = ?1", table));
  stmt.bind(1, uid);
  return stmt.step();
}

// A table's column names in order, on schema "main" or "prev".
std::vector<std::string> columns_of(qv::sqlite::Connection& db, std::string_view schema,
                                    std::string_view table) {
  auto stmt =
      db.prepare(fmt::format("SELECT name FROM pragma_table_info('{}', '{}')", table, schema));
  std::vector<std::string> names;
  while (stmt.step()) names.push_back(stmt.column_text(0));
  return names;
}

// An embedded quote is doubled, as SQL requires: a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The columns of the new snapshot's player_stats that `prev_table` also has,
// in the new table's order: the copies go by name, never by position, so a
// previous snapshot of another schema version cannot shift values into the
// wrong columns.
std::vector<std::string> shared_columns(qv::sqlite::Connection& db, std::string_view prev_table) {
  std::vector<std::string> theirs = columns_of(db, "prev", prev_table);
  std::vector<std::string> shared;
  for (std::string& name : columns_of(db, "main", "player_stats"))
    for (const std::string& other : theirs)
      if (other == name) {
        shared.push_back(std::move(name));
        break;
      }
  return shared;
}

// The INSERT and SELECT lists come from the same names, which is what lines the values up. The
// alias is needed in the joined query, where a bare uid would be ambiguous.
std::string column_list(const std::vector<std::string>& names, std::string_view alias) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    if (!alias.empty()) out += fmt::format("{}.", alias);
    out += quote_identifier(n);
  }
  return out;
}

bool prev_has(qv::sqlite::Connection& db, std::string_view table) {
  auto stmt = db.prepare(
      fmt::format("SELECT 1 FROM prev.sqlite_master WHERE type = 'table' AND name = '{}'", table));
  return stmt.step();
}

std::optional<std::string> game_date(qv::sqlite::Connection& db, std::string_view schema) {
  try {
    // json_extract with '$' unwraps the stored JSON text, so the date comes back without its
    // quotes.
    auto stmt = db.prepare(fmt::format(
        "SELECT json_extract(value, '$') FROM {}.meta WHERE key = 'game_date'", schema));
    if (!stmt.step()) return std::nullopt;
    return stmt.column_opt_text(0);
  } catch (const qv::sqlite::SqliteError&) {
    return std::nullopt;  // unreadable: no date
  }
}

// Steps 3 to 5 under the attachment, in one transaction.
int64_t copy_seasons(qv::sqlite::Connection& db) {
  const bool prev_stats = prev_has(db, "player_stats");
  const bool prev_last = prev_has(db, "last_season_stats");
  qv::sqlite::Transaction transaction(db, "BEGIN DEFERRED");
  // Runs first so that, on a key conflict, the season that ended most recently replaces the older
  // row in the insert below.
  if (prev_last) {
    const std::vector<std::string> cols = shared_columns(db, "last_season_stats");
    db.prepare(fmt::format("INSERT OR REPLACE INTO last_season_stats ({}) SELECT {} FROM "
                           "prev.last_season_stats",
                           column_list(cols, ""), column_list(cols, "")))
        .run();
  }
  int64_t carried = 0;
  const std::optional<std::string> now = game_date(db, "main");
  const std::optional<std::string> then = game_date(db, "prev");
  // A string comparison, which follows time only for year-first, zero-padded dates. A missing date
  // on either side carries nothing from prev.player_stats.
  if (now && then && *now > *then && prev_stats) {
    const std::vector<std::string> cols = shared_columns(db, "player_stats");
    // Falling minutes mean the count restarted: 2400 then and 180 now is carried, 900 then and
    // 1200 now is the same season and is not. The left join keeps players with no current row.
    db.prepare(fmt::format("INSERT OR REPLACE INTO last_season_stats ({})\n"
                           "                 SELECT {} FROM prev.player_stats p LEFT JOIN "
                           "main.player_stats c ON c.uid = p.uid\n"
                           "                 WHERE p.minutes > 0 AND (c.uid IS NULL OR c.minutes < "
                           "p.minutes)",
                           column_list(cols, ""), column_list(cols, "p")))
        .run();
    // Read straight after this insert, so rows handed on from the older table are not counted.
    carried = db.changes();
  }
  transaction.commit();
  return carried;
}

}  // namespace

void to_json(Json& out, const SeasonTotals& t) {
  out = Json::object();
  out["apps"] = t.apps;
  out["starts"] = t.starts;
  out["minutes"] = t.minutes;
  out["goals"] = t.goals;
  out["assists"] = t.assists;
  out["xg"] = or_null(t.xg);
  out["xa"] = or_null(t.xa);
  out["yellowCards"] = t.yellow_cards;
  out["redCards"] = t.red_cards;
  out["playerOfTheMatch"] = t.player_of_the_match;
  out["cleanSheets"] = or_null(t.clean_sheets);
  out["rating"] = or_null(t.rating);
}

Result<SeasonTotals> totals(qv::sqlite::Connection& db, const std::string& uid, bool last_season) {
  return capture([&] {
    // Outfield players get NULL clean_sheets from the CASE, and the field stays empty below
    // instead of becoming 0.
    auto stmt = db.prepare(fmt::format(
        "SELECT apps, starts, minutes, coalesce(goals, 0), coalesce(assists, 0), expected_goals, "
        "expected_assists,\n"
        "                    coalesce(yellow_cards, 0), coalesce(red_cards, 0), "
        "coalesce(player_of_the_match, 0), CASE WHEN pos_group = 'GK' THEN clean_sheets END, "
        "rating\n"
        "             FROM {} WHERE uid = ?1",
        last_season ? "last_season_stats" : "player_stats"));
    stmt.bind(1, uid);
    SeasonTotals t;
    if (!stmt.step()) return t;
    // Counts are read as numbers and truncated; NULL reads as 0.
    auto count = [&](int c) { return static_cast<int64_t>(stmt.column_double(c)); };
    t.apps = count(0);
    t.starts = count(1);
    t.minutes = count(2);
    t.goals = count(3);
    t.assists = count(4);
    t.xg = stmt.column_opt_double(5);
    t.xa = stmt.column_opt_double(6);
    t.yellow_cards = count(7);
    t.red_cards = count(8);
    t.player_of_the_match = count(9);
    if (!stmt.is_null(10)) t.clean_sheets = count(10);
    t.rating = stmt.column_opt_double(11);
    return t;
  });
}

// Presence is asked separately because totals returns zeros for a player without a row, and that
// would look like a real season. A missing table is skipped, not reported as an error.
Result<Json> season_totals(qv::sqlite::Connection& db, const std::string& uid) {
  Json out = Json::array();
  if (!clubs::has_table(db, "player_stats")) return out;
  for (const bool last : {false, true}) {
    const std::string_view table = last ? "last_season_stats" : "player_stats";
    if (last && !clubs::has_table(db, table)) continue;
    Result<bool> present = capture([&] { return has_row(db, table, uid); });
    if (!present) return std::move(present).error();
    if (!*present) continue;
    Result<SeasonTotals> t = totals(db, uid, last);
    if (!t) return std::move(t).error();
    out.push_back(Json::array({last ? "last" : "this", Json(*t)}));
  }
  return out;
}

// Returns 0 when there is no player_stats or no previous file. In the second case the table and
// index exist by then, so readers of last season still find them.
Result<int64_t> carry_last_season(const fs::path& snapshot_file,
                                  const std::optional<fs::path>& previous_file) {
  return capture([&]() -> Result<int64_t> {
    qv::sqlite::Connection db(snapshot_file.string(), qv::sqlite::Connection::Mode::ReadWrite);
    if (!clubs::has_table(db, "player_stats")) return int64_t{0};

    std::string create;
    {
      auto stmt = db.prepare(
          "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'player_stats'");
      if (stmt.step()) create = stmt.column_text(0);
    }
    const std::string_view from = "CREATE TABLE player_stats";
    const std::string_view to = "CREATE TABLE IF NOT EXISTS last_season_stats";
    // The search resumes after the inserted text. Reusing the original definition gives the new
    // table the same columns and constraints, and IF NOT EXISTS allows a second run.
    for (size_t at = create.find(from); at != std::string::npos;
         at = create.find(from, at + to.size()))
      create.replace(at, from.size(), to);
    // Exactly one statement: prepare refuses a text with more after it.
    db.prepare(create).run();
    // Matches the gender, pos_group and league conditions that pool_lines filters on.
    db.prepare(
          "CREATE INDEX IF NOT EXISTS last_season_group ON last_season_stats(gender, pos_group, "
          "league)")
        .run();

    std::error_code ec;
    // The error_code overload reports an unreadable path as false instead of throwing.
    if (!previous_file || !fs::is_regular_file(*previous_file, ec)) return int64_t{0};

    auto attach = db.prepare("ATTACH DATABASE ?1 AS prev");
    attach.bind(1, qv::utf8::decode_lossy(previous_file->string()));
    attach.run();
    // The copy's failure is held back so that prev is detached either way; a failed detach takes
    // precedence over the copy's result. The transaction ends inside copy_seasons, before DETACH
    // runs.
    Result<int64_t> carried = capture([&] { return copy_seasons(db); });
    Result<void> detached = capture([&] { db.prepare("DETACH DATABASE prev").run(); });
    if (!detached) return std::move(detached).error();
    return carried;
  });
}

}  // namespace qv::host::stats
