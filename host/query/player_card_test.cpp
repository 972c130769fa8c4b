/*
 * Checks the player card that get_player builds from a snapshot, and the helpers behind its
 * derived keys: media handling, day counts, the loyalty bonus and home-grown status. Most tests
 * fill an in-memory SnapshotFixture with player rows, commit it, and compare the JSON that comes
 * back. Where the fixture's columns cannot express a state, raw SQL changes the tables before the
 * read. The last two tests write the snapshot to a file and go through the get_player command
 * instead, so argument reading, error replies and the serialized text are covered too.
 */
#include "host/query/player_card.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "host/query/player_commands.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using Json = nlohmann::ordered_json;
using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

constexpr const char* PERSONALITY =
    R"({"ambition": 12, "loyalty": 15, "pressure": 10, "professionalism": 14,)"
    R"( "sportsmanship": 12, "temperament": 10, "controversy": 10})";
constexpr const char* ATTRIBUTES = R"({"determination": 13, "leadership": 9})";

// Commits the fixture before reading, so rows added since the last call are part of the card. The
// error text is streamed, and therefore evaluated, only when the expectation fails; a failed read
// then yields a null Json.
Json card_of(SnapshotFixture& fixture, const std::string& uid) {
  Result<Json> card = get_player(fixture.commit().db(), uid);
  EXPECT_TRUE(card) << card.error().text();
  return card ? *card : Json();
}

// Json is an ordered_json, which keeps insertion order, so the sortedness check below really tests
// the order in which the card was built. A map-backed json would sort the keys itself and always
// pass.
TEST(PlayerCard, EveryColumnWithTheDerivedKeysInByteOrder) {
  SnapshotFixture fixture(":memory:");
  fixture.player(Row{{"uid", "7"},
                     {"age", 22},
                     {"ca", 120},
                     {"pa", 150},
                     {"club_state", "resolved"},
                     {"value_state", "ok"},
                     {"value", 900000},
                     {"positions_json", R"({"ST": 18})"},
                     {"personality_json", PERSONALITY},
                     {"attributes_json", ATTRIBUTES},
                     {"personality_label", "Stored Label"},
                     {"traits", "plain text traits"}});
  fixture.player_details(Row{{"uid", "7"}, {"traits_json", R"(["Shoots from distance"])"}});
  // With the player_details table present but no row for this uid, the detail keys are expected as
  // null. Even traits is null then, and the plain text in players is not used in its place.
  fixture.player(Row{{"uid", "8"}, {"traits", "plain"}});  // no player_details row
  fixture.value_model(1.1, 0.8);
  // The column is added at run time, so seeing it on the card shows that the keys follow the
  // table's columns and not a fixed list. The update has no WHERE clause and fills both players.
  fixture.commit().db().exec("ALTER TABLE players ADD COLUMN notes_json_json TEXT");
  fixture.commit().db().exec("UPDATE players SET notes_json_json = '[1]'");

  const Json card = card_of(fixture, "7");
  std::vector<std::string> keys;
  for (const auto& [key, value] : card.items()) keys.push_back(key);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << card.dump();
  // The row gives a value of 900000 and no fee; the card still has to carry the same amount under
  // fee.
  EXPECT_EQ(card["fee"], 900000);
  EXPECT_EQ(card["positions"], Json::parse(R"({"ST": 18})"));
  // Both sources hold traits for this player, and the parsed list from player_details wins over
  // the text in players.
  EXPECT_EQ(card["traits"], Json::parse(R"(["Shoots from distance"])"));
  EXPECT_EQ(card["notes"], Json::array({1}));  // every trailing "_json" goes
  EXPECT_FALSE(card.contains("notes_json"));
  EXPECT_FALSE(card.contains("attributes_json"));
  EXPECT_TRUE(card["reachable_pa"].is_number_integer());
  // Recomputed from the values, never the stored text.
  EXPECT_NE(card["personality_label"], "Stored Label");
  EXPECT_TRUE(card["personality_label"].is_string());
  // These are the same six values as the `calm` case in the MediaHandling test, which gives this
  // single label.
  EXPECT_EQ(card["media_handling"], Json::array({"Level-headed"}));
  EXPECT_EQ(card["value_model"]["medianFactor"], 1.1);
  EXPECT_EQ(card["homegrown"], nullptr);

  const Json bare = card_of(fixture, "8");
  for (const char* key : {"raw_attributes", "traits", "fm_interest", "bans", "clauses"}) {
    // The presence check has to stop the test, because operator[] on a const Json requires the key
    // to exist. It also tells a null value from an absent key.
    ASSERT_TRUE(bare.contains(key)) << key;
    EXPECT_EQ(bare[key], nullptr) << key;
  }
  EXPECT_EQ(bare["personality_label"], nullptr);
  EXPECT_EQ(bare["media_handling"], nullptr);

  // Without the table, the keys that come only from it disappear from the card instead of turning
  // null, and traits falls back to the text in players.
  fixture.commit().db().exec("DROP TABLE player_details");
  const Json alone = card_of(fixture, "8");
  for (const char* key : {"raw_attributes", "fm_interest", "bans", "clauses"})
    EXPECT_FALSE(alone.contains(key)) << key;
  EXPECT_EQ(alone["traits"], "plain");

  Result<Json> missing = get_player(fixture.commit().db(), "9");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), codes::NOT_FOUND);
  EXPECT_EQ(missing.error().text(), "That player is not in this snapshot");
}

