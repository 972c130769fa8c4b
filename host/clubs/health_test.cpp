// The squad health checks: windows, medians, hidden values, personalities,
// money texts, ordering and who belongs to the squad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/clubs/health.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::clubs {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Json = nlohmann::ordered_json;

// Runs health() for club c1 on an in-memory snapshot holding the given players. The second club,
// c2, exists so that loan rows can name another side.
Json checks_of(const std::vector<Row>& players, const std::string& game_date = "2027-08-15") {
  SnapshotFixture f(":memory:");
  f.meta("game_date", game_date);
  f.club({{"uid", "c1"}}).club({{"uid", "c2"}});
  for (Row row : players) {
    // Rows that name no club join c1, which keeps the cases short; loan cases set their clubs
    // themselves.
    if (!row.find("club_uid") && !row.find("loan_parent_uid")) row.set("club_uid", "c1");
    f.player(row);
  }
  // All rows must be in place before the connection is handed over.
  qv::sqlite::Connection db = f.release();
  Result<Json> out = health(db, "c1");
  // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. A failed
  // call yields a null JSON value, in which listed() finds nothing.
  EXPECT_TRUE(out) << (out ? "" : out.error().text());
  return out ? *out : Json();
}

// uid to detail of one check; empty when the check is left out.
std::vector<std::pair<std::string, std::string>> listed(const Json& checks,
                                                        const std::string& key) {
  // Keeps the players in output order, so comparing the result also tests the sorting.
  std::vector<std::pair<std::string, std::string>> out;
  for (const Json& check : checks)
    if (check["key"] == key)
      for (const Json& p : check["players"]) out.emplace_back(p["uid"], p["detail"]);
  return out;
}

using Listed = std::vector<std::pair<std::string, std::string>>;

// Each window is tried on both sides of its edge. From 2027-08-15 a contract must end after that
// day and by 2028-08-15, and an injury must last until 2027-10-15 or later.
TEST(HealthChecks, TheWindowsOfContractsAndInjuries) {
  const Json checks = checks_of({
      {{"uid", "today"}, {"contract_end", "2027-08-15"}},
      {{"uid", "year"}, {"ca", 120}, {"contract_end", "2028-08-15"}},
      {{"uid", "later"}, {"contract_end", "2028-08-16"}},
      {{"uid", "long"}, {"injury_until", "2027-10-15"}},
      {{"uid", "short"}, {"injury_until", "2027-10-14"}},
  });
  EXPECT_EQ(listed(checks, "contracts"), (Listed{{"year", "CA 120, ends 15 Aug 2028"}}));
  // The player has no CA, so the text starts with the comma.
  EXPECT_EQ(listed(checks, "injuries"), (Listed{{"long", ", back 15 Oct 2027"}}));
  // Five players but two checks: those that list nobody are left out, which makes contracts the
  // first entry.
  EXPECT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0]["title"], "Contracts ending within a year");
  EXPECT_EQ(checks[0]["note"],
            "Renew the players you want to keep before they can talk to other clubs.");
}

// Adding months keeps the day where the target month has it and otherwise stops at the month's
// last day. Two months after 2028-01-31 is 2028-03-31, so the 30th is too early.
TEST(HealthChecks, WindowsAtTheEndOfAMonth) {
  EXPECT_EQ(listed(checks_of({{{"uid", "a"}, {"injury_until", "2028-03-31"}},
                              {{"uid", "b"}, {"injury_until", "2028-03-30"}},
                              {{"uid", "c"}, {"contract_end", "2029-01-31"}}},
                             "2028-01-31"),
                   "injuries"),
            (Listed{{"a", ", back 31 Mar 2028"}}));
  EXPECT_EQ(
      listed(checks_of({{{"uid", "c"}, {"contract_end", "2029-01-31"}}}, "2028-01-31"), "contracts")
          .size(),
      1u);
  // Two months after 31 December would be 31 February; 2028 is a leap year, so the limit is the
  // 29th and the 28th falls short.
  EXPECT_EQ(listed(checks_of({{{"uid", "a"}, {"injury_until", "2028-02-29"}},
                              {{"uid", "b"}, {"injury_until", "2028-02-28"}}},
                             "2027-12-31"),
                   "injuries"),
            (Listed{{"a", ", back 29 Feb 2028"}}));
}

