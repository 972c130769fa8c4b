// The best eleven on a chosen slot list: the role each slot plays, every
// candidate's fit in every slot, the assignment with the largest total fit,
// a backup per slot, and the XI records the club views show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/clubs/formations.hpp"
#include "host/models/roles.hpp"

namespace qv::host::clubs {

// A player who may be picked; the candidate order decides ties.
struct Candidate {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> ca;
  roles::AttributeMap attributes;
  roles::PositionMap positions;  // position code to familiarity, 1 to 20
};

struct Fit {
  double score = 0;  // unrounded
  std::optional<double> familiarity;
};
// One row per slot, one cell per candidate; an absent cell cannot start there.
using FitMatrix = std::vector<std::vector<std::optional<Fit>>>;

// For each row, the column assigned to it: no column twice and the largest
// total (the Hungarian method with potentials). Every row at least as long as
// the first, which is at least as long as the number of rows.
std::vector<size_t> assign(const std::vector<std::vector<double>>& value);

// The role a slot plays: the asked role when ROLES has it and it lists the
// slot's position, else the slot's own.
const roles::Role& role_of_slot(const SlotDef& slot, const std::optional<std::string>& asked);

// A candidate's fit in a role at a position code; none when he lacks an
// attribute the role weighs, has no attributes, or the fit is not a finite
// number (a user weight list summing to 0).
std::optional<Fit> fit_in(const roles::Role& role, std::string_view position,
                          const Candidate& candidate);

struct BestXi {
  nlohmann::ordered_json xi;  // the 11 XiSlot records
  FitMatrix fits;
  std::vector<std::optional<size_t>> starters;  // candidate index per slot
  std::vector<std::optional<size_t>> backups;
};

BestXi best_xi(const Slots& slots, const std::vector<std::optional<std::string>>& asked_roles,
               const std::vector<Candidate>& candidates);

// The Pick record of a candidate with his fit.
nlohmann::ordered_json pick_json(const Candidate& candidate, const Fit& fit);

}  // namespace qv::host::clubs
