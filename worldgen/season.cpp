// The season so far: every league's double round robin with the matches
// before the game date played, the tables those results give, one cup round
// per nation, the players' statistics rows, their past seasons and the
// current injuries.
#include <algorithm>
#include <array>

#include "worldgen/build_state.hpp"
#include "worldgen/memory.hpp"
#include "worldgen/nations.hpp"
#include "worldgen/standings.hpp"

namespace gamesave::worldgen::detail {
namespace {

// Goals and assists per 90 minutes, per mille, by role.
constexpr std::array<int, 9> GOAL_RATE = {0, 50, 30, 50, 100, 150, 230, 250, 450};
// Indexed, like the goal rates, by the numeric value of a player's Role. A new or moved role needs
// both arrays changed together.
constexpr std::array<int, 9> ASSIST_RATE = {5, 30, 100, 80, 150, 200, 250, 220, 150};

// One entry is drawn by index, so adding, removing or reordering names changes the injuries a
// given seed produces.
constexpr std::array<std::string_view, 10> INJURY_TYPES = {
    "Hamstring Strain",    "Twisted Ankle",      "Torn Knee Ligaments", "Broken Metatarsal",
    "Groin Strain",        "Calf Strain",        "Concussion",          "Bruised Thigh",
    "Dislocated Shoulder", "Achilles Tendinitis"};

}  // namespace

// The order matters twice. play_league and play_cups fill club_matches_, which make_stats then
// reads, and all five steps draw from one Rng, so moving a step or adding a draw changes
// everything after it.
void Builder::make_season(Rng& rng) {
  club_matches_.assign(world_.clubs.size(), 0);
  size_t fixtures = 0;
  // An upper bound: n clubs meeting twice need n * (n - 1) fixtures, so 20 clubs play 380 and 420
  // are reserved. The extra place per club below leaves room for the cup and reserve matches.
  for (const League& l : leagues_) fixtures += l.members.size() * (l.members.size() + 1);
  reserve_large(world_.fixtures, fixtures + world_.clubs.size());
  for (const League& l : leagues_) play_league(rng, l);
  play_cups(rng);
  make_stats(rng);
  make_history(rng);
  make_injuries(rng);
}

// Pairs the clubs round by round, plays what lies before the game date and ranks the result. Clubs
// are handled as indexes into world_.clubs, and their table rows by position in league.members.
void Builder::play_league(Rng& rng, const League& league) {
  const qv::Date& today = world_.options.game_date;
  // A copy, because the rotation below reorders it while league.members must keep the order that
  // the table slots rely on.
  std::vector<size_t> order = league.members;
  // A league of one club or none leaves here, so it gets neither fixtures nor a table.
  if (order.size() < 2) return;
  // SIZE_MAX stands for no club. Whoever is paired with it rests that round, and the check in the
  // loop must come before any use of the index.
  if (order.size() % 2 == 1) order.push_back(SIZE_MAX);  // a bye
  const size_t m = order.size();
  // North American leagues play the calendar year, the rest from August.
  const bool calendar = league.nation == USA || league.nation == CANADA;
  // In January the calendar season is still last year's: 15 January 2025 gives a start of 21
  // February 2024, while 10 February 2025 gives 21 February 2025, with nothing played yet.
  const int calendar_year = today.month >= 2 ? today.year : today.year - 1;
  const qv::Date start = calendar ? qv::Date{calendar_year, 2, 21} : qv::Date{season_year_, 8, 8};
  // m - 1 rounds pair everyone once. With 30 clubs a full double round is 58 rounds; the calendar
  // leagues stop at 34, which is 29 rounds of first meetings and 5 more.
  const size_t rounds = std::min<size_t>(2 * (m - 1), calendar ? 34 : 2 * (m - 1));

  std::vector<Standing> table(league.members.size());
  // Turns a club index into its table row. The clubs asked for come from a copy of league.members,
  // so the search finds them; the bye has been skipped by then.
  auto slot_of = [&](size_t club) {
    return static_cast<size_t>(std::find(league.members.begin(), league.members.end(), club) -
                               league.members.begin());
  };
  for (size_t r = 0; r < rounds; ++r) {
    const qv::Date date = start.plus_days(static_cast<int64_t>(r) * 7);
    for (size_t i = 0; i < m / 2; ++i) {
      // The front half meets the back half in mirror order. With {a, b, c, d} the first round is
      // a-d and b-c; after one turn the order is {a, d, b, c}, giving a-c and d-b.
      size_t home = order[i], away = order[m - 1 - i];
      if (home == SIZE_MAX || away == SIZE_MAX) continue;
      if ((r + i) % 2 == 1) std::swap(home, away);
      if (r >= m - 1) std::swap(home, away);  // the return legs
      Fixture f;
      f.competition_id = league.competition_id;
      f.date = date;
      f.home_club_uid = world_.clubs[home].uid;
      f.away_club_uid = world_.clubs[away].uid;
      // Strictly before: a match on the game date itself is still to be played and gets no goals.
      if (date < today) {
        // The quality gap shifts both sides in opposite directions. Qualities 130 and 100 give d =
        // 50, so the home side draws with 190 and the away side with 60; equal clubs get 140 and
        // 110, which is the home advantage.
        const int d = (plans_[home].quality - plans_[away].quality) * 100 / 60;
        const int hg = match_goals(rng, 140 + d);
        const int ag = match_goals(rng, 110 - d);
        f.home_goals = hg;
        f.away_goals = ag;
        record_result(table[slot_of(home)], table[slot_of(away)], hg, ag);
        // Counts played matches only, bounding the appearances make_stats can give the club's
        // players.
        ++club_matches_[home];
        ++club_matches_[away];
      }
      world_.fixtures.push_back(std::move(f));
    }
    // Circle method: the first club stays, the others turn one place.
    std::rotate(order.begin() + 1, order.end() - 1, order.end());
  }

  // Built in the order of league.members, so that uids[i] belongs to table[i].
  std::vector<int64_t> uids;
  for (size_t club : league.members) uids.push_back(world_.clubs[club].uid);
  LeagueTable t;
  t.competition_id = league.competition_id;
  t.rows = ranked_rows(table, uids);
  // A league without a table still keeps its fixtures and match counts; only the ranked rows are
  // dropped.
  if (league.table) world_.league_tables.push_back(std::move(t));
}

// Adds a first round and the pairings after it for each cup, then two single-round reserve
// leagues. Cup matches count towards club_matches_; reserve matches do not, since only teams of
// type 0 get statistics.
void Builder::play_cups(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  for (const Cup& cup : cups_) {
    std::vector<size_t> entrants;
    for (const League& l : leagues_)
      if (l.nation == cup.nation && !l.women)
        entrants.insert(entrants.end(), l.members.begin(), l.members.end());
    // A Fisher-Yates shuffle written out by hand: std::shuffle leaves its use of the generator to
    // the library, so a seed could give different pairings elsewhere.
    for (size_t i = entrants.size(); i > 1; --i) std::swap(entrants[i - 1], entrants[rng.below(i)]);
    std::vector<size_t> winners;
    const qv::Date first{season_year_, 9, 23};
    // With an odd number of entrants the last one has no opponent: five clubs give two matches,
    // and the fifth does not reach the winners.
    for (size_t i = 0; i + 1 < entrants.size(); i += 2) {
      const size_t home = entrants[i], away = entrants[i + 1];
      Fixture f;
      f.competition_id = cup.competition_id;
      f.date = first;
      f.home_club_uid = world_.clubs[home].uid;
      f.away_club_uid = world_.clubs[away].uid;
      // Winners are collected only here, so before the first round has been played the loop for
      // the next round adds nothing.
      if (first < today) {
        const int d = (plans_[home].quality - plans_[away].quality) * 100 / 60;
        const int hg = match_goals(rng, 130 + d), ag = match_goals(rng, 120 - d);
        f.home_goals = hg;
        f.away_goals = ag;
        // A level score is settled by an even coin toss, drawn only when needed. The fixture keeps
        // its level goals.
        winners.push_back(hg > ag || (hg == ag && rng.chance(500)) ? home : away);
        ++club_matches_[home];
        ++club_matches_[away];
      }
      world_.fixtures.push_back(std::move(f));
    }
    // The next round is still to come.
    for (size_t i = 0; i + 1 < winners.size(); i += 2) {
      Fixture f;
      f.competition_id = cup.competition_id;
      f.date = qv::Date{season_year_ + 1, 1, 10};
      f.home_club_uid = world_.clubs[winners[i]].uid;
      f.away_club_uid = world_.clubs[winners[i + 1]].uid;
      world_.fixtures.push_back(std::move(f));
    }
  }
  // A one-round reserve league between the second teams of one nation's top
  // clubs, played when its date is past.
  auto reserve_league = [&](size_t nation, bool men_only, int team_type, const char* name,
                            const char* short_name, const qv::Date& date, int home_expected,
                            int away_expected) {
    // Each side is a club index and the slot of its team of the wanted type. The slot goes into
    // the fixture, because the club uid alone would not tell the second team from the first.
    std::vector<std::pair<size_t, int>> sides;
    for (const League& l : leagues_)
      if (l.nation == nation && l.level == 1 && !(men_only && l.women))
        for (size_t c : l.members)
          for (size_t t : plans_[c].teams)
            if (teams_[t].type == team_type) sides.emplace_back(c, teams_[t].slot);
    // Checked before competition_named, so the competition is not requested when there is no match
    // to put in it.
    if (sides.size() < 2) return;
    const int64_t id = competition_named(name, short_name, nation, 0);
    for (size_t i = 0; i + 1 < sides.size(); i += 2) {
      Fixture f;
      f.competition_id = id;
      f.date = date;
      f.home_club_uid = world_.clubs[sides[i].first].uid;
      f.home_team_slot = sides[i].second;
      f.away_club_uid = world_.clubs[sides[i + 1].first].uid;
      f.away_team_slot = sides[i + 1].second;
      if (*f.date < today) {
        f.home_goals = match_goals(rng, home_expected);
        f.away_goals = match_goals(rng, away_expected);
      }
      world_.fixtures.push_back(std::move(f));
    }
  };
  // Reserve football: the English top clubs' U21 sides meet in a league of
  // their own, played by their second team; the MLS clubs' B teams play a
  // reserve league of their own.
  reserve_league(ENGLAND, true, 10, "U21 Premier Division", "U21 PD", qv::Date{season_year_, 10, 4},
                 150, 130);
  reserve_league(USA, false, 3, "MLS Reserve League", "Reserve League",
                 qv::Date{season_year_, 9, 13}, 140, 120);
}

// Gives statistics to the players of type 0 teams whose club has played. Within a squad, ability
// decides the rank, and the rank decides the playing time.
void Builder::make_stats(Rng& rng) {
  reserve_large(world_.season_stats, world_.players.size() * 3 / 4);
  std::vector<size_t> squad;
  for (size_t t = 0; t < teams_.size(); ++t) {
    const TeamPlan& team = teams_[t];
    if (team.type != 0) continue;
    const int matches = club_matches_[team.club];
    if (matches == 0) continue;
    // Copied so that sorting leaves the team's own player order alone; the vector lives outside
    // the loop to reuse its storage.
    squad = team.players;
    // Stable, so players of equal ability keep their squad order and the ranks do not depend on
    // the library's sort. The ability of each player must be set, as it is dereferenced unchecked.
    std::stable_sort(squad.begin(), squad.end(), [&](size_t a, size_t b) {
      return world_.players[a].record.ability->current.value_or(0) >
             world_.players[b].record.ability->current.value_or(0);
    });
    // Keepers and outfield players are ranked apart and share one number: keepers become -1, -2,
    // -3 and outfield players 0, 1, 2.
    int keepers = 0, outfield = 0;
    for (size_t p : squad) {
      const bool keeper = player_plans_[p].role == Role::goalkeeper;
      const int rank = keeper ? keepers++ : outfield++;
      add_stats_row(rng, p, t, matches, keeper ? -1 - rank : rank, "overall", 0);
      // The human's club keeps its league matches apart as well.
      if (team.club == managed_club_ && plans_[team.club].league)
        add_stats_row(rng, p, t, matches, keeper ? -1 - rank : rank, "league",
                      plans_[team.club].league);
    }
  }
}

// Settles starts and substitute appearances from the rank, then derives the other figures from the
// minutes. A competition of 0 leaves the row without one.
void Builder::add_stats_row(Rng& rng, size_t player, size_t team, int matches, int rank,
                            std::string_view kind, int64_t competition) {
  const WorldPlayer& wp = world_.players[player];
  const PlayerPlan& plan = player_plans_[player];
  int starts = 0, subs = 0;
  if (rank < 0) {  // goalkeepers: -1 the first choice
    // Of 20 matches the first keeper starts 18 and the second the other 2; further keepers start
    // none, before the adjustment by one below.
    starts = rank == -1 ? matches * 92 / 100 : rank == -2 ? matches - matches * 92 / 100 : 0;
  } else if (rank < 10) {
    // With 20 matches, rank 0 starts 18 and rank 9 starts 11, each with 1 match as a substitute.
    starts = matches * (900 - rank * 35) / 1000;
    subs = matches / 12;
  } else if (rank < 16) {
    // With 20 matches, rank 10 starts 5 and rank 15 starts 2, each with 6 from the bench.
    starts = matches * (250 - (rank - 10) * 30) / 1000;
    subs = matches * 300 / 1000;
  } else {
    subs = matches * 50 / 1000;
  }
  // Starts are clamped first and substitute appearances then limited to what is left, so the two
  // together cannot exceed the club's matches.
  starts = std::clamp(starts + static_cast<int>(rng.range(-1, 1)), 0, matches);
  subs = std::clamp(subs + static_cast<int>(rng.range(-1, 1)), 0, matches - starts);
  const int apps = starts + subs;
  if (apps == 0) return;

  SeasonStatsRow s;
  s.kind = TextCode{std::string(kind), kind == "overall" ? 0 : 1};
  s.player_uid = wp.record.uid;
  s.club_uid = world_.clubs[teams_[team].club].uid;
  if (competition) s.competition_id = competition;
  s.starts = starts;
  s.substitute_appearances = subs;
  // Kept as a separate statement from the next: in one expression the compiler could make the two
  // draws in either order, and the seed would no longer fix the minutes.
  const int start_minutes = starts * static_cast<int>(rng.range(75, 90));
  const int minutes = start_minutes + subs * static_cast<int>(rng.range(8, 30));
  s.minutes = minutes;
  const int unrated = subs > 0 && rng.chance(300) ? 1 : 0;
  s.rated_appearances = apps - unrated;
  const int ca = wp.record.ability->current.value_or(60);
  const int quality = plans_[teams_[team].club].quality;
  // In hundredths: ability 140 in a club of quality 120 gives 660 plus or minus 25, so 6.35 to
  // 6.85. The limits are 5.80 and 8.20.
  const int rating =
      std::clamp(650 + (ca - quality) / 2 + static_cast<int>(rng.range(-25, 25)), 580, 820);
  // Stays empty when the single appearance is the unrated one, as there is nothing to average.
  s.average_rating = apps - unrated > 0 ? std::optional<double>(rating / 100.0) : std::nullopt;

  const size_t role = static_cast<size_t>(plan.role);
  const bool keeper = plan.role == Role::goalkeeper;
  // Scales a rate per mille by minutes and rounds at random, so that small rates are not lost.
  // 1800 minutes at 230 make 4600 thousandths: 4 when the draw is under 400, otherwise 5,
  // averaging 4.6. Each call uses one draw, even at rate 0.
  auto per90 = [&](int rate) {
    return static_cast<int64_t>(
        (int64_t{minutes} * rate / 90 + static_cast<int64_t>(rng.below(1000))) / 1000);
  };
  const int64_t g = per90(GOAL_RATE[role]);
  const int64_t a = per90(ASSIST_RATE[role]);
  // Four shots per goal as a base, so neither the shots nor the 45 percent on target can fall
  // below the goals.
  const int64_t shots = g * 4 + per90(keeper ? 0 : 900);
  s.player_of_the_match = per90(60);
  s.goals = g;
  s.assists = a;
  // 0.9 per goal plus up to 0.599, so 3 goals give between 2.7 and 3.299.
  s.expected_goals = static_cast<double>(g * 900 + static_cast<int64_t>(rng.below(600))) / 1000.0;
  s.non_penalty_expected_goals = *s.expected_goals * 0.9;
  s.expected_assists = static_cast<double>(a * 850 + static_cast<int64_t>(rng.below(500))) / 1000.0;
  s.shots = shots;
  s.shots_on_target = shots * 45 / 100;
  s.shots_outside_box = shots / 3;
  s.free_kick_shots = shots / 12;
  s.penalties_taken = plan.role == Role::striker ? per90(120) : 0;
  s.penalties_scored = *s.penalties_taken * 3 / 4;
  const int64_t passes = per90(keeper ? 25000 : 42000);
  s.passes_attempted = passes;
  s.passes_completed = passes * static_cast<int64_t>(rng.range(70, 92)) / 100;
  s.progressive_passes = passes / 12;
  s.key_passes = per90(ASSIST_RATE[role] * 6);
  s.open_play_key_passes = *s.key_passes * 4 / 5;
  s.clear_cut_chances_created = *s.key_passes / 4;
  // The bare role numbers here and below follow the order of Role, as the rate arrays do; a change
  // to that order must be carried through all of them.
  s.crosses_attempted = per90(role == 2 || role == 5 || role == 7 ? 4500 : 600);
  s.crosses_completed = *s.crosses_attempted / 4;
  s.open_play_crosses_attempted = *s.crosses_attempted * 4 / 5;
  s.open_play_crosses_completed = *s.crosses_completed * 4 / 5;
  s.dribbles = per90(role >= 5 ? 2500 : 400);
  s.offsides = per90(plan.role == Role::striker ? 900 : 60);
  // 90 minutes give 10.62 km, or 4.95 km for a keeper.
  s.distance_km = static_cast<double>(int64_t{minutes} * (keeper ? 55 : 118) / 10) / 100.0;
  s.high_intensity_sprints = per90(keeper ? 2000 : 25000);
  s.aerial_challenges_attempted = per90(role == 1 || role == 8 ? 6000 : 1500);
  s.headers_won = *s.aerial_challenges_attempted * 55 / 100;
  s.key_headers = *s.headers_won / 10;
  s.tackles_attempted = per90(role >= 1 && role <= 4 ? 3000 : 900);
  s.tackles_completed = *s.tackles_attempted * 7 / 10;
  s.key_tackles = *s.tackles_completed / 10;
  s.interceptions = per90(role >= 1 && role <= 3 ? 2200 : 600);
  s.possession_won = *s.tackles_completed + *s.interceptions;
  s.possession_lost = per90(keeper ? 1500 : 9000);
  s.pressures_attempted = per90(keeper ? 100 : 14000);
  s.pressures_completed = *s.pressures_attempted * 3 / 10;
  s.blocks = per90(role >= 1 && role <= 3 ? 900 : 200);
  s.shots_blocked = *s.blocks / 2;
  s.clearances = per90(role == 1 ? 5000 : role <= 3 ? 2000 : 300);
  s.fouls_made = per90(900);
  s.fouls_against = per90(1100);
  s.yellow_cards = per90(150);
  s.red_cards = per90(8);
  s.mistakes_leading_to_goal = per90(15);
  // Outfield rows leave these fields untouched.
  if (keeper) {
    const int64_t faced = per90(4200);
    const int64_t allowed = per90(1200);
    s.clean_sheets = starts / 3;
    s.goals_allowed = allowed;
    s.saves_held = faced / 2;
    s.saves_parried = faced / 4;
    s.saves_tipped = faced / 8;
    s.shots_on_target_faced = faced;
    s.expected_goals_prevented =
        static_cast<double>(static_cast<int64_t>(rng.range(-3000, 4000))) / 1000.0;
  }
  world_.season_stats.push_back(std::move(s));
}

// Writes up to three past seasons per player, the latest first. A season before the player joined
// his club is placed at a club drawn from its nation.
void Builder::make_history(Rng& rng) {
  std::vector<std::vector<size_t>> by_nation(nation_profiles().size());
  for (size_t c = 0; c < plans_.size(); ++c)
    if (!plans_[c].holding && !plans_[c].women) by_nation[plans_[c].nation].push_back(c);
  reserve_large(world_.season_history, world_.players.size() * 2);
  for (size_t i = 0; i < world_.players.size(); ++i) {
    const WorldPlayer& wp = world_.players[i];
    const PlayerPlan& plan = player_plans_[i];
    const int age = plan.age;
    // The player must have been 17 or older: at 19 he gets two seasons, at 18 one, at 17 none.
    for (int back = 1; back <= 3 && age - back >= 17; ++back) {
      const int year = season_year_ - back;
      size_t club = plan.club;
      // A missing join date counts as not yet here, so the club is drawn instead.
      const bool here =
          club != SIZE_MAX && wp.record.club_join_date && wp.record.club_join_date->year <= year;
      if (!here) {
        // England stands in for players without a club and for nations whose pool is empty. If
        // that pool is empty too, the player's history ends.
        const size_t home = club != SIZE_MAX ? plans_[club].nation : ENGLAND;
        const auto& pool = by_nation[home].empty() ? by_nation[ENGLAND] : by_nation[home];
        if (pool.empty()) break;
        club = pool[rng.below(pool.size())];
      }
      SeasonHistoryRow h;
      h.player_uid = wp.record.uid;
      h.club_uid = world_.clubs[club].uid;
      h.year = year;
      if (plans_[club].league) h.competition_id = plans_[club].league;
      const int apps = static_cast<int>(rng.range(0, 38));
      h.appearances = apps;
      // Here the rates apply per appearance and round down: a rate of 450 gives 17 goals in 38
      // matches and none in 2.
      h.goals = static_cast<int>(apps * GOAL_RATE[static_cast<size_t>(plan.role)] / 1000);
      h.assists = static_cast<int>(apps * ASSIST_RATE[static_cast<size_t>(plan.role)] / 1000);
      world_.season_history.push_back(h);
    }
  }
}

void Builder::make_injuries(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  for (size_t i = 0; i < world_.players.size(); ++i) {
    // The club test comes first, so players without a club use no draw. The rest are injured with
    // a chance of 2.5 percent.
    if (player_plans_[i].club == SIZE_MAX || !rng.chance(25)) continue;
    InjuryRecord r;
    // Nine in ten are typed; the others carry no type name.
    const bool typed = !rng.chance(100);
    r.kind = typed ? TextCode{"typed", 1} : TextCode{"untyped", 0};
    if (typed) r.type_name = std::string(INJURY_TYPES[rng.below(INJURY_TYPES.size())]);
    r.player_uid = world_.players[i].record.uid;
    // The start lies at least a day back and the return at least three days ahead, so each injury
    // is current on the game date.
    r.start = today.plus_days(-rng.range(1, 40));
    r.date = today.plus_days(rng.range(3, 120));
    world_.injuries.push_back(std::move(r));
  }
}

}  // namespace gamesave::worldgen::detail