// Tries the wage limit one pound apart: 1.5 times 300 is 450, so 450 is listed and 449 is not.
TEST(HealthChecks, OverpaidAgainstBothMedians) {
  // Wages 0, 100, 200, 300, 1000 and the tried one: the median wage stays 300
  // (0 left out), the median CA 120.
  for (const auto& [wage, listed_too] : {std::pair{450, true}, std::pair{449, false}}) {
    SCOPED_TRACE(wage);
    // Positive wages sort to 100, 200, 300, the tried one and 1000, with 300 at index 2 of five.
    // The CAs sort to 100, 110, 119, 120, 130, 140, with 120 at index 3 of six. So 119 is just
    // below the median, while w4 earns enough but has too high a CA.
    const Json checks = checks_of({
        {{"uid", "w0"}, {"wage", 0}, {"ca", 100}},
        {{"uid", "w1"}, {"wage", 100}, {"ca", 130}},
        {{"uid", "w2"}, {"wage", 200}, {"ca", 120}},
        {{"uid", "w3"}, {"wage", 300}, {"ca", 110}},
        {{"uid", "w4"}, {"wage", 1000}, {"ca", 140}},
        {{"uid", "tried"}, {"wage", wage}, {"ca", 119}},
    });
    const Listed expected = listed_too ? Listed{{"tried", "CA 119, £450/wk"}} : Listed{};
    EXPECT_EQ(listed(checks, "overpaid"), expected);
  }
  // Without a positive wage or without a CA there is no median: no check.
  for (const std::vector<Row>& squad :
       {std::vector<Row>{{{"uid", "a"}, {"wage", 0}, {"ca", 100}}, {{"uid", "b"}, {"ca", 90}}},
        std::vector<Row>{{{"uid", "a"}, {"wage", 100}}, {{"uid", "b"}, {"wage", 900}}}})
    EXPECT_TRUE(listed(checks_of(squad), "overpaid").empty());
}

// Covers both sides of the first unit change and the rounding inside each unit: 42.5 goes up to
// 43, 1.34 down to 1.3.
TEST(HealthChecks, MoneyTexts) {
  EXPECT_EQ(money(850), "£850");
  EXPECT_EQ(money(999), "£999");
  EXPECT_EQ(money(1000), "£1k");
  EXPECT_EQ(money(42500), "£43k");
  EXPECT_EQ(money(999999), "£1000k");
  EXPECT_EQ(money(1340000), "£1.3m");
}

// 14.9 is cut to 14 and stays below the limit of 15, while 7.9 is cut to 7 and is listed. The 8s
// lie just outside. Unreadable attribute text counts as having no attributes and does not fail the
// call.
TEST(HealthChecks, HiddenValuesAreCutToWholeNumbers) {
  const Json checks = checks_of({
      {{"uid", "prone"}, {"ca", 90}, {"attributes_json", R"({"injury_proneness": 15})"}},
      {{"uid", "almost"}, {"attributes_json", R"({"injury_proneness": 14.9})"}},
      {{"uid", "erratic"}, {"ca", 80}, {"attributes_json", R"({"consistency": 7.9})"}},
      {{"uid", "steady"}, {"attributes_json", R"({"consistency": 8, "important_matches": 8})"}},
      {{"uid", "nervous"}, {"attributes_json", R"({"important_matches": 3})"}},
      {{"uid", "broken"}, {"attributes_json", "{not json"}},
  });
  EXPECT_EQ(listed(checks, "injury_prone"), (Listed{{"prone", "CA 90, injury proneness 15"}}));
  EXPECT_EQ(listed(checks, "inconsistent"), (Listed{{"erratic", "CA 80, consistency 7"}}));
  EXPECT_EQ(listed(checks, "big_matches"), (Listed{{"nervous", ", important matches 3"}}));
}

