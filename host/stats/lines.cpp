/*
 * Turns season rows into Line objects and computes statistics from them in memory. The readers
 * append a table and filter to a cached SELECT prefix, and read_lines_sql binds, steps and copies
 * the rows by fixed column position, so the prefix and the reader must change together. pool_lines
 * chooses the filter and label for a comparison pool and goes through read_lines_from. Line::value
 * later looks counts up by column name and needs no database. Low-level failures are thrown as
 * SqliteError inside capture, and callers receive a Result.
 */
#include "host/stats/lines.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host/base/first_column_texts.hpp"
#include "host/stats/minutes_floor.hpp"

namespace qv::host::stats {

namespace {

// Linear search; LINE_COLUMNS.size() means not found, so a caller must test for it before
// indexing.
constexpr size_t column_index(std::string_view column) {
  for (size_t i = 0; i < LINE_COLUMNS.size(); ++i)
    if (LINE_COLUMNS[i] == column) return i;
  return LINE_COLUMNS.size();
}

std::optional<double> column_value(const Line& line, std::string_view column) {
  const size_t i = column_index(column);
  // A definition naming a column no line loads is a programming error.
  if (i == LINE_COLUMNS.size()) std::abort();
  return line.values[i];
}

// Finalizes the statement on every way out of read_lines_sql, including the throws for a failed
// bind or step.
struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using RawStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

[[noreturn]] void fail(sqlite3* db) {
  throw qv::sqlite::SqliteError(sqlite3_errmsg(db));
}

void check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) fail(db);
}

std::optional<std::string> opt_text(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
  // The text call comes before the byte count because it may convert the value to UTF-8, and the
  // count then describes the converted text. Passing the length keeps embedded zero bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

std::optional<int64_t> opt_int(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(stmt, column);
}

// Positions 0 to 11 hold the fixed fields in the order read_lines_sql reads them, and the
// LINE_COLUMNS counts follow. The arguments are pasted in as SQL expressions, not bound as values.
std::string line_select_with(std::string_view name, std::string_view club_name, std::string_view ca,
                             std::string_view natural_positions, std::string_view pa) {
  std::string columns;
  for (std::string_view c : LINE_COLUMNS) {
    if (!columns.empty()) columns += ", ";
    columns += fmt::format("s.{}", c);
  }
  return fmt::format(
      "SELECT s.uid, {}, {}, s.age, {}, {}, s.apps, s.minutes, s.gender, s.pos_group, ({}) AS "
      "partial, {}, {} FROM ",
      name, club_name, ca, natural_positions, LINE_PARTIAL_SQL, pa, columns);
}

// The prefix of the line query up to its table, built once.
const std::string& line_select() {
  static const std::string text =
      line_select_with("p.name", "p.club_name", "p.ca", "p.natural_positions", "p.pa");
  return text;
}

// The same without the players row's fields, which stay empty.
const std::string& counts_select() {
  // Literal NULLs keep the column positions the same, so one reader serves both queries and this
  // one needs no join to players.
  static const std::string text = line_select_with("NULL", "NULL", "NULL", "NULL", "NULL");
  return text;
}

// Index of the first count, just after pa at 11; a field added to the SELECT before the counts
// moves it.
constexpr int FIRST_VALUE_COLUMN = 12;

}  // namespace

std::string_view season_table(bool last_season) {
  return last_season ? "last_season_stats" : "player_stats";
}

// The total stays empty until a value is present: 3, NULL and 2 give 5, a lone 0 gives 0, and all
// NULL gives none.
std::optional<double> Line::sum(std::span<const std::string_view> columns) const {
  std::optional<double> total;
  for (std::string_view c : columns)
    if (std::optional<double> v = column_value(*this, c)) total = total.value_or(0.0) + *v;
  return total;
}

