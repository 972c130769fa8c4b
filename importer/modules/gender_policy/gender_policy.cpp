/*
 * Decides genders by look-up alone. club_gender reads one club's code; resolve_gender tries the
 * strongest evidence first and returns at the first stage that settles the matter. The remaining
 * evidence is gathered as pairs of gender and source, then reduced to the distinct values of each.
 * One gender left is the answer, while none or several give Unknown.
 */
#include "importer/modules/gender_policy/gender_policy.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace qv::importer::gender_policy {

namespace {

// An absent uid and a uid without a club both give null, which club_gender reads as Unknown. The
// pointer refers into clubs.
const gamesave::ClubRecord* find_club(const ClubsByUid& clubs, const std::optional<int64_t>& uid) {
  if (!uid) return nullptr;
  const auto it = clubs.find(*uid);
  return it == clubs.end() ? nullptr : &it->second;
}

struct Evidence {
  std::string gender;
  std::string_view source;
};

}  // namespace

std::string_view club_gender(const gamesave::ClubRecord* club) {
  if (!club || !club->gender.raw) return UNKNOWN;
  switch (*club->gender.raw) {
    case 0:
      return MALE;
    case 1:
      return FEMALE;
    default:
      return UNKNOWN;
  }
}

ResolvedGender resolve_gender(const gamesave::PlayerRecord& player, const ClubsByUid& clubs,
                              const GenderHistory* history, const DirectGenders* direct) {
  if (direct && !direct->empty()) {
    if (const auto it = direct->find(player.uid); it != direct->end())
      return {it->second, std::string(DIRECT_FLAG)};
  }
  // A current club with no usable code, such as code 2, decides nothing and does not count against
  // the evidence below.
  if (const std::string_view current = club_gender(find_club(clubs, player.club_uid));
      current != UNKNOWN)
    return {std::string(current), std::string(CURRENT_CLUB)};

  std::vector<Evidence> evidence;
  // Clubs of unknown gender are dropped here, so they can neither cause a conflict nor appear in
  // the source text.
  const auto consider = [&](const std::optional<int64_t>& uid, std::string_view source) {
    const std::string_view gender = club_gender(find_club(clubs, uid));
    if (gender != UNKNOWN) evidence.push_back({std::string(gender), source});
  };
  if (player.contract) consider(player.contract->club_uid, CONTRACT_CLUB);
  consider(player.loan_parent_club_uid, LOAN_PARENT_CLUB);
  if (player.contract && player.contract->chain)
    for (const gamesave::ChainEntry& entry : *player.contract->chain)
      consider(entry.club_uid, CONTRACT_CHAIN);
  if (player.home_grown_club_uids)
    for (int64_t uid : *player.home_grown_club_uids) consider(uid, HOME_GROWN_CLUBS);
  // A history set holding both genders adds two entries and is a conflict by itself.
  if (history) {
    if (const auto it = history->find(player.uid); it != history->end())
      for (const std::string& gender : it->second) evidence.push_back({gender, SEASON_HISTORY});
  }

  // These views point into the strings of evidence, so evidence must not grow or change from here
  // on.
  std::vector<std::string_view> genders;
  std::vector<std::string_view> sources;
  for (const Evidence& e : evidence) {
    if (std::find(genders.begin(), genders.end(), e.gender) == genders.end())
      genders.push_back(e.gender);
    if (std::find(sources.begin(), sources.end(), e.source) == sources.end())
      sources.push_back(e.source);
  }
  if (genders.empty()) return {std::string(UNKNOWN), std::string(UNAVAILABLE)};
  if (genders.size() > 1) return {std::string(UNKNOWN), std::string(CONFLICTING)};
  // Sorting makes the text independent of the gathering order: the loan parent is considered
  // before the home-grown clubs but is listed after them.
  std::sort(sources.begin(), sources.end());
  std::string joined;
  for (std::string_view source : sources) {
    if (!joined.empty()) joined += "; ";
    joined += source;
  }
  return {std::string(genders.front()), std::move(joined)};
}

}  // namespace qv::importer::gender_policy
