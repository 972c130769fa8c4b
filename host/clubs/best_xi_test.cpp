// The assignment against exhaustive search, and the best eleven's starters,
// backups, fits and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/clubs/best_xi.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;
using Matrix = std::vector<std::vector<double>>;

// Empties the role weight store when a test scope ends, including after an ASSERT that returns
// early. Without it a list put by one test would still weigh the fits of tests run later.
struct StoreGuard {
  ~StoreGuard() { role_weights::clear(); }
};

// The best total over every injective assignment of rows to columns.
double best_total(const Matrix& value, size_t row, std::vector<bool>& used) {
  if (row == value.size()) return 0;
  // The starting value lies far below any real total, so the first free column replaces it. A row
  // with no free column would return it, so callers pass at least as many columns as rows.
  double best = -1e300;
  for (size_t j = 0; j < value[row].size(); ++j) {
    if (used[j]) continue;
    used[j] = true;
    best = std::max(best, value[row][j] + best_total(value, row + 1, used));
    used[j] = false;
  }
  return best;
}

TEST(Assign, ReachesTheBestTotalOnRandomMatrices) {
  std::mt19937 random(31);
  for (int round = 0; round < 1200; ++round) {
    // n is 1 to 5 and m is n to n + 2, so each row can have a column of its own and the exhaustive
    // search stays small.
    const size_t n = 1 + random() % 5, m = n + random() % 3;
    // Few distinct values, so ties are common.
    Matrix value(n, std::vector<double>(m));
    for (auto& row : value)
      for (double& cell : row) cell = static_cast<double>(random() % 4) * 2.5;
    const std::vector<size_t> columns = assign(value);
    ASSERT_EQ(columns.size(), n);
    std::vector<bool> seen(m, false);
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
      ASSERT_FALSE(seen[columns[i]]);
      seen[columns[i]] = true;
      total += value[i][columns[i]];
    }
    std::vector<bool> used(m, false);
    // Totals are compared, not columns, because several assignments can share the best total.
    EXPECT_DOUBLE_EQ(total, best_total(value, 0, used)) << round;
  }
  EXPECT_TRUE(assign({}).empty());
}

