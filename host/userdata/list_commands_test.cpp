// The list, staff-list, note and saved-search commands through the
// dispatcher, on a catalog of the real migrations and snapshot files of the
// fixture, with the player search's own look-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <regex>
#include <thread>

#include "host/query/player_ref.hpp"
#include "host/query/user_data_lookups.hpp"
#include "host/userdata/commands.hpp"
#include "host/userdata/test_support.hpp"
#include "testing/command_fixtures.hpp"

namespace qv::host::userdata {
namespace {

namespace fs = std::filesystem;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using namespace test;

// Errors are compared as whole JSON texts, which pins the code, the wording and the order of the
// keys together.
const char* NO_SNAPSHOT = R"({"code":"NO_SNAPSHOT","message":"Load a saved game to begin"})";
const char* NO_CAREER =
    R"({"code":"NO_CAREER","message":"Load this save again to attach it to a career"})";
const char* NOT_OWNED =
    R"({"code":"NOT_FOUND","message":"That list belongs to another career or no longer exists"})";
// Same code as NOT_OWNED with another message, because shortlist_missing finds the list among the
// career's lists itself and does not ask owned_list.
const char* NOT_IN_CAREER = R"({"code":"NOT_FOUND","message":"That list is not in this career"})";
const char* BAD_NAME =
    R"({"code":"INVALID_INPUT","message":"A list name needs 1 to 80 characters"})";
const char* BAD_NOTE =
    R"({"code":"INVALID_INPUT","message":"Notes are limited to 20,000 characters"})";
const char* BAD_FILTERS =
    R"({"code":"INVALID_QUERY","message":"Those filters cannot be saved"})";

// Counts pieces, not bytes: 80 times "é" is 80 code points but 160 bytes in UTF-8, which is what
// the length tests depend on.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A name or unique id that is not given is left unset in the row. A unique id left out this way
// shows as '-' in members_of.
Row player(const std::string& uid, std::optional<std::string> name,
           std::optional<std::string> unique_id) {
  Row row{{"uid", uid}};
  if (name) row.set("name", *name);
  if (unique_id) row.set("unique_id", *unique_id);
  return row;
}

// Valid filters of the player search, as the page saves them.
const Json FILTERS = Json::parse(R"({"gender":"Male","positions":["ST"],"positionMinRating":15})");

// Calls the commands by name through the harness, with the real look-ups unless a test swaps them
// with use. A test opens a save before the calls it expects to succeed, since without an active
// snapshot that has a career the commands are refused.
class ListCommandsTest : public ::testing::Test {
 protected:
  ListCommandsTest() { use(query::user_data_lookups()); }

  // Called by the constructor and again by a test that wants to watch the look-ups; the commands
  // registered last are the ones that answer.
  void use(PlayerLookups lookups) {
    harness.use(std::make_shared<UserDataCommands>(harness.services().userdata,
                                                   changes::club_eleven(), std::move(lookups)));
  }

  // A snapshot holding `players` and `staff` (uid, name), made active and put
  // in `career`.
  std::string open(const std::vector<Row>& players,
                   const std::vector<std::pair<std::string, std::string>>& staff = {},
                   const std::string& career = "k") {
    // The counter gives each save its own file, s1.sqlite, s2.sqlite and so on, so a test can open
    // several in turn and the newest becomes the active one.
    const fs::path file = harness.data_folder() / ("s" + std::to_string(++files_) + ".sqlite");
    {
      // The fixture object ends with this block, before the harness is given the file.
      qv::testing::SnapshotFixture f(file);
      f.meta("game_date", "2027-01-01");
      for (const Row& r : players) f.player(r);
      for (const auto& [uid, name] : staff) f.staff({{"uid", uid}, {"name", name}});
    }
    const std::string id = harness.add_snapshot(file);
    // Adding the snapshot is not enough: without this step it has no career, and commands answer
    // NO_CAREER.
    place(state, id, career, "2027-01-01");
    return id;
  }
  // Two players have a unique id and the third has none, so both forms can be stored without
  // further set-up.
  std::string open_default() {
    return open({player("1", "Ann Ash", "901"), player("2", "Bo Bell", "902"),
                 player("3", "Cy Cole", std::nullopt)},
                {{"5001", "Dee Dunn"}});
  }

