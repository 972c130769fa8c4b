// Staff: each club's backroom by its level, the human manager at the managed
// club (and a second human elsewhere when asked), a pool of staff without a
// club, and what the importer's staff rows must meet in every world: each
// job code the game names and codes it does not, attribute bytes at both
// ends of the 0..100 scale, authority bytes outside 1..20.
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"
#include "worldgen/nations.hpp"

namespace gamesave::worldgen::detail {
namespace {

constexpr int MANAGER = 1;
constexpr int LAST_NAMED_JOB = 17;
// The game's "unknown" job and a code past its table: neither has a label.
constexpr std::array<int, 2> UNNAMED_JOBS = {0, 19};
constexpr size_t AUTHORITY = 4;  // preference byte 18 of the staff block

constexpr std::array<int, 10> TOP_JOBS = {1, 2, 3, 3, 5, 4, 8, 6, 7, 11};
constexpr std::array<int, 6> SECOND_JOBS = {1, 2, 3, 5, 8, 6};
constexpr std::array<int, 4> LEAGUE_JOBS = {1, 2, 3, 8};
constexpr std::array<int, 3> SMALL_JOBS = {1, 3, 8};

}  // namespace

void Builder::make_staff(Rng& rng) {
  // The human manages the first English top-flight club, else the first club
  // with a team.
  for (const League& l : leagues_)
    if (l.nation == ENGLAND && l.level == 1 && !l.women && !l.members.empty()) {
      managed_club_ = l.members.front();
      break;
    }
  if (managed_club_ == SIZE_MAX)
    for (size_t c = 0; c < plans_.size(); ++c)
      if (!plans_[c].teams.empty()) {
        managed_club_ = c;
        break;
      }

  // With two humans, the second manages the next club that has staff.
  size_t second_human = SIZE_MAX;
  if (world_.options.unowned_staff && managed_club_ != SIZE_MAX)
    for (size_t step = 1; step < plans_.size(); ++step) {
      const size_t c = (managed_club_ + step) % plans_.size();
      if (!plans_[c].holding) {
        second_human = c;
        break;
      }
    }

  world_.staff.reserve(plans_.size() * 6 + plans_.size() / 10 + 32);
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
      if (job == MANAGER && (c == managed_club_ || c == second_human)) {
        const size_t h = add_staff(rng, c, MANAGER, StaffHeader::human);
        const WorldStaff& human = world_.staff[h];
        const ManagedClub managed{world_.clubs[c].uid, world_.clubs[c].name,
                                  display_name(human.person), human.uid};
        // The save's own human leads the managed clubs, whatever the club order.
        if (c == managed_club_) {
          world_.managed_clubs.insert(world_.managed_clubs.begin(), managed);
          world_.special.human_manager_staff_uid = human.uid;
        } else {
          world_.managed_clubs.push_back(managed);
          world_.special.second_human_staff_uid = human.uid;
        }
        continue;
      }
      add_staff(rng, c, job, StaffHeader::staff);
    }
  }

  // Staff between jobs: some still have a staff header, most only a person.
  // The first always keeps its header (a staff-table record without a
  // contract), the second never does.
  const size_t idle = plans_.size() / 12 + 2;
  for (size_t k = 0; k < idle; ++k) {
    // Draws in separate statements: argument order is not fixed by the language.
    const int job = static_cast<int>(rng.range(1, 8));
    const bool headed = rng.chance(250);
    const StaffHeader header = k == 0 || (k > 1 && headed) ? StaffHeader::staff : StaffHeader::none;
    const size_t s = add_staff(rng, std::nullopt, job, header);
    if (k == 0) world_.special.headed_idle_staff = world_.staff[s].uid;
  }

  // Every job code the game names, and the codes it does not, held under
  // contract somewhere; the backrooms above use only a few of them. Only a
  // first contract counts: a second job pays less, and the importer keeps
  // one record per person, the best paid. A human's job counts as held, so
  // a second human changes nothing else.
  std::vector<size_t> staffed;
  for (size_t c = 0; c < plans_.size(); ++c)
    if (!plans_[c].holding) staffed.push_back(c);
  if (!staffed.empty()) {
    std::set<int> held;
    for (const WorldStaff& m : world_.staff)
      if (!m.contracts.empty()) held.insert(m.contracts.front().job);
    std::vector<int> wanted;
    for (int code = 1; code <= LAST_NAMED_JOB; ++code) wanted.push_back(code);
    wanted.insert(wanted.end(), UNNAMED_JOBS.begin(), UNNAMED_JOBS.end());
    size_t next = 0;
    for (int code : wanted) {
      if (held.contains(code)) continue;
      const size_t s = add_staff(rng, staffed[next++ % staffed.size()], code, StaffHeader::staff);
      // The last of them (an unnamed job) has bytes at both ends of the scale
      // and an authority byte of 0, which the game leaves for "unset".
      if (code == UNNAMED_JOBS.back()) {
        WorldStaff& m = world_.staff[s];
        for (size_t b = 0; b < m.attributes.size(); ++b) m.attributes[b] = b % 2 ? 100 : 0;
        m.preferences[AUTHORITY] = 0;
        world_.special.extreme_staff = m.uid;
      }
    }
  }

  // A person without a header who carries the uid of the first contracted
  // staff member, with the same ability: the second of two persons of one uid.
  if (world_.options.duplicate_staff_uid) {
    const auto first = std::find_if(world_.staff.begin(), world_.staff.end(), [](const auto& m) {
      return m.header == StaffHeader::staff && !m.contracts.empty();
    });
    if (first != world_.staff.end()) {
      const int64_t uid = first->uid;
      const int ability = first->current_ability;
      const int job = first->job;
      WorldStaff& twin = world_.staff[add_staff(rng, std::nullopt, job, StaffHeader::none)];
      twin.uid = uid;
      twin.current_ability = ability;
      world_.special.duplicate_staff_uid = uid;
    }
  }
}

