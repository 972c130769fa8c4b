#include "importer/rows/game_db_loan.hpp"

#include "gamesave/indexes.hpp"

namespace qv::importer {

void GameDbLoan::hold() {
  if (held_) return;
  held_.emplace(save_.context().section(gamesave::GAME_DB_SECTION));
}

}  // namespace qv::importer
