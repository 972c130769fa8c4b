// A career's player and staff lists and its one Favourites list, kept in the
// catalog so they outlast every reload. A member is stored by uid with the
// name and the game's unique id known when he was put on the list, so a list
// keeps (and can still name) players the open save no longer holds.
//
// Every operation here runs on the catalog connection, which the caller holds
// under the catalog lock of AppState for the whole call (state.catalog.lock());
// none of them takes a lock or touches the active snapshot. A failure of the
// database is DATABASE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::userdata {

inline constexpr std::string_view LIST_NAME_MESSAGE = "A list name needs 1 to 80 characters";
inline constexpr size_t LIST_NAME_MAX = 80;  // code points, after trimming white space
inline constexpr int64_t PRIORITY_MAX = 3;   // 0 Normal, 1 Watch, 2 Target, 3 Top target

// One player to put on a list: his uid, and his name and the game's unique id
// as the active snapshot holds them (both absent when it does not hold him).
struct PlayerRef {
  std::string uid;
  std::optional<std::string> name;
  std::optional<std::string> unique_id;
};

// A row of list_shortlists.
struct ShortlistInfo {
  std::string id;
  std::string name;
  int64_t count = 0;  // player members, those missing from the open save included
  std::string kind;   // "list" or "favourites"
  int64_t staff_count = 0;
};

// A member of a list whose uid the open save does not hold.
struct MissingMember {
  std::string uid;
  std::optional<std::string> name;  // as stored; none when it was never known
};

// A list of the career and whether one staff member is on it.
struct StaffListMembership {
  std::string id;
  std::string name;
  std::string kind;
  bool member = false;
};

// The name trimmed of Unicode White_Space, when it then holds 1 to 80 code
// points; INVALID_INPUT with LIST_NAME_MESSAGE otherwise.
Result<std::string> list_name(std::string_view name);

// A new list of kind "list" named `name` (trimmed; duplicates allowed) in
// career `career_id`; returns its id, a new random UUID. Fails with
// INVALID_INPUT LIST_NAME_MESSAGE for a bad name.
Result<std::string> create_shortlist(qv::sqlite::Connection& catalog, std::string_view career_id,
                                     std::string_view name);

// Puts `members` on list `list_id` of career `career_id`, in order, in one
// transaction through one prepared insert: a player already on the list
// keeps his row (priority, name, unique id) unchanged, and a new row takes
// priority 0. Returns the list's member count afterwards (not the number
// added). NOT_FOUND (NOT_OWNED_MESSAGE) when the list is not the career's; a
// failure inside the batch rolls all of it back.
Result<int64_t> add_members(qv::sqlite::Connection& catalog, std::string_view career_id,
                            std::string_view list_id, const std::vector<PlayerRef>& members);

// member true: stores the player at `priority` clamped to 0..3 (0 when none),
// filling the stored name only with a known one and never changing the
// unique id, and returns the stored priority. member false: removes him and
// returns his former priority, none when he was not on the list. NOT_FOUND
// when the list is not the career's.
Result<std::optional<int64_t>> set_member(qv::sqlite::Connection& catalog,
                                          std::string_view career_id, std::string_view list_id,
                                          const PlayerRef& player, bool member,
                                          std::optional<int64_t> priority);

// The career's lists: Favourites first, then the others oldest first (lists of
// one second in insertion order), each with its player and staff counts.
Result<std::vector<ShortlistInfo>> shortlists(qv::sqlite::Connection& catalog,
                                              std::string_view career_id);

// The members of list `list_id` whose uid is not in `present`. No ownership
// check: the caller has made it.
Result<std::vector<MissingMember>> missing_members(qv::sqlite::Connection& catalog,
                                                   std::string_view list_id,
                                                   const std::unordered_set<std::string>& present);

// The id of the career's Favourites list, made (named "Favourites") when the
// career has none.
Result<std::string> favourites(qv::sqlite::Connection& catalog, std::string_view career_id);

// Every list of the career, Favourites first (made when missing), with
// whether staff member `staff_uid` is on it.
Result<std::vector<StaffListMembership>> staff_lists(qv::sqlite::Connection& catalog,
                                                     std::string_view career_id,
                                                     std::string_view staff_uid);

void to_json(nlohmann::ordered_json& out, const ShortlistInfo& info);
void to_json(nlohmann::ordered_json& out, const MissingMember& member);
void to_json(nlohmann::ordered_json& out, const StaffListMembership& membership);

}  // namespace qv::host::userdata
