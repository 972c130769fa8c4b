// The snapshot database's layout: the creation script, the index script and
// the column lists the writers lay rows out by. The host reads snapshots by
// these table and column names, so they change only with SCHEMA_VERSION.
// Every list is fixed at compile time; the compiler checks the lengths and
// that no list names a column twice.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/record.hpp"
#include "gamesave/records.hpp"

namespace qv::importer {

// Version of the snapshot's table layout: it changes with any table or
// column name the host reads by.
inline constexpr int SCHEMA_VERSION = 34;

// The eight CREATE TABLE statements, run as one script on a new, empty file.
extern const std::string_view SCHEMA;

// The CREATE INDEX statements, one a line, with whole-line "--" comments. Run
// after the rows are committed, one statement at a time (see split_statements).
extern const std::string_view INDEXES;

// A script's statements, in order: whole-line "--" comments are dropped, the
// rest is split at every ";" and the pieces holding more than white space are
// kept untrimmed. The script must keep ";" for ending statements only.
std::vector<std::string> split_statements(std::string_view script);

// The position keys in the order of the players table's pos_ columns (not the
// display order of the position readers).
inline constexpr std::array<std::string_view, 15> POSITION_KEYS = {
    "gk", "sw", "dl", "dc", "dr", "dm", "ml", "mc", "mr", "aml", "amc", "amr", "stc", "wbl", "wbr"};

// The player_details columns after uid, in that table's order.
inline constexpr std::array<std::string_view, 5> DETAIL_COLUMNS = {
    "raw_attributes_json", "traits_json", "fm_interest_json", "bans_json", "clauses_json"};

// This season's figures, in the order of the player_stats columns after rating:
// the package's season statistics fields.
using gamesave::STAT_FIELDS;

namespace schema_detail {

// The player row's names up to season_rating; the pos_ names follow them.
inline constexpr std::array<std::string_view, 87> PLAYER_BASE_COLUMNS = {
    "uid",
    "unique_id",
    "name",
    "name_key",
    "birth_date",
    "age",
    "gender",
    "gender_source",
    "nation_id",
    "nation",
    "height_cm",
    "club_uid",
    "club_name",
    "club_state",
    "club_reputation",
    "on_loan",
    "loan_parent_uid",
    "loan_parent_name",
    "loan_end",
    "ca",
    "pa",
    "pa_range_code",
    "rep_current",
    "rep_home",
    "rep_world",
    "value",
    "value_state",
    "wage",
    "contract_club_uid",
    "contract_start",
    "contract_end",
    "contract_end_source",
    "squad_status",
    "club_join_date",
    "natural_positions",
    "accomplished_positions",
    "left_foot",
    "right_foot",
    "traits",
    "positions_json",
    "attributes_json",
    "raw_attributes_json",
    "personality_json",
    "future_move",
    "future_club_uid",
    "future_club_name",
    "future_date",
    "release_fee",
    "release_fee_parameter",
    "future_offer_count",
    "future_offer_clubs",
    "future_status",
    "value_estimate",
    "traits_json",
    "fm_interest_json",
    "interest_deal",
    "transfer_listed",
    "loan_listed",
    "person_inferred",
    "injury_milestone",
    "injury_until",
    "injury_name",
    "ban_count",
    "bans_json",
    "retiring_on",
    "retiring_announced",
    "loan_unavailable",
    "release_fee_foreign",
    "release_fee_domestic",
    "release_domestic_until",
    "contract_nation_id",
    "clauses_json",
    "loyalty_weekly",
    "homegrown_nation_ids",
    "homegrown_club_uids",
    "contract_offer_json",
    "contract_type",
    "team_slot",
    "team_type",
    "team_label",
    "peak_ca",
    "season_apps",
    "season_starts",
    "season_minutes",
    "season_goals",
    "season_assists",
    "season_rating",
};

// Storage for the "pos_" + key names, so the column lists can view them.
inline constexpr std::string_view POSITION_PREFIX = "pos_";
inline constexpr size_t MAX_POSITION_COLUMN = 8;  // "pos_" and a key of at most 3 letters, NUL

struct PositionColumnText {
  std::array<std::array<char, MAX_POSITION_COLUMN>, POSITION_KEYS.size()> text{};
  std::array<size_t, POSITION_KEYS.size()> size{};
};

consteval PositionColumnText make_position_column_text() {
  PositionColumnText out;
  for (size_t i = 0; i < POSITION_KEYS.size(); ++i) {
    size_t n = 0;
    for (char c : POSITION_PREFIX) out.text[i][n++] = c;
    for (char c : POSITION_KEYS[i]) out.text[i][n++] = c;
    out.size[i] = n;
  }
  return out;
}

inline constexpr PositionColumnText POSITION_COLUMN_TEXT = make_position_column_text();

consteval std::array<std::string_view, PLAYER_BASE_COLUMNS.size() + POSITION_KEYS.size()>
make_player_columns() {
  std::array<std::string_view, PLAYER_BASE_COLUMNS.size() + POSITION_KEYS.size()> out{};
  size_t n = 0;
  for (auto name : PLAYER_BASE_COLUMNS) out[n++] = name;
  for (size_t i = 0; i < POSITION_KEYS.size(); ++i)
    out[n++] = std::string_view(POSITION_COLUMN_TEXT.text[i].data(), POSITION_COLUMN_TEXT.size[i]);
  return out;
}

template <size_t N>
consteval bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  for (auto n : names)
    if (n == name) return true;
  return false;
}

template <size_t N>
consteval size_t index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return N;
}

