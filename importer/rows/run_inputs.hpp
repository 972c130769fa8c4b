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
#include <thread>
#include <vector>

#include "gamesave/save.hpp"
#include "importer/readers/competition_names.hpp"
#include "importer/rows/run_state.hpp"

namespace qv::importer::rows {

using PlayerBrief = gamesave::PlayerBrief;

// The players of `walk` (the save's walk of its records to their
// contracts), in save order; on a save with a game date, `contracts` takes
// each player's contract club and loan candidacy. Errors reach the caller.
std::vector<PlayerBrief> read_player_list(gamesave::Save& save,
                                          gamesave::Records<gamesave::PlayerRecord>& walk,
                                          ContractWalk& contracts);

// The checked club table, else the unchecked club index with a warning.
// Then the labels: name, else short name, else uid, and " (Women)" for a
// women's club. A failure of the labels reaches the caller.
void read_clubs(RunState& run);

using PersonGendersReader = std::function<gender_policy::DirectGenders(gamesave::Save&)>;

// The direct genders, read on a thread of its own beside the caller's walk
// of the players. The read uses the save's player index and game_db, and
// cache entries of its own: it may run beside the walk once the walk is
// made (making it builds the indexes both use), but beside nothing else
// that reads the save. What the read raises is held for take().
class DirectGendersRead {
 public:
  // Starts the read; with no thread to be had, it runs here.
  DirectGendersRead(gamesave::Save& save, PersonGendersReader read);
  // Waits for the read; an outcome not taken is dropped.
  ~DirectGendersRead();
  DirectGendersRead(const DirectGendersRead&) = delete;
  DirectGendersRead& operator=(const DirectGendersRead&) = delete;

  // Waits for the read to end.
  void join();
  // After join(): raises the read's warnings again, in order, then stores
  // the genders in run.direct, or leaves them empty with a warning in
  // run.warnings_out when the read failed; a failure that is not a
  // std::exception reaches the caller here.
  void take(RunState& run);

 private:
  void read();

  gamesave::Save& save_;
  PersonGendersReader read_;
  gender_policy::DirectGenders genders_;
  std::optional<std::string> failure_;
  std::exception_ptr other_failure_;
  std::vector<std::string> warnings_;
  std::thread thread_;
};

// True when some player has no direct gender and no club of known gender.
bool history_needed(const RunState& run, const std::vector<PlayerBrief>& players);
// Club genders of the players' season history; entries gathered before a
// failure stay.
void read_gender_history(RunState& run);

// The competition text goes before the nation text.
void add_name_warnings(RunState& run, const std::optional<std::string>& competition_text,
                       const std::optional<std::string>& nation_text);

}  // namespace qv::importer::rows
