#include "host/query/kept_attributes.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>

#include <fmt/format.h>

#include "host/base/file_identity.hpp"
#include "host/base/rowid_runs.hpp"
#include "host/core/connection.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::ValueType;
constexpr size_t KEYS = KeptAttributes::KEYS;
constexpr size_t CODES = POSITION_CODES.size();

// A rowid range much wider than the players would make position_of large
// for nothing; such a file keeps the SQL order.
constexpr int64_t SPARSE_ROWIDS = 8;

// The cache never holds more tables than this; storing another empties it.
constexpr size_t CACHE_LIMIT = 2;

// The runs of rowids read at once.
constexpr size_t READ_PARTS = 4;

std::atomic<size_t> tables_read{0};
std::atomic<size_t> rows_by_sql{0};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The scan of one attributes text. It takes only plain JSON whose reading
// cannot differ from SQLite's: the text null, or one object whose keys are
// printable ASCII without escapes, each at most once, and whose values are
// null or integers within the stored range written without a sign on zero,
// leading zeros, fraction or exponent. Anything else is left to SQLite.
template <size_t N>
class Scanner {
 public:
  static_assert(N <= 64, "the scan marks the keys it has seen in one 64-bit word");
  explicit Scanner(const std::array<std::string_view, N>& keys) : keys_(keys) {
    slot_keys_.fill(-1);
  }

  // Fills `out` (one value per key) and returns true when the text is taken.
  bool scan(std::string_view text, std::array<int8_t, N>& out) {
    out.fill(KeptAttributes::NULL_VALUE);
    const char* p = text.data();
    const char* end = p + text.size();
    skip_space(p, end);
    if (p == end) return false;
    if (*p == 'n') {
      if (!literal_null(p, end)) return false;
      skip_space(p, end);
      return p == end;
    }
    if (*p != '{') return false;
    ++p;
    skip_space(p, end);
    if (p != end && *p == '}') {
      ++p;
      skip_space(p, end);
      return p == end;
    }
    uint64_t seen = 0;
    for (size_t slot = 0;; ++slot) {
      if (p == end || *p != '"') return false;
      const char* name = ++p;
      while (p != end && *p != '"') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c < 0x20 || c >= 0x7f) return false;
        ++p;
      }
      if (p == end) return false;
      const std::string_view key(name, static_cast<size_t>(p - name));
      ++p;
      skip_space(p, end);
      if (p == end || *p != ':') return false;
      ++p;
      skip_space(p, end);
      int8_t value = KeptAttributes::NULL_VALUE;
      if (!scan_value(p, end, value)) return false;
      const int k = key_index(key, slot);
      if (k >= 0) {
        const uint64_t bit = uint64_t{1} << k;
        if (seen & bit) return false;  // which of the two SQLite reads is its own affair
        seen |= bit;
        out[static_cast<size_t>(k)] = value;
      }
      skip_space(p, end);
      if (p == end) return false;
      if (*p == ',') {
        ++p;
        skip_space(p, end);
        continue;
      }
      if (*p != '}') return false;
      ++p;
      skip_space(p, end);
      return p == end;
    }
  }

 private:
  static void skip_space(const char*& p, const char* end) {
    while (p != end && is_space(*p)) ++p;
  }

  static bool literal_null(const char*& p, const char* end) {
    if (end - p < 4 || std::memcmp(p, "null", 4) != 0) return false;
    p += 4;
    return true;
  }

  static bool scan_value(const char*& p, const char* end, int8_t& value) {
    if (p == end) return false;
    if (*p == 'n') {
      if (!literal_null(p, end)) return false;
      value = KeptAttributes::NULL_VALUE;
    } else {
      const bool negative = *p == '-';
      if (negative) ++p;
      if (p == end || *p < '0' || *p > '9') return false;
      int number = 0;
      if (*p == '0') {
        ++p;
        if (negative) return false;  // -0
      } else {
        for (int digits = 0; p != end && *p >= '0' && *p <= '9'; ++p) {
          if (++digits > 3) return false;
          number = number * 10 + (*p - '0');
        }
      }
      if (negative) number = -number;
      if (number > 127 || number <= KeptAttributes::OTHER_VALUE) return false;
      value = static_cast<int8_t>(number);
    }
    // The value must end here: a fraction, an exponent or a run-on word is
    // another value.
    return p != end && (is_space(*p) || *p == ',' || *p == '}');
  }

  // The key's index in PLAYER_ATTRIBUTES, -1 for another key. Rows write
  // their keys in one order, so the key last seen at this slot comes first.
  int key_index(std::string_view key, size_t slot) {
    if (slot < slot_keys_.size()) {
      const int guess = slot_keys_[slot];
      if (guess >= 0 && keys_[static_cast<size_t>(guess)] == key) return guess;
    }
    int found = -1;
    for (size_t k = 0; k < N; ++k)
      if (keys_[k] == key) {
        found = static_cast<int>(k);
        break;
      }
    if (slot < slot_keys_.size() && found >= 0) slot_keys_[slot] = found;
    return found;
  }

  const std::array<std::string_view, N>& keys_;
  std::array<int, 2 * N> slot_keys_{};
};

