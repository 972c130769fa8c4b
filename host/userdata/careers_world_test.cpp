// End to end with the built worker and the real import pipeline: generated
// worlds and their later saves imported in turn into one data folder, with the
// careers' assignment, history, last-season carry-over and the changes since
// the last load as the executable plugs them in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "host/core/history_backfill.hpp"
#include "host/import/import_test_support.hpp"
#include "host/query/user_data_lookups.hpp"
#include "host/stats/season.hpp"
#include "host/clubs/helpers.hpp"
#include "host/userdata/changes.hpp"
#include "host/userdata/commands.hpp"
#include "host/userdata/history.hpp"
#include "worldgen/world.hpp"

namespace qv::host::userdata {
namespace {

namespace fs = std::filesystem;
namespace worldgen = gamesave::worldgen;
using import::test::Json;

// Kept relative because it is joined to the test's home; joining an absolute path would replace
// home altogether.
const fs::path LANG_DB_UNDER_HOME =
    ".local/share/Steam/steamapps/common/Football Manager 27/shared/data/database/db/2700/"
    "2700_fm/lang_db.dat";

// Takes whole saves through the import into one catalog. load writes a generated world to disk and
// imports it, text and career_of then read the catalog, and command unwraps the reply of a
// user-data command. The helpers return values, so they record failures with EXPECT and the test
// goes on with an empty result.
class CareersWorld : public import::test::ImportTest {
 protected:
  void SetUp() override {
    import::test::ImportTest::SetUp();
    // The worker inherits this process's environment: its language database
    // lies under this home.
    home = root / "home";
    ::setenv("HOME", home.string().c_str(), 1);
    config->env = env_from({});
    // The test's checks on last_season_stats, on careers and on player_history rest on these three
    // stages.
    config->stages.carry_last_season = stats::carry_last_season;
    config->stages.assign = assign_stage;
    config->stages.history = qv::host::history::record;
    app.set_resources(fs::path(QV_BUILD_DIR) / "resources");
    wait_limit = std::chrono::minutes(20);
  }

  // The same seed with more advance_days gives a later save of the same world. human_uid puts a
  // chosen uid on the human manager, so that a world of another seed can pass for the same
  // manager.
  worldgen::World world(uint64_t seed, int advance_days = 0,
                        std::optional<int64_t> human_uid = std::nullopt) {
    worldgen::WorldOptions options;
    options.players = 3000;
    options.seed = seed;
    options.advance_days = advance_days;
    worldgen::World w = worldgen::build_world(options);
    if (human_uid) worldgen::set_human_manager_uid(w, *human_uid);
    return w;
  }

  // Imports the world and answers the new snapshot's id.
  std::string load(const worldgen::World& w, const std::string& name) {
    const fs::path save = root / (name + ".fm");
    worldgen::write_world(w, save.string(), {});
    fs::create_directories((home / LANG_DB_UNDER_HOME).parent_path());
    // Written for each world before its import starts, because the worker reads the file while it
    // runs. The folder has to exist first.
    worldgen::write_lang_db(w, (home / LANG_DB_UNDER_HOME).string());
    Json last = import_save(save);
    EXPECT_EQ(last["state"], "ready") << last.dump() << diagnostics.str();
    // An import without a snapshot id gives an empty string, which the test checks for before it
    // uses the id.
    return last.value("snapshotId", "");
  }

  // The first column of the first row. No row and a null both give an empty string, so a caller
  // that expects text notices either.
  std::string text(const std::string& sql) {
    auto db = state->catalog.lock();
    auto stmt = db->prepare(sql);
    return stmt.step() && !stmt.is_null(0) ? stmt.column_text(0) : "";
  }
  std::string career_of(const std::string& snapshot) {
    return text("SELECT career_id FROM snapshots WHERE id = '" + snapshot + "'");
  }
  fs::path file_of(const std::string& snapshot) { return paths.snapshots / (snapshot + ".sqlite"); }