  CommandOutcome call(std::string_view name, const Json& args = Json::object()) {
    return harness.call(name, args.dump());
  }
  // A failure is recorded with the command and its arguments, but the test goes on with a null
  // Json. Several commands reply null on success too, so it is the recorded failure that tells the
  // two apart.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    CommandOutcome out = call(name, args);
    EXPECT_TRUE(out.ok()) << name << " " << args.dump() << ": " << out;
    return out.ok() ? out.reply_json() : Json();
  }
  std::string error(std::string_view name, const Json& args = Json::object()) {
    return error_of(call(name, args));
  }
  std::string create(const std::string& name) { return ok("create_shortlist", {{"name", name}}); }
  // The priority key is sent in each call, as null unless given. A test of the key being absent
  // has to build its own call.
  Json set(const std::string& list, const std::string& uid, bool member,
           const Json& priority = nullptr) {
    return ok("set_shortlist_member",
              {{"listId", list}, {"uid", uid}, {"member", member}, {"priority", priority}});
  }
  // uid:priority:name:unique_id of every member of a list, by uid.
  std::string members_of(const std::string& list) {
    // group_concat over no rows is NULL; the outer coalesce makes an empty list read as an empty
    // text. A missing name or unique id appears as '-', as in "77:0:-:-".
    return catalog_text(state,
                        "SELECT coalesce(group_concat(row, ' '), '') FROM (SELECT player_uid ||"
                        " ':' || priority || ':' || coalesce(player_name, '-') || ':' ||"
                        " coalesce(unique_id, '-') AS row FROM shortlist_members WHERE"
                        " shortlist_id = '" +
                            list + "' ORDER BY player_uid)");
  }
  // One "name/count " for each list in reply order, with a space after the last one too, hence the
  // trailing space in the expected texts.
  std::string names_of_lists() {
    std::string out;
    for (const Json& list : ok("list_shortlists"))
      out += list["name"].get<std::string>() + "/" + std::to_string(list["count"].get<int>()) + " ";
    return out;
  }
  // Five counts in a fixed order: lists, players on them, staff on them, notes, searches. "1 1 0 0
  // 0" is one list with one player and nothing else.
  std::string user_data_rows() {
    return catalog_text(state,
                        "SELECT (SELECT count(*) FROM shortlists) || ' ' || (SELECT count(*) FROM"
                        " shortlist_members) || ' ' || (SELECT count(*) FROM staff_list_members)"
                        " || ' ' || (SELECT count(*) FROM player_notes) || ' ' || (SELECT"
                        " count(*) FROM saved_searches)");
  }

