// The pickers' look-ups on hand-made snapshots: nations with their counts,
// the club search's matching and order, a club's teams.
#include <gtest/gtest.h>

#include "host/query/lookups.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

std::vector<std::pair<std::string, int64_t>> pairs(const std::vector<NationCount>& nations) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const NationCount& n : nations) out.emplace_back(n.name, n.players);
  return out;
}

TEST(Nations, MostPlayersFirstTiesInByteOrderEveryGenderCounted) {
  SnapshotFixture none(":memory:");
  none.player({}).player({{"nation", nullptr}});
  qv::sqlite::Connection bare = none.release();
  EXPECT_EQ(nations(bare)->size(), 0u);

  SnapshotFixture fx(":memory:");
  for (const char* nation : {"Spain", "England", "England", "Wales", "Éire", "Austria"})
    fx.player({{"nation", nation}});
  fx.player({{"nation", "Spain"}, {"gender", "Female"}});
  fx.player({{"nation", nullptr}});
  qv::sqlite::Connection db = fx.release();
  Result<std::vector<NationCount>> list = nations(db);
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ(pairs(*list),
            (std::vector<std::pair<std::string, int64_t>>{
                {"England", 2}, {"Spain", 2}, {"Austria", 1}, {"Wales", 1}, {"Éire", 1}}));
  EXPECT_EQ(to_json((*list)[0]).dump(), R"({"name":"England","players":2})");

  db.exec("UPDATE players SET nation = x'57' WHERE nation = 'Wales'");
  EXPECT_EQ(nations(db).error().code(), "DATABASE");
}

TEST(SquadTeams, LabelsByTheirLowestSlotThenByText) {
  SnapshotFixture fx(":memory:");
  const auto member = [&](const char* club, Cell label, Cell slot) {
    fx.player({{"club_uid", club}, {"team_label", std::move(label)}, {"team_slot", slot}});
  };
  member("c1", "Reserves", nullptr);
  member("c1", "U21", int64_t{1});
  member("c1", "First Team", int64_t{0});
  member("c1", "U21", int64_t{4});
  member("c1", "Reserves", nullptr);
  member("c1", nullptr, int64_t{0});
  member("c2", "B", int64_t{2});
  member("c2", "A", int64_t{2});
  member("c2", "C", int64_t{3});
  member("c2", "A", int64_t{5});
  qv::sqlite::Connection db = fx.release();
  EXPECT_EQ(*squad_teams(db, "c1"), (std::vector<std::string>{"First Team", "U21", "Reserves"}));
  EXPECT_EQ(*squad_teams(db, "c2"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(*squad_teams(db, "nobody's"), std::vector<std::string>());

  db.exec("ALTER TABLE players DROP COLUMN team_label");
  Result<std::vector<std::string>> without = squad_teams(db, "c1");
  ASSERT_TRUE(without) << without.error().text();
  EXPECT_EQ(*without, std::vector<std::string>());
}

}  // namespace
}  // namespace qv::host::query