  // A user-data command's reply; a failure fails the test.
  Json command(std::string_view what, const CommandResult& reply) {
    EXPECT_TRUE(reply) << what << ": " << (reply ? "" : reply.error().text());
    // The trip through text turns whatever JSON type the reply has into Json. A failed reply
    // becomes a JSON null.
    return reply ? Json::parse(reply->dump()) : Json();
  }
  // Every row of the user-data tables, one line each, sorted.
  std::string user_data_rows() {
    std::string out;
    auto db = state->catalog.lock();
    for (const char* sql :
         {"SELECT 'list', id, career_id, name, kind, created_at FROM shortlists",
          "SELECT 'member', shortlist_id, player_uid, player_name, unique_id, priority, added_at"
          " FROM shortlist_members",
          "SELECT 'staff', shortlist_id, staff_uid, staff_name, added_at FROM staff_list_members",
          "SELECT 'note', career_id, player_uid, player_name, note, updated_at FROM player_notes",
          "SELECT 'search', id, career_id, name, query_json, created_at FROM saved_searches"}) {
      // Column 1 is the literal tag, so the sort starts at column 2. The fixed order lets two
      // dumps be compared as plain strings, and nulls are spelled out so that they differ from
      // empty text.
      auto stmt = db->prepare(std::string(sql) + " ORDER BY 2, 3");
      while (stmt.step()) {
        for (int c = 0; c < stmt.column_count(); ++c)
          out += (stmt.is_null(c) ? std::string("NULL") : stmt.column_text(c)) + "|";
        out += "\n";
      }
    }
    return out;
  }

  UserDataCommands user_data{standin_services().userdata, changes::club_eleven(),
                             query::user_data_lookups()};
  fs::path home;
};

// The item kinds by uid.
std::map<std::string, std::set<std::string>> items_by_uid(const changes::Changes& changes) {
  // The entries read "kind/scope", such as "left/squad". Two items of the same kind and scope for
  // a player fall together here, so a check on the number of items has to go through
  // changes.items.
  std::map<std::string, std::set<std::string>> out;
  for (const changes::ChangeItem& item : changes.items)
    out[item.uid].insert(item.kind + "/" + item.scope);
  return out;
}

// One long story whose steps build on each other: a first load with nothing to compare, user
// records made on it, the same world 400 days later, and at last another world under the same
// manager uid. The expected values are mostly worked out by SQL on the two snapshot files and not
// written down as constants.
TEST_F(CareersWorld, CareersHistoryAndChangesAcrossLoads) {
  const worldgen::World first_world = world(5);
  const std::string first = load(first_world, "first");
  ASSERT_FALSE(first.empty());
  const std::string career = career_of(first);
  ASSERT_FALSE(career.empty());
  // Stays open to the end of the test, as the manager's uid is read from it again after the second
  // load.
  qv::sqlite::Connection first_db(file_of(first).string(), qv::sqlite::Connection::Mode::ReadOnly);
  // meta "key" or "key.member" as text.
  auto meta = [](qv::sqlite::Connection& db, const std::string& path) {
    // "human.name" is split into the meta key human and the JSON path $.name; a path without a
    // dot, such as "game_date", reads the whole value through $.
    const size_t dot = path.find('.');
    auto stmt = db.prepare("SELECT json_extract(value, ?1) FROM meta WHERE key = ?2");
    stmt.bind(1, dot == std::string::npos ? "$" : "$." + path.substr(dot + 1));
    stmt.bind(2, path.substr(0, dot));
    return stmt.step() && !stmt.is_null(0) ? stmt.column_text(0) : std::string();
  };
  const std::string manager = meta(first_db, "human.name");
  const std::string club_uid = meta(first_db, "manager.club_uid");
  const std::string club = meta(first_db, "manager.club_name");
  ASSERT_FALSE(manager.empty());
  ASSERT_FALSE(club_uid.empty());
  EXPECT_EQ(text("SELECT name FROM careers WHERE id = '" + career + "'"), manager + " · " + club);
  // A career's first load records all the players of the world, and world asks for 3000.
  EXPECT_EQ(text("SELECT count(*) FROM player_history"), "3000");

  // With a single snapshot in the career there is no earlier one; that is a success without a
  // previous date and without items.
  Result<changes::Changes> none =
      changes::since_last_load(*state, club_uid, changes::club_eleven());
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->previous_date);
  EXPECT_TRUE(none->items.empty());