// "hot" and "calm" differ only in gender, so listing just the first shows that the flag reaches
// the model. "unknown" lacks an age and most of the hidden values, gets no difficult label and is
// left out.
TEST(HealthChecks, PersonalitiesReachTheModelWithTheFemaleFlag) {
  const std::string tens =
      R"({"ambition": 10, "loyalty": 10, "pressure": 10, "professionalism": 10,
          "sportsmanship": 10, "temperament": 4})";
  const std::string attributes = R"({"determination": 10.6})";
  const Json checks = checks_of({
      {{"uid", "hot"},
       {"ca", 100},
       {"age", 25},
       {"personality_json", tens},
       {"attributes_json", attributes}},
      {{"uid", "calm"},
       {"ca", 100},
       {"age", 25},
       {"gender", "Female"},
       {"personality_json", tens},
       {"attributes_json", attributes}},
      {{"uid", "unknown"},
       {"ca", 100},
       {"personality_json", R"({"temperament": 4})"},
       {"attributes_json", attributes}},
  });
  EXPECT_EQ(listed(checks, "personality"), (Listed{{"hot", "CA 100, Temperamental"}}));
}

// Expects falling CA with the player without one last. "low" and "low2" share a CA of 100 and keep
// the order they were added in. "loanee" has the highest CA but belongs to c2, so he is missing,
// while "away" plays at c2 and still counts for c1.
TEST(HealthChecks, RetirementsOrderAndSquad) {
  const Json checks = checks_of({
      {{"uid", "none"}, {"retiring_on", "2028-06-30"}},
      {{"uid", "low"}, {"ca", 100}, {"retiring_on", "2028-06-30"}, {"retiring_announced", 1}},
      {{"uid", "high"}, {"ca", 150}, {"retiring_on", "2030-06-30"}},
      {{"uid", "low2"}, {"ca", 100}, {"retiring_on", "2028-06-30"}},
      {{"uid", "loanee"},
       {"ca", 160},
       {"club_uid", "c1"},
       {"on_loan", 1},
       {"loan_parent_uid", "c2"},
       {"retiring_on", "2028-06-30"}},
      {{"uid", "away"},
       {"ca", 90},
       {"club_uid", "c2"},
       {"on_loan", 1},
       {"loan_parent_uid", "c1"},
       {"retiring_on", "2028-06-30"}},
  });
  EXPECT_EQ(listed(checks, "retiring"), (Listed{{"high", "CA 150, likely to retire 30 Jun 2030"},
                                                {"low", "CA 100, retiring 30 Jun 2028"},
                                                {"low2", "CA 100, likely to retire 30 Jun 2028"},
                                                {"away", "CA 90, likely to retire 30 Jun 2028"},
                                                {"none", ", likely to retire 30 Jun 2028"}}));
  // ASSERT stops the test here, before the next line reads an entry that might not exist.
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["key"], "retiring");
}

// An empty squad with a game date and a squad without a game date both give an empty array, not an
// error.
TEST(HealthChecks, NoGameDateOrNoPlayersGiveNothing) {
  EXPECT_EQ(checks_of({}), Json::array());
  SnapshotFixture f(":memory:");
  f.db().exec("DELETE FROM meta WHERE key = 'game_date'");
  // This player would be listed under retiring if there were a game date, so the empty result
  // comes from the missing date alone.
  f.player({{"club_uid", "c1"}, {"retiring_on", "2028-06-30"}});
  qv::sqlite::Connection db = f.release();
  Result<Json> out = health(db, "c1");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, Json::array());
}

}  // namespace
}  // namespace qv::host::clubs
