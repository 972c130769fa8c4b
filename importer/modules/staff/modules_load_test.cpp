// Loads the five staff, gender and trait modules by name, as the worker
// does, and reaches each through its exported interface; the staff rows go
// through the record readers' own driver. The test links none of their code.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/test/test_saves.hpp"
#include "importer/modules/gender_policy/gender_policy.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"
#include "importer/modules/staff/staff.hpp"
#include "importer/modules/staff_rescue/staff_rescue.hpp"
#include "importer/modules/traits/traits.hpp"
#include "importer/readers/staff_rows.hpp"
#include "importer/runtime/module_loader.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

gamesave::NamePool pool(const std::string& name) {
  return gamesave::NamePool{name, {0, static_cast<uint32_t>(name.size())}};
}

// A game_db of two persons from offset 0: a filler, then an unattached staff
// member whose person block names pool entries 0.
std::vector<uint8_t> staff_db() {
  gamesave::testing::Bytes b;
  b.u32(2);
  b.u8(0);
  b.u8(0);  // the filler
  b.u64(uint64_t{1} << 32);
  b.u32(0);
  b.u32(5001);
  b.u32(5001);
  b.u8(1);  // the staff member: no items, then the staff block
  b.zeros(8);
  const size_t block = b.size();
  b.zeros(66);
  b.b[block] = 90;
  b.b[block + 13] = 12;
  b.text("PBK");  // the person block
  b.u8(1);
  for (uint32_t v :
       {0u, 0u, 0xFFFFFFFFu, gamesave::pack_date(Date{1980, 2, 1}), 7u, 0xFFFFFFFFu, 0xFFFFFFFFu})
    b.u32(v);
  b.zeros(2);
  for (int i = 0; i < 8; ++i) b.u8(10);
  b.zeros(6);
  b.u64(0x1000);
  b.u32(1);
  b.u32(0xFFFFFFFE);
  b.u32(0xFFFFFFFE);
  return b.b;
}

TEST(StaffModulesLoadTest, EachModuleLoadsAndAnswersThroughItsInterface) {
  ScopedModuleFolders folders({QV_MODULE_DIR});

  const auto& traits_module = load_module<traits::Module>(traits::MODULE_NAME);
  ASSERT_EQ(traits_module.decode(uint64_t{1} << 11).size(), 1u);
  EXPECT_EQ(traits_module.decode(uint64_t{1} << 11)[0].name, "Curls Ball");

  const auto& policy = load_module<gender_policy::Module>(gender_policy::MODULE_NAME);
  EXPECT_EQ(policy.club_gender(nullptr), "Unknown");
  gamesave::PlayerRecord player;
  player.uid = 9;
  const gender_policy::DirectGenders direct = {{9, "Female"}};
  EXPECT_EQ(policy.resolve_gender(player, {}, nullptr, &direct),
            (gender_policy::ResolvedGender{"Female", "Direct person record flag"}));

  qv::testing::FakeSave save;
  save.ctx.info_value = qv::testing::fake_info();
  save.ctx.info_value.build = "27.0.0+2493426";
  save.ctx.pools = gamesave::NamePools{0, 0, {pool("Ann"), pool("Kerr"), pool("")}};
  save.ctx.set_section("game_db", staff_db());
  save.ctx.set_section("humans", {0, 0, 0, 0});

  const auto& probe = load_module<gender_probe::Module>(gender_probe::MODULE_NAME);
  EXPECT_EQ(probe.walk_person_table(save.ctx.sections.at("game_db").view(), 0).size(), 2u);
  EXPECT_TRUE(probe.read_person_genders(save).empty());  // the fake save has no players

  const auto& rescue = load_module<StaffRescueModule>(staff_rescue::MODULE_NAME);
  EXPECT_EQ(rescue.staff_table(save).size(), 0u);
  EXPECT_TRUE(rescue.last_forgiven().empty());

  // The record readers' staff step over the two loaded modules.
  const auto& staff_module = load_module<staff::Module>(staff::MODULE_NAME);
  const StaffModulesLoader loader = [&] {
    return StaffModules{probe.person_table, staff_module.build};
  };
  const json::List rows = read_staff_rows(
      save, {{7, "Avalon"}}, {}, [](int64_t) { return "Male"; }, loader);
  ASSERT_EQ(rows.size(), 1u);
  const json::List& row = rows[0].as_list();
  ASSERT_EQ(row.size(), 20u);
  EXPECT_EQ(
      json::List(row.begin(), row.begin() + 9),
      (json::List{"5001", nullptr, "Ann Kerr", "ann kerr", 46, "1980-02-01", 7, "Avalon", 0}));
  EXPECT_EQ(row[16], json::Value(90));
  EXPECT_TRUE(save.ctx.is_cached(gender_probe::PERSON_TABLE_KEY));
}

}  // namespace
}  // namespace qv::importer
