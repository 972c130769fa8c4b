/*
 * Sends ui_settings and set_ui_settings through a command harness as JSON text and checks both the
 * outcome and what it left behind. The fixture plugs the commands into the harness's services with
 * an icon setter that only records names, so a test can compare settings rows, snapshot files and
 * icon calls. Three outcomes are told apart: a plain text refusal while the arguments are decoded,
 * a coded error from the settings checks, and a reply.
 */
#include "host/catalog/ui_settings_commands.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "testing/command_harness.hpp"

namespace qv::host::catalog {
namespace {

using qv::testing::CommandHarness;
using qv::testing::CommandOutcome;

bool few_stats(std::string_view key) {
  return key == "goals" || key == "xa";
}

class UiSettingsCommandsTest : public ::testing::Test {
 protected:
  // Plugging has to come before the first call, since it puts the two commands in front of the
  // services' catalog.
  UiSettingsCommandsTest() {
    plug_commands(
        harness.services(),
        [this](AppHandle&, std::string_view icon) {
          // Shares the mutex with icons_seen, so the setter may run on another thread than the
          // test body.
          std::lock_guard<std::mutex> hold(mutex);
          icons.emplace_back(icon);
        },
        few_stats);
  }

  // The text is pasted in unparsed, so a case can send settings that are no object at all: "dark"
  // in quotes goes out as {"settings": "dark"}.
  CommandOutcome set(const std::string& settings) {
    return harness.call("set_ui_settings", "{\"settings\": " + settings + "}");
  }
  // Reads the stored row itself, because ui_settings would write a theme row as a side effect. An
  // empty result means the key has no row.
  std::optional<std::string> row(const std::string& key) {
    auto db = harness.state().catalog.lock();
    return *setting(*db, key);
  }
  std::vector<std::string> icons_seen() {
    std::lock_guard<std::mutex> hold(mutex);
    return icons;
  }
  bool in_snapshots(const std::string& id) {
    return std::filesystem::exists(harness.state().paths.snapshots / (id + ".sqlite"));
  }
  std::filesystem::path save_file(const std::string& name) {
    auto file = harness.data_folder() / name;
    qv::sqlite::Connection(file.string()).exec("CREATE TABLE meta (key TEXT, value TEXT)");
    return file;
  }

