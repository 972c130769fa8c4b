/*
 * Checks the code-to-gender mapping and then the order in which evidence decides. Each case
 * describes a player through Clubs, player() turns that into a PlayerRecord, and resolve_gender is
 * run on it against the shared CLUBS map. Both the gender and the source text are compared, so a
 * right answer reached from the wrong evidence still fails.
 */
#include "importer/modules/gender_policy/gender_policy.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::importer::gender_policy {
namespace {

using gamesave::ClubRecord;
using gamesave::Coded;
using gamesave::PlayerRecord;

// With nullopt for raw the club exists but has no gender code, which differs from a uid that is
// not in CLUBS.
ClubRecord club(int64_t uid, std::optional<int64_t> raw) {
  ClubRecord c;
  c.uid = uid;
  c.gender.raw = raw;
  return c;
}

// Clubs 1 and 2 are men's, 3 and 4 women's, 5 of an unknown code, 6 without one.
const ClubsByUid CLUBS = {{1, club(1, 0)}, {2, club(2, 0)}, {3, club(3, 1)},
                          {4, club(4, 1)}, {5, club(5, 2)}, {6, club(6, std::nullopt)}};

TEST(GenderPolicyTest, ClubGenderFollowsTheRawCode) {
  ClubRecord labelled = club(9, 1);
  labelled.gender.label = gamesave::Label{"MALE", 0};  // the code decides, not the label
  const std::vector<std::pair<const ClubRecord*, std::string_view>> cases = {
      {&CLUBS.at(1), MALE},    {&CLUBS.at(3), FEMALE}, {&CLUBS.at(5), UNKNOWN},
      {&CLUBS.at(6), UNKNOWN}, {nullptr, UNKNOWN},     {&labelled, FEMALE}};
  // The null club has no uid to show, so a failure on it is labelled -1.
  for (const auto& [c, want] : cases) EXPECT_EQ(club_gender(c), want) << (c ? c->uid : -1);
}

using Chain = std::vector<std::optional<int64_t>>;

// A player of uid 100 whose records name the given clubs.
struct Clubs {
  // The cases below fill these fields by position, so their order must not change without
  // rewriting every row.
  std::optional<int64_t> club;
  std::optional<int64_t> contract_club;
  std::optional<Chain> chain;
  std::optional<int64_t> loan_parent;
  std::vector<int64_t> home_grown;
  bool contract = false;  // a contract even without a club or chain
};

// Builds a contract only when a field asks for one, so that the resolver's path without a contract
// is run as well.
PlayerRecord player(const Clubs& e) {
  PlayerRecord p;
  p.uid = 100;
  p.club_uid = e.club;
  if (e.contract || e.contract_club || e.chain) {
    gamesave::ContractRecord c;
    c.club_uid = e.contract_club;
    if (e.chain) {
      // Makes the chain present before it is filled, so an empty Chain stays different from no
      // chain.
      c.chain.emplace();
      for (const auto& uid : *e.chain) {
        gamesave::ChainEntry entry;
        entry.club_uid = uid;
        c.chain->push_back(entry);
      }
    }
    p.contract = c;
  }
  p.loan_parent_club_uid = e.loan_parent;
  // The list is always set here, even when it holds no clubs.
  p.home_grown_club_uids = e.home_grown;
  return p;
}

// Keeps the rows of cases short.
constexpr std::nullopt_t N = std::nullopt;

TEST(GenderPolicyTest, ResolvesFromTheFirstEvidenceThatDecides) {
  // The entry for player 200 must be ignored: its "Male" would contradict player 100's "Female".
  const GenderHistory history = {{100, {"Female"}}, {200, {"Male"}}};
  const GenderHistory both = {{100, {"Female", "Male"}}};
  // Says Male while current club 3, home-grown club 4 and the history all say Female, so only the
  // direct flag can give the expected answer.
  const DirectGenders direct = {{100, "Male"}};
  // The map is not empty but lacks player 100, so the resolver has to go on to the current club.
  const DirectGenders other_player = {{7, "Female"}};
  struct Case {
    const char* what;
    Clubs clubs;
    const GenderHistory* history;
    const DirectGenders* direct;
    ResolvedGender want;
  };
  // In "nothing known", club 99 is not in CLUBS, club 6 has no code and the chain entry has no
  // uid, so no evidence is left. In "each kind of evidence once, sorted", six men's club
  // references shrink to one gender and four sources.
  const std::vector<Case> cases = {
      {"direct flag beats every club",
       {3, N, N, N, {4}, false},
       &history,
       &direct,
       {"Male", "Direct person record flag"}},
      {"direct map without the player",
       {3, N, N, N, {}, false},
       nullptr,
       &other_player,
       {"Female", "Current club record"}},
      {"women's club beats a men's contract club",
       {3, 1, N, N, {}, false},
       nullptr,
       nullptr,
       {"Female", "Current club record"}},
      {"contract and home-grown clubs agree",
       {N, 3, N, N, {4}, false},
       nullptr,
       nullptr,
       {"Female", "Contract club; Home-grown club records"}},
      {"unknown current club falls through",
       {5, N, N, 1, {}, false},
       nullptr,
       nullptr,
       {"Male", "Loan parent club"}},
      {"history alone",
       {N, N, N, N, {}, false},
       &history,
       nullptr,
       {"Female", "Saved season history"}},
      {"history with both genders",
       {N, N, N, N, {}, false},
       &both,
       nullptr,
       {"Unknown", "Conflicting club evidence"}},
      {"loan parent and chain disagree",
       {N, N, Chain{3}, 1, {}, false},
       nullptr,
       nullptr,
       {"Unknown", "Conflicting club evidence"}},
      {"nothing known",
       {99, 6, Chain{std::nullopt}, N, {}, false},
       nullptr,
       nullptr,
       {"Unknown", "Unavailable"}},
      {"contract without chain",
       {N, N, N, N, {}, true},
       nullptr,
       nullptr,
       {"Unknown", "Unavailable"}},
      {"each kind of evidence once, sorted",
       {N, 1, Chain{2, 1}, 2, {1, 2}, false},
       nullptr,
       nullptr,
       {"Male", "Contract club; Home-grown club records; Loan parent club; Saved contract chain"}},
      {"history joins the club evidence",
       {N, N, N, N, {4, 3}, false},
       &history,
       nullptr,
       {"Female", "Home-grown club records; Saved season history"}},
  };
  // player() gives a fresh record for each case, so no case depends on the one before it.
  for (const Case& c : cases)
    EXPECT_EQ(resolve_gender(player(c.clubs), CLUBS, c.history, c.direct), c.want) << c.what;
}

}  // namespace
}  // namespace qv::importer::gender_policy