TEST(PlayerCard, ValuesThatCannotBeReadAreNull) {
  SnapshotFixture fixture(":memory:");
  fixture.player(Row{{"uid", "1"}, {"personality_json", "{not json"}, {"attributes_json", "{}"}});
  fixture.player(Row{{"uid", "2"}, {"personality_json", PERSONALITY}, {"attributes_json", "{}"}});
  // This creates the row that the UPDATE below needs. The update then replaces the stored JSON
  // string with bare text that does not parse at all.
  fixture.meta("value_model", "not json");  // a JSON string holding text that is not JSON
  // SQLite reads 9e999 and -9e999 as infinities, which JSON cannot express, and X'0102' is a blob,
  // so all three become null. The FF byte in the name can never occur in UTF-8 and comes back as
  // the replacement character, with the rest of the name kept. The finite 6.5 passes through
  // unchanged.
  fixture.commit().db().exec(
      "UPDATE meta SET value = 'not json' WHERE key = 'value_model';"
      "UPDATE players SET wage = 9e999, rep_home = -9e999, nation = X'0102',"
      " name = CAST(X'416EFF6E61' AS TEXT), season_rating = 6.5 WHERE uid = '1'");
  const Json one = card_of(fixture, "1");
  EXPECT_EQ(one["personality"], nullptr);
  EXPECT_EQ(one["personality_label"], nullptr);
  EXPECT_EQ(one["media_handling"], nullptr);
  EXPECT_EQ(one["wage"], nullptr);
  EXPECT_EQ(one["rep_home"], nullptr);
  EXPECT_EQ(one["nation"], nullptr);
  EXPECT_EQ(one["name"], "An\xEF\xBF\xBDna");
  EXPECT_EQ(one["season_rating"], 6.5);
  EXPECT_EQ(one["value_model"], nullptr);
  const Json two = card_of(fixture, "2");
  // An empty object is readable, so it stays an object and does not become null. The derived label
  // and media handling are still null, although the personality itself is complete.
  EXPECT_EQ(two["attributes"], Json::object());
  EXPECT_EQ(two["personality_label"], nullptr);
  EXPECT_EQ(two["media_handling"], nullptr);
}

