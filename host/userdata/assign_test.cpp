/*
 * Runs assign against a real catalog database and small snapshot files, and checks which career an
 * import lands in. A test hands import a summary and a range of generated uids; import writes the
 * snapshot file, inserts its row and calls assign inside one transaction, which commits when
 * assign succeeds. Catalog and files last for the whole test, so a later import is judged against
 * the earlier ones and the order of the calls matters.
 */
#include "host/userdata/assign.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/catalog/test_support.hpp"
#include "host/userdata/test_support.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::userdata {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using catalog::test::TempDir;
using test::text_of;

// Generated players REGEN_UID_MIN + [first, first + count), named by uid
// unless `renamed`.
struct World {
  int first = 0;
  int count = 0;
  bool renamed = false;
};

class AssignTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path snapshots = dir / "snapshots";
  // Members are initialised in the order they are declared, so dir and snapshots must stand above
  // db. Destruction runs the other way, which closes the connection before dir goes.
  qv::sqlite::Connection db = [&] {
    fs::create_directories(snapshots);
    return catalog::test::open_ok(dir / "catalog.sqlite");
  }();
  int imported = 0;
  std::string last_snapshot;

  // Inserts a snapshot row with its file and assigns it, as the commit does;
  // the career id, or the error after the rollback.
  Result<std::string> import(const Json& summary, World world = {}) {
    // The counter keeps the last group at twelve digits, so the id has the 36 characters of a
    // UUID: the first import of a test ends in 100000000001.
    last_snapshot = "00000000-0000-4000-8000-" + std::to_string(100000000000 + ++imported);
    const std::string file = last_snapshot + ".sqlite";
    {
      // The block ends the fixture before assign is handed the file.
      qv::testing::SnapshotFixture fixture(snapshots / file);
      for (int n = world.first; n < world.first + world.count; ++n) {
        const std::string uid = std::to_string(REGEN_UID_MIN + n);
        fixture.player({{"uid", uid}, {"name", (world.renamed ? "Other " : "Regen ") + uid}});
      }
      // This row is the same in every file. The cases with 99 players rely on its not counting as
      // generated, since it would lift them to 100, a size at which worlds do split.
      fixture.player({{"uid", "17"}, {"name", "Not generated"}});
    }
    qv::sqlite::Transaction commit(db);
    catalog::NewSnapshot row;
    row.id = last_snapshot;
    row.file = file;
    row.source_name = "Career.fm";
    row.source_sha256 = last_snapshot;
    row.source_path = "/saves/Career.fm";
    row.summary = summary;
    if (auto inserted = catalog::insert(db, row); !inserted) return std::move(inserted).error();
    Result<std::string> career = assign(db, last_snapshot, summary, {snapshots / file, snapshots});
    // Without this call the transaction rolls back on leaving the function, and the snapshot row
    // goes with it.
    if (career) commit.commit();
    return career;
  }

  // Imports and also checks that the id assign returned is the one stored in the snapshot's row. A
  // failure is recorded and gives an empty id, so the test goes on.
  std::string career_ok(const Json& summary, World world = {}) {
    Result<std::string> career = import(summary, world);
    EXPECT_TRUE(career) << career.error();
    if (!career) return "";
    EXPECT_EQ(text_of(db, "SELECT career_id FROM snapshots WHERE id = '" + last_snapshot + "'"),
              *career);
    return *career;
  }

  std::string column(const std::string& career, const std::string& name) {
    return text_of(db, "SELECT " + name + " FROM careers WHERE id = '" + career + "'");
  }
};

// Left-out club arguments become JSON nulls under keys that are present, which is not the same
// input as a summary without those keys.
Json manager(const char* uid, const char* name, Json club_uid = nullptr, Json club_name = nullptr) {
  return Json{{"human", {{"uid", uid}, {"name", name}}},
              {"manager", {{"club_uid", club_uid}, {"club_name", club_name}}}};
}

