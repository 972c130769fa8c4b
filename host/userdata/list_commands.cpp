// The list, staff-list, note and saved-search commands of UserDataCommands.
// Order in each: the active career (which takes and releases the catalog
// lock itself), then any read of the active snapshot, released before the
// catalog lock is taken for the command's own statements.
#include <unordered_set>

#include "common/utf8.hpp"
#include "host/core/or_null.hpp"
#include "host/core/state.hpp"
#include "host/core/uuid.hpp"
#include "host/core/white_space.hpp"
#include "host/userdata/commands.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::userdata {

namespace {

template <class T>
Json json_array(const std::vector<T>& rows) {
  // Begins as an array, so that no rows are sent as [] and not as the null a default Json would
  // be.
  Json out = Json::array();
  for (const T& row : rows) out.push_back(Json(row));
  return out;
}

// Runs `sql` with the texts bound as ?1, ?2, ... under the catalog lock.
Result<void> run_statement(AppState& state, std::string_view sql,
                           std::initializer_list<std::optional<std::string_view>> values) {
  // The lock is taken here and held until the statement has run, so callers come without holding
  // the catalog.
  auto catalog = state.catalog.lock();
  return capture([&] {
    auto stmt = catalog->prepare(sql);
    int index = 1;
    // An empty optional is bound as NULL; set_player_note relies on this for a player whose name
    // is not known.
    for (const std::optional<std::string_view>& value : values) stmt.bind(index++, value);
    stmt.run();
  });
}

// Gives commands that have nothing to report their reply, a JSON null, and passes an error on.
CommandResult null_or_error(Result<void> done) {
  if (!done) return std::move(done).error();
  return Json(nullptr);
}

}  // namespace

// The uid asked for is put into the reference whatever the look-up filled in, so the catalog rows
// are keyed by exactly what the caller sent.
Result<PlayerRef> UserDataCommands::player(AppState& state, const std::string& uid) const {
  Result<PlayerRef> found = lookups_.player(state, uid);
  if (found) found->uid = uid;
  return found;
}

CommandResult UserDataCommands::list_shortlists(AppState& state) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  Result<std::vector<ShortlistInfo>> lists = shortlists(*catalog, *career);
  if (!lists) return std::move(lists).error();
  return json_array(*lists);
}

CommandResult UserDataCommands::create_shortlist(AppState& state, const std::string& name) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  // The namespace is spelled out because inside this method the bare name would find the method
  // itself.
  Result<std::string> id = userdata::create_shortlist(*catalog, *career, name);
  if (!id) return std::move(id).error();
  return Json(*id);
}

CommandResult UserDataCommands::rename_shortlist(AppState& state, const std::string& id,
                                                 const std::string& name) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  // Ownership comes before the name, so a list of another career is answered with NOT_FOUND even
  // if the new name is empty. The UPDATE goes by id alone and depends on this check, made under
  // the same hold of the lock.
  Result<void> owned = owned_list(*catalog, *career, id);
  if (!owned) return std::move(owned).error();
  Result<std::string> trimmed = list_name(name);
  if (!trimmed) return std::move(trimmed).error();
  return null_or_error(capture([&] {
    auto stmt = catalog->prepare("UPDATE shortlists SET name = ?2 WHERE id = ?1");
    stmt.bind(1, id).bind(2, *trimmed);
    stmt.run();
  }));
}

CommandResult UserDataCommands::delete_shortlist(AppState& state, const std::string& id) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  // The DELETE names no career; this check is what keeps another career's list from being removed.
  // The favourites list may be deleted as well, and toggle_favourite then starts a new one.
  Result<void> owned = owned_list(*catalog, *career, id);
  if (!owned) return std::move(owned).error();
  // The list's player and staff members go with it (foreign keys cascade).
  return null_or_error(capture([&] {
    auto stmt = catalog->prepare("DELETE FROM shortlists WHERE id = ?1");
    stmt.bind(1, id);
    stmt.run();
  }));
}

