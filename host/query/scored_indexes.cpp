#include "host/query/scored_indexes.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/query/sort_index.hpp"
#include "host/query/star_index.hpp"

namespace qv::host::query {
namespace {

// Each player's change as CA_CHANGE_SQL gives it (the baseline's uid is its
// key, so the join finds the subquery's one row), his uid as the tie-break
// reads it, and his row. Its names are none of the players table's, so the
// search's condition inside the lookup below reads the players row alone.
// The gender and CA are there for the copy in memory.
constexpr std::string_view KEEP_SQL =
    "CREATE TEMP TABLE ca_change_kept (ca_change_player INTEGER PRIMARY KEY, ca_change_value, "
    "ca_change_uid INTEGER, ca_change_gender, ca_change_ca);\n"
    "INSERT INTO temp.ca_change_kept SELECT players.rowid, players.ca - b.ca, CAST(players.uid "
    "AS INTEGER), players.gender, players.ca FROM players LEFT JOIN temp.ca_base b ON b.uid = "
    "players.uid;\n"
    "CREATE INDEX temp.ca_change_kept_desc ON ca_change_kept (ca_change_value DESC, "
    "ca_change_uid);\n"
    "ANALYZE temp.ca_change_kept;";

constexpr std::string_view ASCENDING_SQL =
    "CREATE INDEX IF NOT EXISTS temp.ca_change_kept_asc ON ca_change_kept ((ca_change_value) "
    "IS NULL, ca_change_value, ca_change_uid);\n"
    "ANALYZE temp.ca_change_kept_asc;";

bool has_temp(qv::sqlite::Connection& db, std::string_view name) {
  qv::sqlite::Statement stmt =
      db.prepare("SELECT EXISTS (SELECT 1 FROM temp.sqlite_master WHERE name = ?)");
  stmt.bind(1, name);
  return stmt.step() && stmt.column_int(0) != 0;
}

// The kept changes read into memory, by connection: an entry is made only
// while its connection holds temp.ca_change_kept and goes whenever that
// table is dropped (every new table is made after a drop), so a connection
// opened later at the same address never finds another's entry. A null
// entry remembers a table that cannot be held.
struct ValuesCache {
  std::mutex mutex;
  std::map<sqlite3*, KeptCaChangesPtr> by_connection;
};

// Never more entries than this: storing another empties the cache (each
// entry is some 10 MB at full size).
constexpr size_t MAX_KEPT_VALUES = 4;

ValuesCache& values_cache() {
  static ValuesCache* cache = new ValuesCache;  // never destroyed: searches may run at exit
  return *cache;
}

void forget_values(qv::sqlite::Connection& db) {
  ValuesCache& cache = values_cache();
  std::lock_guard<std::mutex> hold(cache.mutex);
  cache.by_connection.erase(db.handle());
}

// A 32-bit integer column's value; none for NULL; false for another value.
bool small_integer(const qv::sqlite::Statement& stmt, int column, std::optional<int32_t>& out) {
  out.reset();
  const qv::sqlite::ValueType type = stmt.column_type(column);
  if (type == qv::sqlite::ValueType::Null) return true;
  if (type != qv::sqlite::ValueType::Integer) return false;
  const int64_t value = stmt.column_int(column);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

KeptCaChangesPtr read_values(qv::sqlite::Connection& db) {
  using Player = KeptCaChanges::Player;
  std::vector<Player> players;
  std::vector<std::string> gender_texts;
  bool plain_ca = true;
  qv::sqlite::Statement stmt = db.prepare(
      "SELECT ca_change_player, ca_change_value, ca_change_uid, ca_change_gender, ca_change_ca "
      "FROM temp.ca_change_kept ORDER BY ca_change_player");
  std::optional<int32_t> number;
  while (stmt.step()) {
    if (players.size() >= UINT32_MAX) return nullptr;
    Player p;
    p.rowid = stmt.column_int(0);
    p.at = static_cast<uint32_t>(players.size());
    if (!small_integer(stmt, 1, number)) return nullptr;
    p.has_change = number.has_value();
    p.change = number.value_or(0);
    if (stmt.column_type(2) != qv::sqlite::ValueType::Integer) return nullptr;
    p.uid = stmt.column_int(2);
    const qv::sqlite::ValueType gender = stmt.column_type(3);
    if (gender == qv::sqlite::ValueType::Text) {
      const std::string text = stmt.column_text(3);
      auto known = std::find(gender_texts.begin(), gender_texts.end(), text);
      if (known == gender_texts.end()) {
        if (gender_texts.size() >= KeptCaChanges::NO_GENDER) return nullptr;
        gender_texts.push_back(text);
        known = gender_texts.end() - 1;
      }
      p.gender = static_cast<uint8_t>(known - gender_texts.begin());
    } else if (gender != qv::sqlite::ValueType::Null) {
      return nullptr;
    }
    if (small_integer(stmt, 4, number)) {
      p.has_ca = number.has_value();
      p.ca = number.value_or(0);
    } else {
      plain_ca = false;
    }
    players.push_back(p);
  }
  return std::make_shared<const KeptCaChanges>(std::move(players), std::move(gender_texts),
                                               plain_ca);
}

}  // namespace

KeptCaChanges::KeptCaChanges(std::vector<Player> players, std::vector<std::string> gender_texts,
                             bool plain_ca)
    : players_(std::move(players)), gender_texts_(std::move(gender_texts)), plain_ca_(plain_ca) {}

const KeptCaChanges::Player* KeptCaChanges::find(int64_t rowid) const {
  const auto at = std::lower_bound(players_.begin(), players_.end(), rowid,
                                   [](const Player& p, int64_t id) { return p.rowid < id; });
  return at != players_.end() && at->rowid == rowid ? &*at : nullptr;
}

const std::vector<KeptCaChanges::Player>& KeptCaChanges::in_order(Order order) const {
  const size_t which = static_cast<size_t>(order);
  std::call_once(sorted_[which], [&] {
    std::vector<Player> sorted = players_;
    const auto by_uid = [](const Player& a, const Player& b) {
      return a.uid != b.uid ? a.uid < b.uid : a.rowid < b.rowid;
    };
    switch (order) {
      case Order::change_desc:
      case Order::change_asc: {
        const bool ascending = order == Order::change_asc;
        std::sort(sorted.begin(), sorted.end(), [&](const Player& a, const Player& b) {
          if (a.has_change != b.has_change) return a.has_change;
          if (a.has_change && a.change != b.change)
            return ascending ? a.change < b.change : a.change > b.change;
          return by_uid(a, b);
        });
        break;
      }
      case Order::default_order:
        if (!plain_ca_) {
          sorted.clear();
          break;
        }
        std::sort(sorted.begin(), sorted.end(), [&](const Player& a, const Player& b) {
          if (a.has_ca != b.has_ca) return a.has_ca;
          if (a.has_ca && a.ca != b.ca) return a.ca > b.ca;
          return by_uid(a, b);
        });
        break;
    }
    orders_[which] = std::move(sorted);
  });
  return orders_[which];
}

KeptCaChangesPtr kept_ca_change_values(qv::sqlite::Connection& db) {
  ValuesCache& cache = values_cache();
  {
    std::lock_guard<std::mutex> hold(cache.mutex);
    if (auto found = cache.by_connection.find(db.handle()); found != cache.by_connection.end())
      return found->second;
  }
  KeptCaChangesPtr values;
  try {
    if (!has_temp(db, "ca_change_kept_desc")) return nullptr;
    values = read_values(db);
  } catch (const qv::sqlite::SqliteError&) {
    values = nullptr;
  }
  std::lock_guard<std::mutex> hold(cache.mutex);
  if (cache.by_connection.size() >= MAX_KEPT_VALUES) cache.by_connection.clear();
  cache.by_connection[db.handle()] = values;
  return values;
}

std::string model_inputs_index_sql() {
  // Gender first (every search's first condition), then the club columns
  // the target's own players are told by, the rest of the interest model's
  // inputs, the prices of value for money, the contract columns the approach
  // filter reads for a target's nation, and the uid the CA change and the
  // tie-break read. Nothing in it leads an order or a range, so the plain
  // searches keep their own indexes.
  return fmt::format(
      "CREATE INDEX IF NOT EXISTS {} ON players(gender, club_uid, loan_parent_uid, on_loan, ca, "
      "rep_current, age, club_join_date, contract_start, club_state, club_reputation, wage, "
      "value_state, value, loan_unavailable, contract_type, contract_end, contract_nation_id, "
      "future_move, uid)",
      MODEL_INPUTS_INDEX);
}

std::string role_positions_sql(const roles::Role& role) {
  std::string terms;
  for (std::string_view code : role.positions) {
    const auto known = std::find(POSITION_CODES.begin(), POSITION_CODES.end(), code);
    if (known == POSITION_CODES.end()) continue;
    if (!terms.empty()) terms += " OR ";
    terms += fmt::format("+pos_{} >= 15", *known);
  }
  return terms.empty() ? terms : "(" + terms + ")";
}

std::optional<RoleIndex> role_index_for(std::string_view order_by, std::string_view positions_sql,
                                        bool by_gender) {
  if (positions_sql.empty()) return std::nullopt;
  for (std::string_view word : {"SELECT", "vm_", "+(", "temp."})
    if (order_by.find(word) != std::string_view::npos) return std::nullopt;
  const std::string keyed = fmt::format("{}\n{}", order_by, positions_sql);
  RoleIndex index;
  index.name =
      fmt::format("players_role_{:016x}{}", order_text_hash(keyed), by_gender ? "" : "_all");
  index.create_sql = fmt::format("CREATE INDEX IF NOT EXISTS {} ON players({}{}) WHERE {}",
                                 index.name, by_gender ? "gender, " : "", order_by, positions_sql);
  return index;
}

void ensure_role_index(qv::sqlite::Connection& db, std::string_view order_by,
                       std::string_view positions_sql, bool by_gender) {
  const std::optional<RoleIndex> index = role_index_for(order_by, positions_sql, by_gender);
  if (!index) return;
  stars::build_index(
      db, index->name,
      fmt::format("{};\nPRAGMA analysis_limit = 0; ANALYZE {};", index->create_sql, index->name));
}

void drop_kept_ca_changes(qv::sqlite::Connection& db) {
  forget_values(db);
  db.exec("DROP TABLE IF EXISTS temp.ca_change_kept;");
}

void keep_ca_changes(qv::sqlite::Connection& db, bool ascending_order) {
  // The descending index is made last, so a table without it is half made
  // and never taken for the kept one.
  if (!has_temp(db, "ca_change_kept_desc")) {
    drop_kept_ca_changes(db);
    try {
      db.exec(KEEP_SQL);
    } catch (const qv::sqlite::SqliteError&) {
      drop_kept_ca_changes(db);
      throw;
    }
  }
  if (ascending_order && !has_temp(db, "ca_change_kept_asc")) db.exec(ASCENDING_SQL);
}

std::string ca_change_at_least_sql() {
  return "rowid IN (SELECT ca_change_player FROM temp.ca_change_kept WHERE ca_change_value >= ?)";
}

}  // namespace qv::host::query