// The stored form of a value json_extract gave: the integer itself where
// it fits, else the mark of a value kept aside.
int8_t stored(const KeptValue& v) {
  if (v.type == ValueType::Null) return KeptAttributes::NULL_VALUE;
  if (v.type == ValueType::Integer && v.integer > KeptAttributes::OTHER_VALUE && v.integer <= 127)
    return static_cast<int8_t>(v.integer);
  return KeptAttributes::OTHER_VALUE;
}

std::string extract_sql() {
  std::string columns;
  for (size_t k = 0; k < KEYS; ++k)
    columns +=
        fmt::format("{}json_extract(attributes_json, '$.{}')", k ? ", " : "", PLAYER_ATTRIBUTES[k]);
  return fmt::format("SELECT {} FROM players WHERE rowid = ?1", columns);
}

struct Scanned {
  int64_t rowid;
  int64_t uid_number;
};

// The rows of one run of rowids, in rowid order.
struct Part {
  std::vector<Scanned> rows;
  std::vector<int8_t> by_row;  // KEYS values a row
  std::vector<uint8_t> genders;
  std::vector<std::string> gender_texts;
  bool plain_genders = true;
  std::vector<size_t> left_to_sql;  // the rows the scanner did not take
  std::vector<int16_t> ca;
  bool plain_ca = true;
  std::vector<int8_t> familiarities;     // CODES values a row
  std::vector<int8_t> position_columns;  // CODES values a row
};

// The read's columns: the position columns and the positions JSON as NULL
// in a file without them (its role searches then keep the SQL path).
std::string read_sql(bool with_positions) {
  std::string columns = with_positions ? "positions_json" : "NULL";
  for (const std::string_view code : POSITION_CODES)
    columns += with_positions ? fmt::format(", pos_{}", code) : std::string(", NULL");
  return fmt::format(
      "SELECT rowid, CAST(uid AS INTEGER), gender, attributes_json, ca, {} FROM players "
      "WHERE rowid >= ?1 AND rowid <= ?2",
      columns);
}

bool has_positions(qv::sqlite::Connection& db) {
  std::string names = "'positions_json'";
  for (const std::string_view code : POSITION_CODES) names += fmt::format(", 'pos_{}'", code);
  qv::sqlite::Statement stmt = db.prepare(fmt::format(
      "SELECT count(DISTINCT name) FROM pragma_table_info('players') WHERE name IN ({})", names));
  return stmt.step() && stmt.column_int(0) == static_cast<int64_t>(CODES + 1);
}

// A small integer column's stored form: the integer, NULL_VALUE, or
// OTHER_VALUE for any other value.
int8_t small_value(const qv::sqlite::Statement& stmt, int column) {
  const ValueType type = stmt.column_type(column);
  if (type == ValueType::Null) return KeptAttributes::NULL_VALUE;
  if (type != ValueType::Integer) return KeptAttributes::OTHER_VALUE;
  const int64_t v = stmt.column_int(column);
  if (v <= KeptAttributes::OTHER_VALUE || v > 127) return KeptAttributes::OTHER_VALUE;
  return static_cast<int8_t>(v);
}

