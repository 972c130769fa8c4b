#include "importer/worker/entry.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <utility>

#include "common/error.hpp"
#include "common/warnings.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/readers/person_fallback.hpp"
#include "importer/rows/build_rows.hpp"
#include "importer/runtime/cancel.hpp"
#include "importer/runtime/constants.hpp"
#include "importer/runtime/events.hpp"
#include "importer/runtime/failure_message.hpp"
#include "importer/runtime/loaded_package.hpp"
#include "importer/runtime/module_loader.hpp"
#include "importer/snapshot/staging.hpp"
#include "importer/snapshot/writer.hpp"
#include "importer/worker/self_test.hpp"

namespace qv::importer {
namespace {

// What a failure report needs of the run so far.
struct RunState {
  std::optional<std::filesystem::path> out;
  std::optional<std::string> build;
  std::optional<bool> known_build;
};

void write_stream(std::FILE* stream, std::string_view text) noexcept {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The one diagnostic line: class name and the error's full text.
void diagnostic(std::string_view class_name, std::string_view text) noexcept {
  std::string line;
  try {
    line.append(class_name).append(": ").append(text).push_back('\n');
  } catch (...) {
    return;
  }
  write_stream(stderr, line);
}

// The catching function counts as the outermost place the error passed.
void caught_here(std::exception& e, std::source_location where = std::source_location::current()) {
  if (auto* named = dynamic_cast<NamedError*>(&e)) named->passed_through(where);
}

json::Map failure_event(std::string_view code, const std::exception& e, const RunState& state) {
  return {{"type", "error"},
          {"code", code},
          {"message", failure_message(e, state.build)},
          {"build", state.build},
          {"known_build", state.known_build}};
}

// An error nothing else handled: no staging file of ours stays behind, the
// host still gets its "error" line, and the status is 1.
int unexpected_failure(std::exception& e, std::string_view class_name, const RunState& state) {
  caught_here(e);
  if (state.out) remove_own_staging_file(*state.out);
  try {
    emit(failure_event("READ_FAILED", e, state));
  } catch (...) {
    // Standard output is gone; the diagnostic line is all that is left.
  }
  diagnostic(class_name, e.what());
  return 1;
}

// The "error" event and the diagnostic line of a failed read; status 1.
int report_failure(const std::exception& e, const RunState& state) {
  const std::string_view class_name = class_name_of(e);
  emit(failure_event(error_code_for(class_name), e, state));
  diagnostic(class_name, e.what());
  return 1;
}

// Releases the loan on every way out of the block.
struct LoanRelease {
  GameDbLoan& loan;
  ~LoanRelease() { loan.release(); }
};

int import(const cli::Arguments& args, const EntrySteps& steps, RunState& state) {
  const std::filesystem::path out(*args.out);
  if (staging_path_taken(out)) {
    emit({{"type", "error"},
          {"code", "OUTPUT_EXISTS"},
          {"message", "The staging file already exists."}});
    return 2;
  }
  state.out = out;

  gamesave::Package* package = nullptr;
  try {
    package = &steps.load_runtime();
  } catch (const ModuleLoadError& e) {
    emit({{"type", "error"},
          {"code", "RUNTIME_MISSING"},
          {"message", std::string("Parser runtime unavailable: ") + e.what()}});
    return 2;
  }

  std::optional<std::string> fallback_warning;
  try {
    steps.install_person_fallback(*package);
  } catch (const std::exception& e) {
    fallback_warning = std::string(PERSON_FALLBACK_UNAVAILABLE) + e.what();
  }

  emit({{"type", "hello"}, {"protocol", PROTOCOL_VERSION}, {"importer", IMPORTER_VERSION}});
  emit({{"type", "phase"}, {"phase", "reading"}});

  json::Map meta;
  try {
    WarningRecorder recorder;
    if (package->save == nullptr) throw gamesave::AttributeError("the package has no save reader");
    gamesave::OpenOptions options;
    options.strict = true;
    const std::unique_ptr<gamesave::Save> save = package->save->open(*args.save, options);
    if (!save) throw gamesave::AttributeError("the save-reader package returned no save");
    throw_if_cancelled();
    try {
      const gamesave::SaveInfo& info = save->info();
      std::optional<std::string> build = info.build;
      const bool known_build = info.known_build;
      state.build = std::move(build);
      state.known_build = known_build;
    } catch (const std::exception&) {
      // An unreadable info leaves both unknown; the run goes on.
    }

    GameDbLoan loan(*save);
    {
      LoanRelease release{loan};
      BuildRowsResult rows = steps.build_rows(*save, out, loan);
      std::vector<std::string> warnings = recorder.distinct_texts();
      warnings.insert(warnings.end(), rows.warnings_out.begin(), rows.warnings_out.end());
      if (fallback_warning && !fallback_warning->empty()) {
        warnings.push_back(*fallback_warning);
      } else if (std::optional<std::string> inferred = inferred_persons_warning()) {
        warnings.push_back(std::move(*inferred));
      }
      // The index build needs memory most; the save's bytes are gone by then.
      const auto save_read = [&loan, &save] {
        loan.release();
        save->close();
      };
      meta = steps.write_snapshot(std::move(rows.db), *save, rows.club_rows, warnings,
                                  args.source_sha256, rows.context, save_read);
    }
    save->close();
  } catch (std::exception& e) {
    caught_here(e);
    remove_own_staging_file(out);
    // A cancelled import may stop with whatever error its interrupted step
    // raised; the report names the cancellation.
    if (cancel_requested() && dynamic_cast<ImportCancelledError*>(&e) == nullptr)
      return report_failure(cancelled_error(), state);
    return report_failure(e, state);
  }

  if (cancel_requested()) {
    // The signal came after the last safe point: the snapshot is complete,
    // but the sender asked for no snapshot.
    remove_own_staging_file(out);
    return report_failure(cancelled_error(), state);
  }
  emit({{"type", "done"}, {"summary", std::move(meta)}});
  return 0;
}

gamesave::Package& load_runtime() {
  gamesave::Package& package = gamesave_package();
  load_module<ReaderPatchesModule>(reader_patches::MODULE_NAME).apply();
  return package;
}

}  // namespace

EntrySteps default_entry_steps() {
  EntrySteps steps;
  steps.load_runtime = &load_runtime;
  steps.install_person_fallback = &person_fallback;
  steps.build_rows = [](gamesave::Save& save, const std::filesystem::path& out, GameDbLoan& loan) {
    return build_rows(save, out, loan);
  };
  steps.write_snapshot = &write_snapshot;
  return steps;
}

std::string_view error_code_for(std::string_view class_name) {
  if (class_name == "NotAGamesaveError") return "NOT_A_SAVE";
  if (class_name == "CorruptSaveError") return "CORRUPT_SAVE";
  if (class_name == "UnsupportedGameError") return "UNSUPPORTED_BUILD";
  return "READ_FAILED";
}

int run_import(const cli::Arguments& args, const EntrySteps& steps) {
  RunState state;
  try {
    return import(args, steps, state);
  } catch (std::exception& e) {
    return unexpected_failure(e, class_name_of(e), state);
  } catch (...) {
    std::runtime_error e("unknown error");
    return unexpected_failure(e, FOREIGN_ERROR_CLASS, state);
  }
}

int worker_main(std::span<const std::string> args, const EntrySteps& steps) {
  try {
    cli::ParseResult parsed = cli::parse(args);
    if (const auto* request = std::get_if<cli::ExitRequest>(&parsed)) {
      write_stream(stdout, request->out);
      write_stream(stderr, request->err);
      return request->status;
    }
    const cli::Arguments& arguments = std::get<cli::Arguments>(parsed);
    if (arguments.self_test) return self_test();
    if (!arguments.save || arguments.save->empty() || !arguments.out || arguments.out->empty()) {
      const cli::ExitRequest request = cli::error("--save and --out are required");
      write_stream(stderr, request.err);
      return request.status;
    }
    return run_import(arguments, steps);
  } catch (const std::exception& e) {
    // The self-test's own unguarded failures: no event, the diagnostic line.
    diagnostic(class_name_of(e), e.what());
  } catch (...) {
    diagnostic(FOREIGN_ERROR_CLASS, "unknown error");
  }
  return 1;
}

}  // namespace qv::importer
