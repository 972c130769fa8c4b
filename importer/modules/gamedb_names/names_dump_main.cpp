// quorvane-names-dump [LANG_DB]: prints one summary line of the language
// database's nation and competition tables (the game's own file by default).
// Nothing is printed unless the whole line can be; failures go to standard
// error with status 1.
#include <exception>
#include <iostream>
#include <optional>

#include "importer/modules/gamedb_names/lang_db.hpp"
#include "importer/modules/gamedb_names/names_dump.hpp"

int main(int argc, char** argv) {
  try {
    using namespace qv::importer::gamedb_names;
    std::optional<std::filesystem::path> path;
    if (argc >= 2) path = argv[1];
    std::cout << names_dump_line(english_tables(path, DEFAULT_WANT)) << std::flush;
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "quorvane-names-dump: " << qv::class_name_of(e) << ": " << e.what() << "\n";
    return 1;
  }
}