void read_part(qv::sqlite::Connection& db, const std::string& sql, int64_t low, int64_t high,
               Part& part) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  stmt.bind(1, low).bind(2, high);
  Scanner<KEYS> scanner(PLAYER_ATTRIBUTES);
  Scanner<CODES> position_scanner(POSITION_CODES);
  std::array<int8_t, KEYS> values{};
  std::array<int8_t, CODES> familiarities{};
  while (stmt.step()) {
    part.rows.push_back({stmt.column_int(0), stmt.column_int(1)});
    uint8_t gender = KeptAttributes::NO_GENDER;
    const ValueType gender_type = stmt.column_type(2);
    if (gender_type == ValueType::Text) {
      const std::string_view text = *stmt.column_text_or_null(2);
      const auto found = std::find(part.gender_texts.begin(), part.gender_texts.end(), text);
      if (found != part.gender_texts.end()) {
        gender = static_cast<uint8_t>(found - part.gender_texts.begin());
      } else if (part.gender_texts.size() < KeptAttributes::NO_GENDER) {
        gender = static_cast<uint8_t>(part.gender_texts.size());
        part.gender_texts.emplace_back(text);
      } else {
        part.plain_genders = false;
      }
    } else if (gender_type != ValueType::Null) {
      part.plain_genders = false;
    }
    part.genders.push_back(gender);
    bool taken = false;
    if (stmt.column_type(3) == ValueType::Text)
      taken = scanner.scan(*stmt.column_text_or_null(3), values);
    if (!taken) {
      part.left_to_sql.push_back(part.rows.size() - 1);
      values.fill(KeptAttributes::NULL_VALUE);
    }
    part.by_row.insert(part.by_row.end(), values.begin(), values.end());

    const ValueType ca_type = stmt.column_type(4);
    int16_t ca = KeptAttributes::NULL_CA;
    if (ca_type == ValueType::Integer) {
      const int64_t v = stmt.column_int(4);
      if (v > KeptAttributes::NULL_CA && v <= INT16_MAX)
        ca = static_cast<int16_t>(v);
      else
        part.plain_ca = false;
    } else if (ca_type != ValueType::Null) {
      part.plain_ca = false;
    }
    part.ca.push_back(ca);

    // A positions text the scanner does not take whole keeps other marks:
    // the role searches leave such a player to SQL.
    const ValueType positions_type = stmt.column_type(5);
    if (positions_type == ValueType::Null)
      familiarities.fill(KeptAttributes::NULL_VALUE);
    else if (positions_type != ValueType::Text ||
             !position_scanner.scan(*stmt.column_text_or_null(5), familiarities))
      familiarities.fill(KeptAttributes::OTHER_VALUE);
    part.familiarities.insert(part.familiarities.end(), familiarities.begin(), familiarities.end());
    for (size_t c = 0; c < CODES; ++c)
      part.position_columns.push_back(small_value(stmt, static_cast<int>(6 + c)));
  }
}

// The rows in `parts` runs of rowids read at once, each on its own
// connection to `file` (the calling thread's on `db`); one run without a
// file or with few rows.
std::vector<Part> read_parts(qv::sqlite::Connection& db, const std::string& file, size_t parts,
                             int64_t low, int64_t high, bool with_positions) {
  const uint64_t span = static_cast<uint64_t>(high - low) + 1;
  if (file.empty() || span < 4096 * parts) parts = 1;
  std::vector<Part> read(parts);
  const std::string sql = read_sql(with_positions);
  read_rowid_runs(file, &db, parts, low, high,
                  [&](qv::sqlite::Connection& c, size_t k, int64_t first, int64_t last) {
                    read_part(c, sql, first, last, read[k]);
                  });
  return read;
}

