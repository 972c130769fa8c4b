/*
 * Checks the outlook model from its parts up to the command. The first tests feed hand-built dates
 * and inputs to context and estimate. The fixture class then puts the same few players both in a
 * snapshot file behind the command harness and in in-memory databases for the pass, so the two
 * results can be compared. The last tests write badly typed columns and odd JSON to separate an
 * error, which fails the pass, from a value that merely counts as absent.
 */
#include "host/models/outlook.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/models/outlook_commands.hpp"
#include "testing/command_fixtures.hpp"
#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::outlook {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Reads the context of a database whose only variable is the game date. The delete comes first so
// that nullopt really means no game_date row, whatever the fixture wrote by itself.
OutlookContext context_at(std::optional<std::string> game_date) {
  SnapshotFixture fixture(":memory:");
  fixture.commit().db().exec("DELETE FROM meta WHERE key = 'game_date'");
  if (game_date) fixture.meta("game_date", *game_date);
  Result<OutlookContext> ctx = context(fixture.commit().db());
  EXPECT_TRUE(ctx) << ctx.error().text();
  return ctx ? *ctx : OutlookContext{};
}

// Progress is whole months since July plus days past the first as thirtieths of a month, over 12.
// 16 January is 6 months and 15 days in: 6.5 / 12, about 0.54. A date without a day, such as
// 2026-09, adds no days and gives 2 / 12.
TEST(OutlookContext, TheSeasonIsCountedFromTheFirstOfJuly) {
  EXPECT_DOUBLE_EQ(context_at("2026-07-01").season_progress, 0.0);
  EXPECT_DOUBLE_EQ(context_at("2027-06-30").season_progress, (11 + 29.0 / 30) / 12);
  EXPECT_DOUBLE_EQ(context_at("2026-01-16").season_progress, (6 + 15.0 / 30) / 12);
  EXPECT_DOUBLE_EQ(context_at(std::nullopt).season_progress, 0.5);
  // An unreadable month or day counts as 0.
  EXPECT_DOUBLE_EQ(context_at("2026-xx-16").season_progress, (15.0 / 30) / 12);
  EXPECT_DOUBLE_EQ(context_at("2026-09").season_progress, 2.0 / 12);
  EXPECT_FALSE(context_at("2026-07-01").minutes_known);
}

// A covered player with a gap of 50 between ca and pa. Everything else keeps the struct's
// defaults, so no trait, facility or minutes are known until a test sets them.
OutlookInputs young(int64_t age = 20, int64_t ca = 100, int64_t pa = 150) {
  OutlookInputs in;
  in.age = age;
  in.ca = ca;
  in.pa = pa;
  return in;
}

// With a multiplier of 1 the middle estimate follows the rates alone. At age 20 the rate is 0.20,
// so 100 gains 0.20 * 50 and reaches 110. The later years at 0.17, 0.13 and 0.10 shrink the gap
// from 40 to about 26, which puts the estimate at 24 near 124.
TEST(OutlookEstimate, WithoutInputsEveryFactorIsUnknownAndTheRatesAloneCount) {
  const std::optional<Outlook> out = estimate(young());
  ASSERT_TRUE(out);
  for (const Factor& f : out->factors) {
    EXPECT_EQ(f.effect, "unknown") << f.name;
    EXPECT_EQ(f.multiplier, 1.0) << f.name;
  }
  EXPECT_EQ(out->factors[0].detail, "Not in the save");
  EXPECT_EQ(out->factors[1].detail, "Not in the save for this club");
  EXPECT_EQ(out->factors[2].detail, "No season stats in this save yet");
  EXPECT_EQ(out->next_year, (Range{108, 110, 113}));
  EXPECT_EQ(out->multiplier, 1.0);
  EXPECT_EQ(out->peak_age, 24);
  EXPECT_LE(out->at_peak_age.high, 150);
  EXPECT_GT(out->at_peak_age.mid, out->next_year.mid);

  // At 23 both projections cover the one year to 24.
  const std::optional<Outlook> at23 = estimate(young(23));
  ASSERT_TRUE(at23);
  EXPECT_EQ(at23->next_year, at23->at_peak_age);
  // One input just past each limit: too old, too young, and no gap left. Age 10, checked below, is
  // the youngest still covered.
  for (const OutlookInputs& outside : {young(24), young(9), young(20, 150, 150)})
    EXPECT_FALSE(estimate(outside)) << outside.age;
  EXPECT_TRUE(estimate(young(10)));
}