// Each overload covers one kind of statistic, so a new alternative in StatKind does not compile
// until it has one. The conditions mirror those in sql_value; change both together.
std::optional<double> Line::value(const StatKind& kind) const {
  struct Visit {
    const Line& line;
    // With 6 goals in 1080 minutes this gives 6 * 90 / 1080 = 0.5.
    std::optional<double> operator()(const Per90& k) const {
      std::optional<double> s = line.sum(k.columns);
      if (line.minutes <= 0 || !s) return std::nullopt;
      return *s * 90.0 / static_cast<double>(line.minutes);
    }
    // The minimum is inclusive and applies to the denominator: with a minimum of 3, 1 of 2 gives
    // none and 1 of 4 gives 25. The minimums in STAT_DEFS are all above zero, which also rules out
    // dividing by zero.
    std::optional<double> operator()(const Percentage& k) const {
      std::optional<double> den = column_value(line, k.denominator);
      std::optional<double> s = line.sum(k.columns);
      if (!den || *den < k.min || !s) return std::nullopt;
      return 100.0 * *s / *den;
    }
    std::optional<double> operator()(const Ratio& k) const {
      std::optional<double> den = column_value(line, k.denominator);
      std::optional<double> num = column_value(line, k.numerator);
      if (!den || *den < k.min || !num) return std::nullopt;
      return *num * 1.0 / *den;
    }
    // Divides by appearances, not minutes: 9 clean sheets in 30 apps give 0.3.
    std::optional<double> operator()(const PerGame& k) const {
      std::optional<double> v = column_value(line, k.column);
      if (line.apps < 1 || !v) return std::nullopt;
      return *v * 1.0 / static_cast<double>(line.apps);
    }
  };
  return std::visit(Visit{*this}, kind);
}