template <size_t N>
consteval bool distinct(const std::array<std::string_view, N>& names) {
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      if (names[i] == names[j]) return false;
  return true;
}

}  // namespace schema_detail

// The names of one player row: the players columns and the detail columns
// interleaved, then pos_gk to pos_wbr; lacks the two host-only columns.
inline constexpr auto PLAYER_COLUMNS = schema_detail::make_player_columns();

// Position of fm_interest_json in PLAYER_COLUMNS.
inline constexpr size_t INTEREST_COL = schema_detail::index_of(PLAYER_COLUMNS, "fm_interest_json");

namespace schema_detail {

consteval size_t count_table_columns() {
  size_t n = 0;
  for (auto name : PLAYER_COLUMNS)
    if (!contains(DETAIL_COLUMNS, name)) ++n;
  return n;
}

consteval std::array<std::string_view, count_table_columns()> make_player_table_columns() {
  std::array<std::string_view, count_table_columns()> out{};
  size_t n = 0;
  for (auto name : PLAYER_COLUMNS)
    if (!contains(DETAIL_COLUMNS, name)) out[n++] = name;
  return out;
}

}  // namespace schema_detail

// PLAYER_COLUMNS without DETAIL_COLUMNS, order kept: what the row builder
// inserts into players.
inline constexpr auto PLAYER_TABLE_COLUMNS = schema_detail::make_player_table_columns();

static_assert(PLAYER_COLUMNS.size() == 102);
static_assert(INTEREST_COL == 54);
static_assert(PLAYER_TABLE_COLUMNS.size() == 97);
static_assert(schema_detail::distinct(POSITION_KEYS));
static_assert(schema_detail::distinct(PLAYER_COLUMNS));
static_assert(schema_detail::distinct(STAT_FIELDS));
static_assert(schema_detail::distinct(DETAIL_COLUMNS));

// The accessor that reads a positions record's 15 values named by
// POSITION_KEYS, in that order: POSITION_VALUES(record). The record declares
// its fields (common/record.hpp); the compiler checks that every key names one
// of them and that those fields share one type.
struct PositionValuesAccessor {
  static constexpr size_t NO_FIELD = static_cast<size_t>(-1);

  template <Record R>
  static consteval size_t field_index(std::string_view name) {
    size_t index = 0;
    size_t found = NO_FIELD;
    std::apply(
        [&](const auto&... fs) {
          ((found = (found == NO_FIELD && fs.name == name) ? index : found, ++index), ...);
        },
        R::fields);
    return found;
  }

  template <Record R>
  static consteval bool names_every_key() {
    for (auto key : POSITION_KEYS)
      if (field_index<R>(key) == NO_FIELD) return false;
    return true;
  }

  template <Record R, size_t I>
  using FieldType =
      typename std::tuple_element_t<I, std::remove_cvref_t<decltype(R::fields)>>::Type;

  template <Record R>
  auto operator()(const R& record) const {
    static_assert(names_every_key<R>(), "the record lacks a position key");
    return [&]<size_t... K>(std::index_sequence<K...>) {
      using Value = FieldType<R, field_index<R>(POSITION_KEYS[0])>;
      static_assert((std::is_same_v<FieldType<R, field_index<R>(POSITION_KEYS[K])>, Value> && ...),
                    "the position fields differ in type");
      return std::array<Value, POSITION_KEYS.size()>{
          record.*(std::get<field_index<R>(POSITION_KEYS[K])>(R::fields).member)...};
    }
    (std::make_index_sequence<POSITION_KEYS.size()>{});
  }
};

inline constexpr PositionValuesAccessor POSITION_VALUES{};

}  // namespace qv::importer
