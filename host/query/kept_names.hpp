// Every player's folded name (name_key) kept per snapshot file, so that a
// name search finds its players in memory instead of SQLite testing LIKE on
// every stored name. The names are read once, from the name index where the
// file has it, and matched with SQLite's own rules for the containment
// pattern a name search builds: ASCII letters in either case match, every
// other character only itself, and a NULL name never matches.
//
// A file the kept names cannot answer exactly gets no table and its name
// searches keep the LIKE: a name_key of another type than text (LIKE would
// read it as text), or invalid UTF-8 or a NUL byte in a name (SQLite reads
// such bytes its own way).
//
// Tables sit in a process-wide cache of a few files keyed by the file's
// identity (host/base/file_identity.hpp): a snapshot's players never change
// after its import, and any write to the file makes a new key.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::query {

// A club as the club match reads it: its uid, name key, and the search key
// of its short name.
struct KeptClub {
  std::string uid;
  std::optional<std::string> name_key;
  std::optional<std::string> short_key;
};

struct KeptNames {
  // The names one after another, ASCII letters lower-cased, each followed
  // by a NUL byte; starts[i] is where the i-th begins (one more entry marks
  // the end).
  std::string folded;
  std::vector<uint32_t> starts;
  std::vector<int64_t> rowids;  // the i-th name's player
  // The clubs with a uid in the table's row order, up to a row that failed
  // to read (where the club match stops too).
  std::vector<KeptClub> clubs;

  size_t names() const { return rowids.size(); }
  size_t memory_bytes() const;
};
using KeptNamesPtr = std::shared_ptr<const KeptNames>;

// The literal text a LIKE pattern with the backslash as escape asks to be
// contained: the pattern must be "%", then characters each plain or behind
// the escape, then "%", and valid UTF-8 without NUL bytes (what
// like_contains builds from a search key). None for any other pattern.
std::optional<std::string> contained_literal(std::string_view pattern);

// Whether `name LIKE pattern ESCAPE '\'` holds for a pattern of the form
// contained_literal takes (its literal given) and a valid UTF-8 name.
bool name_contains(std::string_view name, std::string_view literal);

// The rowids, ascending, of the players whose name matches `pattern`; none
// when contained_literal does not take the pattern.
std::optional<std::vector<int64_t>> matching_rowids(const KeptNames& table,
                                                    std::string_view pattern);

// What clubs_matching gives for the text on the file the table was read from.
std::string kept_clubs_matching(const KeptNames& table, std::string_view text);

// The table of the connection's main database, from the cache or read now;
// none for a database without a file, one whose name no longer leads to a
// file, or whose names the table cannot answer exactly.
Result<std::optional<KeptNamesPtr>> kept_names(qv::sqlite::Connection& db);

// Tests only: how many tables have been read from a file in this process.
size_t kept_name_tables_read();

}  // namespace qv::host::query
