// The staff table's rows: a thin driver around the helper modules that walk
// the save's person table ("gender_probe") and build the rows ("staff"). It
// holds the save's game_db section open around both, hands the builder this
// importer's value coders, and rescales the builder's progress into the
// writer's "staff" progress: 0.2 once the person table is read, then
// 0.85 + 0.15 x f for each fraction f the builder reports.
//
// It runs as the background job "staff"; its rows are plain values (fixed
// lists of 20 values in the staff table's column order), so they cross the
// pipe as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.hpp"
#include "common/json.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/save.hpp"
#include "importer/modules/staff/staff.hpp"
#include "importer/readers/competition_names.hpp"

namespace qv::importer {

inline constexpr std::string_view STAFF_UNAVAILABLE = "Staff unavailable: ";

// The writer's progress callback; it receives keyword fields (fraction, next).
using StaffProgress = std::function<void(const json::Map& fields)>;
// This importer's value coders for the staff builder.
StaffCoders staff_coders();

// The two modules' operations this driver calls.
struct StaffModules {
  // gender_probe.person_table: the table of the save, cached on its context.
  std::function<std::shared_ptr<const PersonTable>(gamesave::Save&, gamesave::ByteView game_db)>
      person_table;
  // staff.build: the rows.
  std::function<json::List(const StaffBuildInput&)> build;
};
// Loads the modules; called at the start of every read.
using StaffModulesLoader = std::function<StaffModules()>;

// Raises whatever loading, entering the section, the person table, the
// builder or the progress callback raises; the section is left either way.
json::List read_staff_rows(gamesave::Save& save, const NationNames& nations,
                           const ClubLabels& labels, const ClubGenderByUid& club_gender,
                           const StaffModulesLoader& load_modules,
                           const StaffProgress& progress = {});

}  // namespace qv::importer