  CommandHarness harness;
  std::mutex mutex;
  std::vector<std::string> icons;
};

// Names three of the twenty settings. Later tests rely on the defaults it leaves in place, among
// them five snapshots kept and the icon gem.
constexpr const char* MINIMAL =
    R"({"theme": "light", "wonderkidMaxAge": 19, "wonderkidMinPa": 160})";

TEST_F(UiSettingsCommandsTest, ArgumentDecodingComesBeforeAnyCheck) {
  const std::string prefix = "invalid args `settings` for command `set_ui_settings`: ";
  struct Case {
    const char* settings;
    const char* reason;
  };
  const Case cases[] = {
      {R"({"wonderkidMaxAge": 21, "wonderkidMinPa": 150})", "missing field `theme`"},
      {R"({"theme": "dark", "wonderkidMaxAge": 21})", "missing field `wonderkidMinPa`"},
      {R"({"theme": "dark", "wonderkidMaxAge": 21, "wonderkidMinPa": 150, "colour": "red"})",
       "unknown field `colour`"},
      {R"({"theme": "dark", "wonderkidMaxAge": 21, "wonderkidMinPa": 150, "hideAbility": "on"})",
       "invalid type: string \"on\", expected a boolean"},
      {R"({"theme": "dark", "wonderkidMaxAge": -1, "wonderkidMinPa": 150})", "invalid value"},
      {R"({"theme": "dark", "wonderkidMaxAge": 21.5, "wonderkidMinPa": 150})", "invalid type"},
      {R"({"theme": null, "wonderkidMaxAge": 21, "wonderkidMinPa": 150})", "invalid type: null"},
      {R"({"theme": "dark", "wonderkidMaxAge": 21, "wonderkidMinPa": 150, "hiddenColumns": [1]})",
       "invalid type: integer `1`, expected a string"},
      {R"("dark")", "invalid type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    CommandOutcome out = set(c.settings);
    ASSERT_EQ(out.kind, CommandOutcome::Kind::text) << out;
    // With start position 0, rfind can match only at the very beginning, so this is a starts-with
    // test.
    EXPECT_EQ(out.text.rfind(prefix, 0), 0u) << out.text;
    EXPECT_NE(out.text.find(c.reason), std::string::npos) << out.text;
  }
  EXPECT_EQ(row("theme"), std::nullopt);  // nothing ran
  EXPECT_TRUE(icons_seen().empty());
}

TEST_F(UiSettingsCommandsTest, LeftOutKeysTakeTheirDefaultsAndARepeatedKeyItsLastValue) {
  CommandOutcome out = set(MINIMAL);
  ASSERT_TRUE(out.ok()) << out;
  EXPECT_EQ(out.reply, "null");
  // The rows are read directly to show that defaults for left-out keys are stored on writing, not
  // merely filled in by the reader.
  EXPECT_EQ(row("currency"), std::optional<std::string>("Same as FM"));
  EXPECT_EQ(row("app_icon"), std::optional<std::string>("gem"));
  EXPECT_EQ(row("snapshots_kept"), std::optional<std::string>("5"));
  EXPECT_EQ(row("check_for_updates"), std::optional<std::string>("on"));
  EXPECT_EQ(row("wonderkid_min_pa"), std::optional<std::string>("160"));

  out =
      set(R"({"theme": "light", "wonderkidMaxAge": 19, "wonderkidMinPa": 160, "theme": "system"})");
  ASSERT_TRUE(out.ok()) << out;
  EXPECT_EQ(row("theme"), std::optional<std::string>("system"));
}

TEST_F(UiSettingsCommandsTest, ReadingBackGivesEveryFieldAsWritten) {
  // Apart from hideHidden and scoutingChosen, each value differs from its default, so a field lost
  // on the way out or back would show up.
  const std::string sent =
      R"({"theme": "light", "wonderkidMaxAge": 18, "wonderkidMinPa": 170, "appIcon": "lens",)"
      R"( "snapshotsKept": 3, "defaultGender": "Female", "wagePeriod": "year",)"
      R"( "defaultSortField": "value", "defaultSortDirection": "asc", "recruitForMyClub": true,)"
      R"( "checkForUpdates": false, "showWelcome": false, "whatsNewSeen": "2.1.0",)"
      R"( "hiddenColumns": ["fee", "age"], "attributeColumns": ["pace"], "statColumns": ["xa"],)"
      R"( "currency": " Euro ", "hideAbility": true, "hideHidden": false, "scoutingChosen": false})";
  ASSERT_TRUE(set(sent).ok());
  CommandOutcome read = harness.call("ui_settings");
  ASSERT_TRUE(read.ok()) << read;
  Json expected = Json::parse(sent);
  expected["scoutingChosen"] = true;  // a hide flag is on
  EXPECT_EQ(read.reply_json(), expected);
  EXPECT_EQ(read.reply_json().dump(), expected.dump());  // key order too
}

TEST_F(UiSettingsCommandsTest, RefusalsAreCodedErrorsAndChangeNothing) {
  // The raw string keeps the backslash, so JSON decoding yields a real tab. The arguments are
  // therefore well formed, and the refusal comes from the currency check as a coded error instead
  // of a decoding text.
  CommandOutcome out =
      set(R"({"theme": "light", "wonderkidMaxAge": 19, "wonderkidMinPa": 160, "currency": "\t"})");
  ASSERT_EQ(out.kind, CommandOutcome::Kind::error) << out;
  EXPECT_EQ(out.error, (Json{{"code", "INVALID_SETTING"}, {"message", "Unknown currency"}}));
  EXPECT_EQ(row("currency"), std::nullopt);
  EXPECT_TRUE(icons_seen().empty());
}

TEST_F(UiSettingsCommandsTest, LoweringSnapshotsKeptDeletesThePrunedFilesButTheActive) {
  const auto career = save_file("career.fm");
  const auto other = save_file("other.fm");
  // Pruning counts per source save. With one kept, career.fm keeps newest by count and oldest
  // because it is active, and loses middle; the only snapshot of other.fm is its own newest and
  // stays.
  const std::string oldest = harness.add_snapshot(career, /*make_active=*/true);
  const std::string middle = harness.add_snapshot(career, false);
  const std::string newest = harness.add_snapshot(career, false);
  const std::string elsewhere = harness.add_snapshot(other, false);

  ASSERT_TRUE(set(MINIMAL).ok());  // five kept: nothing to prune
  for (const auto& id : {oldest, middle, newest, elsewhere}) EXPECT_TRUE(in_snapshots(id)) << id;

  const std::string keep_one =
      R"({"theme": "light", "wonderkidMaxAge": 19, "wonderkidMinPa": 160, "snapshotsKept": 1})";
  ASSERT_TRUE(set(keep_one).ok());
  EXPECT_TRUE(in_snapshots(oldest));  // active
  EXPECT_FALSE(in_snapshots(middle));
  EXPECT_TRUE(in_snapshots(newest));
  EXPECT_TRUE(in_snapshots(elsewhere));
  {
    // The inner block gives the catalog lock back before the next set, which needs it too.
    auto db = harness.state().catalog.lock();
    EXPECT_EQ(
        *snapshot_files(*db),
        (std::vector<std::string>{oldest + ".sqlite", newest + ".sqlite", elsewhere + ".sqlite"}));
  }

  ASSERT_TRUE(set(keep_one).ok());  // the same again deletes nothing
  for (const auto& id : {oldest, newest, elsewhere}) EXPECT_TRUE(in_snapshots(id)) << id;
}

TEST_F(UiSettingsCommandsTest, TheIconFollowsEverySuccessfulCall) {
  ASSERT_TRUE(
      set(R"({"theme": "dark", "wonderkidMaxAge": 21, "wonderkidMinPa": 150, "appIcon": "lens"})")
          .ok());
  // MINIMAL names no icon, so the default gem reaches the setter and undoes lens.
  ASSERT_TRUE(set(MINIMAL).ok());
  ASSERT_TRUE(
      set(R"({"theme": "dark", "wonderkidMaxAge": 21, "wonderkidMinPa": 150, "appIcon": "lens"})")
          .ok());
  EXPECT_EQ(icons_seen(), (std::vector<std::string>{"lens", "gem", "lens"}));
}

TEST_F(UiSettingsCommandsTest, UiSettingsOnAFreshCatalog) {
  CommandOutcome out = harness.call("ui_settings");
  ASSERT_TRUE(out.ok()) << out;
  EXPECT_EQ(out.reply_json()["theme"], "dark");
  EXPECT_EQ(out.reply_json().size(), 20u);
  // Reading is not free of writes: the theme chosen for a fresh catalog is stored by the same
  // call.
  EXPECT_EQ(row("theme"), std::optional<std::string>("dark"));
}

}  // namespace
}  // namespace qv::host::catalog