// The reply is what set_member reports: on adding, the priority as stored, so 7 comes back as 3;
// on removal, the priority the member had, or null if the player was not on the list.
CommandResult UserDataCommands::set_shortlist_member(AppState& state, const std::string& list_id,
                                                     const std::string& uid, bool member,
                                                     std::optional<int64_t> priority) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  // Looked up for a removal too, so a failing look-up ends the command before the catalog is
  // touched.
  Result<PlayerRef> ref = player(state, uid);
  if (!ref) return std::move(ref).error();
  auto catalog = state.catalog.lock();
  Result<std::optional<int64_t>> stored =
      set_member(*catalog, *career, list_id, *ref, member, priority);
  if (!stored) return std::move(stored).error();
  return or_null(*stored);
}

CommandResult UserDataCommands::toggle_favourite(AppState& state, const std::string& uid) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  Result<PlayerRef> ref = player(state, uid);
  if (!ref) return std::move(ref).error();
  auto catalog = state.catalog.lock();
  // Gives the career's favourites list and creates it when there is none, so the first toggle in a
  // career also adds a list.
  Result<std::string> list = favourites(*catalog, *career);
  if (!list) return std::move(list).error();
  // The look and the write below share one hold of the lock. Were it released in between, two
  // toggles of the same player could both see him absent and both add him.
  Result<bool> present = capture([&] {
    auto stmt = catalog->prepare(
        "SELECT 1 FROM shortlist_members WHERE shortlist_id = ?1 AND player_uid = ?2");
    stmt.bind(1, *list).bind(2, uid);
    return stmt.step();
  });
  if (!present) return std::move(present).error();
  Result<std::optional<int64_t>> set =
      set_member(*catalog, *career, *list, *ref, !*present, std::nullopt);
  if (!set) return std::move(set).error();
  // The new state, derived from the earlier look: a player who was absent has just been added, so
  // the reply is true.
  return Json(!*present);
}

CommandResult UserDataCommands::shortlist_missing(AppState& state, const std::string& list_id) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  // The uids are copied out while the snapshot is held, because the comparison with the list's
  // members needs the catalog and the two are not held together. The set makes each later look-up
  // cheap.
  Result<std::unordered_set<std::string>> present =
      state.with_active([](ActiveSnapshot& active) {
        std::unordered_set<std::string> uids;
        auto stmt = active.connection.prepare("SELECT uid FROM players");
        while (stmt.step()) uids.insert(stmt.column_text(0));
        return uids;
      });
  if (!present) return std::move(present).error();
  auto catalog = state.catalog.lock();
  Result<std::vector<ShortlistInfo>> lists = shortlists(*catalog, *career);
  if (!lists) return std::move(lists).error();
  // The lists were read for this career, so an id that is not among them is either deleted or
  // another career's; both get the same reply.
  const bool ours = std::ranges::any_of(
      *lists, [&](const ShortlistInfo& list) { return list.id == list_id; });
  if (!ours) return AppError::coded(codes::NOT_FOUND, std::string(NOT_IN_CAREER_MESSAGE));
  Result<std::vector<MissingMember>> missing = missing_members(*catalog, list_id, *present);
  if (!missing) return std::move(missing).error();
  return json_array(*missing);
}

// Not a pure read: a career without a favourites list gets one here, and it stays, so
// list_shortlists shows it afterwards under the same id.
CommandResult UserDataCommands::staff_lists(AppState& state, const std::string& uid) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  Result<std::vector<StaffListMembership>> lists = userdata::staff_lists(*catalog, *career, uid);
  if (!lists) return std::move(lists).error();
  return json_array(*lists);
}