  qv::testing::CommandHarness harness;
  // A reference into the harness, so the harness has to be declared before it.
  AppState& state = harness.state();
  int files_ = 0;
};

struct Call {
  const char* name;
  Json args;
};

// The ids 'l' and 's' exist nowhere: the calls are meant to fail before an id is used. The filters
// have to be valid, though, because save_search checks them before it asks for the career. FILTERS
// is defined above in the same file and is therefore initialised first.
const std::vector<Call> EVERY_COMMAND = {
    {"list_shortlists", Json::object()},
    {"create_shortlist", {{"name", "L"}}},
    {"rename_shortlist", {{"id", "l"}, {"name", "M"}}},
    {"delete_shortlist", {{"id", "l"}}},
    {"set_shortlist_member", {{"listId", "l"}, {"uid", "1"}, {"member", true}}},
    {"toggle_favourite", {{"uid", "1"}}},
    {"shortlist_missing", {{"listId", "l"}}},
    {"staff_lists", {{"uid", "5001"}}},
    {"set_staff_member", {{"listId", "l"}, {"uid", "5001"}, {"member", true}}},
    {"player_user_data", {{"uid", "1"}}},
    {"set_player_note", {{"uid", "1"}, {"note", "n"}}},
    {"list_saved_searches", Json::object()},
    {"save_search", {{"name", "S"}, {"query", {{"filters", FILTERS}}}}},
    {"delete_saved_search", {{"id", "s"}}},
};

TEST_F(ListCommandsTest, EveryCommandNeedsASaveWithACareer) {
  for (const Call& c : EVERY_COMMAND) EXPECT_EQ(error(c.name, c.args), NO_SNAPSHOT) << c.name;
  // Added without being placed in a career, so the commands now get past the missing snapshot and
  // stop at the missing career.
  harness.add_snapshot(empty_snapshot(harness.data_folder() / "bare.sqlite"));
  for (const Call& c : EVERY_COMMAND) EXPECT_EQ(error(c.name, c.args), NO_CAREER) << c.name;
  // None of the refused calls left a row behind, not even a favourites list.
  EXPECT_EQ(user_data_rows(), "0 0 0 0 0");
}

TEST_F(ListCommandsTest, ListNamesCountCodePointsAfterTrimming) {
  open_default();
  // The longest names allowed. The accented one takes 160 bytes, so a limit counted in bytes would
  // refuse it.
  const std::string ascii = repeat("a", 80), accented = repeat("é", 80);
  const std::string list = create("first");
  // Two names one code point too long, then names that are empty or become so once trimmed; the
  // ideographic space U+3000 counts as white space too.
  for (const std::string& name : {ascii + "a", accented + "é", std::string("   "),
                                  std::string("\u3000\t\n"), std::string()}) {
    EXPECT_EQ(error("create_shortlist", {{"name", name}}), BAD_NAME) << name;
    EXPECT_EQ(error("rename_shortlist", {{"id", list}, {"name", name}}), BAD_NAME) << name;
  }
  for (const std::string& name : {ascii, accented}) {
    // With the blanks around it the text has 84 code points, so it is accepted only if the trim,
    // which also takes the no-break space, comes before the count.
    const std::string id = create(" \u00a0" + name + "  ");
    EXPECT_EQ(catalog_text(state, "SELECT name FROM shortlists WHERE id = '" + id + "'"), name);
    EXPECT_EQ(ok("rename_shortlist", {{"id", list}, {"name", "\t" + name + " "}}), nullptr);
    EXPECT_EQ(catalog_text(state, "SELECT name FROM shortlists WHERE id = '" + list + "'"), name);
  }
  // Two lists may share a name.
  EXPECT_NE(create("Twins"), create("Twins"));
  EXPECT_EQ(catalog_text(state, "SELECT count(*) FROM shortlists WHERE name = 'Twins'"), "2");
  EXPECT_EQ(catalog_text(state, "SELECT count(*) FROM shortlists WHERE kind <> 'list'"), "0");
}

TEST_F(ListCommandsTest, FavouritesFirstThenOldestFirstThenInsertionOrder) {
  open_default();
  // Listing does not create the favourites list, unlike staff_lists.
  EXPECT_EQ(ok("list_shortlists"), Json::array());
  // The declarations run from left to right, so the lists are inserted in the order A, B, C, D.
  const std::string a = create("A"), b = create("B"), c = create("C"), d = create("D");
  // Moves A to the latest date although it was inserted first. B, C and D then share an earlier
  // date, and insertion order has to separate them.
  catalog_exec(state, "UPDATE shortlists SET created_at = '2027-02-01T00:00:00Z' WHERE id = '" +
                          a + "'");
  catalog_exec(state, "UPDATE shortlists SET created_at = '2027-01-01T00:00:00Z' WHERE id IN ('" +
                          b + "', '" + c + "', '" + d + "')");
  EXPECT_EQ(names_of_lists(), "B/0 C/0 D/0 A/0 ");
  EXPECT_EQ(ok("toggle_favourite", {{"uid", "1"}}), true);
  // Dated later than the others, so nothing but its kind can still put the favourites list first.
  catalog_exec(state,
               "UPDATE shortlists SET created_at = '2030-01-01T00:00:00Z' WHERE kind = "
               "'favourites'");
  EXPECT_EQ(names_of_lists(), "Favourites/1 B/0 C/0 D/0 A/0 ");
  EXPECT_EQ(ok("list_shortlists")[0]["kind"], "favourites");
}

TEST_F(ListCommandsTest, PrioritiesAreClampedAndRemovalGivesTheFormerOne) {
  open_default();
  const std::string list = create("L");
  struct Case {
    Json priority;
    int64_t stored;
  };
  // The range is 0 to 3: 7 is stored as 3, -2 as 0, and null as 0. The cases run on the same
  // member, so each also shows that a new priority replaces the former one; 1 is what remains.
  for (const Case& c : {Case{7, 3}, Case{-2, 0}, Case{2, 2}, Case{nullptr, 0}, Case{1, 1}}) {
    EXPECT_EQ(set(list, "1", true, c.priority), c.stored) << c.priority;
    EXPECT_EQ(catalog_text(state, "SELECT priority FROM shortlist_members"),
              std::to_string(c.stored));
  }
  // Absent priority, also for a member at priority 2.
  set(list, "2", true, 2);
  // The key is left out here, not null. The member drops from priority 2 to 0, so leaving it out
  // does not mean keeping the old value.
  EXPECT_EQ(ok("set_shortlist_member", {{"listId", list}, {"uid", "2"}, {"member", true}}), 0);
  EXPECT_EQ(members_of(list), "1:1:Ann Ash:901 2:0:Bo Bell:902");

  // Player 1 still has priority 1 from the last case, and the removal hands it back. Player 3 was
  // not on the list, so there is no former priority to give.
  EXPECT_EQ(set(list, "1", false), 1);
  EXPECT_EQ(set(list, "3", false), nullptr);
  EXPECT_EQ(members_of(list), "2:0:Bo Bell:902");
}

TEST_F(ListCommandsTest, StoredNamesFillButNeverEmptyAndTheUniqueIdNeverChanges) {
  open({player("2", "Bo Bell", "902")});
  const std::string list = create("L");
  set(list, "1", true);   // not in this save
  set(list, "2", true);
  set(list, "77", true);  // in no save
  // Players whom the open save does not hold are accepted all the same, without a name or a unique
  // id.
  EXPECT_EQ(members_of(list), "1:0:-:- 2:0:Bo Bell:902 77:0:-:-");

  // A later save names 1 and renames 2 with another unique id.
  open({player("1", "Ann Ash", "901"), player("2", "Bo Bell-Smith", "999")});
  set(list, "1", true, 1);
  set(list, "2", true, 2);
  // The name follows the newest save, while the unique id stays as it was when the row was
  // inserted: player 1 keeps none although this save offers 901, and player 2 keeps 902, not 999.
  EXPECT_EQ(members_of(list), "1:1:Ann Ash:- 2:2:Bo Bell-Smith:902 77:0:-:-");

  // One without them keeps the stored names.
  open({});
  set(list, "1", true, 3);
  EXPECT_EQ(ok("toggle_favourite", {{"uid", "2"}}), true);
  EXPECT_EQ(members_of(list), "1:3:Ann Ash:- 2:2:Bo Bell-Smith:902 77:0:-:-");
  // The favourites row is new and the open save has no name for player 2. The name stored for him
  // on the other list is not borrowed.
  EXPECT_EQ(catalog_text(state,
                         "SELECT player_name IS NULL FROM shortlist_members m JOIN shortlists s"
                         " ON s.id = m.shortlist_id WHERE s.kind = 'favourites'"),
            "1");
}

TEST_F(ListCommandsTest, ToggleFavouriteAndANewFavouritesListAfterADelete) {
  open_default();
  EXPECT_EQ(ok("toggle_favourite", {{"uid", "1"}}), true);
  const std::string first = ok("list_shortlists")[0]["id"];
  EXPECT_EQ(members_of(first), "1:0:Ann Ash:901");
  EXPECT_EQ(ok("toggle_favourite", {{"uid", "1"}}), false);
  // Taking off the last favourite leaves the list itself in place, with a count of 0.
  EXPECT_EQ(names_of_lists(), "Favourites/0 ");

  // Puts a member on the list again, so that the list deleted next is not empty.
  ok("toggle_favourite", {{"uid", "2"}});
  EXPECT_EQ(ok("delete_shortlist", {{"id", first}}), nullptr);
  EXPECT_EQ(ok("toggle_favourite", {{"uid", "3"}}), true);
  const Json lists = ok("list_shortlists");
  ASSERT_EQ(lists.size(), 1u);
  // A new list and not the old one revived: its id differs, and player 2 does not come back with
  // it, so player 3 is its one member.
  EXPECT_NE(lists[0]["id"], first);
  EXPECT_EQ(lists[0]["kind"], "favourites");
  EXPECT_EQ(members_of(lists[0]["id"]), "3:0:Cy Cole:-");
}

TEST_F(ListCommandsTest, DeletedListsAndOtherCareersListsAreNotFound) {
  open_default();
  const std::string gone = create("Gone");
  set(gone, "1", true);
  ok("set_staff_member", {{"listId", gone}, {"uid", "5001"}, {"member", true}});
  EXPECT_EQ(ok("delete_shortlist", {{"id", gone}}), nullptr);
  // The members were removed by the cascade on the list's foreign keys; no command deleted them
  // one by one.
  EXPECT_EQ(catalog_text(state, "SELECT count(*) FROM shortlist_members") + " " +
                catalog_text(state, "SELECT count(*) FROM staff_list_members"),
            "0 0");

  // Stands for a list that exists but is not the active career's. It is written with SQL because
  // the commands work on the active career.
  add_career(state, "other");
  const std::string theirs = "their-list";
  catalog_exec(state, "INSERT INTO shortlists (id, career_id, name) VALUES ('" + theirs +
                          "', 'other', 'Theirs');"
                          "INSERT INTO shortlist_members (shortlist_id, player_uid) VALUES ('" +
                          theirs + "', '9')");
  // A deleted list and another career's list have to be answered alike, so that a reply does not
  // tell whether the id exists elsewhere.
  for (const std::string& list : {gone, theirs}) {
    EXPECT_EQ(error("set_shortlist_member", {{"listId", list}, {"uid", "1"}, {"member", true}}),
              NOT_OWNED);
    EXPECT_EQ(error("set_staff_member", {{"listId", list}, {"uid", "5001"}, {"member", true}}),
              NOT_OWNED);
    EXPECT_EQ(error("rename_shortlist", {{"id", list}, {"name", "X"}}), NOT_OWNED);
    // An empty name would be BAD_NAME on an own list. Here ownership is decided first, so the
    // reply stays NOT_OWNED.
    EXPECT_EQ(error("rename_shortlist", {{"id", list}, {"name", ""}}), NOT_OWNED);
    EXPECT_EQ(error("delete_shortlist", {{"id", list}}), NOT_OWNED);
    EXPECT_EQ(error("shortlist_missing", {{"listId", list}}), NOT_IN_CAREER);
  }
  EXPECT_EQ(catalog_text(state, "SELECT name FROM shortlists WHERE id = '" + theirs + "'"),
            "Theirs");
  EXPECT_EQ(members_of(theirs), "9:0:-:-");
  // What is left is the other career's list and its one member, so the refused calls changed
  // nothing.
  EXPECT_EQ(user_data_rows(), "1 1 0 0 0");
}

TEST_F(ListCommandsTest, MissingMembersKeepTheirStoredNames) {
  open({player("1", "Ann Ash", "901"), player("2", "Bo Bell", "902")});
  const std::string list = create("L");
  set(list, "1", true);
  set(list, "2", true);
  // Both members are in the open save, so nobody is missing yet.
  EXPECT_EQ(ok("shortlist_missing", {{"listId", list}}), Json::array());
  set(list, "40", true);  // never in a save: no name
  // This save lacks player 2, whose name was stored from the earlier one, and player 40, for whom
  // no name was ever found.
  open({player("1", "Ann Ash", "901")});
  Json missing = ok("shortlist_missing", {{"listId", list}});
  // The test does not rely on the order of the reply and sorts it first. The uids are compared as
  // text, where "2" comes before "40".
  std::sort(missing.begin(), missing.end(),
            [](const Json& a, const Json& b) { return a["uid"] < b["uid"]; });
  EXPECT_EQ(missing.dump(), R"([{"uid":"2","name":"Bo Bell"},{"uid":"40","name":null}])");
  // Missing members still belong to the list and are counted: 1, 2 and 40 make 3.
  EXPECT_EQ(names_of_lists(), "L/3 ");
}

TEST_F(ListCommandsTest, StaffMembersOnTheSameLists) {
  open_default();
  // The career has no list yet, so the one row comes from the favourites list that the question
  // itself creates.
  const Json first = ok("staff_lists", {{"uid", "5001"}});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["name"], "Favourites");
  EXPECT_EQ(first[0]["kind"], "favourites");
  EXPECT_EQ(first[0]["member"], false);
  // The same id from another command shows that the list was stored and not made up for the reply.
  EXPECT_EQ(ok("list_shortlists")[0]["id"], first[0]["id"]);