namespace {

std::vector<Line> read_lines_sql(qv::sqlite::Connection& db, const std::string& sql,
                                 const std::vector<SqlValue>& params) {
  {
    sqlite3* handle = db.handle();
    if (!handle) throw qv::sqlite::SqliteError("Cannot operate on a closed database.");
    sqlite3_stmt* raw = nullptr;
    check(handle,
          sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr));
    RawStatement stmt(raw);
    // SQLite treats an unbound marker as NULL, so a short list would quietly compare with NULL
    // instead of failing.
    if (static_cast<size_t>(sqlite3_bind_parameter_count(raw)) != params.size())
      throw qv::sqlite::SqliteError(
          fmt::format("wrong number of parameters to bind: {} for {} markers", params.size(),
                      sqlite3_bind_parameter_count(raw)));
    for (size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      const SqlValue& v = params[i];
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::nullptr_t>(v))
        rc = sqlite3_bind_null(raw, at);
      else if (const auto* n = std::get_if<int64_t>(&v))
        rc = sqlite3_bind_int64(raw, at, *n);
      else if (const auto* d = std::get_if<double>(&v))
        rc = sqlite3_bind_double(raw, at, *d);
      else {
        const std::string& t = std::get<std::string>(v);
        rc = sqlite3_bind_text(raw, at, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
      check(handle, rc);
    }
    std::vector<Line> lines;
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(handle);
      Line line;
      line.uid = opt_text(raw, 0).value_or("");
      line.name = opt_text(raw, 1).value_or("");
      line.club_name = opt_text(raw, 2);
      line.age = opt_int(raw, 3);
      line.ca = opt_int(raw, 4);
      line.natural_positions = opt_text(raw, 5);
      line.apps = opt_int(raw, 6).value_or(0);
      line.minutes = opt_int(raw, 7).value_or(0);
      line.gender = opt_text(raw, 8);
      line.pos_group = opt_text(raw, 9);
      // A NULL result of the partial expression counts as not partial.
      line.partial = opt_int(raw, 10).value_or(0) != 0;
      line.pa = opt_int(raw, 11);
      for (size_t i = 0; i < LINE_COLUMNS.size(); ++i) {
        const int column = FIRST_VALUE_COLUMN + static_cast<int>(i);
        switch (sqlite3_column_type(raw, column)) {
          // The optional stays empty, keeping an unrecorded count apart from 0.
          case SQLITE_NULL:
            break;
          case SQLITE_INTEGER:
          case SQLITE_FLOAT:
            line.values[i] = sqlite3_column_double(raw, column);
            break;
          // sqlite3_column_double would turn non-numeric text into 0.0, so such a value stops the
          // read instead.
          default:
            throw qv::sqlite::SqliteError(
                fmt::format("invalid column type for {}", LINE_COLUMNS[i]));
        }
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }
}

}  // namespace

Result<std::vector<Line>> read_lines_from(qv::sqlite::Connection& db, bool last_season,
                                          std::string_view filter,
                                          const std::vector<SqlValue>& params) {
  return capture([&] {
    return read_lines_sql(db,
                          fmt::format("{}{} s JOIN players p ON p.uid = s.uid WHERE {}",
                                      line_select(), season_table(last_season), filter),
                          params);
  });
}

// The uids travel as one JSON parameter, so the SQL text does not grow with the list. An empty
// list becomes [] and matches nothing, a repeated uid adds no extra line, and the lines need not
// follow the order of uids.
Result<std::vector<Line>> read_count_lines(qv::sqlite::Connection& db,
                                           const std::vector<std::string>& uids) {
  return capture([&] {
    return read_lines_sql(
        db,
        fmt::format("{}player_stats s WHERE s.uid IN (SELECT value FROM json_each(?))",
                    counts_select()),
        {json_text_array(uids)});
  });
}

int64_t minutes_floor(std::span<const Line> lines) {
  std::vector<int64_t> minutes;
  minutes.reserve(lines.size());
  for (const Line& line : lines) minutes.push_back(line.minutes);
  return minutes_floor_of(std::move(minutes));
}

// Gender is filtered before grouping, so a league needs ten clubs of that gender, and its mean
// counts only those.
Result<std::vector<std::string>> top_leagues(qv::sqlite::Connection& db, std::string_view gender) {
  return capture([&] {
    auto stmt = db.prepare(
        "SELECT league FROM clubs WHERE league IS NOT NULL AND gender = ?1 GROUP BY league "
        "HAVING count(*) >= 10\n             ORDER BY avg(coalesce(reputation, 0)) DESC LIMIT 5");
    stmt.bind(1, gender);
    return first_column_texts(stmt);
  });
}

std::string json_text_array(const std::vector<std::string>& texts) {
  return nlohmann::json(texts).dump();
}

// Each case sets the filter and label, and the shared check at the end handles a failed read. A
// missing league or club returns its coded error before any query runs.
Result<PoolLines> pool_lines(qv::sqlite::Connection& db, bool last_season, std::string_view gender,
                             std::string_view position_group,
                             const std::optional<std::string>& league,
                             const std::optional<std::string>& club_uid, Pool pool) {
  PoolLines out;
  Result<std::vector<Line>> lines = std::vector<Line>{};
  switch (pool) {
    case Pool::league:
      if (!league) return AppError::coded(codes::NO_LEAGUE, std::string(NO_LEAGUE_MESSAGE));
      lines = read_lines_from(db, last_season, "s.gender = ? AND s.pos_group = ? AND s.league = ?",
                              {std::string(gender), std::string(position_group), *league});
      out.label = *league;
      break;
    case Pool::topLeagues: {
      Result<std::vector<std::string>> top = top_leagues(db, gender);
      if (!top) return std::move(top).error();
      out.label = "Top leagues: ";
      // With no top league the label is just the prefix, and the empty JSON array makes the query
      // match no line.
      for (size_t i = 0; i < top->size(); ++i) out.label += (i ? ", " : "") + (*top)[i];
      lines = read_lines_from(
          db, last_season,
          "s.gender = ? AND s.pos_group = ? AND s.league IN (SELECT value FROM json_each(?))",
          {std::string(gender), std::string(position_group), json_text_array(*top)});
      break;
    }
    case Pool::squad: {
      if (!club_uid) return AppError::coded(codes::NO_CLUB, std::string(NO_CLUB_MESSAGE));
      // A missing club row and a NULL name both end up as the label "this squad".
      Result<std::optional<std::string>> name = capture([&] {
        auto stmt = db.prepare("SELECT name FROM clubs WHERE uid = ?1");
        stmt.bind(1, *club_uid);
        return stmt.step() ? stmt.column_opt_text(0) : std::optional<std::string>();
      });
      if (!name) return std::move(name).error();
      out.label = name->value_or("this squad");
      // Only the operator varies: goalkeepers are compared with the squad's goalkeepers, others
      // with all its outfield players. A NULL pos_group satisfies neither comparison, so those
      // lines drop out.
      const std::string filter = fmt::format("s.club_uid = ? AND s.pos_group {} 'GK'",
                                             position_group == "GK" ? "=" : "<>");
      lines = read_lines_from(db, last_season, filter, {*club_uid});
      break;
    }
  }
  if (!lines) return std::move(lines).error();
  out.lines = std::move(*lines);
  return out;
}

}  // namespace qv::host::stats
