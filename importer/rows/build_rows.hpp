// The player row building step of an import. For now it builds no player
// rows: it opens the snapshot, starts the background jobs the writer
// collects ("human_staff" and "staff") and hands back an empty result, so an
// import ends in a snapshot with the full schema, meta record and indexes.
#pragma once

#include <filesystem>
#include <functional>

#include "common/json.hpp"
#include "gamesave/save.hpp"
#include "importer/rows/game_db_loan.hpp"
#include "importer/rows/row_context.hpp"

namespace qv::importer {

// Receives the builder's progress events.
using EmitPhase = std::function<void(json::Map fields)>;

// Opens the snapshot at `out` and returns it with the club rows, the
// builder's warnings and the writer's context. Errors reach the caller; the
// snapshot file may exist by then.
BuildRowsResult build_rows(gamesave::Save& save, const std::filesystem::path& out, GameDbLoan& loan,
                           const EmitPhase& emit_phase = {});

// The jobs the writer collects, over `save`, which must outlive them.
background::Jobs writer_jobs(gamesave::Save& save);

}  // namespace qv::importer
