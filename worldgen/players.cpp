// Players: squads filled team by team in proportion to each team's size,
// then the free agents. Ability follows the club's level and the player's
// age; contracts, wages and values follow ability, age and reputation.
#include <algorithm>
#include <array>

#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"
#include "worldgen/labels.hpp"
#include "worldgen/memory.hpp"
#include "worldgen/nations.hpp"

namespace gamesave::worldgen::detail {
namespace {

// Share of his peak level a player shows at each age, per mille.
int age_factor(int age) {
  // Index 0 is age 15 and index 25 is age 40. Ages 25 to 29 hold the full 1000, so a player of 17
  // shows 630 and one of 35 shows 870.
  static constexpr std::array<int, 26> by_age = {500, 560,  630,  700,  770,  830,  880, 930, 960,
                                                 990, 1000, 1000, 1000, 1000, 1000, 990, 975, 955,
                                                 930, 900,  870,  840,  800,  770,  740, 710};
  // The clamp comes before the cast: an age under 15 would otherwise turn into a huge unsigned
  // index.
  return by_age[static_cast<size_t>(std::clamp(age, 15, 40) - 15)];
}

// Each trait takes its own draw, clamped to 1 to 20. The draws run in statement order, so
// reordering these lines changes the people a seed produces.
Personality draw_personality(Rng& rng) {
  auto v = [&] { return static_cast<int>(std::clamp<int64_t>(rng.bell(12, 9), 1, 20)); };
  Personality p;
  p.adaptability = v();
  p.ambition = v();
  p.controversy = v();
  p.loyalty = v();
  p.pressure = v();
  p.professionalism = v();
  p.sportsmanship = v();
  p.temperament = v();
  return p;
}

// Traits: a few of the 64 bits, none for many players.
uint64_t draw_traits(Rng& rng) {
  uint64_t bits = 0;
  // The weights add up to 100, so 35 in 100 players get no trait and 5 in 100 get four draws.
  const int count = static_cast<int>(rng.weighted(std::array<uint32_t, 5>{35, 30, 20, 10, 5}));
  // Two draws can hit the same bit, so the result may hold fewer traits than count. The top four
  // bits stay clear.
  for (int i = 0; i < count; ++i) bits |= uint64_t{1} << rng.below(60);
  return bits;
}

}  // namespace

// Regens and other players count up on separate counters. Each step is at least 1, so a counter
// does not repeat a uid, and the varied step leaves gaps.
int64_t Builder::draw_player_uid(Rng& rng, bool regen) {
  if (regen) return next_regen_uid_ += rng.range(1, 25);
  return next_player_uid_ += rng.range(1, 40);
}

// The weighted draw can land on the home nation too, so the home share ends up above what the
// first chance alone gives.
size_t Builder::draw_nation(Rng& rng, size_t home) {
  if (rng.chance(780)) return home;
  return rng.weighted(nation_weights());
}

// Given name and surname are drawn independently from the nation's tables, which must not be empty
// because the index is drawn below their size. The common name stays unset except in the two cases
// below.
PersonNames Builder::draw_names(Rng& rng, size_t nation, bool female) {
  const NationProfile& p = nation_profiles()[nation];
  const auto& given = female ? p.women_given_names : p.given_names;
  PersonNames n;
  n.first_name = std::string(given[rng.below(given.size())]);
  n.surname = std::string(p.family_names[rng.below(p.family_names.size())]);
  // Brazilians often play under one name; Japanese names read family name first.
  if (p.abbreviation == "BRA" && rng.chance(450)) {
    n.common_name = rng.chance(300) ? *n.first_name + " Júnior" : *n.first_name;
  } else if (p.abbreviation == "JPN") {
    n.common_name = *n.surname + " " + *n.first_name;
  }
  return n;
}

// Teams and club plans must exist before this runs. With 500 players it sets aside 500 * 4 / 100 =
// 20 free agents and spreads 480 over the teams; from 20 players up there is at least one free
// agent.
void Builder::make_players(Rng& rng) {
  const size_t n = world_.options.players;
  size_t free_agents = n >= 20 ? std::max<size_t>(1, n * 4 / 100) : 0;
  // Without teams everyone is a free agent. That makes contracted zero, so the round-robin below
  // never reaches its modulo by an empty team list.
  if (teams_.empty()) free_agents = n;
  const size_t contracted = n - free_agents;
  reserve_large(world_.players, n);
  player_plans_.reserve(n);

  uint64_t capacity = 0;
  for (const TeamPlan& t : teams_) capacity += static_cast<uint64_t>(t.capacity);
  std::vector<size_t> counts(teams_.size(), 0);
  size_t assigned = 0;
  for (size_t t = 0; t < teams_.size(); ++t) {
    // The share is rounded down. Capacities 25, 20 and 18 with 100 contracted players give 39, 31
    // and 28, which leaves two over. The floor of 1 on the divisor covers a total capacity of
    // zero.
    counts[t] = static_cast<size_t>(static_cast<uint64_t>(teams_[t].capacity) * contracted /
                                    std::max<uint64_t>(1, capacity));
    assigned += counts[t];
  }
  // Hands the players lost to rounding out one by one from the first team on, so the counts add up
  // to contracted exactly: 39, 31, 28 becomes 40, 32, 28.
  for (size_t t = 0; assigned < contracted; t = (t + 1) % teams_.size()) {
    ++counts[t];
    ++assigned;
  }

  // Lenders for loans: the top clubs of men's football.
  for (size_t c = 0; c < plans_.size(); ++c)
    if (plans_[c].tier == 1 && !plans_[c].women && !plans_[c].holding) lenders_.push_back(c);

  // Runs after lenders_ is filled, since add_player draws loan parents from it. Players end up
  // grouped by team, with the free agents last.
  for (size_t t = 0; t < teams_.size(); ++t)
    for (size_t k = 0; k < counts[t]; ++k) add_player(rng, t, false);
  for (size_t k = 0; k < free_agents; ++k) add_player(rng, SIZE_MAX, true);
}

// Builds one player and returns the index in world_.players. The steps depend on each other:
// ability feeds reputation, both feed the contract, a loan edits that contract, and the market
// value reads its end date.
size_t Builder::add_player(Rng& rng, size_t team, bool free_agent, std::optional<int> forced_age,
                           bool force_regen) {
  const qv::Date& today = world_.options.game_date;
  TeamPlan* tp = free_agent ? nullptr : &teams_[team];
  // SIZE_MAX stands for "no club" here, in the player's plan and in set_market.
  const size_t club = tp ? tp->club : SIZE_MAX;
  const ClubPlan* cp = tp ? &plans_[club] : nullptr;
  const bool female = cp && cp->women;

  // Built in place: a player record is a few kilobytes.
  WorldPlayer& p = world_.players.emplace_back();
  PlayerPlan plan;
  plan.role = draw_role(rng);
  plan.club = club;
  plan.team = tp ? team : SIZE_MAX;
  const bool keeper = plan.role == Role::goalkeeper;

  int age;
  if (!tp) {
    age = static_cast<int>(std::clamp<int64_t>(rng.bell(29, 11), 18, 40));
  } else if (tp->type == 0) {
    age = female ? static_cast<int>(std::clamp<int64_t>(rng.bell(25, 8), 16, 36))
                 : static_cast<int>(std::clamp<int64_t>(rng.bell(26, 10), 17, 37));
    if (keeper && rng.chance(15)) age = static_cast<int>(rng.range(36, 40));
  } else if (tp->type == 12) {
    age = static_cast<int>(rng.range(15, 18));
  } else {
    age = static_cast<int>(rng.range(17, 21));
  }
  // The forced age replaces one already drawn, so forcing it does not change how many random
  // numbers the age step uses.
  if (forced_age) age = *forced_age;
  plan.age = age;

  const size_t home = cp ? cp->nation : rng.weighted(nation_weights());
  const size_t nation = draw_nation(rng, home);
  bool regen = rng.chance(age <= 20 ? 350 : age <= 23 ? 150 : 30);
  // A world with special cases has its first youngster a regen for certain.
  if ((special_ && !have_regen_ && age <= 21) || force_regen) regen = true;
  have_regen_ = have_regen_ || regen;
  PlayerRecord& r = p.record;
  r.uid = draw_player_uid(rng, regen);
  r.unique_id = next_unique_id_ += rng.range(1, 3);
  p.female = female;
  p.person = draw_names(rng, nation, female);
  // A second nation equal to the first is dropped, not redrawn.
  if (rng.chance(60)) {
    const size_t other = rng.weighted(nation_weights());
    if (other != nation) p.person.second_nation_id = nation_id(other);
  }
  r.name = display_name(p.person);
  r.birth_date = birth_for_age(rng, age, today);
  r.age = age;
  r.nation_id = nation_id(nation);
  r.personality = draw_personality(rng);

  // Base level before age. With a club quality of 140, a type 12 team works from 98 and the other
  // non-first teams from 114. Free agents have no club to follow and draw their own level.
  int base = cp ? cp->quality : static_cast<int>(rng.range(45, 125));
  if (tp && tp->type == 12) base = base * 70 / 100;
  if (tp && tp->type != 0 && tp->type != 12) base = base * 82 / 100;
  // The age share moves the centre of the draw: a base of 98 at age 17 gives 98 * 630 / 1000 = 61.
  // The clamp keeps the result within 20 to 200.
  const int ca =
      static_cast<int>(std::clamp<int64_t>(rng.bell(base * age_factor(age) / 1000, 24), 20, 200));
  // Potential is current ability plus headroom, so it is never below ca. The headroom shrinks with
  // age: up to 84 points at 16, up to 21 at 23.
  int pa;
  if (age <= 23) {
    pa = std::min(200, ca + static_cast<int>(rng.range(0, (24 - age) * 9 + 12)));
  } else if (age <= 28) {
    pa = std::min(200, ca + static_cast<int>(rng.range(0, 10)));
  } else {
    pa = std::min(200, ca + static_cast<int>(rng.range(0, 15)));
  }
  r.ability = Ability{ca, pa, std::nullopt};
  // Some youngsters carry only a coded range of potential (negative).
  if (age <= 21 && (rng.chance(40) || (special_ && !have_coded_potential_))) {
    have_coded_potential_ = true;
    // Folds potential into ten steps: 150 becomes -(160 / 20) = -8. The local pa keeps the plain
    // number, while later readers of the record see the negative code and must allow for it.
    const int code = -std::clamp((pa + 10) / 20, 1, 10);
    r.ability->potential = code;
    r.ability->potential_range_code = code;
  }
  // The peak equals current ability unless a player of 27 or more has potential left; then it may
  // lie up to 12 points higher, but not above pa.
  p.peak_ca = ca;
  if (age >= 27 && r.ability->potential.value_or(0) > ca)
    p.peak_ca = ca + static_cast<int>(rng.range(0, std::min(pa - ca, 12)));

  fill_skills(rng, plan.role, ca, female, r);
  r.trait_bits = draw_traits(rng);

  // Ability counts by its square: ca 140 gives 4900, and a club reputation of 7000 adds 1400, so
  // the result lies within 400 of 6300.
  const int club_rep = cp ? world_.clubs[club].reputation.value_or(0) : 0;
  const int rep =
      std::clamp(ca * ca / 4 + club_rep / 5 + static_cast<int>(rng.range(-400, 400)), 0, 10000);
  // The second figure is never below rep and the third never above it; both stay within 0 to
  // 10000.
  r.reputation = Reputation{rep, std::min(10000, rep + static_cast<int>(rng.range(0, 1200))),
                            std::max(0, rep - static_cast<int>(rng.range(300, 2500)))};

  r.on_loan = false;
  r.transfer_value_state = value_state(rng.chance(20) ? 1 : 0);
  if (cp) {
    const ClubRecord& c = world_.clubs[club];
    // These fields name the club the player plays for, even on loan. The owning club appears in
    // the contract and the loan parent fields.
    r.club_uid = c.uid;
    r.club_name = c.name;
    r.club_reputation = c.reputation;
    r.team_id = tp->team_id;
    r.team_slot = tp->slot;
    r.team_club_uid = c.uid;
    // Young players of smaller clubs are often on loan from a top club.
    size_t contract_club = club;
    // Lenders are men's clubs of tier 1, so women are left out, and the tier test also stops a
    // club from borrowing from itself.
    if (!female && tp->type == 0 && cp->tier != 1 && age <= 24 && !lenders_.empty() &&
        rng.chance(70)) {
      contract_club = lenders_[rng.below(lenders_.size())];
    }
    // The contract must come first: apply_loan halves its wage, appends to its chain and replaces
    // the join date it set.
    set_contract(rng, p, contract_club, age, ca);
    if (contract_club != club) apply_loan(rng, p, club, contract_club);
  } else {
    // Free agents get lists that are present but empty, and no contract.
    r.home_grown_club_uids.emplace();
    r.home_grown_nation_ids.emplace();
  }
  // Comes after the contract because the value depends on the days left on it.
  set_market(p, club);

  if (rng.chance(15) && !leagues_.empty()) {
    const League& l = leagues_[rng.below(leagues_.size())];
    Suspension s;
    s.scope = TextCode{"competition", 1};
    s.issued_date = today.plus_days(-rng.range(1, 40));
    s.competition_id = l.competition_id;
    s.matches = static_cast<int>(rng.range(1, 3));
    r.suspensions.emplace().push_back(s);
  }

  // Keeps player_plans_ in step with world_.players: entry i of both describes the same player,
  // and later passes index them together.
  player_plans_.push_back(plan);
  if (tp) tp->players.push_back(world_.players.size() - 1);
  return world_.players.size() - 1;
}

// Needs a contract with its chain already in place. The parent's terms stay as the first chain
// entry and the loan is added behind them.
void Builder::apply_loan(Rng& rng, WorldPlayer& p, size_t borrower, size_t parent_club) {
  PlayerRecord& r = p.record;
  const ClubRecord& c = world_.clubs[borrower];
  const ClubRecord& parent = world_.clubs[parent_club];
  r.on_loan = true;
  r.loan_parent_club_uid = parent.uid;
  r.loan_parent_club_name = parent.name;
  const qv::Date loan_start{season_year_, 8, static_cast<int>(rng.range(1, 31))};
  r.loan_end = rng.chance(300) ? qv::Date{season_year_ + 1, 1, 2} : june_30(season_year_ + 1);
  // A loan drawn for later in August than the game date is pulled back to the game date, so nobody
  // joins in the future.
  r.club_join_date = std::min(loan_start, world_.options.game_date);
  ChainEntry loan;
  loan.club_uid = c.uid;
  loan.wage = r.contract->wage.value_or(0) / 2;
  loan.kind = r.contract->kind ? r.contract->kind->raw : std::nullopt;
  loan.squad_status = r.contract->squad_status.raw;
  loan.start = r.club_join_date;
  loan.end = r.loan_end;
  loan.has_terms = true;
  r.contract->chain->push_back(loan);
  // A player out on loan cannot be loaned on.
  r.contract->unknown.set("e39", LOAN_UNAVAILABLE_BIT);
}

// Works on finished squads, so it must run after make_players. A zero competition id means there
// is no such league and nothing is done.
void Builder::assign_mls_codes() {
  const int64_t mls = world_.special.mls_competition_id;
  if (mls == 0) return;
  for (size_t c = 0; c < plans_.size(); ++c) {
    if (plans_[c].league != mls) continue;
    for (size_t t : plans_[c].teams) {
      if (teams_[t].type != 0) continue;
      // Sorts a copy, so the team's own player order stays as it was.
      std::vector<size_t> squad = teams_[t].players;
      // The stable sort keeps players of equal ability in creation order, so the codes do not
      // depend on the sort's internals.
      std::stable_sort(squad.begin(), squad.end(), [&](size_t a, size_t b) {
        return world_.players[a].record.ability->current.value_or(0) >
               world_.players[b].record.ability->current.value_or(0);
      });
      // Three designated players, young talent under the U22 rules, the
      // draft's generation players, reserves at the bottom.
      int designated = 0, u22 = 0;
      // The first matching branch wins. In a squad of 30, ranks 26 to 29 can get code 9 and ranks
      // 22 to 25 code 8. A player of 20 at the top is too young for 11 and gets 20 while places
      // remain. Players who match nothing keep the code they had.
      for (size_t rank = 0; rank < squad.size(); ++rank) {
        WorldPlayer& p = world_.players[squad[rank]];
        const int age = p.record.age.value_or(25);
        if (designated < 3 && rank < 5 && age >= 21) {
          p.mls_code = 11;
          ++designated;
        } else if (u22 < 3 && age <= 22) {
          p.mls_code = 20;
          ++u22;
        } else if (age <= 21) {
          p.mls_code = 7;
        } else if (rank + 4 >= squad.size()) {
          p.mls_code = 9;
        } else if (rank + 8 >= squad.size()) {
          p.mls_code = 8;
        }
      }
    }
  }
}

// Sets the join date, contract and home-grown lists for the club that owns the player. Ability,
// reputation and nation must already be filled in, as squad status, wage and home-grown status
// read them.
void Builder::set_contract(Rng& rng, WorldPlayer& p, size_t club, int age, int ca) {
  const qv::Date& today = world_.options.game_date;
  const ClubPlan& cp = plans_[club];
  const ClubRecord& c = world_.clubs[club];
  PlayerRecord& r = p.record;

  // The upper limit keeps the joining age plausible: a player of 17 has at most 2 years here, one
  // of 20 at most 4, and one of 30 at most 8.
  const int years_here = age <= 18 ? static_cast<int>(rng.range(0, std::max(0, age - 15)))
                                   : static_cast<int>(rng.range(0, std::min(8, age - 16)));
  qv::Date join = qv::Date{season_year_ - years_here, 7, 1}.plus_days(rng.range(0, 40));
  if (join > today) join = today.plus_days(-1);
  r.club_join_date = join;

  // The contract starts on joining, or for some longer-serving players on a later 1 July, as if
  // renewed. A start after the game date falls back to the join date.
  qv::Date start = join;
  if (years_here >= 2 && rng.chance(400))
    start = qv::Date{static_cast<int>(rng.range(join.year + 1, season_year_)), 7, 1};
  if (start > today) start = join;
  const int length = age <= 20   ? static_cast<int>(rng.range(2, 5))
                     : age <= 28 ? static_cast<int>(rng.range(1, 5))
                     : age <= 32 ? static_cast<int>(rng.range(1, 3))
                                 : static_cast<int>(rng.range(1, 2));
  qv::Date end = june_30(start.year + length);
  // A term that has already run out is replaced by one ending on 30 June, one to three years after
  // the season's first year.
  if (end < today) end = june_30(season_year_ + 1 + static_cast<int>(rng.range(0, 2)));

  // Tests run from special to general: under 18 wins over any tier, then tier 0, then the lower
  // tiers. The kind also decides the wage below.
  int kind = 1;
  if (age < 18) {
    kind = 3;
  } else if (cp.tier == 0) {
    kind = rng.chance(700) ? 2 : 0;
  } else if (cp.tier >= 4 && rng.chance(500)) {
    kind = 0;
  } else if (rng.chance(10)) {
    kind = 4;
  }

  ContractRecord k;
  k.club_uid = c.uid;
  k.start = start;
  k.end = end;
  k.end_source = end_source(rng.chance(50) ? 1 : 0);
  const int q = cp.quality;
  // The first match wins, so youth and promise come before current ability. With q at 120 an older
  // player gets 0 from 132 up, 1 from 120, 2 from 105, and below that 6 if 30 or over, else 3. A
  // negative coded potential misses the promise test and is judged on ca.
  int status;
  if (age <= 18) {
    status = 5;
  } else if (age <= 21 && r.ability->potential.value_or(200) >= q + 10) {
    status = 4;
  } else if (ca >= q + 12) {
    status = 0;
  } else if (ca >= q) {
    status = 1;
  } else if (ca >= q - 15) {
    status = 2;
  } else if (age >= 30) {
    status = 6;
  } else {
    status = 3;
  }
  k.squad_status = squad_status(status);
  k.kind = contract_kind(kind);

  MarketInputs m;
  m.current_ability = ca;
  // A coded potential is negative, so taking the larger value makes it count as current ability.
  m.potential_ability = std::max(ca, r.ability->potential.value_or(ca));
  m.age = age;
  m.reputation = r.reputation->current.value_or(0);
  m.club_reputation = c.reputation.value_or(0);
  // Kind 2 is unpaid, and kinds 0 and 4 earn half the computed wage.
  int64_t wage = kind == 2 ? 0 : weekly_wage(m);
  if (kind == 0 || kind == 4) wage = round_significant(wage / 2);
  k.wage = wage;

  // Clauses, more often at bigger clubs.
  if (cp.tier >= 1 && cp.tier <= 2 && rng.chance(cp.tier == 1 ? 350 : 200)) {
    // Set here because the clause amounts build on the transfer value, which is worked out from
    // the same inputs as the wage.
    m.contract_days_left = static_cast<int>(qv::days_between(today, end));
    const int64_t value = transfer_value(m);
    const uint64_t pick = rng.below(4);
    if (pick == 0) {
      k.clauses.push_back({clause_kind(0), round_significant(value * 3 / 2 + 100000),
                           qv::days_between(start, end) / 2});
    } else if (pick == 1) {
      k.clauses.push_back({clause_kind(16), round_significant(value * 2 + 100000), std::nullopt});
    } else if (pick == 2) {
      k.clauses.push_back(
          {clause_kind(3), static_cast<int64_t>(rng.range(5, 15)), rng.range(10, 40)});
    } else {
      k.clauses.push_back({clause_kind(31), round_significant(value + 50000), int64_t{365}});
    }
  }
  // The chain opens with a copy of the main terms, so wage, kind and status must be final by now.
  k.chain.emplace().push_back(
      ChainEntry{k.club_uid, k.wage, int64_t{kind}, int64_t{status}, start, end, true});
  const int64_t loyalty =
      years_here >= 3 && rng.chance(300) ? round_significant(wage / 20 + 10) : 0;
  k.unknown.set("e16", loyalty);
  int64_t flags = 0;
  // Status 6 is transfer listed every time, status 3 now and then. Loan listing needs age 22 or
  // less and may come on top.
  if (status == 6 || (status == 3 && rng.chance(150))) flags |= TRANSFER_LISTED_BIT;
  if (age <= 22 && status >= 3 && rng.chance(100)) flags |= LOAN_LISTED_BIT;
  k.unknown.set("e39", flags);
  // The contract is moved into the record here, so k must not be read afterwards.
  r.contract = std::move(k);

  // Trained at this club from 21 or younger: home grown there and in its nation.
  const int join_age = age - (season_year_ - join.year);
  r.home_grown_club_uids.emplace();
  r.home_grown_nation_ids.emplace();
  if (join_age <= 21) {
    r.home_grown_club_uids->push_back(c.uid);
    r.home_grown_nation_ids->push_back(*c.nation_id);
  } else if (r.nation_id == c.nation_id && rng.chance(500)) {
    r.home_grown_nation_ids->push_back(*c.nation_id);
  }
}

// Takes the club the player plays for, so a loaned player's value uses the borrower's reputation.
// SIZE_MAX counts as reputation 0, and without a contract end the days left keep their default.
void Builder::set_market(WorldPlayer& p, size_t club) {
  PlayerRecord& r = p.record;
  MarketInputs m;
  m.current_ability = r.ability->current.value_or(1);
  m.potential_ability = std::max(m.current_ability, r.ability->potential.value_or(0));
  m.age = r.age.value_or(25);
  m.reputation = r.reputation->current.value_or(0);
  m.club_reputation = club == SIZE_MAX ? 0 : world_.clubs[club].reputation.value_or(0);
  if (r.contract && r.contract->end)
    m.contract_days_left =
        static_cast<int>(qv::days_between(world_.options.game_date, *r.contract->end));
  r.transfer_value = transfer_value(m);
}

}  // namespace gamesave::worldgen::detail
