#include "host/models/interest_kept.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>
#include <sqlite3.h>

#include "host/base/file_identity.hpp"
#include "host/models/interest_rules.hpp"

namespace qv::host::interest {
namespace {

using qv::sqlite::ValueType;

// A rowid range much wider than the players would make position_of large
// for nothing; such a file keeps the SQL function.
constexpr int64_t SPARSE_ROWIDS = 8;

// One player's inputs as the rules read them, with the dates already day
// numbers and the texts views of the table's own.
struct KeptView {
  std::optional<int64_t> ca, rep_current, age;
  std::optional<bool> on_loan;
  std::optional<int64_t> club_join_date, contract_start;
  bool no_registration = false;
  std::optional<std::string_view> club_uid, loan_parent_uid, gender;
  std::optional<int64_t> club_reputation, wage;
};

struct Cache {
  std::mutex mutex;
  std::map<FileIdentity, std::optional<KeptTable>> tables;
};

Cache& the_cache() {
  static Cache cache;
  return cache;
}

std::atomic<size_t> tables_read{0};

// The reading of one table; nothing is kept when a value does not fit.
class Reader {
 public:
  bool ok = true;

  int32_t text(qv::sqlite::Statement& stmt, int column) {
    const ValueType type = stmt.column_type(column);
    if (type == ValueType::Null) return NO_TEXT;
    if (type != ValueType::Text) {
      ok = false;
      return NO_TEXT;
    }
    const std::string_view value = *stmt.column_text_or_null(column);
    // The rows come in the model-inputs index's order, so a column often
    // repeats the row before's text (the gender, the club): no lookup then.
    int32_t& last = last_[static_cast<size_t>(column) % last_.size()];
    if (last != NO_TEXT && texts[static_cast<size_t>(last)] == value) return last;
    const auto found = ids_.find(value);
    if (found != ids_.end()) return last = found->second;
    const int32_t id = static_cast<int32_t>(texts.size());
    texts.emplace_back(value);
    ids_.emplace(texts.back(), id);
    return last = id;
  }

  // A number column into `out`, its bit set when not NULL.
  template <class T>
  void number(qv::sqlite::Statement& stmt, int column, T& out, uint16_t& present, uint16_t bit) {
    const ValueType type = stmt.column_type(column);
    if (type == ValueType::Null) return;
    if (type != ValueType::Integer) {
      ok = false;
      return;
    }
    const int64_t value = stmt.column_int(column);
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
      ok = false;
      return;
    }
    out = static_cast<T>(value);
    present |= bit;
  }

  // A date column's day number, as the rules would work it out from the text.
  void day(qv::sqlite::Statement& stmt, int column, int32_t& out, uint16_t& present, uint16_t bit) {
    const ValueType type = stmt.column_type(column);
    if (type == ValueType::Null) return;
    if (type != ValueType::Text) {
      ok = false;
      return;
    }
    const std::optional<int64_t> days = civil_days(*stmt.column_text_or_null(column));
    if (!days) return;
    if (*days < std::numeric_limits<int32_t>::min() ||
        *days > std::numeric_limits<int32_t>::max()) {
      ok = false;
      return;
    }
    out = static_cast<int32_t>(*days);
    present |= bit;
  }

