#include "host/query/scored_indexes.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/query/sort_index.hpp"
#include "host/query/star_index.hpp"

namespace qv::host::query {

namespace {

// The table of the kept changes: each player's change as CA_CHANGE_SQL gives
// it, his uid as the tie-break reads it, and his row. Its names are none of
// the players table's, so the search's condition inside the lookup below
// reads the players row alone. The gender and CA are there for the copy in
// memory when SQL fills the table.
constexpr std::string_view KEPT_TABLE_SQL =
    "CREATE TEMP TABLE ca_change_kept (ca_change_player INTEGER PRIMARY KEY, ca_change_value, "
    "ca_change_uid INTEGER, ca_change_gender, ca_change_ca);";

// SQL's own fill, for a file whose values the copy in memory cannot take
// exactly (the baseline's uid is its key, so the join finds the subquery's
// one row).
constexpr std::string_view FILL_BY_SQL =
    "INSERT INTO temp.ca_change_kept SELECT players.rowid, players.ca - b.ca, CAST(players.uid "
    "AS INTEGER), players.gender, players.ca FROM players LEFT JOIN temp.ca_base b ON b.uid = "
    "players.uid;";

// The orders' indexes, each made when an SQL statement first needs it (the
// copy in memory answers the change's orders without them).
constexpr std::string_view DESCENDING_SQL =
    "CREATE INDEX IF NOT EXISTS temp.ca_change_kept_desc ON ca_change_kept (ca_change_value "
    "DESC, ca_change_uid);\n"
    "ANALYZE temp.ca_change_kept_desc;";

constexpr std::string_view ASCENDING_SQL =
    "CREATE INDEX IF NOT EXISTS temp.ca_change_kept_asc ON ca_change_kept ((ca_change_value) "
    "IS NULL, ca_change_value, ca_change_uid);\n"
    "ANALYZE temp.ca_change_kept_asc;";

// Made beside a copy joined in memory: the copy is the connection's own
// (it goes with the connection's temporary tables).
constexpr std::string_view JOINED_MARKER = "ca_change_joined";

// Undoes the savepoint of a fill that failed half way.
void roll_back(qv::sqlite::Connection& db) {
  try {
    db.exec("ROLLBACK TO ca_change_keep; RELEASE ca_change_keep;");
  } catch (const qv::sqlite::SqliteError&) {
  }
}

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
  // The connections whose vm_ca_change_kept holds a copy.
  std::set<sqlite3*> with_function;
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

// A player's gender as its place among the texts seen so far (added when
// new); false when it is neither text nor NULL or there are too many to keep.
bool read_gender(qv::sqlite::Statement& stmt, int column, std::vector<std::string>& texts,
                 uint8_t& gender) {
  const qv::sqlite::ValueType type = stmt.column_type(column);
  if (type == qv::sqlite::ValueType::Null) return true;
  if (type != qv::sqlite::ValueType::Text) return false;
  const std::string_view text = *stmt.column_text_or_null(column);
  auto known = std::find(texts.begin(), texts.end(), text);
  if (known == texts.end()) {
    if (texts.size() >= KeptCaChanges::NO_GENDER) return false;
    texts.emplace_back(text);
    known = texts.end() - 1;
  }
  gender = static_cast<uint8_t>(known - texts.begin());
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
    if (!read_gender(stmt, 3, gender_texts, p.gender)) return nullptr;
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

// A uid written as a plain decimal number (digits only, no leading zero,
// at most 18 of them) as that number. Two such texts are equal exactly when
// their numbers are, so the baseline's texts are matched by number.
std::optional<int64_t> plain_number(std::string_view text) {
  if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Each player's change joined in memory from the players' narrow columns
// (the model-inputs index holds them all) and the loaded baseline, exactly
// as CA_CHANGE_SQL gives it; nullptr when a value is of a kind that only
// SQL's own comparison or arithmetic answers exactly (a uid that is not a
// plain number, a CA that is not a 32-bit integer, a change outside 32
// bits...): SQL then fills the table.
KeptCaChangesPtr join_in_memory(qv::sqlite::Connection& db) {
  using Player = KeptCaChanges::Player;
  using qv::sqlite::ValueType;
  // The baseline by uid number, with its CA (none for NULL: the change is
  // then NULL). A uid that is not a plain number matches no player's, each
  // of which is.
  std::vector<std::pair<int64_t, std::optional<int64_t>>> base;
  {
    qv::sqlite::Statement stmt = db.prepare("SELECT uid, ca FROM temp.ca_base");
    while (stmt.step()) {
      if (stmt.column_type(0) != ValueType::Text) return nullptr;
      const ValueType ca = stmt.column_type(1);
      if (ca != ValueType::Integer && ca != ValueType::Null) return nullptr;
      const std::optional<int64_t> uid = plain_number(*stmt.column_text_or_null(0));
      if (!uid) continue;
      base.emplace_back(*uid,
                        ca == ValueType::Null ? std::nullopt : std::optional(stmt.column_int(1)));
    }
  }
  // The table's uid is its key: one entry per number.
  std::sort(base.begin(), base.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<Player> players;
  std::vector<std::string> gender_texts;
  qv::sqlite::Statement stmt = db.prepare("SELECT rowid, uid, gender, ca FROM players");
  bool in_rowid_order = true;
  while (stmt.step()) {
    if (players.size() >= UINT32_MAX) return nullptr;
    Player p;
    p.rowid = stmt.column_int(0);
    if (stmt.column_type(1) != ValueType::Text) return nullptr;
    const std::optional<int64_t> uid = plain_number(*stmt.column_text_or_null(1));
    if (!uid) return nullptr;
    p.uid = *uid;  // what CAST(uid AS INTEGER) gives for such a text
    if (!read_gender(stmt, 2, gender_texts, p.gender)) return nullptr;
    const ValueType ca = stmt.column_type(3);
    if (ca == ValueType::Integer) {
      const int64_t value = stmt.column_int(3);
      if (value < INT32_MIN || value > INT32_MAX) return nullptr;
      p.has_ca = true;
      p.ca = static_cast<int32_t>(value);
    } else if (ca != ValueType::Null) {
      return nullptr;
    }
    if (!players.empty() && players.back().rowid > p.rowid) in_rowid_order = false;
    players.push_back(p);
  }

  // The players by uid number beside the baseline's: one pass matches them.
  std::vector<std::pair<int64_t, uint32_t>> by_uid(players.size());
  for (size_t i = 0; i < players.size(); ++i)
    by_uid[i] = {players[i].uid, static_cast<uint32_t>(i)};
  std::sort(by_uid.begin(), by_uid.end());
  size_t next = 0;
  for (const auto& [uid, at] : by_uid) {
    while (next < base.size() && base[next].first < uid) ++next;
    if (next == base.size()) break;
    Player& p = players[at];
    if (base[next].first != uid || !base[next].second || !p.has_ca) continue;
    int64_t change = 0;
    if (__builtin_sub_overflow(int64_t{p.ca}, *base[next].second, &change) || change < INT32_MIN ||
        change > INT32_MAX)
      return nullptr;
    p.has_change = true;
    p.change = static_cast<int32_t>(change);
  }
  if (!in_rowid_order)
    std::sort(players.begin(), players.end(),
              [](const Player& a, const Player& b) { return a.rowid < b.rowid; });
  for (size_t i = 0; i < players.size(); ++i) players[i].at = static_cast<uint32_t>(i);
  return std::make_shared<const KeptCaChanges>(std::move(players), std::move(gender_texts), true);
}

// The copy's rows into the kept table, in rowid order (each one appended).
void fill_from(qv::sqlite::Connection& db, const KeptCaChanges& values) {
  qv::sqlite::Statement insert =
      db.prepare("INSERT INTO temp.ca_change_kept VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const KeptCaChanges::Player& p : values.players()) {
    insert.bind(1, p.rowid);
    if (p.has_change)
      insert.bind(2, int64_t{p.change});
    else
      insert.bind_null(2);
    insert.bind(3, p.uid);
    if (p.gender == KeptCaChanges::NO_GENDER)
      insert.bind_null(4);
    else
      insert.bind(4, std::string_view(values.gender_texts()[p.gender]));
    if (p.has_ca)
      insert.bind(5, int64_t{p.ca});
    else
      insert.bind_null(5);
    insert.run();
    insert.reset();
  }
}

void remember_values(qv::sqlite::Connection& db, KeptCaChangesPtr values) {
  ValuesCache& cache = values_cache();
  std::lock_guard<std::mutex> hold(cache.mutex);
  if (cache.by_connection.size() >= MAX_KEPT_VALUES) cache.by_connection.clear();
  cache.by_connection[db.handle()] = std::move(values);
}

}  // namespace

KeptCaChanges::KeptCaChanges(std::vector<Player> players, std::vector<std::string> gender_texts,
                             bool plain_ca)
    : players_(std::move(players)), gender_texts_(std::move(gender_texts)), plain_ca_(plain_ca) {
  // Rowids run from 1 with few gaps in a snapshot: each one's position by
  // its number, unless they are far sparser than that.
  if (players_.empty() || players_.front().rowid < 0 ||
      static_cast<uint64_t>(players_.back().rowid) > 4 * players_.size() + 1024)
    return;
  position_of_.assign(static_cast<size_t>(players_.back().rowid) + 1, NO_POSITION);
  for (const Player& p : players_) position_of_[static_cast<size_t>(p.rowid)] = p.at;
}

const KeptCaChanges::Player* KeptCaChanges::find(int64_t rowid) const {
  if (!position_of_.empty()) {
    if (rowid < 0 || static_cast<uint64_t>(rowid) >= position_of_.size()) return nullptr;
    const uint32_t at = position_of_[static_cast<size_t>(rowid)];
    return at == NO_POSITION ? nullptr : &players_[at];
  }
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
  // A copy that the cache let go of: made again the way it was made.
  KeptCaChangesPtr values;
  try {
    if (has_temp(db, JOINED_MARKER))
      values = join_in_memory(db);
    else if (has_temp(db, "ca_change_kept"))
      values = read_values(db);
    else
      return nullptr;
  } catch (const qv::sqlite::SqliteError&) {
    values = nullptr;
  }
  remember_values(db, values);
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
  db.exec("DROP TABLE IF EXISTS temp.ca_change_kept; DROP TABLE IF EXISTS temp.ca_change_joined;");
  bool registered = false;
  {
    ValuesCache& cache = values_cache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    registered = cache.with_function.erase(db.handle()) > 0;
  }
  // The function lets go of its copy, and refuses to answer from none.
  if (registered)
    db.create_function("vm_ca_change_kept", 1, [](qv::sqlite::FunctionCall& call) {
      call.error("vm_ca_change_kept: no changes are kept");
    });
}

KeptCaChangesPtr keep_ca_changes(qv::sqlite::Connection& db) {
  if (has_temp(db, JOINED_MARKER) || has_temp(db, "ca_change_kept"))
    return kept_ca_change_values(db);
  drop_kept_ca_changes(db);
  if (KeptCaChangesPtr values = join_in_memory(db)) {
    db.exec("CREATE TEMP TABLE ca_change_joined (made);");
    remember_values(db, values);
    return values;
  }
  // SQL's own arithmetic, made and filled inside one savepoint, so a table
  // that is there is whole.
  KeptCaChangesPtr values;
  db.exec("SAVEPOINT ca_change_keep;");
  try {
    db.exec(KEPT_TABLE_SQL);
    db.exec(FILL_BY_SQL);
    db.exec("ANALYZE temp.ca_change_kept; RELEASE ca_change_keep;");
    values = read_values(db);
  } catch (const qv::sqlite::SqliteError&) {
    roll_back(db);
    drop_kept_ca_changes(db);
    throw;
  }
  remember_values(db, values);
  return values;
}

void keep_ca_change_table(qv::sqlite::Connection& db) {
  const KeptCaChangesPtr values = keep_ca_changes(db);
  if (has_temp(db, "ca_change_kept")) return;
  if (!values) throw qv::sqlite::SqliteError("the kept changes in ability do not read");
  db.exec("SAVEPOINT ca_change_keep;");
  try {
    db.exec(KEPT_TABLE_SQL);
    fill_from(db, *values);
    db.exec("ANALYZE temp.ca_change_kept; RELEASE ca_change_keep;");
  } catch (const qv::sqlite::SqliteError&) {
    roll_back(db);
    throw;
  }
}

void keep_ca_change_order(qv::sqlite::Connection& db, bool ascending) {
  keep_ca_change_table(db);
  if (!has_temp(db, ascending ? "ca_change_kept_asc" : "ca_change_kept_desc"))
    db.exec(ascending ? ASCENDING_SQL : DESCENDING_SQL);
}

Result<void> register_ca_change_function(qv::sqlite::Connection& db, KeptCaChangesPtr values) {
  if (!values) return {};
  auto function = [values = std::move(values)](qv::sqlite::FunctionCall& call) {
    if (call.type(0) != qv::sqlite::ValueType::Integer) return call.result_null();
    const KeptCaChanges::Player* p = values->find(call.int_at(0));
    if (!p || !p->has_change) return call.result_null();
    call.result(int64_t{p->change});
  };
  Result<void> registered =
      capture([&] { db.create_function("vm_ca_change_kept", 1, std::move(function)); });
  if (registered) {
    ValuesCache& cache = values_cache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    cache.with_function.insert(db.handle());
  }
  return registered;
}

std::string ca_change_kept_at_least_sql() {
  return "vm_ca_change_kept(rowid) >= ?";
}

std::string ca_change_at_least_sql() {
  return "rowid IN (SELECT ca_change_player FROM temp.ca_change_kept WHERE ca_change_value >= ?)";
}

}  // namespace qv::host::query
