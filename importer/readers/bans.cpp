/*
 * Boils injury records down to one type name per player and date, and puts a player's ban entries
 * in order for the bans template.
 */
#include "importer/readers/bans.hpp"

#include <algorithm>
#include <string_view>

namespace qv::importer {

InjuryNames collect_injury_names(const std::vector<gamesave::InjuryRecord>& injuries) {
  InjuryNames out;
  for (const gamesave::InjuryRecord& injury : injuries) {
    if (injury.kind.value != "typed") continue;
    if (!injury.type_name || injury.type_name->empty()) continue;
    // Both optionals are dereferenced as map keys below, so a record lacking either has to be
    // passed over first.
    if (!injury.date || !injury.player_uid) continue;
    out[*injury.player_uid][*injury.date] = *injury.type_name;
  }
  return out;
}

InjuryNames injury_names(gamesave::Save& save) {
  return collect_injury_names(save.injuries());
}

namespace bans_detail {

void order_bans(std::vector<BanEntry>& entries) {
  // ISO text orders like the dates; an undated entry sorts as "" and so last.
  auto key = [](const BanEntry& e) {
    // The views last for one comparison only, so entries moved during the sort leave none
    // dangling.
    return e.issued ? std::string_view(*e.issued) : std::string_view();
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const BanEntry& a, const BanEntry& b) { return key(a) > key(b); });
}

}  // namespace bans_detail

}  // namespace qv::importer