  // A second start: the backfill finds nothing to record.
  int recorded = 0;
  // Opens the real catalog but puts a counter in place of the recording, so a count of zero shows
  // that the import had already recorded its history.
  history::BackfillServices services{
      catalog::open, [&](qv::sqlite::Connection&, const std::string&, const fs::path&) {
        ++recorded;
        return Result<int64_t>(int64_t{0});
      }};
  std::ostringstream err;
  history::backfill(paths.data, services, err);
  EXPECT_EQ(recorded, 0);
  EXPECT_EQ(err.str(), "");

  // The same world 400 days on, across 1 July.
  const worldgen::World later_world = world(5, 400);
  // Holds the uids of the players whose changes were written into the later world. It refers into
  // later_world, which therefore has to outlive it.
  const worldgen::PlantedChanges& planted = later_world.changes;
  // The user's records on the first load: the human manager's squad on a
  // list at priorities 0 to 3, a favourite, a staff member on the list, a
  // note and a saved search.
  std::vector<std::string> squad;
  {
    // The fixed order makes front, back and the priorities below the same on each run.
    auto stmt = first_db.prepare("SELECT uid FROM players WHERE club_uid = ?1 ORDER BY uid");
    stmt.bind(1, club_uid);
    while (stmt.step()) squad.push_back(stmt.column_text(0));
  }
  ASSERT_GT(squad.size(), 10u);
  const std::string retired = std::to_string(planted.retired_player);
  // The retired player has to be on the list, or the later check for missing members would have
  // nothing to find.
  ASSERT_NE(std::find(squad.begin(), squad.end(), retired), squad.end());
  std::string staff_uid, staff_name;
  {
    // A name is required because the name stored with the list member is compared with it below.
    auto stmt = first_db.prepare("SELECT uid, name FROM staff WHERE name IS NOT NULL LIMIT 1");
    ASSERT_TRUE(stmt.step());
    staff_uid = stmt.column_text(0);
    staff_name = stmt.column_text(1);
  }
  const std::string list = command("create", user_data.create_shortlist(*state, "My squad"));
  // Gives the members priorities 0, 1, 2, 3, 0 and so on, and the reply echoes the priority that
  // was set: squad[5] gets 1.
  for (size_t i = 0; i < squad.size(); ++i)
    EXPECT_EQ(command("set", user_data.set_shortlist_member(*state, list, squad[i], true,
                                                            int64_t(i % 4))),
              int64_t(i % 4));
  // The note goes on the player who will be gone from the later snapshot, which tests that a
  // record outlives its player.
  const std::string favourite = squad.front(), noted = retired;
  EXPECT_EQ(command("favourite", user_data.toggle_favourite(*state, favourite)), true);
  command("staff", user_data.set_staff_member(*state, list, staff_uid, true));
  command("note", user_data.set_player_note(*state, noted, "Talk to him before he retires"));
  const Json saved_query = Json::parse(R"({"filters":{"gender":"Male","ageMax":21}})");
  command("search", user_data.save_search(*state, "Young", saved_query));

