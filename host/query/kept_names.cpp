#include "host/query/kept_names.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "host/base/file_identity.hpp"
#include "host/base/search_key.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::ValueType;

// The cache never holds more tables than this; storing another empties it.
constexpr size_t CACHE_LIMIT = 2;

std::atomic<size_t> tables_read{0};

char fold_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Well-formed UTF-8 that SQLite reads character by character exactly as
// its bytes say: no NUL (its LIKE stops there), no overlong form, surrogate
// or value above U+10FFFF, and neither U+FFFE nor U+FFFF, which its reader
// turns into U+FFFD. On such text a byte match is a character match.
bool plain_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p != end) {
    const unsigned char c = *p;
    if (c == 0) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t length = 0;
    uint32_t value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      value = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      value = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      value = c & 0x07u;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) < length) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      value = (value << 6) | (p[i] & 0x3Fu);
    }
    const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
        value == 0xFFFE || value == 0xFFFF)
      return false;
    p += length;
  }
  return true;
}

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = fold_ascii(c);
  return out;
}

// The name index, where the file has it, holds every name and rowid in far
// fewer pages than the table.
std::string read_sql(qv::sqlite::Connection& db) {
  qv::sqlite::Statement probe =
      db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'players_name_key'");
  const bool indexed = probe.step();
  return std::string("SELECT rowid, name_key FROM players") +
         (indexed ? " INDEXED BY players_name_key" : "");
}

// The clubs as clubs_matching walks them; a table that cannot be read
// leaves none, as the match then finds none.
void read_clubs(qv::sqlite::Connection& db, std::vector<KeptClub>& clubs) {
  try {
    qv::sqlite::Statement stmt = db.prepare("SELECT uid, name_key, short_name FROM clubs");
    while (true) {
      try {
        if (!stmt.step()) break;
        std::optional<std::string> uid = stmt.column_opt_text(0);
        if (!uid) continue;
        KeptClub club{std::move(*uid), stmt.column_opt_text(1), std::nullopt};
        if (std::optional<std::string> short_name = stmt.column_opt_text(2))
          club.short_key = search_key(*short_name);
        clubs.push_back(std::move(club));
      } catch (const qv::sqlite::SqliteError&) {
        break;
      }
    }
  } catch (const qv::sqlite::SqliteError&) {
    clubs.clear();
  }
}

std::optional<KeptNamesPtr> read_table(qv::sqlite::Connection& db) {
  tables_read.fetch_add(1);
  auto table = std::make_shared<KeptNames>();
  qv::sqlite::Statement stmt = db.prepare(read_sql(db));
  while (stmt.step()) {
    const ValueType type = stmt.column_type(1);
    if (type == ValueType::Null) continue;  // never matches
    if (type != ValueType::Text) return std::nullopt;
    const std::string_view name = *stmt.column_text_or_null(1);
    if (!plain_utf8(name)) return std::nullopt;
    if (table->folded.size() + name.size() + 1 > UINT32_MAX) return std::nullopt;
    table->starts.push_back(static_cast<uint32_t>(table->folded.size()));
    table->rowids.push_back(stmt.column_int(0));
    for (const char c : name) table->folded.push_back(fold_ascii(c));
    table->folded.push_back('\0');
  }
  table->starts.push_back(static_cast<uint32_t>(table->folded.size()));
  read_clubs(db, table->clubs);
  return KeptNamesPtr(std::move(table));
}

struct Cache {
  std::mutex mutex;
  std::map<FileIdentity, std::optional<KeptNamesPtr>> tables;
};

Cache& the_cache() {
  static Cache* cache = new Cache;  // never destroyed: searches may run at exit
  return *cache;
}

}  // namespace

size_t KeptNames::memory_bytes() const {
  return folded.size() + starts.size() * sizeof(uint32_t) + rowids.size() * sizeof(int64_t);
}

