/*
 * Builds a snapshot database for a test, row by row, on the importer's own schema. The typed
 * helpers fill in columns the test left out and pass on to row(), which inserts through cached
 * prepared statements, or to meta(), which stores a value as JSON text. Both open a transaction
 * when none is running, and it stays open until commit(), close(), release() or a step that
 * changes tables. Another connection to the file therefore sees the rows only after one of these.
 * Tables derived from the rows have to be built after the rows are in.
 */
#include "testing/snapshot_fixture.hpp"

#include "common/name_key.hpp"
#include "host/clubs/derived_tables.hpp"
#include "importer/snapshot/schema.hpp"

namespace qv::testing {
namespace {

// Text comes back as it is and an integer in decimal; any other cell, null included, gives an
// empty string.
std::string text_of(const Cell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* number = std::get_if<int64_t>(&cell)) return std::to_string(*number);
  return {};
}

}  // namespace

// Replacing keeps the column's place and a new column goes to the end, so a column appears once in
// the INSERT that row() builds.
Row& Row::set(std::string column, Cell value) {
  for (auto& [name, cell] : cells)
    if (name == column) {
      cell = std::move(value);
      return *this;
    }
  cells.emplace_back(std::move(column), std::move(value));
  return *this;
}

// Null means the column was not set. A column set to null is found, so the helpers do not put a
// default over it. The pointer leads into the row, so use it before the next set().
const Cell* Row::find(std::string_view column) const {
  for (const auto& [name, cell] : cells)
    if (name == column) return &cell;
  return nullptr;
}

SnapshotFixture::SnapshotFixture(const std::filesystem::path& file) : file_(file) {
  // SQLite takes ":memory:" as a database without a file. For a real path a leftover file is
  // removed, so the schema meets an empty database.
  if (file != ":memory:") std::filesystem::remove(file);
  db_ = std::make_unique<qv::sqlite::Connection>(file.string());
  db_->exec(qv::importer::SCHEMA);
  // The first meta() opens the transaction, after the schema has been created outside it.
  meta("schema_version", qv::importer::SCHEMA_VERSION);
  meta("game_date", "2026-07-15");
}

SnapshotFixture::~SnapshotFixture() {
  // An exception leaving a destructor would end the program, so a failing close is swallowed here.
  // Call close() directly to see the error.
  try {
    close();
  } catch (...) {
  }
}

void SnapshotFixture::begin() {
  // SQLite refuses a BEGIN inside a transaction, so the flag makes repeated calls harmless.
  // Sharing one transaction also spares a disk sync for each insert.
  if (in_transaction_) return;
  db().exec("BEGIN");
  in_transaction_ = true;
}

SnapshotFixture& SnapshotFixture::commit() {
  if (in_transaction_) {
    // Cleared first, so that after a COMMIT that throws, the close() in the destructor does not
    // send it again.
    in_transaction_ = false;
    db().exec("COMMIT");
  }
  return *this;
}

// Once close() or release() has run, whatever needs the connection throws here instead of
// following a null pointer.
qv::sqlite::Connection& SnapshotFixture::db() {
  if (!db_) throw qv::sqlite::SqliteError("the fixture's connection is closed");
  return *db_;
}

void SnapshotFixture::close() {
  if (!db_) return;
  // The order matters: the commit needs the open connection, and the cached statements belong to
  // it and have to go before it closes. A second call returns at once.
  commit();
  inserts_.clear();
  db_->close();
  db_.reset();
}

// Hands the open connection to the caller with the rows committed and the cached statements
// dropped. The fixture counts as closed afterwards, and a second release() throws from db().
qv::sqlite::Connection SnapshotFixture::release() {
  commit();
  inserts_.clear();
  qv::sqlite::Connection out = std::move(db());
  db_.reset();
  return out;
}

// For the columns uid and name of players the text is "INSERT INTO players (uid, name) VALUES (?1,
// ?2)". Table and column names go into the SQL as they stand; only values are bound. A row without
// cells needs DEFAULT VALUES, as SQLite does not accept empty column lists.
SnapshotFixture& SnapshotFixture::row(std::string_view table, const Row& values) {
  begin();
  std::string columns, marks;
  for (size_t i = 0; i < values.cells.size(); ++i) {
    if (i) {
      columns += ", ";
      marks += ", ";
    }
    columns += values.cells[i].first;
    marks += "?" + std::to_string(i + 1);
  }
  const std::string sql =
      values.cells.empty()
          ? "INSERT INTO " + std::string(table) + " DEFAULT VALUES"
          : "INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + marks + ")";
  // The SQL text is the key, so rows with the same columns in the same order share one statement.
  // The same columns in another order get a second one.
  auto it = inserts_.find(sql);
  if (it == inserts_.end()) it = inserts_.emplace(sql, db().prepare(sql)).first;
  qv::sqlite::Statement& stmt = it->second;
  for (size_t i = 0; i < values.cells.size(); ++i) {
    // SQLite counts parameters from 1, matching the ?1, ?2 marks above.
    const int at = static_cast<int>(i + 1);
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::nullptr_t>)
            stmt.bind_null(at);
          else
            stmt.bind(at, v);
        },
        values.cells[i].second);
  }
  stmt.run();
  // A statement that has run must be reset before new values can be bound to it.
  stmt.reset();
  return *this;
}