TEST_F(AssignTest, IdentityAndNameFromTheSummary) {
  struct Case {
    const char* what;
    Json summary;
    // Compared with the output of SQL quote(), so a text key keeps its quotes and a null key reads
    // as NULL.
    const char* identity;
    const char* name;
    const char* manager_name;
  } cases[] = {
      {"human over manager",
       Json{{"human", {{"uid", "7"}, {"name", "Sam Carter"}}},
            {"manager",
             {{"manager_uid", "8"},
              {"manager_name", "Someone Else"},
              {"club_uid", "1024"},
              {"club_name", "Westford Town"}}}},
       "'human:7'", "Sam Carter · Westford Town", "Sam Carter"},
      {"the manager's own when no human",
       Json{{"manager", {{"manager_uid", "8"}, {"manager_name", "Lee Moss"}}}}, "'human:8'",
       "Lee Moss · between clubs", "Lee Moss"},
      {"a club uid without a name is between clubs", manager("9", "Ann Bell", "55"), "'human:9'",
       "Ann Bell · between clubs", "Ann Bell"},
      {"a uid as a number counts as absent",
       Json{{"human", {{"uid", 10}}}, {"manager", {{"manager_uid", 11}, {"club_name", "FC"}}}},
       "NULL", "Unidentified career", "NULL"},
      {"no manager at all", Json::object(), "NULL", "Unidentified career", "NULL"},
      {"not an object", Json::array(), "NULL", "Unidentified career", "NULL"},
  };
  // The cases share one catalog. Their manager uids differ or are absent, so no case joins a
  // career made by an earlier one.
  for (const Case& c : cases) {
    const std::string career = career_ok(c.summary);
    EXPECT_EQ(text_of(db, "SELECT quote(identity_key) FROM careers WHERE id = '" + career + "'"),
              c.identity)
        << c.what;
    EXPECT_EQ(column(career, "name"), c.name) << c.what;
    EXPECT_EQ(column(career, "manager_name"), c.manager_name) << c.what;
    EXPECT_EQ(column(career, "confirmed"), "0") << c.what;
    EXPECT_EQ(career.size(), 36u) << c.what;
  }
  // Without a manager uid every import makes a career of its own.
  EXPECT_NE(career_ok(Json::object()), career_ok(Json::object()));
}

TEST_F(AssignTest, TheOverlapOfGeneratedPlayersTellsWorldsApart) {
  // Uids 0 to 99 against 50 to 149 share 50 of 100 and keep the career; against 51 to 150 they
  // share 49 and split. With 99 generated players on either side even worlds that share none stay
  // together.
  struct Case {
    const char* what;
    World first, second;
    bool kept;
    bool drop_first_file = false;
  } cases[] = {
      {"half shared", {0, 100}, {50, 100}, true},
      {"49 shared", {0, 100}, {51, 100}, false},
      {"same uids, other names", {0, 100}, {0, 100, true}, false},
      {"99 before", {0, 99}, {1000, 200}, true},
      {"99 now", {0, 200}, {1000, 99}, true},
      {"previous file missing", {0, 100}, {1000, 100}, true, true},
  };
  int uid = 100;
  for (const Case& c : cases) {
    // A new manager uid per case, from 101 on, keeps the cases out of each other's careers.
    const std::string mgr = std::to_string(++uid);
    const std::string first = career_ok(manager(mgr.c_str(), "M", "1", "Club"), c.first);
    // last_snapshot still names the first import here; after the next call it would name the
    // second.
    if (c.drop_first_file) fs::remove(snapshots / (last_snapshot + ".sqlite"));
    const std::string second = career_ok(manager(mgr.c_str(), "M", "1", "Club"), c.second);
    EXPECT_EQ(first == second, c.kept) << c.what;
    if (!c.kept) {
      // A split career's key is the manager's key followed by the id of the snapshot that started
      // it.
      EXPECT_EQ(column(second, "identity_key"), "human:" + mgr + ":" + last_snapshot) << c.what;
    }
  }
}

