// vm_staff_interest against staff_interest::assess on a world the worker
// imported: every staff row, scored against the user's club and the largest
// club, gives the same score in SQL as in memory.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "host/models/staff_interest.hpp"
#include "testing/world_import.hpp"

namespace qv::host::staff_interest {
namespace {

// Both tests below take their run from here, with one name, player count and seed, so they ask for
// the same world.
const qv::e2e::ImportRun& world() {
  qv::e2e::RunSpec spec;
  spec.world.players = 5000;
  spec.world.seed = 56;
  return qv::e2e::imported("staff-5000", spec);
}

// Splits the path at its first dot: "manager.club_uid" looks up the key "manager" and extracts
// "$.club_uid", while "game_date" has no dot and extracts "$", the whole value. A key with no row
// gives nullopt.
std::optional<std::string> meta_text(qv::sqlite::Connection& db, const std::string& path) {
  auto stmt = db.prepare("SELECT json_extract(value, ?1) FROM meta WHERE key = ?2");
  const size_t dot = path.find('.');
  stmt.bind(1, dot == std::string::npos ? std::string("$") : "$" + path.substr(dot));
  stmt.bind(2, path.substr(0, dot));
  if (!stmt.step()) return std::nullopt;
  return stmt.column_opt_text(0);
}

// Compares every staff row against the club; returns the rows compared and
// counts the scored ones.
size_t compare(qv::sqlite::Connection& db, const Club& club,
               const std::optional<std::string>& today, size_t& scored) {
  // Registration has to come before prepare, because SQLite resolves function names while it
  // compiles a statement.
  EXPECT_TRUE(register_function(db, club, today));
  // The column list goes in twice, once as the function's arguments and once as plain result
  // columns from index 2 on, so both scorers read the same values of the same row.
  auto stmt = db.prepare(fmt::format(
      "SELECT uid, vm_staff_interest({0}), {0} FROM staff ORDER BY rowid", STAFF_INTEREST_COLUMNS));
  size_t rows = 0;
  while (stmt.step()) {
    const Assessment a = assess(read_inputs(stmt, 2), club, today);
    EXPECT_EQ(stmt.column_int_or_null(1), a.score)
        << stmt.column_text(0) << " against " << club.uid;
    if (a.score) ++scored;
    ++rows;
  }
  return rows;
}

TEST(StaffInterestWorld, SqlEqualsTheModelForEveryStaffRow) {
  const qv::e2e::ImportRun& run = world();
  ASSERT_EQ(run.status, 0) << run.err;
  qv::sqlite::Connection db = run.open();
  const std::optional<std::string> today = meta_text(db, "game_date");
  ASSERT_TRUE(today);
  const std::optional<std::string> users = meta_text(db, "manager.club_uid");
  ASSERT_TRUE(users);
  // Read to its end: no statement may run while a function is registered.
  const std::optional<std::string> largest = qv::e2e::text_of(
      db,
      "SELECT club_uid FROM players WHERE club_uid IS NOT NULL AND ?1 = ?1 GROUP BY club_uid "
      "ORDER BY count(*) DESC, club_uid LIMIT 1",
      "");
  ASSERT_TRUE(largest);

  // The statement inside compare is destroyed when compare returns, so none is open when the next
  // pass registers the function for the second club.
  for (const std::string& uid : {*users, *largest}) {
    SCOPED_TRACE(uid);
    Result<Club> target = club(db, uid);
    ASSERT_TRUE(target) << target.error().text();
    size_t scored = 0;
    const size_t rows = compare(db, *target, today, scored);
    // Equality alone would also hold for an empty table or for rows without a score. With 101
    // rows, at least 51 must be scored.
    EXPECT_GT(rows, 100u);
    EXPECT_GT(scored, rows / 2);
  }
}

TEST(StaffInterestWorld, AnAmbitionWithAFractionFailsTheStatement) {
  const qv::e2e::ImportRun& run = world();
  ASSERT_EQ(run.status, 0) << run.err;
  // Works on a copy, so the altered row does not reach the world that the other test reads.
  qv::sqlite::Connection db(qv::e2e::copy_snapshot(run, "fraction.sqlite").string());
  db.exec(
      "UPDATE staff SET personality_json = json_set(coalesce(personality_json, '{}'), "
      "'$.ambition', 12.5) WHERE rowid = (SELECT max(rowid) FROM staff)");
  const std::optional<std::string> first =
      qv::e2e::text_of(db, "SELECT uid FROM clubs WHERE ?1 = ?1 ORDER BY rowid LIMIT 1", "");
  ASSERT_TRUE(first);
  Result<Club> target = club(db, *first);
  ASSERT_TRUE(target);
  ASSERT_TRUE(register_function(db, *target, std::string("2026-07-15")));
  Result<void> failed = capture([&] {
    auto stmt = db.prepare(fmt::format(
        "SELECT count(*) FROM staff WHERE vm_staff_interest({}) >= 2", STAFF_INTEREST_COLUMNS));
    // The bad value is met only while rows are evaluated, so the statement has to be stepped. The
    // function stands in the WHERE clause, so the count must call it for the rows it scans,
    // including the altered last one.
    while (stmt.step()) {
    }
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
  // The code alone would fit other database errors; the function's name in the text ties the
  // failure to the scoring call.
  EXPECT_NE(failed.error().text().find("vm_staff_interest"), std::string::npos)
      << failed.error().text();
}

}  // namespace
}  // namespace qv::host::staff_interest
