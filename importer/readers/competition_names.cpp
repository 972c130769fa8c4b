/*
 * Turns the database ids carried by a save's competition and nation records into English names.
 * Both readers follow one path inside guarded: get the module from source, pull one table, parse
 * it into a map by database id, then store each matching save record under the save's own key. A
 * record with no database id, or with one the map lacks, is skipped without a warning.
 */
#include "importer/readers/competition_names.hpp"

#include <exception>

#include "common/error.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {

namespace {

inline constexpr size_t NATION_TABLE = 0;
inline constexpr size_t COMPETITION_TABLE = 1;

std::string table_of(const GameDbNames& names, size_t index) {
  // Calling an empty std::function would throw bad_function_call, whose text says little; this
  // check puts a readable reason into the warning.
  if (!names.english_tables) throw ValueError("the names database has no table reader");
  // Asks for no more tables than needed: index 0 wants 1 table, index 1 wants 2.
  std::vector<std::string> tables = names.english_tables(std::nullopt, static_cast<int>(index) + 1);
  if (tables.size() <= index)
    throw ValueError("the language database holds " + std::to_string(tables.size()) +
                     " complete tables; table " + std::to_string(index) + " is missing");
  // The element is not a local variable, so without the move the whole table would be copied.
  return std::move(tables[index]);
}

// Runs `read`; any error becomes the empty result with `prefix` and its text.
template <class Result, class F>
Result guarded(std::string_view prefix, F&& read) {
  try {
    return read();
  } catch (const std::exception& e) {
    // Names gathered before the error are lost with the unfinished result. The braces fill members
    // by position, so Result must declare its map first and its warning second.
    return Result{{}, std::string(prefix) + e.what()};
  } catch (...) {
    return Result{{}, std::string(prefix) + "unknown error"};
  }
}

}  // namespace

const GameDbNames& load_gamedb_names() {
  return load_module<GameDbNames>("gamedb_names");
}

CompetitionName competition_name(const CompetitionNameSet& entry) {
  CompetitionName out;
  out.text = entry.short_name.empty() ? entry.name : entry.short_name;
  out.full = entry.name.empty() ? out.text : entry.name;
  return out;
}

CompetitionNamesResult competition_names(gamesave::Save& save, const GameDbNamesSource& source) {
  return guarded<CompetitionNamesResult>(COMPETITION_NAMES_UNAVAILABLE, [&] {
    const GameDbNames& db = source();
    const std::string table = table_of(db, COMPETITION_TABLE);
    if (!db.parse_comps) throw ValueError("the names database has no competition parser");
    const auto by_database_id = db.parse_comps(table).first;
    CompetitionNamesResult result;
    for (const gamesave::CompetitionRecord& record : save.competitions()) {
      if (!record.database_id) continue;
      auto it = by_database_id.find(*record.database_id);
      if (it == by_database_id.end()) continue;
      // When two records share an id, the later one wins.
      result.names.insert_or_assign(record.id, competition_name(it->second));
    }
    return result;
  });
}

NationNamesResult nation_names(gamesave::Save& save, const GameDbNamesSource& source) {
  return guarded<NationNamesResult>(NATION_NAMES_UNAVAILABLE, [&] {
    const GameDbNames& db = source();
    const std::string table = table_of(db, NATION_TABLE);
    if (!db.parse_nations) throw ValueError("the names database has no nation parser");
    const auto by_database_id = db.parse_nations(table);
    NationNamesResult result;
    int64_t position = 0;
    for (const gamesave::NationRecord& record : save.nations()) {
      const int64_t key = record.nation_id ? *record.nation_id
                          : record.index   ? *record.index
                                           : position;
      // Advances before the skips below, so position counts every record: a keyless third record
      // gets 2 even if the first two were skipped.
      ++position;
      if (!record.database_id) continue;
      auto it = by_database_id.find(*record.database_id);
      if (it == by_database_id.end()) continue;
      result.names.insert_or_assign(key, it->second.name);
    }
    return result;
  });
}

}  // namespace qv::importer
