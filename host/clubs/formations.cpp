/*
 * Builds the list of eleven-slot line-ups offered for a club and picks one of them by id.
 * formation_options reads two JSON values through saved_tactics and, when the stored club uid
 * equals the asked one, hands each saved tactic to tactic_slots, which either rejects it or turns
 * its position codes and role numbers into coordinates and role pointers. The fixed tables pass
 * through built_in into the same slot form and follow the tactics. Unusable stored data only
 * shortens the list, while a role id in these tables that roles::by_id does not know ends the
 * process in role_of.
 */
#include "host/clubs/formations.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "host/base/json_value.hpp"
#include "host/core/error_codes.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;

// clang-format off
constexpr std::array<FormationRow, 11> F433 = {{
    {"GK", "gk", "Goalkeeper", 50, 4}, {"DL", "dl", "FullBack", 12, 24},
    {"DC", "dc", "CentralDefender", 37, 20}, {"DC", "dc", "BallPlayingDefender", 63, 20},
    {"DR", "dr", "FullBack", 88, 24}, {"DM", "dm", "DefensiveMidfielder", 50, 40},
    {"MC", "mc", "CentralMidfielder", 32, 54}, {"MC", "mc", "MidfieldPlaymaker", 68, 54},
    {"AML", "aml", "InsideForward", 14, 76}, {"AMR", "amr", "Winger", 86, 76},
    {"ST", "stc", "CentreForward", 50, 88}}};
// Rows carry their own coordinates and do not follow PLACES: the two DMs stand at y 42 here, while
// a saved tactic's dm stands at 40. Left and right partners mirror around x 50, as 37 and 63 do.
constexpr std::array<FormationRow, 11> F4231 = {{
    {"GK", "gk", "Goalkeeper", 50, 4}, {"DL", "dl", "FullBack", 12, 24},
    {"DC", "dc", "CentralDefender", 37, 20}, {"DC", "dc", "BallPlayingDefender", 63, 20},
    {"DR", "dr", "FullBack", 88, 24}, {"DM", "dm", "DefensiveMidfielder", 37, 42},
    {"DM", "dm", "DeepLyingPlaymaker", 63, 42}, {"AML", "aml", "InsideForward", 14, 68},
    {"AMC", "amc", "AttackingMidfielder", 50, 66}, {"AMR", "amr", "Winger", 86, 68},
    {"ST", "stc", "CentreForward", 50, 88}}};
constexpr std::array<FormationRow, 11> F442 = {{
    {"GK", "gk", "Goalkeeper", 50, 4}, {"DL", "dl", "FullBack", 12, 24},
    {"DC", "dc", "CentralDefender", 37, 20}, {"DC", "dc", "BallPlayingDefender", 63, 20},
    {"DR", "dr", "FullBack", 88, 24}, {"ML", "ml", "WideMidfielder", 12, 56},
    {"MC", "mc", "CentralMidfielder", 37, 52}, {"MC", "mc", "MidfieldPlaymaker", 63, 52},
    {"MR", "mr", "WideMidfielder", 88, 56}, {"ST", "stc", "TargetMan", 37, 86},
    {"ST", "stc", "Poacher", 63, 86}}};
// The label and the position code are separate values: the strikers show "ST" but are matched to
// roles as "stc". The wing-backs stand at y 46 here, against 34 in PLACES.
constexpr std::array<FormationRow, 11> F352 = {{
    {"GK", "gk", "Goalkeeper", 50, 4}, {"DC", "dc", "WideCentreBack", 25, 21},
    {"DC", "dc", "CentralDefender", 50, 18}, {"DC", "dc", "WideCentreBack", 75, 21},
    {"WBL", "wbl", "WingBack", 10, 46}, {"DM", "dm", "DefensiveMidfielder", 50, 38},
    {"MC", "mc", "CentralMidfielder", 33, 56}, {"MC", "mc", "AdvancedPlaymaker", 67, 56},
    {"WBR", "wbr", "WingBack", 90, 46}, {"ST", "stc", "CentreForward", 37, 86},
    {"ST", "stc", "ChannelForward", 63, 86}}};
// clang-format on

struct CodePlace {
  // code is matched exactly against a saved slot's position; label is what the finished slot
  // shows.
  std::string_view code, label;
  uint8_t y;
  std::optional<uint8_t> x;  // none: the side rule
};
// Holds the same 15 codes as POSITION_CODES. A code without a row here makes tactic_slots reject
// the whole tactic, so both lists must change together. Row order has no effect, since rows are
// found by code.
constexpr CodePlace PLACES[] = {
    {"gk", "GK", 4, {}},    {"sw", "SW", 12, {}},   {"dc", "DC", 20, {}},   {"dl", "DL", 24, 12},
    {"dr", "DR", 24, 88},   {"wbl", "WBL", 34, 10}, {"wbr", "WBR", 34, 90}, {"dm", "DM", 40, {}},
    {"ml", "ML", 54, 12},   {"mc", "MC", 54, {}},   {"mr", "MR", 54, 88},   {"amc", "AMC", 68, {}},
    {"aml", "AML", 74, 14}, {"amr", "AMR", 74, 86}, {"stc", "ST", 88, {}},
};

