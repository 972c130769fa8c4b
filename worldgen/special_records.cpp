// The special cases of the importer's record readers beyond the first set:
// person windows whose candidates share a name, the clause and flag
// population of contracts, MLS blocks just out of range, loan obligations in
// the chain records with the moves that must not count, peaks outside the
// ability range, season rows the readers sum or leave out, and injuries they
// pick between.
#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"
#include "worldgen/labels.hpp"

namespace gamesave::worldgen::detail {

void Builder::plant_record_cases(Rng& rng) {
  SpecialCases& sc = world_.special;
  const qv::Date& today = world_.options.game_date;
  auto pick = [&](const std::function<bool(size_t)>& fits) { return pick_player(rng, fits); };
  auto ordinary = [&](size_t i) { return ordinary_player(i); };
  auto man = [&](size_t i) { return first_team_player(i) && !world_.players[i].female; };
  auto in_mls = [&](size_t i) {
    return player_plans_[i].club != SIZE_MAX &&
           plans_[player_plans_[i].club].league == sc.mls_competition_id;
  };

  // Two players recorded twice under one name and birth date, and a third
  // whose single block has that same pair.
  if (auto a = pick(man)) {
    WorldPlayer& first = world_.players[*a];
    first.recorded_twice = true;
    sc.twin_players.push_back(first.record.uid);
    for (int k = 0; k < 2; ++k) {
      auto b = pick(man);
      if (!b) break;
      WorldPlayer& p = world_.players[*b];
      p.person = first.person;
      p.record.name = first.record.name;
      p.record.birth_date = first.record.birth_date;
      p.record.age = first.record.age;
      player_plans_[*b].age = player_plans_[*a].age;
      if (k == 0) {
        p.recorded_twice = true;
        sc.twin_players.push_back(p.record.uid);
      } else {
        sc.twin_lookalike = p.record.uid;
      }
    }
  }

  // MLS: a generation code outside MLS, and blocks one byte outside the
  // distances the scan takes.
  auto no_mls = [&](size_t i) {
    return ordinary(i) && !in_mls(i) && !world_.players[i].mls_code &&
           !world_.players[i].mls_near_miss;
  };
  if (auto got = pick(no_mls)) {
    world_.players[*got].mls_code = 7;
    sc.generation_outside_mls_player = world_.players[*got].record.uid;
  }
  for (int distance : {199, 401})
    if (auto got = pick(no_mls)) {
      world_.players[*got].mls_near_miss = distance;
      sc.mls_near_miss_players.push_back(world_.players[*got].record.uid);
    }

  // Peaks above potential for a few players (the importer warns past 1 %).
  const size_t outside = std::max<size_t>(1, world_.players.size() / 250);
  for (size_t i : pick_players(
           rng,
           [&](size_t i) {
             const auto& a = world_.players[i].record.ability;
             return a && a->potential.value_or(0) > 0 && *a->potential < 190;
           },
           outside)) {
    WorldPlayer& p = world_.players[i];
    p.peak_ca = *p.record.ability->potential + static_cast<int>(rng.range(3, 10));
    sc.peak_outside_players.push_back(p.record.uid);
  }

  // Contracts: the clauses and tail flags the importer treats apart.
  auto clause = [](int code, std::optional<int64_t> value, std::optional<int64_t> parameter) {
    return Clause{clause_kind(code), value, parameter};
  };
  auto fee_of = [](const PlayerRecord& r) {
    return round_significant(r.transfer_value.value_or(500000) * 3 / 2 + 250000);
  };
  if (auto got = pick(ordinary)) {
    WorldPlayer& p = world_.players[*got];
    ContractRecord& k = *p.record.contract;
    k.start = qv::Date{season_year_, 7, 1};
    k.end = june_30(season_year_ + 2);
    (*k.chain)[0].start = k.start;
    (*k.chain)[0].end = k.end;
    const int64_t fee = fee_of(p.record);
    k.clauses = {clause(0, fee, 365), clause(31, round_significant(fee * 4 / 5), 365)};
    set_market(p, player_plans_[*got].club);
    sc.expiring_release_player = p.record.uid;
  }
  if (auto got = pick(ordinary)) {
    PlayerRecord& r = world_.players[*got].record;
    const int64_t fee = fee_of(r);
    r.contract->clauses = {clause(0, fee, std::nullopt),
                           clause(55, round_significant(fee * 2 / 5), std::nullopt)};
    sc.cheaper_relegation_release_player = r.uid;
  }
  if (auto got = pick(ordinary)) {
    PlayerRecord& r = world_.players[*got].record;
    const int64_t fee = fee_of(r);
    r.contract->clauses = {clause(54, round_significant(fee / 2), std::nullopt),
                           clause(7, 25, std::nullopt), clause(58, 15, std::nullopt),
                           clause(63, 1, std::nullopt)};
    sc.hidden_clauses_player = r.uid;
  }
  if (auto got = pick(ordinary)) {
    PlayerRecord& r = world_.players[*got].record;
    r.contract->clauses = {clause(54, round_significant(fee_of(r) / 2), std::nullopt),
                           clause(63, 1, std::nullopt)};
    sc.only_hidden_clauses_player = r.uid;
  }
  if (auto got = pick_loanee(rng)) {
    PlayerRecord& r = world_.players[*got].record;
    r.contract->unknown.set("e39", LOAN_UNAVAILABLE_BIT | LOAN_LISTED_BIT);
    sc.loan_listed_loanee = r.uid;
  }
  if (auto got = pick(ordinary)) {
    PlayerRecord& r = world_.players[*got].record;
    r.contract->unknown.set("e16", 250);
    r.contract->unknown.set("e39", 0);
    sc.loyalty_bonus_player = r.uid;
  }

  // Loan obligations: a loanee whose chain holds an agreed move to the club
  // that has him, and chains that look alike but must give nothing.
  auto add_term = [&](size_t i, int64_t club_uid, const qv::Date& start, ChainMove move) {
    WorldPlayer& p = world_.players[i];
    ContractRecord& k = *p.record.contract;
    ChainEntry e;
    e.club_uid = club_uid;
    e.wage = round_significant(k.wage.value_or(1000) * 6 / 5 + 100);
    e.kind = 1;
    e.squad_status = 2;
    e.start = start;
    e.end = june_30(start.year + 3);
    e.has_terms = true;
    k.chain->push_back(e);
    p.chain_moves.resize(k.chain->size());
    p.chain_moves.back() = move;
  };
  const qv::Date next_summer{season_year_ + 1, 7, 1};
  if (auto got = pick_loanee(rng)) {
    const PlayerRecord& r = world_.players[*got].record;
    add_term(*got, *r.club_uid, next_summer, {1, 0, 0});
    sc.loan_obligation_player = r.uid;
  }
  struct LoanDecoy {
    ChainMove move;
    bool starts_today;
    bool back_to_parent;
  };
  for (const LoanDecoy& d : {LoanDecoy{{0, 0, 0}, false, false}, LoanDecoy{{2, 0, 0}, false, false},
                             LoanDecoy{{1, 3, 1}, false, false}, LoanDecoy{{1, 0, 0}, true, false},
                             LoanDecoy{{1, 0, 0}, false, true}})
    if (auto got = pick_loanee(rng)) {
      const PlayerRecord& r = world_.players[*got].record;
      const int64_t club = d.back_to_parent ? *r.loan_parent_club_uid : *r.club_uid;
      const int64_t uid = r.uid;
      add_term(*got, club, d.starts_today ? today : next_summer, d.move);
      sc.loan_obligation_decoys.push_back(uid);
    }
  if (auto got = pick(ordinary)) {
    add_term(*got, *world_.players[*got].record.club_uid, next_summer, {1, 0, 0});
    sc.loan_obligation_decoys.push_back(world_.players[*got].record.uid);
  }

  // Season rows: one player's two overall rows, and rows without a usable
  // rated count.
  std::unordered_map<int64_t, size_t> overall;
  overall.reserve(world_.season_stats.size());
  for (size_t k = 0; k < world_.season_stats.size(); ++k)
    if (world_.season_stats[k].kind.value == "overall")
      overall.emplace(world_.season_stats[k].player_uid, k);
  auto with_row = [&](size_t i) {
    return ordinary(i) && overall.count(world_.players[i].record.uid) != 0;
  };
  if (auto got = pick(with_row)) {
    const int64_t uid = world_.players[*got].record.uid;
    SeasonStatsRow& s = world_.season_stats[overall[uid]];
    s.starts = std::max(s.starts.value_or(0), 10 - s.substitute_appearances.value_or(0));
    s.minutes = std::max(s.minutes.value_or(0), *s.starts * 80);
    s.rated_appearances = 10;
    s.average_rating = 6.80;
    // The club he left in the summer, where he played five matches.
    SeasonStatsRow before = s;
    size_t club = rng.below(world_.clubs.size());
    if (world_.clubs[club].uid == s.club_uid) club = (club + 1) % world_.clubs.size();
    before.club_uid = world_.clubs[club].uid;
    before.starts = 5;
    before.substitute_appearances = 0;
    before.minutes = 431;
    before.rated_appearances = 5;
    before.average_rating = 7.40;
    world_.season_stats.push_back(std::move(before));
    sc.two_overall_rows_player = uid;
  }
  if (auto got = pick(with_row)) {
    const int64_t uid = world_.players[*got].record.uid;
    SeasonStatsRow& s = world_.season_stats[overall[uid]];
    s.rated_appearances = 0;
    s.average_rating.reset();
    sc.unrated_row_player = uid;
  }
  if (auto got = pick(with_row)) {
    const int64_t uid = world_.players[*got].record.uid;
    SeasonStatsRow& s = world_.season_stats[overall[uid]];
    s.rated_appearances.reset();
    s.average_rating = 6.90;
    sc.unknown_rated_row_player = uid;
  }

  // Rows of another kind beside the overall ones, also before the human's
  // club has played.
  const bool other_kind =
      std::any_of(world_.season_stats.begin(), world_.season_stats.end(),
                  [](const SeasonStatsRow& s) { return s.kind.value != "overall"; });
  if (!other_kind)
    if (auto got = pick(with_row)) {
      SeasonStatsRow league = world_.season_stats[overall[world_.players[*got].record.uid]];
      league.kind = TextCode{"league", 1};
      if (const int64_t id = plans_[player_plans_[*got].club].league) league.competition_id = id;
      world_.season_stats.push_back(std::move(league));
    }

  // Injuries: a player with two, one back on the game date, one the day before.
  std::unordered_set<int64_t> injured;
  for (const InjuryRecord& i : world_.injuries)
    if (i.player_uid) injured.insert(*i.player_uid);
  auto healthy = [&](size_t i) { return man(i) && !injured.count(world_.players[i].record.uid); };
  auto injure = [&](size_t i, std::string type, const qv::Date& back, int64_t days) {
    InjuryRecord r;
    r.kind = TextCode{"typed", 1};
    r.type_name = std::move(type);
    r.player_uid = world_.players[i].record.uid;
    r.start = back.plus_days(-days);
    r.date = back;
    world_.injuries.push_back(std::move(r));
  };
  if (auto got = pick(healthy)) {
    injure(*got, "Bruised Thigh", today.plus_days(9), 5);
    injure(*got, "Broken Metatarsal", today.plus_days(38), 20);
    sc.double_injury_player = world_.players[*got].record.uid;
  }
  if (auto got = pick(healthy)) {
    injure(*got, "Calf Strain", today, 12);
    sc.back_today_player = world_.players[*got].record.uid;
  }
  if (auto got = pick(healthy)) {
    injure(*got, "Twisted Ankle", today.plus_days(-1), 8);
    sc.back_yesterday_player = world_.players[*got].record.uid;
  }
}

}  // namespace gamesave::worldgen::detail
