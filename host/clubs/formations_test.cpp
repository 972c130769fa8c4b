// Formations, saved tactics and their slots, and the choice among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/clubs/formations.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;
using qv::testing::SnapshotFixture;
using Tactic = SnapshotFixture::Tactic;
using TacticSlot = SnapshotFixture::TacticSlot;

// Flattens each row into a line of text, so a changed label, id, coordinate or order shows up as a
// readable difference.
TEST(Formations, TheFourBuiltInsAsOneTable) {
  std::string table;
  for (const Formation& f : FORMATIONS)
    for (size_t i = 0; i < f.rows.size(); ++i) {
      const FormationRow& r = f.rows[i];
      // to_string widens the uint8_t coordinates to int and prints digits; appending them directly
      // would add raw characters.
      table += std::string(f.name) + " " + std::to_string(i) + " " + std::string(r.label) + " " +
               std::string(r.position) + " " + std::string(r.role_id) + " " + std::to_string(r.x) +
               " " + std::to_string(r.y) + "\n";
    }
  EXPECT_EQ(table,
            "4-3-3 0 GK gk Goalkeeper 50 4\n4-3-3 1 DL dl FullBack 12 24\n"
            "4-3-3 2 DC dc CentralDefender 37 20\n4-3-3 3 DC dc BallPlayingDefender 63 20\n"
            "4-3-3 4 DR dr FullBack 88 24\n4-3-3 5 DM dm DefensiveMidfielder 50 40\n"
            "4-3-3 6 MC mc CentralMidfielder 32 54\n4-3-3 7 MC mc MidfieldPlaymaker 68 54\n"
            "4-3-3 8 AML aml InsideForward 14 76\n4-3-3 9 AMR amr Winger 86 76\n"
            "4-3-3 10 ST stc CentreForward 50 88\n"
            "4-2-3-1 0 GK gk Goalkeeper 50 4\n4-2-3-1 1 DL dl FullBack 12 24\n"
            "4-2-3-1 2 DC dc CentralDefender 37 20\n4-2-3-1 3 DC dc BallPlayingDefender 63 20\n"
            "4-2-3-1 4 DR dr FullBack 88 24\n4-2-3-1 5 DM dm DefensiveMidfielder 37 42\n"
            "4-2-3-1 6 DM dm DeepLyingPlaymaker 63 42\n4-2-3-1 7 AML aml InsideForward 14 68\n"
            "4-2-3-1 8 AMC amc AttackingMidfielder 50 66\n4-2-3-1 9 AMR amr Winger 86 68\n"
            "4-2-3-1 10 ST stc CentreForward 50 88\n"
            "4-4-2 0 GK gk Goalkeeper 50 4\n4-4-2 1 DL dl FullBack 12 24\n"
            "4-4-2 2 DC dc CentralDefender 37 20\n4-4-2 3 DC dc BallPlayingDefender 63 20\n"
            "4-4-2 4 DR dr FullBack 88 24\n4-4-2 5 ML ml WideMidfielder 12 56\n"
            "4-4-2 6 MC mc CentralMidfielder 37 52\n4-4-2 7 MC mc MidfieldPlaymaker 63 52\n"
            "4-4-2 8 MR mr WideMidfielder 88 56\n4-4-2 9 ST stc TargetMan 37 86\n"
            "4-4-2 10 ST stc Poacher 63 86\n"
            "3-5-2 0 GK gk Goalkeeper 50 4\n3-5-2 1 DC dc WideCentreBack 25 21\n"
            "3-5-2 2 DC dc CentralDefender 50 18\n3-5-2 3 DC dc WideCentreBack 75 21\n"
            "3-5-2 4 WBL wbl WingBack 10 46\n3-5-2 5 DM dm DefensiveMidfielder 50 38\n"
            "3-5-2 6 MC mc CentralMidfielder 33 56\n3-5-2 7 MC mc AdvancedPlaymaker 67 56\n"
            "3-5-2 8 WBR wbr WingBack 90 46\n3-5-2 9 ST stc CentreForward 37 86\n"
            "3-5-2 10 ST stc ChannelForward 63 86\n");
  // Every role id names a role that plays the row's position.
  for (const Formation& f : FORMATIONS)
    for (const FormationRow& r : f.rows) {
      const roles::Role* role = roles::by_id(r.role_id);
      // Stops the test on an unknown id, since the next check dereferences the pointer.
      ASSERT_TRUE(role) << r.role_id;
      EXPECT_NE(std::find(role->positions.begin(), role->positions.end(), r.position),
                role->positions.end());
    }
  // Empty ids are the gaps between role numbers. Other ids need only exist here, because the
  // number tables carry no position to compare with.
  for (std::string_view id : IN_POSSESSION_ROLE_CODES)
    EXPECT_TRUE(id.empty() || roles::by_id(id)) << id;
  for (std::string_view id : OUT_OF_POSSESSION_ROLE_CODES)
    EXPECT_TRUE(id.empty() || roles::by_id(id)) << id;
}

