/*
 * Tests the snapshot comparison in layers: diff on hand-built pairs of Snap, starter_levels on a
 * literal eleven, and read on a small SQLite file. The diff tests start from squad_player or
 * elsewhere, change a few fields and put the two versions into the previous and current maps under
 * one uid. For the table of rules, kinds flattens the resulting items into text such as
 * "ability/squad joined/squad", so one string states kind, scope, order and level. Only the read
 * test opens a database; the others work in memory.
 */
#include "host/userdata/changes.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "host/catalog/test_support.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::changes {
namespace {

namespace fs = std::filesystem;
using qv::testing::Row;

// An own squad player of 25 with CA 120, PA 150, value 1,000,000, contract
// to 2030, fit, not listed; tests change what they need.
Snap squad_player() {
  Snap s;
  s.name = "P";
  s.age = 25;
  s.club_uid = "10";
  s.club_name = "Home";
  s.own = true;
  s.ca = 120;
  s.pa = 150;
  s.value = 1000000;
  s.contract_end = "2030-06-30";
  // DC belongs to position group 1, so a StarterLevels entry must have key 1 to apply to this
  // player.
  s.position = "DC";
  return s;
}

// The same player at another club. Only own and the club fields differ from squad_player, so a
// pair made of the two yields club items and nothing else unless the test edits more. Since own is
// false, he gives items only when he is followed or the other side of the pair is own.
Snap elsewhere() {
  Snap s = squad_player();
  s.own = false;
  s.club_uid = "20";
  s.club_name = "Away";
  return s;
}

// Six months after these dates are 2027-07-10 and 2027-06-01. A contract ending on 2027-07-10 is
// therefore inside the window of the current load but outside that of the previous one, which the
// contract rows rely on.
const std::string CURRENT = "2027-01-10";
const std::string PREVIOUS = "2026-12-01";

// The kinds (with scope) of the items for one player's pair.
std::string kinds(const std::optional<Snap>& before, const std::optional<Snap>& after,
                  bool followed = false, StarterLevels levels = {}) {
  SnapMap prev, cur;
  // A missing side leaves the uid out of that map altogether. That is how a row expresses a player
  // who is new to the snapshot or gone from it.
  if (before) prev["1"] = *before;
  if (after) cur["1"] = *after;
  std::set<std::string> listed;
  if (followed) listed.insert("1");
  std::string out;
  for (const ChangeItem& item : diff(cur, prev, listed, CURRENT, PREVIOUS, levels)) {
    if (!out.empty()) out += " ";
    out += item.kind + "/" + item.scope;
    // The level is printed whenever it is set, so a level on an item of the wrong kind would also
    // break the expected string.
    if (item.level) out += "@" + std::to_string(*item.level);
  }
  return out;
}

using Edit = std::function<void(Snap&)>;

TEST(ChangesDiff, TheRulesOfEachKind) {
  // Takes the Snap by value and returns the edited copy, so base and other stay unchanged for the
  // rows that follow.
  auto with = [](Snap s, const Edit& edit) {
    edit(s);
    return s;
  };
  const Snap base = squad_player();
  const Snap other = elsewhere();
  // With a starter at 135 the threshold reported for the group is 120. The ready row goes from 118
  // to 121 and so crosses it. That rise of 3 would also be enough for an ability item, but only
  // the ready item is expected; at age 22 or without a level for group 1, the same rise gives
  // ability instead.
  const StarterLevels cb_135 = {{1, 135}};
  struct Case {
    const char* what;
    std::optional<Snap> before, after;
    bool followed;
    StarterLevels levels;
    const char* expected;
  } cases[] = {
      {"unchanged", base, base, false, {}, ""},
      {"CA up 2 within a band",
       with(base, [](Snap& s) { s.ca = 120; }),
       with(base, [](Snap& s) { s.ca = 122; }),
       false,
       {},
       ""},
      {"CA up 3", base, with(base, [](Snap& s) { s.ca = 123; }), false, {}, "ability/squad"},
      {"half-star change by 1",
       with(base, [](Snap& s) { s.ca = 124; }),
       with(base, [](Snap& s) { s.ca = 125; }),
       false,
       {},
       "ability/squad"},
      {"followed value move of 0.2",
       other,
       with(other, [](Snap& s) { s.value = 1200000; }),
       true,
       {},
       "ability/shortlist"},
      {"squad value move gives nothing",
       base,
       with(base, [](Snap& s) { s.value = 1200000; }),
       false,
       {},
       ""},
      {"value move from 0",
       with(other, [](Snap& s) { s.value = 0; }),
       with(other, [](Snap& s) { s.value = 5000000; }),
       true,
       {},
       ""},
      {"not followed elsewhere", other, with(other, [](Snap& s) { s.ca = 150; }), false, {}, ""},
      {"ready", with(base, [](Snap& s) { s.age = 18, s.ca = 118; }),
       with(base, [](Snap& s) { s.age = 18, s.ca = 121; }), false, cb_135, "ready/squad@120"},
      {"ready is for 21 and under", with(base, [](Snap& s) { s.age = 22, s.ca = 118; }),
       with(base, [](Snap& s) { s.age = 22, s.ca = 121; }), false, cb_135, "ability/squad"},
      {"no level for the group",
       with(base, [](Snap& s) { s.age = 18, s.ca = 118; }),
       with(base, [](Snap& s) { s.age = 18, s.ca = 121; }),
       false,
       {{5, 135}},
       "ability/squad"},
      {"youth", std::nullopt, with(base, [](Snap& s) { s.age = 15; }), false, {}, "youth/squad"},
      {"joined at 17",
       std::nullopt,
       with(base, [](Snap& s) { s.age = 17; }),
       false,
       {},
       "joined/squad"},
      {"joined without age",
       std::nullopt,
       with(base, [](Snap& s) { s.age.reset(); }),
       false,
       {},
       "joined/squad"},
      {"joined from elsewhere with a CA rise",
       other,
       with(base, [](Snap& s) { s.ca = 125; }),
       false,
       {},
       "ability/squad joined/squad"},
      {"left with a CA rise, no contract or injury",
       with(base, [](Snap& s) { s.contract_end = "2027-07-10"; }),
       with(other,
            [](Snap& s) {
              // All of these values would matter for a squad player, but he is now at the other
              // club and not followed. The CA rise is still reported next to the departure, while
              // the new contract and the injury must stay silent.
              s.ca = 125, s.contract_end = "2031-01-01", s.injury_until = "2027-03-01";
              s.injury_name = "Knee";
            }),
       false,
       {},
       "ability/squad left/squad"},
      {"gone from the snapshot", base, std::nullopt, false, {}, "left/squad"},
      {"gone, followed elsewhere", other, std::nullopt, true, {}, ""},
      {"contract enters its last six months",
       with(base, [](Snap& s) { s.contract_end = "2027-07-10"; }),
       with(base, [](Snap& s) { s.contract_end = "2027-07-10"; }),
       false,
       {},
       "contract/squad"},
      {"renewed",
       with(base, [](Snap& s) { s.contract_end = "2027-07-10"; }),
       with(base, [](Snap& s) { s.contract_end = "2029-06-30"; }),
       false,
       {},
       "renewed/squad"},
      {"new injury",
       base,
       with(base, [](Snap& s) { s.injury_until = "2027-02-01", s.injury_name = "Knee"; }),
       false,
       {},
       "injury/squad"},
      {"injury continues",
       with(base, [](Snap& s) { s.injury_until = "2027-02-01", s.injury_name = "Knee"; }),
       with(base, [](Snap& s) { s.injury_until = "2027-02-01", s.injury_name = "Knee"; }),
       false,
       {},
       ""},
      {"another injury while injured",
       with(base, [](Snap& s) { s.injury_until = "2027-02-01", s.injury_name = "Knee"; }),
       with(base, [](Snap& s) { s.injury_until = "2027-02-01", s.injury_name = "Ankle"; }),
       false,
       {},
       "injury/squad"},
      {"injury ends today",
       base,
       with(base, [](Snap& s) { s.injury_until = CURRENT, s.injury_name = "Knee"; }),
       false,
       {},
       ""},
      {"an old injury healed before the previous load",
       with(base, [](Snap& s) { s.injury_until = PREVIOUS, s.injury_name = "Knee"; }),
       with(base, [](Snap& s) { s.injury_until = "2027-02-01", s.injury_name = "Knee"; }),
       false,
       {},
       "injury/squad"},
      {"listed in the squad",
       base,
       with(base, [](Snap& s) { s.listed = true; }),
       false,
       {},
       "listed/squad"},
      {"listed and followed",
       other,
       with(other, [](Snap& s) { s.listed = true; }),
       true,
       {},
       "listed/shortlist"},
      {"left then listed, not followed",
       base,
       with(other, [](Snap& s) { s.listed = true; }),
       false,
       {},
       "left/squad"},
      {"a followed player moved",
       other,
       with(other, [](Snap& s) { s.club_uid = "30", s.club_name = "Third"; }),
       true,
       {},
       "moved/shortlist"},
      {"followed and released",
       other,
       with(other, [](Snap& s) { s.club_uid.reset(); }),
       true,
       {},
       "moved/shortlist"},
      {"out on loan stays own",
       base,
       with(base, [](Snap& s) { s.club_uid = "40", s.club_name = "Loan club"; }),
       false,
       {},
       ""},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and c.what names the row that failed.
  for (const Case& c : cases)
    EXPECT_EQ(kinds(c.before, c.after, c.followed, c.levels), c.expected) << c.what;
}

// The same contract end is measured once from each date. An item appears only when it is inside
// the window of the current load and was still outside that of the previous one.
TEST(ChangesDiff, SixMonthsCountFromEachLoadsOwnDate) {
  Snap s = squad_player();
  s.contract_end = "2027-07-10";
  SnapMap prev{{"1", s}}, cur{{"1", s}};
  // The last day counts: 2027-01-10 plus six months is exactly 2027-07-10. One day earlier the
  // window closes on 2027-07-09, so the next check expects no item.
  EXPECT_EQ(diff(cur, prev, {}, "2027-01-10", "2026-12-01", {}).size(), 1u);
  EXPECT_EQ(diff(cur, prev, {}, "2027-01-09", "2026-12-01", {}).size(), 0u);
  // An unreadable date gives no contract item, never a crash.
  EXPECT_EQ(diff(cur, prev, {}, "soon", "2026-12-01", {}).size(), 0u);
}

TEST(ChangesDiff, ItemsSortByKindScopeChangePaThenUid) {
  // Builds a before and after pair that differs in CA alone, so each uid produces exactly one
  // ability item and the order depends on scope, size of change, pa and uid.
  auto player = [](int64_t ca_before, int64_t ca_after, std::optional<int64_t> pa, bool own) {
    Snap s = own ? squad_player() : elsewhere();
    s.pa = pa;
    return std::pair<Snap, Snap>{[&] {
                                   Snap b = s;
                                   b.ca = ca_before;
                                   return b;
                                 }(),
                                 [&] {
                                   Snap a = s;
                                   a.ca = ca_after;
                                   return a;
                                 }()};
  };
  struct P {
    const char* uid;
    std::pair<Snap, Snap> pair;
  } players[] = {
      {"a", player(100, 103, 150, false)},          // shortlist, change 3
      {"b", player(100, 110, 150, true)},           // squad, change 10
      {"c", player(100, 103, std::nullopt, true)},  // squad, change 3, no pa
      {"d", player(100, 103, 160, true)},           // squad, change 3, pa 160
      {"e", player(100, 103, 160, true)},           // same as d: uid order
      {"f", player(100, 97, 150, true)},            // squad, change 3 down, pa 150
  };
  SnapMap prev, cur;
  for (const P& p : players) prev[p.uid] = p.pair.first, cur[p.uid] = p.pair.second;
  Snap joined = squad_player();
  // Present only in the current map, hence a joined item. Its uid would sort first, so finding it
  // last shows that kind outranks uid.
  cur["0"] = joined;  // joined sorts after every ability item
  std::string order;
  for (const ChangeItem& item : diff(cur, prev, {"a"}, CURRENT, PREVIOUS, {})) order += item.uid;
  // Squad items come first: b with change 10, then d and e (change 3, pa 160, tie broken by uid),
  // f (pa 150, where a fall of 3 counts like a rise of 3) and c without a pa. The shortlist item a
  // follows, then the joined player.
  EXPECT_EQ(order, "bdefca0");
}

TEST(ChangesDiff, ItemFieldsComeFromBothSnapshots) {
  Snap before = squad_player();
  Snap after = squad_player();
  // Only the club's name changes while club_uid stays the same, so no club item arises. The
  // doubled value adds no item of its own either, which leaves ability and injury.
  after.ca = 126, after.value = 2000000, after.club_name = "Renamed", after.age = 26;
  after.injury_until = "2027-03-01", after.injury_name = "Knee";
  std::vector<ChangeItem> items = diff({{"1", after}}, {{"1", before}}, {}, CURRENT, PREVIOUS, {});
  // ASSERT stops the test here on a wrong count, because the next lines index into the vector.
  ASSERT_EQ(items.size(), 2u);
  // Comparing the dumped text also fixes the key order, which ordered_json keeps as inserted. The
  // ability item carries the injury and contract fields too, and an unset level is written as null
  // rather than dropped.
  EXPECT_EQ(nlohmann::ordered_json(items[0]).dump(),
            R"({"kind":"ability","scope":"squad","uid":"1","name":"P","age":26,"position":"DC",)"
            R"("caBefore":120,"caAfter":126,"pa":150,"valueBefore":1000000,"valueAfter":2000000,)"
            R"("clubBefore":"Home","clubAfter":"Renamed","injury":"Knee","until":"2027-03-01",)"
            R"("contractEnd":"2030-06-30","level":null})");
  // Gone from the current snapshot: the after side is null.
  items = diff({}, {{"1", before}}, {}, CURRENT, PREVIOUS, {});
  ASSERT_EQ(items.size(), 1u);
  // With no current entry the name has to come from the previous snapshot.
  EXPECT_EQ(items[0].name, "P");
  EXPECT_FALSE(items[0].ca_after || items[0].value_after || items[0].club_after);
}

TEST(ChangesLevels, LowestStarterPerGroup) {
  // Codes match in either case, so dc 140 and DC 135 share group 1 and the lower one wins. A slot
  // without a CA adds nothing, and the unknown and empty codes are skipped even though their 10
  // would be the lowest value.
  EXPECT_EQ(starter_levels({{"dc", 140},
                            {"DC", 135},
                            {"sw", std::nullopt},
                            {"gk", 150},
                            {"xx", 10},
                            {"", 10},
                            {"amc", 120}}),
            (StarterLevels{{0, 150}, {1, 135}, {4, 120}}));
}

class ChangesRead : public ::testing::Test {
 protected:
  // A member of the fixture, so it outlives the connection opened inside the test body.
  catalog::test::TempDir dir;
};

TEST_F(ChangesRead, TheClubItsLoansOutAndTheFollowed) {
  const fs::path file = dir / "s.sqlite";
  {
    // The inner block ends the fixture's life before the file is opened for reading.
    qv::testing::SnapshotFixture f(file);
    // The leading blanks and lower case are deliberate input: the first position must still come
    // out as DC.
    f.player({{"uid", "1"},
              {"club_uid", "10"},
              {"natural_positions", "  dc dm"},
              {"value", int64_t{500}},
              {"value_state", "ok"},
              {"transfer_listed", int64_t{1}}});
    // Plays at club 40 but belongs to club 10, so he must be read as own without being in the uid
    // list.
    f.player({{"uid", "2"},
              {"club_uid", "40"},
              {"loan_parent_uid", "10"},
              {"on_loan", int64_t{1}},
              {"value", int64_t{500}},
              {"value_estimate", int64_t{700}}});
    // The state no_registration must win over a value of 900 that is marked ok, giving 0.
    f.player({{"uid", "3"},
              {"club_uid", "20"},
              {"club_state", "no_registration"},
              {"value", int64_t{900}},
              {"value_state", "ok"}});
    // Neither at club 10 nor on loan from it nor followed, so the query must leave him out.
    f.player({{"uid", "4"}, {"club_uid", "20"}, {"natural_positions", " "}});
    f.player({{"uid", "5"}, {"club_uid", nullptr}});
  }
  qv::sqlite::Connection db(file.string());
  Result<SnapMap> read_out = read(db, "10", R"(["3", "5", "99"])");
  ASSERT_TRUE(read_out) << read_out.error();
  const SnapMap& m = *read_out;
  // Players 1 and 2 come through the club, 3 and 5 through the uid list. The followed uid 99 has
  // no row and simply yields no entry.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(m.at("1").own);
  EXPECT_TRUE(m.at("1").listed);
  EXPECT_EQ(m.at("1").position, "DC");
  EXPECT_EQ(m.at("1").value, 500);
  EXPECT_TRUE(m.at("2").own);
  EXPECT_EQ(m.at("2").value, 700);  // the estimate when the game's value is unknown
  EXPECT_FALSE(m.at("3").own);
  EXPECT_EQ(m.at("3").value, 0);  // no registration
  EXPECT_FALSE(m.at("5").own);    // NULL club reads as not own
  EXPECT_FALSE(m.at("5").listed);
  EXPECT_FALSE(m.at("5").position);
  EXPECT_FALSE(m.count("4"));
  // A malformed uid list must come back as a failed Result, not as an exception.
  EXPECT_FALSE(read(db, "10", "not json"));
}

}  // namespace
}  // namespace qv::host::changes