  // Replies are kept as text, so that the comparison after the second load covers their whole
  // content.
  std::map<std::string, std::string> shown;  // uid: player_user_data
  for (const std::string& uid : {favourite, noted, squad.back()})
    shown[uid] = command("user data", user_data.player_user_data(*state, uid)).dump();
  {
    const Json data = Json::parse(shown[noted]);
    // Index 0 is the favourites list that toggle_favourite fills and index 1 the list created
    // above.
    ASSERT_EQ(data["lists"].size(), 2u);
    EXPECT_EQ(data["lists"][1]["id"], list);
    EXPECT_EQ(data["lists"][1]["member"], true);
    EXPECT_EQ(data["note"], "Talk to him before he retires");
    EXPECT_EQ(Json::parse(shown[favourite])["lists"][0]["member"], true);
  }
  const std::string staff_shown =
      command("staff lists", user_data.staff_lists(*state, staff_uid)).dump();
  EXPECT_EQ(Json::parse(staff_shown)[1]["member"], true);
  EXPECT_EQ(text("SELECT staff_name FROM staff_list_members"), staff_name);
  const std::string lists_shown = command("lists", user_data.list_shortlists(*state)).dump();
  EXPECT_EQ(Json::parse(lists_shown)[1]["count"], squad.size());
  // The list was filled from the snapshot that is still active, so nobody can be missing yet.
  EXPECT_EQ(command("missing", user_data.shortlist_missing(*state, list)), Json::array());
  // Taken after the last write and before the second load, so that any difference found later
  // comes from the import.
  const std::string rows_before = user_data_rows();

  const std::string second = load(later_world, "second");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(career_of(second), career);

  // The records of the career are all still there, no row lost or doubled,
  // and show for the same uids.
  EXPECT_EQ(user_data_rows(), rows_before);
  // The member count in this reply stays the same although the retired player has left the active
  // snapshot: a list counts its stored rows.
  EXPECT_EQ(command("lists", user_data.list_shortlists(*state)).dump(), lists_shown);
  for (const auto& [uid, before] : shown)
    EXPECT_EQ(command("user data", user_data.player_user_data(*state, uid)).dump(), before) << uid;
  EXPECT_EQ(command("staff lists", user_data.staff_lists(*state, staff_uid)).dump(), staff_shown);
  const Json searches = command("searches", user_data.list_saved_searches(*state));
  ASSERT_EQ(searches.size(), 1u);
  // nlohmann::json sorts object keys, so the queries are compared by content whatever order their
  // keys were stored in.
  EXPECT_EQ(nlohmann::json::parse(searches[0]["query"].dump()),
            nlohmann::json::parse(saved_query.dump()));
  // Missing now: exactly the list's members in the first snapshot and not in
  // the second, by their stored names.
  {
    qv::sqlite::Connection both(file_of(second).string(), qv::sqlite::Connection::Mode::ReadOnly);
    // One connection sees both files: main is the later snapshot and old the first.
    both.exec("ATTACH DATABASE '" + file_of(first).string() + "' AS old");
    std::map<std::string, Json> gone;
    // The list was filled with the players of this club in the first snapshot, so the same
    // condition on old.players gives its members, and the left join leaves those without a row in
    // the later one.
    auto stmt = both.prepare(
        "SELECT o.uid, o.name FROM old.players o LEFT JOIN main.players p ON p.uid = o.uid"
        " WHERE o.club_uid = ?1 AND p.uid IS NULL");
    stmt.bind(1, club_uid);
    while (stmt.step())
      gone[stmt.column_text(0)] = stmt.is_null(1) ? Json(nullptr) : Json(stmt.column_text(1));
    // Keeps the comparison below from passing on two empty maps.
    EXPECT_TRUE(gone.contains(retired));
    std::map<std::string, Json> reported;
    for (const Json& row : command("missing", user_data.shortlist_missing(*state, list)))
      reported[row["uid"].get<std::string>()] = row["name"];
    EXPECT_EQ(reported, gone);
  }

