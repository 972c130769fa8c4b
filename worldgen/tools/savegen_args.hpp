// The command line of quorvane-savegen: what it accepts and the errors it
// gives for anything else (the command then exits with status 2).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "worldgen/world.hpp"

namespace gamesave::tools {

inline constexpr std::string_view SAVEGEN_USAGE =
    "usage: quorvane-savegen [--out PATH] [--lang-db PATH] [--players N] [--seed S]\n"
    "                        [--advance-days N] [--truncate] [--bad-checksum] [--foreign-build]\n"
    "                        [--duplicate-person] [--old-nation-records] [--variant NAME]\n"
    "                        [--unowned-staff] [--duplicate-staff-uid] [--unvalidated-build]\n"
    "  --out PATH            the save to write (replaced when it exists)\n"
    "  --lang-db PATH        the world's language database (lang_db.dat) to write\n"
    "  --players N           players in the world, 0 to 500000 (default 1000)\n"
    "  --seed S              seed of the world, 0 to 18446744073709551615 (default 1)\n"
    "  --advance-days N      the same world as it stands N days later, 0 to 3650 (default 0)\n"
    "  --truncate            cut the file short inside its last section\n"
    "  --bad-checksum        change one byte of a section after its checksum\n"
    "  --foreign-build       give the save a build outside the supported family\n"
    "  --duplicate-person    put a second person block in every player's window\n"
    "  --old-nation-records  write the language database's nations without nicknames\n"
    "  --unowned-staff       add a second human manager: the staff table reads only with\n"
    "                        the importer's rescue of unowned staff contracts\n"
    "  --duplicate-staff-uid give an unattached staff person an employed one's uid\n"
    "  --unvalidated-build   give the save a later build whose person records are unchecked\n"
    "  --variant NAME        lay the save out in a shape only the importer's corrections read:\n"
    "                        clock, tactic-groups, finance-tail, stadium-rows, or all of them\n"
    "At least one of --out and --lang-db is needed.\n";

struct SavegenArgs {
  worldgen::WorldOptions world;
  worldgen::WriteOptions write;
  std::string out;      // empty: no save
  std::string lang_db;  // empty: no language database
  uint16_t nation_version = worldgen::LANG_DB_NATION_VERSION;
  bool help = false;
};

struct ParsedArgs {
  std::optional<SavegenArgs> args;
  std::string error;  // set when args is empty
};

// Parses the arguments after the program name. "--name value" and
// "--name=value" are both accepted; an option given twice is an error.
ParsedArgs parse_savegen_args(const std::vector<std::string>& argv);

}  // namespace gamesave::tools
