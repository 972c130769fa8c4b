#include "host/userdata/assign.hpp"

#include <optional>
#include <vector>

#include "host/core/connection.hpp"
#include "host/core/uuid.hpp"

namespace qv::host::userdata {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::optional<std::string> text_member(const Json& summary, const char* object, const char* key) {
  if (!summary.is_object()) return std::nullopt;
  auto outer = summary.find(object);
  if (outer == summary.end() || !outer->is_object()) return std::nullopt;
  auto inner = outer->find(key);
  if (inner == outer->end() || !inner->is_string()) return std::nullopt;
  return inner->get<std::string>();
}

struct Identity {
  std::optional<std::string> manager_uid;
  std::optional<std::string> manager_name;
  std::optional<std::string> club_uid;
  std::optional<std::string> club_name;
};

Identity identity_of(const Json& summary) {
  Identity id;
  id.manager_name = text_member(summary, "human", "name");
  if (!id.manager_name) id.manager_name = text_member(summary, "manager", "manager_name");
  id.manager_uid = text_member(summary, "human", "uid");
  if (!id.manager_uid) id.manager_uid = text_member(summary, "manager", "manager_uid");
  id.club_uid = text_member(summary, "manager", "club_uid");
  id.club_name = text_member(summary, "manager", "club_name");
  return id;
}

std::string career_name(const Identity& id) {
  if (!id.manager_name) return "Unidentified career";
  if (!id.club_name) return *id.manager_name + " · between clubs";
  return *id.manager_name + " · " + *id.club_name;
}

// Whether the new snapshot comes from the same game world as a career's
// latest snapshot, by their shared generated players.
enum class Overlap { same_world, other_world, unknown };

Overlap overlap(const fs::path& new_file, const fs::path& previous_file) {
  Result<qv::sqlite::Connection> db = open_snapshot_read_only(new_file);
  if (!db) return Overlap::unknown;
  Result<Overlap> judged = capture([&] {
    // The read-only connection attaches read-only too, so a missing previous
    // file fails here instead of being created.
    auto attach = db->prepare("ATTACH DATABASE ?1 AS other");
    attach.bind(1, previous_file.native());  // its own bytes, UTF-8 or not
    attach.run();
    auto stmt = db->prepare(
        "SELECT (SELECT count(*) FROM main.players n JOIN other.players o"
        " ON o.uid = n.uid AND o.name IS n.name WHERE CAST(n.uid AS INTEGER) >= ?1),"
        " (SELECT count(*) FROM main.players WHERE CAST(uid AS INTEGER) >= ?1),"
        " (SELECT count(*) FROM other.players WHERE CAST(uid AS INTEGER) >= ?1)");
    stmt.bind(1, REGEN_UID_MIN);
    if (!stmt.step()) return Overlap::unknown;
    const int64_t shared = stmt.column_int(0);
    const int64_t smaller = std::min(stmt.column_int(1), stmt.column_int(2));
    if (smaller >= 100 && static_cast<double>(shared) / static_cast<double>(smaller) < 0.5)
      return Overlap::other_world;
    return Overlap::same_world;
  });
  (void)capture([&] { db->close(); });
  return judged ? *judged : Overlap::unknown;
}

// The file of the career's latest snapshot so far, none when it has none or
// the lookup fails.
std::optional<fs::path> latest_file(qv::sqlite::Connection& catalog, const std::string& career_id,
                                    const fs::path& folder) {
  Result<std::optional<std::string>> file = capture([&]() -> std::optional<std::string> {
    auto stmt = catalog.prepare(
        "SELECT file FROM snapshots WHERE career_id = ?1 ORDER BY imported_at DESC, rowid DESC "
        "LIMIT 1");
    stmt.bind(1, career_id);
    if (!stmt.step()) return std::nullopt;
    return stmt.column_text(0);
  });
  if (!file || !*file) return std::nullopt;
  return folder / **file;
}

void keep(qv::sqlite::Connection& catalog, const std::string& career_id, const Identity& id) {
  if (id.club_name) {
    auto stmt = catalog.prepare("UPDATE careers SET club_uid = ?2, club_name = ?3 WHERE id = ?1");
    stmt.bind(1, career_id).bind(2, id.club_uid).bind(3, *id.club_name);
    stmt.run();
  }
  if (id.manager_name) {
    auto stmt = catalog.prepare("UPDATE careers SET manager_name = ?2 WHERE id = ?1");
    stmt.bind(1, career_id).bind(2, *id.manager_name);
    stmt.run();
  }
}

std::string create(qv::sqlite::Connection& catalog, const std::optional<std::string>& identity_key,
                   const Identity& id) {
  std::string career_id = random_uuid();
  auto stmt = catalog.prepare(
      "INSERT INTO careers (id, name, identity_key, manager_name, club_uid, club_name) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  stmt.bind(1, career_id)
      .bind(2, career_name(id))
      .bind(3, identity_key)
      .bind(4, id.manager_name)
      .bind(5, id.club_uid)
      .bind(6, id.club_name);
  stmt.run();
  return career_id;
}

std::optional<std::string> find_plain(qv::sqlite::Connection& catalog, const std::string& key) {
  auto stmt = catalog.prepare("SELECT id FROM careers WHERE identity_key = ?1");
  stmt.bind(1, key);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

// The careers split off the manager's plain one, newest first. The prefix is
// compared as a bound value, so no character of the uid acts as a pattern.
std::vector<std::string> split_careers(qv::sqlite::Connection& catalog, const std::string& key) {
  auto stmt = catalog.prepare(
      "SELECT id FROM careers WHERE substr(identity_key, 1, length(?1)) = ?1 "
      "ORDER BY created_at DESC, rowid DESC");
  stmt.bind(1, key + ":");
  std::vector<std::string> ids;
  while (stmt.step()) ids.push_back(stmt.column_text(0));
  return ids;
}

// The career the snapshot joins: the plain career of its manager unless the
// snapshot shows another world; then the first of his split careers whose own
// latest snapshot shows the same world; else a new split career.
std::string choose(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                   const Identity& id, const SnapshotPaths& paths) {
  if (!id.manager_uid) return create(catalog, std::nullopt, id);
  const std::string key = "human:" + *id.manager_uid;
  std::optional<std::string> plain = find_plain(catalog, key);
  if (!plain) return create(catalog, key, id);

  auto judge = [&](const std::string& career_id) {
    std::optional<fs::path> previous = latest_file(catalog, career_id, paths.snapshots_folder);
    return previous ? overlap(paths.snapshot_file, *previous) : Overlap::unknown;
  };
  if (judge(*plain) != Overlap::other_world) {
    keep(catalog, *plain, id);
    return *plain;
  }
  for (const std::string& split : split_careers(catalog, key)) {
    if (judge(split) == Overlap::same_world) {
      keep(catalog, split, id);
      return split;
    }
  }
  return create(catalog, key + ":" + snapshot_id, id);
}

}  // namespace

Result<std::string> assign(qv::sqlite::Connection& catalog, const std::string& snapshot_id,
                           const Json& summary, const SnapshotPaths& paths) {
  return capture([&] {
    const Identity id = identity_of(summary);
    std::string career_id = choose(catalog, snapshot_id, id, paths);
    auto stmt = catalog.prepare("UPDATE snapshots SET career_id = ?2 WHERE id = ?1");
    stmt.bind(1, snapshot_id).bind(2, career_id);
    stmt.run();
    return career_id;
  });
}

}  // namespace qv::host::userdata
