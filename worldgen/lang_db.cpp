// The game's language database for a world: its nations and competitions
// by the database ids the save gives them, laid out by the names module's
// own builder (importer/modules/gamedb_names/lang_db_builder.hpp).
#include <algorithm>
#include <array>
#include <string>

#include "common/utf8.hpp"
#include "worldgen/nations.hpp"
#include "worldgen/world.hpp"
#include "importer/modules/gamedb_names/lang_db_builder.hpp"

namespace gamesave::worldgen {
namespace {

// Nicknames of the national sides, in nation_profiles() order.
constexpr std::array<std::string_view, 15> NICKNAMES = {"The Three Lions",
                                                        "The Stars and Stripes",
                                                        "Les Rouges",
                                                        "La Roja",
                                                        "Die Mannschaft",
                                                        "Les Bleus",
                                                        "A Sele\u00E7\u00E3o",
                                                        "Landslaget",
                                                        "Samurai Blue",
                                                        "Orlovi",
                                                        "Bia\u0142o-czerwoni",
                                                        "Ay-Y\u0131ld\u0131zl\u0131lar",
                                                        "Str\u00E1karnir okkar",
                                                        "El Tri",
                                                        "A Sele\u00E7\u00E3o das Quinas"};

// The initials of a name's words, at most four.
std::string abbreviation(std::string_view name) {
  // Walks the name by UTF-8 characters, so an accented initial is copied whole. "2. Bundesliga"
  // gives "2B": the dot and the space add nothing and just mark that a new word may start. An
  // empty name gives an empty result.
  std::string out;
  size_t count = 0;
  bool word_start = true;
  for (size_t i = 0; i < name.size() && count < 4;) {
    const qv::utf8::Step step = qv::utf8::next(name, i);
    // A step of size 0 still advances one byte, so the loop ends.
    const size_t length = std::max<size_t>(1, step.size);
    const char c = name[i];
    if (c == ' ' || c == '-' || c == '.') {
      word_start = true;
    } else if (word_start) {
      std::string initial(name.substr(i, length));
      // Only a one-byte a to z is raised to upper case; other letters, "é" for one, stay as
      // written.
      if (initial.size() == 1 && c >= 'a' && c <= 'z') initial[0] = static_cast<char>(c - 32);
      out += initial;
      ++count;
      word_start = false;
    }
    i += length;
  }
  return out;
}

}  // namespace

// Turns the world's nations and competitions into builder entries, in the world's order, and lets
// typical_file() lay them out for the given nation version. Records without a database id are left
// out, since an entry needs one for its id field.
std::string encode_lang_db(const World& world, uint16_t nation_version) {
  namespace build = qv::testing::lang_db;
  const auto profiles = nation_profiles();
  std::vector<build::Nation> nations;
  for (const NationRecord& n : world.nations) {
    if (!n.database_id) continue;
    build::Nation out;
    out.id = static_cast<uint32_t>(*n.database_id);
    out.name = n.name.value_or("");
    // The nation's index is its position in nation_profiles(). Without an index in range the entry
    // gets just its id and name.
    if (n.index && *n.index >= 0 && static_cast<size_t>(*n.index) < profiles.size()) {
      const NationProfile& p = profiles[static_cast<size_t>(*n.index)];
      out.short_name = std::string(p.short_name);
      out.abbr = std::string(p.abbreviation);
      out.adjective = std::string(p.adjective);
      // Both lists hold 15 entries, so the fallback built from the adjective, such as "English
      // XI", serves a profile added without a nickname.
      out.nickname = static_cast<size_t>(*n.index) < NICKNAMES.size()
                         ? std::string(NICKNAMES[static_cast<size_t>(*n.index)])
                         : std::string(p.adjective) + " XI";
    }
    nations.push_back(std::move(out));
  }
  std::vector<build::Competition> comps;
  for (const CompetitionRecord& c : world.competitions) {
    if (!c.database_id) continue;
    const std::string name = c.name.value_or("");
    // The abbreviation comes from the full name, not the short one, so "English Premier League"
    // gives "EPL" whatever its short name is.
    comps.push_back({static_cast<uint32_t>(*c.database_id), name, c.short_name.value_or(""),
                     abbreviation(name)});
  }
  return build::typical_file(nation_version, nations, comps);
}

}  // namespace gamesave::worldgen
