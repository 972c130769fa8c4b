/*
 * Keeps lists and their player members in SQLite tables, through statements prepared on the
 * connection passed in, with no state held between calls. Adding or changing players starts with
 * owned_list, so a list id is checked against its career before a row is touched. The database
 * work sits inside capture, which turns a failure there into an error Result, while name and
 * ownership errors return before it. Reading the staff lists first goes through favourites, so
 * that read can insert a row.
 */
#include "host/userdata/lists.hpp"

#include "common/utf8.hpp"
#include "host/core/error_codes.hpp"
#include "host/core/or_null.hpp"
#include "host/core/uuid.hpp"
#include "host/core/white_space.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::userdata {

namespace {

// Favourites first, then the other lists oldest first, same-second lists in
// insertion order.
constexpr std::string_view LIST_ORDER =
    " ORDER BY s.kind = 'favourites' DESC, s.created_at, s.rowid";

}  // namespace

// The limit counts code points, not bytes: 80 accented letters of two bytes each fill 160 bytes
// and still pass. A name of nothing but white space trims to length 0 and is refused.
Result<std::string> list_name(std::string_view name) {
  const std::string_view trimmed = text::trim_white_space(name);
  const size_t length = qv::utf8::length(trimmed);
  if (length < 1 || length > LIST_NAME_MAX)
    return AppError::coded(codes::INVALID_INPUT, std::string(LIST_NAME_MESSAGE));
  // trimmed is a view, so the result is copied into a string that doesn't depend on the caller's
  // buffer.
  return std::string(trimmed);
}

Result<std::string> create_shortlist(qv::sqlite::Connection& catalog, std::string_view career_id,
                                     std::string_view name) {
  // Making the id here lets the function return it without reading the new row back.
  std::string id = random_uuid();
  Result<std::string> trimmed = list_name(name);
  if (!trimmed) return std::move(trimmed).error();
  return capture([&]() -> Result<std::string> {
    // kind isn't among the columns, so the table's default supplies it.
    auto stmt = catalog.prepare("INSERT INTO shortlists (id, career_id, name) VALUES (?1, ?2, ?3)");
    stmt.bind(1, id).bind(2, career_id).bind(3, *trimmed);
    stmt.run();
    return id;
  });
}

Result<int64_t> add_members(qv::sqlite::Connection& catalog, std::string_view career_id,
                            std::string_view list_id, const std::vector<PlayerRef>& members) {
  Result<void> owned = owned_list(catalog, career_id, list_id);
  if (!owned) return std::move(owned).error();
  return capture([&]() -> Result<int64_t> {
    // With no members there is nothing to write, so the call skips the transaction and just
    // counts.
    if (!members.empty()) {
      // If a statement throws before commit, leaving this scope rolls the batch back. insert is
      // declared after batch and so is destroyed before it.
      qv::sqlite::Transaction batch(catalog);
      auto insert = catalog.prepare(
          "INSERT INTO shortlist_members (shortlist_id, player_uid, player_name, unique_id) "
          "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(shortlist_id, player_uid) DO NOTHING");
      // The list id is bound once, because resetting a SQLite statement keeps its bindings; the
      // loop replaces just parameters 2 to 4. If a uid occurs twice in members, the first entry
      // makes the row and the second hits the conflict and does nothing.
      insert.bind(1, list_id);
      for (const PlayerRef& member : members) {
        insert.bind(2, member.uid).bind(3, member.name).bind(4, member.unique_id);
        insert.run();
        // SQLite refuses new bindings on a statement that has run until it is reset, so the next
        // pass depends on this.
        insert.reset();
      }
      batch.commit();
    }
    auto count = catalog.prepare("SELECT count(*) FROM shortlist_members WHERE shortlist_id = ?1");
    count.bind(1, list_id);
    // An aggregate without GROUP BY yields one row even for an empty list, so the result of step
    // needs no check.
    count.step();
    return count.column_int(0);
  });
}

Result<std::optional<int64_t>> set_member(qv::sqlite::Connection& catalog,
                                          std::string_view career_id, std::string_view list_id,
                                          const PlayerRef& player, bool member,
                                          std::optional<int64_t> priority) {
  Result<void> owned = owned_list(catalog, career_id, list_id);
  if (!owned) return std::move(owned).error();
  return capture([&]() -> Result<std::optional<int64_t>> {
    if (member) {
      // A priority of 7 is stored as 3 and -2 as 0. Leaving it out isn't "keep the old one": a
      // member at 2 who is set again without a priority drops to 0.
      const int64_t stored = std::clamp<int64_t>(priority.value_or(0), 0, PRIORITY_MAX);
      // excluded is the row the insert tried to add. When its name is null, coalesce falls back to
      // the name already stored.
      auto upsert = catalog.prepare(
          "INSERT INTO shortlist_members (shortlist_id, player_uid, player_name, unique_id, "
          "priority) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(shortlist_id, player_uid) DO UPDATE "
          "SET priority = excluded.priority, player_name = coalesce(excluded.player_name, "
          "player_name)");
      upsert.bind(1, list_id)
          .bind(2, player.uid)
          .bind(3, player.name)
          .bind(4, player.unique_id)
          .bind(5, stored);
      upsert.run();
      return std::optional<int64_t>(stored);
    }
    // The priority has to be read before the delete, which takes it away with the row. Removing a
    // player who isn't on the list leaves former empty and deletes nothing, without an error.
    auto read = catalog.prepare(
        "SELECT priority FROM shortlist_members WHERE shortlist_id = ?1 AND player_uid = ?2");
    read.bind(1, list_id).bind(2, player.uid);
    std::optional<int64_t> former;
    if (read.step()) former = read.column_opt_int(0);
    auto remove = catalog.prepare(
        "DELETE FROM shortlist_members WHERE shortlist_id = ?1 AND player_uid = ?2");
    remove.bind(1, list_id).bind(2, player.uid);
    remove.run();
    return former;
  });
}

