// Placeholder until the column group is written.
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {

void fill_team_columns(const RunState&, const gamesave::PlayerRecord&, PlayerRow&) {}
void run_fill_ins(RunState&, const gamesave::PlayerRecord&, PlayerRow&) {}

}  // namespace qv::importer::rows
