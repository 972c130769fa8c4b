// Retirement plans from the raw retirement_manager section: for every
// player who has decided to retire, the planned date and whether the plan is
// public. Unlike the injury arrays, every entry must have the known shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "common/date.hpp"
#include "gamesave/save.hpp"
#include "importer/readers/section_fields.hpp"

namespace qv::importer {

inline constexpr std::string_view RETIREMENT_SECTION = "retirement_manager";
inline constexpr size_t RETIREMENT_LEAD_STRIDE = 10;
inline constexpr size_t RETIREMENT_STRIDE = 24;

struct RetirementPlan {
  Date date;
  bool announced = false;
  bool operator==(const RetirementPlan&) const = default;
};

// Player uid to his plan: an announced plan beats an unannounced one, then
// the earlier date, then the plan met first.
using RetirementPlans = std::unordered_map<int64_t, RetirementPlan>;

// Raises qv::ValueError "retirement lead list does not fit the expected
// layout", "retirement list runs past the section" or "retirement entry <i>
// does not fit the expected layout"; StructError when a count cannot be read.
RetirementPlans read_retirement_plans(gamesave::ByteView section, const PersonMap& persons);

RetirementPlans retirement_plans(gamesave::Save& save);

}  // namespace qv::importer
