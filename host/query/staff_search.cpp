/*
 * Turns one staff search into SQL and runs it on a snapshot connection. compile fills a StaffSql
 * piece by piece: the role and interest expressions come first, because the conditions and
 * order_of build on them, and a condition with markers pushes its values right after itself.
 * query_in hands the finished pieces to count_sql and page_sql, binds the same values to both
 * statements and turns the result rows into JSON through row_of. list_members works on the catalog
 * instead and has to run beforehand, as its result is an input of compile.
 */
#include "host/query/staff_search.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/base/fragments.hpp"
#include "host/base/json_value.hpp"
#include "host/base/like_pattern.hpp"
#include "host/base/search_key.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/or_null.hpp"
#include "host/core/state.hpp"
#include "host/core/white_space.hpp"
#include "host/models/interest.hpp"
#include "host/models/roles_rounding.hpp"
#include "host/models/staff.hpp"
#include "host/models/staff_interest.hpp"
#include "host/query/search_statements.hpp"
#include "host/query/star_index.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::staff {
namespace {

using qv::sqlite::ValueType;

AppError invalid(std::string message) {
  return AppError::coded(codes::INVALID_QUERY, std::move(message));
}

// Turns the interest level into its condition over the interest expression.
std::optional<std::string> interest_condition(std::string_view level, std::string_view interest) {
  // One bound is inclusive and the other is not: a score of 2 is likely, -1 is only possible and
  // -2 is neither. A NULL score satisfies no comparison, so those staff drop out at either level.
  if (level == "likely") return fmt::format("{} >= 2", interest);
  if (level == "possible") return fmt::format("{} > -2", interest);
  return std::nullopt;
}

// The attribute of STAFF_ATTRIBUTES named `field`, as the table's own text.
std::optional<std::string_view> attribute_named(std::string_view field) {
  const auto found = std::find(STAFF_ATTRIBUTES.begin(), STAFF_ATTRIBUTES.end(), field);
  if (found == STAFF_ATTRIBUTES.end()) return std::nullopt;
  return *found;
}

// The ORDER BY text of the sort, or none when the field is not accepted.
// Values without a key (NULL) come last in either direction.
std::optional<std::string> order_of(qv::sqlite::Connection& db, const StaffSort& sort,
                                    const StaffSql& sql) {
  const std::string_view dir = sort.direction == query::Direction::asc ? "ASC" : "DESC";
  // Second key of the role, interest and attribute sorts, the same in both directions. With ca
  // DESC, staff without an ability end a tie, since SQLite ranks NULL lowest.
  const std::string_view tie = sort.stars ? "name_key ASC" : "ca DESC";
  const std::string_view field = sort.field;
  // Sorts first on whether the key is missing, 0 before 1, and only then on the key in the chosen
  // direction. For age and DESC it gives "age IS NULL, age DESC".
  auto nulls_last = [&](std::string_view key, std::string_view then = {}) {
    return fmt::format("{0} IS NULL, {0} {1}{2}{3}", key, dir, then.empty() ? "" : ", ", then);
  };
  if (field == "ca") {
    if (!sort.stars) return nulls_last("ca");
    const std::string stars = stars::half_stars_sql("ca");
    // The index is built from the same stars expression as the ORDER BY, because SQLite uses an
    // expression index only where the expressions match.
    stars::build_index(
        db, "staff_ca_star_levels",
        fmt::format("CREATE INDEX IF NOT EXISTS staff_ca_star_levels ON staff({} DESC, name_key ASC, "
                    "CAST(uid AS INTEGER) ASC)",
                    stars));
    return nulls_last(stars, "name_key ASC");
  }
  if (field == "age") return nulls_last("age");
  if (field == "wage") return nulls_last("wage");
  // Whether a job is missing is decided by its code, so a row with a code but no job text still
  // sorts among the present ones.
  if (field == "job") return fmt::format("job_code IS NULL, {} {}", job_sql(), dir);
  if (field == "name") return fmt::format("name_key {}", dir);
  // "employed = 0" is 1 for unattached staff and puts them behind the employed, whose own missing
  // club names come next to last.
  if (field == "club")
    return fmt::format("employed = 0, club_name IS NULL, lower(club_name) {}", dir);
  if (field == "role") {
    // The literal "NULL" is what compile leaves when no role was chosen, so there is nothing to
    // sort by.
    if (sql.role_score == "NULL") return std::nullopt;
    if (!sort.stars) return nulls_last(sql.role_score, tie);
    // The score is doubled before it goes into the expression that otherwise takes ca: 60 enters
    // as 120. The parentheses make the doubling apply to the whole score expression.
    return nulls_last(stars::half_stars_sql(fmt::format("({}) * 2", sql.role_score)),
                      "name_key ASC");
  }
  if (field == "interest") {
    if (sql.interest == "NULL") return std::nullopt;
    return nulls_last(sql.interest, tie);
  }
  // An attribute absent from the JSON extracts as NULL and sorts last, while malformed JSON makes
  // SQLite fail the statement.
  if (const std::optional<std::string_view> attribute = attribute_named(field))
    return nulls_last(fmt::format("json_extract(attributes_json, '$.{}')", *attribute), tie);
  return std::nullopt;
}

// One row of the page statement, every typed column strictly.
Json row_of(const qv::sqlite::Statement& rows) {
  // Columns are read by position, so the numbers here have to follow the SELECT list of page_sql.
  auto text = [&](int column) -> Json { return or_null(rows.column_text_or_null(column)); };
  auto integer = [&](int column) -> Json { return or_null(rows.column_int_or_null(column)); };
  Json row = Json::object();
  const std::optional<std::string_view> uid = rows.column_text_or_null(0);
  if (!uid) throw qv::sqlite::SqliteError("a staff row has no uid");
  row["uid"] = *uid;
  row["name"] = text(1);
  row["age"] = integer(2);
  row["nation"] = text(3);
  const std::optional<int64_t> employed = rows.column_int_or_null(4);
  // A NULL employed counts as not employed.
  row["employed"] = employed && *employed != 0;
  row["clubName"] = text(5);
  row["job"] = text(6);
  row["jobCode"] = integer(7);
  row["ca"] = integer(8);
  row["pa"] = integer(9);
  row["wage"] = integer(10);
  row["contractEnd"] = text(11);
  switch (rows.column_type(12)) {
    case ValueType::Null:
      row["roleScore"] = nullptr;
      break;
    case ValueType::Integer:
    case ValueType::Real:
      // The score may be a fraction in SQL but leaves as a whole number.
      row["roleScore"] = scores::to_int64(rows.column_double(12));
      break;
    default:
      throw qv::sqlite::SqliteError("a role score is not a number");
  }
  const std::optional<std::string_view> attributes = rows.column_text_or_null(13);
  std::optional<Json> parsed;
  // Attributes that do not parse become null and the row is kept, unlike a missing uid, which
  // throws.
  if (attributes) parsed = parse_json_value(std::string(*attributes));
  row["attributes"] = parsed ? std::move(*parsed) : Json(nullptr);
  const std::optional<int64_t> score = rows.column_int_or_null(14);
  row["interest"] = score ? Json(interest::level(static_cast<int32_t>(*score))) : Json(nullptr);
  return row;
}

}  // namespace