  const std::string list = create("Coaches");
  set(list, "1", true);
  // Adding twice gives the same reply, and the staffCount of 1 below shows that it left one row.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ok("set_staff_member", {{"listId", list}, {"uid", "5001"}, {"member", true}}),
              nullptr);
  std::string memberships;
  for (const Json& row : ok("staff_lists", {{"uid", "5001"}}))
    memberships += row["name"].get<std::string>() + "=" + row["member"].dump() + " ";
  EXPECT_EQ(memberships, "Favourites=false Coaches=true ");
  const Json lists = ok("list_shortlists");
  // Players and staff are counted apart: one of each is on this list, so both counts are 1, not 2.
  // Comparing the dumped texts also fixes the order of the keys.
  EXPECT_EQ(lists[1].dump(), Json({{"id", list},
                                   {"name", "Coaches"},
                                   {"count", 1},
                                   {"kind", "list"},
                                   {"staffCount", 1}})
                                 .dump());
  EXPECT_EQ(lists[0]["staffCount"], 0);

  // A save without him keeps the stored name; removing a non-member changes nothing.
  open({});
  // The open save no longer holds him, so this update brings no name; the stored one has to
  // survive it.
  ok("set_staff_member", {{"listId", list}, {"uid", "5001"}, {"member", true}});
  EXPECT_EQ(ok("set_staff_member", {{"listId", list}, {"uid", "5002"}, {"member", false}}),
            nullptr);
  auto staff_rows = [&] {
    return catalog_text(state, "SELECT group_concat(staff_uid || ':' || coalesce(staff_name, "
                               "'-')) FROM staff_list_members");
  };
  EXPECT_EQ(staff_rows(), "5001:Dee Dunn");

  // The snapshot read comes first: an unreachable snapshot is its own error,
  // before the list is looked at, and nothing changes.
  fs::remove(state.paths.snapshots /
             catalog_text(state, "SELECT file FROM snapshots ORDER BY rowid DESC LIMIT 1"));
  // Drops the snapshot that is still open, so that the next access has to open the file again and
  // finds it gone.
  state.reset_active();
  // One list exists and the other does not. Both have to give the database error, which shows that
  // the list was not looked at before the snapshot.
  for (const std::string& target : {list, std::string("no such list")}) {
    const std::string unreachable =
        error("set_staff_member", {{"listId", target}, {"uid", "5001"}, {"member", false}});
    EXPECT_EQ(unreachable.find("NOT_FOUND"), std::string::npos) << unreachable;
    EXPECT_NE(unreachable.find("DATABASE"), std::string::npos) << unreachable;
  }
  EXPECT_EQ(staff_rows(), "5001:Dee Dunn");
}