CommandResult UserDataCommands::set_staff_member(AppState& state, const std::string& list_id,
                                                 const std::string& uid, bool member) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  // Only reaching the snapshot can fail the command: a failing query, or no
  // such staff member, gives no name.
  Result<std::optional<std::string>> name =
      state.with_active([&](ActiveSnapshot& active) -> std::optional<std::string> {
        Result<std::optional<std::string>> found = capture([&] {
          auto stmt = active.connection.prepare("SELECT name FROM staff WHERE uid = ?1");
          stmt.bind(1, uid);
          // No row and a row without a name both end as an empty name, which the insert below
          // binds as NULL.
          return stmt.step() ? stmt.column_opt_text(0) : std::nullopt;
        });
        return found ? *found : std::nullopt;
      });
  // This error wins over an unknown list, since ownership is checked further down. It applies to a
  // removal too, although that needs no name.
  if (!name) return std::move(name).error();
  auto catalog = state.catalog.lock();
  Result<void> owned = owned_list(*catalog, *career, list_id);
  if (!owned) return std::move(owned).error();
  return null_or_error(capture([&] {
    // Adding is repeatable: a second insert for the same list and uid updates the one row. A new
    // name replaces the stored one, but NULL falls through coalesce, so a save without the staff
    // member leaves 'Dee Dunn' in place.
    auto stmt = catalog->prepare(
        member ? "INSERT INTO staff_list_members (shortlist_id, staff_uid, staff_name) VALUES "
                 "(?1, ?2, ?3) ON CONFLICT(shortlist_id, staff_uid) DO UPDATE SET staff_name = "
                 "coalesce(excluded.staff_name, staff_name)"
               : "DELETE FROM staff_list_members WHERE shortlist_id = ?1 AND staff_uid = ?2");
    stmt.bind(1, list_id).bind(2, uid);
    // The DELETE has just two parameters, and SQLite refuses to bind an index beyond the last one.
    if (member) stmt.bind(3, *name);
    stmt.run();
  }));
}

CommandResult UserDataCommands::player_user_data(AppState& state, const std::string& uid) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  return capture([&]() -> Json {
    // The player's uid is tested in the join and not in WHERE, where it would drop the lists he is
    // not on. The comparison with 'favourites' gives 1 or 0, so descending puts that list first;
    // rowid settles equal creation times.
    auto lists = catalog->prepare(
        "SELECT s.id, s.name, m.priority, s.kind FROM shortlists s"
        " LEFT JOIN shortlist_members m ON m.shortlist_id = s.id AND m.player_uid = ?2"
        " WHERE s.career_id = ?1"
        " ORDER BY s.kind = 'favourites' DESC, s.created_at, s.rowid");
    lists.bind(1, *career).bind(2, uid);
    Json memberships = Json::array();
    while (lists.step()) {
      // A list without the player has no joined row and hence a NULL priority, which is how
      // membership is told. Priority 0 is a value and still means member.
      const std::optional<int64_t> priority = lists.column_opt_int(2);
      memberships.push_back({{"id", lists.column_text(0)},
                             {"name", lists.column_text(1)},
                             {"member", priority.has_value()},
                             {"priority", or_null(priority)},
                             {"kind", lists.column_text(3)}});
    }
    auto note = catalog->prepare(
        "SELECT note, updated_at FROM player_notes WHERE career_id = ?1 AND player_uid = ?2");
    note.bind(1, *career).bind(2, uid);
    // The step also fetches the row, so the columns may be read just when it returned true;
    // otherwise both note fields become null.
    const bool noted = note.step();
    return Json{{"lists", std::move(memberships)},
                {"note", noted ? Json(note.column_text(0)) : Json(nullptr)},
                {"noteUpdated", noted ? Json(note.column_text(1)) : Json(nullptr)}};
  });
}

