// The derived columns of a freshly written snapshot: value_estimate,
// personality_label and outlook_ca24 of every player, the value model's
// holdout report (meta value_model) and the indexes on the new columns. The
// labels and the outlook are worked out on two side threads, each reading the
// file through a connection of its own, while the value model runs on the
// calling thread; then one transaction writes everything back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/import/import_event.hpp"
#include "host/models/outlook.hpp"
#include "host/models/personality.hpp"
#include "host/stats/valuation.hpp"

namespace qv::host::derived {

// The value model trains on one thread in the import: its threads gave no
// gain on an idle eight-core machine (8.1 s against 8.3 s) and cost time on
// a busy one (12 to 16 s against 11 to 12 s beside the writer work), where
// the writer work beside it wants the cores. Its estimates are the same
// whatever the threads.
inline const valuation::Threads IMPORT_MODEL_THREADS{std::nullopt, 8};

// The models the fill runs; tests hand in fakes. The label and outlook
// functions run on the side threads, so they must be safe to call from them.
// The value model calls its RowsRead once it no longer reads the snapshot
// (the fill also takes its return for that).
struct Models {
  std::function<Result<personality::Labels>(qv::sqlite::Connection&)> labels =
      personality::compute_labels;
  std::function<Result<outlook::Pairs>(qv::sqlite::Connection&)> outlook = outlook::compute;
  std::function<Result<std::optional<valuation::Estimates>>(
      qv::sqlite::Connection&, const valuation::Progress&, const valuation::RowsRead&)>
      value_model = [](qv::sqlite::Connection& db, const valuation::Progress& progress,
                       const valuation::RowsRead& rows_read) {
        return valuation::compute_with_threads(db, progress, IMPORT_MODEL_THREADS, rows_read);
      };
};

// Work on the snapshot that needs its writer but none of the three columns
// (the finishing step's other indexes and tables). The fill runs it on a
// thread of its own as soon as the side passes and the value model have read
// what they need, so that it overlaps the model's training, and waits for it
// before writing the columns back. It opens its own connection and keeps
// its own outcome.
using WriterWork = std::function<void()>;

// The labels and outlooks are known long before the value model ends, so
// with a writer of its own the fill writes them (and their two indexes)
// after the writer work instead of with the estimates: the estimates'
// write-back after the model then rewrites the rows once with one column.
// `open` gives that writer's read-write connection; `after` runs on it once
// the two columns are written (work that reads them but not the estimates),
// keeping its own outcome. Without `open` all three columns are written
// together after the model.
struct LabelsBeside {
  std::function<Result<qv::sqlite::Connection>()> open;
  std::function<void(qv::sqlite::Connection&)> after;
};

// Fills the three columns on `db` (a read-write connection to the snapshot,
// taken over and closed before returning) and reports "valuing" progress,
// `progress` being the import's valuing state. Answers the value model's
// report, none when it was not trained. A side pass that fails, cannot be
// started or ends without a result, and any failure of the write-back (rolled
// back whole), is a DATABASE error. With QUORVANE_STEP_TIMES set, each step's
// time since the start is printed to standard error. `beside`, when given,
// runs as said above; without a snapshot file (an in-memory database) it
// runs on the calling thread before the write-back. `labels_beside` as
// said above, only with a snapshot file and writer work; a failure of its
// write-back is the fill's DATABASE error.
Result<std::optional<valuation::Report>> fill(double& progress, const import::EventContext& context,
                                              qv::sqlite::Connection db, const Models& models = {},
                                              const WriterWork& beside = {},
                                              const LabelsBeside& labels_beside = {});

}  // namespace qv::host::derived
