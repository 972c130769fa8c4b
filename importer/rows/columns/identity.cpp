// Placeholder until the column group is written.
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {

void fill_identity_columns(const RunState&, const gamesave::PlayerRecord&, const PlayerValues&, PlayerRow&) {}

}  // namespace qv::importer::rows
