// The first reads of the pass: the player list, the club map and labels,
// the direct genders, the season-history gender fallback, the nation and
// competition names and the game date. The player list and the game date
// have no fallback; every other read leaves its value empty with a warning
// in run.warnings_out and lets the pass go on.
//
// The player list keeps only what the reads before the per-player pass
// need (uid and club), from the save's walk of the records as far as their
// contracts, which gives the future moves' reader its contract clubs and
// loan candidates too; the pass walks the save's players again for the
// rows, so the decoded records of a large save are never all held.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gamesave/save.hpp"
#include "importer/readers/competition_names.hpp"
#include "importer/rows/run_state.hpp"

namespace qv::importer::rows {

using PlayerBrief = gamesave::PlayerBrief;

// The walk `walk` (save.players_to_contract()) of the save's players, in
// save order; on a save with a game
// date, `contracts` takes each player's contract club and loan candidacy.
// Errors reach the caller.
std::vector<PlayerBrief> read_player_list(gamesave::Save& save,
                                          gamesave::Records<gamesave::PlayerRecord>& walk,
                                          ContractWalk& contracts);

// The checked club table, else the unchecked club index with a warning.
// Then the labels: name, else short name, else uid, and " (Women)" for a
// women's club. A failure of the labels reaches the caller.
void read_clubs(RunState& run);

using PersonGendersReader = std::function<gender_policy::DirectGenders(gamesave::Save&)>;
void read_direct_genders(RunState& run, const PersonGendersReader& read);

// True when some player has no direct gender and no club of known gender.
bool history_needed(const RunState& run, const std::vector<PlayerBrief>& players);
// Club genders of the players' season history; entries gathered before a
// failure stay.
void read_gender_history(RunState& run);

// Reads run at once. What each raises with qv::warn is held apart and what
// it throws is kept, until the caller takes them: so the caller raises them
// in the order one thread would have, whatever thread met them.
class ReadsBeside {
 public:
  using Read = std::function<void()>;
  // Runs the reads and returns once all have ended: threaded, the first on
  // this thread and each other on a helper thread (or here, when none can
  // be had); else all here, in order.
  void run(bool threaded, std::vector<Read> reads);
  // Raises read i's warnings again, in order, then rethrows what it threw.
  void take(size_t i);

 private:
  struct Outcome {
    std::vector<std::string> warnings;
    std::exception_ptr failure;
  };
  std::vector<Outcome> outcomes_;
};

// The competition text goes before the nation text.
void add_name_warnings(RunState& run, const std::optional<std::string>& competition_text,
                       const std::optional<std::string>& nation_text);

}  // namespace qv::importer::rows
