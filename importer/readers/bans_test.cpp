/*
 * Exercises the two readers on hand-built records. The injury test goes through a FakeSave and so
 * covers injury_names together with collect_injury_names, while the ban tests hand a PlayerRecord
 * straight to the bans template. Small builder functions fill in just the fields the readers look
 * at.
 */
#include "importer/readers/bans.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/readers/value_coders.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

// `player` is a plain integer, so a record built here has a player uid; the case without one is
// made by resetting the field afterwards.
gamesave::InjuryRecord injury(std::string kind, std::optional<std::string> name,
                              std::optional<Date> date, int64_t player) {
  gamesave::InjuryRecord r;
  r.kind.value = std::move(kind);
  r.type_name = std::move(name);
  r.date = date;
  r.player_uid = player;
  return r;
}

TEST(InjuryNamesTest, KeepsTypedNamesByPlayerAndDate) {
  const Date d1{2026, 9, 1}, d2{2026, 10, 1};
  qv::testing::FakeSave save;
  save.injury_list = {
      injury("typed", "Broken leg", d1, 7),
      injury("typed", "Hamstring strain", d2, 7),
      injury("typed", "Twisted ankle", d1, 8),
      injury("typed", "Knee ligaments", d1, 8),  // same player and date: the later name
      injury("general", "Virus", d1, 9),
      injury("typed", "", d1, 9),
      injury("typed", std::nullopt, d1, 9),
      injury("typed", "Concussion", std::nullopt, 9),
  };
  // The 0 is a mere filler, cleared on the next line. Everything else about the record is valid,
  // so only the absent player can keep "Cut" out of the result.
  gamesave::InjuryRecord nobody = injury("typed", "Cut", d1, 0);
  nobody.player_uid.reset();
  save.injury_list.push_back(nobody);
  const InjuryNames want = {
      {7, {{d1, "Broken leg"}, {d2, "Hamstring strain"}}},
      {8, {{d1, "Knee ligaments"}}},
  };
  EXPECT_EQ(injury_names(save), want);
}

gamesave::Suspension suspension(std::string scope, std::optional<Date> issued,
                                std::optional<int64_t> nation = std::nullopt,
                                std::optional<int64_t> competition = std::nullopt) {
  gamesave::Suspension s;
  s.scope.value = std::move(scope);
  s.issued_date = issued;
  s.nation_id = nation;
  s.competition_id = competition;
  return s;
}

TEST(BansTest, NoSuspensionsIsNothing) {
  gamesave::PlayerRecord p;
  // Nothing can be deduced from bare braces, so Nations falls back to its default, IdNames.
  EXPECT_EQ(bans(p, {}), std::nullopt);
  // The list now exists but is empty, which is the second half of the check in bans; it must give
  // nothing as well, not an empty vector.
  p.suspensions.emplace();
  EXPECT_EQ(bans(p, {}), std::nullopt);
}

TEST(BansTest, ListsLatestFirstAndUndatedLast) {
  gamesave::PlayerRecord p;
  p.suspensions = std::vector<gamesave::Suspension>{
      suspension("a", Date{2026, 1, 5}, 1, 50),
      suspension("b", std::nullopt, 2),
      suspension("c", Date{2026, 3, 1}, std::nullopt, 51),
      suspension("d", std::nullopt),
      suspension("e", Date{2026, 1, 5}, 3),
  };
  const IdNames nations = {{1, "England"}, {3, "España"}};
  const IdNames competitions = {{50, "Premier League"}};
  // a and e share 5 January, and b and d have no date, so each pair must keep its order from the
  // list above, which an unstable sort need not do.
  const std::vector<BanEntry> want = {
      {"c", "2026-03-01", std::nullopt, std::nullopt},  // competition 51 has no name
      {"a", "2026-01-05", "England", "Premier League"}, {"e", "2026-01-05", "España", std::nullopt},
      {"b", std::nullopt, std::nullopt, std::nullopt},  // nation 2 has no name
      {"d", std::nullopt, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(bans(p, nations, &competitions), want);

  // Without a competition map no entry has a competition name.
  const auto without = bans(p, nations);
  ASSERT_TRUE(without);
  // Index 1 is a, whose competition 50 did get a name above, so the loss of the map shows here.
  EXPECT_EQ((*without)[1].competition, std::nullopt);
  const IdNames none;
  // An empty map passes the null check in name_in and then misses in find, with the same outcome
  // as no map.
  EXPECT_EQ((*bans(p, nations, &none))[1].competition, std::nullopt);
  // Competition names that carry a short and a full name give the short one.
  struct ShortAndFull {
    // The `text` member is what makes name_text pick its template overload instead of the plain
    // string one.
    std::string text, full;
  };
  const std::unordered_map<int64_t, ShortAndFull> both = {{50, {"EPL", "Premier League"}}};
  EXPECT_EQ((*bans(p, nations, &both))[1].competition, "EPL");

  // The stored form keeps the key order and escapes what is not ASCII.
  EXPECT_EQ(
      flat_json(want[2]),
      R"({"scope": "e", "issued": "2026-01-05", "nation": "Espa\u00f1a", "competition": null})");
}

}  // namespace
}  // namespace qv::importer