size_t Builder::add_staff(Rng& rng, std::optional<size_t> club, int job, StaffHeader header) {
  WorldStaff m;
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
  m.personality = Personality{v20(), v20(), v20(), v20(), v20(), v20(), v20(), v20()};
  m.header = header;
  if (club) m.club_uid = world_.clubs[*club].uid;
  m.job = job;

  const int quality = club ? plans_[*club].quality : static_cast<int>(rng.range(50, 120));
  m.current_ability =
      static_cast<int>(std::clamp<int64_t>(rng.bell(quality * 9 / 10, 30), 20, 200));
  m.potential_ability =
      rng.chance(100) ? 0 : std::min(200, m.current_ability + static_cast<int>(rng.range(0, 20)));
  for (auto& b : m.preferences) b = static_cast<uint8_t>(rng.range(1, 20));
  // Now and then the game leaves authority unset (0) or past its scale.
  if (rng.chance(80))
    m.preferences[AUTHORITY] = static_cast<uint8_t>(rng.chance(500) ? 0 : rng.range(21, 40));
  const int level = std::clamp(m.current_ability / 2, 10, 95);
  for (auto& b : m.attributes)
    b = static_cast<uint8_t>(std::clamp<int64_t>(level + rng.range(-25, 15), 0, 100));

  const int items = static_cast<int>(rng.range(0, 3));
  int year = season_year_ - static_cast<int>(rng.range(6, 14));
  for (int i = 0; i < items && !world_.clubs.empty(); ++i) {
    year += static_cast<int>(rng.range(1, 3));
    const ClubRecord& past = world_.clubs[rng.below(world_.clubs.size())];
    m.history.push_back(
        {past.uid, static_cast<int>(rng.range(1, 8)), std::min(year, season_year_)});
  }

  if (club && header != StaffHeader::none) {
    const int rep = world_.clubs[*club].reputation.value_or(0);
    const int64_t ca = m.current_ability;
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
