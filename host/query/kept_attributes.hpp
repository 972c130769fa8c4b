// Every player's attribute values, kept per snapshot file, so that a sort
// by an attribute picks its page in memory instead of reading every
// matching row's attributes JSON (or building an index over it on first
// use). The table is read in one pass: each row's attributes text, a flat
// object of small integers as the importer writes it, is scanned directly;
// any row the scan does not take whole (another kind of value, an escaped
// or repeated key, anything but plain JSON) takes json_extract's own answer
// for each key, so every value is exactly what the sort's SQL key gives.
// The same pass keeps each player's CA, position columns and position
// familiarities (positions_json's values, by the same scan), which the role
// searches score from. A file for which json_extract fails, or whose rows
// cannot be held, gets no table and its searches keep the SQL order.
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
#include <unordered_map>
#include <vector>

#include "common/sqlite.hpp"
#include "host/base/fragments.hpp"
#include "host/base/roles_attributes.hpp"
#include "host/core/error.hpp"

namespace qv::host::query {

// One value as SQLite gives it: NULL, an integer, a real, a text or a blob
// (texts and blobs in `bytes`).
struct KeptValue {
  qv::sqlite::ValueType type = qv::sqlite::ValueType::Null;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

// A statement's column as a KeptValue.
KeptValue read_kept_value(const qv::sqlite::Statement& stmt, int column);

// SQLite's order of two values (BINARY collation): below zero when `a`
// comes first ascending, zero when they tie.
int compare_values(const KeptValue& a, const KeptValue& b);

struct KeptAttributes {
  static constexpr size_t KEYS = PLAYER_ATTRIBUTES.size();
  // A stored value is the integer itself, or one of these two marks.
  static constexpr int8_t NULL_VALUE = -128;
  static constexpr int8_t OTHER_VALUE = -127;  // the value is in `others`
  static constexpr uint8_t NO_GENDER = 255;    // the gender is NULL
  static constexpr uint32_t NO_POSITION = UINT32_MAX;

  // Players in the attribute orders' tie order: the uid as an integer,
  // then the rowid.
  std::vector<int64_t> rowids;
  // Each player's gender as an index into `gender_texts`; meaningful only
  // when `plain_genders` (every gender a text or NULL).
  std::vector<uint8_t> genders;
  std::vector<std::string> gender_texts;
  bool plain_genders = true;
  // values[key * players + position], key in PLAYER_ATTRIBUTES order.
  std::vector<int8_t> values;
  // The values marked OTHER_VALUE, by key * players + position.
  std::unordered_map<uint64_t, KeptValue> others;
  std::array<bool, KEYS> has_others{};
  // The position of each rowid.
  std::vector<uint32_t> position_of;
  // Each player's CA, NULL_CA for NULL; meaningful only when `plain_ca`
  // (every CA NULL or an integer that fits).
  static constexpr int16_t NULL_CA = INT16_MIN;
  std::vector<int16_t> ca;
  bool plain_ca = true;
  // By player and code of POSITION_CODES, at position * codes + code: what
  // json_extract(positions_json, '$.<code>') gives, and the pos_<code>
  // column, each a stored value as above, OTHER_VALUE standing for any
  // value these copies do not hold. Both only when `positions_kept` (the
  // file has the columns).
  std::vector<int8_t> familiarities;
  std::vector<int8_t> position_columns;
  bool positions_kept = false;

  size_t players() const { return rowids.size(); }
  uint32_t position(int64_t rowid) const {
    if (rowid < 0 || static_cast<uint64_t>(rowid) >= position_of.size()) return NO_POSITION;
    return position_of[static_cast<size_t>(rowid)];
  }
  // The value json_extract gives for `key` (an index into PLAYER_ATTRIBUTES).
  KeptValue value(size_t key, uint32_t position) const;
  size_t memory_bytes() const;
};
using KeptAttributesPtr = std::shared_ptr<const KeptAttributes>;

// The index of a key in PLAYER_ATTRIBUTES; none for another text.
std::optional<size_t> attribute_index(std::string_view key);

// The table of the connection's main database, from the cache or read now
// (and not kept when the file's name no longer leads to it); none for a
// database without a file, or whose attributes do not all read.
Result<std::optional<KeptAttributesPtr>> kept_attributes(qv::sqlite::Connection& db);

// Installs vm_attribute_kept(key, rowid) on the connection: what
// json_extract(attributes_json, '$.<key>') gives for that row, `key` an
// index into PLAYER_ATTRIBUTES, read from the table; NULL for a rowid the
// table does not hold. False (and nothing installed) when a kept value is a
// blob, which the function cannot give back. Register only while no
// statement of the connection runs.
Result<bool> register_attribute_function(qv::sqlite::Connection& db, KeptAttributesPtr table);

// Tests only: how many tables have been read from a file in this process,
// and how many rows of the last one took json_extract's answers.
size_t kept_attribute_tables_read();
size_t kept_attribute_rows_by_sql();

}  // namespace qv::host::query