TEST(Assign, TiesGoToTheLowestColumnAndTheEarlierRow) {
  EXPECT_EQ(assign({{5, 5, 5}}), (std::vector<size_t>{0}));
  EXPECT_EQ(assign({{1, 1}, {1, 1}}), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(assign({{0, 0, 0}, {0, 0, 0}}), (std::vector<size_t>{0, 1}));
  // Row 1 can only score in column 0; row 0 is equal everywhere.
  EXPECT_EQ(assign({{3, 3}, {3, 0}}), (std::vector<size_t>{1, 0}));
}

// Every attribute at `level`, so a candidate's fit in any role is 5 x level
// before the familiarity factor.
roles::AttributeMap flat(double level) {
  roles::AttributeMap out;
  for (std::string_view name : PLAYER_ATTRIBUTES) out[std::string(name)] = level;
  return out;
}

// A candidate accomplished (20) at every code.
Candidate everywhere(std::string uid, double level, int64_t ca = 100) {
  Candidate c{std::move(uid), "Name", ca, flat(level), {}};
  // 20 is above the 18 that already earns a factor of 1.0 below, so the level alone decides the
  // fit: level 10 scores 50 in each role.
  for (std::string_view code : POSITION_CODES) c.positions[std::string(code)] = 20;
  return c;
}

// Copies a built-in formation row by row, so slot i is row i of the formation. An unknown name
// matches nothing and gives no slots.
Slots built_in(std::string_view name) {
  FormationOption option;
  for (const Formation& f : FORMATIONS)
    if (f.name == name)
      for (const FormationRow& r : f.rows)
        option.slots.push_back(SlotDef{std::string(r.label), std::string(r.position),
                                       roles::by_id(r.role_id), nullptr, r.x, r.y});
  return option.slots;
}

// Eight candidates for eleven slots: all of them start, which leaves nobody as a backup and three
// slots whose starter is null. The records are still written for slots that stay empty.
TEST(BestXi, FewerCandidatesThanSlots) {
  std::vector<Candidate> squad;
  for (int i = 0; i < 8; ++i) squad.push_back(everywhere("p" + std::to_string(i), 10 + i));
  const BestXi xi = best_xi(built_in("4-3-3"), {}, squad);
  EXPECT_EQ(std::count_if(xi.starters.begin(), xi.starters.end(), [](auto s) { return !!s; }), 8);
  EXPECT_TRUE(std::none_of(xi.backups.begin(), xi.backups.end(), [](auto b) { return !!b; }));
  ASSERT_EQ(xi.xi.size(), 11u);
  int empty = 0;
  for (const Json& slot : xi.xi) empty += slot["starter"].is_null();
  EXPECT_EQ(empty, 3);
  EXPECT_TRUE(best_xi(built_in("4-3-3"), {}, {}).xi[0]["starter"].is_null());
}

TEST(BestXi, ThirtyCandidatesFillStartersAndBackups) {
  std::vector<Candidate> squad;
  // Levels fall from 20 to 5.5 in steps of 0.5, so a lower index is a better candidate and no two
  // fits in a slot tie.
  for (int i = 0; i < 30; ++i) squad.push_back(everywhere("p" + std::to_string(i), 20 - i * 0.5));
  const BestXi xi = best_xi(built_in("4-4-2"), {}, squad);
  std::vector<size_t> seen;
  for (size_t i = 0; i < 11; ++i) {
    ASSERT_TRUE(xi.starters[i] && xi.backups[i]);
    seen.push_back(*xi.starters[i]);
    seen.push_back(*xi.backups[i]);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  // Equal fits everywhere: the eleven best start, and slot 0 takes the best
  // of the rest as its backup, slot 1 the next.
  EXPECT_EQ(*xi.backups[0], 11u);
  EXPECT_EQ(*xi.backups[1], 12u);
}

TEST(BestXi, FamiliarityFactorAndPick) {
  const roles::Role& gk = *roles::by_id("Goalkeeper");
  // flat(10) is worth 50 before the factor, so familiarity 12 gives 50 x 0.85 = 42.5. The
  // neighbours 18 and 17, and 5 and 4.9, show the factor dropping from 1.0 to 0.95 and from 0.5 to
  // 0.3.
  const std::pair<double, double> cases[] = {{18, 1.0}, {17, 0.95}, {15, 0.95}, {12, 0.85},
                                             {9, 0.7},  {5, 0.5},   {4.9, 0.3}};
  for (const auto& [familiarity, factor] : cases) {
    Candidate c{"k", {}, {}, flat(10), {{"gk", familiarity}}};
    const auto fit = fit_in(gk, "gk", c);
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->score, 50 * factor) << familiarity;
    EXPECT_EQ(fit->familiarity, familiarity);
  }
  // With no entry for the position the score uses the lowest factor listed above, 50 x 0.3 = 15,
  // yet the record gives the familiarity as null and not as 0.
  Candidate none{"k", std::nullopt, std::nullopt, flat(10), {}};
  const auto fit = fit_in(gk, "gk", none);
  ASSERT_TRUE(fit);
  EXPECT_DOUBLE_EQ(fit->score, 15);
  EXPECT_EQ(pick_json(none, *fit).dump(),
            R"({"uid":"k","name":null,"score":15.0,"familiarity":null,"ca":null})");
  EXPECT_FALSE(fit_in(gk, "gk", Candidate{"e", {}, {}, {}, {}}));
}

TEST(BestXi, AMissingAttributeKeepsACandidateOutOfThatRoleOnly) {
  // "p0" is the best everywhere but lacks handling, which every goalkeeper
  // role weighs.
  std::vector<Candidate> squad = {everywhere("p0", 20)};
  squad[0].attributes.erase("handling");
  // Ten more make eleven candidates for eleven slots, so p0 is needed in the side and has to start
  // away from goal.
  for (int i = 1; i < 11; ++i) squad.push_back(everywhere("p" + std::to_string(i), 10));
  const BestXi xi = best_xi(built_in("4-3-3"), {}, squad);
  EXPECT_FALSE(xi.fits[0][0]);
  EXPECT_NE(xi.starters[0], std::optional<size_t>(0));
  EXPECT_TRUE(std::find(xi.starters.begin(), xi.starters.end(), std::optional<size_t>(0)) !=
              xi.starters.end());
}

TEST(BestXi, AskedRolesAndRecords) {
  // Asked roles go by slot index, and the list may be shorter than the slots. Slot 1 asks for
  // nothing and keeps its own role; slot 2 asks for FullBack but stays CentralDefender, so an ask
  // that is not taken up leaves the slot's role in place.
  const BestXi xi =
      best_xi(built_in("4-3-3"),
              {std::string("BallPlayingGoalkeeper"), std::nullopt, std::string("FullBack")},
              {everywhere("p", 10)});
  EXPECT_EQ(xi.xi[0]["roleId"], "BallPlayingGoalkeeper");
  EXPECT_EQ(xi.xi[1]["roleId"], "FullBack");
  EXPECT_EQ(xi.xi[2]["roleId"], "CentralDefender");
  std::vector<std::string> keys;
  for (const auto& [key, value] : xi.xi[0].items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"label", "position", "roleId", "role", "x", "y", "starter",
                                      "backup", "roleOptions", "outOfPossessionRole"}));
  EXPECT_EQ(xi.xi[0]["roleOptions"].size(), 6u);
  EXPECT_EQ(xi.xi[0]["roleOptions"][0].dump(),
            R"(["BallPlayingGoalkeeper","Ball-Playing Goalkeeper"])");
  for (const Json& slot : xi.xi) EXPECT_TRUE(slot["outOfPossessionRole"].is_null());
}

