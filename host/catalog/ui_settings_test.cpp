/*
 * Tests the reader, the checks and the writer of the settings record directly on a temporary
 * catalog database, with no command layer between. Some tests put raw text in the settings table
 * and read the record back; others change an accepted record and try to write it. The two
 * directions follow different rules: the reader replaces text it cannot use with a default, while
 * the writer refuses the whole record at the first failed check. Both take a lookup that decides
 * which stat columns are known.
 */
#include "host/catalog/ui_settings.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/test_support.hpp"

namespace qv::host::catalog {
namespace {

using Json = nlohmann::ordered_json;
using qv::sqlite::Connection;
using test::open_ok;
using test::scalar;
using test::TempDir;

// A stand-in for the statistics' keys.
bool few_stats(std::string_view key) {
  // The key shots is absent, and the list and refusal tests use it as their unknown stat column.
  return key == "goals" || key == "xa" || key == "saves";
}

class UiSettingsStore : public ::testing::Test {
 protected:
  UiSettingsStore() : db(open_ok(dir / "catalog.sqlite")) {}

  // Throws when the read fails, so the test ends with the error's own text and no empty result is
  // dereferenced.
  UiSettings read() {
    auto settings = ui_settings(db, few_stats);
    if (!settings) throw std::runtime_error(settings.error().text());
    return std::move(*settings);
  }
  // Stores one row without the checks of set_ui_settings, which is how tests plant values the
  // writer would refuse. A failed ASSERT here leaves only this helper, not the calling test.
  void put(const std::string& key, const std::string& value) {
    ASSERT_TRUE(set_setting(db, key, value));
  }
  std::optional<std::string> row(const std::string& key) { return *setting(db, key); }
  int64_t settings_rows() { return scalar(db, "SELECT count(*) FROM settings"); }
  // Adds only the catalog row, no a.sqlite file; a row is enough to make the reader choose system
  // as the first theme.
  void add_snapshot() {
    db.exec(
        "INSERT INTO snapshots (id, file, source_name, source_sha256, source_size)"
        " VALUES ('a', 'a.sqlite', 'a.fm', 'h', 1)");
  }

  // A record every check accepts.
  static UiSettings valid() {
    UiSettings s;
    s.theme = "light";
    return s;
  }

