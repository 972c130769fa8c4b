// Imports generated worlds with the built worker, as the host runs it: the
// world is written as a save (and, when asked, its language database under
// a home folder of the run's own), the worker runs as a process, and the
// test reads the snapshot it leaves. Each named run happens once per test
// process; the folders go when the process ends. The importer's end-to-end
// tests and the host's tests share it; host tests that change a snapshot work
// on a copy (copy_snapshot), so every test sees the worker's own file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "worldgen/world.hpp"

namespace qv::e2e {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

struct RunSpec {
  gamesave::worldgen::WorldOptions world;
  gamesave::worldgen::WriteOptions write;
  bool lang_db = true;
  std::map<std::string, std::string> env;  // added to the worker's environment
  // How the save becomes the run's snapshot: set status, events or err, and
  // snapshot when it lies elsewhere. Empty: the worker runs on its own.
  std::function<void(struct ImportRun&)> importer;
};

struct ImportRun {
  gamesave::worldgen::World world;
  fs::path dir, save, snapshot;
  int status = -1;
  std::vector<ordered_json> events;
  std::string err;

  // The last event's summary (the "done" event), or null.
  const ordered_json& summary() const;
  sqlite::Connection open() const;
  std::vector<std::string> warnings() const;
};

// Runs `spec` under `name` once; later calls with the same name return the
// same run.
const ImportRun& imported(const std::string& name, const RunSpec& spec);

// A copy of the run's snapshot named `name` in the run's folder (replacing an
// earlier copy of that name), for a test that writes to it.
fs::path copy_snapshot(const ImportRun& run, const std::string& name);

// The worker's folder of modules, for runs of a changed copy.
fs::path importer_dir();

// First column of the first row of `sql` with `uid` bound to ?1, as text;
// nothing for NULL or no row.
std::optional<std::string> text_of(sqlite::Connection& db, const std::string& sql,
                                   const std::string& uid);
std::optional<int64_t> int_of(sqlite::Connection& db, const std::string& sql,
                              const std::string& uid);

}  // namespace qv::e2e