std::optional<KeptAttributesPtr> read_table(qv::sqlite::Connection& db, size_t parts) {
  tables_read.fetch_add(1);
  int64_t low = 0, high = -1;
  {
    qv::sqlite::Statement ends = db.prepare("SELECT min(rowid), max(rowid) FROM players");
    if (ends.step() && !ends.is_null(0)) {
      low = ends.column_int(0);
      high = ends.column_int(1);
    }
  }
  // Rowids index position_of: a negative one, or a range much wider than
  // the players, gets no table.
  if (high < low || low < 0 || high >= int64_t{UINT32_MAX}) return std::nullopt;
  const bool with_positions = has_positions(db);
  std::vector<Part> read = read_parts(db, main_file_path(db), parts, low, high, with_positions);

  // The runs one after another, their genders as one list of texts.
  std::vector<Scanned> rows;
  std::vector<int8_t> by_row;
  std::vector<uint8_t> genders;
  std::vector<std::string> gender_texts;
  bool plain_genders = true;
  std::vector<size_t> left_to_sql;
  std::vector<int16_t> cas;
  bool plain_ca = true;
  std::vector<int8_t> familiarities, position_columns;
  for (Part& part : read) {
    const size_t first = rows.size();
    std::array<uint8_t, 256> gender_ids{};
    gender_ids.fill(KeptAttributes::NO_GENDER);
    plain_genders = plain_genders && part.plain_genders;
    for (size_t g = 0; g < part.gender_texts.size(); ++g) {
      const auto found = std::find(gender_texts.begin(), gender_texts.end(), part.gender_texts[g]);
      if (found != gender_texts.end()) {
        gender_ids[g] = static_cast<uint8_t>(found - gender_texts.begin());
      } else if (gender_texts.size() < KeptAttributes::NO_GENDER) {
        gender_ids[g] = static_cast<uint8_t>(gender_texts.size());
        gender_texts.push_back(part.gender_texts[g]);
      } else {
        plain_genders = false;
      }
    }
    for (const uint8_t g : part.genders) genders.push_back(gender_ids[g]);
    for (const size_t at : part.left_to_sql) left_to_sql.push_back(first + at);
    rows.insert(rows.end(), part.rows.begin(), part.rows.end());
    by_row.insert(by_row.end(), part.by_row.begin(), part.by_row.end());
    cas.insert(cas.end(), part.ca.begin(), part.ca.end());
    plain_ca = plain_ca && part.plain_ca;
    familiarities.insert(familiarities.end(), part.familiarities.begin(), part.familiarities.end());
    position_columns.insert(position_columns.end(), part.position_columns.begin(),
                            part.position_columns.end());
    part = Part{};
  }
  const size_t n = rows.size();
  if (n == 0 || n >= KeptAttributes::NO_POSITION ||
      high > SPARSE_ROWIDS * static_cast<int64_t>(n) + 1024)
    return std::nullopt;
  const int64_t max_rowid = high;

  // The tie order: the uid as an integer, then the rowid.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (rows[a].uid_number != rows[b].uid_number) return rows[a].uid_number < rows[b].uid_number;
    return rows[a].rowid < rows[b].rowid;
  });
  auto table = std::make_shared<KeptAttributes>();
  table->rowids.resize(n);
  table->genders.resize(n);
  table->gender_texts = std::move(gender_texts);
  table->plain_genders = plain_genders;
  table->position_of.assign(static_cast<size_t>(max_rowid) + 1, KeptAttributes::NO_POSITION);
  std::vector<uint32_t> position_of_scan(n);
  for (uint32_t position = 0; position < n; ++position) {
    const uint32_t at = order[position];
    position_of_scan[at] = position;
    table->rowids[position] = rows[at].rowid;
    table->genders[position] = genders[at];
    table->position_of[static_cast<size_t>(rows[at].rowid)] = position;
  }
  table->values.resize(KEYS * n);
  for (size_t k = 0; k < KEYS; ++k) {
    int8_t* column = table->values.data() + k * n;
    for (uint32_t position = 0; position < n; ++position)
      column[position] = by_row[static_cast<size_t>(order[position]) * KEYS + k];
  }
  table->plain_ca = plain_ca;
  table->ca.resize(n);
  for (uint32_t position = 0; position < n; ++position) table->ca[position] = cas[order[position]];
  table->positions_kept = with_positions;
  table->familiarities.resize(CODES * n);
  table->position_columns.resize(CODES * n);
  for (uint32_t position = 0; position < n; ++position) {
    const size_t from = static_cast<size_t>(order[position]) * CODES;
    std::memcpy(&table->familiarities[size_t{position} * CODES], &familiarities[from], CODES);
    std::memcpy(&table->position_columns[size_t{position} * CODES], &position_columns[from], CODES);
  }

  // What the scanner left: json_extract's own answers; a failure there
  // (malformed JSON) would fail the SQL order too, which then answers.
  rows_by_sql.store(left_to_sql.size());
  if (!left_to_sql.empty()) {
    qv::sqlite::Statement extract = db.prepare(extract_sql());
    for (const size_t at : left_to_sql) {
      extract.reset();
      extract.bind(1, rows[at].rowid);
      if (!extract.step()) return std::nullopt;
      const uint32_t position = position_of_scan[at];
      for (size_t k = 0; k < KEYS; ++k) {
        KeptValue v = read_kept_value(extract, static_cast<int>(k));
        const int8_t mark = stored(v);
        table->values[k * n + position] = mark;
        if (mark == KeptAttributes::OTHER_VALUE) {
          table->has_others[k] = true;
          table->others.emplace(uint64_t{k} * n + position, std::move(v));
        }
      }
    }
  }
  return KeptAttributesPtr(std::move(table));
}