// Eleven slots of a plain 4-4-2 in the worker's form.
std::vector<TacticSlot> plain_slots() {
  // An entry gives position, side, in-possession number and out-of-possession number: {"dc", "R",
  // 24, 3} reads as BallPlayingDefender and OPCentreBack. Other tests edit by index, so the order
  // matters: 2 and 3 are the centre-backs, 4 is dr and 9 the left striker.
  return {{"gk", {}, 0, 0},  {"dl", {}, 2, 9},     {"dc", "L", 1, 3},   {"dc", "R", 24, 3},
          {"dr", {}, 2, 9},  {"ml", {}, 6, 35},    {"mc", "L", 5, 20},  {"mc", "R", 16, 20},
          {"mr", {}, 6, 35}, {"stc", "L", 11, 42}, {"stc", "R", 19, 42}};
}

// Writes the tactic through the fixture's database and reads it back, so the tests work on the
// JSON as stored.
Json tactic_json(const std::vector<TacticSlot>& slots, std::optional<std::string> name = "T") {
  SnapshotFixture f(":memory:");
  f.tactics({Tactic{std::move(name), slots}});
  qv::sqlite::Statement read =
      f.commit().db().prepare("SELECT value FROM meta WHERE key = 'tactics'");
  read.step();
  // The element is copied into the return value before the parsed array and the fixture are
  // destroyed.
  return Json::parse(read.column_text(0))[0];
}

std::vector<std::string> ids(const FormationChoice& choice) {
  std::vector<std::string> out;
  for (const FormationOption& option : choice.options) out.push_back(option.id);
  return out;
}

