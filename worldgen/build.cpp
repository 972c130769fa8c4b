// build_world: geography (nations, competitions, clubs and their teams),
// people (players and staff), the season so far (fixtures, tables,
// statistics, history, injuries), money and facilities, then the special
// cases planted among the ordinary records (special_cases.cpp).
#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "common/utf8.hpp"
#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"
#include "worldgen/labels.hpp"
#include "worldgen/nations.hpp"
#include "worldgen/skills.hpp"
#include "worldgen/trait_cases.hpp"
#include "worldgen/variants.hpp"

namespace gamesave::worldgen {
namespace detail {

qv::Date june_30(int year) {
  return qv::Date{year, 6, 30};
}

// Counts completed years: the calendar difference, less one while this year's birthday is still to
// come. Born 10 September 2000, a person is 24 - 1 = 23 on 1 July 2024. Someone born on 29
// February turns a year older on 1 March in common years.
int age_at(const qv::Date& birth, const qv::Date& on) {
  int age = on.year - birth.year;
  if (std::make_pair(on.month, on.day) < std::make_pair(birth.month, birth.day)) --age;
  return age;
}

// Draws a day between two anniversaries, then steps it until age_at agrees. For age 20 on 1 July
// 2024 the bounds are 1 July 2003 and 1 July 2004, 366 days apart, so offsets 1 to 366 give 2 July
// 2003 to 1 July 2004.
qv::Date birth_for_age(Rng& rng, int age, const qv::Date& on) {
  // A birth date in (on - (age + 1) years, on - age years].
  auto anniversary = [&](int years) {
    const int y = on.year - years;
    // Clamping the day keeps the date real when `on` is 29 February: 21 years before 29 February
    // 2024 becomes 28 February 2003.
    return qv::Date{y, on.month, std::min(on.day, qv::Date::days_in_month(y, on.month))};
  };
  const qv::Date latest = anniversary(age);
  const qv::Date earliest = anniversary(age + 1);
  const int64_t span = qv::days_between(earliest, latest);
  // The offset starts at 1 because a birth on `earliest` itself would already make the person age
  // + 1.
  qv::Date birth = earliest.plus_days(rng.range(1, std::max<int64_t>(1, span)));
  while (age_at(birth, on) > age) birth = birth.plus_days(1);
  while (age_at(birth, on) < age) birth = birth.plus_days(-1);
  return birth;
}

// Rejects options out of range by throwing before anything is generated, then derives the two
// values the later stages read: whether special cases are planted, and the year the season began.
Builder::Builder(const WorldOptions& options) : rng_(options.seed), world_() {
  world_.options = options;
  if (options.players > MAX_PLAYERS)
    throw std::invalid_argument("a world holds at most " + std::to_string(MAX_PLAYERS) +
                                " players");
  if (options.time_slot < 0 || options.time_slot > 127)
    throw std::invalid_argument("time slot must be 0..127");
  if (!options.game_date.is_valid() || options.game_date.year < 1950 ||
      options.game_date.year > 2150)
    throw std::invalid_argument("game date must be a valid date in 1950..2150");
  if (options.advance_days < 0 || options.advance_days > MAX_ADVANCE_DAYS)
    throw std::invalid_argument("a world advances by 0 to " + std::to_string(MAX_ADVANCE_DAYS) +
                                " days");
  // Comes after the checks on the date and the day count, so plus_days starts from a valid date.
  // Only the upper bound needs testing, as the days are not negative and the date is already 1950
  // or later.
  if (options.game_date.plus_days(options.advance_days).year > 2150)
    throw std::invalid_argument("the advanced game date must lie in 1950..2150");
  // An explicit choice in the options wins; without one, only worlds of SPECIAL_CASES_FROM players
  // or more get special cases.
  special_ = options.special_cases.value_or(options.players >= SPECIAL_CASES_FROM);
  const qv::Date& d = options.game_date;
  // A season starts in July, so August 2024 belongs to season 2024 and March 2024 to season 2023.
  season_year_ = d.month >= 7 ? d.year : d.year - 1;
}

// Runs the stages in dependency order: clubs before teams, teams before players, players before
// the season. Each group of stages draws from its own numbered fork. Numbers 7 and 9 are used only
// with special cases, and the other stages keep their numbers either way. Call it once, since it
// moves the world out at the end.
World Builder::build() {
  Rng geo = rng_.fork(1);
  make_nations();
  make_leagues(geo);
  make_special_clubs(geo);
  make_teams(geo);
  Rng people = rng_.fork(2);
  make_players(people);
  assign_mls_codes();
  Rng staff = rng_.fork(3);
  make_staff(staff);
  Rng season = rng_.fork(4);
  make_season(season);
  // Must precede plant_special_cases, which has to leave the reserved players alone. It draws from
  // the season's fork after make_season has finished, so it does not shift the season's own draws.
  if (special_) reserve_for_changes(season);
  Rng money = rng_.fork(5);
  make_money(money);
  Rng tactics = rng_.fork(6);
  make_tactics(tactics);
  if (special_) {
    Rng plant = rng_.fork(7);
    plant_special_cases(plant);
  }
  Rng raw = rng_.fork(8);
  make_raw_layouts(raw);
  if (special_) {
    Rng plant = rng_.fork(9);
    plant_raw_cases(plant);
  }
  // Only the world leaves. The plans, teams and leagues stay in the builder, and advance() needs
  // them along with the world it is handed back.
  return std::move(world_);
}

// ---- geography -------------------------------------------------------------

void Builder::make_nations() {
  const auto profiles = nation_profiles();
  world_.nations.reserve(profiles.size());
  for (size_t i = 0; i < profiles.size(); ++i) {
    NationRecord n;
    // Ids follow from the profile index alone: index 2 gives nation 1014 and database id 9006.
    // Clubs and competitions can therefore name a nation through nation_id(index) without a
    // lookup, provided the order of the profiles is kept.
    n.nation_id = nation_id(i);
    n.index = static_cast<int64_t>(i);
    n.database_id = 9000 + static_cast<int64_t>(i) * 3;
    n.name = std::string(profiles[i].name);
    world_.nations.push_back(std::move(n));
  }
}

int64_t Builder::add_competition(std::string name, std::string short_name, size_t nation,
                                 int level) {
  CompetitionRecord c;
  // The id is the position plus one, so the third competition gets id 3 and database id 50021. Ids
  // stay unique only while competitions are appended and none is removed.
  c.id = static_cast<int64_t>(world_.competitions.size()) + 1;
  c.database_id = 50000 + c.id * 7;
  c.name = std::move(name);
  c.short_name = std::move(short_name);
  c.nation_id = nation_id(nation);
  c.level = level;
  world_.competitions.push_back(std::move(c));
  return world_.competitions.back().id;
}

// Matches on the name alone. When the name exists, its id is returned and the short name, nation
// and level passed in are ignored.
int64_t Builder::competition_named(std::string name, std::string short_name, size_t nation,
                                   int level) {
  for (const CompetitionRecord& c : world_.competitions)
    if (c.name == name) return c.id;
  return add_competition(std::move(name), std::move(short_name), nation, level);
}

// Turns the player count into a number of clubs, shares these out over the planned tiers, and then
// creates the competitions and clubs. The count is rounded up: 1000 players give 1033 / 34 = 30
// clubs. Sizes are settled before any club is added, so the second half only carries out the
// `chosen` list.
void Builder::make_leagues(Rng& rng) {
  const auto profiles = nation_profiles();
  const size_t n = world_.options.players;
  // About 34 players a club, at least two clubs.
  size_t budget = std::max<size_t>(2, (n + 33) / 34);

  struct TierPlan {
    size_t nation;
    int level;
    std::string name, short_name;
    uint32_t full;
    bool women;
  };
  // The order is a priority list. Clubs are handed out from the front until they run out, so a
  // small world keeps the American and English top flights and the women's league, and then fills
  // up level by level across the nations.
  std::vector<TierPlan> order;
  const auto& usa = profiles[USA];
  const auto& eng = profiles[ENGLAND];
  order.push_back({USA, 1, std::string(usa.tiers[0].name), std::string(usa.tiers[0].short_name),
                   usa.tiers[0].clubs, false});
  order.push_back({ENGLAND, 1, std::string(eng.tiers[0].name), std::string(eng.tiers[0].short_name),
                   eng.tiers[0].clubs, false});
  order.push_back(
      {ENGLAND, 1, std::string(WOMEN_LEAGUE_NAME), std::string(WOMEN_LEAGUE_SHORT), 12, true});
  for (size_t level = 0; level < 4; ++level)
    for (size_t i = 0; i < profiles.size(); ++i) {
      if (level >= profiles[i].tiers.size()) continue;
      // These two top flights were pushed above; without the skip they would be created twice.
      if (level == 0 && (i == USA || i == ENGLAND)) continue;
      const auto& t = profiles[i].tiers[level];
      order.push_back({i, static_cast<int>(level) + 1, std::string(t.name),
                       std::string(t.short_name), t.clubs, false});
    }
  uint64_t full_total = 0;
  for (const auto& t : order) full_total += t.full;

  // With eight clubs or more no league is planned below four; a smaller world settles for two.
  const size_t min_size = budget >= 8 ? 4 : 2;
  size_t remaining = budget;
  std::vector<std::pair<size_t, size_t>> chosen;  // tier, size
  for (size_t t = 0; t < order.size() && remaining >= min_size; ++t) {
    // A world too small for every tier scales each one down. A tier of 20 clubs with a budget of
    // 100 and a full total of 400 gets 20 * 100 / 400 = 5. Multiplying first keeps the integer
    // division from giving 0.
    size_t size = budget >= full_total
                      ? order[t].full
                      : std::max<size_t>(min_size, order[t].full * budget / full_total);
    // MLS takes five clubs at least, so that one of them can be Canadian.
    if (special_ && t == 0) size = std::max(size, std::min<size_t>(5, remaining));
    // `remaining` is unsigned, so a size above it would wrap the subtraction below to a huge
    // number.
    size = std::min(size, remaining);
    chosen.emplace_back(t, size);
    remaining -= size;
  }
  // Larger worlds grow regional leagues under every nation, by weight.
  std::vector<int> regional(profiles.size(), 0);
  // Reached with 20 or more clubs only when every planned tier has its league. Each round uses up
  // 20, so fewer than 20 are left for the clubs outside any league.
  while (remaining >= 20) {
    const size_t i = rng.weighted(std::span<const uint32_t>(nation_weights()));
    ++regional[i];
    order.push_back(
        {i, static_cast<int>(profiles[i].tiers.size()) + regional[i],
         std::string(profiles[i].adjective) + " Regional League " + std::to_string(regional[i]),
         std::string(profiles[i].abbreviation) + " R" + std::to_string(regional[i]), 20, false});
    // `chosen` holds indexes, not pointers, because `order` may reallocate as it grows.
    chosen.emplace_back(order.size() - 1, 20);
    remaining -= 20;
  }

  for (const auto& [t, size] : chosen) {
    const TierPlan& tier = order[t];
    const int64_t id = add_competition(tier.name, tier.short_name, tier.nation, tier.level);
    if (tier.short_name == MLS_SHORT_NAME) world_.special.mls_competition_id = id;
    if (tier.women) world_.special.womens_competition_id = id;
    // MLS takes a few Canadian clubs: at most one in nine, and one at least
    // when the special cases need a club of another nation in it.
    size_t canadian = tier.nation == USA && tier.level == 1 ? size / 9 : 0;
    if (special_ && tier.nation == USA && tier.level == 1 && size >= 5)
      canadian = std::max<size_t>(canadian, 1);
    std::vector<size_t> members;
    for (size_t k = 0; k < size; ++k) {
      // The Canadian clubs take the last places: in a league of 29, 29 / 9 = 3 of them fill k = 26
      // to 28. The special case below relies on this when it takes members.back() as the foreign
      // club.
      const size_t nation = k >= size - canadian ? CANADA : tier.nation;
      members.push_back(add_club(rng, nation, tier.level, tier.women, id));
    }
    leagues_.push_back({id, tier.nation, tier.level, tier.women, true, members});
    if (canadian > 0 && special_ && !world_.special.mls_foreign_club)
      world_.special.mls_foreign_club = world_.clubs[members.back()].uid;
  }
  // What is left plays outside any league.
  for (size_t k = 0; k < remaining; ++k) {
    const size_t nation = rng.weighted(std::span<const uint32_t>(nation_weights()));
    add_club(rng, nation, 0, false, 0);
  }
  // One cup per nation with league clubs (a competition that is no league).
  for (size_t i = 0; i < profiles.size(); ++i) {
    // A women's league does not count here, and level 0 marks the cup as no league.
    bool has = false;
    for (const auto& l : leagues_) has = has || (l.nation == i && !l.women);
    if (has)
      cups_.push_back({add_competition(std::string(profiles[i].adjective) + " Cup",
                                       std::string(profiles[i].abbreviation) + " Cup", i, 0),
                       i});
  }
}

// Filled on first use and then reused. It runs parallel to nation_profiles(), so the index a
// weighted draw gives is a nation index.
const std::vector<uint32_t>& Builder::nation_weights() {
  if (weights_.empty())
    for (const auto& p : nation_profiles()) weights_.push_back(p.weight);
  return weights_;
}

// Tries six combinations of town and word, then adds numbers to the last one tried. Inserting into
// used_club_names_ both tests and claims a name: `second` is true only when the name was new.
std::string Builder::club_name(Rng& rng, size_t nation, bool women) {
  const NationProfile& p = nation_profiles()[nation];
  std::string name;
  for (int attempt = 0; attempt < 6; ++attempt) {
    const auto town = p.towns[rng.below(p.towns.size())];
    const auto word = p.club_words[rng.below(p.club_words.size())];
    const bool word_first = word == "Real" || word == "Atlético" || word == "Deportivo" ||
                            word == "Borussia" || word == "Eintracht" || word == "Olympique" ||
                            word == "Stade" || word == "Vitória" || word == "Lech" ||
                            word == "Wisła" || word == "Górnik" || word == "Radnički" ||
                            word == "Club" || word == "Esporte Clube";
    name = word_first ? std::string(word) + " " + std::string(town)
                      : std::string(town) + " " + std::string(word);
    if (women) name += " Women";
    if (used_club_names_.insert(name).second) return name;
  }
  // Crowded nations tell their clubs apart by the year they were founded
  // ("Hannover 96"), two digits first, then four.
  for (int attempt = 0;; ++attempt) {
    const int64_t year = attempt < 40 ? rng.range(0, 99) : rng.range(1860, 2020);
    std::string founded = std::to_string(year);
    // Pads to two digits, so 7 becomes "07".
    if (attempt < 40 && year < 10) founded = "0" + founded;
    std::string numbered = name + " " + founded;
    if (used_club_names_.insert(numbered).second) return numbered;
  }
}

// Appends a club and its plan and returns the index they share. The tier steers reputation and,
// later, the teams; it need not equal the level of the league, and planted leagues pass 3 whatever
// their level.
size_t Builder::add_club(Rng& rng, size_t nation, int tier, bool women, int64_t league) {
  ClubRecord c;
  // Uids rise by a random gap of 1 to 9, so they are unique and ascend in club order; the first
  // lies in 1201..1209.
  next_club_uid_ += rng.range(1, 9);
  c.uid = next_club_uid_;
  c.name = club_name(rng, nation, women);
  // Short names: the town alone, the first word, or none at all.
  const uint64_t s = rng.below(10);
  if (s < 6) {
    // Cuts at the first space, which gives the club word instead of the town for names that begin
    // with the word. Without a space, find gives npos and the whole name is kept.
    c.short_name = c.name.substr(0, c.name.find(' '));
  } else if (s < 9) {
    // Names hold multi-byte characters, as in "Wisła", which a plain substr could split.
    c.short_name = std::string(qv::utf8::cut(c.name, 14));
  }
  c.gender = club_gender(women ? GENDER_FEMALE : GENDER_MALE);
  c.nation_id = nation_id(nation);
  const int weight = static_cast<int>(nation_profiles()[nation].weight);
  int reputation;
  if (tier == 1) {
    reputation = 5200 + weight * 180 + static_cast<int>(rng.range(-1500, 1500));
  } else if (tier == 2) {
    reputation = 3600 + weight * 100 + static_cast<int>(rng.range(-900, 900));
  } else if (tier >= 3) {
    // Tier 3 gives 2300 to 3500 and each tier below it 500 less; the floor of 300 keeps deep tiers
    // from going negative.
    reputation = std::max(300, 3000 - (tier - 3) * 500 + static_cast<int>(rng.range(-700, 500)));
  } else {
    reputation = static_cast<int>(rng.range(200, 1800));
  }
  if (women) reputation = std::min(reputation, 6500);
  c.reputation = std::clamp(reputation, 100, 10000);
  world_.clubs.push_back(std::move(c));
  // plans_ must grow in step with world_.clubs, as other stages use one index for both. The
  // reputation is read back from the vector because `c` has been moved from.
  ClubPlan plan;
  plan.nation = nation;
  plan.tier = tier;
  plan.women = women;
  plan.league = league;
  // First-team level follows reputation: 9000 gives about 170, 1000 about 70.
  plan.quality = std::clamp(56 + world_.clubs.back().reputation.value_or(0) / 80, 45, 185);
  plans_.push_back(std::move(plan));
  return world_.clubs.size() - 1;
}

void Builder::make_special_clubs(Rng& rng) {
  if (!special_ || world_.clubs.empty()) return;
  make_planted_leagues(rng);
  // A club of no recorded gender, outside any league.
  const size_t odd = add_club(rng, ENGLAND, 0, false, 0);
  // Only the record changes. The plan still says women = false, so make_teams treats it like any
  // other unleagued club.
  world_.clubs[odd].gender = club_gender(2);
  world_.special.unknown_gender_club = world_.clubs[odd].uid;
  // A holding club that owns no team of its own, only affiliates.
  const size_t holding = add_club(rng, ENGLAND, 0, false, 0);
  world_.clubs[holding].name = "Northern Football Group";
  world_.clubs[holding].short_name = "NFG";
  // Has to be set before make_teams, which skips holding clubs when it hands out teams.
  plans_[holding].holding = true;
  world_.special.affiliate_only_club = world_.clubs[holding].uid;
}

// Adds leagues that sit on either side of a rule. Four of six clubs from one nation is 67 per cent
// and four of five is 80 per cent, which puts the first two on opposite sides of the share a
// league needs.
void Builder::make_planted_leagues(Rng& rng) {
  SpecialCases& sc = world_.special;
  const auto profiles = nation_profiles();
  auto league_of = [&](size_t nation, int level, bool women) -> League* {
    for (League& l : leagues_)
      if (l.nation == nation && l.level == level && l.women == women) return &l;
    return nullptr;
  };
  // Six clubs of which four share a nation: too mixed to be anyone's league.
  {
    const int level = static_cast<int>(profiles[NORWAY].tiers.size()) + 1;
    const int64_t id = add_competition("Nordic League", "Nordic", NORWAY, level);
    std::vector<size_t> members;
    for (size_t k = 0; k < 6; ++k)
      members.push_back(add_club(rng, k < 4 ? NORWAY : ICELAND, 3, false, id));
    leagues_.push_back({id, NORWAY, level, false, true, members});
    sc.mixed_league_id = id;
  }
  // Five clubs of which four share a nation: just enough to be a league.
  {
    const int level = static_cast<int>(profiles[USA].tiers.size()) + 1;
    const int64_t id = add_competition("Pacific Coast League", "PCL", USA, level);
    std::vector<size_t> members;
    for (size_t k = 0; k < 5; ++k)
      members.push_back(add_club(rng, k < 4 ? USA : CANADA, 3, false, id));
    leagues_.push_back({id, USA, level, false, true, members});
    sc.boundary_league_id = id;
  }
  // A smaller English league that also lists a top-flight club, whose
  // larger table wins.
  if (League* top = league_of(ENGLAND, 1, false); top && !top->members.empty()) {
    // The index is copied out now because the push_back on leagues_ below may reallocate and leave
    // `top` dangling. The club also stays a member of the top flight, which is what puts it in two
    // tables.
    const size_t shared = top->members.front();
    const int level = static_cast<int>(profiles[ENGLAND].tiers.size()) + 1;
    const int64_t id = add_competition("Northern League", "Northern League", ENGLAND, level);
    std::vector<size_t> members{shared};
    for (size_t k = 0; k < 2; ++k) members.push_back(add_club(rng, ENGLAND, 3, false, id));
    leagues_.push_back({id, ENGLAND, level, false, true, members});
    sc.small_league_id = id;
    sc.two_table_club = world_.clubs[shared].uid;
  }
  // A men's club in the women's league.
  if (League* women = league_of(ENGLAND, 1, true)) {
    // add_club does not touch leagues_, so the `women` pointer is still valid on the next line.
    const size_t club = add_club(rng, ENGLAND, 0, false, women->competition_id);
    women->members.push_back(club);
    sc.womens_league_male_club = world_.clubs[club].uid;
  }
  // A league the save holds only the fixtures of.
  for (League& l : leagues_)
    if (l.nation != USA && l.nation != ENGLAND && l.nation != CANADA && !l.women &&
        l.competition_id != sc.mixed_league_id) {
      // Only the first league that fits loses its table. The mixed league is passed over because
      // it is a case of its own.
      l.table = false;
      sc.fixtures_only_league_id = l.competition_id;
      break;
    }
}

void Builder::make_teams(Rng& rng) {
  // Team ids ascend over the world, in club order.
  for (size_t c = 0; c < world_.clubs.size(); ++c) {
    ClubPlan& plan = plans_[c];
    if (plan.holding) continue;
    // Records a team twice: as a TeamPlan in teams_, which the builder works with, and as a Team
    // in the club's record. Both the index stored in plan.teams and the slot are read before the
    // matching push_back, so they point at the new entry.
    auto add_team = [&](int type, int capacity) {
      next_team_id_ += rng.range(1, 4);
      Team t;
      t.team_id = next_team_id_;
      t.is_affiliate = false;
      t.type = type;
      plan.teams.push_back(teams_.size());
      TeamPlan tp;
      tp.club = c;
      tp.team_id = t.team_id;
      tp.type = type;
      tp.capacity = capacity;
      tp.slot = static_cast<int>(world_.clubs[c].teams.size());
      teams_.push_back(std::move(tp));
      world_.clubs[c].teams.push_back(t);
    };
    if (plan.women) {
      add_team(0, 22);
      if (rng.chance(250)) add_team(10, 8);
    } else if (plan.tier == 1) {
      add_team(0, 26);
      add_team(plan.nation == USA ? 3 : 10, 10);
      add_team(12, 9);
    } else if (plan.tier == 2) {
      add_team(0, 24);
      add_team(1, 8);
      add_team(12, 8);
    } else if (plan.tier >= 3 && plan.tier <= 4) {
      add_team(0, 23);
      if (rng.chance(500)) add_team(12, 7);
    } else {
      // Takes both the clubs outside any league (tier 0) and those below tier 4, such as deep
      // regional leagues.
      add_team(0, 21);
    }
  }
  // Affiliations: some top clubs feed players to a club lower down.
  std::vector<size_t> tops, feeders;
  for (size_t c = 0; c < plans_.size(); ++c) {
    if (plans_[c].holding || plans_[c].women) continue;
    if (plans_[c].tier == 1) tops.push_back(c);
    if (plans_[c].tier >= 2 || plans_[c].tier == 0) feeders.push_back(c);
  }
  const bool holding_exists = special_ && world_.special.affiliate_only_club != 0;
  size_t holding = 0;
  if (holding_exists)
    for (size_t c = 0; c < plans_.size(); ++c)
      if (plans_[c].holding) holding = c;
  // Lists a copy of the feeder's first team under the parent, with the same team id but marked as
  // an affiliate. It is appended after the parent's own teams, so their slots stay right. A feeder
  // keeps the first parent it was given.
  auto affiliate = [&](size_t parent, size_t feeder) {
    const ClubRecord& f = world_.clubs[feeder];
    if (f.teams.empty()) return;
    Team t = f.teams.front();
    t.is_affiliate = true;
    world_.clubs[parent].teams.push_back(t);
    if (!world_.clubs[feeder].parent_club_uid)
      world_.clubs[feeder].parent_club_uid = world_.clubs[parent].uid;
  };
  // Shared by the three steps below, so no feeder is handed out twice; when the feeders run out,
  // the later steps get fewer or none.
  size_t next_feeder = 0;
  // The human's club (the first of the English top flight) lists an
  // affiliate, whose tactic then reaches the importer as another club's.
  if (special_)
    for (const League& l : leagues_)
      if (l.nation == ENGLAND && l.level == 1 && !l.women && !l.members.empty()) {
        if (next_feeder < feeders.size()) affiliate(l.members.front(), feeders[next_feeder++]);
        break;
      }
  for (size_t t = 0; t < tops.size() && next_feeder < feeders.size(); ++t) {
    // The first top club skips the draw, so parent_club is set whenever a feeder is left for it.
    if (t != 0 && !rng.chance(150)) continue;
    affiliate(tops[t], feeders[next_feeder++]);
    if (t == 0) world_.special.parent_club = world_.clubs[tops[t]].uid;
  }
  if (holding_exists) {
    for (size_t k = 0; k < 2 && next_feeder < feeders.size(); ++k)
      affiliate(holding, feeders[next_feeder++]);
    if (world_.clubs[holding].teams.empty() && !tops.empty()) {
      // Too small a world for spare feeders: the holding club lists a top club.
      Team t = world_.clubs[tops.front()].teams.front();
      t.is_affiliate = true;
      // Done by hand instead of through affiliate(), so the top club gets no parent club.
      world_.clubs[holding].teams.push_back(t);
    }
  }
  // Last season's league positions, for the clubs that played a league.
  for (const League& l : leagues_) {
    std::vector<int> places(l.members.size());
    std::iota(places.begin(), places.end(), 1);
    // A Fisher-Yates shuffle: from the end down, each place swaps with one at or before it, so
    // every position from 1 to the league's size is dealt exactly once.
    for (size_t i = places.size(); i > 1; --i) std::swap(places[i - 1], places[rng.below(i)]);
    for (size_t k = 0; k < l.members.size(); ++k)
      if (!rng.chance(60)) world_.clubs[l.members[k]].last_league_position = places[k];
  }
}

}  // namespace detail

// The finance and trait cases go onto the finished world before it advances, so the later world
// grows out of them. The builder has to outlive build() because advance() uses the state it kept.
World build_world(const WorldOptions& options) {
  detail::Builder builder(options);
  World world = builder.build();
  detail::plant_finance_cases(world);
  detail::plant_trait_cases(world);
  if (options.advance_days > 0) builder.advance(world);
  return world;
}

}  // namespace gamesave::worldgen
