// The value-for-money sample of a compiled search: its order, the price by
// basis, and a row that cannot be read.
#include <gtest/gtest.h>

#include "host/query/vfm_sample.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::testing::SnapshotFixture;

// A comparable copy of a sample row, as SampleRow has no equality for EXPECT_EQ to use.
struct Flat {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> price;
  bool operator==(const Flat&) const = default;
};

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result; a failed sample
// is reported and then compared as an empty list.
std::vector<Flat> flat(const Result<std::vector<SampleRow>>& rows) {
  EXPECT_TRUE(rows) << rows.error().text();
  std::vector<Flat> out;
  if (rows)
    for (const SampleRow& row : *rows) out.push_back({row.uid, row.name, row.price});
  return out;
}

qv::sqlite::Connection sample_world() {
  SnapshotFixture fx(":memory:");
  const auto player = [&](const char* uid, int64_t ca, qv::testing::Cell wage,
                          qv::testing::Cell value, const char* state) {
    fx.player({{"uid", uid},
               {"ca", ca},
               {"wage", wage},
               {"value", value},
               {"value_state", state},
               {"nation", "England"}});
  };
  // b goes in before a at the same ability, so only the uid tie-break can put a first.
  player("b", 150, int64_t{9000}, int64_t{40000000}, "ok");
  // An estimated value is not an accepted one: a has no price by value but keeps his wage of 8000.
  player("a", 150, int64_t{8000}, int64_t{30000000}, "estimated");
  // No wage, so c leads by ability yet stays in the wage sample without a price.
  player("c", 170, nullptr, int64_t{90000000}, "ok");
  player("d", 90, int64_t{500}, int64_t{100000}, "ok");
  fx.player({{"uid", "e"}, {"ca", int64_t{160}}, {"name", nullptr}, {"nation", "Spain"}});
  return fx.release();
}

TEST(VfmSample, EveryMatchByAbilityThenUidPricedByTheBasis) {
  qv::sqlite::Connection db = sample_world();
  const Compiled strong{"ca >= ? AND nation = ?", {int64_t{100}, std::string("England")}};
  EXPECT_EQ(flat(vfm_sample(db, strong, "value")),
            (std::vector<Flat>{{"c", "Player c", 90000000},
                               {"a", "Player a", std::nullopt},
                               {"b", "Player b", 40000000}}));
  // Only the exact word "value" picks the market value; other spellings and the empty text fall to
  // the wage.
  for (std::string_view wage_basis : {"wage", "Value", "VALUE", ""})
    EXPECT_EQ(
        flat(vfm_sample(db, strong, wage_basis)),
        (std::vector<Flat>{
            {"c", "Player c", std::nullopt}, {"a", "Player a", 8000}, {"b", "Player b", 9000}}))
        << wage_basis;

  EXPECT_EQ(flat(vfm_sample(db, Compiled{"nation = ?", {std::string("Spain")}}, "wage")),
            (std::vector<Flat>{{"e", std::nullopt, std::nullopt}}));
  EXPECT_EQ(flat(vfm_sample(db, Compiled{"ca > ?", {int64_t{200}}}, "wage")), std::vector<Flat>());
}

TEST(VfmSample, ARowThatCannotBeReadEndsItWithTheError) {
  qv::sqlite::Connection db = sample_world();
  // d has the lowest ability, so the four readable rows come first and the error must still
  // discard them.
  db.exec("UPDATE players SET wage = 'lots' WHERE uid = 'd'");
  Result<std::vector<SampleRow>> rows = vfm_sample(db, Compiled{"1", {}}, "wage");
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().code(), "DATABASE");
  // Here the statement itself cannot be prepared, which gives the same error code as a bad row.
  EXPECT_EQ(vfm_sample(db, Compiled{"no_such_column = ?", {int64_t{1}}}, "wage").error().code(),
            "DATABASE");
}

}  // namespace
}  // namespace qv::host::query