// Turns a table id into a reference, so callers need no null check. Pass only ids from the tables
// in this file, never text from a database, because an unknown id aborts.
const roles::Role& role_of(std::string_view id) {
  const roles::Role* role = roles::by_id(id);
  if (!role) std::abort();  // the tables name only roles of ROLES
  return *role;
}

bool plays(const roles::Role& role, std::string_view code) {
  return std::find(role.positions.begin(), role.positions.end(), code) != role.positions.end();
}

// A non-negative JSON whole number's low eight bits.
std::optional<uint8_t> role_number(const Json* value) {
  if (!value) return std::nullopt;
  // Unsigned values go first because is_number_integer is also true for them, and one above the
  // int64 range would turn negative in the branch below. The mask keeps one byte: 257 becomes 1.
  if (value->is_number_unsigned()) return static_cast<uint8_t>(value->get<uint64_t>() & 0xFF);
  // Reached by signed integers, such as a Json built from a C++ int; a negative one falls through
  // to none.
  if (value->is_number_integer() && value->get<int64_t>() >= 0)
    return static_cast<uint8_t>(value->get<int64_t>() & 0xFF);
  // Floats, strings and null end here, so 3.0 is no role number although it is whole.
  return std::nullopt;
}

// The result points into `object` and is valid only while that object lives. Null means the key is
// absent or `object` is no object; a stored JSON null comes back as a pointer to a null value, so
// callers still check the type.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Folds a missing row, an SQL NULL and an SqliteError into none, which lets saved_tactics treat
// them alike.
std::optional<Json> meta_value(qv::sqlite::Connection& db, std::string_view key) {
  try {
    qv::sqlite::Statement read = db.prepare("SELECT value FROM meta WHERE key = ?1");
    read.bind(1, key);
    if (!read.step()) return std::nullopt;
    const std::optional<std::string_view> text = read.column_text_or_null(0);
    if (!text) return std::nullopt;
    // The text is copied into a string while the statement that produced it is still alive.
    return parse_json_value(std::string(*text));
  } catch (const qv::sqlite::SqliteError&) {
    return std::nullopt;
  }
}

// The name serves as both id and label, so a built-in is asked for by a text such as "4-4-2".
// Slots keep the row order, and the out-of-possession role stays null.
FormationOption built_in(const Formation& formation) {
  FormationOption option{std::string(formation.name), std::string(formation.name), {}};
  for (const FormationRow& row : formation.rows)
    option.slots.push_back(SlotDef{std::string(row.label), std::string(row.position),
                                   &role_of(row.role_id), nullptr, row.x, row.y});
  return option;
}

}  // namespace

// formation_options appends these in this order, so 4-3-3 is the default for a club without usable
// saved tactics.
const std::array<Formation, 4> FORMATIONS = {{
    {"4-3-3", F433},
    {"4-2-3-1", F4231},
    {"4-4-2", F442},
    {"3-5-2", F352},
}};

// The size is the highest number plus one, 57 + 1. Numbers not listed, such as 8 and 13, keep an
// empty id, which tactic_slots reads as no role.
const std::array<std::string_view, 58> IN_POSSESSION_ROLE_CODES = [] {
  std::array<std::string_view, 58> codes{};
  const std::pair<int, std::string_view> defined[] = {
      {0, "Goalkeeper"},
      {1, "CentralDefender"},
      {2, "FullBack"},
      {3, "WingBack"},
      {4, "DefensiveMidfielder"},
      {5, "CentralMidfielder"},
      {6, "WideMidfielder"},
      {7, "Winger"},
      {9, "AttackingMidfielder"},
      {10, "DeepLyingForward"},
      {11, "CentreForward"},
      {12, "BallPlayingGoalkeeper"},
      {14, "Libero"},
      {15, "DeepLyingPlaymaker"},
      {16, "BoxToBoxMidfielder"},
      {17, "AdvancedPlaymaker"},
      {18, "TargetMan"},
      {19, "Poacher"},
      {24, "BallPlayingDefender"},
      {27, "InsideForward"},
      {29, "NoNonsenseCentreBack"},
      {31, "ChannelForward"},
      {32, "Trequartista"},
      {35, "HalfBack"},
      {38, "AdvancedWingBack"},
      {40, "FalseNumberNine"},
      {41, "ShadowStriker"},
      {43, "WidePlaymaker"},
      {44, "InvertedWingBack"},
      {45, "WideForward"},
      {46, "BoxToBoxPlaymaker"},
      {48, "WideCentralMidfielder"},
      {49, "InvertedWinger"},
      {51, "WideCentreBack"},
      {52, "InvertedFullBack"},
      {53, "NoNonsenseGoalkeeper"},
      {54, "OverlappingCentreBack"},
      {55, "PlaymakingWingBack"},
      {56, "ChannelMidfielder"},
      {57, "MidfieldPlaymaker"},
  };
  // The index is not checked, so a number of 58 or more needs a larger array here and in the
  // header first.
  for (const auto& [number, id] : defined) codes[static_cast<size_t>(number)] = id;
  return codes;
}();