// Each rating from 1 to 20 is mapped linearly to a multiplier. The traits average 14.83, giving
// about 1.114, and facilities of 10 give about 0.992. Their product 1.105 is reported as 1.11.
// Playing time stays out of the expected product because its neutral multiplier is 1.
TEST(OutlookEstimate, FactorsFromPersonalityFacilitiesAndPlayingTime) {
  OutlookInputs in = young();
  in.professionalism = 14.5;  // enters the mean with its fraction
  in.determination = 15;
  in.ambition = 15;
  in.training_facilities = 10;
  in.club_name = "Westford Town";
  in.minutes_known = true;
  in.season_minutes = 980;
  in.season_progress = 1.0;
  const std::optional<Outlook> out = estimate(in);
  ASSERT_TRUE(out);
  const auto& [personality, training, playing] = out->factors;
  EXPECT_EQ(personality.name, "Personality");
  // The text shows 14.5 rounded to 15, while the multiplier below is computed from the unrounded
  // value.
  EXPECT_EQ(personality.detail, "Professionalism 15, Determination 15, Ambition 15");
  EXPECT_DOUBLE_EQ(personality.multiplier, 0.75 + 0.5 * ((14.5 + 30) / 3 - 1) / 19);
  EXPECT_EQ(personality.effect, "helps");
  EXPECT_EQ(training.detail, "10/20 at Westford Town");
  EXPECT_DOUBLE_EQ(training.multiplier, 0.85 + 0.3 * 9 / 19);
  EXPECT_EQ(training.effect, "neutral");
  EXPECT_EQ(playing.detail, "Some: 980 club minutes this season");
  EXPECT_EQ(playing.effect, "neutral");
  const double total = personality.multiplier * training.multiplier;
  EXPECT_DOUBLE_EQ(out->multiplier, std::round(total * 100) / 100);

  // Only what is present is listed; a club without a name shows the rating.
  in.professionalism.reset();
  in.ambition.reset();
  in.determination = 3;
  in.club_name.reset();
  in.training_facilities = 1;
  const std::optional<Outlook> low = estimate(in);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->factors[0].detail, "Determination 3");
  EXPECT_EQ(low->factors[0].effect, "holds back");
  EXPECT_EQ(low->factors[1].detail, "1/20");
  // A rating of 1 is the bottom of the scale, so only the base of 0.85 is left.
  EXPECT_DOUBLE_EQ(low->factors[1].multiplier, 0.85);
}

// Minutes are judged against how much of the season has passed, and a lack of them weighs less on
// the youngest. With 0 minutes the multiplier is 0.85 at 19, 0.92 at 18 and 1.0 at 17, where the
// text also calls it normal.
TEST(OutlookEstimate, PlayingTimeByShareOfTheSeasonAndAge) {
  struct Case {
    int64_t age;
    double minutes, progress;
    std::string detail;
    double multiplier;
  };
  const Case cases[] = {
      // Early July counts as a tenth of the season: 300 minutes are regular.
      {20, 300, 0.0, "Regular: 300 club minutes this season", 1.15},
      {20, 1500, 1.0, "Regular: 1500 club minutes this season", 1.15},
      {20, 600, 1.0, "Some: 600 club minutes this season", 1.0},
      {19, 0, 0.5, "Little: 0 club minutes this season", 0.85},
      {18, 0, 0.5, "Little: 0 club minutes this season", 0.92},
      {17, 0, 0.5, "Little, normal at this age: 0 club minutes this season", 1.0},
  };
  for (const Case& c : cases) {
    OutlookInputs in = young(c.age);
    in.minutes_known = true;
    in.season_minutes = c.minutes;
    in.season_progress = c.progress;
    const std::optional<Outlook> out = estimate(in);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->factors[2].detail, c.detail);
    EXPECT_EQ(out->factors[2].multiplier, c.multiplier) << c.detail;
  }
}