struct Cache {
  std::mutex mutex;
  std::map<FileIdentity, std::optional<KeptAttributesPtr>> tables;
};

Cache& the_cache() {
  static Cache* cache = new Cache;  // never destroyed: searches may run at exit
  return *cache;
}

int sign(auto a, auto b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// SQLite's comparison of an integer with a real.
int compare_integer_real(int64_t i, double r) {
  if (r != r) return 1;  // NaN sorts below every number
  if (r < -9223372036854775808.0) return 1;
  if (r >= 9223372036854775808.0) return -1;
  const int64_t y = static_cast<int64_t>(r);
  if (i != y) return sign(i, y);
  return sign(static_cast<double>(i), r);
}

int type_rank(ValueType type) {
  switch (type) {
    case ValueType::Null:
      return 0;
    case ValueType::Integer:
    case ValueType::Real:
      return 1;
    case ValueType::Text:
      return 2;
    case ValueType::Blob:
      return 3;
  }
  return 3;
}

}  // namespace

KeptValue read_kept_value(const qv::sqlite::Statement& stmt, int column) {
  KeptValue v;
  v.type = stmt.column_type(column);
  switch (v.type) {
    case ValueType::Integer:
      v.integer = stmt.column_int(column);
      break;
    case ValueType::Real:
      v.real = stmt.column_double(column);
      break;
    case ValueType::Text:
      v.bytes = stmt.column_text(column);
      break;
    case ValueType::Blob: {
      const std::vector<unsigned char> blob = stmt.column_blob(column);
      v.bytes.assign(blob.begin(), blob.end());
      break;
    }
    case ValueType::Null:
      break;
  }
  return v;
}

int compare_values(const KeptValue& a, const KeptValue& b) {
  const int ra = type_rank(a.type), rb = type_rank(b.type);
  if (ra != rb) return sign(ra, rb);
  switch (ra) {
    case 0:
      return 0;
    case 1:
      if (a.type == ValueType::Integer && b.type == ValueType::Integer)
        return sign(a.integer, b.integer);
      if (a.type == ValueType::Real && b.type == ValueType::Real) return sign(a.real, b.real);
      if (a.type == ValueType::Integer) return compare_integer_real(a.integer, b.real);
      return -compare_integer_real(b.integer, a.real);
    default: {
      const size_t common = std::min(a.bytes.size(), b.bytes.size());
      const int c = common ? std::memcmp(a.bytes.data(), b.bytes.data(), common) : 0;
      if (c != 0) return c < 0 ? -1 : 1;
      return sign(a.bytes.size(), b.bytes.size());
    }
  }
}