  {
    qv::sqlite::Connection both(file_of(second).string(), qv::sqlite::Connection::Mode::ReadOnly);
    both.exec("ATTACH DATABASE '" + file_of(first).string() + "' AS old");
    const std::string second_date = meta(both, "game_date");
    // Reads the row without checking that there is one, which holds for the count(*) queries it is
    // given.
    auto scalar = [&](const std::string& sql) {
      auto stmt = both.prepare(sql);
      stmt.step();
      return stmt.column_int(0);
    };
    // A later load adds a history row just for players who are new or whose ca, pa, value or club
    // name differs. IS NOT takes two nulls as equal and a null against a value as a difference,
    // where <> would give null and lose the row.
    const int64_t differing = scalar(
        "SELECT count(*) FROM main.players p LEFT JOIN old.players o ON o.uid = p.uid "
        "WHERE o.uid IS NULL OR o.ca IS NOT p.ca OR o.pa IS NOT p.pa OR o.value IS NOT p.value "
        "OR o.club_name IS NOT p.club_name");
    EXPECT_GT(differing, 0);
    EXPECT_EQ(std::to_string(differing),
              text("SELECT count(*) FROM player_history WHERE game_date = '" + second_date + "'"));

    // Last season's lines come from the first snapshot unchanged.
    const int64_t carried = scalar("SELECT count(*) FROM main.last_season_stats");
    EXPECT_GT(carried, 0);
    // The join finds the lines whose minutes, goals and apps equal those in the first snapshot. If
    // it counts as many as the table holds, none was altered on the way.
    EXPECT_EQ(carried, scalar("SELECT count(*) FROM main.last_season_stats l JOIN "
                              "old.player_stats o ON o.uid = l.uid AND o.minutes IS l.minutes "
                              "AND o.goals IS l.goals AND o.apps IS l.apps"));
  }

  Result<changes::Changes> changed =
      changes::since_last_load(*state, club_uid, changes::club_eleven());
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(changed->previous_date,
            text("SELECT game_date FROM snapshots WHERE id = '" + first + "'"));
  auto by_uid = items_by_uid(*changed);

  // Every item stands on a difference between the two snapshots.
  {
    qv::sqlite::Connection both(file_of(second).string(), qv::sqlite::Connection::Mode::ReadOnly);
    both.exec("ATTACH DATABASE '" + file_of(first).string() + "' AS old");
    for (const auto& [uid, kinds] : by_uid) {
      // The one-row subquery keeps a result row even when the player is missing from both sides of
      // the joins. The count is 1 when he is absent from a snapshot or one of the listed columns
      // differs, and 0 for an item without any ground.
      auto stmt = both.prepare(
          "SELECT count(*) FROM (SELECT ?1 AS uid) u LEFT JOIN main.players p ON p.uid = u.uid "
          "LEFT JOIN old.players o ON o.uid = u.uid WHERE p.uid IS NULL OR o.uid IS NULL OR "
          "p.ca IS NOT o.ca OR p.value IS NOT o.value OR p.club_uid IS NOT o.club_uid OR "
          "p.contract_end IS NOT o.contract_end OR p.injury_until IS NOT o.injury_until OR "
          "p.injury_name IS NOT o.injury_name OR p.transfer_listed IS NOT o.transfer_listed OR "
          "p.on_loan IS NOT o.on_loan");
      stmt.bind(1, uid);
      stmt.step();
      EXPECT_EQ(stmt.column_int(0), 1) << uid;
    }
  }

