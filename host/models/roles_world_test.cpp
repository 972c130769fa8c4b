// The score SQL against the in-memory score on a world the worker imported:
// for every player and every role, SQLite's value equals raw fit times the
// familiarity factor rounded here, bit for bit.
#include <gtest/gtest.h>

#include <cstring>

#include "host/models/roles.hpp"
#include "host/models/roles_rounding.hpp"
#include "testing/world_import.hpp"

namespace qv::host::roles {
namespace {

const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 2000;
  spec.world.seed = 30;
  return qv::e2e::imported("roles-2000", spec);
}

struct Tally {
  int compared = 0, null_where_missing = 0, empty_positions = 0;
};

// Checks every role whose score SQL is selected in `columns` (one per role
// of `roles`) against the in-memory score.
Tally check(qv::sqlite::Connection& db, const std::vector<const Role*>& roles) {
  std::string sql = "SELECT attributes_json, positions_json";
  for (const Role* role : roles) sql += ", " + sql_score(*role);
  sql += " FROM players ORDER BY rowid";
  auto stmt = db.prepare(sql);
  Tally tally;
  while (stmt.step()) {
    const AttributeMap attributes = json_numbers(stmt.column_opt_text(0));
    const PositionMap positions = json_numbers(stmt.column_opt_text(1));
    for (size_t i = 0; i < roles.size(); ++i) {
      const Role& role = *roles[i];
      const int column = static_cast<int>(i) + 2;
      std::optional<double> fit = raw_fit(role.id, attributes);
      if (!fit) {
        EXPECT_TRUE(stmt.is_null(column)) << role.id;
        ++tally.null_where_missing;
        continue;
      }
      EXPECT_FALSE(stmt.is_null(column)) << role.id;
      const double in_sql = stmt.column_double(column);
      const double factor =
          positions.empty() ? 0.3 : familiarity_factor(familiarity(role, positions));
      if (positions.empty()) ++tally.empty_positions;
      const double here = scores::round1(*fit * factor);
      EXPECT_EQ(std::memcmp(&in_sql, &here, sizeof here), 0)
          << role.id << ": SQL " << in_sql << ", here " << here;
      ++tally.compared;
    }
  }
  return tally;
}

TEST(RoleScoreSql, EqualsTheInMemoryScoreForEveryPlayerAndRole) {
  const qv::e2e::ImportRun& run = world();
  ASSERT_EQ(run.status, 0) << run.err;
  qv::sqlite::Connection db = run.open();
  std::vector<const Role*> all;
  for (const Role& role : ROLES) all.push_back(&role);
  Tally tally = check(db, all);
  EXPECT_GE(tally.compared, 2000 * 79 / 2);

  // The world's players all have both maps: on a copy, some lose kicking and
  // some their positions (NULL or an empty object).
  qv::sqlite::Connection damaged(qv::e2e::copy_snapshot(run, "roles-damaged").string());
  damaged.exec(
      "UPDATE players SET attributes_json = json_remove(attributes_json, '$.kicking') "
      "WHERE rowid % 7 = 0;"
      "UPDATE players SET positions_json = CASE WHEN rowid % 2 THEN NULL ELSE '{}' END "
      "WHERE rowid % 5 = 0;");
  Tally gaps = check(damaged, all);
  EXPECT_GT(gaps.null_where_missing, 0);
  EXPECT_GT(gaps.empty_positions, 0);

  // With an override for one role, the same holds under it.
  role_weights::put(role_weights::Kind::player, "Poacher",
                    std::make_shared<const WeightList>(WeightList{
                        {"finishing", 5}, {"composure", 4}, {"pace", 2}, {"heading", 1}}));
  Tally overridden = check(db, {by_id("Poacher")});
  role_weights::clear();
  EXPECT_GT(overridden.compared, 1000);
}

}  // namespace
}  // namespace qv::host::roles
