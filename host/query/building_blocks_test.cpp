/*
 * Checks the shared helpers on fixed inputs: date shifting, name folding, club, nation and column
 * lookups, and the choice of a search's role column. The pure functions run through tables of
 * cases and print the input on a mismatch. The lookups run on in-memory databases, either a
 * hand-made table or a SnapshotFixture, which is committed after rows are added and before a
 * lookup reads them. The role choice gets fake sources, so it is tested apart from the real gain
 * and score SQL.
 */
#include "host/query/building_blocks.hpp"

#include <gtest/gtest.h>

#include "common/name_key.hpp"
#include "host/base/add_months.hpp"
#include "host/base/search_key.hpp"
#include "host/core/error_codes.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::testing::SnapshotFixture;

// The day is lowered to the length of the month it lands in, with the century rule: 2100 has no 29
// February, 2000 has one. Thirty months from July 2026 are two years and six months, so the result
// crosses into January 2029. Text after the day is dropped, and a year below 1000 keeps its
// leading zero.
TEST(AddMonths, Table) {
  const struct {
    const char* date;
    uint32_t months;
    std::optional<std::string> result;
  } cases[] = {
      {"2026-01-31", 1, "2026-02-28"},       {"2028-01-31", 1, "2028-02-29"},
      {"2100-01-31", 1, "2100-02-28"},       {"2000-01-31", 1, "2000-02-29"},
      {"2026-11-15", 3, "2027-02-15"},       {"2026-07-15", 0, "2026-07-15"},
      {"2026-07-15T10:00", 1, "2026-08-15"}, {"2026-07-15", 30, "2029-01-15"},
      {"0999-03-31", 1, "0999-04-30"},       {"2026-7-5", 1, std::nullopt},  // one-digit day
      {"20260715", 1, std::nullopt},         {"2026-00-15", 1, std::nullopt},
      {"2026-13-15", 1, std::nullopt},       {"2026-07-00", 1, std::nullopt},
      {"2026--15", 1, std::nullopt},         {"-07-15", 1, std::nullopt},
      {"2026-07-+5", 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(add_months(c.date, c.months), c.result) << c.date;
}

// ø has no Unicode decomposition and stays, while ü and ö split into a letter and a mark that is
// dropped. The trailing blank of the last case is kept, so trimming is not this function's work.
TEST(SearchKey, FoldsAsTheImportersNameKey) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {
      {"Ødegaard", "ødegaard"},         {"Müller", "muller"},
      {"Ödegaard", "odegaard"},         {"\xEF\xAC\x81nal", "final"},  // the ligature fi
      {"REAL MADRID ", "real madrid "},
  };
  for (const auto& c : cases) EXPECT_EQ(search_key(c.text), c.key) << c.text;
  // Case folding, not lower-casing: the stored key and the typed one agree.
  EXPECT_EQ(search_key("Weiß"), qv::name_key("Weiß"));
  EXPECT_EQ(search_key("WEISS"), search_key("Weiß"));
  // The lone byte FF is not valid UTF-8 and folds as the replacement character, whose bytes are EF
  // BF BD.
  EXPECT_EQ(search_key("a\xFFz"), qv::name_key("a\xEF\xBF\xBDz"));  // never fails
}

// The rows go in as 30, 10, 20, 40, which is not uid order, so an expected array can tell row
// order from sorting.
class ClubsMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    // name_key is NOT NULL in the importer's schema; older or hand-written
    // tables may still hold NULL, so this table allows it.
    db.exec(
        "CREATE TABLE clubs (uid TEXT, name_key TEXT, short_name TEXT);"
        "INSERT INTO clubs VALUES ('30', 'manchester united', 'Man Utd'),"
        " ('10', NULL, 'Bayern München'), ('20', 'fc barcelona', 'Barça'),"
        " ('40', 'manchester city', NULL);");
  }
  qv::sqlite::Connection db{":memory:"};
};

TEST_F(ClubsMatching, FindsByNameKeyOrShortNameInRowOrder) {
  // No stored name holds the two leading blanks, so they must be dropped before the comparison.
  // Club 40 matches by its key although its short name is NULL.
  EXPECT_EQ(clubs_matching(db, "  Manchester "), R"(["30","40"])");
  EXPECT_EQ(clubs_matching(db, "munchen"), R"(["10"])");  // NULL name key, short name
  EXPECT_EQ(clubs_matching(db, "utd"), R"(["30"])");      // abbreviation
  // The key 'fc barcelona' does not contain "barca"; the match comes from folding the short name
  // 'Barça'.
  EXPECT_EQ(clubs_matching(db, "BARCA"), R"(["20"])");
  EXPECT_EQ(clubs_matching(db, "a"), R"(["30","10","20","40"])");
  EXPECT_EQ(clubs_matching(db, "nowhere"), "[]");
}

