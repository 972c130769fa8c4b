// A loan of the save's "game_db" section: the row builder holds the section
// across its reads and the entry point makes sure it is let go, whatever
// happens, before the save closes. Beside it, `drop_cached` lets go of the
// save reader's cached copy of one table read once nothing needs it.
#pragma once

#include <optional>
#include <string_view>

#include "gamesave/save.hpp"

namespace qv::importer {

class GameDbLoan {
 public:
  // Keeps the save; enters nothing.
  explicit GameDbLoan(gamesave::Save& save) : save_(save) {}
  GameDbLoan(const GameDbLoan&) = delete;
  GameDbLoan& operator=(const GameDbLoan&) = delete;

  // Enters "game_db" when nothing is held; does nothing while it is.
  void hold();
  // Leaves the held section, if any; repeated calls are harmless.
  void release() noexcept { held_.reset(); }
  bool holding() const noexcept { return held_.has_value(); }
  // The held section's bytes (empty when nothing is held).
  gamesave::ByteView bytes() const noexcept {
    return held_ ? held_->bytes() : gamesave::ByteView();
  }

 private:
  gamesave::Save& save_;
  std::optional<gamesave::SectionHold> held_;
};

// Removes the cached "table:<reader>" and "check:<reader>" entries of the
// save's context, each only when present.
void drop_cached(gamesave::Save& save, std::string_view reader);

}  // namespace qv::importer
