/*
 * Checks the in-memory table of players' interest inputs against the SQL that it stands in for. A
 * filled snapshot goes through kept_inputs to a table, score_kept scores it for one target, and
 * register_kept_function lets a query put vm_interest_kept beside vm_interest for the same row.
 * Further tests cover how often a file is read, a snapshot of 20000 players, and inputs that must
 * leave no table. The cache and its read counter are shared by the whole process, so tests use
 * file names of their own and compare counts by difference.
 */
#include "host/models/interest_kept.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "testing/snapshot_fixture.hpp"

namespace qv::host::interest {
namespace {

namespace fs = std::filesystem;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

fs::path file_named(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / "quorvane-interest-kept";
  fs::create_directories(dir);
  return dir / name;
}

// Players that reach every rule and gate: a target "T" with five players,
// a free agent, a player on loan from T, one whose dates do not read, a
// woman, a player of unknown gender, one without an ability, players
// without any input at all, and equal abilities told apart by the uid as
// an integer ("9" before "10").
void fill(SnapshotFixture& fixture) {
  fixture.club(Row{{"uid", "T"}, {"name", "Target"}, {"gender", "Male"}, {"reputation", 5000}});
  fixture.club(Row{{"uid", "U"}, {"name", "Other"}, {"gender", "Male"}, {"reputation", 7000}});
  for (int ca : {130, 135, 140, 145, 150})
    fixture.player(Row{{"club_uid", "T"}, {"ca", ca}, {"wage", 20000}});
  fixture.player(Row{{"uid", "10"},
                     {"ca", 142},
                     {"club_state", "no_registration"},
                     {"contract_start", "2026-06-30"},
                     {"rep_current", 3000}});
  // Against T this row sets off many rules: gap 2 gives 2 and 1, reputation 4000 above takes 2 and
  // 1, club reputation 2000 above takes 2, wage 2.5 times the best takes 3, and joining 136 days
  // before 2026-07-15 takes 1. That makes -6 for a transfer; the loan ends at 1 - 1 + 2 - 2 = 0.
  fixture.player(Row{{"uid", "9"},
                     {"ca", 142},
                     {"club_uid", "U"},
                     {"age", 21},
                     {"club_join_date", "2026-03-01"},
                     {"wage", 50000},
                     {"on_loan", 1},
                     {"club_reputation", 7000},
                     {"rep_current", 9000}});
  fixture.player(
      Row{{"uid", "11"}, {"ca", 120}, {"club_uid", "U"}, {"loan_parent_uid", "T"}, {"on_loan", 1}});
  // Ability 171 is 31 above the reference of 140, just inside the last band (-3, -2). The wage is
  // 1.3 times the best (-2), the club's reputation is 1400 higher (-1) and age 31 lowers the loan
  // (-1): -6 and -3, with neither date counting.
  fixture.player(Row{{"uid", "12"},
                     {"ca", 171},
                     {"club_uid", "U"},
                     {"age", 31},
                     {"club_join_date", "2026-7-1x"},
                     {"contract_start", "+2026-07-01T00:00"},
                     {"wage", 26000},
                     {"club_reputation", 6400}});
  fixture.player(Row{{"uid", "13"}, {"ca", 120}, {"gender", "Female"}, {"club_uid", "U"}});
  fixture.player(Row{{"uid", "14"},
                     {"ca", 128},
                     {"gender", "Unknown"},
                     {"age", 17},
                     {"contract_start", "2026-02-15"}});
  // 0 is outside the readable range of 1 to 200 and gives no score, yet it sorts as a number,
  // ahead of the NULL abilities of the next two.
  fixture.player(Row{{"uid", "15"}, {"ca", 0}, {"club_uid", "U"}});
  fixture.player(Row{{"uid", "16"}, {"club_uid", "U"}});
  fixture.player(Row{{"uid", "17"}});
  fixture.commit();
}

// Matches what the five T players of fill give: the median of 130 to 150 is 140, and the best wage
// is 20000.
Target target_t() {
  Target t;
  t.uid = "T";
  t.name = "Target";
  t.gender = "Male";
  t.reference_ca = 140;
  t.reference_reputation = 5000;
  t.decoded_players = 5;
  t.top_wage = 20000;
  return t;
}

TEST(KeptInterest, EveryScoreIsTheSqlFunctionsAndThePlayersComeInTheDefaultOrder) {
  SnapshotFixture fixture(file_named("scores.sqlite"));
  fill(fixture);
  qv::sqlite::Connection& db = fixture.db();
  Result<std::optional<KeptTable>> table = kept_inputs(db);
  ASSERT_TRUE(table.ok()) << table.error().text();
  ASSERT_TRUE(table->has_value());
  const KeptInputs& kept = ***table;

  // The order the search's default ORDER BY gives, rowid by rowid.
  std::vector<int64_t> expected;
  qv::sqlite::Statement order =
      db.prepare("SELECT rowid FROM players ORDER BY ca DESC, CAST(uid AS INTEGER) ASC");
  while (order.step()) expected.push_back(order.column_int(0));
  std::vector<int64_t> got;
  for (const KeptPlayer& p : kept.players) got.push_back(p.rowid);
  EXPECT_EQ(got, expected);

  // Without wage and reputation the rules that compare with them are skipped; without gender, and
  // with uid U, the gender gate opens for everyone and U's players become the target's own.
  Target unknown_wage = target_t();
  unknown_wage.top_wage.reset();
  unknown_wage.reference_reputation.reset();
  Target any_gender = target_t();
  any_gender.gender.reset();
  any_gender.uid = "U";
  for (const Target& target : {target_t(), unknown_wage, any_gender}) {
    // A missing date and one that cannot be read must both switch off the two date rules in either
    // function.
    for (const std::optional<std::string>& today :
         {std::optional<std::string>("2026-07-15"), std::optional<std::string>(),
          std::optional<std::string>("not a date")}) {
      SCOPED_TRACE(target.uid + " " + today.value_or("no date"));
      ASSERT_TRUE(register_function(db, target, today).ok());
      const KeptScoresPtr scores = score_kept(table->value(), target, today);
      // Registration is allowed only while no statement runs: `order` has been stepped to its end,
      // and `both` is destroyed before the next pass.
      ASSERT_TRUE(register_kept_function(db, scores).ok());
      qv::sqlite::Statement both = db.prepare(fmt::format(
          "SELECT uid, vm_interest('t', {0}), vm_interest_kept('t', rowid), vm_interest('l', {0}), "
          "vm_interest_kept('l', rowid) FROM players",
          INPUT_COLUMNS));
      int rows = 0;
      while (both.step()) {
        ++rows;
        // Both sides are optionals, so a NULL matches only a NULL and a gated player cannot pass
        // as a score of 0.
        EXPECT_EQ(both.column_opt_int(1), both.column_opt_int(2)) << both.column_text(0);
        EXPECT_EQ(both.column_opt_int(3), both.column_opt_int(4)) << both.column_text(0);
      }
      // Five players of T and nine more; without this count a query with no rows would pass.
      EXPECT_EQ(rows, 14);
    }
  }

  // A rowid the table does not hold, and one that is not a number.
  qv::sqlite::Statement outside =
      db.prepare("SELECT vm_interest_kept('t', 99999), vm_interest_kept('t', 'x')");
  ASSERT_TRUE(outside.step());
  EXPECT_TRUE(outside.is_null(0));
  EXPECT_TRUE(outside.is_null(1));
}

TEST(KeptInterest, ATableIsReadOncePerFileAndAgainAfterTheFileChanges) {
  SnapshotFixture fixture(file_named("cache.sqlite"));
  fill(fixture);
  const size_t before = kept_tables_read();
  ASSERT_TRUE(kept_inputs(fixture.db()).ok());
  ASSERT_TRUE(kept_inputs(fixture.db()).ok());
  EXPECT_EQ(kept_tables_read(), before + 1);

  fixture.db().exec("UPDATE players SET ca = 10 WHERE uid = '9'");
  Result<std::optional<KeptTable>> table = kept_inputs(fixture.db());
  ASSERT_TRUE(table.ok() && table->has_value());
  EXPECT_EQ(kept_tables_read(), before + 2);
  // The changed player now comes after the ten abilities above 10, before
  // the 0 and the NULLs.
  const KeptInputs& kept = ***table;
  qv::sqlite::Statement rowid = fixture.db().prepare("SELECT rowid FROM players WHERE uid = '9'");
  ASSERT_TRUE(rowid.step());
  // Positions count from 0, so ten players ahead means position 10.
  EXPECT_EQ(kept.position(rowid.column_int(0)), 10u);

  // A database without a file keeps no table.
  SnapshotFixture memory(":memory:");
  fill(memory);
  Result<std::optional<KeptTable>> none = kept_inputs(memory.db());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

// A table large enough to be read in runs of rowids at once gives what one
// read gives: the default order, each player's texts, and every score.
TEST(KeptInterest, ATableReadInRunsHoldsWhatOneReadHolds) {
  SnapshotFixture fixture(file_named("runs.sqlite"));
  constexpr int PLAYERS = 20000;
  for (int n = 0; n < PLAYERS; ++n) {
    // 7919 shares no factor with 20000, so the uids are 20000 different numbers in scattered
    // order. Equal abilities, up to a hundred players for each value, and the NULLs then have
    // exactly one right order by uid.
    Row row{{"uid", std::to_string(100000 + (n * 7919) % PLAYERS)},
            {"gender", n % 9 == 0 ? "Female" : "Male"},
            {"age", int64_t{16 + n % 20}},
            {"wage", int64_t{(n * 131) % 50000}}};
    if (n % 17 != 0) row.set("ca", int64_t{(n * 37) % 200});
    // Clubs seen first in a later run, others in every run.
    if (n % 5 != 0) row.set("club_uid", fmt::format("C{}", n < PLAYERS / 2 ? n % 40 : n % 70));
    if (n % 23 == 0) row.set("loan_parent_uid", fmt::format("C{}", n % 11));
    if (n % 3 == 0) row.set("contract_type", n % 2 ? "youth" : "full_time");
    if (n % 4 == 0) row.set("contract_end", fmt::format("2027-0{}-15", 1 + n % 9));
    fixture.player(std::move(row));
  }
  fixture.commit();
  qv::sqlite::Connection& db = fixture.db();
  Result<std::optional<KeptTable>> table = kept_inputs(db);
  ASSERT_TRUE(table.ok()) << table.error().text();
  ASSERT_TRUE(table->has_value());
  const KeptInputs& kept = ***table;

  qv::sqlite::Statement order = db.prepare(
      "SELECT rowid, club_uid, loan_parent_uid, gender, contract_type, julianday(contract_end) "
      "FROM players ORDER BY ca DESC, CAST(uid AS INTEGER) ASC");
  const auto text = [&](int32_t id) -> std::optional<std::string> {
    if (id == NO_TEXT) return std::nullopt;
    return kept.texts.at(static_cast<size_t>(id));
  };
  size_t at = 0;
  for (; order.step(); ++at) {
    ASSERT_LT(at, kept.players.size());
    const KeptPlayer& p = kept.players[at];
    ASSERT_EQ(p.rowid, order.column_int(0)) << at;
    EXPECT_EQ(text(p.club), order.column_opt_text(1)) << at;
    EXPECT_EQ(text(p.loan_parent), order.column_opt_text(2)) << at;
    EXPECT_EQ(text(p.gender), order.column_opt_text(3)) << at;
    EXPECT_EQ(text(p.contract_type), order.column_opt_text(4)) << at;
    EXPECT_EQ(p.has_contract_day, !order.is_null(5)) << at;
  }
  EXPECT_EQ(at, kept.players.size());

  ASSERT_TRUE(register_function(db, target_t(), std::string("2026-07-15")).ok());
  ASSERT_TRUE(register_kept_function(db, score_kept(table->value(), target_t(), "2026-07-15")).ok());
  // IS NOT treats two NULLs as equal and a NULL and a number as different. With <> the comparison
  // would be NULL and such a row would drop out of the count.
  qv::sqlite::Statement differ = db.prepare(fmt::format(
      "SELECT count(*) FROM players WHERE vm_interest('t', {0}) IS NOT vm_interest_kept('t', "
      "rowid) OR vm_interest('l', {0}) IS NOT vm_interest_kept('l', rowid)",
      INPUT_COLUMNS));
  ASSERT_TRUE(differ.step());
  EXPECT_EQ(differ.column_int(0), 0);
}

// An input that vm_interest refuses, or a rowid the table cannot index,
// leaves the snapshot without a table, so its searches keep the function.
TEST(KeptInterest, AnInputOfAnotherTypeKeepsNoTable) {
  for (const std::string& damage :
       {std::string("UPDATE players SET ca = 'high' WHERE uid = '9'"),
        std::string("UPDATE players SET wage = 2.5 WHERE uid = '9'"),
        std::string("UPDATE players SET club_join_date = x'01' WHERE uid = '9'"),
        std::string("UPDATE players SET club_uid = x'00' WHERE uid = '9'"),
        std::string("UPDATE players SET rowid = -5 WHERE uid = '9'")}) {
    SCOPED_TRACE(damage);
    SnapshotFixture fixture(file_named("damaged.sqlite"));
    fill(fixture);
    fixture.db().exec(damage);
    Result<std::optional<KeptTable>> table = kept_inputs(fixture.db());
    // The call itself succeeds: an input outside the model is reported as no table, not as an
    // error.
    ASSERT_TRUE(table.ok());
    EXPECT_FALSE(table->has_value());
  }
}

}  // namespace
}  // namespace qv::host::interest
