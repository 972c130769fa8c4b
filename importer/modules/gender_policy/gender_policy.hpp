// The gender policy's interface: the worker loads gender_policy.so by name
// (MODULE_NAME) and decides the gender of clubs and players with it.
//
// `club_gender` maps a club's raw gender code (0 male, 1 female) to a
// gender text; anything else, or no club, is "Unknown". `resolve_gender`
// gives a player's gender and the evidence that decided it: the direct flag
// of the person record first, then the current club, then every other club
// the player's records name together with the season history. The club
// evidence decides only when it agrees; its source text lists each kind of
// evidence once, sorted and joined with "; ". Neither keeps any state.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gamesave/records.hpp"

namespace qv::importer::gender_policy {

inline constexpr std::string_view MODULE_NAME = "gender_policy";

// Gender texts.
inline constexpr std::string_view MALE = "Male";
inline constexpr std::string_view FEMALE = "Female";
inline constexpr std::string_view UNKNOWN = "Unknown";

// Source texts.
inline constexpr std::string_view DIRECT_FLAG = "Direct person record flag";
inline constexpr std::string_view CURRENT_CLUB = "Current club record";
inline constexpr std::string_view CONTRACT_CLUB = "Contract club";
inline constexpr std::string_view LOAN_PARENT_CLUB = "Loan parent club";
inline constexpr std::string_view CONTRACT_CHAIN = "Saved contract chain";
inline constexpr std::string_view HOME_GROWN_CLUBS = "Home-grown club records";
inline constexpr std::string_view SEASON_HISTORY = "Saved season history";
inline constexpr std::string_view UNAVAILABLE = "Unavailable";
inline constexpr std::string_view CONFLICTING = "Conflicting club evidence";

// Club uid to club record: every club of the save.
using ClubsByUid = std::unordered_map<int64_t, gamesave::ClubRecord>;
// Player uid to the gender texts of the clubs of the player's season history.
using GenderHistory = std::unordered_map<int64_t, std::set<std::string>>;
// Player uid to "Female" or "Male", from the person records.
using DirectGenders = std::unordered_map<int64_t, std::string>;

struct ResolvedGender {
  std::string gender;
  std::string source;
  bool operator==(const ResolvedGender&) const = default;
};

// The gender text of a club; null gives "Unknown".
std::string_view club_gender(const gamesave::ClubRecord* club);

// `history` and `direct` may be null, which counts as empty.
ResolvedGender resolve_gender(const gamesave::PlayerRecord& player, const ClubsByUid& clubs,
                              const GenderHistory* history = nullptr,
                              const DirectGenders* direct = nullptr);

struct Module {
  std::string_view (*club_gender)(const gamesave::ClubRecord* club);
  ResolvedGender (*resolve_gender)(const gamesave::PlayerRecord& player, const ClubsByUid& clubs,
                                   const GenderHistory* history, const DirectGenders* direct);
};

}  // namespace qv::importer::gender_policy