std::string count_sql(const StaffSql& sql) {
  return fmt::format("SELECT count(*) FROM staff WHERE {}", sql.where);
}

std::string page_sql(const StaffSql& sql, uint32_t limit, uint32_t offset) {
  // The only "?" markers are those of the where, which is why the values bound to the count also
  // fit here. The ORDER BY comes from order_of and holds none.
  return fmt::format(
      "SELECT uid, name, age, nation, employed, club_name, {}, job_code, ca, pa, wage, "
      "contract_end, {}, attributes_json, {} FROM staff WHERE {} ORDER BY {}, "
      "CAST(uid AS INTEGER) LIMIT {} OFFSET {}",
      job_sql(), sql.role_score, sql.interest, sql.where, sql.order_by, limit, offset);
}

Result<StaffSql> compile(qv::sqlite::Connection& db, const StaffQuery& query,
                         const std::optional<std::string>& game_date,
                         const std::optional<std::string>& list_members) {
  const StaffFilters& f = query.filters;
  if (query.limit < 1 || query.limit > 500) return invalid("Page size must be 1 to 500");

  StaffSql sql;
  // "NULL" serves twice: as a valid column of the page statement and as the sign for order_of that
  // no role was chosen.
  sql.role_score = "NULL";
  if (f.role) {
    const StaffRole* role = by_id(*f.role);
    if (!role) return unknown_role(*f.role);
    sql.role_score = score_sql(*role);
  }

  std::vector<std::string> conditions;
  sql.interest = "NULL";
  if (!f.interest_club_uid) {
    // Without a club the level itself is not looked at, so even an unknown one gets this refusal.
    if (f.interest_min) return invalid("Interest needs your club");
  } else {
    Result<staff_interest::Club> club = staff_interest::club(db, *f.interest_club_uid);
    if (!club) return std::move(club).error();
    // The function belongs to this connection and has to exist before a statement naming it is
    // prepared, or the prepare fails.
    Result<void> registered = staff_interest::register_function(db, std::move(*club), game_date);
    if (!registered) return std::move(registered).error();
    sql.interest = fmt::format("vm_staff_interest({})", staff_interest::STAFF_INTEREST_COLUMNS);
    if (f.interest_min) {
      std::optional<std::string> condition = interest_condition(*f.interest_min, sql.interest);
      if (!condition) return invalid(fmt::format("Unknown interest level {}", *f.interest_min));
      conditions.push_back(std::move(*condition));
    }
  }

  if (f.text) {
    const std::string_view trimmed = text::trim_white_space(*f.text);
    // Text of nothing but white space is no filter at all.
    if (!trimmed.empty()) {
      const std::string pattern = query::like_contains(query::search_key(trimmed));
      // Three markers take three values in this order: the pattern for the name, the pattern again
      // for the club name, and a JSON array of club uids. The outer parentheses keep the ORs
      // together once the conditions are joined with AND.
      conditions.emplace_back(
          "(name_key LIKE ? ESCAPE '\\' OR lower(club_name) LIKE ? ESCAPE '\\' OR club_uid IN "
          "(SELECT value FROM json_each(?)))");
      sql.values.emplace_back(pattern);
      sql.values.emplace_back(pattern);
      sql.values.emplace_back(query::clubs_matching(db, trimmed));
    }
  }
  if (f.availability == Availability::employed) conditions.emplace_back("employed = 1");
  if (f.availability == Availability::unattached) conditions.emplace_back("employed = 0");
  if (f.list_id) {
    conditions.emplace_back("uid IN (SELECT value FROM json_each(?))");
    // If no members were passed, the empty array matches nobody rather than everybody.
    sql.values.emplace_back(list_members.value_or("[]"));
  }
  if (f.exclude_club_uid) {
    // NULL <> ? is NULL, not true, so staff without a club would vanish from the result without
    // the first half.
    conditions.emplace_back("(club_uid IS NULL OR club_uid <> ?)");
    sql.values.emplace_back(*f.exclude_club_uid);
  }
  if (f.job_code) {
    conditions.emplace_back("job_code = ?");
    sql.values.emplace_back(*f.job_code);
  }
  if (f.role_min) {
    // Without a role the score is NULL, and comparing it would silently match nobody.
    if (!f.role) return invalid("Choose a role before setting a minimum score");
    conditions.push_back(fmt::format("{} >= ?", sql.role_score));
    sql.values.emplace_back(int64_t{*f.role_min});
  }
  // The bounds are inclusive, and a row with a NULL age or ca fails any bound set on it. An
  // age_min above age_max is no error, just an empty result.
  const std::pair<const std::optional<uint32_t>*, std::string_view> bounds[] = {
      {&f.age_min, "age >= ?"}, {&f.age_max, "age <= ?"}, {&f.ca_min, "ca >= ?"}};
  for (const auto& [bound, condition] : bounds) {
    if (!*bound) continue;
    conditions.emplace_back(condition);
    sql.values.emplace_back(int64_t{**bound});
  }
  sql.where = conditions.empty() ? "1" : fmt::format("{}", fmt::join(conditions, " AND "));

  // Comes last so that a star index is only built for a query that has passed the other checks.
  std::optional<std::string> order = order_of(db, query.sort, sql);
  if (!order) return invalid(fmt::format("Cannot sort staff by {}", query.sort.field));
  sql.order_by = std::move(*order);
  return sql;
}