// The command and the pass on one hand-made snapshot.
class OutlookCommandTest : public ::testing::Test {
 protected:
  // The order of insertion fixes the rowids: plain is 1, last is 6 and club is 7, which the pass
  // test expects by number. Add new players at the end, or those numbers shift. Only club has
  // traits and a club, and nobody has season minutes, so playing time is unknown for all of them.
  void add(SnapshotFixture& fixture) {
    fixture.club(Row{{"uid", "10"}, {"name", "Westford Town"}, {"training_facilities", 14}});
    fixture.player(Row{{"uid", "plain"}, {"age", 20}, {"ca", 100}, {"pa", 150}});
    fixture.player(Row{{"uid", "old"}, {"age", 24}, {"ca", 100}, {"pa", 150}});
    fixture.player(Row{{"uid", "child"}, {"age", 9}, {"ca", 40}, {"pa", 150}});
    fixture.player(Row{{"uid", "full"}, {"age", 19}, {"ca", 150}, {"pa", 150}});
    fixture.player(Row{{"uid", "no-pa"}, {"age", 19}, {"ca", 100}});
    fixture.player(Row{{"uid", "last"}, {"age", 23}, {"ca", 120}, {"pa", 140}});
    fixture.player(Row{{"uid", "club"},
                       {"age", 17},
                       {"ca", 90},
                       {"pa", 160},
                       {"club_uid", "10"},
                       {"personality_json", R"({"professionalism": 16, "ambition": 12})"},
                       {"attributes_json", R"({"determination": 14})"}});
  }

  // The inner scope destroys the fixture, and with it its hold on the file, before the harness is
  // given the snapshot.
  OutlookCommandTest() {
    outlook::plug_commands(harness.services());
    const std::filesystem::path file = harness.data_folder() / "outlook.sqlite";
    {
      SnapshotFixture fixture(file);
      add(fixture);
    }
    harness.add_snapshot(file);
  }

  CommandOutcome call(const std::string& uid) {
    return harness.call("player_outlook", Json{{"uid", uid}}.dump());
  }

  CommandHarness harness;
};

// The plain reply is compared as text, so the order of the keys and the form of the numbers (1.0,
// not 1) are part of the contract.
TEST_F(OutlookCommandTest, RepliesWithTheOutlookKeyForKey) {
  CommandOutcome plain = call("plain");
  ASSERT_TRUE(plain.ok()) << plain;
  EXPECT_EQ(plain.reply,
            R"({"age":20,"ca":100,"pa":150,"nextYear":{"low":108,"mid":110,"high":113},)"
            R"("atPeakAge":{"low":119,"mid":124,"high":128},"peakAge":24,"factors":[)"
            R"({"name":"Personality","detail":"Not in the save","effect":"unknown",)"
            R"("multiplier":1.0},{"name":"Training facilities",)"
            R"("detail":"Not in the save for this club","effect":"unknown","multiplier":1.0},)"
            R"({"name":"Playing time","detail":"No season stats in this save yet",)"
            R"("effect":"unknown","multiplier":1.0}],"multiplier":1.0})");

  // This player's three traits come from two columns: professionalism and ambition from
  // personality_json, determination from attributes_json.
  CommandOutcome club = call("club");
  ASSERT_TRUE(club.ok()) << club;
  const Json factors = club.reply_json()["factors"];
  EXPECT_EQ(factors[0]["detail"], "Professionalism 16, Determination 14, Ambition 12");
  EXPECT_EQ(factors[1]["detail"], "14/20 at Westford Town");

  // The page's example follows the reply key for key.
  auto fixtures =
      qv::testing::ipc_folder_fixtures(std::filesystem::path(QV_SOURCE_DIR) / "testing" / "ipc");
  // Both replies are held against the example, since one has every factor unknown and the other
  // has real traits and a rated club.
  const std::optional<qv::testing::FixtureExample> example = fixtures->example("player_outlook");
  ASSERT_TRUE(example);
  for (const CommandOutcome* reply : {&plain, &club})
    EXPECT_EQ(qv::testing::key_differences(reply->reply_json(), example->reply, "player_outlook"),
              std::vector<std::string>{});

  // One uid for each reason to have no outlook: above the age limit, below it, ca equal to pa, a
  // NULL pa, and no such row. All are successful calls with a null reply, not errors.
  for (const char* uid : {"old", "child", "full", "no-pa", "nobody"}) {
    CommandOutcome none = call(uid);
    ASSERT_TRUE(none.ok()) << uid << ": " << none;
    EXPECT_EQ(none.reply, "null") << uid;
  }
}