// The defaults build on one another, so their order counts: the name needs the uid and the key
// needs the name. With only uid "7" given, the name is "Player 7" and name_key is made from that.
// Generated uids share a counter with staff(), so the two do not clash, but they are not compared
// with uids a test sets itself.
SnapshotFixture& SnapshotFixture::player(Row values) {
  if (!values.find("uid")) values.set("uid", std::to_string(next_uid_++));
  if (!values.find("name")) values.set("name", "Player " + text_of(*values.find("uid")));
  if (!values.find("name_key")) {
    const Cell* name = values.find("name");
    values.set("name_key", qv::name_key(text_of(*name)));
  }
  if (!values.find("gender")) values.set("gender", "Male");
  if (!values.find("club_state")) values.set("club_state", "resolved");
  if (!values.find("future_move")) values.set("future_move", int64_t{0});
  return row("players", values);
}

SnapshotFixture& SnapshotFixture::club(Row values) {
  if (!values.find("name_key")) {
    const Cell* name = values.find("name");
    const Cell* uid = values.find("uid");
    // Falls back from the name to the uid and then to empty text. Unlike player(), this fills in
    // neither uid nor name, so a club with only uid "12" gets a key made from "12".
    values.set("name_key", qv::name_key(text_of(name ? *name : uid ? *uid : Cell(nullptr))));
  }
  return row("clubs", values);
}

SnapshotFixture& SnapshotFixture::player_stats(Row values) {
  return row("player_stats", values);
}

SnapshotFixture& SnapshotFixture::player_details(Row values) {
  return row("player_details", values);
}

SnapshotFixture& SnapshotFixture::staff(Row values) {
  if (!values.find("uid")) values.set("uid", std::to_string(next_uid_++));
  if (!values.find("name")) values.set("name", "Staff " + text_of(*values.find("uid")));
  if (!values.find("name_key")) values.set("name_key", qv::name_key(text_of(*values.find("name"))));
  if (!values.find("employed")) {
    const Cell* club = values.find("club_uid");
    // Follows from the club: 1 when club_uid is set to something other than null, 0 when it is
    // null or left out.
    values.set("employed", int64_t{club && !std::holds_alternative<std::nullptr_t>(*club)});
  }
  if (!values.find("attributes_json")) values.set("attributes_json", "{}");
  return row("staff", values);
}

// Writes the whole list as one meta value, so pass all currencies in one call.
SnapshotFixture& SnapshotFixture::currencies(const std::vector<Currency>& list) {
  qv::json::List out;
  for (const Currency& c : list)
    out.emplace_back(qv::json::Map{{"id", c.id},
                                   {"name", c.name},
                                   {"short", c.short_name},
                                   {"symbol", c.symbol},
                                   {"rate", c.rate}});
  return meta("currencies", out);
}

SnapshotFixture& SnapshotFixture::value_model(double median_factor, double within2x,
                                              int64_t trained_on, int64_t holdout,
                                              int64_t estimated) {
  // The version and the two range bounds are fixed; the other figures are the caller's.
  return meta("value_model", qv::json::Map{{"version", "1"},
                                           {"trainedOn", trained_on},
                                           {"holdout", holdout},
                                           {"medianFactor", median_factor},
                                           {"within2x", within2x},
                                           {"rangeLow", 0.5},
                                           {"rangeHigh", 2.0},
                                           {"estimated", estimated}});
}

SnapshotFixture& SnapshotFixture::shortlist(std::string player_uid, std::string list_name) {
  return row("fm_shortlist",
             Row{{"list_name", std::move(list_name)}, {"player_uid", std::move(player_uid)}});
}

SnapshotFixture& SnapshotFixture::interest(std::string player_uid, std::string club_uid,
                                           std::string kind) {
  return row("fm_interest", Row{{"player_uid", std::move(player_uid)},
                                {"club_uid", std::move(club_uid)},
                                {"kind", std::move(kind)}});
}

// The value is stored as JSON, so a string keeps its quotes: the game date is held as "2026-07-15"
// with the quote marks. OR REPLACE lets a later value take the place of an earlier one where the
// schema holds the key unique.
SnapshotFixture& SnapshotFixture::meta(std::string_view key, const qv::json::Value& value) {
  begin();
  qv::sqlite::Statement stmt =
      db().prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
  stmt.bind(1, key).bind(2, qv::json::write(value));
  stmt.run();
  return *this;
}

SnapshotFixture& SnapshotFixture::manager(std::string club_uid,
                                          std::optional<std::string> club_name,
                                          std::optional<std::string> manager_name) {
  // A missing value is written as JSON null, so the key is still present in the object.
  // manager_uid is always null here.
  const auto text = [](const std::optional<std::string>& v) {
    return v ? qv::json::Value(*v) : qv::json::Value();
  };
  return meta("manager", qv::json::Map{{"club_uid", std::move(club_uid)},
                                       {"club_name", text(club_name)},
                                       {"manager_name", text(manager_name)},
                                       {"manager_uid", qv::json::Value()}});
}