  std::vector<std::string> texts;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> ids_;
  // The text each column gave last, by column.
  std::array<int32_t, 32> last_ = make_last();
  static std::array<int32_t, 32> make_last() {
    std::array<int32_t, 32> out;
    out.fill(NO_TEXT);
    return out;
  }
};

std::optional<KeptTable> read_table(qv::sqlite::Connection& db) {
  tables_read.fetch_add(1);
  // The contract types are compared one by one: NOT IN over a list looks
  // each row up in a table made for the statement, a tenth of the read.
  qv::sqlite::Statement stmt = db.prepare(fmt::format(
      "SELECT rowid, CAST(uid AS INTEGER), {}, on_loan = 1, coalesce(loan_unavailable, 0) = 0, "
      "club_state = 'resolved' AND coalesce(future_move, 0) = 0, contract_type, contract_type IS "
      "NOT NULL AND contract_type <> 'youth' AND contract_type <> 'amateur' AND contract_type <> "
      "'non_contract' AND contract_type <> 'scholarship' AND contract_end IS NOT NULL, "
      "julianday(contract_end), contract_nation_id FROM players",
      INPUT_COLUMNS));
  Reader reader;
  std::vector<KeptPlayer> players;
  std::vector<int64_t> uid_numbers;
  {
    // Room for every player at once (the rowids are dense in a snapshot),
    // instead of growing, which copies the table over and over.
    constexpr int64_t MOST_RESERVED = int64_t{1} << 22;
    qv::sqlite::Statement last = db.prepare("SELECT max(rowid) FROM players");
    const int64_t rows = last.step() ? last.column_int(0) : 0;
    const auto room = static_cast<size_t>(std::clamp<int64_t>(rows, 0, MOST_RESERVED));
    players.reserve(room);
    uid_numbers.reserve(room);
  }
  int64_t max_rowid = -1, min_rowid = 0;
  while (stmt.step()) {
    KeptPlayer p;
    p.rowid = stmt.column_int(0);
    uid_numbers.push_back(stmt.column_int(1));
    reader.number(stmt, 2, p.ca, p.present, CA);
    reader.number(stmt, 3, p.rep_current, p.present, REP);
    reader.number(stmt, 4, p.age, p.present, AGE);
    int64_t on_loan = 0;
    reader.number(stmt, 5, on_loan, p.present, ON_LOAN);
    p.on_loan = on_loan != 0;
    reader.day(stmt, 6, p.join_day, p.present, JOIN);
    reader.day(stmt, 7, p.contract_day, p.present, CONTRACT);
    const int32_t state = reader.text(stmt, 8);
    p.no_registration = state != NO_TEXT && reader.texts[static_cast<size_t>(state)] ==
                                                std::string_view("no_registration");
    p.club = reader.text(stmt, 9);
    p.loan_parent = reader.text(stmt, 10);
    p.gender = reader.text(stmt, 11);
    reader.number(stmt, 12, p.club_reputation, p.present, CLUB_REP);
    reader.number(stmt, 13, p.wage, p.present, WAGE);
    if (!stmt.is_null(14)) p.on_loan_is_one = stmt.column_int(14) != 0 ? 1 : 0;
    p.loan_available = !stmt.is_null(15) && stmt.column_int(15) != 0;
    p.approach_open = !stmt.is_null(16) && stmt.column_int(16) != 0;
    p.contract_type = stmt.column_type(17) == ValueType::Text ? reader.text(stmt, 17) : NO_TEXT;
    p.pre_contract_type = !stmt.is_null(18) && stmt.column_int(18) != 0;
    p.has_contract_day = stmt.column_type(19) == ValueType::Real;
    if (p.has_contract_day) p.contract_end_day = stmt.column_double(19);
    const ValueType nation = stmt.column_type(20);
    p.contract_nation_kind = nation == ValueType::Null ? 0 : nation == ValueType::Integer ? 1 : 2;
    if (nation == ValueType::Integer) p.contract_nation = stmt.column_int(20);
    if (!reader.ok) return std::nullopt;
    max_rowid = std::max(max_rowid, p.rowid);
    min_rowid = std::min(min_rowid, p.rowid);
    players.push_back(p);
  }
  // Rowids index position_of: a negative one gets no table.
  if (players.empty() || max_rowid < 0 || min_rowid < 0 ||
      max_rowid > SPARSE_ROWIDS * static_cast<int64_t>(players.size()) + 1024)
    return std::nullopt;

  // The default order: CA high to low with NULLs last, then the uid as an
  // integer; the rowid settles what the order leaves open.
  std::vector<uint32_t> order(players.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const KeptPlayer& x = players[a];
    const KeptPlayer& y = players[b];
    const bool x_null = !(x.present & CA), y_null = !(y.present & CA);
    if (x_null != y_null) return y_null;
    if (!x_null && x.ca != y.ca) return x.ca > y.ca;
    if (uid_numbers[a] != uid_numbers[b]) return uid_numbers[a] < uid_numbers[b];
    return x.rowid < y.rowid;
  });
  auto table = std::make_shared<KeptInputs>();
  table->players.reserve(players.size());
  table->position_of.assign(static_cast<size_t>(max_rowid) + 1, KeptInputs::NO_POSITION);
  for (uint32_t index : order) {
    table->position_of[static_cast<size_t>(players[index].rowid)] =
        static_cast<uint32_t>(table->players.size());
    table->players.push_back(players[index]);
  }
  table->texts = std::move(reader.texts);
  return KeptTable(std::move(table));
}

}  // namespace

