// The names-database module's interface: the worker loads gamedb_names.so by
// name (MODULE_NAME) and reads nation and competition names, by the game's
// database id, from the game's language database lang_db.dat.
//
// `english_tables` returns the leading complete tables of the file (0 the
// nations, 1 the competitions), decoding only as many frames as it needs;
// without a path it reads the game's own file under the home folder.
// `parse_nations` and `parse_comps` turn those tables into lookups. Every
// failure raises; the module catches nothing and keeps no state.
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

namespace qv::importer {

struct CompetitionNameSet {
  std::string name;
  std::string short_name;
  std::string abbr;
};

// `nickname` is empty for tables of versions before 3758, which hold none.
struct NationNameSet {
  std::string name;
  std::string short_name;
  std::string abbr;
  std::string adjective;
  std::string nickname;
};

struct GameDbNames {
  std::function<std::vector<std::string>(const std::optional<std::filesystem::path>& path,
                                         int want)>
      english_tables;
  std::function<std::pair<std::unordered_map<int64_t, CompetitionNameSet>, size_t>(
      std::string_view table)>
      parse_comps;
  std::function<std::unordered_map<int64_t, NationNameSet>(std::string_view table)> parse_nations;
};

// Nation key (nation_id, else index, else position in the save's order) to
// its English name.
using NationNames = std::unordered_map<int64_t, std::string>;

namespace gamedb_names {
inline constexpr std::string_view MODULE_NAME = "gamedb_names";
}  // namespace gamedb_names

}  // namespace qv::importer