// The pass runs on an in-memory copy of the players that the harness serves from its file, so each
// pair can be checked against the command's reply. For last, at 23 with a gap of 20 and no known
// factors, the middle is 120 + 0.10 * 20 = 122.
TEST_F(OutlookCommandTest, ThePassGivesTheCommandsMiddleEstimateAtPeakAgeInRowidOrder) {
  SnapshotFixture fixture(":memory:");
  add(fixture);
  Result<Pairs> pairs = compute(fixture.commit().db());
  ASSERT_TRUE(pairs) << pairs.error().text();
  ASSERT_EQ(pairs->size(), 3u);  // plain, last, club
  EXPECT_EQ((*pairs)[0].first, 1);
  EXPECT_EQ((*pairs)[1].first, 6);
  EXPECT_EQ((*pairs)[2].first, 7);
  const char* uids[] = {"plain", "last", "club"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(call(uids[i]).reply_json()["atPeakAge"]["mid"], (*pairs)[i].second) << uids[i];
}

// Minutes are known as soon as one player has some, even a 30-year-old the model does not cover.
// From then on a NULL of one's own counts as 0 minutes instead of as unknown. The test calls
// inputs and estimate directly because the harness's snapshot has no minutes at all.
TEST_F(OutlookCommandTest, NoMinutesOfTheirOwnWhileOthersHaveSomeIsLittlePlayingTime) {
  SnapshotFixture fixture(":memory:");
  add(fixture);
  fixture.player(Row{{"uid", "minutes"}, {"age", 30}, {"season_minutes", 2000}});
  qv::sqlite::Connection& db = fixture.commit().db();
  Result<OutlookContext> ctx = context(db);
  ASSERT_TRUE(ctx && ctx->minutes_known);
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "Little: 0 club minutes this season"},
      {"club", "Little, normal at this age: 0 club minutes this season"}};
  for (const auto& [uid, detail] : cases) {
    // OUTLOOK_SELECT has no WHERE of its own, so the condition can simply be appended. The
    // statement must stand on a row before inputs reads it.
    qv::sqlite::Statement row = db.prepare(std::string(OUTLOOK_SELECT) + " WHERE p.uid = ?1");
    row.bind(1, uid);
    ASSERT_TRUE(row.step());
    Result<std::optional<OutlookInputs>> in = inputs(row, ctx->minutes_known, ctx->season_progress);
    ASSERT_TRUE(in && *in) << uid;
    const std::optional<Outlook> out = estimate(**in);
    ASSERT_TRUE(out) << uid;
    EXPECT_EQ(out->factors[2].detail, detail);
  }
}