std::optional<std::string> contained_literal(std::string_view pattern) {
  if (pattern.size() < 2 || pattern.front() != '%') return std::nullopt;
  std::string literal;
  for (size_t i = 1; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%') {
      if (i + 1 != pattern.size()) return std::nullopt;
      if (!plain_utf8(literal)) return std::nullopt;
      return literal;
    }
    if (c == '_') return std::nullopt;
    if (c == '\\') {
      // The escape takes the whole character after it.
      if (++i == pattern.size()) return std::nullopt;
    }
    literal.push_back(pattern[i]);
    // The rest of a multi-byte character.
    while (i + 1 < pattern.size() && (static_cast<unsigned char>(pattern[i + 1]) & 0xC0) == 0x80)
      literal.push_back(pattern[++i]);
  }
  return std::nullopt;  // no closing "%"
}

bool name_contains(std::string_view name, std::string_view literal) {
  return folded(name).find(folded(literal)) != std::string::npos;
}

std::optional<std::vector<int64_t>> matching_rowids(const KeptNames& table,
                                                    std::string_view pattern) {
  const std::optional<std::string> literal = contained_literal(pattern);
  if (!literal) return std::nullopt;
  std::vector<int64_t> found;
  if (literal->empty()) {
    found = table.rowids;
  } else {
    const std::string needle = folded(*literal);
    const char* const begin = table.folded.data();
    const char* const end = begin + table.folded.size();
    const char* at = begin;
    size_t name = 0;
    while (at < end) {
      const void* hit = memmem(at, static_cast<size_t>(end - at), needle.data(), needle.size());
      if (!hit) break;
      const auto offset = static_cast<uint32_t>(static_cast<const char*>(hit) - begin);
      // The name holding the hit: starts only grow, so the search goes on
      // from the last one found.
      size_t low = name, high = table.names();
      while (high - low > 1) {
        const size_t mid = low + (high - low) / 2;
        if (table.starts[mid] <= offset)
          low = mid;
        else
          high = mid;
      }
      name = low;
      found.push_back(table.rowids[name]);
      at = begin + table.starts[name + 1];  // the next name
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string kept_clubs_matching(const KeptNames& table, std::string_view text) {
  // Trimmed as clubs_matching trims.
  constexpr std::string_view white_space = " \t\n\r\v\f";
  const size_t start = text.find_first_not_of(white_space);
  if (start == std::string_view::npos) return "[]";
  const size_t end = text.find_last_not_of(white_space);
  const std::string key = search_key(text.substr(start, end - start + 1));
  if (key.empty()) return "[]";
  nlohmann::ordered_json uids = nlohmann::ordered_json::array();
  for (const KeptClub& club : table.clubs) {
    const bool found = (club.name_key && club.name_key->find(key) != std::string::npos) ||
                       (club.short_key && club.short_key->find(key) != std::string::npos);
    if (found) uids.push_back(club.uid);
  }
  return uids.dump();
}

Result<std::optional<KeptNamesPtr>> kept_names(qv::sqlite::Connection& db) {
  // A file whose name is gone cannot be told from another, and reading
  // every name for one search costs more than the LIKE it saves.
  const std::optional<FileIdentity> key = file_identity(db);
  if (!key) return std::optional<KeptNamesPtr>();
  Cache& c = the_cache();
  {
    std::lock_guard<std::mutex> hold(c.mutex);
    const auto found = c.tables.find(*key);
    if (found != c.tables.end()) return found->second;
  }
  Result<std::optional<KeptNamesPtr>> table = capture([&]() -> std::optional<KeptNamesPtr> {
    try {
      return read_table(db);
    } catch (const qv::sqlite::SqliteError&) {
      return std::nullopt;  // the LIKE answers, or reports the fault
    }
  });
  if (!table) return table;
  std::lock_guard<std::mutex> hold(c.mutex);
  if (c.tables.size() >= CACHE_LIMIT) c.tables.clear();
  c.tables.insert_or_assign(*key, *table);
  return table;
}

size_t kept_name_tables_read() {
  return tables_read.load();
}

}  // namespace qv::host::query
