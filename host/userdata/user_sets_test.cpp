/*
 * Checks how the active career is found and which player uids its sets hold, against the catalog
 * of a command harness. The tests move through the states in order: no snapshot, a snapshot
 * without a career, an active id without a row, then a career with lists and notes beside a second
 * career whose rows must stay out. The last test runs uid_array alone on a connection it has
 * locked itself.
 */
#include "host/userdata/user_sets.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "host/userdata/test_support.hpp"

namespace qv::host::userdata {
namespace {

using namespace test;

// A set hides order and repeats, so a test that cares about duplicates must also count the array.
std::set<std::string> members(const std::string& json_text) {
  return nlohmann::json::parse(json_text).get<std::set<std::string>>();
}

class UserSetsTest : public ::testing::Test {
 protected:
  // Declared first because state and file are initialised from it, and members are built in
  // declaration order.
  qv::testing::CommandHarness harness;
  AppState& state = harness.state();
  std::filesystem::path file = empty_snapshot(harness.data_folder() / "fixture.sqlite");
};

TEST_F(UserSetsTest, EmptySetsTouchNothing) {
  const UserSets sets = UserSets::empty();
  EXPECT_EQ(sets.shortlisted_uids, "[]");
  EXPECT_EQ(sets.noted_uids, "[]");
  EXPECT_EQ(sets.favourite_uids, "[]");
  EXPECT_FALSE(sets.list_member_uids);
  EXPECT_FALSE(sets.ca_baseline);
}

TEST_F(UserSetsTest, WithoutSnapshotOrCareerTheSetsAreEmpty) {
  Result<std::string> none = active_career(state);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_json().dump(),
            R"({"code":"NO_SNAPSHOT","message":"Load a saved game to begin"})");
  // Without a career the list name is not looked up, so this succeeds where an unknown list would
  // otherwise be NOT_FOUND.
  Result<UserSets> sets = user_sets_for(state, std::string("any list"));
  ASSERT_TRUE(sets) << sets.error();
  EXPECT_EQ(sets->shortlisted_uids, "[]");
  EXPECT_FALSE(sets->list_member_uids);

  // The added snapshot is active but has no career, which moves the error from NO_SNAPSHOT to
  // NO_CAREER.
  harness.add_snapshot(file);
  Result<std::string> no_career = active_career(state);
  ASSERT_FALSE(no_career);
  EXPECT_EQ(no_career.error().to_json().dump(),
            R"({"code":"NO_CAREER","message":"Load this save again to attach it to a career"})");
  EXPECT_TRUE(user_sets_for(state, std::nullopt));

  // The active id naming no row is the same as no career.
  catalog_exec(state, "UPDATE settings SET value = 'gone' WHERE key = 'active_snapshot'");
  EXPECT_EQ(active_career(state).error().code(), "NO_CAREER");
}

TEST_F(UserSetsTest, SetsOfTheActiveCareer) {
  const std::string snapshot = harness.add_snapshot(file);
  place(state, snapshot, "mine", "2027-01-01");
  add_career(state, "theirs");
  // Player 1 is on 'a' and the favourites, player 2 on 'a' and 'b', so the six member rows of
  // 'mine' come down to four uids. Players 9 and 6 belong to 'theirs' and must not show up.
  catalog_exec(state,
               "INSERT INTO shortlists (id, career_id, name, kind) VALUES"
               " ('a', 'mine', 'A', 'list'), ('b', 'mine', 'B', 'list'),"
               " ('fav', 'mine', 'Favourites', 'favourites'), ('o', 'theirs', 'O', 'list');"
               "INSERT INTO shortlist_members (shortlist_id, player_uid) VALUES"
               " ('a', '1'), ('a', '2'), ('b', '2'), ('b', '3'), ('fav', '4'), ('fav', '1'),"
               " ('o', '9');"
               "INSERT INTO player_notes (career_id, player_uid, note) VALUES"
               " ('mine', '5', 'x'), ('theirs', '6', 'y');");

  ASSERT_EQ(active_career(state).value(), "mine");
  Result<UserSets> sets = user_sets_for(state, std::nullopt);
  ASSERT_TRUE(sets) << sets.error();
  // A favourite is shortlisted too; a player on two lists is there once.
  EXPECT_EQ(nlohmann::json::parse(sets->shortlisted_uids).size(), 4u);
  EXPECT_EQ(members(sets->shortlisted_uids), (std::set<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(members(sets->favourite_uids), (std::set<std::string>{"1", "4"}));
  EXPECT_EQ(sets->noted_uids, R"(["5"])");
  EXPECT_FALSE(sets->list_member_uids);
  EXPECT_FALSE(sets->ca_baseline);

  Result<UserSets> of_b = user_sets_for(state, std::string("b"));
  ASSERT_TRUE(of_b) << of_b.error();
  EXPECT_EQ(members(of_b->list_member_uids.value()), (std::set<std::string>{"2", "3"}));

  // List 'o' exists under the other career and the second name has no row; both must give the same
  // message.
  for (const char* list : {"o", "no such list"}) {
    Result<UserSets> refused = user_sets_for(state, std::string(list));
    ASSERT_FALSE(refused) << list;
    EXPECT_EQ(
        refused.error().to_json().dump(),
        R"({"code":"NOT_FOUND","message":"That list belongs to another career or no longer exists"})");
  }
}

TEST_F(UserSetsTest, UidArrayKeepsRowOrderAndFailsAsDatabase) {
  // Held for the whole test, which works because uid_array uses the connection it is given;
  // active_career here would ask for the same lock again.
  auto db = state.catalog.lock();
  EXPECT_EQ(
      uid_array(*db, "SELECT value FROM json_each(?1) ORDER BY value DESC", R"(["a","c","b"])")
          .value(),
      R"(["c","b","a"])");
  // 'y' is not 'x', so no row matches, and the result must still be a JSON array.
  EXPECT_EQ(uid_array(*db, "SELECT 1 WHERE ?1 = 'x'", "y").value(), "[]");
  Result<std::string> failed = uid_array(*db, "SELECT nothing FROM nowhere WHERE ?1", "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
}

}  // namespace
}  // namespace qv::host::userdata