// Ids are lookup keys and must match those of roles::ROLES letter for letter, including spellings
// such as OPAtackingMidfielder; otherwise role_of aborts when a tactic uses the number. Gaps such
// as 21 to 26 and 34 stay empty.
const std::array<std::string_view, 46> OUT_OF_POSSESSION_ROLE_CODES = [] {
  std::array<std::string_view, 46> codes{};
  const std::pair<int, std::string_view> defined[] = {
      {0, "OPGoalkeeper"},
      {1, "OPSweeperKeeper"},
      {2, "OPLineKeeper"},
      {3, "OPCentreBack"},
      {4, "OPStoppingCentreBack"},
      {5, "OPCoveringCentreBack"},
      {6, "OPWideCentreBack"},
      {7, "OPStoppingWideCentreBack"},
      {8, "OPCoveringWideCentreBack"},
      {9, "OPFullBack"},
      {10, "OPPressingFullBack"},
      {11, "OPHoldingFullBack"},
      {12, "OPWingBack"},
      {13, "OPPressingWingBack"},
      {14, "OPHoldingWingBack"},
      {15, "OPDefensiveMidfielder"},
      {16, "OPDroppingDefensiveMidfielder"},
      {17, "OPPressingDefensiveMidfielder"},
      {18, "OPScreeningDefensiveMidfielder"},
      {19, "OPWideCoverDefensiveMidfielder"},
      {20, "OPCentralMidfielder"},
      {27, "OPPressingCentralMidfielder"},
      {28, "OPScreeningCentralMidfielder"},
      {29, "OPWideCoverCentralMidfielder"},
      {30, "OPAtackingMidfielder"},
      {31, "OPTrackingAtackingMidfielder"},
      {32, "OPCentralOutletMidfielder"},
      {33, "OPSplittingOutletAtackingMidfielder"},
      {35, "OPWideMidfielder"},
      {36, "OPTrackingWideMidfielder"},
      {37, "OPWideOutletWideMidfielder"},
      {38, "OPWinger"},
      {39, "OPTrackingWinger"},
      {40, "OPInvertingOutletWinger"},
      {41, "OPWideOutletWinger"},
      {42, "OPCentreForward"},
      {43, "OPTrackingCentreForward"},
      {44, "OPCentralOutletCentreForward"},
      {45, "OPSplittingOutletCentreForward"},
  };
  for (const auto& [number, id] : defined) codes[static_cast<size_t>(number)] = id;
  return codes;
}();

// The order matters beyond display: tactic_slots takes the first entry as its fallback, so
// reordering roles::ROLES changes the roles of saved tactics. The result is empty for a code no
// role plays.
std::vector<const roles::Role*> roles_for(std::string_view code) {
  std::vector<const roles::Role*> out;
  for (const roles::Role& role : roles::ROLES)
    if (plays(role, code)) out.push_back(&role);
  return out;
}

// The two values are read independently, so a bad manager value does not lose the tactics. A
// club_uid stored as a number is ignored; only a string counts.
SavedTactics saved_tactics(qv::sqlite::Connection& db) {
  SavedTactics saved;
  if (const auto manager = meta_value(db, "manager"))
    if (const Json* uid = member(*manager, "club_uid"); uid && uid->is_string())
      saved.manager_club_uid = uid->get<std::string>();
  // Elements are copied unchecked, whatever their type, so each keeps its stored index, which
  // formation_options builds the ids from.
  if (const auto tactics = meta_value(db, "tactics"); tactics && tactics->is_array())
    saved.tactics.assign(tactics->begin(), tactics->end());
  return saved;
}

