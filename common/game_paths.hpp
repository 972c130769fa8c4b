// Where the game keeps the files both programs read, below the user's home
// folder. One definition: the importer's language-database reader and the
// host's platform paths both take it from here.
#pragma once

#include <string_view>

namespace qv::game_paths {

// The game's language database.
inline constexpr std::string_view LANG_DB_UNDER_HOME =
    ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/"
    "2700_fm/lang_db.dat";

}  // namespace qv::game_paths