Result<std::optional<KeptTable>> kept_inputs(qv::sqlite::Connection& db) {
  const char* path = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  if (!path || !*path) return std::optional<KeptTable>();
  const std::optional<FileIdentity> key = file_identity(db);
  // A file whose name is gone cannot be told from another: its table is
  // read for the search alone.
  if (!key) return capture([&] { return read_table(db); });
  {
    Cache& c = the_cache();
    std::lock_guard<std::mutex> hold(c.mutex);
    const auto found = c.tables.find(*key);
    if (found != c.tables.end()) return found->second;
  }
  Result<std::optional<KeptTable>> read = capture([&] { return read_table(db); });
  if (!read) return read;
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  if (c.tables.size() >= KEPT_CACHE_LIMIT) c.tables.clear();
  c.tables.insert_or_assign(*key, *read);
  return read;
}

std::optional<KeptTable> kept_inputs_if_read(qv::sqlite::Connection& db) {
  const std::optional<FileIdentity> key = file_identity(db);
  if (!key) return std::nullopt;
  Cache& c = the_cache();
  std::lock_guard<std::mutex> hold(c.mutex);
  const auto found = c.tables.find(*key);
  if (found == c.tables.end()) return std::nullopt;
  return found->second;
}

KeptScoresPtr score_kept(KeptTable table, const Target& target,
                         const std::optional<std::string>& today) {
  auto scores = std::make_shared<KeptScores>();
  const std::optional<int64_t> day = today ? civil_days(*today) : std::nullopt;
  const size_t n = table->players.size();
  scores->transfer.resize(n);
  scores->loan.resize(n);
  const auto text = [&](int32_t id) -> std::optional<std::string_view> {
    if (id == NO_TEXT) return std::nullopt;
    return std::string_view(table->texts[static_cast<size_t>(id)]);
  };
  const auto number = [](const KeptPlayer& p, uint16_t bit, int64_t value) {
    return (p.present & bit) ? std::optional<int64_t>(value) : std::nullopt;
  };
  for (size_t i = 0; i < n; ++i) {
    const KeptPlayer& p = table->players[i];
    KeptView in;
    in.ca = number(p, CA, p.ca);
    in.rep_current = number(p, REP, p.rep_current);
    in.age = number(p, AGE, p.age);
    if (p.present & ON_LOAN) in.on_loan = p.on_loan;
    in.club_join_date = number(p, JOIN, p.join_day);
    in.contract_start = number(p, CONTRACT, p.contract_day);
    in.no_registration = p.no_registration;
    in.club_uid = text(p.club);
    in.loan_parent_uid = text(p.loan_parent);
    in.gender = text(p.gender);
    in.club_reputation = number(p, CLUB_REP, p.club_reputation);
    in.wage = number(p, WAGE, p.wage);
    const Assessment result = rules::assess(in, target, day, false);
    scores->transfer[i] = result.transfer.value_or(NO_SCORE);
    scores->loan[i] = result.loan.value_or(NO_SCORE);
  }
  scores->table = std::move(table);
  return scores;
}

Result<void> register_kept_function(qv::sqlite::Connection& db, KeptScoresPtr scores) {
  auto function = [scores = std::move(scores)](qv::sqlite::FunctionCall& call) {
    if (call.type(0) != ValueType::Text)
      return call.error("vm_interest_kept: the mode must be a text");
    if (call.type(1) != ValueType::Integer) return call.result_null();
    const uint32_t at = scores->table->position(call.int_at(1));
    if (at == KeptInputs::NO_POSITION) return call.result_null();
    const int32_t score = call.text_at(0) == "t" ? scores->transfer[at] : scores->loan[at];
    if (score == NO_SCORE) return call.result_null();
    call.result(int64_t{score});
  };
  return capture([&] { db.create_function("vm_interest_kept", 2, std::move(function)); });
}

size_t kept_tables_read() {
  return tables_read.load();
}

}  // namespace qv::host::interest
