// English names of the save's competitions and nations, from the game's
// language database through the names-database module. The save itself
// holds no usable names, so without that module or its file every
// competition and nation is simply missing from these maps.
//
// Neither reader ever fails: any error (the module cannot be loaded, the
// file is missing or damaged, the save's read fails) gives an empty map and
// the reader's warning with the error's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gamesave/save.hpp"
#include "importer/modules/gamedb_names/gamedb_names.hpp"

namespace qv::importer {

// Reaches the names-database module; called each time a reader runs, so a
// module that is missing costs only the names.
using GameDbNamesSource = std::function<const GameDbNames&()>;

// Loads "gamedb_names" through the worker's module loader (ModuleLoadError
// when it is missing or fails to start).
const GameDbNames& load_gamedb_names();

// ---- the readers ---------------------------------------------------------

inline constexpr std::string_view COMPETITION_NAMES_UNAVAILABLE = "Competition names unavailable: ";
inline constexpr std::string_view NATION_NAMES_UNAVAILABLE = "Nation names unavailable: ";

// A competition's display name: `text` is the short name (the entry's short
// text, else its name), `full` the full name (the name, else the short
// text). Used as text, a CompetitionName is its short name.
struct CompetitionName {
  std::string text;
  std::string full;
  bool operator==(const CompetitionName&) const = default;
};

// Competition id (the save's record id) to its name.
using CompetitionNames = std::unordered_map<int64_t, CompetitionName>;

struct CompetitionNamesResult {
  CompetitionNames names;
  std::optional<std::string> warning;
};
struct NationNamesResult {
  NationNames names;
  std::optional<std::string> warning;
};

CompetitionName competition_name(const CompetitionNameSet& entry);

CompetitionNamesResult competition_names(gamesave::Save& save,
                                         const GameDbNamesSource& source = load_gamedb_names);
NationNamesResult nation_names(gamesave::Save& save,
                               const GameDbNamesSource& source = load_gamedb_names);

}  // namespace qv::importer
