// The staff table a world's staff persons decode to (FORMAT.md 4.5).
#include <unordered_map>

#include "worldgen/labels.hpp"
#include "worldgen/world.hpp"

namespace gamesave::worldgen {

// A non-empty common name wins. Otherwise both first name and surname must be present, so a person
// with just one of them gets an empty string.
std::string display_name(const PersonNames& names) {
  if (names.common_name && !names.common_name->empty()) return *names.common_name;
  if (names.first_name && names.surname) return *names.first_name + " " + *names.surname;
  return names.common_name.value_or(std::string());
}

namespace {

std::optional<int> age_on(const std::optional<qv::Date>& birth, const qv::Date& on) {
  // A birth date after the given day yields no age, not a negative one.
  if (!birth || on < *birth) return std::nullopt;
  int age = on.year - birth->year;
  // Takes a year off until the birthday comes round: born 15 August 2000, on 1 March 2024, (3, 1)
  // < (8, 15) turns 24 into 23.
  if (std::make_pair(on.month, on.day) < std::make_pair(birth->month, birth->day)) --age;
  return age;
}

}  // namespace

std::vector<Staff> staff_table_rows(const World& world) {
  std::unordered_map<int64_t, const ClubRecord*> clubs;
  clubs.reserve(world.clubs.size());
  // The map points into world.clubs, and emplace keeps the first club when a uid repeats.
  for (const auto& c : world.clubs) clubs.emplace(c.uid, &c);
  auto with_club = [&](Staff& s, std::optional<int64_t> club) {
    s.club_uid = club;
    s.club_name.reset();
    // A uid with no matching club stays in the row, without a name.
    if (club)
      if (auto it = clubs.find(*club); it != clubs.end()) s.club_name = it->second->name;
  };

  std::vector<Staff> rows;
  rows.reserve(world.staff.size() + world.staff.size() / 8);
  for (const WorldStaff& m : world.staff) {
    if (m.header == StaffHeader::none) continue;
    Staff base;
    base.uid = m.uid;
    base.unique_id = m.unique_id;
    base.ability = StaffAbility{m.current_ability, m.potential_ability > 0
                                                       ? std::optional<int>(m.potential_ability)
                                                       : std::nullopt};
    base.name = display_name(m.person);
    base.age = age_on(m.birth_date, world.options.game_date);
    base.birth_date = m.birth_date;
    base.nation_id = m.nation_id;
    base.personality = m.personality;
    // A human gets exactly one row, from the person's own job and club; the contracts are not
    // looked at.
    if (m.header == StaffHeader::human) {
      Staff s = base;
      s.is_human_manager = true;
      s.job = staff_job(m.job);
      with_club(s, m.club_uid);
      rows.push_back(std::move(s));
      continue;
    }
    bool any = false;
    for (const StaffContract& c : m.contracts) {
      if (!c.tailed) continue;
      any = true;
      Staff s = base;
      s.has_contract = true;
      s.wage = c.wage;
      s.contract_end = c.end;
      s.job = staff_job(c.job);
      with_club(s, c.club_uid);
      rows.push_back(std::move(s));
    }
    // Three contracts of which two are tailed give two rows; with none tailed, the person still
    // gets one.
    if (!any) {
      Staff s = base;
      s.job = staff_job(m.job);
      with_club(s, m.club_uid);
      rows.push_back(std::move(s));
    }
  }
  return rows;
}

}  // namespace gamesave::worldgen
