// Cancelling an import from outside: SIGTERM, SIGINT and SIGHUP only raise a
// flag; the import stops at its next safe point (a check between steps, and
// SQLite's progress callback on the snapshot connection), cleans up its
// staging file and reports the cancellation as its "error" event. A second
// signal while that happens ends the process at once.
#pragma once

#include "common/error.hpp"

namespace qv::importer {

// The import stopped because a signal asked it to.
QV_DEFINE_ERROR(ImportCancelledError, qv::Error);

// Installs the handlers for SIGTERM, SIGINT and SIGHUP (once per process).
void install_cancel_handlers();

// The signal that asked for the cancellation; 0 when none did.
int cancel_signal() noexcept;
inline bool cancel_requested() noexcept {
  return cancel_signal() != 0;
}

// Raises ImportCancelledError once a signal has asked for it.
void throw_if_cancelled();

// The error that reports the cancellation ("the import was cancelled by SIGTERM").
ImportCancelledError cancelled_error();

}  // namespace qv::importer