TEST_F(ListCommandsTest, NotesAreLimitedAsTypedAndStoredUntrimmed) {
  open_default();
  auto note_of = [&](const std::string& uid) {
    return catalog_text(state, "SELECT note || '|' || coalesce(player_name, '-') FROM"
                               " player_notes WHERE player_uid = '" + uid + "'");
  };
  // Returns the whole outcome, so that a refused note can be examined without being recorded as a
  // failure, as ok would do.
  auto write = [&](const std::string& uid, const std::string& note) {
    return harness.call("set_player_note", Json{{"uid", uid}, {"note", note}}.dump());
  };
  EXPECT_EQ(write("1", " \t\u3000").reply, "null");  // nothing to delete: no error
  EXPECT_EQ(note_of("1"), "");

  struct Case {
    std::string note;
    bool stored;
  };
  // The limit is 20,000 code points as typed. The third note would fit if its trailing space were
  // trimmed before counting, yet it is refused; the fourth is one accented letter too long.
  for (const Case& c : {Case{repeat("a", 20000), true}, Case{repeat("é", 20000), true},
                        Case{repeat("a", 20000) + " ", false}, Case{repeat("é", 20001), false}}) {
    CommandOutcome out = write("2", c.note);
    if (c.stored) {
      EXPECT_EQ(out.reply, "null") << out;
      EXPECT_EQ(note_of("2"), c.note + "|Bo Bell");
    } else {
      EXPECT_EQ(error_of(out), BAD_NOTE);
    }
  }
  // The two refused writes came after this note and left it as it was.
  EXPECT_EQ(note_of("2"), repeat("é", 20000) + "|Bo Bell");

  EXPECT_EQ(write("1", "  Ask about a loan.\n").reply, "null");
  EXPECT_EQ(ok("player_user_data", {{"uid", "1"}})["note"], "  Ask about a loan.\n");
  // Blank text on top of an existing note deletes the row, after which player_user_data gives null
  // for it.
  EXPECT_EQ(write("1", " \n ").reply, "null");
  EXPECT_EQ(note_of("1"), "");
  EXPECT_EQ(ok("player_user_data", {{"uid", "1"}})["note"], nullptr);

  // Outside the save: no name, and a stored one stays.
  EXPECT_EQ(write("77", "Unknown").reply, "null");
  // Opens a save without players, so the next write has no name to offer. The note of player 2
  // changes while 'Bo Bell' stays; player 77 never had a name.
  open({});
  EXPECT_EQ(write("2", "Gone").reply, "null");
  EXPECT_EQ(note_of("77") + " " + note_of("2"), "Unknown|- Gone|Bo Bell");
}

