// Two readers over the package's decoded records rather than raw bytes: the
// type names of the save's injuries by player and date, and one player's
// unserved suspensions with their nation and competition names.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/date.hpp"
#include "common/record.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"
#include "importer/readers/value_coders.hpp"

namespace qv::importer {

// Player uid to the injury type name held for each date.
using InjuryNames = std::unordered_map<int64_t, std::map<Date, std::string>>;

// Names of "typed" injuries with a name and a date; a later record for the
// same player and date replaces the name. Records that name no player are
// passed over.
InjuryNames collect_injury_names(const std::vector<gamesave::InjuryRecord>& injuries);
// The same over the save's injuries; the package's errors pass through.
InjuryNames injury_names(gamesave::Save& save);

// One suspension as stored in bans_json, keys in this order.
struct BanEntry {
  std::string scope;
  std::optional<std::string> issued;  // ISO date
  std::optional<std::string> nation;
  std::optional<std::string> competition;
  static constexpr auto fields = std::make_tuple(
      qv::field("scope", &BanEntry::scope), qv::field("issued", &BanEntry::issued),
      qv::field("nation", &BanEntry::nation), qv::field("competition", &BanEntry::competition));
  bool operator==(const BanEntry&) const = default;
};

// Game id (nation or competition) to its name. The competition names of the
// record readers, whose values carry the short name as `text`, serve as well.
using IdNames = std::unordered_map<int64_t, std::string>;

namespace bans_detail {

inline const std::string& name_text(const std::string& name) {
  return name;
}
template <class T>
requires requires(const T& t) {
  { t.text } -> std::convertible_to<const std::string&>;
}
const std::string& name_text(const T& name) {
  return name.text;
}

template <class Names>
std::optional<std::string> name_in(const Names* names, const std::optional<int64_t>& id) {
  if (!id || !names) return std::nullopt;
  auto it = names->find(*id);
  if (it == names->end()) return std::nullopt;
  return std::string(name_text(it->second));
}

// Latest issue date first, undated entries last, otherwise in list order.
void order_bans(std::vector<BanEntry>& entries);

}  // namespace bans_detail

// The player's suspensions, latest issue date first and undated ones last
// (a stable order otherwise), or nothing when he has none. Ids missing from
// the maps give no name; no competition map means no competition names.
template <class Nations = IdNames, class Competitions = IdNames>
std::optional<std::vector<BanEntry>> bans(const gamesave::PlayerRecord& player,
                                          const Nations& nations,
                                          const Competitions* competitions = nullptr) {
  if (!player.suspensions || player.suspensions->empty()) return std::nullopt;
  std::vector<BanEntry> out;
  out.reserve(player.suspensions->size());
  for (const gamesave::Suspension& s : *player.suspensions) {
    out.push_back(BanEntry{s.scope.value, iso(s.issued_date),
                           bans_detail::name_in(&nations, s.nation_id),
                           bans_detail::name_in(competitions, s.competition_id)});
  }
  bans_detail::order_bans(out);
  return out;
}

}  // namespace qv::importer
