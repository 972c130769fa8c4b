// A world as it stands some days after it was built: the rest of the season
// is played (results, tables and the players' figures grow), each 1 July
// closes a season (its figures join the players' history, the old retire,
// contracts end and are renewed, loans end, players develop, youth players
// arrive, and the next season starts from nothing), and over the whole time
// players move, go out on loan, are listed, fall injured and heal, and
// their values follow. Identities never change: clubs, competitions, staff
// and the human manager stay; a player keeps his uid, names, birth date and
// nation. The players the special cases use (and those the planted changes
// take, advance_changes.cpp) only grow older.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "gamesave/scan.hpp"
#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"
#include "worldgen/labels.hpp"
#include "worldgen/standings.hpp"

namespace gamesave::worldgen::detail {
namespace {

// period_moves picks a name with equal chance and draws the length of the absence separately, so a
// name says nothing about how long its player is out.
constexpr std::array<std::string_view, 10> INJURY_NAMES = {
    "Hamstring Strain",    "Twisted Ankle",      "Torn Knee Ligaments", "Broken Metatarsal",
    "Groin Strain",        "Calf Strain",        "Concussion",          "Bruised Thigh",
    "Dislocated Shoulder", "Achilles Tendinitis"};

// Adds one stretch of matches to a season row: counts add up, the rating
// is the average over both stretches' rated appearances.
void add_row(SeasonStatsRow& into, const SeasonStatsRow& more) {
  // Both counts are read before the sums below change the row, because they weight the rating. A
  // 7.0 over 10 rated appearances joined with a 6.0 over 5 gives (70 + 30) / 15 = 6.67. A stretch
  // without a rating leaves the old one as it was.
  const int rated_before = into.rated_appearances.value_or(0);
  const int rated_more = more.rated_appearances.value_or(0);
  std::optional<double> rating = into.average_rating;
  if (more.average_rating && rated_more > 0)
    rating = rated_before > 0 && into.average_rating
                 ? (*into.average_rating * rated_before + *more.average_rating * rated_more) /
                       (rated_before + rated_more)
                 : *more.average_rating;
  // An absent figure in the new stretch leaves the old one untouched, so a figure absent from both
  // stays absent instead of turning into 0.
  auto sum = [](auto& a, const auto& b) {
    if (b) a = a.value_or(0) + *b;
  };
  std::apply(
      [&](const auto&... fs) {
        (
            [&] {
              using M = std::remove_cvref_t<decltype(into.*(fs.member))>;
              if constexpr (std::is_same_v<M, std::optional<int>> ||
                            std::is_same_v<M, std::optional<int64_t>> ||
                            std::is_same_v<M, std::optional<double>>) {
                // These three are optional numbers too and would otherwise be added up like
                // counts. A new optional number in the row is summed by default, so an id or an
                // average must be named here as well.
                if (fs.name != "club_uid" && fs.name != "competition_id" &&
                    fs.name != "average_rating")
                  sum(into.*(fs.member), more.*(fs.member));
              }
            }(),
            ...);
      },
      SeasonStatsRow::fields);
  into.average_rating = rating;
}

}  // namespace

// Both flag lists can be shorter than the player list while youth players are being added; an
// index past their end counts as not protected.
bool Builder::is_protected(size_t i) const {
  return (i < taken_.size() && taken_[i]) || (i < kept_.size() && kept_[i]);
}

// Prefers the team of type 0 and falls back to the club's first listed team. SIZE_MAX comes back
// for no club or a club without teams, so callers test for it before indexing teams_.
size_t Builder::first_team_of(size_t club) const {
  if (club == SIZE_MAX) return SIZE_MAX;
  for (size_t t : plans_[club].teams)
    if (teams_[t].type == 0) return t;
  return plans_[club].teams.empty() ? SIZE_MAX : plans_[club].teams.front();
}

// Takes the team of type 12, or whatever first_team_of finds. The club must be a real index here,
// since plans_ is read before first_team_of could catch SIZE_MAX.
size_t Builder::youth_team_of(size_t club) const {
  for (size_t t : plans_[club].teams)
    if (teams_[t].type == 12) return t;
  return first_team_of(club);
}

// Moves the caller's world into world_, works on it with the plans kept in the builder, and moves
// it back at the end. With no days to advance it returns before touching anything. Players who
// leave are only marked in removed_ along the way; player indexes therefore hold steady until
// remove_players renumbers them near the end.
void Builder::advance(World& world) {
  const int days = world.options.advance_days;
  if (days <= 0) return;
  world_ = std::move(world);
  const qv::Date start = world_.options.game_date;
  const qv::Date end = start.plus_days(days);
  const size_t n = world_.players.size();
  taken_.resize(n, false);
  kept_.assign(n, false);
  removed_.assign(n, false);
  reserved_.clear();
  for (size_t i = 0; i < n; ++i) {
    const int64_t uid = world_.players[i].record.uid;
    if (uid == world_.special.named_traits_player || uid == world_.special.hidden_trait_player)
      kept_[i] = true;
  }

  Rng rng = rng_.fork(20);
  Rng choose = rng.fork(1);
  Planted planted;
  // The choice is made before any match or move, and the changes are applied after all of them but
  // before remove_players shifts the indexes.
  if (special_) choose_planted(choose, planted);

  Rng season = rng.fork(2);
  Rng people = rng.fork(3);
  // The limit is exclusive: with season_year_ 2024 it is 1 July 2025 at the latest, so a fixture
  // on 30 June is still played.
  play_on(season, std::min(end, june_30(season_year_ + 1).plus_days(1)));
  qv::Date segment_start = start;
  // An end date of 1 July already closes the season. From season 2024 to 1 September 2026 the loop
  // runs twice, for July 2025 and July 2026, and leaves season_year_ at 2026.
  while (end > june_30(season_year_ + 1)) {
    // Must come before the year goes up, because the history lines are labelled with the season
    // that is ending.
    close_season(season);
    ++season_year_;
    const qv::Date first_day{season_year_, 7, 1};
    segment_start = first_day;
    // season_end_moves reads this date as today for ages, ended contracts and joining dates, so
    // the clock stands at 1 July for it and moves on only afterwards.
    world_.options.game_date = first_day;
    season_end_moves(people);
    // The new season up to the later date (or whole, when it too is over).
    world_.options.game_date = std::min(end, june_30(season_year_ + 1).plus_days(1));
    for (const League& l : leagues_) play_league(season, l);
    play_cups(season);
    make_stats(season);
  }
  world_.options.game_date = end;
  // Covers only the stretch since the last 1 July, or since the start if no season closed. Ending
  // on 1 September after a close passes 62 days, however long the whole advance was.
  period_moves(people, static_cast<int>(qv::days_between(segment_start, end)));

  Rng plant = rng.fork(4);
  if (special_) apply_planted(plant, planted);
  remove_players();
  tidy_raw_layouts(start);
  world = std::move(world_);
}

// ---- the season ------------------------------------------------------------

void Builder::play_on(Rng& rng, const qv::Date& until) {
  std::unordered_map<int64_t, size_t> club_of;
  for (size_t c = 0; c < world_.clubs.size(); ++c) club_of[world_.clubs[c].uid] = c;
  // A copy from before the new results, so that the matches of this stretch alone can be told
  // apart further down.
  const std::vector<int> before = club_matches_;
  for (Fixture& f : world_.fixtures) {
    // Played fixtures keep their result; undated ones and those on or after the limit stay open.
    if (f.home_goals || !f.date || !(*f.date < until)) continue;
    const auto h = club_of.find(f.home_club_uid.value_or(-1));
    const auto a = club_of.find(f.away_club_uid.value_or(-1));
    if (h == club_of.end() || a == club_of.end()) continue;
    // The quality gap shifts both figures in opposite directions. A home side of 130 against 100
    // gives d = 50, so 190 and 60 are passed; equal sides get 140 and 110, which favours the home
    // side.
    const int d = (plans_[h->second].quality - plans_[a->second].quality) * 100 / 60;
    f.home_goals = match_goals(rng, 140 + d);
    f.away_goals = match_goals(rng, 110 - d);
    if (f.home_team_slot == 0 && f.away_team_slot == 0) {
      ++club_matches_[h->second];
      ++club_matches_[a->second];
    }
  }
  // The tables again from every result so far.
  for (LeagueTable& t : world_.league_tables) {
    std::vector<size_t> members;
    // Each row must name a club that exists in the world, since at() throws for an unknown one.
    // The members come from the old rows, so a table keeps its clubs when it is rebuilt.
    for (const LeagueTableRow& row : t.rows) members.push_back(club_of.at(*row.club_uid));
    std::vector<Standing> table(members.size());
    std::vector<int64_t> uids;
    std::unordered_map<int64_t, size_t> slot;
    // uids[k], table[k] and slot all refer to the same club; ranked_rows gets the first two as
    // parallel lists. The standings start from zero, so results from before this stretch are not
    // counted twice.
    for (size_t k = 0; k < members.size(); ++k) {
      uids.push_back(world_.clubs[members[k]].uid);
      slot[uids.back()] = k;
    }
    for (const Fixture& f : world_.fixtures) {
      if (f.competition_id != t.competition_id || !f.home_goals) continue;
      const auto hs = slot.find(f.home_club_uid.value_or(-1));
      const auto as = slot.find(f.away_club_uid.value_or(-1));
      if (hs == slot.end() || as == slot.end()) continue;
      record_result(table[hs->second], table[as->second], *f.home_goals, f.away_goals.value_or(0));
    }
    t.rows = ranked_rows(table, uids);
  }
  std::vector<int> extra(club_matches_.size(), 0);
  // Only the difference is passed on: a club that had 20 matches and now has 26 gets 6, and
  // merge_stats adds those to the rows it already has.
  for (size_t c = 0; c < extra.size(); ++c) extra[c] = club_matches_[c] - before[c];
  merge_stats(rng, extra);
}

void Builder::merge_stats(Rng& rng, const std::vector<int>& extra) {
  std::unordered_map<std::string, size_t> rows;
  // Player, kind of row and club together identify a row, so a player who changed clubs in
  // mid-season keeps a separate row for each club.
  auto key = [](int64_t uid, const std::string& kind, int64_t club) {
    return std::to_string(uid) + "/" + kind + "/" + std::to_string(club);
  };
  for (size_t k = 0; k < world_.season_stats.size(); ++k) {
    const SeasonStatsRow& s = world_.season_stats[k];
    rows.emplace(key(s.player_uid, s.kind.value, s.club_uid.value_or(0)), k);
  }
  std::vector<size_t> squad;
  for (size_t t = 0; t < teams_.size(); ++t) {
    const TeamPlan& team = teams_[t];
    if (team.type != 0 || extra[team.club] <= 0) continue;
    squad = team.players;
    // The order decides each player's rank below, best current ability first. The stable sort
    // keeps equal players in team order, which keeps the outcome repeatable. Every player in the
    // squad must have an ability record.
    std::stable_sort(squad.begin(), squad.end(), [&](size_t a, size_t b) {
      return world_.players[a].record.ability->current.value_or(0) >
             world_.players[b].record.ability->current.value_or(0);
    });
    int keepers = 0, outfield = 0;
    // add_stats_row puts its result at the end of season_stats, so a grown list means there is a
    // row to take off again. It is added to the matching row or put back as a new one. Only the
    // last element is ever popped, which keeps the indexes stored in rows valid.
    auto merge_last = [&](size_t before) {
      if (world_.season_stats.size() == before) return;
      SeasonStatsRow more = std::move(world_.season_stats.back());
      world_.season_stats.pop_back();
      const auto it = rows.find(key(more.player_uid, more.kind.value, more.club_uid.value_or(0)));
      if (it != rows.end()) {
        add_row(world_.season_stats[it->second], more);
      } else {
        rows.emplace(key(more.player_uid, more.kind.value, more.club_uid.value_or(0)),
                     world_.season_stats.size());
        world_.season_stats.push_back(std::move(more));
      }
    };
    for (size_t p : squad) {
      const bool keeper = player_plans_[p].role == Role::goalkeeper;
      // Goalkeepers count down from -1 and outfield players up from 0, so the sign separates the
      // two rankings: the second keeper gets -2, the third outfield player 2.
      const int rank = keeper ? -1 - keepers++ : outfield++;
      size_t size = world_.season_stats.size();
      add_stats_row(rng, p, t, extra[team.club], rank, "overall", 0);
      merge_last(size);
      if (team.club == managed_club_ && plans_[team.club].league) {
        size = world_.season_stats.size();
        add_stats_row(rng, p, t, extra[team.club], rank, "league", plans_[team.club].league);
        merge_last(size);
      }
    }
  }
}

void Builder::close_season(Rng&) {
  std::unordered_map<int64_t, size_t> club_of;
  for (size_t c = 0; c < world_.clubs.size(); ++c) club_of[world_.clubs[c].uid] = c;
  // The finished season joins each player's history: one line per club.
  for (const SeasonStatsRow& s : world_.season_stats) {
    // League rows repeat matches already in the overall row, so taking them too would give a
    // second history line for the same club.
    if (s.kind.value != "overall") continue;
    SeasonHistoryRow h;
    h.player_uid = s.player_uid;
    h.club_uid = s.club_uid;
    h.year = season_year_;
    if (const auto c = club_of.find(s.club_uid.value_or(-1));
        c != club_of.end() && plans_[c->second].league)
      h.competition_id = plans_[c->second].league;
    h.appearances = s.starts.value_or(0) + s.substitute_appearances.value_or(0);
    h.goals = static_cast<int>(s.goals.value_or(0));
    h.assists = static_cast<int>(s.assists.value_or(0));
    world_.season_history.push_back(h);
  }
  for (const LeagueTable& t : world_.league_tables)
    for (const LeagueTableRow& row : t.rows)
      if (const auto c = club_of.find(row.club_uid.value_or(-1)); c != club_of.end())
        world_.clubs[c->second].last_league_position = row.position;
  // Cleared only now that the history and the last league positions have been taken from them. The
  // match counts restart at zero with them.
  world_.season_stats.clear();
  world_.fixtures.clear();
  world_.league_tables.clear();
  club_matches_.assign(world_.clubs.size(), 0);
}

// ---- people ----------------------------------------------------------------

void Builder::set_team(size_t i, size_t team) {
  // Keeps three places in step: the player's plan, the member lists of the teams and the club
  // fields of his record. SIZE_MAX makes him a free agent. Contract and loan fields are left
  // alone, so callers such as release and return_from_loan settle those themselves.
  PlayerPlan& plan = player_plans_[i];
  if (plan.team != SIZE_MAX) {
    auto& members = teams_[plan.team].players;
    members.erase(std::remove(members.begin(), members.end(), i), members.end());
  }
  PlayerRecord& r = world_.players[i].record;
  plan.team = team;
  if (team == SIZE_MAX) {
    plan.club = SIZE_MAX;
    r.club_uid.reset();
    r.club_name.reset();
    r.club_reputation.reset();
    r.team_id.reset();
    r.team_slot.reset();
    r.team_club_uid.reset();
    return;
  }
  const TeamPlan& tp = teams_[team];
  teams_[team].players.push_back(i);
  plan.club = tp.club;
  const ClubRecord& c = world_.clubs[tp.club];
  r.club_uid = c.uid;
  r.club_name = c.name;
  r.club_reputation = c.reputation;
  r.team_id = tp.team_id;
  r.team_slot = tp.slot;
  r.team_club_uid = c.uid;
}

void Builder::release(size_t i) {
  // chain_moves goes along with the contract because its entries belong to the contract's chain.
  WorldPlayer& p = world_.players[i];
  PlayerRecord& r = p.record;
  set_team(i, SIZE_MAX);
  r.contract.reset();
  r.on_loan = false;
  r.loan_parent_club_uid.reset();
  r.loan_parent_club_name.reset();
  r.loan_end.reset();
  r.club_join_date.reset();
  p.chain_moves.clear();
}

void Builder::join_club(Rng& rng, size_t i, size_t club) {
  const size_t team = first_team_of(club);
  if (team == SIZE_MAX) return;
  WorldPlayer& p = world_.players[i];
  PlayerRecord& r = p.record;
  // Copied before set_contract and put back after it, so lists the player already had survive the
  // move. If he had none, what set_contract leaves stands.
  const auto grown_clubs = r.home_grown_club_uids;
  const auto grown_nations = r.home_grown_nation_ids;
  set_team(i, team);
  r.on_loan = false;
  r.loan_parent_club_uid.reset();
  r.loan_parent_club_name.reset();
  r.loan_end.reset();
  p.chain_moves.clear();
  set_contract(rng, p, club, player_plans_[i].age, r.ability->current.value_or(60));
  // A move is made on the day, and training elsewhere counts where it happened.
  r.club_join_date = world_.options.game_date;
  // Relies on set_contract having left a contract whose chain has at least one entry, the first
  // being the new club's.
  r.contract->start = world_.options.game_date;
  (*r.contract->chain)[0].start = world_.options.game_date;
  if (grown_clubs) r.home_grown_club_uids = grown_clubs;
  if (grown_nations) r.home_grown_nation_ids = grown_nations;
  set_market(p, club);
}

void Builder::renew(Rng& rng, size_t i, int years) {
  WorldPlayer& p = world_.players[i];
  PlayerRecord& r = p.record;
  if (!r.contract) return;
  ContractRecord& k = *r.contract;
  const qv::Date& today = world_.options.game_date;
  const qv::Date old_end = k.end.value_or(today);
  // The new end must lie after the old one. In season 2025 one year gives 30 June 2026; if the
  // contract already runs to 30 June 2027, the year is counted from there and the end becomes 30
  // June 2028.
  qv::Date end = june_30(season_year_ + years);
  if (!(old_end < end)) end = june_30(old_end.year + years);
  MarketInputs m;
  m.current_ability = r.ability->current.value_or(60);
  m.potential_ability = std::max(m.current_ability, r.ability->potential.value_or(0));
  m.age = player_plans_[i].age;
  m.reputation = r.reputation->current.value_or(0);
  const size_t club = player_plans_[i].club;
  m.club_reputation = club == SIZE_MAX ? 0 : world_.clubs[club].reputation.value_or(0);
  const int64_t wage = round_significant(weekly_wage(m) * (100 + rng.range(0, 20)) / 100);
  k.start = today;
  k.end = end;
  // A contract with no wage or a wage of 0 stays that way through a renewal. Otherwise the new
  // wage is the computed one plus up to 20 percent.
  if (k.wage && *k.wage > 0) k.wage = wage;
  if (k.chain)
    for (ChainEntry& e : *k.chain)
      if (e.club_uid == k.club_uid) {
        e.start = k.start;
        e.end = k.end;
        e.wage = k.wage;
        break;
      }
}

void Builder::return_from_loan(size_t i) {
  WorldPlayer& p = world_.players[i];
  PlayerRecord& r = p.record;
  size_t parent = SIZE_MAX;
  for (size_t c = 0; c < world_.clubs.size(); ++c)
    if (world_.clubs[c].uid == r.loan_parent_club_uid) parent = c;
  // Without a known parent club nothing is changed and the player remains on loan.
  if (parent == SIZE_MAX) return;
  set_team(i, first_team_of(parent));
  r.on_loan = false;
  // The day after the loan ended, so a loan to 30 June gives 1 July. It has to be read before
  // loan_end is cleared below.
  r.club_join_date = r.loan_end ? r.loan_end->plus_days(1) : world_.options.game_date;
  r.loan_parent_club_uid.reset();
  r.loan_parent_club_name.reset();
  r.loan_end.reset();
  if (r.contract && r.contract->chain) {
    auto& chain = *r.contract->chain;
    const auto own = r.contract->club_uid;
    // The first entry always stays, so the chain must not be empty; later entries of other clubs,
    // such as the borrower's, go. chain_moves is then cut to the same length, and the loan's flag
    // bit is cleared.
    chain.erase(std::remove_if(chain.begin() + 1, chain.end(),
                               [&](const ChainEntry& e) { return e.club_uid != own; }),
                chain.end());
    if (p.chain_moves.size() > chain.size()) p.chain_moves.resize(chain.size());
    const int64_t flags = r.contract->unknown.get("e39").value_or(0);
    r.contract->unknown.set("e39", flags & ~LOAN_UNAVAILABLE_BIT);
  }
}

void Builder::send_on_loan(Rng& rng, size_t i, size_t borrower) {
  // Read before set_team, which overwrites the plan's club with the borrower.
  const size_t parent = player_plans_[i].club;
  const size_t team = first_team_of(borrower);
  WorldPlayer& p = world_.players[i];
  if (parent == SIZE_MAX || team == SIZE_MAX || !p.record.contract || !p.record.contract->chain)
    return;
  set_team(i, team);
  apply_loan(rng, p, borrower, parent);
  // The loan starts on the day.
  p.record.club_join_date = world_.options.game_date;
  p.record.contract->chain->back().start = world_.options.game_date;
}

void Builder::develop(Rng& rng, size_t i, int per_mille) {
  if (!rng.chance(static_cast<uint32_t>(std::clamp(per_mille, 0, 1000)))) return;
  WorldPlayer& p = world_.players[i];
  Ability& a = *p.record.ability;
  const int ca = a.current.value_or(50);
  const int potential = a.potential.value_or(ca);
  // A negative potential stands for steps of 20 points: -8 is read as 160.
  const int pa = potential < 0 ? 20 * -potential : potential;
  const int age = player_plans_[i].age;
  int delta;
  if (age <= 23) {
    delta = static_cast<int>(rng.range(0, std::clamp(pa - ca, 0, 14)));
  } else if (age <= 29) {
    delta = static_cast<int>(rng.range(-2, std::clamp(pa - ca, 0, 3)));
  } else if (age <= 32) {
    delta = static_cast<int>(rng.range(-5, 1));
  } else {
    delta = static_cast<int>(rng.range(-9, 0));
  }
  // The ceiling is never below the present ability, so a player of 150 with a potential of 140 is
  // not pulled down by the cap itself, only by a negative delta. The floor is 1.
  const int next = std::clamp(ca + delta, 1, std::max(ca, std::min(200, pa)));
  a.current = next;
  p.peak_ca = std::max(p.peak_ca, next);
}

void Builder::season_end_moves(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  std::unordered_set<int64_t> planned;
  for (const auto* list : {&world_.retirements.unannounced, &world_.retirements.announced})
    for (const RetirementEntry& e : *list)
      if (e.player_uid && e.date <= pack_date(today)) planned.insert(*e.player_uid);
  const size_t n = world_.players.size();
  for (size_t i = 0; i < n; ++i) {
    if (removed_[i]) continue;
    PlayerRecord& r = world_.players[i].record;
    const int age = r.birth_date ? age_at(*r.birth_date, today) : player_plans_[i].age;
    player_plans_[i].age = age;
    r.age = age;
    if (is_protected(i)) continue;
    // The chance grows by 15 percentage points a year: 150 per mille at 34, 450 at 36, and capped
    // at 800 from 39. A planned retirement that has fallen due happens whatever the draw.
    if ((age >= 34 && rng.chance(static_cast<uint32_t>(std::min(800, (age - 33) * 150)))) ||
        planned.count(r.uid)) {
      removed_[i] = true;
      continue;
    }
    // Loans are settled before contracts, so that a renewal below is priced with the parent club's
    // reputation and not the borrower's.
    if (r.on_loan.value_or(false) && r.loan_end && *r.loan_end < today) return_from_loan(i);
    if (r.contract && r.contract->end && *r.contract->end < today) {
      if (rng.chance(age >= 33 ? 350 : 700)) {
        renew(rng, i, age <= 28 ? static_cast<int>(rng.range(2, 4)) : 1);
      } else {
        release(i);
      }
    }
    develop(rng, i, 1000);
  }
  // Free agents find clubs of their level.
  std::vector<size_t> men, women;
  for (size_t c = 0; c < plans_.size(); ++c)
    if (!plans_[c].holding && c != managed_club_ && first_team_of(c) != SIZE_MAX)
      (plans_[c].women ? women : men).push_back(c);
  for (size_t i = 0; i < n; ++i) {
    if (removed_[i] || is_protected(i) || player_plans_[i].club != SIZE_MAX) continue;
    if (player_plans_[i].age >= 36 || !rng.chance(450)) continue;
    const auto& pool = world_.players[i].female ? women : men;
    if (pool.empty()) continue;
    const int ca = world_.players[i].record.ability->current.value_or(60);
    // One first pick and six more tries, keeping the club whose quality is closest to the player's
    // ability. The sampling leaves some spread, so equal players do not all land at the same club.
    size_t best = pool[rng.below(pool.size())];
    for (int k = 0; k < 6; ++k) {
      const size_t c = pool[rng.below(pool.size())];
      if (std::abs(plans_[c].quality - ca) < std::abs(plans_[best].quality - ca)) best = c;
    }
    join_club(rng, i, best);
  }
  // Youth players arrive at every club, aged 15 or 16.
  for (size_t c = 0; c < plans_.size(); ++c) {
    if (plans_[c].holding || plans_[c].teams.empty()) continue;
    const int64_t count = rng.range(0, plans_[c].women ? 1 : 2);
    for (int64_t k = 0; k < count; ++k) {
      add_player(rng, youth_team_of(c), false, static_cast<int>(rng.range(15, 16)), true);
    }
  }
  // The youth players just added get flags of their own here; the loops above stop at the old
  // count n and never reach them.
  removed_.resize(world_.players.size(), false);
  kept_.resize(world_.players.size(), false);
}

void Builder::period_moves(Rng& rng, int days) {
  const qv::Date& today = world_.options.game_date;
  // Scales yearly chances to the period: 62 days give 169, so the yearly 80 per mille for a
  // transfer becomes 13. A year or more counts as 1000.
  const int year_share = std::clamp(days * 1000 / 365, 0, 1000);  // per mille of a year
  std::vector<size_t> men, women, lower_men;
  for (size_t c = 0; c < plans_.size(); ++c) {
    if (plans_[c].holding || c == managed_club_ || first_team_of(c) == SIZE_MAX) continue;
    (plans_[c].women ? women : men).push_back(c);
    if (!plans_[c].women && plans_[c].tier != 1) lower_men.push_back(c);
  }
  std::unordered_map<int64_t, size_t> index_of;
  for (size_t i = 0; i < world_.players.size(); ++i) index_of[world_.players[i].record.uid] = i;
  // Injuries over by now are gone from the records; the manager's entries
  // keep their past dates.
  std::erase_if(world_.injuries, [&](const InjuryRecord& r) {
    if (!r.date || today < *r.date || !r.player_uid) return false;
    const auto it = index_of.find(*r.player_uid);
    return it == index_of.end() || !is_protected(it->second);
  });
  std::unordered_set<int64_t> injured;
  for (const InjuryRecord& r : world_.injuries)
    if (r.player_uid && r.date && today < *r.date) injured.insert(*r.player_uid);

  const size_t n = world_.players.size();
  for (size_t i = 0; i < n; ++i) {
    if (removed_[i]) continue;
    WorldPlayer& p = world_.players[i];
    PlayerRecord& r = p.record;
    const int age = r.birth_date ? age_at(*r.birth_date, today) : player_plans_[i].age;
    player_plans_[i].age = age;
    r.age = age;
    if (is_protected(i)) continue;
    const size_t club = player_plans_[i].club;
    // Only these players may move: a first-team player with a contract chain who is not already
    // out on loan.
    const bool settled = club != SIZE_MAX && r.contract && r.contract->chain &&
                         !r.on_loan.value_or(false) && first_team_player(i);
    if (settled) {
      const auto& pool = p.female ? women : men;
      if (!pool.empty() && rng.chance(static_cast<uint32_t>(year_share * 80 / 1000))) {
        const size_t to = pool[rng.below(pool.size())];
        // Drawing his own club means he stays; the loan branch is not tried then either.
        if (to != club) join_club(rng, i, to);
      } else if (!p.female && age <= 23 && plans_[club].tier == 1 && !lower_men.empty() &&
                 rng.chance(static_cast<uint32_t>(year_share * 60 / 1000))) {
        send_on_loan(rng, i, lower_men[rng.below(lower_men.size())]);
      }
    }
    if (r.contract) {
      // Read again after the moves above, as join_club may have given the player another contract.
      const int64_t flags = r.contract->unknown.get("e39").value_or(0);
      if (flags & TRANSFER_LISTED_BIT) {
        if (rng.chance(static_cast<uint32_t>(year_share * 400 / 1000)))
          r.contract->unknown.set("e39", flags & ~TRANSFER_LISTED_BIT);
      } else if (rng.chance(static_cast<uint32_t>(year_share * 40 / 1000))) {
        r.contract->unknown.set("e39", flags | TRANSFER_LISTED_BIT);
      }
    }
    if (player_plans_[i].club != SIZE_MAX && !injured.count(r.uid) && rng.chance(25)) {
      InjuryRecord inj;
      inj.kind = TextCode{"typed", 1};
      inj.type_name = std::string(INJURY_NAMES[rng.below(INJURY_NAMES.size())]);
      inj.player_uid = r.uid;
      // The start is at most 40 days back and never before the period began; for a period of one
      // day it is today.
      inj.start = today.plus_days(-rng.range(0, std::clamp<int64_t>(days - 1, 0, 40)));
      inj.date = today.plus_days(rng.range(3, 120));
      InjuryEntry e;
      e.back = *inj.date;
      e.player_uid = r.uid;
      // Halfway through the absence: started 10 days ago and back in 30, the milestone falls 20
      // days after the start.
      e.milestone = inj.start->plus_days(qv::days_between(*inj.start, *inj.date) / 2);
      e.index = static_cast<int>(rng.below(8));
      world_.injury_manager.first.push_back(e);
      world_.injuries.push_back(std::move(inj));
    }
    develop(rng, i, year_share / 2);
    // Comes last, because the club and the ability it depends on may both have changed in this
    // pass.
    set_market(p, player_plans_[i].club);
  }
}

// ---- leaving the game, and the raw layouts ---------------------------------

void Builder::remove_players() {
  taken_.resize(world_.players.size(), false);
  kept_.resize(world_.players.size(), false);
  removed_.resize(world_.players.size(), false);
  std::unordered_set<int64_t> gone;
  // Maps old indexes to new ones, with SIZE_MAX for those who leave. If player 1 of 0 to 3 goes, 2
  // becomes 1 and 3 becomes 2. Since next never passes i, the moves overwrite only places already
  // dealt with.
  std::vector<size_t> index(world_.players.size(), SIZE_MAX);
  size_t next = 0;
  for (size_t i = 0; i < world_.players.size(); ++i) {
    if (removed_[i]) {
      gone.insert(world_.players[i].record.uid);
      continue;
    }
    index[i] = next;
    if (next != i) {
      world_.players[next] = std::move(world_.players[i]);
      player_plans_[next] = player_plans_[i];
      taken_[next] = taken_[i];
      kept_[next] = kept_[i];
    }
    removed_[next] = false;
    ++next;
  }
  world_.players.resize(next);
  player_plans_.resize(next);
  taken_.resize(next);
  kept_.resize(next);
  removed_.resize(next);
  for (TeamPlan& t : teams_) {
    std::vector<size_t> kept;
    for (size_t i : t.players)
      if (index[i] != SIZE_MAX) kept.push_back(index[i]);
    t.players = std::move(kept);
  }
  if (gone.empty()) return;
  auto is_gone = [&](const std::optional<int64_t>& uid) { return uid && gone.count(*uid); };
  std::erase_if(world_.season_stats,
                [&](const SeasonStatsRow& s) { return gone.count(s.player_uid); });
  std::erase_if(world_.injuries, [&](const InjuryRecord& r) { return is_gone(r.player_uid); });
  for (auto* list : {&world_.injury_manager.first, &world_.injury_manager.second})
    std::erase_if(*list, [&](const InjuryEntry& e) { return is_gone(e.player_uid); });
  for (auto* list : {&world_.retirements.unannounced, &world_.retirements.announced})
    std::erase_if(*list, [&](const RetirementEntry& e) { return is_gone(e.player_uid); });
  std::erase_if(world_.transfers.offers,
                [&](const TransferOffer& o) { return is_gone(o.player_uid); });
  // A block with a stated count keeps its entries as they are, and is kept below even when it has
  // none.
  for (ClubInterest& ci : world_.transfers.interest)
    if (!ci.stated_count)
      std::erase_if(ci.entries, [&](const InterestEntry& e) { return is_gone(e.player_uid); });
  std::erase_if(world_.transfers.interest,
                [](const ClubInterest& ci) { return ci.entries.empty() && !ci.stated_count; });
  for (Shortlist& l : world_.scouting.lists)
    std::erase_if(l.entries, [&](const ShortlistEntry& e) { return gone.count(e.player_uid); });
}

void Builder::tidy_raw_layouts(const qv::Date& before) {
  // The clubs' month rows move on with the clock.
  const qv::Date& today = world_.options.game_date;
  const int months = (today.year - before.year) * 12 + today.month - before.month;
  for (FinanceRow& f : world_.finances)
    if (f.month) {
      // Months are counted from year 0 so that the year carries over: December 2024 moved by 3
      // gives 24302, which is year 2025, remainder 2, so March 2025.
      const int m = f.month->year * 12 + (f.month->month - 1) + months;
      f.month = qv::Date{m / 12, m % 12 + 1, 1};
    }
  for (WorldPlayer& p : world_.players)
    if (p.interest.empty()) {
      InterestBlock none;
      none.date = today;
      p.interest.push_back(none);
    }
}

}  // namespace gamesave::worldgen::detail