TEST_F(ClubsMatching, BlanksOrAnUnreadableTableGiveNothing) {
  EXPECT_EQ(clubs_matching(db, "   "), "[]");
  // This database has no clubs table, and the SQL error gives the same "[]" as a search without
  // matches.
  qv::sqlite::Connection empty(":memory:");
  EXPECT_EQ(clubs_matching(empty, "united"), "[]");
}

TEST(NationIdNamed, ReadsNationNamesOrElsePlayers) {
  SnapshotFixture fixture(":memory:");
  fixture.player({{"nation", "Norway"}, {"nation_id", 7}}).player({{"nation", "Spain"}});
  fixture.commit();
  EXPECT_EQ(nation_id_named(fixture.db(), "Norway"), 7);
  EXPECT_EQ(nation_id_named(fixture.db(), "Spain"), std::nullopt);   // no id
  EXPECT_EQ(nation_id_named(fixture.db(), "norway"), std::nullopt);  // exact match
  // Norway now has id 7 in players and 9 in nation_names, so the answer 9 shows that the new table
  // takes precedence.
  fixture.db().exec(
      "CREATE TABLE nation_names (nation_id INTEGER, nation TEXT);"
      "INSERT INTO nation_names VALUES (9, 'Norway');");
  EXPECT_EQ(nation_id_named(fixture.db(), "Norway"), 9);
}

TEST(HasColumn, TrueOnlyForAColumnOfPlayers) {
  SnapshotFixture fixture(":memory:");
  EXPECT_TRUE(has_column(fixture.db(), "outlook_ca24"));
  EXPECT_FALSE(has_column(fixture.db(), "no_such_column"));
  EXPECT_FALSE(has_column(fixture.db(), "player_uid"));  // a column of another table
  // The column does exist here, so the false answer comes from the closed connection alone.
  qv::sqlite::Connection closed(":memory:");
  closed.exec("CREATE TABLE players (ca INTEGER)");
  closed.close();
  EXPECT_FALSE(has_column(closed, "ca"));
}

TEST(BuyerNation, TheTargetClubsNation) {
  SnapshotFixture fixture(":memory:");
  fixture.club({{"uid", "1"}, {"name", "A"}, {"nation_id", 796}})
      .club({{"uid", "2"}, {"name", "B"}, {"nation_id", nullptr}});
  fixture.commit();
  EXPECT_EQ(buyer_nation(fixture.db(), "1"), 796);
  EXPECT_EQ(buyer_nation(fixture.db(), "2"), std::nullopt);
  EXPECT_EQ(buyer_nation(fixture.db(), "3"), std::nullopt);
  EXPECT_EQ(buyer_nation(fixture.db(), std::nullopt), std::nullopt);
}

TEST(RoleSqlOf, FirstRuleThatApplies) {
  qv::sqlite::Connection db(":memory:");
  static constexpr std::string_view stc[] = {"stc"};
  // Static storage lets the captureless lambda below name the role and return a pointer to it.
  static const roles::Role striker{"striker", "Striker", roles::Phase::inPossession, "Striker", stc,
                                   {},        {}};
  RoleSources fakes;
  // The fake puts the club uid into its expression, so the result shows which rule ran and with
  // what input.
  fakes.xi_gain_sql = [](qv::sqlite::Connection&, std::string_view club,
                         std::optional<std::string_view>) -> Result<clubs::XiGain> {
    if (club == "bad") return AppError::coded(codes::INVALID_QUERY, "no such club");
    return clubs::XiGain{"xi_gain(" + std::string(club) + ")", 120};
  };
  fakes.role_by_id = [](std::string_view id) { return id == "striker" ? &striker : nullptr; };
  fakes.role_score_sql = [](const roles::Role& role) { return "score_" + std::string(role.id); };

  RoleInputs both;
  both.xi_fit = RoleInputs::XiFit{"c1", std::nullopt};
  both.role_id = "striker";
  EXPECT_EQ(role_sql_of(db, both, fakes), "xi_gain(c1)");
  // A failing gain ends the choice: the role id is still set, yet its score is not used instead.
  both.xi_fit->club_uid = "bad";
  EXPECT_EQ(role_sql_of(db, both, fakes), std::nullopt);  // the gain fails: nothing

  // With the role id set as well, a changed order of rules would give "score_striker" here.
  RoleInputs vfm;
  vfm.value_for_money = true;
  vfm.role_id = "striker";
  EXPECT_EQ(role_sql_of(db, vfm, fakes), "vm_vfm(uid, 's')");

  RoleInputs role;
  role.role_id = "striker";
  EXPECT_EQ(role_sql_of(db, role, fakes), "score_striker");
  // The lookup returns a null pointer for this id, which must give no column.
  role.role_id = "unknown";
  EXPECT_EQ(role_sql_of(db, role, fakes), std::nullopt);
  EXPECT_EQ(role_sql_of(db, RoleInputs{}, fakes), std::nullopt);
}

}  // namespace
}  // namespace qv::host::query