// A bad position rejects the whole tactic, while a bad role number only costs the slot its own
// role.
std::optional<Slots> tactic_slots(const Json& tactic) {
  const Json* slots = member(tactic, "slots");
  if (!slots || !slots->is_array() || slots->empty()) return std::nullopt;
  const auto position_of = [](const Json& slot) -> const Json* {
    const Json* ip = member(slot, "ip");
    return ip ? member(*ip, "position") : nullptr;
  };
  Slots out;
  for (const Json& slot : *slots) {
    const Json* position = position_of(slot);
    if (!position || !position->is_string()) return std::nullopt;
    const std::string code = position->get<std::string>();
    // The match is case-sensitive: "gk" is found, "GK" is not.
    const auto place = std::find_if(std::begin(PLACES), std::end(PLACES),
                                    [&](const CodePlace& p) { return p.code == code; });
    if (place == std::end(PLACES)) return std::nullopt;
    // Dereferencing is sound here because position_of has already found "ip" in this slot.
    const Json& ip = *member(slot, "ip");
    // Stays empty unless the side is a one-character string, so "Left" counts as no side.
    std::optional<char> side;
    if (const Json* s = member(ip, "side");
        s && s->is_string() && s->get<std::string>().size() == 1)
      side = s->get<std::string>()[0];
    // Counts the slots with this code, the current one included, so a lone striker gives 1.
    // Malformed neighbours are skipped here and reject the tactic on their own turn.
    const auto sharing = std::count_if(slots->begin(), slots->end(), [&](const Json& other) {
      const Json* p = position_of(other);
      return p && p->is_string() && p->get<std::string>() == code;
    });

    SlotDef def;
    def.position = code;
    if (const auto number = role_number(member(ip, "role"));
        number && *number < IN_POSSESSION_ROLE_CODES.size() &&
        !IN_POSSESSION_ROLE_CODES[*number].empty()) {
      // A known role is kept only if it plays this position: number 0, Goalkeeper, on a dc slot is
      // dropped and the fallback below applies.
      const roles::Role& role = role_of(IN_POSSESSION_ROLE_CODES[*number]);
      if (plays(role, code)) def.role = &role;
    }
    if (!def.role) {
      const auto fallback = roles_for(code);
      if (fallback.empty()) return std::nullopt;
      def.role = fallback.front();
    }
    // No fallback in this phase: a missing, unlisted or out-of-range number leaves the pointer
    // null. The role is not compared with the slot's position.
    if (const Json* oop = member(slot, "oop"))
      if (const auto number = role_number(member(*oop, "role"));
          number && *number < OUT_OF_POSSESSION_ROLE_CODES.size() &&
          !OUT_OF_POSSESSION_ROLE_CODES[*number].empty())
        def.out_of_possession = &role_of(OUT_OF_POSSESSION_ROLE_CODES[*number]);
    def.label = std::string(place->label);
    def.y = place->y;
    // A fixed x wins and the side is ignored, as for dl at 12.
    if (place->x) {
      def.x = *place->x;
    } else {
      // Centre slots spread by side. Two dc slots with L and R stand at 36 and 64; with a third
      // lacking a side they stand at 28, 50 and 72.
      def.x = 50;
      if (side == 'R') def.x = sharing <= 2 ? 64 : 72;
      if (side == 'L') def.x = sharing <= 2 ? 36 : 28;
    }
    out.push_back(std::move(def));
  }
  // Slots has to hold eleven entries, so ten or twelve valid ones are still refused.
  if (out.size() != 11) return std::nullopt;
  return out;
}

// Reads the database on each call and keeps nothing between calls.
Result<FormationChoice> formation_options(qv::sqlite::Connection& db, std::string_view club_uid,
                                          const std::optional<std::string>& formation) {
  FormationChoice choice;
  SavedTactics saved = saved_tactics(db);
  if (saved.manager_club_uid && *saved.manager_club_uid == club_uid)
    for (size_t i = 0; i < saved.tactics.size(); ++i) {
      // A rejected tactic is skipped but its index is not reused: if the second of three is
      // unusable, the ids are tactic:0 and tactic:2.
      std::optional<Slots> slots = tactic_slots(saved.tactics[i]);
      if (!slots) continue;
      const Json* name = member(saved.tactics[i], "name");
      choice.options.push_back(FormationOption{
          fmt::format("tactic:{}", i),
          fmt::format("My tactic: {}",
                      name && name->is_string() ? name->get<std::string>() : "Tactic"),
          std::move(*slots)});
    }
  // Added for every club, so the list is never empty and the default `chosen` of 0 is a valid
  // index.
  for (const Formation& built : FORMATIONS) choice.options.push_back(built_in(built));
  if (formation) {
    // Searches only what this club was offered, so another club asking for tactic:0 gets the error
    // even though that tactic is stored.
    const auto found =
        std::find_if(choice.options.begin(), choice.options.end(),
                     [&](const FormationOption& option) { return option.id == *formation; });
    if (found == choice.options.end())
      return AppError::coded(codes::INVALID_QUERY, fmt::format("Unknown formation {}", *formation));
    choice.chosen = static_cast<size_t>(found - choice.options.begin());
  }
  return choice;
}

}  // namespace qv::host::clubs