TEST(Formations, SavedTacticsOnlyForTheManagersClub) {
  std::vector<TacticSlot> broken = plain_slots();
  // Only wbl and wbr are known codes, so "wb" makes the middle tactic unusable.
  broken[4].position = "wb";
  SnapshotFixture f(":memory:");
  // The third tactic has no name, which leads to the label "My tactic: Tactic" below.
  f.manager("10", "Mine")
      .tactics({{"First", plain_slots()}, {"Broken", broken}, {{}, plain_slots()}});
  auto& db = f.commit().db();

  auto mine = formation_options(db, "10", std::nullopt);
  ASSERT_TRUE(mine);
  // The second option is tactic:2 and not tactic:1, because ids follow the stored index and the
  // broken tactic keeps its number.
  EXPECT_EQ(ids(*mine), (std::vector<std::string>{"tactic:0", "tactic:2", "4-3-3", "4-2-3-1",
                                                  "4-4-2", "3-5-2"}));
  EXPECT_EQ(mine->chosen, 0u);
  EXPECT_EQ(mine->options[0].label, "My tactic: First");
  EXPECT_EQ(mine->options[1].label, "My tactic: Tactic");
  // Two usable tactics come first, then the built-ins, of which 3-5-2 is the fourth: 2 + 3 = 5.
  EXPECT_EQ(formation_options(db, "10", std::string("3-5-2"))->chosen, 5u);

  // The saved manager belongs to club 10, so club 11 sees the built-ins alone.
  auto other = formation_options(db, "11", std::nullopt);
  ASSERT_TRUE(other);
  EXPECT_EQ(ids(*other), (std::vector<std::string>{"4-3-3", "4-2-3-1", "4-4-2", "3-5-2"}));
  // Slot 2 comes from the third row of the 4-3-3 table, and built-in slots have no
  // out-of-possession role.
  EXPECT_EQ(other->options[0].slots[2].role->id, "CentralDefender");
  EXPECT_EQ(other->options[0].slots[2].out_of_possession, nullptr);
  // The tactic exists in the database but was not offered to this club, so its id is as unknown as
  // any other.
  auto refused = formation_options(db, "11", std::string("tactic:0"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "INVALID_QUERY");
  EXPECT_EQ(refused.error().text(), "Unknown formation tactic:0");

  // Malformed meta values offer no saved tactics and report nothing.
  SnapshotFixture bad(":memory:");
  // Here club_uid is the number 10, not the string "10", and the tactics text is a JSON array cut
  // off after its bracket.
  bad.db().exec("INSERT INTO meta VALUES ('manager', '{\"club_uid\": 10}'), ('tactics', '[')");
  EXPECT_EQ(formation_options(bad.db(), "10", std::nullopt)->options.size(), 4u);
}

TEST(TacticSlots, CountsAndPositions) {
  EXPECT_TRUE(tactic_slots(tactic_json(plain_slots())));
  std::vector<TacticSlot> ten = plain_slots();
  ten.pop_back();
  std::vector<TacticSlot> twelve = plain_slots();
  // The twelfth slot has a valid code and role, so only the count can reject this tactic.
  twelve.push_back({"mc", {}, 5, 20});
  std::vector<TacticSlot> upper = plain_slots();
  upper[0].position = "GK";
  // The printed size tells the cases apart: 10, 12, 0 for the empty list, and 11 for the
  // upper-case code.
  for (const auto& slots : {ten, twelve, std::vector<TacticSlot>{}, upper})
    EXPECT_FALSE(tactic_slots(tactic_json(slots))) << slots.size();
  // An object in place of the slots array, and below it an array in place of the tactic, must give
  // none and not throw.
  EXPECT_FALSE(tactic_slots(Json::parse(R"({"slots": {}})")));
  EXPECT_FALSE(tactic_slots(Json::parse("[]")));
}

TEST(TacticSlots, RolesFallBackToTheCodesFirstRole) {
  // The slot at index 2 is a dc: each number that is not a dc role falls back.
  const Json numbers[] = {0, 8, 58, -1, 3.0, "1", nullptr};
  // The cases in turn: 0 names Goalkeeper, which does not play dc; 8 is a gap; 58 is one past the
  // table's end; -1 is negative; 3.0 is a float; "1" is a string; and null is no number.
  for (const Json& number : numbers) {
    Json tactic = tactic_json(plain_slots());
    tactic["slots"][2]["ip"]["role"] = number;
    auto slots = tactic_slots(tactic);
    ASSERT_TRUE(slots) << number;
    EXPECT_EQ((*slots)[2].role->id, "BallPlayingDefender") << number;
  }
  Json tactic = tactic_json(plain_slots());
  // Only the low byte counts: 257 & 0xFF is 1, which is CentralDefender and plays dc, so no
  // fallback is used.
  tactic["slots"][2]["ip"]["role"] = 257;
  EXPECT_EQ((*tactic_slots(tactic))[2].role->id, "CentralDefender");

  const std::pair<const char*, const char*> fallbacks[] = {
      {"gk", "BallPlayingGoalkeeper"}, {"dc", "BallPlayingDefender"}, {"dl", "InvertedWingBack"},
      {"dr", "InvertedWingBack"},      {"wbl", "InvertedWingBack"},   {"wbr", "InvertedWingBack"},
      {"dm", "BoxToBoxMidfielder"},    {"mc", "CentralMidfielder"},   {"ml", "WideMidfielder"},
      {"mr", "WideMidfielder"},        {"aml", "InvertedWinger"},     {"amr", "InvertedWinger"},
      {"amc", "AdvancedPlaymaker"},    {"stc", "CentreForward"}};
  // Pins the order of roles::ROLES as far as saved tactics depend on it: moving a role ahead of
  // one of these changes the fallback for its code. The emptiness check must come first, as
  // front() on an empty vector is undefined.
  for (const auto& [code, id] : fallbacks) {
    ASSERT_FALSE(roles_for(code).empty()) << code;
    EXPECT_EQ(roles_for(code).front()->id, id) << code;
  }
  EXPECT_TRUE(roles_for("sw").empty());
  // A sweeper slot takes no fallback, so the tactic cannot be played.
  std::vector<TacticSlot> sweeper = plain_slots();
  // Number 14 is a listed role, Libero, but no role plays sw, so neither the number nor the
  // fallback can fill the slot.
  sweeper[2] = {"sw", {}, 14, 3};
  EXPECT_FALSE(tactic_slots(tactic_json(sweeper)));
}

TEST(TacticSlots, PlacesAndOutOfPossessionRoles) {
  std::vector<TacticSlot> three = plain_slots();
  // Turning the dl slot into a dc makes three share the code, which selects the wider spread.
  three[1] = {"dc", "L", 1, 3};
  three[2] = {"dc", {}, 1, 21};
  three[3] = {"dc", "R", 1, {}};
  auto slots = tactic_slots(tactic_json(three));
  ASSERT_TRUE(slots);
  // With three sharing, L gives 28, no side gives 50 and R gives 72.
  EXPECT_EQ((*slots)[1].x, 28);
  EXPECT_EQ((*slots)[2].x, 50);
  EXPECT_EQ((*slots)[3].x, 72);
  for (int i : {1, 2, 3}) EXPECT_EQ((*slots)[i].y, 20);
  EXPECT_EQ((*slots)[1].out_of_possession->id, "OPCentreBack");
  EXPECT_EQ((*slots)[2].out_of_possession, nullptr);  // 21 has no role
  EXPECT_EQ((*slots)[3].out_of_possession, nullptr);

  auto two = tactic_slots(tactic_json(plain_slots()));
  // With two sharing, the same sides move closer to the centre: 36 and 64.
  EXPECT_EQ((*two)[2].x, 36);
  EXPECT_EQ((*two)[3].x, 64);
  EXPECT_EQ((*two)[9].label, "ST");
  EXPECT_EQ((*two)[9].y, 88);
  // The dl slot has a fixed x in its place row, so it needs no side.
  EXPECT_EQ((*two)[1].x, 12);

  Json no_oop = tactic_json(plain_slots());
  // Unlike "ip", the "oop" object is optional: without it the slot stays valid and only the
  // pointer is null.
  no_oop["slots"][0].erase("oop");
  EXPECT_EQ((*tactic_slots(no_oop))[0].out_of_possession, nullptr);
}

// The list mixes both phases, and the expected order is that of roles::ROLES. The local `ids`
// hides the helper function of that name within this test.
TEST(RolesFor, GoalkeeperOptionsInTableOrder) {
  std::vector<std::string_view> ids;
  for (const roles::Role* role : roles_for("gk")) ids.push_back(role->id);
  EXPECT_EQ(ids, (std::vector<std::string_view>{"BallPlayingGoalkeeper", "Goalkeeper",
                                                "NoNonsenseGoalkeeper", "OPGoalkeeper",
                                                "OPLineKeeper", "OPSweeperKeeper"}));
}

}  // namespace
}  // namespace qv::host::clubs
