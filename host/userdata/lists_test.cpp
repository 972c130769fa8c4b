/*
 * Runs the list functions against a catalog from the command harness and compares the stored rows
 * as text. The tests cover what add_members does with players already listed, with a failure
 * halfway through a batch, and with a list the career doesn't own.
 */
#include "host/userdata/lists.hpp"

#include <gtest/gtest.h>

#include "host/userdata/test_support.hpp"

namespace qv::host::userdata {
namespace {

using namespace test;

// Sets up two careers, so a test can offer one career a list that belongs to the other.
class ListsTest : public ::testing::Test {
 protected:
  ListsTest() {
    add_career(state, "k");
    add_career(state, "other");
  }
  // Gives one uid:priority:name:unique_id group per member, in uid order. coalesce is needed
  // because joining text with NULL gives NULL, which group_concat skips, so a nameless member
  // would vanish. Tests release their catalog lock before calling this.
  std::string members_of(const std::string& list) {
    return catalog_text(state,
                        "SELECT group_concat(player_uid || ':' || priority || ':' ||"
                        " coalesce(player_name, '-') || ':' || coalesce(unique_id, '-'), ' ')"
                        " FROM (SELECT * FROM shortlist_members WHERE shortlist_id = '" +
                            list + "' ORDER BY player_uid)");
  }

  qv::testing::CommandHarness harness;
  // Refers into harness, so it must stay declared after it.
  AppState& state = harness.state();
};

TEST_F(ListsTest, AddMembersKeepsExistingRowsAndCountsTheWholeList) {
  // Held in an optional so the lock can be dropped before members_of runs.
  std::optional<Locked<qv::sqlite::Connection>> db(state.catalog.lock());
  Result<std::string> list = create_shortlist(**db, "k", "  Scouted  ");
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ(list->size(), 36u);
  EXPECT_EQ(text_of(**db, "SELECT name || '|' || kind FROM shortlists"), "Scouted|list");
  for (const char* uid : {"1", "2", "3"})
    ASSERT_TRUE(set_member(**db, "k", *list, {uid, "Old " + std::string(uid), "u" + std::string(uid)},
                           true, 2));

  // Players 2 and 3 are already listed, one offered with a new name and one with none; 4 and 5 are
  // new. The count is therefore 3 + 2 = 5, not the 4 players passed in.
  Result<int64_t> count = add_members(**db, "k", *list,
                                      {{"2", "New 2", "n2"},
                                       {"4", "Four", "u4"},
                                       {"3", std::nullopt, std::nullopt},
                                       {"5", std::nullopt, std::nullopt}});
  ASSERT_TRUE(count) << count.error().text();
  EXPECT_EQ(*count, 5);
  db.reset();
  EXPECT_EQ(members_of(*list), "1:2:Old 1:u1 2:2:Old 2:u2 3:2:Old 3:u3 4:0:Four:u4 5:0:-:-");
}

TEST_F(ListsTest, AFailureInsideTheBatchLeavesNoneOfIt) {
  std::string list;
  {
    auto db = state.catalog.lock();
    list = create_shortlist(*db, "k", "L").value();
    ASSERT_TRUE(set_member(*db, "k", list, {"1", "One", std::nullopt}, true, 1));
    // ABORT undoes just the failing insert, so the disappearance of player 2, inserted before it,
    // proves that the transaction rolled back.
    db->exec(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON shortlist_members WHEN NEW.player_uid = 'bad'"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Result<int64_t> failed =
        add_members(*db, "k", list, {{"2", "Two", std::nullopt}, {"bad", std::nullopt, std::nullopt}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), "DATABASE");
    // Nothing of the batch, and the connection is out of its transaction.
    db->exec("DROP TRIGGER refuse");
    EXPECT_EQ(add_members(*db, "k", list, {}).value(), 1);
  }
  EXPECT_EQ(members_of(list), "1:1:One:-");
}

TEST_F(ListsTest, AddMembersChecksTheListsCareerFirst) {
  auto db = state.catalog.lock();
  const std::string theirs = create_shortlist(*db, "other", "Theirs").value();
  // A list of another career and an id that doesn't exist must give the same error.
  for (const std::string& list : {theirs, std::string("no such list")}) {
    Result<int64_t> refused = add_members(*db, "k", list, {{"1", "One", std::nullopt}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_json().dump(),
              R"({"code":"NOT_FOUND","message":"That list belongs to another career or no longer exists"})");
  }
  EXPECT_EQ(text_of(*db, "SELECT count(*) FROM shortlist_members"), "0");
}

}  // namespace
}  // namespace qv::host::userdata
