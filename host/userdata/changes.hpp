// The changes since the last load: what moved between the active snapshot and
// the previous snapshot of its career (the newest with an earlier game date)
// for one club's squad and for the players the user follows (every list of
// the career and the game's own shortlists). Both snapshot files are read
// directly, each with one statement that selects only the club's players, its
// loans out and the followed uids; nothing is stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host {
class AppState;
}

namespace qv::host::changes {

// One player in one snapshot.
struct Snap {
  std::optional<std::string> name;
  std::optional<int64_t> age;
  std::optional<std::string> club_uid;
  std::optional<std::string> club_name;
  bool own = false;  // at the club, or out on loan from it
  std::optional<int64_t> ca;
  std::optional<int64_t> pa;
  std::optional<int64_t> value;  // the search's value: the game's, else the host's estimate
  std::optional<std::string> contract_end;
  std::optional<std::string> injury_until;
  std::optional<std::string> injury_name;
  bool listed = false;                  // transfer listed
  std::optional<std::string> position;  // first natural position, upper case
};

using SnapMap = std::map<std::string, Snap>;

struct ChangeItem {
  std::string kind;   // "ability", "ready", "youth", "contract", "renewed", "injury",
                      // "listed", "moved", "joined" or "left"
  std::string scope;  // "squad" or "shortlist"
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age;
  std::optional<std::string> position;
  std::optional<int64_t> ca_before;
  std::optional<int64_t> ca_after;
  std::optional<int64_t> pa;
  std::optional<int64_t> value_before;
  std::optional<int64_t> value_after;
  std::optional<std::string> club_before;
  std::optional<std::string> club_after;
  std::optional<std::string> injury;
  std::optional<std::string> until;
  std::optional<std::string> contract_end;
  std::optional<int64_t> level;  // only for "ready": the squad-level threshold
};

struct Changes {
  std::optional<std::string> previous_date;  // null when there is nothing to compare with
  std::optional<std::string> current_date;
  std::vector<ChangeItem> items;
};

void to_json(nlohmann::ordered_json& out, const ChangeItem& item);
void to_json(nlohmann::ordered_json& out, const Changes& changes);

// One slot of a club's best eleven: its position code and its starter's CA
// (none when the slot has no starter or his CA is unknown).
struct XiSlot {
  std::string position;
  std::optional<int64_t> starter_ca;
};

// The best eleven of the club's light detail on the snapshot connection;
// NOT_FOUND "That club is not in this snapshot" for a uid that is no club.
using ClubEleven = std::function<Result<std::vector<XiSlot>>(qv::sqlite::Connection& snapshot,
                                                             const std::string& club_uid)>;

// The eleven of the club's light detail: no formation (the club's first
// option), no role choices, injured players not left out, not at potential.
ClubEleven club_eleven();

// Per squad position group (squad::group_of), the lowest starter CA.
using StarterLevels = std::map<size_t, int64_t>;
StarterLevels starter_levels(const std::vector<XiSlot>& eleven);

// The club's players, its loans out and the players of `uids_json` (a JSON
// array of uid texts).
Result<SnapMap> read(qv::sqlite::Connection& snapshot, const std::string& club_uid,
                     const std::string& uids_json);

// The change items, sorted: by kind, squad before shortlist, larger CA change,
// higher pa, then uid.
std::vector<ChangeItem> diff(const SnapMap& current, const SnapMap& previous,
                             const std::set<std::string>& listed, const std::string& current_date,
                             const std::string& previous_date, const StarterLevels& levels);

// Compares the active snapshot with the previous file for the club.
Result<std::vector<ChangeItem>> since(qv::sqlite::Connection& active,
                                      const std::filesystem::path& previous_file,
                                      const std::string& previous_date, const std::string& club_uid,
                                      const std::string& listed_json, const ClubEleven& eleven);

// The command: the active career's previous snapshot, the followed players
// (the career's lists and the snapshot's fm_shortlist) and the comparison.
Result<Changes> since_last_load(AppState& state, const std::string& club_uid,
                                const ClubEleven& eleven);

}  // namespace qv::host::changes
