// Staff persons, humans and trait bits of generated worlds, read back with
// the package: each staff person's identity uid, staff block and header agree
// as the importer joins them; every job code, attribute extreme and authority
// shape is planted; the switches for a second human and a shared uid change
// only what they say; record 15 of a woman never closes early.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "gamesave/format.hpp"
#include "gamesave/package.hpp"
#include "worldgen/trait_cases.hpp"
#include "worldgen/world.hpp"

namespace gamesave::worldgen {
namespace {

std::unique_ptr<Save> open_world(const World& world) {
  return pkg().save->open_bytes(encode_world(world), "world.fm", OpenOptions{});
}

World world_of(size_t players, uint64_t seed, bool unowned = false, bool duplicate = false) {
  WorldOptions o;
  o.seed = seed;
  o.players = players;
  o.unowned_staff = unowned;
  o.duplicate_staff_uid = duplicate;
  return build_world(o);
}

std::array<uint8_t, 4> marker_of(int64_t marker) {
  const auto v = static_cast<uint32_t>(marker);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The staff persons (tag 1) of a save's person table, with the identity
// uid (u32 at start - 8) that the importer takes for theirs.
struct StaffPerson {
  PersonEntry entry;
  uint32_t uid = 0;
};
std::vector<StaffPerson> staff_persons(Save& save) {
  SaveContext& ctx = save.context();
  SectionHold db = ctx.section(SECTION_GAME_DB);
  std::vector<StaffPerson> out;
  for (const PersonEntry& e : pkg().player_scan->walk_person_table(db, ctx.name_pools().end_offset))
    if (e.tag == TAG_STAFF) out.push_back({e, read_u32(db, static_cast<size_t>(e.start - 8))});
  return out;
}

TEST(StaffWorld, IdentityUidStaffBlockAndHeaderAgreeForEveryStaffPerson) {
  const World world = world_of(300, 4);
  auto save = open_world(world);
  const std::vector<StaffPerson> persons = staff_persons(*save);
  ASSERT_EQ(persons.size(), world.staff.size());
  SectionHold db = save->context().section(SECTION_GAME_DB);
  const StaffLayout layout;
  for (size_t j = 0; j < persons.size(); ++j) {
    const WorldStaff& m = world.staff[j];
    const PersonEntry& e = persons[j].entry;
    SCOPED_TRACE(m.uid);
    EXPECT_EQ(persons[j].uid, m.uid);
    const size_t block = static_cast<size_t>(e.start) + 9 + 7 * m.history.size();
    EXPECT_EQ(db.bytes()[static_cast<size_t>(e.start) + 1], m.history.size());
    EXPECT_EQ(read_u16(db, block), m.current_ability);
    EXPECT_EQ(db.bytes()[block + 13], STAFF_BLOCK_MARKER);
    EXPECT_EQ(db.bytes()[block + 18], m.preferences[4]);
    // The header, when there is one, names the same person by uid and ability.
    for (int64_t marker : {layout.staff_header_marker, layout.human_header_marker}) {
      const auto m4 = marker_of(marker);
      const auto hit = find_bytes(db, ByteView(m4.data(), 4), block,
                                  static_cast<size_t>(e.end) - PERSON_TRAILER_BYTES);
      const bool expected = (marker == layout.human_header_marker) ? m.header == StaffHeader::human
                                                                   : m.header == StaffHeader::staff;
      ASSERT_EQ(hit.has_value(), expected);
      if (!hit) continue;
      EXPECT_EQ(read_u32(db, *hit + 8), persons[j].uid);
      EXPECT_EQ(read_u16(db, *hit + 20), m.current_ability);
    }
  }
}

TEST(StaffWorld, EveryWorldPlantsTheShapesTheStaffRowsRead) {
  const World world = world_of(300, 4);
  auto save = open_world(world);
  const std::vector<Staff> table = save->staff().rows;
  EXPECT_EQ(table, staff_table_rows(world));

  // Every named job code and two unnamed ones, under contract.
  std::set<int64_t> contracted;
  for (const Staff& s : table)
    if (s.has_contract && s.job.raw) contracted.insert(*s.job.raw);
  for (int64_t code = 0; code <= 17; ++code) EXPECT_TRUE(contracted.contains(code)) << code;
  EXPECT_TRUE(contracted.contains(19));
  EXPECT_EQ(staff_job_label(19), "");

  // A staff-table record without a contract, and persons with no record.
  const auto idle = std::find_if(table.begin(), table.end(), [&](const Staff& s) {
    return s.uid == world.special.headed_idle_staff;
  });
  ASSERT_NE(idle, table.end());
  EXPECT_FALSE(idle->has_contract);
  EXPECT_FALSE(idle->is_human_manager);
  EXPECT_TRUE(std::any_of(world.staff.begin(), world.staff.end(),
                          [](const WorldStaff& m) { return m.header == StaffHeader::none; }));

  // Attribute bytes at both ends of the scale; authority inside and outside 1..20.
  const auto extreme = std::find_if(world.staff.begin(), world.staff.end(), [&](const auto& m) {
    return m.uid == world.special.extreme_staff;
  });
  ASSERT_NE(extreme, world.staff.end());
  EXPECT_EQ(std::count(extreme->attributes.begin(), extreme->attributes.end(), 0), 10);
  EXPECT_EQ(std::count(extreme->attributes.begin(), extreme->attributes.end(), 100), 9);
  size_t inside = 0, unset = 0, past = 0;
  for (const WorldStaff& m : world.staff) {
    const int authority = m.preferences[4];
    (authority == 0 ? unset : authority > 20 ? past : inside) += 1;
  }
  EXPECT_GT(inside, 0u);
  EXPECT_GT(unset, 0u);
  EXPECT_GT(past, 0u);
}

TEST(StaffWorld, TwoHumansFailOnlyTheGateOnUnownedContracts) {
  const World plain = world_of(60, 5);
  const World two = world_of(60, 5, /*unowned=*/true);
  ASSERT_NE(two.special.second_human_staff_uid, 0);
  EXPECT_EQ(plain.special.second_human_staff_uid, 0);
  EXPECT_NO_THROW(open_world(plain)->staff());

  // Apart from the second human's header and managed club, the same world.
  ASSERT_EQ(two.staff.size(), plain.staff.size());
  for (size_t j = 0; j < two.staff.size(); ++j) {
    EXPECT_EQ(two.staff[j].uid, plain.staff[j].uid);
    const bool second = two.staff[j].uid == two.special.second_human_staff_uid;
    EXPECT_EQ(two.staff[j].header, second ? StaffHeader::human : plain.staff[j].header);
    EXPECT_EQ(two.staff[j].contracts.size(), plain.staff[j].contracts.size());
  }
  ASSERT_EQ(two.managed_clubs.size(), 2u);
  EXPECT_EQ(two.managed_clubs.front(), plain.managed_clubs.front());
  EXPECT_EQ(two.managed_clubs.back().manager_staff_uid, two.special.second_human_staff_uid);

  auto save = open_world(two);
  try {
    save->staff();
    ADD_FAILURE() << "the package read two humans' unowned contracts";
  } catch (const ReaderCheckError& e) {
    EXPECT_EQ(e.failed_gates(), std::vector<std::string>{"staff_unowned_tailed_contracts"});
  }
  // The humans section lists both, the save's own human first, by selector
  // (person id + 1); each human header precedes its contracts.
  SectionHold humans = save->context().section(SECTION_HUMANS);
  ASSERT_EQ(read_u32(humans, 0), 2u);
  SectionHold db = save->context().section(SECTION_GAME_DB);
  const std::vector<StaffPerson> persons = staff_persons(*save);
  const StaffLayout layout;
  for (size_t h = 0; h < 2; ++h) {
    const uint32_t selector = read_u32(humans, 4 + 16 * h);
    const int64_t uid = read_u32(humans, 4 + 16 * h + 8);
    EXPECT_EQ(uid,
              h == 0 ? two.special.human_manager_staff_uid : two.special.second_human_staff_uid);
    const auto person = std::find_if(persons.begin(), persons.end(),
                                     [&](const StaffPerson& p) { return p.uid == uid; });
    ASSERT_NE(person, persons.end());
    const auto header = pkg().staff->locate_human_header(db, selector, layout);
    ASSERT_TRUE(header);
    EXPECT_GT(*header, person->entry.start);
    const auto sct = marker_of(layout.contract_marker);
    const auto contract = find_bytes(db, ByteView(sct.data(), 4), static_cast<size_t>(*header),
                                     static_cast<size_t>(person->entry.end));
    ASSERT_TRUE(contract);
    EXPECT_EQ(db.bytes()[*contract + 26], 1);  // tailed
    EXPECT_LE(db.bytes()[*contract + 24], 8);  // a staff kind
  }
}

TEST(StaffWorld, ASharedUidIsHeldByAnEmployedAndAnUnattachedPerson) {
  const World world = world_of(60, 5, false, /*duplicate=*/true);
  const int64_t uid = world.special.duplicate_staff_uid;
  ASSERT_NE(uid, 0);
  auto save = open_world(world);
  EXPECT_EQ(save->staff().rows, staff_table_rows(world));
  std::vector<size_t> holders;
  const std::vector<StaffPerson> persons = staff_persons(*save);
  for (size_t j = 0; j < persons.size(); ++j)
    if (persons[j].uid == uid) holders.push_back(j);
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(world.staff[holders[0]].header, StaffHeader::staff);
  EXPECT_FALSE(world.staff[holders[0]].contracts.empty());
  EXPECT_EQ(world.staff[holders[1]].header, StaffHeader::none);
  EXPECT_EQ(world.staff[holders[1]].current_ability, world.staff[holders[0]].current_ability);
}

TEST(TraitWorld, PlantedBitsReadBackFromThePlayers) {
  const World world = world_of(60, 5);
  auto save = open_world(world);
  std::map<int64_t, std::optional<uint64_t>> bits;
  for (const PlayerRecord& r : save->players().to_vector()) bits[r.uid] = r.trait_bits;
  EXPECT_EQ(bits.at(world.special.named_traits_player), detail::NAMED_TRAIT_BITS);
  EXPECT_EQ(bits.at(world.special.hidden_trait_player), detail::HIDDEN_TRAIT_BITS);
}

// Record 15 of a woman, ending in zero bytes, before a person whose uid
// ends in 0x0F: its flags would read as record 16's strict closing header.
TEST(PersonTableWorld, AWomanAtRecord15BeforeAUidEndingIn0x0FIsStillDelimited) {
  World world = world_of(40, 6);
  WorldPlayer& p = world.players[14];
  p.female = true;
  p.interest.clear();
  p.record.contract.reset();
  int64_t& next = world.players[15].record.uid;
  next = (next & ~int64_t{0xFF}) | 0x0F;
  auto save = open_world(world);
  SaveContext& ctx = save->context();
  SectionHold db = ctx.section(SECTION_GAME_DB);
  const auto persons = pkg().player_scan->walk_person_table(db, ctx.name_pools().end_offset);
  ASSERT_GT(persons.size(), 16u);
  EXPECT_EQ(persons[15].flags, FEMALE_MASK);
  EXPECT_EQ(read_u32(db, static_cast<size_t>(persons[16].start - 8)), static_cast<uint32_t>(next));
  // The byte before the flags breaks the run of zeros the false header needs.
  EXPECT_NE(db.bytes()[static_cast<size_t>(persons[15].end) - 21], 0);
}

}  // namespace
}  // namespace gamesave::worldgen
