/*
 * Moves snapshot records between the importer's JSON summary, the snapshots table and the page's
 * JSON. On the way in, insert takes each summary value through a typed getter, so a wrong type
 * becomes NULL instead of failing the import. On the way out, both lookups go through find_one and
 * row_to_info, which reads columns by name and works out known_build and stale afresh. SQLite's
 * exceptions are turned into error results by capture, and the functions that run several
 * statements rely on the caller's lock to see the same rows throughout.
 */
#include "host/catalog/snapshots.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "host/base/first_column_texts.hpp"
#include "host/base/json_value.hpp"
#include "host/catalog/catalog.hpp"
#include "host/core/or_null.hpp"

namespace qv::host::catalog {

namespace {

using Json = nlohmann::ordered_json;

// The pointer leads into `summary` and is good only while that lives unchanged. A key whose value
// is JSON null is still found, so callers must check the type as well.
const Json* member(const Json& summary, std::string_view key) {
  if (!summary.is_object()) return nullptr;
  auto it = summary.find(key);
  return it == summary.end() ? nullptr : &*it;
}

std::optional<std::string> text_at(const Json& summary, std::string_view key) {
  const Json* v = member(summary, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<int64_t> integer_at(const Json& summary, std::string_view key) {
  const Json* v = member(summary, key);
  if (!v) return std::nullopt;
  // The unsigned case must come first, because is_number_integer is also true for unsigned
  // numbers, and reading 9223372036854775808 as int64_t would turn it negative. That value gives
  // nothing here, while 9223372036854775807 still fits.
  if (v->is_number_unsigned()) {
    const auto n = v->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return std::nullopt;  // reals (812.0 included), texts, anything else
}

// Keeps three states apart for the column: 1, 0 and NULL when the importer gave no boolean.
std::optional<int64_t> flag_at(const Json& summary, std::string_view key) {
  const Json* v = member(summary, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>() ? 1 : 0;
}

// Compact JSON text of the value; a missing key is the text "null", as is a
// summary that is not an object.
std::string json_text_at(const Json& summary, std::string_view key) {
  const Json* v = member(summary, key);
  if (!v) return "null";
  // The replace handler puts a substitute character in place of invalid UTF-8. With the default
  // handler dump would throw on such text and the whole insert would be lost.
  return v->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Column positions by name, so a row reads the same whatever the select's order.
class Columns {
 public:
  // Keeps a reference to the statement, so it must not outlive it, and the getters read whichever
  // row the statement is on. emplace keeps the first position if a name occurs twice.
  explicit Columns(const qv::sqlite::Statement& row) : row_(row) {
    for (int i = 0; i < row.column_count(); ++i) index_.emplace(row.column_name(i), i);
  }

  std::optional<int> find(const std::string& name) const {
    auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }

  // Missing from the select and NULL read the same: nothing.
  std::optional<std::string> opt_text(const std::string& name) const {
    auto i = find(name);
    return i ? row_.column_opt_text(*i) : std::nullopt;
  }
  std::optional<int64_t> opt_int(const std::string& name) const {
    auto i = find(name);
    return i ? row_.column_opt_int(*i) : std::nullopt;
  }
  // For columns a row cannot do without. The throw is meant for the capture around row_to_info,
  // which makes an error of it.
  std::string text(const std::string& name) const {
    auto value = opt_text(name);
    if (!value) throw qv::sqlite::SqliteError("snapshots row without " + name);
    return std::move(*value);
  }
  int64_t integer(const std::string& name) const {
    auto value = opt_int(name);
    if (!value) throw qv::sqlite::SqliteError("snapshots row without " + name);
    return *value;
  }

 private:
  const qv::sqlite::Statement& row_;
  std::map<std::string, int, std::less<>> index_;
};

// A NULL column gives nothing, but the stored text "null" parses to a JSON null value, which the
// caller has to treat separately.
std::optional<Json> parse_column(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return parse_json_value(std::move(*text));
}

std::vector<std::string> warnings_of(std::optional<std::string> text) {
  std::vector<std::string> warnings;
  auto parsed = parse_column(std::move(text));
  if (!parsed || !parsed->is_array()) return warnings;
  for (const Json& w : *parsed) {
    // One entry that is not text discards the whole list: ["a", 3] reads as empty, not as "a"
    // alone.
    if (!w.is_string()) return {};
    warnings.push_back(w.get<std::string>());
  }
  return warnings;
}

Result<std::optional<SnapshotInfo>> find_one(qv::sqlite::Connection& db, std::string_view sql,
                                             std::string_view key) {
  return capture([&]() -> Result<std::optional<SnapshotInfo>> {
    auto stmt = db.prepare(sql);
    stmt.bind(1, key);
    // No match is a success holding nothing, so callers can tell it apart from a failed query.
    if (!stmt.step()) return std::optional<SnapshotInfo>();
    // Must be read while stmt is still on its row; SnapshotInfo holds its own strings, so it can
    // leave the lambda after the statement ends.
    Result<SnapshotInfo> info = row_to_info(stmt);
    if (!info) return std::move(info).error();
    return std::optional<SnapshotInfo>(std::move(*info));
  });
}

}  // namespace

Result<void> insert(qv::sqlite::Connection& db, const NewSnapshot& row) {
  return capture([&] {
    const Json& s = row.summary;
    // imported_at, career_id and history_recorded are not listed, so a new row takes what the
    // schema gives them. The placeholders are numbered, so the column list, the VALUES list and
    // the binds below must be changed together.
    auto stmt = db.prepare(
        "INSERT INTO snapshots (id, file, source_name, source_sha256, source_size, game_date, "
        "build, known_build, manager_json, players, clubs, warnings_json, importer_version, "
        "schema_version, source_path, source_mtime_ns) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    stmt.bind(1, row.id)
        .bind(2, row.file)
        .bind(3, row.source_name)
        .bind(4, row.source_sha256)
        .bind(5, row.source_size)
        .bind(6, text_at(s, "game_date"))
        .bind(7, text_at(s, "build"))
        .bind(8, flag_at(s, "known_build"))
        .bind(9, json_text_at(s, "manager"))
        .bind(10, integer_at(s, "players"))
        .bind(11, integer_at(s, "clubs"))
        .bind(12, json_text_at(s, "warnings"))
        .bind(13, text_at(s, "importer_version"))
        .bind(14, integer_at(s, "schema_version"))
        .bind(15, row.source_path)
        .bind(16, row.source_mtime_ns);
    stmt.run();
  });
}

Result<std::optional<SnapshotInfo>> find_by_hash(qv::sqlite::Connection& db,
                                                 std::string_view sha256) {
  return find_one(db, "SELECT * FROM snapshots WHERE source_sha256 = ?1", sha256);
}

Result<std::optional<SnapshotInfo>> find_by_id(qv::sqlite::Connection& db, std::string_view id) {
  return find_one(db, "SELECT * FROM snapshots WHERE id = ?1", id);
}

// An id without a row updates nothing and is no error. The hash and file stay as they are, since
// only the place where the same content was seen has changed.
Result<void> touch_source(qv::sqlite::Connection& db, std::string_view id,
                          std::string_view source_path, int64_t mtime_ns, int64_t size) {
  return capture([&] {
    auto stmt = db.prepare(
        "UPDATE snapshots SET source_path = ?2, source_mtime_ns = ?3, source_size = ?4 "
        "WHERE id = ?1");
    stmt.bind(1, id).bind(2, source_path).bind(3, mtime_ns).bind(4, size);
    stmt.run();
  });
}

Result<void> remove(qv::sqlite::Connection& db, std::string_view id) {
  return capture([&] {
    auto stmt = db.prepare("DELETE FROM snapshots WHERE id = ?1");
    stmt.bind(1, id);
    stmt.run();
  });
}

Result<std::optional<std::string>> previous_of_career(qv::sqlite::Connection& db,
                                                      std::string_view id) {
  return capture([&]() -> std::optional<std::string> {
    // A row without a career makes the subquery NULL, and comparing with NULL is never true, so
    // unassigned snapshots are not taken for one shared career. rowid settles equal import times
    // in favour of the later insert.
    auto stmt = db.prepare(
        "SELECT file FROM snapshots WHERE id <> ?1 "
        "AND career_id = (SELECT career_id FROM snapshots WHERE id = ?1) "
        "ORDER BY imported_at DESC, rowid DESC LIMIT 1");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    return stmt.column_text(0);
  });
}

Result<SnapshotInfo> row_to_info(const qv::sqlite::Statement& row) {
  return capture([&] {
    // Scans the column names once for this row. The required fields come first and throw when
    // NULL; the optional ones after them read NULL as nothing.
    const Columns c(row);
    SnapshotInfo info;
    info.id = c.text("id");
    info.file = c.text("file");
    info.source_name = c.text("source_name");
    info.source_sha256 = c.text("source_sha256");
    info.imported_at = c.text("imported_at");
    info.source_size = c.integer("source_size");

    info.game_date = c.opt_text("game_date");
    info.build = c.opt_text("build");
    info.source_path = c.opt_text("source_path");
    info.career_id = c.opt_text("career_id");
    info.players = c.opt_int("players");
    info.clubs = c.opt_int("clubs");
    info.schema_version = c.opt_int("schema_version");
    info.source_mtime_ns = c.opt_int("source_mtime_ns");

    std::optional<bool> stored;
    // An integer column stands for the boolean: NULL leaves `stored` empty, 0 is false and any
    // other number is true.
    if (auto known = c.opt_int("known_build")) stored = *known != 0;
    info.known_build = build_is_known(info.build, stored);

    info.manager = parse_column(c.opt_text("manager_json"));
    // insert stores the text "null" for a summary without a manager. Resetting it here gives a
    // NULL column and a stored "null" the same meaning, no manager.
    if (info.manager && info.manager->is_null()) info.manager.reset();
    info.warnings = warnings_of(c.opt_text("warnings_json"));
    // Worked out at each read and not stored, so a change of the current schema version takes
    // effect on existing rows without an update.
    info.stale = is_stale(info.schema_version);
    return info;
  });
}

// The list can only raise the answer to true. A build among KNOWN_BUILDS that was stored as false
// now reads true, while an unlisted build keeps its stored true, false or nothing.
std::optional<bool> build_is_known(const std::optional<std::string>& build,
                                   std::optional<bool> stored) {
  if (build && std::find(KNOWN_BUILDS.begin(), KNOWN_BUILDS.end(), *build) != KNOWN_BUILDS.end())
    return true;
  return stored;
}

Result<std::vector<std::string>> prune(qv::sqlite::Connection& db, std::string_view source_path,
                                       uint32_t kept) {
  // Read before anything is deleted: if the active id cannot be had, nothing is pruned, because
  // the snapshot in use could not be spared.
  Result<std::optional<std::string>> active = active_id(db);
  if (!active) return std::move(active).error();
  // The save's snapshots past the newest `kept`, oldest last; the active one
  // counts among them but is never pruned.
  constexpr std::string_view BEYOND_KEPT =
      "FROM (SELECT id, file, row_number() OVER (ORDER BY imported_at DESC, rowid DESC) AS n "
      "FROM snapshots WHERE source_path = ?1) WHERE n > ?2 AND id IS NOT ?3";
  const auto bind = [&](qv::sqlite::Statement& stmt) {
    stmt.bind(1, source_path);
    stmt.bind(2, static_cast<int64_t>(kept));
    // With no active snapshot ?3 stays unbound and so NULL, and `id IS NOT NULL` holds for the
    // rows. Written as `id <> ?3` the test would be NULL and nothing would ever be pruned.
    if (*active) stmt.bind(3, **active);
  };
  // The names must be collected before the delete, since afterwards no row is left to tell which
  // files belong to it. Both statements share one condition, so they pick the same rows as long as
  // nothing changes the table between them.
  Result<std::vector<std::string>> files = capture([&] {
    auto stmt = db.prepare("SELECT file " + std::string(BEYOND_KEPT) + " ORDER BY n");
    bind(stmt);
    return first_column_texts(stmt);
  });
  if (!files) return files;
  Result<void> removed = capture([&] {
    auto stmt = db.prepare("DELETE FROM snapshots WHERE id IN (SELECT id " +
                           std::string(BEYOND_KEPT) + ")");
    bind(stmt);
    stmt.run();
  });
  if (!removed) return std::move(removed).error();
  return files;
}

void to_json(nlohmann::ordered_json& out, const SnapshotInfo& info) {
  // Starts from a fresh object, so earlier content of `out` is dropped. The ordered JSON type
  // keeps keys as they are inserted, so the order of these lines is the order the page receives.
  out = Json::object();
  out["id"] = info.id;
  out["sourceName"] = info.source_name;
  out["sourceSha256"] = info.source_sha256;
  out["gameDate"] = or_null(info.game_date);
  out["build"] = or_null(info.build);
  out["knownBuild"] = or_null(info.known_build);
  // The manager is nested as the JSON it was parsed to, not as a text holding JSON.
  out["manager"] = info.manager ? *info.manager : Json(nullptr);
  out["players"] = or_null(info.players);
  out["clubs"] = or_null(info.clubs);
  out["warnings"] = info.warnings;
  out["importedAt"] = info.imported_at;
  out["schemaVersion"] = or_null(info.schema_version);
  out["stale"] = info.stale;
  out["careerId"] = or_null(info.career_id);
}

nlohmann::ordered_json to_json(const SnapshotInfo& info) {
  Json out;
  to_json(out, info);
  return out;
}

}  // namespace qv::host::catalog