  // Declared before db because members are built in this order: the folder must exist when the
  // database is opened, and it outlives the connection on the way down.
  TempDir dir;
  Connection db;
};

TEST_F(UiSettingsStore, AnEmptyCatalogReadsDarkWithEveryDefault) {
  // Comparing the dumped text fixes the key order and the JSON types as well as the values.
  EXPECT_EQ(to_json(read()).dump(),
            R"({"theme":"dark","wonderkidMaxAge":21,"wonderkidMinPa":150,"appIcon":"gem",)"
            R"("snapshotsKept":5,"defaultGender":"Male","wagePeriod":"week",)"
            R"("defaultSortField":"ca","defaultSortDirection":"desc","recruitForMyClub":false,)"
            R"("checkForUpdates":true,"showWelcome":true,"whatsNewSeen":"","hiddenColumns":[],)"
            R"("attributeColumns":[],"statColumns":[],"currency":"Same as FM",)"
            R"("hideAbility":false,"hideHidden":false,"scoutingChosen":false})");
  // The reader stores the theme it chose, so the next read finds a valid row and has nothing left
  // to choose.
  EXPECT_EQ(row("theme"), std::optional<std::string>("dark"));
}

TEST_F(UiSettingsStore, ACatalogWithSnapshotsFollowsTheDesktop) {
  add_snapshot();
  EXPECT_EQ(read().theme, "system");
  EXPECT_EQ(row("theme"), std::optional<std::string>("system"));
}

TEST_F(UiSettingsStore, AThemeOutsideTheSetIsReplacedAndRewritten) {
  put("theme", "Dark");
  EXPECT_EQ(read().theme, "dark");
  EXPECT_EQ(row("theme"), std::optional<std::string>("dark"));
  // The snapshot is added after light is stored: if the theme were chosen afresh, the read would
  // now give system.
  put("theme", "light");
  add_snapshot();
  EXPECT_EQ(read().theme, "light");  // a valid theme stays
}

TEST_F(UiSettingsStore, NumbersReadStrictlyAndSnapshotsKeptIsClamped) {
  // Two steps are at work. The whole text must be an unsigned 32-bit number, with a leading plus
  // allowed, or the default 5 is used; then the number is clamped to 1 to 10. So 4294967295 still
  // parses and becomes 10, while 4294967296 overflows and becomes 5, and 0 becomes 1 while -3
  // becomes 5.
  const std::pair<const char*, uint32_t> kept[] = {
      {"0", 1}, {"25", 10}, {"+7", 7}, {"abc", 5}, {" 5", 5},          {"-3", 5},
      {"+", 5}, {"", 5},    {"5 ", 5}, {"007", 7}, {"4294967295", 10}, {"4294967296", 5},
  };
  for (const auto& [text, value] : kept) {
    put("snapshots_kept", text);
    EXPECT_EQ(read().snapshots_kept, value) << '"' << text << '"';
    // snapshots_kept reads the row by itself, so it has to agree with the full reader on each
    // text.
    EXPECT_EQ(snapshots_kept(db), value) << '"' << text << '"';
  }
  put("wonderkid_max_age", "99");
  put("wonderkid_min_pa", "+0");
  EXPECT_EQ(read().wonderkid_max_age, 99u);  // reading applies no range
  EXPECT_EQ(read().wonderkid_min_pa, 0u);
  // A fraction is not cut down to 1; it fails to parse and gives the default 150.
  put("wonderkid_min_pa", "1.5");
  EXPECT_EQ(read().wonderkid_min_pa, 150u);
}

TEST_F(UiSettingsStore, SnapshotsKeptIsFiveWhenTheSettingsCannotBeRead) {
  // A new in-memory database has no settings table, so the query itself fails, and the caller
  // still gets a usable number.
  Connection broken(":memory:");
  EXPECT_EQ(snapshots_kept(broken), 5u);
}

TEST_F(UiSettingsStore, ValueSetsFlagsAndTexts) {
  put("app_icon", "lens");
  put("default_gender", "female");
  put("wage_period", "month");
  put("default_sort_field", "contractEnd");
  put("default_sort_direction", "DESC");
  put("currency", "\tEuro");
  // A flag text other than exactly on or off gives that flag's default: yes reads as false here,
  // and OFF below reads as true because show_welcome defaults to true.
  put("recruit_for_my_club", "yes");
  put("check_for_updates", "off");
  put("show_welcome", "OFF");
  put("whats_new_seen", "1.4.0");
  UiSettings s = read();
  EXPECT_EQ(s.app_icon, "lens");
  EXPECT_EQ(s.default_gender, "Male");
  EXPECT_EQ(s.wage_period, "month");
  EXPECT_EQ(s.default_sort_field, "contractEnd");
  EXPECT_EQ(s.default_sort_direction, "desc");
  EXPECT_EQ(s.currency, "Same as FM");
  EXPECT_FALSE(s.recruit_for_my_club);
  EXPECT_FALSE(s.check_for_updates);
  EXPECT_TRUE(s.show_welcome);
  EXPECT_EQ(s.whats_new_seen, "1.4.0");

  // Outer spaces survive reading, whereas the tab in the earlier value made the whole text fall
  // back to the default.
  put("currency", " Euro ");
  EXPECT_EQ(read().currency, " Euro ");
}

TEST_F(UiSettingsStore, ScoutingChosenFollowsTheHideFlags) {
  EXPECT_FALSE(read().scouting_chosen);
  put("hide_hidden", "on");
  EXPECT_TRUE(read().scouting_chosen);
  // Switched off again so that the next step shows hide_ability to be enough alone; the last step
  // does the same for the setting's own row.
  put("hide_hidden", "off");
  put("hide_ability", "on");
  EXPECT_TRUE(read().scouting_chosen);
  put("hide_ability", "off");
  put("scouting_chosen", "on");
  EXPECT_TRUE(read().scouting_chosen);
}

TEST_F(UiSettingsStore, ListsKeepTheKnownPiecesInStoredOrder) {
  // Pieces are split at commas and compared exactly, without trimming or case folding: the empty
  // piece, " age" with its space and Wage are dropped, and the second ca is kept.
  put("hidden_columns", "ca,,pa, age,Wage,ca");
  put("attribute_columns", "pace,Flair,work_rate,,pace");
  put("stat_columns", "goals,shots,xa");
  UiSettings s = read();
  EXPECT_EQ(s.hidden_columns, (std::vector<std::string>{"ca", "pa", "ca"}));
  EXPECT_EQ(s.attribute_columns, (std::vector<std::string>{"pace", "work_rate", "pace"}));
  EXPECT_EQ(s.stat_columns, (std::vector<std::string>{"goals", "xa"}));
  // Without the statistics, stored stat columns read as none.
  EXPECT_TRUE(ui_settings(db)->stat_columns.empty());
}

TEST_F(UiSettingsStore, EveryRefusalInCheckOrderWritesNothing) {
  // Every field broken at once; fixing them one by one walks the checks.
  UiSettings s = valid();
  // The joint checks are broken in one half only: the age but not the PA, the wages but not the
  // gender, the direction but not the field. The next two tests break the other halves.
  s.theme = "Dark";
  s.wonderkid_max_age = 31;
  s.app_icon = "star";
  s.snapshots_kept = 0;
  s.wage_period = "day";
  s.default_sort_direction = "up";
  s.hidden_columns = {"age", "name"};
  s.attribute_columns = {"pace", "speed"};
  s.stat_columns = {"goals", "shots"};
  s.currency = "";
  // One character over the limit of 40.
  s.whats_new_seen = std::string(41, '1');

  const UiSettings fixed = valid();
  struct Step {
    const char* message;
    std::function<void(UiSettings&)> fix;
  };
  // The order of this table is the order of the checks. Each fix repairs only what its message
  // complains about, so the next refusal must come from the next check; a new check needs both a
  // broken field above and a step at its place here.
  const std::vector<Step> steps = {
      {"Appearance must be system, light or dark", [&](UiSettings& x) { x.theme = fixed.theme; }},
      {"Wonderkid age must be 14 to 30 and PA 1 to 200",
       [&](UiSettings& x) { x.wonderkid_max_age = fixed.wonderkid_max_age; }},
      {"App icon must be gem or lens", [&](UiSettings& x) { x.app_icon = fixed.app_icon; }},
      {"Snapshots kept must be 1 to 10",
       [&](UiSettings& x) { x.snapshots_kept = fixed.snapshots_kept; }},
      {"Default football must be Male or Female and wages week, month or year",
       [&](UiSettings& x) { x.wage_period = fixed.wage_period; }},
      {"Unknown default sort",
       [&](UiSettings& x) { x.default_sort_direction = fixed.default_sort_direction; }},
      {"Column name cannot be hidden", [&](UiSettings& x) { x.hidden_columns = {"age"}; }},
      {"Unknown attribute column speed", [&](UiSettings& x) { x.attribute_columns = {"pace"}; }},
      {"Unknown stat column shots", [&](UiSettings& x) { x.stat_columns = {"goals"}; }},
      {"Unknown currency", [&](UiSettings& x) { x.currency = fixed.currency; }},
      {"Unknown version", [&](UiSettings& x) { x.whats_new_seen = fixed.whats_new_seen; }},
  };
  const int64_t rows_before = settings_rows();
  // On the first pass all fields above are still broken and the theme is reported; once it is
  // repaired, the second pass reports the age. After the eleventh fix the record is accepted.
  for (const Step& step : steps) {
    auto refused = set_ui_settings(db, s, few_stats);
    ASSERT_FALSE(refused) << step.message;
    EXPECT_EQ(refused.error().code(), "INVALID_SETTING");
    EXPECT_EQ(refused.error().text(), step.message);
    EXPECT_EQ(settings_rows(), rows_before) << step.message;
    step.fix(s);
  }
  EXPECT_TRUE(set_ui_settings(db, s, few_stats));
}

TEST_F(UiSettingsStore, OtherHalvesOfTheJointChecks) {
  // A null message marks a change that must be accepted.
  const std::vector<std::pair<std::function<void(UiSettings&)>, const char*>> cases = {
      {[](UiSettings& s) { s.default_gender = "male"; },
       "Default football must be Male or Female and wages week, month or year"},
      {[](UiSettings& s) { s.default_sort_field = "Name"; }, "Unknown default sort"},
      {[](UiSettings& s) { s.stat_columns = {"goals"}; }, nullptr},
  };
  for (const auto& [change, message] : cases) {
    UiSettings s = valid();
    change(s);
    auto result = set_ui_settings(db, s, few_stats);
    if (message) {
      // The error is asked for only after a refusal; a record accepted by mistake gives an empty
      // text, which matches no message.
      EXPECT_EQ(result ? "" : result.error().text(), message);
    } else {
      EXPECT_TRUE(result);
    }
  }
  // Without the statistics' keys any stat column is refused.
  UiSettings s = valid();
  s.stat_columns = {"goals"};
  EXPECT_EQ(set_ui_settings(db, s).error().text(), "Unknown stat column goals");
}

TEST_F(UiSettingsStore, WonderkidBounds) {
  // Both ranges include their ends: 14 and 30 for the age, 1 and 200 for the PA. Each refused row
  // steps one past a single end and keeps the other number valid, so only that bound can be the
  // cause.
  const struct {
    uint32_t age, pa;
    bool accepted;
  } cases[] = {{14, 200, true},  {30, 1, true},    {13, 150, false},
               {21, 201, false}, {31, 150, false}, {21, 0, false}};
  for (const auto& c : cases) {
    UiSettings s = valid();
    s.wonderkid_max_age = c.age;
    s.wonderkid_min_pa = c.pa;
    EXPECT_EQ(set_ui_settings(db, s).ok(), c.accepted) << c.age << " " << c.pa;
  }
}

TEST_F(UiSettingsStore, CurrencyAndVersionTexts) {
  std::string sixty_e;
  for (int i = 0; i < 60; ++i) sixty_e += "\xc3\xa9";  // é: 60 code points, 120 bytes
  // Length is counted in code points, so sixty_e passes with 120 bytes while 61 letters fail. The
  // escapes reach beyond ASCII: C2 85 is the control character U+0085, E2 80 83 an em space, which
  // alone counts as blank, E2 82 AC the euro sign, and FF is not UTF-8 at all.
  const struct {
    std::string text;
    bool valid;
  } currencies[] = {
      {"   ", false},
      {std::string(61, 'a'), false},
      {"Euro\tcent", false},
      {"\xc2\x85", false},
      {"Euro\x7f", false},
      {"\xe2\x80\x83", false},
      {std::string(60, 'a'), true},
      {sixty_e, true},
      {"  Swiss franc  ", true},
      {"\xe2\x82\xac", true},
      {"\xff", false},
  };
  for (const auto& c : currencies) {
    // The check is asked alone and through the writer, and the two must agree.
    EXPECT_EQ(valid_currency(c.text), c.valid) << c.text;
    UiSettings s = valid();
    s.currency = c.text;
    EXPECT_EQ(set_ui_settings(db, s).ok(), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(row("currency"), std::optional<std::string>(c.text));  // as sent
    }
  }
  for (const auto& [version, accepted] : std::vector<std::pair<std::string, bool>>{
           {std::string(40, '9'), true}, {std::string(41, '9'), false}, {"", true}}) {
    UiSettings s = valid();
    s.whats_new_seen = version;
    EXPECT_EQ(set_ui_settings(db, s).ok(), accepted) << version.size();
  }
}

TEST_F(UiSettingsStore, TheWriterStoresTwentyRowsInItsFixedOrder) {
  // Triggers log each write to settings, whether it inserts a row or updates one, so a key written
  // twice would appear twice in the list and fail the comparison.
  db.exec(
      "CREATE TEMP TABLE written (key TEXT);"
      "CREATE TEMP TRIGGER on_insert AFTER INSERT ON settings"
      " BEGIN INSERT INTO written VALUES (new.key); END;"
      "CREATE TEMP TRIGGER on_update AFTER UPDATE ON settings"
      " BEGIN INSERT INTO written VALUES (new.key); END;");
  UiSettings s = valid();
  s.wonderkid_max_age = 19;
  s.wonderkid_min_pa = 170;
  s.app_icon = "lens";
  s.snapshots_kept = 3;
  s.default_gender = "Female";
  s.wage_period = "year";
  s.default_sort_field = "value";
  s.default_sort_direction = "asc";
  s.recruit_for_my_club = true;
  s.check_for_updates = false;
  s.show_welcome = false;
  s.whats_new_seen = "2.0.1";
  s.hidden_columns = {"fee", "age", "fee"};
  s.attribute_columns = {"flair", "pace"};
  s.stat_columns = {"xa"};
  s.currency = " Euro ";
  s.hide_ability = true;
  s.hide_hidden = false;
  // Contradicts hide_ability on purpose of the two checks below: the row keeps off as given, and
  // only the reader turns it into true.
  s.scouting_chosen = false;
  ASSERT_TRUE(set_ui_settings(db, s, few_stats));

  std::vector<std::string> order;
  // Row ids grow with each insert into this table, so they give the order of writing.
  auto stmt = db.prepare("SELECT key FROM written ORDER BY rowid");
  while (stmt.step()) order.push_back(stmt.column_text(0));
  EXPECT_EQ(order, (std::vector<std::string>{"default_sort_field",
                                             "default_sort_direction",
                                             "recruit_for_my_club",
                                             "check_for_updates",
                                             "hide_ability",
                                             "hide_hidden",
                                             "scouting_chosen",
                                             "hidden_columns",
                                             "attribute_columns",
                                             "stat_columns",
                                             "currency",
                                             "show_welcome",
                                             "whats_new_seen",
                                             "snapshots_kept",
                                             "default_gender",
                                             "wage_period",
                                             "theme",
                                             "app_icon",
                                             "wonderkid_max_age",
                                             "wonderkid_min_pa"}));
  EXPECT_EQ(row("hidden_columns"), std::optional<std::string>("fee,age,fee"));
  EXPECT_EQ(row("hide_ability"), std::optional<std::string>("on"));
  EXPECT_EQ(row("scouting_chosen"), std::optional<std::string>("off"));  // its own field
  EXPECT_EQ(row("snapshots_kept"), std::optional<std::string>("3"));

  UiSettings expected = s;
  expected.scouting_chosen = true;  // derived from hide_ability when read
  EXPECT_EQ(read(), expected);

  // An emptied list still overwrites its row, so the old columns cannot come back, and the stored
  // text must read as no columns, not as one nameless column.
  s.hidden_columns.clear();
  ASSERT_TRUE(set_ui_settings(db, s, few_stats));
  EXPECT_EQ(row("hidden_columns"), std::optional<std::string>(""));
  EXPECT_TRUE(read().hidden_columns.empty());
}

}  // namespace
}  // namespace qv::host::catalog