SnapshotFixture& SnapshotFixture::human(std::optional<std::string> uid,
                                        std::optional<std::string> name) {
  const auto text = [](const std::optional<std::string>& v) {
    return v ? qv::json::Value(*v) : qv::json::Value();
  };
  return meta("human", qv::json::Map{{"uid", text(uid)}, {"name", text(name)}});
}

// Each slot is written twice, under ip and oop, with the same position. Only ip carries the side,
// and each has its own role: a slot with role 3 and no oop_role gives 3 under ip and null under
// oop.
SnapshotFixture& SnapshotFixture::tactics(const std::vector<Tactic>& list) {
  const auto number = [](const std::optional<int64_t>& v) {
    return v ? qv::json::Value(*v) : qv::json::Value();
  };
  qv::json::List out;
  for (const Tactic& tactic : list) {
    qv::json::List slots;
    for (const TacticSlot& slot : tactic.slots)
      slots.emplace_back(qv::json::Map{
          {"ip",
           qv::json::Map{{"position", slot.position},
                         {"side", slot.side ? qv::json::Value(*slot.side) : qv::json::Value()},
                         {"role", number(slot.role)}}},
          {"oop", qv::json::Map{{"position", slot.position},
                                {"side", qv::json::Value()},
                                {"role", number(slot.oop_role)}}}});
    out.emplace_back(
        qv::json::Map{{"name", tactic.name ? qv::json::Value(*tactic.name) : qv::json::Value()},
                      {"mentality", "Balanced"},
                      {"slots", std::move(slots)}});
  }
  return meta("tactics", out);
}

// The tables are filled from the rows present now; rows added later show up only after another
// call, which drops and rebuilds them. The unique index makes the call fail if the query gives one
// club_uid twice.
SnapshotFixture& SnapshotFixture::derived_tables() {
  commit();
  db().exec("DROP TABLE IF EXISTS club_squads;\nCREATE TABLE club_squads AS " +
            std::string(qv::host::clubs::CLUB_SQUADS_QUERY) +
            ";\nCREATE UNIQUE INDEX club_squads_uid ON club_squads(club_uid);\n"
            "DROP TABLE IF EXISTS nation_names;\nCREATE TABLE nation_names AS " +
            std::string(qv::host::clubs::NATION_NAMES_QUERY) + ";");
  return *this;
}

SnapshotFixture& SnapshotFixture::last_season_stats(Row values) {
  // The table is made on first use, by taking the stored CREATE statement of player_stats and
  // changing its name, so both have the same columns.
  if (!has_last_season_) {
    commit();
    qv::sqlite::Statement read = db().prepare(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'player_stats'");
    read.step();
    std::string create = read.column_text(0);
    const std::string from = "CREATE TABLE player_stats";
    // Relies on the stored text containing exactly "CREATE TABLE player_stats". If the schema
    // quoted the name, find would give npos and replace would throw std::out_of_range.
    create.replace(create.find(from), from.size(), "CREATE TABLE IF NOT EXISTS last_season_stats");
    db().exec(create +
              ";\nCREATE INDEX IF NOT EXISTS last_season_group ON last_season_stats(gender, "
              "pos_group, league);");
    has_last_season_ = true;
  }
  return row("last_season_stats", values);
}

// Only makes the JSON text for a cell and writes nothing to the database. Club uids become
// strings; an empty list gives an empty array.
std::string SnapshotFixture::homegrown_clubs(const std::vector<std::string>& club_uids) {
  qv::json::List out(club_uids.begin(), club_uids.end());
  return qv::json::write(out);
}

// As for the clubs, but the ids stay JSON numbers.
std::string SnapshotFixture::homegrown_nations(const std::vector<int64_t>& nation_ids) {
  qv::json::List out(nation_ids.begin(), nation_ids.end());
  return qv::json::write(out);
}

SnapshotFixture& SnapshotFixture::indexes() {
  // Ends the open row transaction first, so the index statements run outside it, one at a time.
  commit();
  for (const std::string& statement : qv::importer::split_statements(qv::importer::INDEXES))
    db().exec(statement);
  return *this;
}

// Each cell is followed by a bar, the last one too: 1, null and 'a' give "1|NULL|a|". A text cell
// holding NULL looks the same as a null. Rows keep the query's order, so give it an ORDER BY when
// comparing whole lists.
std::vector<std::string> rows_as_text(qv::sqlite::Connection& db, const std::string& sql) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  std::vector<std::string> out;
  while (stmt.step()) {
    std::string line;
    for (int i = 0; i < stmt.column_count(); ++i)
      line += (stmt.is_null(i) ? "NULL" : stmt.column_text(i)) + "|";
    out.push_back(line);
  }
  return out;
}

}  // namespace qv::testing
