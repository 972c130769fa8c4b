// The squad needs of one club: for every slot of its light best eleven
// (injured players kept) the one best realistic signing from outside the
// club, who plays the slot's position, scores at least 3 more than the
// starter in the slot's role and is no weaker in current ability, within one
// of three recruitment modes; no player proposed twice.
//
// The candidates come from the player search, which stands above this area:
// the caller hands in the search of one slot (query::needs_search in the
// search's area), so the order of the host's units holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/clubs/detail.hpp"
#include "host/core/error.hpp"
#include "host/core/services/types.hpp"
#include "host/models/interest.hpp"

namespace qv::host::squad {

using NeedMode = qv::host::NeedMode;

// Each search returns at most this many rows, best role score first.
inline constexpr uint32_t NEED_ROWS = 25;
// The least familiarity at the slot's position.
inline constexpr int64_t NEED_POSITION_RATING = 15;

// One search of a slot. Every other filter of the player search keeps the
// value an empty filter object gives it; the club's own players are left
// out except those it has out on loan.
struct SlotSearch {
  std::string club_uid;  // the target club
  std::string role_id;
  double min_score = 0;  // the least role score, 0 to 100
  std::string position;  // the slot's position code
  std::optional<int64_t> fee_max;
  std::optional<uint32_t> ca_min;
  bool female = false;
  // The transfer interest asked for; none for no interest filter.
  enum class Interest : uint8_t { likely, possible };
  std::optional<Interest> interest;
};

// One row of a slot's search.
struct FoundPlayer {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca, pa;
  std::optional<double> role_score;
  std::optional<std::string> club_name;
  std::optional<int64_t> fee, release_fee, wage;
  std::optional<std::string> transfer_interest;
};

using PlayerSearch = std::function<Result<std::vector<FoundPlayer>>(
    qv::sqlite::Connection& db, const SlotSearch& search,
    const std::optional<std::string>& game_date, const interest::Target& target)>;

struct NeedPlayer {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca, pa;
  double score = 0;
  std::optional<std::string> club;
  std::optional<int64_t> fee, release_fee, wage;
  std::optional<std::string> interest;
};

struct NeedSlot {
  std::string label, position, role_id, role;
  int64_t x = 0, y = 0;
  std::optional<NeedPlayer> starter, best;
  std::optional<int64_t> gain;
};

struct SquadNeeds {
  std::vector<clubs::FormationId> formations;
  std::string formation;
  NeedMode mode = NeedMode::affordable;
  std::optional<int64_t> transfer_budget, wage_room;
  std::vector<NeedSlot> slots;
};

void to_json(nlohmann::ordered_json& out, const NeedPlayer& player);
void to_json(nlohmann::ordered_json& out, const NeedSlot& slot);
void to_json(nlohmann::ordered_json& out, const SquadNeeds& needs);

// A starter above this score would ask for a role score above 100: his slot
// gets no search and keeps best and gain null.
inline constexpr double HIGHEST_SEARCHED_STARTER = 97.0;

// The whole-number gain: halves away from zero as SQLite rounds, held at the
// ends of the 64-bit range, 0 for NaN.
int64_t whole_gain(double gain);

// Errors of the club detail, the club's interest profile, the search and the
// interest inputs pass unchanged; nothing partial is returned.
Result<SquadNeeds> needs(qv::sqlite::Connection& db, const std::string& club_uid,
                         const std::optional<std::string>& formation, NeedMode mode,
                         const std::optional<std::string>& game_date, const PlayerSearch& search);

}  // namespace qv::host::squad