Result<std::vector<ShortlistInfo>> shortlists(qv::sqlite::Connection& catalog,
                                              std::string_view career_id) {
  return capture([&] {
    // Each count is its own subquery because joining both member tables would multiply their rows:
    // 3 players and 2 staff would count as 6.
    auto stmt = catalog.prepare(
        "SELECT s.id, s.name,"
        " (SELECT count(*) FROM shortlist_members m WHERE m.shortlist_id = s.id), s.kind,"
        " (SELECT count(*) FROM staff_list_members t WHERE t.shortlist_id = s.id)"
        " FROM shortlists s WHERE s.career_id = ?1" +
        std::string(LIST_ORDER));
    stmt.bind(1, career_id);
    std::vector<ShortlistInfo> out;
    // The columns are selected in the field order of ShortlistInfo, with kind between the two
    // counts; changing one order means changing the other.
    while (stmt.step())
      out.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_int(2),
                     stmt.column_text(3), stmt.column_int(4)});
    return out;
  });
}

// Reads the whole list and filters it here, since present exists only in memory. The query sets no
// order, so callers can't rely on one.
Result<std::vector<MissingMember>> missing_members(qv::sqlite::Connection& catalog,
                                                   std::string_view list_id,
                                                   const std::unordered_set<std::string>& present) {
  return capture([&] {
    auto stmt = catalog.prepare(
        "SELECT player_uid, player_name FROM shortlist_members WHERE shortlist_id = ?1");
    stmt.bind(1, list_id);
    std::vector<MissingMember> out;
    while (stmt.step()) {
      std::string uid = stmt.column_text(0);
      if (!present.contains(uid)) out.push_back({std::move(uid), stmt.column_opt_text(1)});
    }
    return out;
  });
}

// Looks the list up by kind, not name, so an ordinary list that a user calls "Favourites" isn't
// mistaken for it. The lock held by the caller keeps the lookup and the insert together.
Result<std::string> favourites(qv::sqlite::Connection& catalog, std::string_view career_id) {
  return capture([&] {
    auto find =
        catalog.prepare("SELECT id FROM shortlists WHERE career_id = ?1 AND kind = 'favourites'");
    find.bind(1, career_id);
    if (find.step()) return find.column_text(0);
    std::string id = random_uuid();
    auto insert = catalog.prepare(
        "INSERT INTO shortlists (id, career_id, name, kind) "
        "VALUES (?1, ?2, 'Favourites', 'favourites')");
    insert.bind(1, id).bind(2, career_id);
    insert.run();
    return id;
  });
}

Result<std::vector<StaffListMembership>> staff_lists(qv::sqlite::Connection& catalog,
                                                     std::string_view career_id,
                                                     std::string_view staff_uid) {
  // Only the error matters here; the id is dropped because the query below picks the list up with
  // the others.
  Result<std::string> made = favourites(catalog, career_id);
  if (!made) return std::move(made).error();
  return capture([&] {
    // EXISTS gives 0 or 1 for each list, so lists without this staff member still appear, with
    // member false.
    auto stmt = catalog.prepare(
        "SELECT s.id, s.name, s.kind, EXISTS (SELECT 1 FROM staff_list_members m"
        " WHERE m.shortlist_id = s.id AND m.staff_uid = ?2)"
        " FROM shortlists s WHERE s.career_id = ?1" +
        std::string(LIST_ORDER));
    stmt.bind(1, career_id).bind(2, staff_uid);
    std::vector<StaffListMembership> out;
    while (stmt.step())
      out.push_back(
          {stmt.column_text(0), stmt.column_text(1), stmt.column_text(2), stmt.column_int(3) != 0});
    return out;
  });
}

void to_json(nlohmann::ordered_json& out, const ShortlistInfo& info) {
  out = {{"id", info.id},
         {"name", info.name},
         {"count", info.count},
         {"kind", info.kind},
         {"staffCount", info.staff_count}};
}

void to_json(nlohmann::ordered_json& out, const MissingMember& member) {
  // The name key is written even when no name is stored, so the object keeps the same shape.
  out = {{"uid", member.uid}, {"name", or_null(member.name)}};
}

void to_json(nlohmann::ordered_json& out, const StaffListMembership& membership) {
  out = {{"id", membership.id},
         {"name", membership.name},
         {"kind", membership.kind},
         {"member", membership.member}};
}

}  // namespace qv::host::userdata