TEST(PlayerCard, MediaHandling) {
  personality::Traits woman;
  woman.female = true;
  woman.temperament = 2;
  woman.professionalism = 10;
  woman.controversy = 16;
  woman.sportsmanship = 6;
  woman.pressure = 10;
  woman.loyalty = 15;
  EXPECT_EQ(media_handling(woman), (std::vector<std::string_view>{"Outspoken"}));
  // Only the gender changes here, and the same six values now give three labels instead of one.
  // The vectors are compared element by element, so the order of the labels counts as well.
  woman.female = false;
  EXPECT_EQ(media_handling(woman),
            (std::vector<std::string_view>{"Short-tempered", "Outspoken", "Confrontational"}));

  personality::Traits man;
  man.temperament = 15;
  man.pressure = 16;
  man.professionalism = 16;
  man.sportsmanship = 14;
  man.controversy = 3;
  man.loyalty = 15;
  EXPECT_EQ(media_handling(man), (std::vector<std::string_view>{"Evasive", "Unflappable"}));

  personality::Traits calm;
  calm.temperament = 10;
  calm.pressure = 10;
  calm.professionalism = 14;
  calm.sportsmanship = 12;
  calm.controversy = 10;
  calm.loyalty = 15;
  EXPECT_EQ(media_handling(calm), (std::vector<std::string_view>{"Level-headed"}));

  // Lowering loyalty from 15 to 10 and temperament from 10 to 5 replaces the single label with
  // two.
  calm.loyalty = 10;
  calm.temperament = 5;
  EXPECT_EQ(media_handling(calm), (std::vector<std::string_view>{"Volatile", "Media-friendly"}));
  // Temperament and loyalty go back to their first values, so the change to Reserved comes from
  // professionalism rising from 14 to 15 and controversy falling from 10 to 5.
  calm.temperament = 10;
  calm.loyalty = 15;
  calm.professionalism = 15;
  calm.controversy = 5;
  EXPECT_EQ(media_handling(calm), (std::vector<std::string_view>{"Reserved"}));
}

// The result is the second date minus the first in days, so it turns negative when the dates are
// swapped. 2028 is a leap year, which makes 28 February to 1 March two days instead of one. Time
// or other text after the date does not count: 23:59 to the next date is still one day.
TEST(PlayerCard, DaysBetween) {
  EXPECT_EQ(days_between("2027-02-28", "2027-03-01"), 1);
  EXPECT_EQ(days_between("2028-02-28", "2028-03-01"), 2);
  EXPECT_EQ(days_between("2027-03-01", "2027-02-28"), -1);
  EXPECT_EQ(days_between("2027-03-01T23:59:00", "2027-03-02 x"), 1);
  EXPECT_EQ(days_between("2027-3-1-xx", "2027-03-02"), 1);  // pieces after the third ignored
  EXPECT_EQ(days_between("2027-01-32", "2027-02-01"), 0);   // out of range extrapolates
  EXPECT_EQ(days_between("2027-02-2", "2027-02-28"), std::nullopt);  // nine characters
  EXPECT_EQ(days_between("2027-02-28", "2027/02/28"), std::nullopt);
  // The doubled dash leaves an empty piece where the month should be.
  EXPECT_EQ(days_between("2027--2-28", "2027-02-28"), std::nullopt);
  EXPECT_EQ(days_between("20270228xx", "2027-02-28"), std::nullopt);
  // The two-byte character starts at the tenth byte, so a cut after ten bytes would fall in the
  // middle of it. The expected answer is no value.
  EXPECT_EQ(days_between("2027-02-2\xC3\xA9", "2027-02-28"), std::nullopt);  // cut character
}

