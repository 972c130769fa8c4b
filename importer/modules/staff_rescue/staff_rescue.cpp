/*
 * Serves the staff table, falling back to a second, instrumented read when the save's own read
 * fails on one particular gate. That second read wraps the package's header locator to record its
 * misses, drops the misses that belong to non-staff contract kinds, and requires the remainder to
 * equal the package's own count. Misses that trace to a later human manager are subtracted from a
 * copy of the statistics, and the package's checks then decide. The accepted ids sit in a
 * process-wide store that is written after those checks pass, so the order of the closing steps
 * matters.
 */
#include "importer/modules/staff_rescue/staff_rescue.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "gamesave/format.hpp"
#include "gamesave/person_table.hpp"

namespace qv::importer::staff_rescue {

namespace {

using Locator = decltype(gamesave::StaffModule::locate_contracted_header);

// Starts empty and outlives each save: a read that needs no rescue leaves the ids of an earlier
// rescue in place.
std::vector<int64_t>& forgiven_store() {
  static std::vector<int64_t> ids;
  return ids;
}

// The result is mutable although the package is const, because the module is reached through a
// pointer; the locator swap depends on that.
gamesave::StaffModule& staff_module(const gamesave::Package& package) {
  if (!package.staff || !package.staff->read_staff || !package.staff->locate_contracted_header)
    throw gamesave::AttributeError(
        "the package has no staff reader with a contracted-header locator");
  return *package.staff;
}

// Installs a locator for one read and puts the previous one back when the
// read ends, also when it raises.
class LocatorSwap {
 public:
  // previous_ takes its copy of the slot in the initialiser list, before the body overwrites the
  // slot.
  LocatorSwap(Locator& slot, Locator replacement) : slot_(slot), previous_(slot) {
    slot_ = std::move(replacement);
  }
  ~LocatorSwap() { slot_ = std::move(previous_); }
  // With two copies, the first to be destroyed would end the recording while the other was still
  // in use.
  LocatorSwap(const LocatorSwap&) = delete;
  LocatorSwap& operator=(const LocatorSwap&) = delete;

