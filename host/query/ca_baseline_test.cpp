// The CA baseline: its cutoff date, the history query, the refusals of the
// active snapshot, and the temporary table a search loads it into.
#include "host/query/ca_baseline.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "testing/command_harness.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;

// The 13-month case shows the arithmetic: 13 months round up to 2 years, 2026-12-31 becomes
// 2024-12-31, and adding 24 - 13 = 11 months lands on 2025-11-30.
TEST(CaBaseline, CutoffGoesBackWholeMonthsAndLowersTheDay) {
  struct Case {
    const char* date;
    uint32_t months;
    std::optional<std::string> cutoff;
  };
  // In the leap-day case the year step gives 2027-02-29, a day that does not exist, with 0 months
  // left to add; add_months still lowers it to the 28th. The texts without a hyphen are refused
  // before add_months is called, while "2026-7-5" has a readable year and is refused by it.
  const Case cases[] = {
      {"2026-03-31", 1, "2026-02-28"},
      {"2028-02-29", 12, "2027-02-28"},
      {"2026-01-15", 3, "2025-10-15"},
      {"2026-07-15", 0, "2026-07-15"},
      {"2028-03-31", 1, "2028-02-29"},
      {"2026-07-15", 60, "2021-07-15"},
      {"2026-12-31", 13, "2025-11-30"},
      {"2026-07-15T10:00", 1, "2026-06-15"},
      {"2026-7-5", 1, std::nullopt},
      {"20260715", 1, std::nullopt},
      {"", 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(baseline_cutoff(c.date, c.months), c.cutoff) << c.date << " - " << c.months;
}

// Each case starts with one active snapshot that belongs to career 'c1' and has the game date
// 2026-03-31. The cases then change that row, the history or the settings to reach one branch of
// ca_baseline_for.
class CaBaselineCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file of each case's own: cases may run side by side, each in a process.
    file = std::filesystem::path(::testing::TempDir()) /
           (std::string("ca_baseline_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()) + ".sqlite");
    // The temporary fixture is closed at once, so its own connection is gone before the harness is
    // given the file.
    qv::testing::SnapshotFixture(file).close();
    snapshot_id = harness.add_snapshot(file);
    run("INSERT INTO careers (id, name) VALUES ('c1', 'Career'), ('c2', 'Other')");
    set_row("c1", "2026-03-31");
  }

  // The harness is still alive here, since members are destroyed after TearDown; POSIX allows a
  // file that is still open to be removed. The error code overload keeps a failed removal from
  // throwing.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }

  // The lock is a temporary that ends with this statement, so the catalog is free again when
  // ca_baseline_for locks it.
  void run(const std::string& sql) { harness.state().catalog.lock()->exec(sql); }
  // An absent career or date is stored as NULL, which is how the cases without a baseline are set
  // up.
  void set_row(std::optional<std::string> career, std::optional<std::string> game_date) {
    auto db = harness.state().catalog.lock();
    qv::sqlite::Statement stmt =
        db->prepare("UPDATE snapshots SET career_id = ?1, game_date = ?2 WHERE id = ?3");
    stmt.bind(1, career).bind(2, game_date).bind(3, snapshot_id).run();
  }
  void history(const std::string& career, const std::string& uid, const std::string& date,
               std::optional<int64_t> ca) {
    auto db = harness.state().catalog.lock();
    qv::sqlite::Statement stmt = db->prepare(
        "INSERT INTO player_history (career_id, player_uid, game_date, ca) VALUES (?1, ?2, ?3, "
        "?4)");
    stmt.bind(1, career).bind(2, uid).bind(3, date).bind(4, ca).run();
  }

  std::filesystem::path file;
  qv::testing::CommandHarness harness;
  std::string snapshot_id;
};

TEST_F(CaBaselineCatalog, LatestRecordedAbilityAtOrBeforeTheCutoff) {
  // Game date 2026-03-31, one month back: cutoff 2026-02-28.
  history("c1", "7", "2025-12-01", 100);
  history("c1", "7", "2026-02-28", 104);  // on the cutoff: the later row counts
  history("c1", "7", "2026-03-15", 110);  // after the cutoff
  history("c1", "8", "2026-01-01", 90);
  history("c1", "8", "2026-02-01", std::nullopt);  // a NULL ca is ignored
  // Such a player gets no pair at all, rather than a pair with null.
  history("c1", "9", "2026-03-01", 120);           // first recorded after the cutoff
  history("c2", "7", "2026-01-01", 50);            // another career
  Result<std::optional<std::string>> baseline = ca_baseline_for(harness.state(), CaChange{1, {}});
  ASSERT_TRUE(baseline.ok()) << baseline.error().text();
  // The whole text is compared, so the order of the pairs counts too.
  EXPECT_EQ(*baseline, std::optional<std::string>(R"([["7",104],["8",90]])"));
}

TEST_F(CaBaselineCatalog, WithoutTheFilterOrTheDataThereIsNoBaseline) {
  // This row lies before the cutoff of 2026-02-28 and would be in the baseline, so each "[]" below
  // comes from the condition being tested and not from an empty history.
  history("c1", "7", "2026-01-01", 100);
  Result<std::optional<std::string>> none = ca_baseline_for(harness.state(), std::nullopt);
  ASSERT_TRUE(none.ok());
  // No filter gives an absent baseline; a filter without usable data gives the text "[]".
  // load_ca_baseline treats the two differently.
  EXPECT_EQ(*none, std::nullopt);

  const auto empty_array = [&] {
    Result<std::optional<std::string>> baseline = ca_baseline_for(harness.state(), CaChange{1, {}});
    return baseline.ok() && *baseline == std::optional<std::string>("[]");
  };
  set_row(std::nullopt, "2026-03-31");
  EXPECT_TRUE(empty_array()) << "no career";
  set_row("c1", std::nullopt);
  EXPECT_TRUE(empty_array()) << "no game date";
  // Without a hyphen the date has no year part for baseline_cutoff to read.
  set_row("c1", "31/03/2026");
  EXPECT_TRUE(empty_array()) << "an unreadable game date";
  // The snapshot row still has its unreadable date, but the missing active id is noticed before
  // the row is looked up.
  run("DELETE FROM settings WHERE key = 'active_snapshot'");
  EXPECT_TRUE(empty_array()) << "no active snapshot";
}

TEST_F(CaBaselineCatalog, RefusesAMissingOrStaleActiveSnapshot) {
  // The row keeps its career, which this case needs: without one, ca_baseline_for returns "[]"
  // before it checks for staleness.
  run("UPDATE snapshots SET schema_version = 33");
  Result<std::optional<std::string>> stale = ca_baseline_for(harness.state(), CaChange{1, {}});
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().code(), codes::STALE_SNAPSHOT);

  // The setting still names the snapshot whose row is gone, which is an error, unlike having no
  // active snapshot.
  run("DELETE FROM snapshots");
  Result<std::optional<std::string>> missing = ca_baseline_for(harness.state(), CaChange{1, {}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code(), codes::NO_SNAPSHOT);
}

// ca_baseline_for locks the catalog itself, so this covers taking that lock from within the
// callback.
TEST_F(CaBaselineCatalog, RunsInsideTheActiveSnapshotAccess) {
  history("c1", "7", "2026-01-01", 100);
  Result<std::optional<std::string>> inside = harness.state().with_active([&](ActiveSnapshot&) {
    return ca_baseline_for(harness.state(), CaChange{1, {}});
  });
  ASSERT_TRUE(inside.ok()) << inside.error().text();
  EXPECT_EQ(*inside, std::optional<std::string>(R"([["7",100]])"));
}

// The table exists only once load_ca_baseline has run on this connection; before that the prepare
// fails. Uids sort as text, so "10" would come before "7".
std::vector<std::pair<std::string, int64_t>> baseline_rows(Connection& db) {
  qv::sqlite::Statement stmt = db.prepare("SELECT uid, ca FROM temp.ca_base ORDER BY uid");
  std::vector<std::pair<std::string, int64_t>> rows;
  while (stmt.step()) rows.emplace_back(stmt.column_text(0), stmt.column_int(1));
  return rows;
}

userdata::UserSets with_baseline(std::optional<std::string> baseline) {
  userdata::UserSets sets = userdata::UserSets::empty();
  sets.ca_baseline = std::move(baseline);
  return sets;
}

TEST(CaBaselineTable, EachLoadReplacesThePreviousBaseline) {
  Connection db(":memory:");
  // The pairs are out of uid order and repeat "7". The stable sort keeps 100 before 104, and the
  // fill skips every pair followed by one with the same uid, so 104 is inserted.
  ASSERT_TRUE(load_ca_baseline(db, with_baseline(R"([["7",100],["8",90],["7",104]])")).ok());
  using Rows = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(baseline_rows(db), (Rows{{"7", 104}, {"8", 90}}));  // the last value of a uid
  // The default reads_change of true is what empties the table; with false and no baseline the old
  // rows would stay.
  ASSERT_TRUE(load_ca_baseline(db, with_baseline(std::nullopt)).ok());
  EXPECT_EQ(baseline_rows(db), Rows{});
  // The direct reader gives up at the first letter, and the JSON functions it falls back to raise
  // the error reported here.
  Result<void> bad = load_ca_baseline(db, with_baseline("not json"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code(), codes::DATABASE);
}

// Whatever form the text takes, the table holds what SQLite's JSON reading
// of it gives, a later pair replacing an earlier one: the history's own form
// (read directly), and blanks, escapes, numbers for uids, reals and texts for
// abilities, and longer pairs (read by SQLite).
TEST(CaBaselineTable, EveryFormOfTheTextGivesWhatTheJsonReadingGives) {
  // The first, second and last texts are read directly. The others go to SQLite because of, in
  // turn, the trailing x, the escape, a number as uid, a fraction, a third item and a number of 21
  // digits.
  const std::vector<std::string> texts = {
      R"([["7",100],["10",90],["7",104],["9",null],["8",-3]])",
      " [ [ \"7\" ,\t100 ] ,\n[\"8\",90]\r] ",
      R"([["7",100],["8",90]] x)",
      R"([["7\u0041",100],["8",90]])",
      R"([[7,100],["7",90],[8.5,1]])",
      R"([["7",100.5],["8","90"],["9",1e2],["10",-0]])",
      R"([["7",100,1],["8"]])",
      R"([["7",123456789012345678901]])",
      R"([])",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Connection db(":memory:");
    Connection reference(":memory:");
    // The column types must stay the same as those of temp.ca_base, because their affinity decides
    // what is stored: the text "90" becomes the integer 90, while 100.5 stays a real.
    reference.exec("CREATE TABLE ref (uid TEXT PRIMARY KEY, ca INTEGER) WITHOUT ROWID;");
    qv::sqlite::Statement fill = reference.prepare(
        "INSERT OR REPLACE INTO ref SELECT json_extract(value, '$[0]'), json_extract(value, "
        "'$[1]') FROM json_each(?1)");
    fill.bind(1, text);
    bool reference_reads = true;
    try {
      fill.run();
    } catch (const qv::sqlite::SqliteError&) {
      reference_reads = false;
    }
    Result<void> loaded = load_ca_baseline(db, with_baseline(text));
    // A text that SQLite refuses must be refused by the load as well, and then there are no rows
    // to compare.
    ASSERT_EQ(loaded.ok(), reference_reads);
    if (!reference_reads) continue;
    // quote and typeof keep apart values that a plain integer read could merge, such as NULL and 0
    // or 100 and 100.5.
    const auto rows = [](Connection& c, std::string_view table) {
      std::vector<std::string> out;
      qv::sqlite::Statement stmt = c.prepare(
          fmt::format("SELECT quote(uid), quote(ca), typeof(ca) FROM {} ORDER BY uid", table));
      while (stmt.step())
        out.push_back(stmt.column_text(0) + " " + stmt.column_text(1) + " " + stmt.column_text(2));
      return out;
    };
    EXPECT_EQ(rows(db, "temp.ca_base"), rows(reference, "ref"));
  }
}

}  // namespace
}  // namespace qv::host::query
