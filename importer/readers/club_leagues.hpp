// Each club's domestic league this season, found by a vote: over the
// season's league tables and, for clubs the tables leave out, over the
// season's first-team fixtures. A competition votes for its known clubs when
// its full name is not that of a cup, youth, reserve or multi-nation
// competition (NOT_A_LEAGUE), at least 80 per cent of its known clubs share
// one nation, and the club's gender fits the competition's; each club takes
// the competition with the most known clubs, the first one on ties.
//
// The result crosses the background pipe, so it converts to and from a
// plain value: club uid to league label (the short name, or the full name
// where two leagues share a short name).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"
#include "importer/readers/competition_names.hpp"

namespace qv::importer {

// Raised when no league was found and a step failed.
QV_DEFINE_ERROR(RuntimeError, qv::Error);

inline constexpr std::string_view LEAGUE_NAMES_UNAVAILABLE = "League names unavailable: ";

// True when the full name names something that is not a domestic league:
// the case-insensitive search of
//   cup|trophy|shield|play-?offs?|qualif|champions league|europa|
//   conference league|libertadores|sudamericana|club world|super ?cup|
//   friendl|pokal|coupe|copa|coppa|ta[cç]a|beker|kupa|trofeo|\bu\d\d\b|
//   under[- ]\d\d|youth|reserve|development|academy|premier league 2|
//   canadian championship
// over the name's Unicode text (\d a decimal digit, \b a word boundary).
bool not_a_league(std::string_view full_name);

// A club's record by uid, or null when the save does not hold it.
using ClubLookup = std::function<const gamesave::ClubRecord*(int64_t uid)>;
// The club's gender text: "Male", "Female" or "Unknown".
using ClubGender = std::function<std::string(const gamesave::ClubRecord&)>;

// One group of the vote: a competition and the club uids it lists.
struct VoteGroup {
  int64_t competition_id = 0;
  std::vector<int64_t> club_uids;
};

// Club uid to the competition id of its heaviest qualifying vote.
std::map<int64_t, int64_t> vote(const std::vector<VoteGroup>& groups, const ClubLookup& clubs,
                                const CompetitionNames& competitions,
                                const ClubGender& club_gender);

// Club uid to league label.
using ClubLeagues = std::map<int64_t, std::string>;

// Reads the save's league tables, then its fixtures; an error in either
// step (reading or voting) is kept as "tables: <text>" or "fixtures:
// <text>". Raises RuntimeError with those texts joined by "; " only when no
// league was found and a step failed.
ClubLeagues club_leagues(gamesave::Save& save, const ClubLookup& clubs,
                         const CompetitionNames& competitions, const ClubGender& club_gender);
ClubLeagues club_leagues(gamesave::Save& save,
                         const std::unordered_map<int64_t, gamesave::ClubRecord>& clubs,
                         const CompetitionNames& competitions, const ClubGender& club_gender);

// The plain value: a map with integer keys and text values, and back
// (qv::TypeError for any other shape).
json::Value to_value(const ClubLeagues& leagues);
ClubLeagues club_leagues_from_value(const json::Value& value);

}  // namespace qv::importer
