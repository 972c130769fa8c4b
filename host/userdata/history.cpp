/*
 * Records how players change from one snapshot to the next, and reads that history back. Recording
 * looks up the snapshot's career and date, attaches its file to the catalog connection as "snap",
 * and in one transaction adds history rows for players that differ from their latest known state,
 * updates that state and marks the snapshot. The file is then detached whether or not the writing
 * worked. Errors thrown on the way come back to the caller as a Result.
 */
#include "host/userdata/history.hpp"

#include <system_error>

#include "common/utf8.hpp"
#include "host/core/or_null.hpp"

namespace qv::host::history {

namespace fs = std::filesystem;

namespace {

struct Target {
  std::string career_id;
  std::string game_date;
};

std::optional<Target> target_of(qv::sqlite::Connection& catalog, const std::string& id) {
  auto stmt = catalog.prepare("SELECT career_id, game_date FROM snapshots WHERE id = ?1");
  stmt.bind(1, id);
  // An unknown snapshot and one without a career or date are treated alike: nothing is recorded
  // and no mark is set.
  if (!stmt.step() || stmt.is_null(0) || stmt.is_null(1)) return std::nullopt;
  return Target{stmt.column_text(0), stmt.column_text(1)};
}

std::optional<std::string> newest_recorded(qv::sqlite::Connection& catalog,
                                           const std::string& career_id) {
  auto stmt = catalog.prepare("SELECT max(game_date) FROM player_latest WHERE career_id = ?1");
  stmt.bind(1, career_id);
  // max() without a GROUP BY gives one row even when nothing matches; its null then means that the
  // career has no recorded state.
  stmt.step();
  return stmt.column_opt_text(0);
}

void mark(qv::sqlite::Connection& catalog, const std::string& id) {
  auto stmt = catalog.prepare("UPDATE snapshots SET history_recorded = 1 WHERE id = ?1");
  stmt.bind(1, id);
  stmt.run();
}

// Step 5: both tables and the mark, all or nothing.
int64_t write_rows(qv::sqlite::Connection& catalog, const std::string& id, const Target& target) {
  qv::sqlite::Transaction tx(catalog);
  // Must run before player_latest is replaced, since it compares against the old state. IS NOT
  // also compares nulls: null against null is no change, null against 5 is one. A player with no
  // latest row gets a first history row.
  auto changes = catalog.prepare(
      "INSERT OR REPLACE INTO player_history (career_id, player_uid, game_date, ca, pa, value, "
      "club_name) SELECT ?1, p.uid, ?2, p.ca, p.pa, p.value, p.club_name FROM snap.players p "
      "LEFT JOIN player_latest l ON l.career_id = ?1 AND l.player_uid = p.uid "
      "WHERE l.player_uid IS NULL OR l.ca IS NOT p.ca OR l.pa IS NOT p.pa "
      "OR l.value IS NOT p.value OR l.club_name IS NOT p.club_name");
  changes.bind(1, target.career_id).bind(2, target.game_date);
  changes.run();
  // Read before the next statement runs, because the count belongs to the latest one. It covers
  // history rows only.
  const int64_t written = catalog.changes();
  // Takes every player of the snapshot, changed or not. Players missing from it keep their older
  // row.
  auto latest = catalog.prepare(
      "INSERT OR REPLACE INTO player_latest (career_id, player_uid, game_date, ca, pa, value, "
      "club_name) SELECT ?1, uid, ?2, ca, pa, value, club_name FROM snap.players");
  latest.bind(1, target.career_id).bind(2, target.game_date);
  latest.run();
  mark(catalog, id);
  tx.commit();
  return written;
}

}  // namespace

// An empty value means that no rows were considered; 0 means that the snapshot was recorded and no
// player had changed.
Result<std::optional<int64_t>> record(qv::sqlite::Connection& catalog,
                                      const std::string& snapshot_id,
                                      const fs::path& snapshot_file) {
  // Steps before the attach: nothing to record, or only the mark.
  Result<std::optional<Target>> ready = capture([&]() -> std::optional<Target> {
    std::optional<Target> target = target_of(catalog, snapshot_id);
    if (!target) return std::nullopt;
    const std::optional<std::string> newest = newest_recorded(catalog, target->career_id);
    // Compared as text, so dates must be stored in a form that sorts by time, as "2027-07-01" does
    // before "2027-08-01". An older snapshot is only marked, as its values would overwrite newer
    // ones in player_latest. An equal date goes on and is recorded.
    if (newest && target->game_date < *newest) {
      mark(catalog, snapshot_id);
      return std::nullopt;
    }
    // An attach on this read-write connection would create a missing file.
    std::error_code ec;
    // With an error code given, a file that can't be examined counts as missing and doesn't throw
    // a filesystem error.
    if (!fs::is_regular_file(snapshot_file, ec))
      throw qv::sqlite::SqliteError("unable to open database file: " +
                                    qv::utf8::decode_lossy(snapshot_file.string()));
    auto attach = catalog.prepare("ATTACH DATABASE ?1 AS snap");
    attach.bind(1, qv::utf8::decode_lossy(snapshot_file.string()));
    attach.run();
    return target;
  });
  if (!ready) return std::move(ready).error();
  if (!*ready) return std::optional<int64_t>();

  // The failure is held, not returned at once, so that the detach below still runs; a "snap" left
  // attached would make the next attach under that name fail.
  Result<int64_t> written = capture([&] { return write_rows(catalog, snapshot_id, **ready); });
  Result<void> detached = capture([&] { catalog.exec("DETACH DATABASE snap"); });
  // A detach error is reported ahead of a write error. The rows may already be committed by then.
  if (!detached) return std::move(detached).error();
  if (!written) return std::move(written).error();
  return std::optional<int64_t>(*written);
}

// Missing numbers and names are written as null, so every key is present in each point.
void to_json(nlohmann::ordered_json& out, const HistoryPoint& point) {
  out = nlohmann::ordered_json::object();
  out["gameDate"] = point.game_date;
  out["ca"] = or_null(point.ca);
  out["pa"] = or_null(point.pa);
  out["value"] = or_null(point.value);
  out["clubName"] = or_null(point.club_name);
}

// A player without history gives an empty list, not an error.
Result<std::vector<HistoryPoint>> points(qv::sqlite::Connection& catalog,
                                         const std::string& career_id, const std::string& uid) {
  return capture([&] {
    auto stmt = catalog.prepare(
        "SELECT game_date, ca, pa, value, club_name FROM player_history\n"
        "         WHERE career_id = ?1 AND player_uid = ?2 ORDER BY game_date");
    stmt.bind(1, career_id).bind(2, uid);
    std::vector<HistoryPoint> out;
    while (stmt.step())
      out.push_back({stmt.column_text(0), stmt.column_opt_int(1), stmt.column_opt_int(2),
                     stmt.column_opt_int(3), stmt.column_opt_text(4)});
    return out;
  });
}

}  // namespace qv::host::history