 private:
  Locator& slot_;
  Locator previous_;
};

// A contract whose header the locator did not find: the person id and the
// contract's offset in game_db.
struct Miss {
  int64_t person_id = 0;
  int64_t tag_offset = 0;
};

// The value is searched for in the host's byte order, so 6 is sought as 06 00 00 00 on a
// little-endian machine. No entry layout is consulted: a hit is a hint that the human header
// search has to confirm.
bool occurs_in(const std::vector<uint8_t>& bytes, uint32_t value) {
  uint8_t key[4];
  std::memcpy(key, &value, sizeof key);
  return gamesave::find_bytes(bytes, gamesave::ByteView(key, sizeof key), 0, bytes.size())
      .has_value();
}

}  // namespace

void start(const gamesave::Package& package) {
  staff_module(package);
}

std::vector<int64_t> last_forgiven() {
  return forgiven_store();
}

bool only_unowned_failed(const gamesave::ReaderCheckError& error) {
  const std::vector<std::string> failed = error.failed_gates();
  return failed.size() == 1 && failed.front() == UNOWNED_GATE;
}

// The bare rethrow keeps the error's own type and text. The second read starts after the handler
// has ended, so its errors stand alone.
gamesave::StaffTable staff_table(gamesave::Package& package, gamesave::Save& save) {
  try {
    return save.staff();
  } catch (const gamesave::ReaderCheckError& error) {
    if (!only_unowned_failed(error)) throw;
  }
  return read_with_extra_humans(package, save);
}

gamesave::StaffTable read_with_extra_humans(gamesave::Package& package, gamesave::Save& save) {
  gamesave::SaveContext& context = save.context();
  const gamesave::SaveInfo& info = context.info();
  if (!info.game_date)
    throw gamesave::ReaderCheckError(
        info.file_name + ": the in-game date is unreadable, so no staff contract can be dated");
  const gamesave::GateBounds bounds = save.gate_bounds();
  gamesave::StaffModule& staff = staff_module(package);
  const gamesave::StaffLayouts layouts = staff.find_staff_layouts(info.section_schemas, info.build);
  const gamesave::StaffLayout& layout = layouts.staff;

  std::vector<Miss> misses;
  // The recorder calls this copy. Calling through the slot would reach the recorder itself and
  // recurse without end.
  const Locator previous = staff.locate_contracted_header;
  gamesave::SectionHold game_db = context.section(gamesave::GAME_DB_SECTION);
  // Prepares the players' and clubs' indexes, with their checks, as a full
  // read of the save would before its staff; the records are not needed.
  save.players();
  save.clubs();
  const gamesave::ClubIndex& club_index = context.club_index();
  context.player_records();
  const gamesave::NamePools& name_pools = context.name_pools();
  // The walk the player records were made from, cached on the context.
  const std::shared_ptr<const std::vector<gamesave::PersonEntry>> persons =
      context.cached<std::vector<gamesave::PersonEntry>>(gamesave::PERSON_TABLE_CACHE_KEY, [&] {
        if (!package.player_scan || !package.player_scan->walk_person_table)
          throw gamesave::AttributeError("the package has no person table walk");
        return package.player_scan->walk_person_table(game_db, name_pools.end_offset);
      });

  // Copied out because the section hold ends with the block below, while first_human and the
  // selector search still need the bytes.
  std::vector<uint8_t> humans;
  gamesave::StaffRead read;
  {
    const gamesave::SectionHold humans_hold = context.section(gamesave::SECTION_HUMANS);
    humans.assign(humans_hold.bytes().begin(), humans_hold.bytes().end());
    const LocatorSwap swap(
        staff.locate_contracted_header,
        [previous, &misses](gamesave::ByteView db, int64_t person_id, int64_t tag_offset,
                            const gamesave::StaffLayout& staff_layout) {
          // The answer is passed on unchanged, so recording does not alter what the reader sees.
          std::optional<int64_t> header = previous(db, person_id, tag_offset, staff_layout);
          if (!header) misses.push_back({person_id, tag_offset});
          return header;
        });
    read = staff.read_staff(game_db, humans, club_index, *persons, name_pools, info.game_date,
                            layouts, info.file_name);
  }

  // Contracts of a non-staff kind are no staff member's to own.
  const std::vector<int64_t>& kinds = layout.non_staff_contract_kinds;
  std::vector<Miss> unowned;
  for (const Miss& miss : misses) {
    if (kinds.empty()) {
      unowned.push_back(miss);
      continue;
    }
    if (!staff.contract_header_with_kind)
      throw gamesave::AttributeError("the package has no contract_header_with_kind");
    if (!staff.contract_header_with_kind(game_db, miss.person_id, miss.tag_offset, layout, kinds))
      unowned.push_back(miss);
  }
  const int64_t counted = read.stats.unowned_tailed_hits;
  // The subtraction further down is valid only if these misses are the records the package
  // counted, so a difference in either direction stops the read.
  if (static_cast<int64_t>(unowned.size()) != counted)
    throw gamesave::ReaderCheckError(
        info.file_name + ": staff rescue saw " + std::to_string(unowned.size()) +
        " unowned contract records, gamesave counted " + std::to_string(counted));

  if (!package.managed || !package.managed->first_human)
    throw gamesave::AttributeError("the package has no first_human");
  const std::optional<gamesave::HumanInfo> first =
      package.managed->first_human(humans, layouts.humans, info.file_name);
  const int64_t human_count = first ? first->human_count : 0;
  // -1 when there is no human: no selector below 0 is looked for anyway.
  const int64_t first_selector = first ? static_cast<int64_t>(first->first_selector) : -1;

  std::set<int64_t> forgiven_people;
  int64_t forgiven = 0;
  // Selector -> its human header, so a person with several records is
  // searched for once.
  std::unordered_map<int64_t, std::optional<int64_t>> human_headers;
  for (const Miss& miss : unowned) {
    // A human's selector is the person id plus one: person 5 is looked for as 6.
    const int64_t selector = miss.person_id + 1;
    if (selector == first_selector) continue;
    if (selector < 0 || selector > 0xFFFFFFFFll) continue;  // no 4-byte selector to look for
    // The humans section is small and read first: only selectors it names
    // lead to a search of game_db.
    if (!occurs_in(humans, static_cast<uint32_t>(selector))) continue;
    // An empty optional is stored for a failed search too; `fresh` tells "not searched yet" from
    // "searched and not found".
    auto [entry, fresh] = human_headers.try_emplace(selector);
    if (fresh) {
      if (!staff.locate_human_header)
        throw gamesave::AttributeError("the package has no locate_human_header");
      entry->second = staff.locate_human_header(game_db, static_cast<uint32_t>(selector), layout);
    }
    // The header must lie strictly before the contract: for a contract at 40, a header at 30
    // counts and one at 40 does not.
    if (!entry->second || *entry->second >= miss.tag_offset) continue;
    // People and records are counted apart: two records of person 5 add one to the set and two to
    // `forgiven`.
    forgiven_people.insert(miss.person_id);
    ++forgiven;
  }
  // The limit is all or nothing. With three humans, two people may be forgiven; a third match
  // takes the whole correction back to zero.
  if (static_cast<int64_t>(forgiven_people.size()) > std::max<int64_t>(human_count - 1, 0))
    forgiven = 0;
  // Taken before the release because the checks still need the section's length.
  const int64_t game_db_length = static_cast<int64_t>(game_db.size());
  game_db.release();

  gamesave::StaffStats adjusted = read.stats;
  adjusted.unowned_tailed_hits -= forgiven;
  if (!package.checks || !package.checks->check_staff || !package.checks->check_staff_lists ||
      !package.checks->enforce_checks)
    throw gamesave::AttributeError("the package has no staff checks");
  const gamesave::ChecksModule& checks = *package.checks;
  checks.enforce_checks({checks.check_staff(adjusted, bounds, game_db_length),
                         checks.check_staff_lists(adjusted, bounds, game_db_length)},
                        true);

  // Reached only when enforce_checks did not throw; the ordered set supplies the ascending order.
  forgiven_store().assign(forgiven_people.begin(), forgiven_people.end());
  return gamesave::StaffTable{std::move(read.rows)};
}

}  // namespace qv::importer::staff_rescue
