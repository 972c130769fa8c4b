// The staff score SQL against the card's role fits on a world the worker
// imported: for every staff row and every role, SQLite's score equals the
// get_staff fit, with the defaults and with overrides for two roles.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/models/staff.hpp"
#include "host/models/staff_commands.hpp"
#include "testing/command_harness.hpp"
#include "testing/world_import.hpp"

namespace qv::host::staff {
namespace {

const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 5000;
  spec.world.seed = 56;
  return qv::e2e::imported("staff-5000", spec);
}

// Compares every staff row; returns how many rows were compared.
size_t compare(qv::sqlite::Connection& db, qv::testing::CommandHarness& harness) {
  std::string sql = "SELECT uid";
  for (const StaffRole& role : STAFF_ROLES) sql += ", " + score_sql(role);
  sql += " FROM staff ORDER BY rowid";
  auto stmt = db.prepare(sql);
  size_t rows = 0;
  while (stmt.step()) {
    const std::string uid = stmt.column_text(0);
    const qv::testing::CommandOutcome card = harness.call("get_staff", Json{{"uid", uid}}.dump());
    if (!card.ok()) {
      ADD_FAILURE() << uid << ": " << card;
      continue;
    }
    std::map<std::string, int64_t> fits;
    const Json reply = card.reply_json();
    for (const Json& fit : reply["roleFits"])
      fits[fit["key"].get<std::string>()] = fit["score"].get<int64_t>();
    EXPECT_EQ(fits.size(), STAFF_ROLES.size()) << uid;
    for (size_t i = 0; i < STAFF_ROLES.size(); ++i) {
      const int column = static_cast<int>(i) + 1;
      const std::string id(STAFF_ROLES[i].id);
      EXPECT_EQ(stmt.column_type(column), qv::sqlite::ValueType::Real) << uid << " " << id;
      EXPECT_EQ(static_cast<double>(fits[id]), stmt.column_double(column)) << uid << " " << id;
    }
    ++rows;
  }
  return rows;
}

TEST(StaffScoreSql, EqualsTheCardsFitForEveryStaffRowAndRole) {
  const qv::e2e::ImportRun& run = world();
  ASSERT_EQ(run.status, 0) << run.err;
  qv::sqlite::Connection db = run.open();
  qv::testing::CommandHarness harness;
  plug_commands(harness.services());
  harness.add_snapshot(run.snapshot);

  const size_t rows = compare(db, harness);
  EXPECT_GT(rows, 100u);

  role_weights::put(role_weights::Kind::staff, "manager",
                    std::make_shared<const WeightList>(
                        WeightList{{"motivating", 5}, {"authority", 3}, {"tactical", 3}}));
  role_weights::put(role_weights::Kind::staff, "physio",
                    std::make_shared<const WeightList>(WeightList{{"fitness", 2}}));
  EXPECT_EQ(compare(db, harness), rows);
  role_weights::clear();
}

}  // namespace
}  // namespace qv::host::staff
