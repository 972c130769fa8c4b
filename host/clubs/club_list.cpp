/*
 * Answers the club list query with two statements over the same FROM and WHERE text: a count for
 * the total, then one page of rows. A search text is first resolved to club uids, and the sort key
 * picks an ORDER BY template, so neither is pasted into the SQL of these statements. Squad figures
 * are joined from club_squads, or from an inline query when that table is absent. The column
 * helpers turn each row into JSON, giving null for an absent optional value and throwing for a
 * missing required one.
 */
#include "host/clubs/club_list.hpp"

#include <fmt/format.h>

#include "host/base/has_table.hpp"
#include "host/base/search_key.hpp"
#include "host/clubs/derived_tables.hpp"
#include "host/clubs/nation_names.hpp"
#include "host/core/error_codes.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;

// Per sort key, indexed by ClubSort; "{}" takes ASC or DESC. Clubs without
// the value come last in both directions.
constexpr std::string_view ORDER_TEMPLATES[] = {
    "c.name_key {}",
    "s.strength IS NULL, s.strength {}",
    "s.players {}",
    "s.average_age IS NULL, s.average_age {}",
    "s.wage_bill IS NULL, s.wage_bill {}",
    "s.squad_value IS NULL, s.squad_value {}",
    "c.balance IS NULL, c.balance {}",
    "c.transfer_budget IS NULL, c.transfer_budget {}",
    "c.reputation IS NULL, c.reputation {}",
};
// This checks the number of templates, not their order: a new sort must sit at the same index here
// as in ClubSort.
static_assert(std::size(ORDER_TEMPLATES) == CLUB_SORT_NAMES.size());

// Each condition can switch itself off: ?1 and ?2 when NULL, ?3 when 0. ?1 is a JSON array of
// uids, so a list of whatever length binds as one parameter, and an empty array lets no club
// through.
constexpr std::string_view FILTER =
    "(?1 IS NULL OR c.uid IN (SELECT value FROM json_each(?1))) AND (?2 IS NULL OR c.gender = ?2) "
    "AND (?3 = 0 OR c.balance IS NOT NULL)";

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Numbered parameters let the count and the page share one binding; with different filters the
// total would disagree with the rows.
void bind_filters(qv::sqlite::Statement& stmt, const std::optional<std::string>& uids,
                  const ClubQuery& query) {
  stmt.bind(1, uids).bind(2, query.gender).bind(3, int64_t{query.finances_only});
}

Json optional_int(const qv::sqlite::Statement& row, int column) {
  const std::optional<int64_t> value = row.column_int_or_null(column);
  return value ? Json(*value) : Json(nullptr);
}

int64_t required_int(const qv::sqlite::Statement& row, int column) {
  const std::optional<int64_t> value = row.column_int_or_null(column);
  if (!value) throw qv::sqlite::SqliteError(fmt::format("column {} is NULL", column));
  return *value;
}

Json optional_text(const qv::sqlite::Statement& row, int column) {
  const std::optional<std::string_view> value = row.column_text_or_null(column);
  return value ? Json(std::string(*value)) : Json(nullptr);
}

// A real (or whole) number rounded to one decimal, or null.
Json optional_round1(const qv::sqlite::Statement& row, int column) {
  // SQLite types each value rather than the column, so text can turn up in a number column. It is
  // refused here, where column_double alone would convert it.
  switch (row.column_type(column)) {
    case qv::sqlite::ValueType::Null:
      return nullptr;
    case qv::sqlite::ValueType::Integer:
    case qv::sqlite::ValueType::Real:
      return scores::round1(row.column_double(column));
    default:
      throw qv::sqlite::SqliteError(fmt::format("column {} is not a number", column));
  }
}

}  // namespace

Result<Json> list(qv::sqlite::Connection& db, const ClubQuery& query) {
  if (query.limit < 1 || query.limit > 500)
    return AppError::coded(codes::INVALID_QUERY, "Page size must be 1 to 500");
  const std::string order =
      fmt::format(fmt::runtime(ORDER_TEMPLATES[static_cast<size_t>(query.sort)]),
                  query.ascending ? "ASC" : "DESC");
  std::optional<std::string> uids;
  if (query.text) {
    const std::string_view text = trimmed(*query.text);
    // Blank text leaves uids unset, which turns the text filter off instead of searching for
    // nothing.
    if (!text.empty()) uids = query::clubs_matching(db, text);
  }
  const std::string source = has_table(db, "club_squads") ? std::string("club_squads")
                                                          : fmt::format("({})", CLUB_SQUADS_QUERY);
  // The inner join drops a club that has no squad row, from the total as well as from the page.
  const std::string from =
      fmt::format("FROM clubs c JOIN {} s ON s.club_uid = c.uid WHERE {}", source, FILTER);
  return capture([&]() -> Result<Json> {
    qv::sqlite::Statement count = db.prepare(fmt::format("SELECT count(*) {}", from));
    bind_filters(count, uids, query);
    if (!count.step()) throw qv::sqlite::SqliteError("the count gave no row");
    const int64_t total = required_int(count, 0);

    Result<NationNames> nations = nation_names(db);
    if (!nations) return std::move(nations).error();

    // The uid at the end settles equal sort values; without it LIMIT and OFFSET could repeat or
    // skip a club between pages. The limit was checked to be 1 to 500 before it goes into the
    // text.
    qv::sqlite::Statement page = db.prepare(fmt::format(
        "SELECT c.uid, c.name, c.nation_id, c.reputation, c.last_league_position, s.players, "
        "s.average_age, s.strength, s.wage_bill,\n                s.squad_value, s.injured, "
        "c.balance, c.transfer_budget, c.wage_budget, c.league\n         {} ORDER BY {}, c.uid "
        "LIMIT {} OFFSET {}",
        from, order, query.limit, query.offset));
    bind_filters(page, uids, query);
    Json rows = Json::array();
    while (page.step()) {
      const std::optional<std::string_view> uid = page.column_text_or_null(0);
      if (!uid) throw qv::sqlite::SqliteError("a club without its uid");
      const std::optional<int64_t> nation_id = page.column_int_or_null(2);
      Json nation = nullptr;
      if (nation_id)
        if (auto it = nations->find(*nation_id); it != nations->end()) nation = it->second;
      // ordered_json keeps insertion order, so these assignments fix the key order of the reply.
      Json row = Json::object();
      row["uid"] = std::string(*uid);
      row["name"] = optional_text(page, 1);
      row["nation"] = std::move(nation);
      row["league"] = optional_text(page, 14);
      row["reputation"] = optional_int(page, 3);
      row["leaguePosition"] = optional_int(page, 4);
      row["players"] = required_int(page, 5);
      row["averageAge"] = optional_round1(page, 6);
      row["strength"] = optional_round1(page, 7);
      row["wageBill"] = optional_int(page, 8);
      row["squadValue"] = optional_int(page, 9);
      row["injured"] = required_int(page, 10);
      row["balance"] = optional_int(page, 11);
      row["transferBudget"] = optional_int(page, 12);
      row["wageBudget"] = optional_int(page, 13);
      rows.push_back(std::move(row));
    }
    return Json{{"rows", std::move(rows)}, {"total", total}};
  });
}

}  // namespace qv::host::clubs
