// The player look-up of the user-data commands on the active snapshot.
#include "host/query/player_ref.hpp"

#include <gtest/gtest.h>

#include "host/core/error_codes.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

TEST(PlayerRefData, NameAndUniqueIdOfTheActiveSnapshot) {
  qv::testing::CommandHarness harness;
  {
    // With no snapshot added yet, the access fails before the look-up runs, so its error comes
    // back rather than an empty PlayerRef.
    Result<PlayerRef> none = player_ref_data(harness.state(), "1");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code(), codes::NO_SNAPSHOT);
    EXPECT_EQ(none.error().text(), "Load a saved game to begin");
  }
  const std::filesystem::path file = harness.data_folder() / "refs.sqlite";
  {
    // The inner scope ends the fixture before add_snapshot is given the file.
    SnapshotFixture fixture(file);
    fixture.player(Row{{"uid", "1"}, {"name", "Ann Lee"}, {"unique_id", "u-1"}});
    fixture.player(Row{{"uid", "2"}, {"name", "Bo Ray"}});
  }
  harness.add_snapshot(file);

  struct Case {
    std::string uid;
    std::optional<std::string> name, unique_id;
  };
  // Uid 2 has a name but no unique id and uid 3 has no row. The last uid would match all rows if
  // it were pasted into the SQL; bound to ?1 it is one string that equals no uid.
  const Case cases[] = {
      {"1", "Ann Lee", "u-1"},
      {"2", "Bo Ray", std::nullopt},
      {"3", std::nullopt, std::nullopt},
      {"1' OR '1'='1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Result<PlayerRef> ref = player_ref_data(harness.state(), c.uid);
    ASSERT_TRUE(ref) << ref.error().text();
    EXPECT_EQ(ref->name, c.name) << c.uid;
    EXPECT_EQ(ref->unique_id, c.unique_id) << c.uid;
  }

  // A statement that cannot run is no error of the look-up.
  Result<PlayerRef> broken = harness.state().with_active([](ActiveSnapshot&) {
    // A fresh in-memory database has no players table, so the prepare inside player_ref_on fails.
    qv::sqlite::Connection db(":memory:");
    return player_ref_on(db, "1");
  });
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->name);
  EXPECT_FALSE(broken->unique_id);
}

}  // namespace
}  // namespace qv::host::query
