/*
 * Enters the game_db section at most once until it is released, and clears one reader's two cache
 * entries by joining each prefix to the reader's name.
 */
#include "importer/rows/game_db_loan.hpp"

#include <string>

#include "gamesave/indexes.hpp"

namespace qv::importer {

void GameDbLoan::hold() {
  if (held_) return;
  held_.emplace(save_.context().section(gamesave::GAME_DB_SECTION));
}

void drop_cached(gamesave::Save& save, std::string_view reader) {
  gamesave::SaveContext& context = save.context();
  for (std::string_view prefix : {std::string_view("table:"), std::string_view("check:")}) {
    std::string key(prefix);
    key.append(reader);
    if (context.is_cached(key)) context.drop_cached(key);
  }
}

}  // namespace qv::importer