TEST(PlayerCard, LoyaltyBonusStillDue) {
  struct Case {
    std::optional<std::string> game_date;
    qv::testing::Cell weekly;
    std::string contract_end;
    std::optional<int64_t> remaining;
  };
  // This is 2^62, the smallest amount whose double, 2^63, no longer fits in int64_t.
  const int64_t huge = std::numeric_limits<int64_t>::max() / 2 + 1;
  // The amount due is the weekly sum times the whole weeks left. From 10 to 24 January is 14 days,
  // so 2 × 500 = 1000; one day less is 13 days, which counts as one week and gives 500. A contract
  // that ends today or has ended, a missing game date, and a weekly sum that is null or not an
  // integer all give null.
  const Case cases[] = {
      {"2027-01-10", int64_t{500}, "2027-01-24", 1000},
      {"2027-01-10", int64_t{500}, "2027-01-23", 500},
      {"2027-01-10", int64_t{500}, "2027-01-10", std::nullopt},
      {"2027-01-10", int64_t{500}, "2026-12-01", std::nullopt},
      {std::nullopt, int64_t{500}, "2027-01-24", std::nullopt},
      {"2027-01-10", nullptr, "2027-01-24", std::nullopt},
      {"2027-01-10", 500.5, "2027-01-24", std::nullopt},
      {"2027-01-10", huge, "2027-01-24", std::nullopt},  // two weeks overflow
      {"2027-01-10", huge, "2027-01-17", huge},
  };
  for (const Case& c : cases) {
    SnapshotFixture fixture(":memory:");
    // Removes any game date already in the table, so the nullopt case really runs without one.
    fixture.commit().db().exec("DELETE FROM meta WHERE key = 'game_date'");
    if (c.game_date) fixture.meta("game_date", *c.game_date);
    fixture.player(
        Row{{"uid", "1"}, {"loyalty_weekly", c.weekly}, {"contract_end", c.contract_end}});
    const Json card = card_of(fixture, "1");
    EXPECT_EQ(card["loyalty_remaining"], c.remaining ? Json(*c.remaining) : Json(nullptr))
        << c.contract_end;
  }
}

TEST(PlayerCard, HomeGrownStatus) {
  struct Case {
    qv::testing::Cell nations, clubs, contract_club, club, contract_nation;
    Json expected;
  };
  // Only the integers count as nation ids; 12.5 and "x" are skipped, which leaves Spain and Wales
  // in trainedIn.
  const std::string both = "[765, 129, 12.5, \"x\"]";
  const Json spain_and_wales = Json::array({"Spain", "Wales"});
  // In the first case contract nation 765 is in the list, so the status is "nation" and Spain is
  // named. In the second, nation 1 is not in the list but contract club "44" is in the clubs, so
  // the status is "club". When neither column holds a usable list the whole value is null; one
  // readable list without a match gives "none".
  const Case cases[] = {
      {both,
       "[]",
       nullptr,
       nullptr,
       int64_t{765},
       {{"nation", "Spain"}, {"status", "nation"}, {"trainedIn", spain_and_wales}}},
      {both,
       R"(["44", 7])",
       "44",
       nullptr,
       int64_t{1},
       {{"nation", nullptr}, {"status", "club"}, {"trainedIn", spain_and_wales}}},
      {nullptr, nullptr, "44", nullptr, int64_t{765}, nullptr},
      {"not json", "{}", "44", nullptr, int64_t{765}, nullptr},
      {nullptr,
       R"(["44"])",
       nullptr,
       "9",
       nullptr,
       {{"nation", nullptr}, {"status", "none"}, {"trainedIn", Json::array()}}},
      // The contract club wins over the club; without it the club counts.
      {nullptr,
       R"(["9"])",
       "44",
       "9",
       nullptr,
       {{"nation", nullptr}, {"status", "none"}, {"trainedIn", Json::array()}}},
      {nullptr,
       R"(["9"])",
       nullptr,
       "9",
       nullptr,
       {{"nation", nullptr}, {"status", "club"}, {"trainedIn", Json::array()}}},
  };
  for (const Case& c : cases) {
    SnapshotFixture fixture(":memory:");
    // These two players supply the names for ids 765 and 129, since player 1 carries only the ids.
    fixture.player(Row{{"uid", "2"}, {"nation_id", 765}, {"nation", "Spain"}});
    fixture.player(Row{{"uid", "3"}, {"nation_id", 129}, {"nation", "Wales"}});
    fixture.player(Row{{"uid", "1"},
                       {"homegrown_nation_ids", c.nations},
                       {"homegrown_club_uids", c.clubs},
                       {"contract_club_uid", c.contract_club},
                       {"club_uid", c.club},
                       {"contract_nation_id", c.contract_nation}});
    const Json card = card_of(fixture, "1");
    // Comparing the dumped text makes the key order count too: nation, status, trainedIn.
    EXPECT_EQ(card["homegrown"].dump(), c.expected.dump());
  }
}