Result<Json> query_in(qv::sqlite::Connection& db, const StaffQuery& query,
                      const std::optional<std::string>& game_date,
                      const std::optional<std::string>& list_members) {
  Result<StaffSql> sql = compile(db, query, game_date, list_members);
  if (!sql) return std::move(sql).error();
  // SqliteError thrown while preparing, stepping or in row_of is turned into the returned error by
  // capture.
  return capture([&]() -> Result<Json> {
    qv::sqlite::Statement count = db.prepare(count_sql(*sql));
    query::bind_values(count, sql->values);
    count.step();
    // Counts the whole search, not the page, so an offset past the end still reports the full
    // total beside empty rows.
    const int64_t total = count.column_int(0);

    qv::sqlite::Statement rows = db.prepare(page_sql(*sql, query.limit, query.offset));
    query::bind_values(rows, sql->values);
    Json list = Json::array();
    while (rows.step()) list.push_back(row_of(rows));
    Json page = Json::object();
    page["rows"] = std::move(list);
    page["total"] = total;
    page["offset"] = query.offset;
    return page;
  });
}

Result<std::string> list_members(AppState& state, const std::string& list_id) {
  Result<std::string> career = userdata::active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  // Ownership is checked and the members are read under the same lock, so the list cannot change
  // hands between the two steps.
  Result<void> owned = userdata::owned_list(*catalog, *career, list_id);
  if (!owned) return std::move(owned).error();
  return userdata::uid_array(
      *catalog, "SELECT staff_uid FROM staff_list_members WHERE shortlist_id = ?1", list_id);
}

}  // namespace qv::host::staff
