// The importer worker's whole run: the command line, the self-test or the
// import (staging path, save-reader package, save, row builder, snapshot
// writer), the event lines, the one diagnostic line on standard error and the
// exit status. No error leaves it: one that nothing else handles ends in an
// "error" event (in import mode), the diagnostic line and status 1, and the
// staging file this process created is removed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/sqlite.hpp"
#include "gamesave/package.hpp"
#include "gamesave/save.hpp"
#include "importer/rows/game_db_loan.hpp"
#include "importer/snapshot/row_context.hpp"
#include "importer/worker/cli.hpp"

namespace qv::importer {

// The steps of an import that reach outside the entry point; tests replace
// them.
struct EntrySteps {
  // Loads gamesave and reader_patches and applies the reader corrections;
  // ModuleLoadError when the runtime is missing.
  std::function<gamesave::Package&()> load_runtime;
  // Installs the person-record fallback; any error becomes a warning.
  std::function<void(gamesave::Package&)> install_person_fallback;
  std::function<BuildRowsResult(gamesave::Save&, const std::filesystem::path&, GameDbLoan&)>
      build_rows;
  // Its last argument lets go of the save once the writer reads it no more.
  std::function<json::Map(sqlite::Connection, gamesave::Save&, const std::vector<ClubRow>&,
                          std::vector<std::string>&, const std::optional<std::string>&,
                          RowContext&, const std::function<void()>&)>
      write_snapshot;
};

EntrySteps default_entry_steps();

// The code of the "error" event for an error of this exact class name.
std::string_view error_code_for(std::string_view class_name);

// The import for parsed arguments whose --save and --out are set and not
// empty; returns the exit status.
int run_import(const cli::Arguments& args, const EntrySteps& steps = default_entry_steps());

// The worker for its command-line arguments (without the program name);
// returns the exit status. Help and usage errors are written here, not by
// ending the process.
int worker_main(std::span<const std::string> args, const EntrySteps& steps = default_entry_steps());

}  // namespace qv::importer