TEST_F(AssignTest, KeepingACareerRefreshesOnlyWhatIsKnown) {
  const std::string career = career_ok(manager("5", "Kim Ross", "1", "Club One"));
  // Stands for a user who renamed and confirmed the career; the next import must leave both
  // columns alone.
  db.exec("UPDATE careers SET name = 'Mine', confirmed = 1");
  EXPECT_EQ(career_ok(Json{{"human", {{"uid", "5"}, {"name", "Kim Ross-Bell"}}},
                           {"manager", {{"club_name", "Club Two"}}}}),
            career);
  EXPECT_EQ(text_of(db,
                    "SELECT name || '|' || confirmed || '|' || manager_name || '|' || "
                    "quote(club_uid) || '|' || club_name FROM careers"),
            "Mine|1|Kim Ross-Bell|NULL|Club Two");
  // Between clubs and without names: the old club and manager stay.
  EXPECT_EQ(career_ok(Json{{"human", {{"uid", "5"}}}, {"manager", {{"club_uid", "3"}}}}), career);
  // Club uid 3 came without a name, so it is not stored either: uid and name change together or
  // not at all.
  EXPECT_EQ(text_of(db,
                    "SELECT manager_name || '|' || quote(club_uid) || '|' || club_name "
                    "FROM careers"),
            "Kim Ross-Bell|NULL|Club Two");
}

TEST_F(AssignTest, LaterLoadsOfASecondWorldJoinItsSplitCareer) {
  const Json summary = manager("77", "Sam", "1", "Club");
  const std::string plain = career_ok(summary, {0, 200});
  const std::string split = career_ok(summary, {5000, 200});
  ASSERT_NE(split, plain);
  EXPECT_EQ(career_ok(summary, {5010, 200}), split);
  EXPECT_EQ(career_ok(summary, {5020, 200}), split);
  // A third world matches neither.
  const std::string third = career_ok(summary, {9000, 200});
  EXPECT_NE(third, plain);
  EXPECT_NE(third, split);
  EXPECT_EQ(career_ok(summary, {9005, 200}), third);
  // Uids 10 to 209 share 190 with the first world, which is found again although other worlds were
  // loaded after it.
  EXPECT_EQ(career_ok(summary, {10, 200}), plain);
  // A uid with pattern characters is still its own prefix.
  const Json odd = manager("7%_", "Odd", "1", "Club");
  // Read as a LIKE pattern, 7%_ would also match the keys of manager 77, whose split careers are
  // already in the catalog.
  const std::string odd_plain = career_ok(odd, {0, 200});
  const std::string odd_split = career_ok(odd, {20000, 200});
  EXPECT_NE(odd_split, split);
  EXPECT_NE(odd_split, third);
  EXPECT_NE(odd_split, odd_plain);
  EXPECT_EQ(career_ok(odd, {20010, 200}), odd_split);
  // Three careers of manager 77 and two of the odd uid; the odd manager's first world has the same
  // players as plain and still gets its own career.
  EXPECT_EQ(text_of(db, "SELECT count(*) FROM careers"), "5");
}

TEST_F(AssignTest, AFailingStatementRollsTheCommitBack) {
  // RAISE(FAIL) stops the statement but leaves the transaction open with its earlier changes, so
  // the snapshot row is gone at the end only because the transaction was rolled back.
  db.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON careers BEGIN SELECT RAISE(FAIL, 'refused'); END");
  Result<std::string> failed = import(manager("1", "Sam", "1", "Club"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
  EXPECT_NE(failed.error().text().find("refused"), std::string::npos);
  EXPECT_EQ(text_of(db, "SELECT count(*) FROM snapshots"), "0");
  EXPECT_EQ(text_of(db, "SELECT count(*) FROM careers"), "0");
}

}  // namespace
}  // namespace qv::host::userdata
