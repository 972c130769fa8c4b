// Staff: each club's backroom by its level, the human manager at the managed
// club, and a pool of staff without a club.
#include <algorithm>
#include <array>

#include "gamesave/worldgen/build_state.hpp"
#include "gamesave/worldgen/economy.hpp"
#include "gamesave/worldgen/nations.hpp"

namespace gamesave::worldgen::detail {
namespace {

constexpr int MANAGER = 1;

// A club gets one person per entry, so the code 3 listed twice gives two people with that job.
// Every list holds MANAGER exactly once, which keeps the managed club to one human.
constexpr std::array<int, 10> TOP_JOBS = {1, 2, 3, 3, 5, 4, 8, 6, 7, 11};
constexpr std::array<int, 6> SECOND_JOBS = {1, 2, 3, 5, 8, 6};
constexpr std::array<int, 4> LEAGUE_JOBS = {1, 2, 3, 8};
constexpr std::array<int, 3> SMALL_JOBS = {1, 3, 8};

}  // namespace

// plans_ and world_.clubs are read with the same index, so both must be filled in the same order
// before this runs.
void Builder::make_staff(Rng& rng) {
  // The human manages the first English top-flight club, else the first club
  // with a team.
  for (const League& l : leagues_)
    if (l.nation == ENGLAND && l.level == 1 && !l.women && !l.members.empty()) {
      managed_club_ = l.members.front();
      break;
    }
  // SIZE_MAX stands for no club chosen. If no club has a team it stays, no index in the staff loop
  // equals it, and no human manager is made.
  if (managed_club_ == SIZE_MAX)
    for (size_t c = 0; c < plans_.size(); ++c)
      if (!plans_[c].teams.empty()) {
        managed_club_ = c;
        break;
      }

  world_.staff.reserve(plans_.size() * 6 + plans_.size() / 10 + 4);
  for (size_t c = 0; c < plans_.size(); ++c) {
    const ClubPlan& plan = plans_[c];
    if (plan.holding) continue;
    std::span<const int> jobs;
    if (plan.women || plan.tier == 0) {
      jobs = SMALL_JOBS;
    } else if (plan.tier == 1) {
      jobs = TOP_JOBS;
    } else if (plan.tier == 2) {
      jobs = SECOND_JOBS;
    } else {
      jobs = LEAGUE_JOBS;
    }
    for (int job : jobs) {
      if (c == managed_club_ && job == MANAGER) {
        // The index stays good when the vector grows; the reference taken from it may not, so it
        // must not be used after the next add_staff call.
        const size_t h = add_staff(rng, c, MANAGER, StaffHeader::human);
        const WorldStaff& human = world_.staff[h];
        world_.managed_clubs.push_back(ManagedClub{world_.clubs[c].uid, world_.clubs[c].name,
                                                   display_name(human.person), human.uid});
        world_.special.human_manager_staff_uid = human.uid;
        continue;
      }
      add_staff(rng, c, job, StaffHeader::staff);
    }
  }
  // Staff between jobs: some still have a staff header, most only a person.
  const size_t idle = plans_.size() / 12 + 1;
  for (size_t k = 0; k < idle; ++k) {
    // Draws in separate statements: argument order is not fixed by the language.
    const int job = static_cast<int>(rng.range(1, 8));
    const StaffHeader header = rng.chance(250) ? StaffHeader::staff : StaffHeader::none;
    add_staff(rng, std::nullopt, job, header);
  }
}

// Appends one person and returns the index in world_.staff. The order and number of draws from rng
// decide what is generated after them, so adding or moving a draw changes the world a seed gives.
size_t Builder::add_staff(Rng& rng, std::optional<size_t> club, int job, StaffHeader header) {
  WorldStaff m;
  // The counter moves first and the uid takes its new value; a step of at least 1 keeps the uids
  // rising and distinct.
  m.uid = next_staff_uid_ += rng.range(1, 30);
  m.unique_id = next_unique_id_ += rng.range(1, 3);
  const size_t home = club ? plans_[*club].nation : rng.weighted(nation_weights());
  const size_t nation = draw_nation(rng, home);
  m.female = club && plans_[*club].women ? rng.chance(600) : rng.chance(30);
  m.person = draw_names(rng, nation, m.female);
  const int age = static_cast<int>(rng.range(30, 68));
  m.birth_date = birth_for_age(rng, age, world_.options.game_date);
  m.nation_id = nation_id(nation);
  auto v20 = [&] { return static_cast<int>(rng.range(1, 20)); };
  // Braces fix the order of the eight draws from left to right, which function arguments would
  // not.
  m.personality = Personality{v20(), v20(), v20(), v20(), v20(), v20(), v20(), v20()};
  m.header = header;
  if (club) m.club_uid = world_.clubs[*club].uid;
  m.job = job;

  const int quality = club ? plans_[*club].quality : static_cast<int>(rng.range(50, 120));
  m.current_ability =
      static_cast<int>(std::clamp<int64_t>(rng.bell(quality * 9 / 10, 30), 20, 200));
  // A potential other than 0 is never below the current ability and stops at 200: 195 plus 12
  // gives 200.
  m.potential_ability =
      rng.chance(100) ? 0 : std::min(200, m.current_ability + static_cast<int>(rng.range(0, 20)));
  for (auto& b : m.preferences) b = static_cast<uint8_t>(rng.range(1, 20));
  // Ability 150 gives level 75 and attributes from 60 to 85; ability 20 gives level 10, where a
  // draw of -15 is raised to 1.
  const int level = std::clamp(m.current_ability / 2, 10, 95);
  for (auto& b : m.attributes)
    b = static_cast<uint8_t>(std::clamp<int64_t>(level + rng.range(-15, 10), 1, 100));

  const int items = static_cast<int>(rng.range(0, 3));
  // Years rise from item to item but stop at the current season: a start 6 years back with three
  // steps of 3 gives 3 years back, then the season year twice.
  int year = season_year_ - static_cast<int>(rng.range(6, 14));
  for (int i = 0; i < items && !world_.clubs.empty(); ++i) {
    year += static_cast<int>(rng.range(1, 3));
    const ClubRecord& past = world_.clubs[rng.below(world_.clubs.size())];
    m.history.push_back(
        {past.uid, static_cast<int>(rng.range(1, 8)), std::min(year, season_year_)});
  }

  // Staff without a club get no contract, even when they drew a staff header; the human gets one.
  if (club && header != StaffHeader::none) {
    const int rep = world_.clubs[*club].reputation.value_or(0);
    const int64_t ca = m.current_ability;
    // Ability 100 and reputation 8000 give 150 + 400 = 550, or 2750 for a manager, before
    // rounding.
    int64_t wage = 150 + ca * ca * rep / 200000;
    if (job == MANAGER) wage *= 5;
    StaffContract k;
    k.club_uid = world_.clubs[*club].uid;
    k.wage = round_significant(wage);
    k.start = qv::Date{static_cast<int>(rng.range(season_year_ - 4, season_year_)), 7, 1};
    k.end = june_30(static_cast<int>(rng.range(season_year_ + 1, season_year_ + 4)));
    k.kind = 1;
    k.job = job;
    m.contracts.push_back(k);
    // Some staff hold a second job at the same club.
    if (header == StaffHeader::staff && job != MANAGER && rng.chance(50)) {
      // The copy keeps the club, dates and kind. Job 3 is paired with 10 and the others with 3, so
      // the two jobs always differ.
      StaffContract second = k;
      second.job = job == 3 ? 10 : 3;
      second.wage = round_significant(k.wage / 3 + 50);
      m.contracts.push_back(second);
    }
  }
  world_.staff.push_back(std::move(m));
  return world_.staff.size() - 1;
}

}  // namespace gamesave::worldgen::detail
