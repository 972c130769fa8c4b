// The interest model and the personality labels on a snapshot the real
// worker wrote from a generated world: the SQL functions agree with the
// in-memory models row by row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/models/interest.hpp"
#include "host/models/personality.hpp"
#include "testing/world_import.hpp"

namespace qv::host {
namespace {

using qv::sqlite::Connection;

// Both tests use this one world, and the row counts they assert (3000 in both, 2000 and 2990 for
// the labels) have to change along with the 3000 players set here.
const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 3000;
  spec.world.seed = 29;
  return qv::e2e::imported("models-3000", spec);
}

// The independent path the other two results are checked against: a missing text, unparsable JSON
// or unusable traits all end as no label. Parsing with exceptions off reports bad JSON as a
// discarded value instead of throwing.
std::optional<std::string_view> label_in_memory(const std::optional<std::string>& personality,
                                                const std::optional<std::string>& attributes,
                                                std::optional<int64_t> age,
                                                const std::optional<std::string>& gender) {
  if (!personality || !attributes) return std::nullopt;
  const personality::Json p = personality::Json::parse(*personality, nullptr, false);
  const personality::Json a = personality::Json::parse(*attributes, nullptr, false);
  if (p.is_discarded() || a.is_discarded()) return std::nullopt;
  // A missing gender compares unequal to the text, so it counts as not female.
  const auto traits = personality::Traits::from_json(p, a, age, gender == "Female");
  if (!traits) return std::nullopt;
  return personality::label(*traits);
}

TEST(ModelsWorld, LabelsAgreeBetweenThePassTheSqlFunctionAndMemory) {
  const qv::e2e::ImportRun& run = world();
  ASSERT_EQ(run.status, 0) << run.err;
  Connection db = run.open();
  Result<personality::Labels> labels = personality::compute_labels(db);
  ASSERT_TRUE(labels) << labels.error().text();
  // SQLite looks function names up when a statement is prepared, so the function must be
  // registered before the query below.
  ASSERT_TRUE(personality::register_function(db));

  // The rowid order lets the loop walk the computed labels by index, one label to a row.
  qv::sqlite::Statement rows = db.prepare(
      "SELECT rowid, personality_json, attributes_json, age, gender, "
      "vm_personality(personality_json, attributes_json, age, gender) FROM players "
      "ORDER BY rowid");
  size_t i = 0, labelled = 0, without_personality = 0;
  while (rows.step()) {
    // Stops before the indexing below could run past the end of the labels.
    ASSERT_LT(i, labels->size());
    const auto& [rowid, label] = (*labels)[i++];
    ASSERT_EQ(rowid, rows.column_int(0));
    const std::optional<std::string> personality = rows.column_opt_text(1);
    const std::optional<std::string> in_sql = rows.column_opt_text(5);
    // No label must reach SQL as NULL, not as an empty text.
    EXPECT_EQ(in_sql, label ? std::optional<std::string>(*label) : std::nullopt) << rowid;
    EXPECT_EQ(label, label_in_memory(personality, rows.column_opt_text(2), rows.column_opt_int(3),
                                     rows.column_opt_text(4)))
        << rowid;
    if (label) ++labelled;
    if (!personality || *personality == "null") ++without_personality;
  }
  // The check in the loop catches surplus rows, and this one catches surplus labels.
  EXPECT_EQ(i, labels->size());
  EXPECT_EQ(labels->size(), 3000u);
  EXPECT_GT(labelled, 2000u);
  // The two counts must add up to at least 2991, so nearly every unlabelled row has to be one
  // whose personality is missing or a JSON null.
  EXPECT_GT(without_personality + labelled, 2990u);
}

// The club uid picked by a query over clubs with at least five readable
// players.
std::string club_where(Connection& db, const std::string& condition, const std::string& order) {
  // Both arguments are pasted into the SQL, so they must be valid there and use the aliases c and
  // p. In the order, count(*) is the number of joined readable players.
  qv::sqlite::Statement stmt = db.prepare(
      "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid AND p.ca > 0 AND "
      "p.ca <= 200 WHERE " +
      condition + " GROUP BY c.uid HAVING count(*) >= 5 ORDER BY " + order + " LIMIT 1");
  return stmt.step() ? stmt.column_text(0) : std::string();
}

TEST(ModelsWorld, VmInterestEqualsTheAssessmentOfEveryPlayer) {
  const qv::e2e::ImportRun& run = world();
  ASSERT_EQ(run.status, 0) << run.err;
  Connection db = run.open();
  std::optional<std::string> today;
  {
    // The date is stored as JSON text, so it is parsed to get the bare string.
    qv::sqlite::Statement meta = db.prepare("SELECT value FROM meta WHERE key = 'game_date'");
    ASSERT_TRUE(meta.step());
    today = interest::Json::parse(meta.column_text(0)).get<std::string>();
  }
  // The largest male squad, the largest female squad and the smallest squad of either kind; c.uid
  // breaks ties so that the choice is repeatable.
  const std::vector<std::string> targets = {
      club_where(db, "c.gender = 'Male'", "count(*) DESC, c.uid"),
      club_where(db, "c.gender = 'Female'", "count(*) DESC, c.uid"),
      club_where(db, "1", "count(*), c.uid"),
  };
  for (const std::string& uid : targets) {
    ASSERT_FALSE(uid.empty());
    Result<interest::Target> target = interest::profile(db, uid);
    ASSERT_TRUE(target) << uid << ": " << target.error().text();
    // Registered anew for each club before the query is prepared, so that vm_interest scores
    // against this target. The function gets a clone because assess_with still needs the target in
    // the loop.
    ASSERT_TRUE(interest::register_function(db, target->clone(), today));
    qv::sqlite::Statement rows = db.prepare(
        "SELECT uid, vm_interest('t', " + std::string(interest::INPUT_COLUMNS) +
        "), vm_interest('l', " + std::string(interest::INPUT_COLUMNS) + ") FROM players");
    size_t scored = 0, players = 0;
    while (rows.step()) {
      const std::string player = rows.column_text(0);
      Result<interest::Inputs> inputs = interest::inputs_for(db, player);
      ASSERT_TRUE(inputs) << player;
      const interest::Assessment a = interest::assess_with(*inputs, *target, today, false);
      // SQL integers are read as 64 bits, so the score is widened to match, with an empty score
      // staying empty.
      auto widen = [](std::optional<int32_t> s) -> std::optional<int64_t> {
        if (!s) return std::nullopt;
        return *s;
      };
      ASSERT_EQ(rows.column_opt_int(1), widen(a.transfer)) << uid << " " << player;
      ASSERT_EQ(rows.column_opt_int(2), widen(a.loan)) << uid << " " << player;
      if (a.transfer) ++scored;
      ++players;
    }
    EXPECT_EQ(players, 3000u);
    // Without this the test would pass even if both sides gave no score for every player.
    EXPECT_GT(scored, 0u) << uid;
  }
}

}  // namespace
}  // namespace qv::host