// Indexes 0 to 10 start at level 15, leaving 11 and 12 tied for the backups. Slot 0 takes 12 and
// slot 1 gets the remaining 11, the reverse of the lowest-column rule that assign keeps for ties.
TEST(BestXi, EqualBackupScoresChooseTheLaterCandidate) {
  std::vector<Candidate> squad;
  for (int i = 0; i < 11; ++i) squad.push_back(everywhere("s" + std::to_string(i), 15));
  squad.push_back(everywhere("b1", 10));
  squad.push_back(everywhere("b2", 10));
  const BestXi xi = best_xi(built_in("4-3-3"), {}, squad);
  EXPECT_EQ(xi.backups[0], std::optional<size_t>(12));
  EXPECT_EQ(xi.backups[1], std::optional<size_t>(11));
}

TEST(BestXi, AWeightListSummingToZeroGivesAbsentCells) {
  StoreGuard guard;
  // The weights 1.0 and -1.0 add up to 0, and such a list gives no fit at all rather than a score
  // of 0.
  auto zero =
      std::make_shared<roles::WeightList>(roles::WeightList{{"handling", 1.0}, {"reflexes", -1.0}});
  role_weights::put(role_weights::Kind::player, "Goalkeeper", zero);
  std::vector<Candidate> squad;
  // Twelve candidates are more than the slots need, so the empty slot 0 comes from the weights and
  // not from a short squad.
  for (int i = 0; i < 12; ++i) squad.push_back(everywhere("p" + std::to_string(i), 10));
  const BestXi xi = best_xi(built_in("4-3-3"), {}, squad);
  for (const auto& cell : xi.fits[0]) EXPECT_FALSE(cell);
  EXPECT_FALSE(xi.starters[0]);
  EXPECT_TRUE(xi.starters[1]);
}

}  // namespace
}  // namespace qv::host::clubs
