// The slots a club's best eleven is built on: the four built-in formations
// and, for the human manager's own club, the tactics saved in the game (meta
// tactics), turned into eleven slots each, with the choice among them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/roles.hpp"

namespace qv::host::clubs {

struct SlotDef {
  std::string label;
  std::string position;  // one of the 15 lower-case codes
  const roles::Role* role = nullptr;
  const roles::Role* out_of_possession = nullptr;  // saved tactics only
  uint8_t x = 0;                                   // across the pitch, left edge 0
  uint8_t y = 0;                                   // up the pitch, own goal line 0
};

using Slots = std::vector<SlotDef>;  // always 11

struct FormationRow {
  std::string_view label, position, role_id;
  uint8_t x, y;
};
struct Formation {
  std::string_view name;
  std::array<FormationRow, 11> rows;
};

// The four built-in formations, in their offered order.
extern const std::array<Formation, 4> FORMATIONS;

// The game's role numbers to role ids of ROLES; an empty id for a number
// without a role.
extern const std::array<std::string_view, 58> IN_POSSESSION_ROLE_CODES;
extern const std::array<std::string_view, 46> OUT_OF_POSSESSION_ROLE_CODES;

// The 15 position codes a slot may hold.
inline constexpr std::array<std::string_view, 15> POSITION_CODES = {
    "gk", "sw", "dl", "dc", "dr", "wbl", "dm", "wbr", "ml", "mc", "mr", "aml", "amc", "amr", "stc"};

struct SavedTactics {
  std::optional<std::string> manager_club_uid;
  std::vector<nlohmann::ordered_json> tactics;
};
// meta manager's club_uid and meta tactics' elements; never fails (a missing
// or malformed value reads as none or empty).
SavedTactics saved_tactics(qv::sqlite::Connection& db);

// The eleven slots of one saved tactic, or none when it cannot be played.
std::optional<Slots> tactic_slots(const nlohmann::ordered_json& tactic);

// The roles of ROLES playable at `code`, both phases, in table order.
std::vector<const roles::Role*> roles_for(std::string_view code);

struct FormationOption {
  std::string id, label;
  Slots slots;
};
struct FormationChoice {
  std::vector<FormationOption> options;
  size_t chosen = 0;
};

// The manager's usable saved tactics (ids "tactic:<index>") then the four
// built-ins; the asked id, or the first option when none is asked.
// INVALID_QUERY "Unknown formation <id>" for an id not offered.
Result<FormationChoice> formation_options(qv::sqlite::Connection& db, std::string_view club_uid,
                                          const std::optional<std::string>& formation);

}  // namespace qv::host::clubs