KeptValue KeptAttributes::value(size_t key, uint32_t position) const {
  const int8_t v = values[key * players() + position];
  if (v == NULL_VALUE) return {};
  if (v == OTHER_VALUE) return others.at(uint64_t{key} * players() + position);
  KeptValue out;
  out.type = qv::sqlite::ValueType::Integer;
  out.integer = v;
  return out;
}

size_t KeptAttributes::memory_bytes() const {
  size_t bytes = rowids.size() * sizeof(int64_t) + genders.size() + values.size() +
                 position_of.size() * sizeof(uint32_t) + ca.size() * sizeof(int16_t) +
                 familiarities.size() + position_columns.size();
  for (const auto& [at, v] : others) bytes += sizeof(at) + sizeof(v) + v.bytes.size();
  return bytes;
}

std::optional<size_t> attribute_index(std::string_view key) {
  const auto found = std::find(PLAYER_ATTRIBUTES.begin(), PLAYER_ATTRIBUTES.end(), key);
  if (found == PLAYER_ATTRIBUTES.end()) return std::nullopt;
  return static_cast<size_t>(found - PLAYER_ATTRIBUTES.begin());
}

Result<std::optional<KeptAttributesPtr>> kept_attributes(qv::sqlite::Connection& db) {
  if (main_file_path(db).empty()) return std::optional<KeptAttributesPtr>();
  std::optional<FileIdentity> key = file_identity(db);
  // The indexes searches add leave the tables as they were.
  if (key) key = table_identity(*key);
  // Runs of rowids are read at once on connections of their own, which
  // need the file's name to lead to it.
  const size_t parts = key ? READ_PARTS : 1;
  const auto read = [&]() -> std::optional<KeptAttributesPtr> {
    try {
      return read_table(db, parts);
    } catch (const qv::sqlite::SqliteError&) {
      return std::nullopt;  // the SQL order answers, or reports the fault
    }
  };
  // A file whose name is gone cannot be told from another: its table is
  // read for the search alone.
  if (!key) return capture(read);
  Cache& c = the_cache();
  {
    std::lock_guard<std::mutex> hold(c.mutex);
    const auto found = c.tables.find(*key);
    if (found != c.tables.end()) return found->second;
  }
  Result<std::optional<KeptAttributesPtr>> table = capture(read);
  if (!table) return table;
  std::lock_guard<std::mutex> hold(c.mutex);
  if (c.tables.size() >= CACHE_LIMIT) c.tables.clear();
  c.tables.insert_or_assign(*key, *table);
  return table;
}

Result<bool> register_attribute_function(qv::sqlite::Connection& db, KeptAttributesPtr table) {
  for (const auto& [at, v] : table->others)
    if (v.type == ValueType::Blob) return false;
  auto function = [table = std::move(table)](qv::sqlite::FunctionCall& call) {
    if (call.type(0) != ValueType::Integer || call.type(1) != ValueType::Integer)
      return call.result_null();
    const int64_t key = call.int_at(0);
    const uint32_t at = table->position(call.int_at(1));
    if (key < 0 || static_cast<uint64_t>(key) >= KEYS || at == KeptAttributes::NO_POSITION)
      return call.result_null();
    const int8_t v = table->values[static_cast<size_t>(key) * table->players() + at];
    if (v == KeptAttributes::NULL_VALUE) return call.result_null();
    if (v != KeptAttributes::OTHER_VALUE) return call.result(int64_t{v});
    const KeptValue& other = table->others.at(static_cast<uint64_t>(key) * table->players() + at);
    switch (other.type) {
      case ValueType::Integer:
        return call.result(other.integer);
      case ValueType::Real:
        return call.result_real(other.real);
      case ValueType::Text:
        return call.result_text(other.bytes);
      default:
        return call.result_null();
    }
  };
  return capture([&] {
    db.create_function("vm_attribute_kept", 2, std::move(function));
    return true;
  });
}

size_t kept_attribute_tables_read() {
  return tables_read.load();
}

size_t kept_attribute_rows_by_sql() {
  return rows_by_sql.load();
}

}  // namespace qv::host::query
