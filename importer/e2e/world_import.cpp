/*
 * Turns a RunSpec into a finished import that tests can inspect. imported() makes a temporary
 * folder, writes the generated world there as a save, and has spawn_worker run the import program
 * on it as a child process. Exit status, event lines and error text land in the ImportRun, whose
 * methods read the summary and open the snapshot. Runs are kept by name until the process ends, so
 * tests that use one name share one run.
 */
#include "importer/e2e/world_import.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qv::e2e {

namespace {

// Must stay relative: joined to the run's home folder, an absolute path would replace that folder.
const fs::path LANG_DB_UNDER_HOME =
    ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/"
    "2700_fm/lang_db.dat";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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

void spawn_worker(ImportRun& run, const std::map<std::string, std::string>& extra_env) {
  const fs::path program = importer_dir() / "run_import";
  const fs::path out = run.dir / "stdout", err = run.dir / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to files, not pipes, so the worker cannot block on a full pipe while this process
  // waits for it.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {program.string(), "--save", run.save.string(), "--out",
                                   run.snapshot.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Set after the inherited entries and before extra_env, so the run gets its own home but a spec
  // can still override it.
  env["HOME"] = (run.dir / "home").string();
  for (const auto& [k, v] : extra_env) env[k] = v;
  std::vector<std::string> entries;
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program.string());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A worker ended by a signal gives -1, which no exit code from 0 to 255 can equal.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(slurp(out));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) run.events.push_back(ordered_json::parse(line));
  run.err = slurp(err);
}

}  // namespace

fs::path importer_dir() {
  return fs::path(QV_BUILD_DIR) / "resources" / "importer";
}

const ordered_json& ImportRun::summary() const {
  static const ordered_json none;
  // Only the last event counts; a run that ended without a summary yields a null value.
  if (events.empty() || !events.back().contains("summary")) return none;
  return events.back()["summary"];
}

sqlite::Connection ImportRun::open() const {
  return sqlite::Connection(snapshot.string(), sqlite::Connection::Mode::ReadOnly);
}

std::vector<std::string> ImportRun::warnings() const {
  std::vector<std::string> out;
  const ordered_json& s = summary();
  if (s.is_object() && s.contains("warnings"))
    for (const auto& w : s["warnings"]) out.push_back(w.get<std::string>());
  return out;
}

// The lock is held through the whole run, so a second caller of the same name waits and gets the
// finished one. For a known name the spec is not looked at. The slot is filled last, so after an
// exception the next call tries again.
const ImportRun& imported(const std::string& name, const RunSpec& spec) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = runs().by_name[name];
  if (slot) return *slot;
  auto run = std::make_unique<ImportRun>();
  std::string pattern = (fs::temp_directory_path() / "qv_e2e_XXXXXX").string();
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
  spawn_worker(*run, spec.env);
  slot = std::move(run);
  return *slot;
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