TEST_F(ListCommandsTest, PlayerUserDataListsEveryListOfTheCareer) {
  open_default();
  // Asking for a player's data creates no favourites list, so a fresh career gives an empty array.
  EXPECT_EQ(ok("player_user_data", {{"uid", "1"}}).dump(),
            R"({"lists":[],"note":null,"noteUpdated":null})");
  const std::string a = create("A");
  const std::string b = create("B");
  ok("toggle_favourite", {{"uid", "1"}});
  set(b, "1", true, 2);
  const std::string fav = ok("list_shortlists")[0]["id"];
  // Player 2 is on none of the three lists, yet all of them are returned, with member false and
  // priority null. The compared text fixes the order of the lists and of the keys.
  EXPECT_EQ(ok("player_user_data", {{"uid", "2"}}).dump(),
            Json({{"lists",
                   {{{"id", fav}, {"name", "Favourites"}, {"member", false}, {"priority", nullptr},
                     {"kind", "favourites"}},
                    {{"id", a}, {"name", "A"}, {"member", false}, {"priority", nullptr},
                     {"kind", "list"}},
                    {{"id", b}, {"name", "B"}, {"member", false}, {"priority", nullptr},
                     {"kind", "list"}}}},
                  {"note", nullptr},
                  {"noteUpdated", nullptr}})
                .dump());
  ok("set_player_note", {{"uid", "1"}, {"note", "Watch"}});
  const Json one = ok("player_user_data", {{"uid", "1"}});
  // The order is Favourites, A, B. In the first, priority 0 goes with member true, so 0 must not
  // be read as absent.
  EXPECT_EQ(one["lists"][0]["member"], true);
  EXPECT_EQ(one["lists"][0]["priority"], 0);
  EXPECT_EQ(one["lists"][1]["member"], false);
  EXPECT_EQ(one["lists"][2]["priority"], 2);
  EXPECT_EQ(one["note"], "Watch");
  // A time in UTC to the second. The note was just inserted, so the value comes from the table's
  // default and not from the update branch.
  EXPECT_TRUE(std::regex_match(one["noteUpdated"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

TEST_F(ListCommandsTest, SavedSearchesCheckTheFiltersFirstAndStoreSortedKeys) {
  // No save is open yet and still the reply is about the filters, so they are checked before the
  // career. The cases cover a missing key, wrong types, null, a query that is no object, and a
  // wrong type inside the filters.
  for (const Json& query :
       {Json::object(), Json({{"sort", {{"field", "ca"}}}}), Json({{"filters", 3}}),
        Json({{"filters", "young"}}), Json({{"filters", nullptr}}), Json("filters"),
        Json({{"filters", {{"ageMin", "old"}}}})})
    EXPECT_EQ(error("save_search", {{"name", "S"}, {"query", query}}), BAD_FILTERS) << query;
  // With readable filters the same call gets one step further and stops at the missing save.
  EXPECT_EQ(error("save_search", {{"name", "S"}, {"query", {{"filters", FILTERS}}}}),
            NO_SNAPSHOT);

  open_default();
  const Json sort_first = Json::parse(
      R"({"sort":{"field":"ca","direction":"desc"},"filters":{"positions":["ST"],"gender":"Male","caChange":{"months":6,"min":2}}})");
  // The same query with its two outer keys in the other order; both have to be stored as the same
  // text.
  Json filters_first;
  filters_first["filters"] = sort_first["filters"];
  filters_first["sort"] = sort_first["sort"];
  for (const Json& query : {sort_first, filters_first}) {
    const std::string id = ok("save_search", {{"name", " Strikers "}, {"query", query}});
    // Keys are sorted at every depth: filters before sort, min before months, direction before
    // field. The name has lost the blanks around it.
    EXPECT_EQ(catalog_text(state, "SELECT name || '|' || query_json FROM saved_searches WHERE id"
                                  " = '" + id + "'"),
              R"(Strikers|{"filters":{"caChange":{"min":2,"months":6},"gender":"Male",)"
              R"("positions":["ST"]},"sort":{"direction":"desc","field":"ca"}})");
  }
  // Both sides go through nlohmann::json, which sorts keys, because the stored query comes back
  // sorted while sort_first keeps the order it was written in.
  for (const Json& saved : ok("list_saved_searches")) {
    EXPECT_EQ(nlohmann::json::parse(saved["query"].dump()),
              nlohmann::json::parse(sort_first.dump()));
    EXPECT_EQ(saved["name"], "Strikers");
  }

  const Json query{{"filters", FILTERS}};
  for (const std::string& name : {std::string(" \u00a0 "), repeat("é", 81), repeat("a", 81)})
    EXPECT_EQ(error("save_search", {{"name", name}, {"query", query}}), BAD_NAME);
  // The two rows are those of the loop above; the three refused names added none.
  EXPECT_EQ(catalog_text(state, "SELECT count(*) FROM saved_searches"), "2");
  for (const std::string& name : {repeat("é", 80), repeat("b", 80)})
    ok("save_search", {{"name", name}, {"query", query}});
}

TEST_F(ListCommandsTest, SavedSearchesInNameOrderOfTheirOwnCareerOnly) {
  open_default();
  const Json query{{"filters", FILTERS}};
  // Saved out of order, with two names that differ just in case and one that begins outside ASCII.
  for (const char* name : {"Émile", "beta", "Zed", "alpha", "Beta"})
    ok("save_search", {{"name", name}, {"query", query}});
  // Makes one stored query unreadable and gives another career a search whose name would come
  // first if it were let through.
  catalog_exec(state,
               "UPDATE saved_searches SET query_json = 'not json{' WHERE name = 'Zed';"
               "INSERT INTO careers (id, name) VALUES ('other', 'Other');"
               "INSERT INTO saved_searches (id, career_id, name, query_json) VALUES"
               " ('theirs', 'other', 'Aardvark', '{}')");
  std::string order;
  for (const Json& saved : ok("list_saved_searches"))
    order += saved["name"].get<std::string>() + (saved["query"].is_null() ? "(null)" : "") + " ";
  // 'beta' and 'Beta' are equal to the sort, so either may come first. The search with the broken
  // text keeps its place and its name.
  EXPECT_TRUE(order == "alpha beta Beta Zed(null) Émile " ||
              order == "alpha Beta beta Zed(null) Émile ")
      << order;

  const std::string id = ok("list_saved_searches")[0]["id"];
  // The second round finds nothing to delete and gets the same reply as the first.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ok("delete_saved_search", {{"id", id}}), nullptr);
  EXPECT_EQ(ok("delete_saved_search", {{"id", "theirs"}}), nullptr);
  // Five were saved and one deleted; the attempt on the other career's search took nothing away.
  EXPECT_EQ(ok("list_saved_searches").size(), 4u);
  EXPECT_EQ(catalog_text(state, "SELECT count(*) FROM saved_searches WHERE id = 'theirs'"), "1");
}

// Holds the active-snapshot slot on one thread while set_shortlist_member
// runs on another: the command waits for the slot without holding the
// catalog, and writes holding the catalog without holding the slot.
TEST_F(ListCommandsTest, ListCommandsNeverHoldTheSlotAndTheCatalogAtOnce) {
  open_default();
  const std::string list = create("L");
  std::latch looking_up(1);
  PlayerLookups lookups = query::user_data_lookups();
  PlayerLookups watched = lookups;
  // Reports that the command has reached the look-up, just before the real one asks for the slot.
  // The latch starts at 1, so the wrapped look-up may run just once in this test.
  watched.player = [&, real = lookups.player](AppState& s, const std::string& uid) {
    looking_up.count_down();
    return real(s, uid);
  };
  use(watched);

  // Whether `f` can run on a thread of its own within a few seconds.
  auto runs_alone = [](auto f) {
    // The thread is detached so that a blocked call makes this return false after five seconds.
    // Joining it, or using std::async, whose future waits when destroyed, would hang the test
    // instead.
    std::packaged_task<void()> task(std::move(f));
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  };
  // Every write of a member checks, on its own thread, that the slot is free.
  std::atomic<int> writes{0};
  std::atomic<bool> slot_free_at_write{true};
  {
    // The function and the temporary trigger belong to the connection they are made on, so they
    // are set up on the shared one that the command writes with. The block then gives the lock
    // back.
    auto db = state.catalog.lock();
    // Runs in the middle of the command's INSERT, at a moment when the catalog is held. If the
    // slot were held too, the other thread could not get it and the check would fail.
    db->create_function("slot_is_free", 0, [&](qv::sqlite::FunctionCall& call) {
      ++writes;
      if (!runs_alone([&] { (void)state.with_active([](ActiveSnapshot&) {}); }))
        slot_free_at_write = false;
      call.result_null();
    });
    db->exec(
        "CREATE TEMP TRIGGER watch_members BEFORE INSERT ON shortlist_members"
        " BEGIN SELECT slot_is_free(); END");
  }

  std::atomic<bool> finished{false};
  std::promise<std::string> reply;
  // The first latch tells that the slot is taken, the second lets the holder go, so the test
  // decides how long the slot stays busy.
  std::latch holding(1), release(1);
  std::thread holder([&] {
    (void)state.with_active([&](ActiveSnapshot&) {
      holding.count_down();
      release.wait();
    });
  });
  // The command must not start earlier: it could find the slot free and finish without having
  // waited.
  holding.wait();
  std::thread command([&] {
    reply.set_value(
        harness.call("set_shortlist_member",
                     Json{{"listId", list}, {"uid", "1"}, {"member", true}, {"priority", 2}}.dump())
            .reply);
    finished = true;
  });
  looking_up.wait();
  // The look-up signals before it asks for the slot, so the command is given a moment to arrive at
  // the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The command waits for the slot, and holds no catalog lock while it waits.
  EXPECT_FALSE(finished.load());
  // Another thread can take the catalog while the command is stuck, so the lock used to find the
  // career has been given back.
  EXPECT_TRUE(runs_alone([&] { state.catalog.lock()->exec("SELECT 1"); }));
  release.count_down();
  holder.join();
  command.join();
  EXPECT_EQ(reply.get_future().get(), "2");
  // Proves that the trigger fired. Without a write the flag checked next would still be true and
  // say nothing.
  EXPECT_EQ(writes.load(), 1);
  EXPECT_TRUE(slot_free_at_write.load());
  EXPECT_EQ(members_of(list), "1:2:Ann Ash:901");
}

// Every reply against its example in testing/ipc, key for key and in order.
TEST_F(ListCommandsTest, RepliesFollowTheirExamples) {
  open_default();
  // The examples are read from the source tree, so QV_SOURCE_DIR has to point to it when the tests
  // run.
  auto fixtures = qv::testing::ipc_folder_fixtures(fs::path(QV_SOURCE_DIR) / "testing" / "ipc");
  const std::string list = create("Targets");
  set(list, "1", true, 2);
  set(list, "9", true);
  // Together with the rows above and below this gives the read commands something to show; player
  // 9 is in no save and so provides a missing member.
  ok("toggle_favourite", {{"uid", "1"}});
  ok("set_staff_member", {{"listId", list}, {"uid", "5001"}, {"member", true}});
  ok("set_player_note", {{"uid", "1"}, {"note", "Ask about a loan in January."}});
  // Saved with the example's own arguments, so that the query listed at the end can be compared
  // with the example in full.
  const Json saved = fixtures->example("save_search").value().args;
  const std::string search = ok("save_search", saved);

  // The order matters: the list is deleted last because earlier calls use it, and the search is
  // deleted after a second copy was saved, which leaves one for the final check.
  const std::vector<Call> calls = {
      {"list_shortlists", Json::object()},
      {"create_shortlist", {{"name", "More"}}},
      {"rename_shortlist", {{"id", list}, {"name", "Summer targets"}}},
      {"set_shortlist_member", {{"listId", list}, {"uid", "2"}, {"member", true}}},
      {"toggle_favourite", {{"uid", "2"}}},
      {"shortlist_missing", {{"listId", list}}},
      {"staff_lists", {{"uid", "5001"}}},
      {"set_staff_member", {{"listId", list}, {"uid", "5001"}, {"member", true}}},
      {"player_user_data", {{"uid", "1"}}},
      {"set_player_note", {{"uid", "2"}, {"note", "n"}}},
      {"list_saved_searches", Json::object()},
      {"save_search", saved},
      {"delete_saved_search", {{"id", search}}},
      {"delete_shortlist", {{"id", list}}},
  };
  for (const Call& c : calls) {
    const Json reply = ok(c.name, c.args);
    const Json example = fixtures->example(c.name).value().reply;
    EXPECT_EQ(reply.type(), example.type()) << c.name << ": " << reply;
    // An empty array has no rows whose keys could differ, so it would agree with its example
    // without showing anything.
    if (reply.is_array()) {
      EXPECT_FALSE(reply.empty()) << c.name;
    }
    EXPECT_EQ(qv::testing::key_differences(reply, example, c.name), std::vector<std::string>{});
  }
  // The saved example comes back as the example lists it.
  const Json listed = fixtures->example("list_saved_searches").value().reply[0]["query"];
  // Compared as text, values and key order included, where the loop compared keys.
  EXPECT_EQ(ok("list_saved_searches")[0]["query"].dump(), listed.dump());
}

}  // namespace
}  // namespace qv::host::userdata