// A wrong type must fail the whole pass with DATABASE and not just drop the player. SQLite
// converts a value to the column's affinity where it can, so the values are chosen to survive
// that.
TEST_F(OutlookCommandTest, AColumnOfTheWrongTypeFailsThePassAndTheCommand) {
  // Values the columns' affinities would not leave as they are.
  for (const char* value : {"'lots'", "12.5", "X'3132'"}) {
    for (const char* column : {"season_minutes", "personality_json"}) {
      // A text column turns 12.5 into text and keeps 'lots' as it is, both of the right type. Only
      // the blob stays wrong in personality_json.
      if (std::string_view(column) != "season_minutes" && std::string_view(value) != "X'3132'")
        continue;
      SnapshotFixture fixture(":memory:");
      add(fixture);
      // The player must lie within the pass's age limit and have ca below pa, or the pass would
      // not read the bad column.
      fixture.player(Row{{"uid", "bad"}, {"age", 18}, {"ca", 80}, {"pa", 120}});
      fixture.commit().db().exec(
          fmt::format("UPDATE players SET {} = {} WHERE uid = 'bad'", column, value));
      Result<Pairs> pairs = compute(fixture.commit().db());
      ASSERT_FALSE(pairs) << column << " " << value;
      EXPECT_EQ(pairs.error().code(), codes::DATABASE);
    }
  }
  // The same rule holds for a column joined in from clubs: a training_facilities of text fails the
  // pass too.
  SnapshotFixture fixture(":memory:");
  fixture.club(Row{{"uid", "10"}, {"name", "Westford Town"}, {"training_facilities", "good"}});
  fixture.player(Row{{"age", 18}, {"ca", 80}, {"pa", 120}, {"club_uid", "10"}});
  EXPECT_FALSE(compute(fixture.commit().db()));
}

// Only a number directly in the top-level object counts. Of duplicate keys the last one decides,
// even when it is null, and an escaped key equals its plain spelling. Text that is not valid JSON
// as a whole (cut short, a trailing comma, a leading zero, extra characters) yields no value,
// although the number itself could be read. None of these cases is an error: inputs still returns
// the player.
TEST(OutlookInputs, JsonNumbersCountWhateverTheirFormAndAnythingElseIsAbsent) {
  struct Case {
    const char* personality;
    std::optional<double> professionalism;
  };
  const Case cases[] = {
      {R"({"professionalism": 14.5})", 14.5},
      {R"({"professionalism": 15})", 15.0},
      {R"({"professionalism": 1e1})", 10.0},
      {R"({"professionalism": "15"})", std::nullopt},
      {R"({"professionalism": 15, "professionalism": null})", std::nullopt},
      {R"({"professionalism": null, "professionalism": 12})", 12.0},
      {R"({"other": {"professionalism": 15}})", std::nullopt},
      {R"([{"professionalism": 15}])", std::nullopt},
      {R"({"professionalism": 15)", std::nullopt},
      {R"({"professionalism": 15} x)", std::nullopt},
      {" {\"professionalism\" :\t15 }\n", 15.0},
      {R"({"profession\u0061lism": 13})", 13.0},
      {R"({"professionalism": -0.5e1})", -5.0},
      {R"({"professionalism": 12345678901234567890123})", 12345678901234567890123.0},
      {R"({"professionalism": 015})", std::nullopt},
      {R"({"professionalism": 15,})", std::nullopt},
      {R"({"professionalism": [15]})", std::nullopt},
      {R"({"name": "Jo\u00e3o", "professionalism": 11})", 11.0},
  };
  for (const Case& c : cases) {
    SnapshotFixture fixture(":memory:");
    fixture.player(Row{{"age", 18}, {"ca", 80}, {"pa", 120}, {"personality_json", c.personality}});
    // No WHERE is needed, as the database holds this one player.
    qv::sqlite::Statement row = fixture.commit().db().prepare(std::string(OUTLOOK_SELECT));
    ASSERT_TRUE(row.step());
    Result<std::optional<OutlookInputs>> in = inputs(row, false, 0.5);
    ASSERT_TRUE(in && *in) << c.personality;
    EXPECT_EQ((*in)->professionalism, c.professionalism) << c.personality;
  }
}

}  // namespace
}  // namespace qv::host::outlook
