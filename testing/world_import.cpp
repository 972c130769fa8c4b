/*
 * Turns a generated world into an imported snapshot and keeps the result for the rest of the test
 * process. A first request for a name creates a temporary folder, writes the save and optionally a
 * language database, then runs the worker or the spec's own importer. The finished run is stored
 * in a shared map, so later requests get a reference to it. The remaining functions read that
 * run's events or query its snapshot.
 */
#include "testing/world_import.hpp"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "testing/worker_run.hpp"

namespace qv::e2e {

namespace {

const fs::path LANG_DB_UNDER_HOME =
    ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/"
    "2700_fm/lang_db.dat";

// Removes the runs' folders when the test process ends.
struct Runs {
  std::map<std::string, std::unique_ptr<ImportRun>> by_name;
  ~Runs() {
    for (auto& [name, run] : by_name) {
      // The error code overload keeps a failed removal from throwing out of the destructor.
      std::error_code ignored;
      fs::remove_all(run->dir, ignored);
    }
  }
};

Runs& runs() {
  static Runs all;
  return all;
}

void run_import(ImportRun& run, const std::map<std::string, std::string>& extra_env) {
  // HOME points into the run's folder, so the worker's home lookups find only what the test put
  // there. An entry in extra_env overrides it, as it is assigned afterwards.
  std::map<std::string, std::optional<std::string>> env = {{"HOME", (run.dir / "home").string()}};
  for (const auto& [k, v] : extra_env) env[k] = v;
  qv::testing::WorkerRun worker =
      qv::testing::run_worker(importer_dir() / "run_import",
                              {"--save", run.save.string(), "--out", run.snapshot.string()}, env);
  run.status = worker.status;
  run.events = std::move(worker.events);
  run.err = std::move(worker.err);
}

}  // namespace

fs::path importer_dir() {
  return fs::path(QV_BUILD_DIR) / "resources" / "importer";
}

const ordered_json& ImportRun::summary() const {
  // Static because the function returns a reference, which must outlive the call.
  static const ordered_json none;
  if (events.empty() || !events.back().contains("summary")) return none;
  return events.back()["summary"];
}

sqlite::Connection ImportRun::open() const {
  return sqlite::Connection(snapshot.string(), sqlite::Connection::Mode::ReadOnly);
}

std::vector<std::string> ImportRun::warnings() const {
  std::vector<std::string> out;
  const ordered_json& s = summary();
  // Without a summary this is JSON null, so the list stays empty.
  if (s.is_object() && s.contains("warnings"))
    for (const auto& w : s["warnings"]) out.push_back(w.get<std::string>());
  return out;
}

const ImportRun& imported(const std::string& name, const RunSpec& spec) {
  static std::mutex lock;
  // Held through the whole import, so parallel callers wait for one run. A spec's importer must
  // not call imported() itself: the mutex is not recursive.
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = runs().by_name[name];
  // The spec is not compared; a known name returns its first run.
  if (slot) return *slot;
  auto run = std::make_unique<ImportRun>();
  std::string pattern = (fs::temp_directory_path() / "qv_e2e_XXXXXX").string();
  // mkdtemp replaces the X characters in place, leaving the real folder name in pattern.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  run->dir = pattern;
  run->save = run->dir / "world.fm";
  run->snapshot = run->dir / "snapshot.db";
  run->world = gamesave::worldgen::build_world(spec.world);
  gamesave::worldgen::write_world(run->world, run->save.string(), spec.write);
  fs::create_directories(run->dir / "home");
  if (spec.lang_db) {
    const fs::path db = run->dir / "home" / LANG_DB_UNDER_HOME;
    fs::create_directories(db.parent_path());
    gamesave::worldgen::write_lang_db(run->world, db.string());
  }
  // The world, save and home folder are ready before the importer is called.
  if (spec.importer) {
    spec.importer(*run);
  } else {
    run_import(*run, spec.env);
  }
  slot = std::move(run);
  return *slot;
}

fs::path copy_snapshot(const ImportRun& run, const std::string& name) {
  // Placed in the run's folder even when the snapshot lies elsewhere, so it is removed with the
  // run.
  const fs::path copy = run.dir / name;
  fs::copy_file(run.snapshot, copy, fs::copy_options::overwrite_existing);
  return copy;
}

std::optional<std::string> text_of(sqlite::Connection& db, const std::string& sql,
                                   const std::string& uid) {
  sqlite::Statement stmt = db.prepare(sql);
  stmt.bind(1, uid);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_opt_text(0);
}

std::optional<int64_t> int_of(sqlite::Connection& db, const std::string& sql,
                              const std::string& uid) {
  sqlite::Statement stmt = db.prepare(sql);
  stmt.bind(1, uid);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_opt_int(0);
}

}  // namespace qv::e2e