// Works in a fixed order: career, player, length, then delete or write, so an earlier error hides
// a later one. Length is counted in code points: 20,000 times é passes although it takes 40,000
// bytes. A first insert leaves updated_at to the table's default; the update branch has to set it
// itself, because a default does not apply there.
CommandResult UserDataCommands::set_player_note(AppState& state, const std::string& uid,
                                                const std::string& note) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  Result<PlayerRef> ref = player(state, uid);
  if (!ref) return std::move(ref).error();
  // The limit counts the note as received: white space the trim would drop
  // still counts.
  if (qv::utf8::length(note) > NOTE_MAX)
    return AppError::coded(codes::INVALID_INPUT, std::string(NOTE_LIMIT_MESSAGE));
  // A blank note means removal. Deleting where nothing is stored affects no row and still replies
  // null.
  if (text::trim_white_space(note).empty())
    return null_or_error(run_statement(
        state, "DELETE FROM player_notes WHERE career_id = ?1 AND player_uid = ?2", {*career, uid}));
  // Stored as typed, untrimmed; a missing name keeps the one recorded earlier.
  return null_or_error(run_statement(
      state,
      "INSERT INTO player_notes (career_id, player_uid, player_name, note) VALUES (?1, ?2, ?3, ?4)"
      " ON CONFLICT(career_id, player_uid) DO UPDATE SET note = excluded.note,"
      " player_name = coalesce(excluded.player_name, player_name),"
      " updated_at = strftime('%Y-%m-%dT%H:%M:%SZ','now')",
      {*career, uid, ref->name, note}));
}

CommandResult UserDataCommands::list_saved_searches(AppState& state) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  auto catalog = state.catalog.lock();
  return capture([&] {
    // SQLite's own lower folds ASCII letters only, so 'Émile' comes after 'Zed'. 'beta' and 'Beta'
    // compare equal, and their order is left open.
    auto stmt = catalog->prepare(
        "SELECT id, name, query_json FROM saved_searches WHERE career_id = ?1 ORDER BY lower(name)");
    stmt.bind(1, *career);
    Json out = Json::array();
    while (stmt.step()) {
      // Parsed without exceptions: unreadable text gives a discarded value, which the next line
      // turns into null. One broken row then costs its own query and not the whole list.
      Json query = Json::parse(stmt.column_text(2), nullptr, false);
      if (query.is_discarded()) query = nullptr;
      out.push_back(
          {{"id", stmt.column_text(0)}, {"name", stmt.column_text(1)}, {"query", std::move(query)}});
    }
    return out;
  });
}

// The query is written out and read back as nlohmann::json, whose objects keep their keys sorted,
// so two queries that differ just in key order are stored as the same text. The replace handler
// swaps invalid UTF-8 for a replacement character where the default would throw.
CommandResult UserDataCommands::save_search(AppState& state, const std::string& name,
                                            const Json& query) {
  // The filters are checked before anything else, with or without a save.
  const Json filters =
      query.is_object() && query.contains("filters") ? query["filters"] : Json(nullptr);
  // A query that is no object, or has no filters, arrives here as null and is refused in the same
  // way as filters of the wrong type.
  if (!lookups_.filters_readable(filters))
    return AppError::coded(codes::INVALID_QUERY, std::string(UNSAVED_FILTERS_MESSAGE));
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  const std::string id = random_uuid();
  Result<std::string> trimmed = list_name(name);
  if (!trimmed) return std::move(trimmed).error();
  // Stored with every object's members in ascending byte order of their keys.
  const std::string text =
      nlohmann::json::parse(query.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
          .dump(-1, ' ', false,
                                               nlohmann::json::error_handler_t::replace);
  Result<void> saved = run_statement(
      state, "INSERT INTO saved_searches (id, career_id, name, query_json) VALUES (?1, ?2, ?3, ?4)",
      {id, *career, *trimmed, text});
  if (!saved) return std::move(saved).error();
  return Json(id);
}

// The career in the WHERE clause takes the place of an ownership check: an unknown id and another
// career's id both delete nothing, and the reply is null either way.
CommandResult UserDataCommands::delete_saved_search(AppState& state, const std::string& id) {
  Result<std::string> career = active_career(state);
  if (!career) return std::move(career).error();
  return null_or_error(run_statement(
      state, "DELETE FROM saved_searches WHERE id = ?1 AND career_id = ?2", {id, *career}));
}

}  // namespace qv::host::userdata