  // The nullptr rows are the near misses: a rise of 2 that stays inside one half-star band, an
  // injury that goes on, one that healed, and a player out on loan, who still counts as the club's
  // own.
  struct Expect {
    const char* what;
    int64_t uid;
    const char* kind;  // nullptr: no item at all
  } expected[] = {
      {"CA up 3", planted.ca_rise_3, "ability/squad"},
      {"CA across a band", planted.ca_rise_across_band, "ability/squad"},
      {"youth", planted.youth_player, "youth/squad"},
      {"signed", planted.signed_player, "joined/squad"},
      {"sold", planted.sold_player, "left/squad"},
      {"released", planted.released_player, "left/squad"},
      {"retired", planted.retired_player, "left/squad"},
      {"expiring", planted.expiring_player, "contract/squad"},
      {"renewed", planted.renewed_player, "renewed/squad"},
      {"injured", planted.new_injury_player, "injury/squad"},
      {"listed", planted.listed_player, "listed/squad"},
      {"followed value", planted.shortlist_value_player, "ability/shortlist"},
      {"followed moved", planted.shortlist_moved_player, "moved/shortlist"},
      {"followed listed", planted.shortlist_listed_player, "listed/shortlist"},
      {"CA up 2 within a band", planted.ca_rise_within_band, nullptr},
      {"continuing injury", planted.continuing_injury_player, nullptr},
      {"healed", planted.healed_player, nullptr},
      {"loaned out", planted.loaned_out_player, nullptr},
  };
  // The ready player reaches his group's level in the later snapshot's own
  // light eleven: one "ready" item with that level, and no "ability" item.
  {
    ASSERT_NE(planted.ready_player, 0);
    const std::string ready_uid = std::to_string(planted.ready_player);
    qv::sqlite::Connection later(file_of(second).string(), qv::sqlite::Connection::Mode::ReadOnly);
    // Asks the same provider on the same snapshot as since_last_load did, so the level expected
    // below is worked out and not assumed.
    Result<std::vector<changes::XiSlot>> xi = changes::club_eleven()(later, club_uid);
    ASSERT_TRUE(xi) << xi.error();
    const changes::StarterLevels levels = changes::starter_levels(*xi);
    auto stmt = later.prepare("SELECT natural_positions FROM players WHERE uid = ?1");
    stmt.bind(1, ready_uid);
    ASSERT_TRUE(stmt.step());
    std::string position = stmt.column_text(0);
    // natural_positions can list several codes, and diff goes by the first one alone.
    position = position.substr(0, position.find_first_of(" \t"));
    const std::optional<size_t> group = squad::group_of(position);
    ASSERT_TRUE(group) << position;
    ASSERT_TRUE(levels.contains(*group));
    std::vector<std::optional<int64_t>> ready_levels;
    for (const changes::ChangeItem& item : changed->items)
      if (item.uid == ready_uid) {
        EXPECT_NE(item.kind, "ability");
        if (item.kind == "ready") ready_levels.push_back(item.level);
      }
    // Comparing whole vectors also checks that there is exactly one item. The level is 15 under
    // the weakest starter of the group: 105 where that starter has 120.
    EXPECT_EQ(ready_levels, (std::vector<std::optional<int64_t>>{levels.at(*group) - 15}));
  }

  for (const Expect& e : expected) {
    // A uid of 0 would mean that no such player was planted, and the nullptr rows would then pass
    // without testing anything.
    ASSERT_NE(e.uid, 0) << e.what;
    const auto found = by_uid.find(std::to_string(e.uid));
    if (e.kind) {
      ASSERT_NE(found, by_uid.end()) << e.what;
      // Other kinds beside the expected one are allowed, as a player can have several changes at
      // once.
      EXPECT_TRUE(found->second.count(e.kind)) << e.what;
    } else {
      EXPECT_EQ(found, by_uid.end()) << e.what;
    }
  }

  // Another world of the same manager uid starts a split career; its later
  // save joins that one.
  const int64_t human_uid = std::stoll(meta(first_db, "human.uid"));
  // The manager uid matches the first career, so the different players of seed 6 are all that can
  // tell this world apart.
  const std::string other = load(world(6, 0, human_uid), "other");
  const std::string split = career_of(other);
  EXPECT_NE(split, career);
  // The split career's key ends in the id of the snapshot that opened it.
  EXPECT_EQ(text("SELECT identity_key FROM careers WHERE id = '" + split + "'"),
            "human:" + std::to_string(human_uid) + ":" + other);
  const std::string other_later = load(world(6, 30, human_uid), "other-later");
  EXPECT_EQ(career_of(other_later), split);
  // Four loads end in two careers, with two snapshots in each.
  EXPECT_EQ(text("SELECT count(*) FROM careers"), "2");
}

}  // namespace
}  // namespace qv::host::userdata