TEST(PlayerCard, ThroughTheCommand) {
  CommandHarness harness;
  plug_player_commands(harness.services());
  const std::filesystem::path file = harness.data_folder() / "card.sqlite";
  {
    // The block ends the fixture's life before add_snapshot hands the file to the harness.
    SnapshotFixture fixture(file);
    fixture.player(Row{{"uid", "5"}, {"age", 19}});
  }
  harness.add_snapshot(file);
  CommandOutcome found = harness.call("get_player", R"({"uid": "5"})");
  ASSERT_TRUE(found.ok()) << found;
  EXPECT_EQ(found.reply_json()["age"], 19);
  // Checked on the raw reply, because this shows that the byte order of the keys survives
  // serialization.
  EXPECT_TRUE(found.reply.starts_with(R"({"accomplished_positions":)")) << found.reply;
  // The uid is matched exactly as sent: the leading space is not trimmed, so player 5 is not
  // found.
  CommandOutcome missing = harness.call("get_player", R"({"uid": " 5"})");
  ASSERT_EQ(missing.kind, CommandOutcome::Kind::error) << missing;
  EXPECT_EQ(missing.error,
            (Json{{"code", "NOT_FOUND"}, {"message", "That player is not in this snapshot"}}));
}

// The page's example card, with its nested values stored as the import
// stores them, comes back key for key.
TEST(PlayerCard, RepliesLikeTheExampleKeyForKey) {
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  const std::optional<qv::testing::FixtureExample> example = fixtures->example("get_player");
  ASSERT_TRUE(example);
  const Json& card = example->reply;
  // A key absent from the example is stored as the text "null", not as an SQL NULL.
  const auto stored = [&](const char* key) { return card.value(key, Json()).dump(); };
  CommandHarness harness;
  plug_player_commands(harness.services());
  const std::filesystem::path file = harness.data_folder() / "example.sqlite";
  {
    SnapshotFixture fixture(file);
    fixture.player(Row{{"uid", card.value("uid", "2001")},
                       {"nation_id", 796},
                       {"nation", "Spain"},
                       {"contract_nation_id", 796},
                       {"homegrown_nation_ids", SnapshotFixture::homegrown_nations({796})},
                       {"homegrown_club_uids", SnapshotFixture::homegrown_clubs({})},
                       {"positions_json", stored("positions")},
                       {"attributes_json", stored("attributes")},
                       {"personality_json", stored("personality")}});
    // Must use the same uid as the players row, or the detail columns would come back null.
    fixture.player_details(Row{{"uid", card.value("uid", "2001")},
                               {"raw_attributes_json", stored("raw_attributes")},
                               {"traits_json", stored("traits")},
                               {"fm_interest_json", stored("fm_interest")},
                               {"bans_json", stored("bans")},
                               {"clauses_json", stored("clauses")}});
    fixture.value_model(1.02, 0.91);
  }
  harness.add_snapshot(file);
  CommandOutcome found = harness.call("get_player", example->args.dump());
  ASSERT_TRUE(found.ok()) << found;
  const Json reply = found.reply_json();
  EXPECT_EQ(qv::testing::key_differences(reply, card, "get_player"), std::vector<std::string>{});
  // These keys have to be filled as well as present. A missing key reads as null here and fails in
  // the same way.
  for (const char* key : {"homegrown", "value_model", "positions", "media_handling"})
    EXPECT_FALSE(reply.value(key, Json()).is_null()) << key;
}

}  // namespace
}  // namespace qv::host::query
