// Snapshots made by hand for the host's tests: the importer's own schema
// (and, when asked, its indexes) at schema version 34, meta values in the
// worker's JSON form, and the rows a test chooses. Later tests add tables and
// rows here rather than making their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "common/sqlite.hpp"

namespace qv::testing {

// One SQL value of a hand-made row.
using Cell = std::variant<std::nullptr_t, int64_t, double, std::string>;

// Column name and value pairs, in any order; columns left out keep the
// table's default (NULL for most).
struct Row {
  std::vector<std::pair<std::string, Cell>> cells;

  Row() = default;
  Row(std::initializer_list<std::pair<std::string, Cell>> list) : cells(list) {}
  Row& set(std::string column, Cell value);
  const Cell* find(std::string_view column) const;
};

class SnapshotFixture {
 public:
  // A new snapshot file at `file` (removed first when present), or an
  // in-memory one for ":memory:". It holds the schema and the meta rows
  // schema_version (34) and game_date ("2026-07-15"); no indexes yet.
  explicit SnapshotFixture(const std::filesystem::path& file);
  ~SnapshotFixture();
  SnapshotFixture(const SnapshotFixture&) = delete;
  SnapshotFixture& operator=(const SnapshotFixture&) = delete;

  // A players row. Required columns get defaults when left out: uid (the
  // next number from 1000), name ("Player " + uid), name_key (the name's
  // key), gender "Male", club_state "resolved", future_move 0.
  SnapshotFixture& player(Row row);
  // A clubs row; name_key defaults to the key of name (or of the uid). The
  // outlook reads training_facilities (1 to 20) from here.
  SnapshotFixture& club(Row row);
  SnapshotFixture& player_stats(Row row);
  // A player_details row (uid required; the JSON columns as given).
  SnapshotFixture& player_details(Row row);
  // A staff row. Required columns get defaults when left out: uid (the next
  // number from 1000), name ("Staff " + uid), name_key, employed (1 with a
  // club_uid, else 0), attributes_json ("{}").
  SnapshotFixture& staff(Row row);
  SnapshotFixture& shortlist(std::string player_uid, std::string list_name = "Scouting");
  SnapshotFixture& interest(std::string player_uid, std::string club_uid,
                            std::string kind = "interested");
  // Any other table's row.
  SnapshotFixture& row(std::string_view table, const Row& row);
  // meta[key] = the value in the worker's JSON form.
  SnapshotFixture& meta(std::string_view key, const qv::json::Value& value);
  // meta currencies in the worker's form: objects {id, name, short, symbol,
  // rate}, in order.
  struct Currency {
    int64_t id = 0;
    std::string name, short_name, symbol;
    double rate = 1.0;
  };
  SnapshotFixture& currencies(const std::vector<Currency>& list);
  // meta value_model as the post-processing writes it (its eight fields).
  SnapshotFixture& value_model(double median_factor, double within2x, int64_t trained_on = 1000,
                               int64_t holdout = 200, int64_t estimated = 0);
  // meta manager in the worker's form {club_uid, club_name, manager_name,
  // manager_uid}, and meta human {uid, name}.
  SnapshotFixture& manager(std::string club_uid, std::optional<std::string> club_name = {},
                           std::optional<std::string> manager_name = {});
  SnapshotFixture& human(std::optional<std::string> uid, std::optional<std::string> name);
  // meta tactics in the worker's form: per tactic {name, mentality, slots},
  // per slot {ip: {position, side, role}, oop: {position, side, role}}.
  // Shapes the worker never writes go in through meta() directly.
  struct TacticSlot {
    std::string position;
    std::optional<std::string> side;
    std::optional<int64_t> role;
    std::optional<int64_t> oop_role;
  };
  struct Tactic {
    std::optional<std::string> name;
    std::vector<TacticSlot> slots;
  };
  SnapshotFixture& tactics(const std::vector<Tactic>& list);
  // The host's post-import tables: club_squads and nation_names made from the
  // finishing step's two texts over the players written so far, and
  // last_season_stats with the columns of player_stats (made on first use).
  SnapshotFixture& derived_tables();
  SnapshotFixture& last_season_stats(Row row);
  // The JSON texts of the players columns homegrown_club_uids (uids as JSON
  // strings) and homegrown_nation_ids (JSON integers). value_estimate and
  // outlook_ca24 are plain players columns: set them in the row.
  static std::string homegrown_clubs(const std::vector<std::string>& club_uids);
  static std::string homegrown_nations(const std::vector<int64_t>& nation_ids);

  // The importer's index script.
  SnapshotFixture& indexes();

  // Rows go in one transaction until commit() (the first row opens it), so
  // large fixtures are quick; every reader below commits first.
  SnapshotFixture& commit();

  qv::sqlite::Connection& db();
  const std::filesystem::path& file() const { return file_; }
  // Commits and closes the builder's connection (the file stays).
  void close();
  // Commits and hands the connection over (an in-memory snapshot lives in it).
  qv::sqlite::Connection release();

 private:
  void begin();
  std::filesystem::path file_;
  std::unique_ptr<qv::sqlite::Connection> db_;
  std::map<std::string, qv::sqlite::Statement> inserts_;
  bool in_transaction_ = false;
  bool has_last_season_ = false;
  int64_t next_uid_ = 1000;
};

// Every row of a query as one text, its values joined by "|" (NULL as
// "NULL"): two snapshots compared query by query.
std::vector<std::string> rows_as_text(qv::sqlite::Connection& db, const std::string& sql);

}  // namespace qv::testing
