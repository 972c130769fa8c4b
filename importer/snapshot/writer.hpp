// The snapshot writer. One connection and one transaction carry every row of
// a snapshot: open_snapshot creates the staging file, sets it up for a
// one-off bulk write, creates the schema and begins the transaction; the row
// builder inserts the players inside it; write_snapshot adds every other
// table and the meta record, commits, builds the indexes, closes the
// connection and returns the meta record. Every step is reported through
// event lines.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/sqlite.hpp"
#include "gamesave/save.hpp"
#include "importer/snapshot/row_context.hpp"

namespace qv::importer {

// An entry the writer needs is missing (a context entry, a statistics
// record's "apps").
QV_DEFINE_ERROR(KeyError, qv::Error);
// A JSON text of the row builder does not parse.
QV_DEFINE_ERROR(JSONDecodeError, qv::Error);
// The "human_staff" job failed; carries the job's error text.
QV_DEFINE_ERROR(JobFailedError, qv::Error);

// Creates the staging file at `out` (exclusively, see staging.hpp) and
// returns its connection inside the import's transaction. Errors reach the
// caller; the file may then exist.
sqlite::Connection open_snapshot(const std::filesystem::path& out);

// Writes the rest of the snapshot and returns the meta record. Appends the
// writer's own warnings to `warnings_out`, which becomes the meta entry
// "warnings". Calls `save_read` (when set) once the save is read no more,
// after the commit and before the index build, so that the caller can let go
// of the save's bytes while the indexes take their memory. Closes `db` on
// every way out.
json::Map write_snapshot(sqlite::Connection db, gamesave::Save& save,
                         const std::vector<ClubRow>& club_rows,
                         std::vector<std::string>& warnings_out,
                         const std::optional<std::string>& source_sha256, RowContext& context,
                         const std::function<void()>& save_read = {});

// A JSON text as a value, object keys in their order in the text.
json::Value parse_json(std::string_view text);

}  // namespace qv::importer
