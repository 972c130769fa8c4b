/*
 * Works out who the human manager is and which club he runs. One path scans the staff table for
 * records marked human, with a plain JSON form to carry the result, and checked_manager weighs the
 * clubs found there against the contract records' manager. The other path follows a selector from
 * the humans section to a staff header in game_db for the uid, and uses the staff scan for the
 * name only when no name function is given.
 */
#include "importer/readers/human_manager.hpp"

#include <exception>
#include <utility>

#include "common/error.hpp"
#include "importer/modules/staff_rescue/staff_rescue.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {

json::Value to_value(const HumanStaff& staff) {
  json::List clubs;
  clubs.reserve(staff.clubs.size());
  for (const StaffClub& club : staff.clubs)
    clubs.push_back(json::List{club.club_uid, club.club_name});
  return json::List{json::Value(staff.name), std::move(clubs)};
}

// A null name reads back as no name, so an empty HumanStaff survives the round trip. Each size
// check must precede the indexing that relies on it.
HumanStaff human_staff_from_value(const json::Value& value) {
  const json::List& pair = value.as_list();
  if (pair.size() != 2) throw TypeError("a human staff result is a pair of name and clubs");
  HumanStaff staff;
  if (!pair[0].is_null()) staff.name = pair[0].as_text();
  for (const json::Value& entry : pair[1].as_list()) {
    const json::List& club = entry.as_list();
    if (club.size() != 2) throw TypeError("a staff club is a pair of uid and name");
    staff.clubs.push_back({club[0].as_int(), club[1].as_text()});
  }
  return staff;
}

HumanStaff human_staff(gamesave::Save& save) {
  const auto& rescue = load_module<StaffRescueModule>("staff_rescue");
  return human_staff_of(rescue.staff_table(save));
}

HumanStaff human_staff_of(const gamesave::StaffTable& table) {
  HumanStaff out;
  for (const gamesave::Staff& record : table) {
    if (!record.is_human_manager) continue;
    // Name and clubs are gathered independently: a record with an empty name can still give a
    // club, and the name may come from a later record.
    if (!out.name && record.name && !record.name->empty()) out.name = record.name;
    if (record.club_uid && record.club_name && !record.club_name->empty())
      out.clubs.push_back({*record.club_uid, *record.club_name});
  }
  return out;
}

CheckedManager checked_manager(const std::optional<ManagerRecord>& manager,
                               const std::vector<StaffClub>& staff_clubs) {
  // Without staff clubs there is nothing to check against, so the contract record passes through
  // unchanged, even when absent.
  if (staff_clubs.empty()) return {manager, std::nullopt};

  // Identifier text to club name, in first-seen order; the first name wins.
  std::vector<std::pair<std::string, std::string>> named;
  for (const StaffClub& club : staff_clubs) {
    // Converted to text because ManagerRecord holds its club uid as text and is compared with it
    // below.
    std::string uid = ident(club.club_uid);
    bool seen = false;
    for (const auto& entry : named) seen = seen || entry.first == uid;
    if (!seen) named.emplace_back(std::move(uid), club.club_name);
  }

  if (manager && manager->club_uid) {
    for (const auto& entry : named)
      if (entry.first == *manager->club_uid) return {manager, std::nullopt};
  }

  // The warning depends on a club name from the contract records; without one, a single staff club
  // is taken with no warning.
  const std::optional<std::string> picked = manager ? manager->club_name : std::nullopt;
  if (named.size() == 1) {
    const auto& [uid, name] = named.front();
    ManagerRecord fixed{uid, name, manager ? manager->manager_name : std::nullopt,
                        manager ? manager->manager_uid : std::nullopt};
    if (!picked) return {fixed, std::nullopt};
    return {fixed, "Managed club taken from the staff record (" + name +
                       "), not the contract records (" + *picked + ")"};
  }
  // Several clubs with none matching give no manager rather than an arbitrary pick. Clubs 200, 300
  // and 200 again count as 2, since repeats were merged above.
  return {std::nullopt, "Managed club unavailable: contract records name " +
                            picked.value_or("None") + ", the staff record names " +
                            std::to_string(named.size()) + " other clubs"};
}

namespace {

HumanIdentity find_identity(const gamesave::Package& package, gamesave::Save& save, bool need_name,
                            const StaffNameFunction& staff_name) {
  if (package.managed == nullptr || package.staff == nullptr)
    throw gamesave::AttributeError("the package has no managed or staff readers");
  const gamesave::ManagedModule& managed = *package.managed;
  const gamesave::StaffModule& staff = *package.staff;

  const gamesave::SaveInfo& info = save.info();
  const gamesave::StaffLayouts layouts = staff.find_staff_layouts(info.section_schemas, info.build);

  std::optional<uint32_t> selector;
  {
    // The enclosing block ends this hold before game_db is entered, so the two are not held
    // together.
    gamesave::SectionHold humans = save.context().section("humans");
    const std::vector<uint8_t> copy(humans.bytes().begin(), humans.bytes().end());
    selector = managed.first_human_selector(copy, layouts.humans, "save");
  }
  if (!selector) return {};

  int64_t uid = 0;
  {
    gamesave::SectionHold db = save.context().section(gamesave::GAME_DB_SECTION);
    const std::optional<int64_t> header = staff.locate_human_header(db, *selector, layouts.staff);
    if (!header) return {};
    const std::vector<int64_t> values =
        staff.header_values(db, *header, staff.header_reader(layouts.staff), layouts.staff);
    // at() throws on an empty list, which human_identity turns into an empty identity.
    uid = values.at(0);
  }

  std::optional<std::string> name;
  // Runs after both holds have ended. If the name lookup throws, the uid found above is lost with
  // it.
  if (need_name) name = staff_name ? staff_name() : human_staff(save).name;
  return {ident(uid), std::move(name)};
}

}  // namespace

HumanIdentity human_identity(const gamesave::Package& package, gamesave::Save& save, bool need_name,
                             const StaffNameFunction& staff_name) {
  try {
    return find_identity(package, save, need_name, staff_name);
  } catch (const std::exception&) {
    // The identity is a nicety of the meta record; no reason to fail or warn.
    return {};
  }
}

}  // namespace qv::importer
