/*
 * Exercises the fill against small snapshot files and in-memory databases, with fake passes in
 * place of the real models so that each expected cell can be worked out by hand. A test builds the
 * players, closes the fixture, runs the fill on a new connection, then reads columns, indexes and
 * meta back through further connections, and so sees committed state. Other checks follow the
 * progress events, the captured standard error and lists of notes that the fakes append under a
 * mutex, since they may run on different threads. From those notes the tests prove which work ran
 * on which thread and in which order.
 */
#include "host/import/derived.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "host/core/error_codes.hpp"
#include "host/import/snapshot_test_support.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::derived {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

// A labels pass that gives every odd rowid up to 9 the label "Label <rowid>",
// telling `seen` of each row it reads.
Result<personality::Labels> odd_labels(qv::sqlite::Connection& db,
                                       const std::function<void(int64_t)>& seen = {}) {
  // Static because the labels are string views: the text they point to has to outlive this call,
  // as the fill reads it later. The table is indexed by rowid, with blanks at the even places.
  static constexpr std::array<std::string_view, 10> TEXTS = {
      "", "Label 1", "", "Label 3", "", "Label 5", "", "Label 7", "", "Label 9"};
  personality::Labels out;
  qv::sqlite::Statement stmt = db.prepare("SELECT rowid FROM players ORDER BY rowid");
  while (stmt.step()) {
    const int64_t rowid = stmt.column_int(0);
    if (seen) seen(rowid);
    std::optional<std::string_view> label;
    // The bound is tested before the lookup, as the table ends at 9. Rowid 3 gets "Label 3", while
    // 4 and 11 get none; such rows still go into the answer, with an empty label.
    if (rowid % 2 == 1 && rowid < 10) label = TEXTS[rowid];
    out.emplace_back(rowid, label);
  }
  return out;
}

// An outlook pass that gives ca + 10 to every player of 23 or younger whose pa
// exceeds his ca, telling `seen` of each row it reads.
Result<outlook::Pairs> ca_plus_ten(qv::sqlite::Connection& db,
                                   const std::function<void(int64_t)>& seen = {}) {
  outlook::Pairs out;
  // A NULL in age, ca or pa makes the condition NULL, so SQLite leaves that player out.
  qv::sqlite::Statement stmt =
      db.prepare("SELECT rowid, ca FROM players WHERE age <= 23 AND pa > ca ORDER BY rowid");
  while (stmt.step()) {
    if (seen) seen(stmt.column_int(0));
    // The result is not capped at pa: a ca of 90 with a pa of 91 still gives 100.
    out.emplace_back(stmt.column_int(0), stmt.column_int(1) + 10);
  }
  return out;
}

// Fixed answers: a label for every odd rowid, an outlook of ca + 10 for every
// player the outlook query passes, no estimates.
Models fake_models() {
  // Starts out with the real models as defaults, so all three have to be replaced for a test to be
  // free of them.
  Models models;
  // Wrapped in a lambda because a default argument is not part of a function's type: odd_labels
  // itself could not be called with the connection alone through the std::function.
  models.labels = [](qv::sqlite::Connection& db) { return odd_labels(db); };
  models.outlook = [](qv::sqlite::Connection& db) { return ca_plus_ten(db); };
  models.value_model =
      [](qv::sqlite::Connection&, const valuation::Progress& progress,
         const valuation::RowsRead&) -> Result<std::optional<valuation::Estimates>> {
    // These two fractions come out unchanged among the fill's events. The fake does not call its
    // RowsRead, so the fill has to take its return as the end of reading.
    progress(0.3);
    progress(0.7);
    // An empty optional is a success without a trained model, which is different from returning an
    // error.
    return std::optional<valuation::Estimates>();
  };
  return models;
}

// Wraps (rowid, estimate) pairs in a report of fixed figures. The last figure is counted from
// out.values, because the parameter has already been moved from by then.
valuation::Estimates estimates_for(std::vector<std::pair<int64_t, int64_t>> values) {
  valuation::Estimates out;
  out.values = std::move(values);
  out.report = {"fake-1", 10, 4, 1.25, 0.5, 0.75, 2.5, out.values.size()};
  return out;
}

// Runs fills on the test's snapshot file and reads back what they left. Every run opens a
// connection of its own because the fill takes it over and closes it; the readers open new ones
// too, so they see only what was committed.
class DerivedFill : public import::SnapshotFileTest {
 protected:
  Result<std::optional<valuation::Report>> run(const Models& models) {
    return fill(progress, context, open(), models);
  }

  std::vector<double> fractions() const {
    std::vector<double> out;
    for (const auto& e : app.events_named("import")) {
      EXPECT_EQ(e.payload["phase"], "valuing");
      out.push_back(e.payload["fraction"].get<double>());
    }
    return out;
  }

  // (value_estimate, personality_label, outlook_ca24) by uid.
  std::map<std::string,
           std::tuple<std::optional<int64_t>, std::optional<std::string>, std::optional<int64_t>>>
  derived_columns() {
    qv::sqlite::Connection db = open();
    qv::sqlite::Statement stmt =
        db.prepare("SELECT uid, value_estimate, personality_label, outlook_ca24 FROM players");
    std::map<std::string,
             std::tuple<std::optional<int64_t>, std::optional<std::string>, std::optional<int64_t>>>
        out;
    while (stmt.step())
      out[stmt.column_text(0)] = {stmt.column_opt_int(1), stmt.column_opt_text(2),
                                  stmt.column_opt_int(3)};
    return out;
  }

  bool has_index(const char* name) {
    qv::sqlite::Connection db = open();
    qv::sqlite::Statement stmt =
        db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
    stmt.bind(1, name);
    return stmt.step();
  }

  // Answers none both for a missing key and for a key whose value is NULL.
  std::optional<std::string> meta(const char* key) {
    qv::sqlite::Connection db = open();
    qv::sqlite::Statement stmt = db.prepare("SELECT value FROM meta WHERE key = ?1");
    stmt.bind(1, key);
    if (!stmt.step()) return std::nullopt;
    return stmt.column_opt_text(0);
  }

  // Starts outside the range of the reported fractions, so that a 1.0 read afterwards must have
  // been set by the fill.
  double progress = -1.0;
};

// Four players: rowid 1 aged 20 (pa above ca), 2 aged 24, 3 aged 19 with pa
// equal to ca, 4 aged 23 (pa above ca).
void four_players(SnapshotFixture& fixture) {
  // The ages and pa values sit on the edges of the outlook query: 23 passes and 24 does not, 91 is
  // above 90 and 120 is not above 120. Uids match rowids here, which lets tests give estimates by
  // rowid and look the results up by uid.
  fixture.player({{"uid", "1"}, {"age", 20}, {"ca", 100}, {"pa", 150}})
      .player({{"uid", "2"}, {"age", 24}, {"ca", 100}, {"pa", 150}})
      .player({{"uid", "3"}, {"age", 19}, {"ca", 120}, {"pa", 120}})
      .player({{"uid", "4"}, {"age", 23}, {"ca", 90}, {"pa", 91}});
}

TEST_F(DerivedFill, WritesLabelsOutlooksAndEstimatesAndSkipsEmptyRows) {
  {
    // The inner scope destroys the fixture, and its connection with it, before the fill opens the
    // file.
    SnapshotFixture fixture(file);
    four_players(fixture);
    // The trigger logs a row for every update of a player, so the log shows both which rows the
    // fill touched and how often.
    fixture.commit().db().exec(
        "CREATE TABLE updated (rowid_seen INTEGER);"
        "CREATE TRIGGER count_updates AFTER UPDATE ON players BEGIN"
        " INSERT INTO updated VALUES (new.rowid); END;");
  }
  Models models = fake_models();
  models.value_model =
      [](qv::sqlite::Connection&, const valuation::Progress&,
         const valuation::RowsRead&) -> Result<std::optional<valuation::Estimates>> {
    // Rowid 9 has no player: its estimate must neither fail the write nor create a row.
    return std::optional<valuation::Estimates>(estimates_for({{3, 5000}, {9, 7000}}));
  };
  Result<std::optional<valuation::Report>> report = run(models);
  ASSERT_TRUE(report.ok()) << report.error().text();
  ASSERT_TRUE(report->has_value());
  EXPECT_EQ((*report)->version, "fake-1");

  auto columns = derived_columns();
  using C = decltype(columns)::mapped_type;
  // Player 1 has no estimate, the label of an odd rowid and an outlook of 100 + 10.
  EXPECT_EQ(columns["1"], (C{std::nullopt, "Label 1", 110}));
  EXPECT_EQ(columns["2"], (C{std::nullopt, std::nullopt, std::nullopt}));  // 24: no outlook
  EXPECT_EQ(columns["3"], (C{5000, "Label 3", std::nullopt}));             // pa not above ca
  EXPECT_EQ(columns["4"], (C{std::nullopt, std::nullopt, 100}));

  qv::sqlite::Connection db = open();
  qv::sqlite::Statement updated = db.prepare("SELECT rowid_seen FROM updated ORDER BY 1");
  std::vector<int64_t> rows;
  while (updated.step()) rows.push_back(updated.column_int(0));
  // Rows 1 and 3 each receive two values yet appear once, so all the columns of a row have to go
  // into one update.
  EXPECT_EQ(rows, (std::vector<int64_t>{1, 3, 4}));  // row 2 had nothing to write

  // Compared as text, so the order of the keys and the form of the numbers count as well. The 2
  // under "estimated" is the length of the estimates list and includes rowid 9, which matched no
  // player.
  EXPECT_EQ(meta("value_model"),
            R"({"version":"fake-1","trainedOn":10,"holdout":4,"medianFactor":1.25,)"
            R"("within2x":0.5,"rangeLow":0.75,"rangeHigh":2.5,"estimated":2})");
  EXPECT_TRUE(has_index("players_personality"));
  EXPECT_TRUE(has_index("players_outlook"));
}

TEST_F(DerivedFill, ProgressDuringTheWriteBackOfAHundredThousandPlayers) {
  {
    SnapshotFixture fixture(file);
    for (int i = 0; i < 100000; ++i) fixture.player({{"uid", std::to_string(i)}});
  }
  ASSERT_TRUE(run(fake_models()).ok());
  // The 0.0 opens the fill, 0.3 and 0.7 come from the fake model, and the write-back reports from
  // 0.75 onwards. The sizes are compared first, so an extra or a missing report fails as well.
  const std::vector<double> expected = {0.0, 0.3, 0.7, 0.75, 0.79, 0.83, 0.88, 0.92, 1.0};
  const std::vector<double> seen = fractions();
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], expected[i]) << i;
  EXPECT_EQ(app.events_named("import").back().payload["next"], 1.0);
  EXPECT_EQ(progress, 1.0);
}

TEST_F(DerivedFill, AFailingValueModelStillWritesLabelsAndOutlooks) {
  {
    SnapshotFixture fixture(file);
    four_players(fixture);
  }
  Models models = fake_models();
  models.value_model =
      [](qv::sqlite::Connection&, const valuation::Progress&,
         const valuation::RowsRead&) -> Result<std::optional<valuation::Estimates>> {
    // Unlike an error from a side pass, this one must not fail the fill: it goes to standard error
    // and the answer is a success without a report.
    return AppError::coded(codes::INSUFFICIENT_MODEL_DATA, "model broke");
  };
  ::testing::internal::CaptureStderr();
  Result<std::optional<valuation::Report>> report = run(models);
  // Taken before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the capture running.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(report.ok());
  EXPECT_FALSE(report->has_value());
  EXPECT_NE(err.find("quorvane valuation failed: model broke\n"), std::string::npos) << err;
  auto columns = derived_columns();
  EXPECT_EQ(std::get<1>(columns["1"]), "Label 1");
  EXPECT_EQ(std::get<2>(columns["1"]), 110);
  EXPECT_FALSE(meta("value_model"));
}

// Covers both ways a side pass can fail, by returning an error and by throwing. An exception that
// left a thread's function would end the process, so the fill has to catch it there and turn it
// into its own error.
TEST_F(DerivedFill, AFailingSidePassIsADatabaseErrorWithNothingWritten) {
  {
    SnapshotFixture fixture(file);
    four_players(fixture);
  }
  Models context_fails = fake_models();
  context_fails.outlook = [](qv::sqlite::Connection&) -> Result<outlook::Pairs> {
    return AppError::coded(codes::INSUFFICIENT_DATA, "no game date");
  };
  Models label_throws = fake_models();  // the side ends without a result
  label_throws.labels = [](qv::sqlite::Connection&) -> Result<personality::Labels> {
    throw std::runtime_error("broken model");
  };
  // Both turns can share one file because a failed fill must leave it as it was.
  for (const Models* models : {&context_fails, &label_throws}) {
    Result<std::optional<valuation::Report>> report = run(*models);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().code(), codes::DATABASE);
    // In the first turn the labels pass succeeds, yet its labels must not be written when the
    // outlook fails.
    for (const auto& [uid, columns] : derived_columns())
      EXPECT_EQ(std::get<1>(columns), std::nullopt) << uid;
    EXPECT_FALSE(has_index("players_personality"));
  }
  // The code becomes DATABASE, but the text of the pass's own error has to survive inside the new
  // one.
  EXPECT_NE(run(context_fails).error().text().find("no game date"), std::string::npos);
}

TEST_F(DerivedFill, AFailingWriteRollsBackEverything) {
  {
    SnapshotFixture fixture(file);
    four_players(fixture);
    // Row 4 is sure to be updated, as it gets an outlook of 90 + 10. ABORT undoes only the
    // statement that failed and leaves the transaction open, so rows written earlier disappear
    // only if the fill rolls back itself.
    fixture.commit().db().exec(
        "CREATE TRIGGER refuse AFTER UPDATE ON players WHEN new.rowid = 4 BEGIN"
        " SELECT RAISE(ABORT, 'refused'); END;");
  }
  Models models = fake_models();
  models.value_model =
      [](qv::sqlite::Connection&, const valuation::Progress&,
         const valuation::RowsRead&) -> Result<std::optional<valuation::Estimates>> {
    // Gives row 1 an estimate as well, so that a value, a label and the report are all at stake in
    // the rollback.
    return std::optional<valuation::Estimates>(estimates_for({{1, 10}}));
  };
  Result<std::optional<valuation::Report>> report = run(models);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().code(), codes::DATABASE);
  for (const auto& [uid, columns] : derived_columns()) {
    EXPECT_EQ(std::get<0>(columns), std::nullopt) << uid;
    EXPECT_EQ(std::get<1>(columns), std::nullopt) << uid;
  }
  EXPECT_FALSE(meta("value_model"));
  EXPECT_FALSE(has_index("players_outlook"));
}

TEST_F(DerivedFill, AnInMemoryDatabaseRunsBothPassesInline) {
  // The passes see the same rows with and without a file; without one they
  // run on the calling thread.
  std::mutex lock;
  // Collects the threads on which the passes read rows. With a file the two passes may add to it
  // at the same time, hence the mutex in both callbacks.
  std::set<std::thread::id> threads;
  std::vector<int64_t> labelled, outlooked;
  Models models = fake_models();
  models.labels = [&](qv::sqlite::Connection& db) {
    return odd_labels(db, [&](int64_t rowid) {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
      labelled.push_back(rowid);
    });
  };
  models.outlook = [&](qv::sqlite::Connection& db) {
    return ca_plus_ten(db, [&](int64_t rowid) {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
      outlooked.push_back(rowid);
    });
  };

  SnapshotFixture memory(":memory:");
  four_players(memory);
  // Another connection to ":memory:" would open a different, empty database, so the passes have to
  // use this one. The fill also closes it, which ends the database; the checks therefore rest on
  // what the callbacks collected.
  ASSERT_TRUE(fill(progress, context, memory.release(), models).ok());
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
  // Copied now because the same vectors are cleared and filled again by the run with a file.
  const auto inline_labels = labelled, inline_outlooks = outlooked;
  const std::vector<double> inline_events = fractions();

  {
    SnapshotFixture fixture(file);
    four_players(fixture);
  }
  labelled.clear();
  outlooked.clear();
  threads.clear();
  progress = -1.0;
  ASSERT_TRUE(run(models).ok());
  std::sort(outlooked.begin(), outlooked.end());
  EXPECT_EQ(labelled, inline_labels);
  EXPECT_EQ(outlooked, inline_outlooks);
  EXPECT_EQ(inline_labels, (std::vector<int64_t>{1, 2, 3, 4}));
  // Player 2 is too old at 24 and player 3 has a pa equal to his ca, which leaves 1 and 4.
  EXPECT_EQ(inline_outlooks, (std::vector<int64_t>{1, 4}));
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  const std::vector<double> all = fractions();
  EXPECT_EQ(std::vector<double>(all.begin(), all.begin() + inline_events.size()), inline_events);
}

// The writer work beside the model: it starts only once both side passes
// and the value model have said they are done reading, sees none of the
// derived columns yet, and ends before they are written, whether or not the
// model tells it has read.
TEST_F(DerivedFill, WriterWorkRunsBetweenTheReadsAndTheWriteBack) {
  {
    SnapshotFixture fixture(file);
    four_players(fixture);
  }
  // The fill may learn that the model has finished reading in two ways, from the RowsRead call or
  // from the model's return; each turn leaves it only one of them to go by first.
  for (const bool model_tells : {true, false}) {
    SCOPED_TRACE(model_tells ? "the model tells it has read" : "the model returns");
    {
      // Empties the columns again, or the second turn's writer work would count the values written
      // by the first.
      qv::sqlite::Connection db = open();
      db.exec(
          "UPDATE players SET value_estimate = NULL, personality_label = NULL, outlook_ca24 = "
          "NULL");
    }
    std::mutex lock;
    std::vector<std::string> order;
    const auto note = [&](std::string what) {
      std::lock_guard<std::mutex> hold(lock);
      order.push_back(std::move(what));
    };
    Models models = fake_models();
    models.labels = [&](qv::sqlite::Connection& db) {
      auto out = odd_labels(db);
      note("labels read");
      return out;
    };
    models.outlook = [&](qv::sqlite::Connection& db) {
      auto out = ca_plus_ten(db);
      note("outlook read");
      return out;
    };
    models.value_model =
        [&](qv::sqlite::Connection&, const valuation::Progress&,
            const valuation::RowsRead& rows_read) -> Result<std::optional<valuation::Estimates>> {
      // Noted before the model says it has read, so the writer's note cannot come ahead of it.
      note("model reading");
      if (model_tells) rows_read();
      // Training: the writer may run meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      note("model trained");
      return std::optional<valuation::Estimates>(estimates_for({{2, 800}}));
    };
    // Stays at -1 if the writer work does not run, which a count of 0 could not show.
    int64_t filled_when_writing = -1;
    const WriterWork beside = [&] {
      note("writer");
      qv::sqlite::Connection db = open();
      qv::sqlite::Statement filled = db.prepare(
          "SELECT count(*) FROM players WHERE value_estimate IS NOT NULL OR personality_label IS "
          "NOT NULL OR outlook_ca24 IS NOT NULL");
      filled.step();
      filled_when_writing = filled.column_int(0);
      // A real write, to show that the file can be written at this point. The second turn finds
      // the table already there.
      db.exec("CREATE TABLE IF NOT EXISTS beside (x)");
      note("writer done");
    };
    progress = -1.0;
    ASSERT_TRUE(fill(progress, context, open(), models, beside).ok());
    EXPECT_EQ(filled_when_writing, 0);
    // Gives the position of a note, or the length of the list when it is absent.
    const auto at = [&](const std::string& what) {
      return std::find(order.begin(), order.end(), what) - order.begin();
    };
    // Six notes mean that the two passes, the model's start and end, and the writer's start and
    // end were each recorded once.
    ASSERT_EQ(order.size(), 6u);
    for (const char* read : {"labels read", "outlook read", "model reading"})
      EXPECT_LT(at(read), at("writer")) << read;
    // Only this turn fixes the order of the two. When the model tells early, its training and the
    // writer overlap, and either note may come first.
    if (!model_tells) {
      EXPECT_LT(at("model trained"), at("writer"));
    }
    EXPECT_LT(at("writer"), at("writer done"));
    auto columns = derived_columns();
    using C = decltype(columns)::mapped_type;
    EXPECT_EQ(columns["2"], (C{800, std::nullopt, std::nullopt}));
    EXPECT_EQ(columns["1"], (C{std::nullopt, "Label 1", 110}));
  }
}

// With a writer of its own for them, the labels and outlooks (and their
// indexes) are written after the writer work and before the model ends, the
// estimates after it: the file ends as when all three are written together.
// A failure of that write, or of its connection, fails the fill.
TEST_F(DerivedFill, LabelsBesideAreWrittenWhileTheModelTrainsAndEndAsTogether) {
  {
    SnapshotFixture fixture(file);
    four_players(fixture);
  }
  std::mutex lock;
  std::vector<std::string> order;
  const auto note = [&](std::string what) {
    std::lock_guard<std::mutex> hold(lock);
    order.push_back(std::move(what));
  };
  // Atomic because the model sets it on the calling thread while the labels' writer reads it from
  // another.
  std::atomic<bool> trained{false};
  Models models = fake_models();
  models.value_model =
      [&](qv::sqlite::Connection&, const valuation::Progress&,
          const valuation::RowsRead& rows_read) -> Result<std::optional<valuation::Estimates>> {
    rows_read();
    // Trains until the labels are written (or a moment, should they fail).
    for (int i = 0; i < 200; ++i) {
      {
        // Held only for the look at the list, not during the sleep, so that the other threads can
        // add their notes. The loop gives up after 200 waits of 5 ms, about a second, which is
        // also what happens in the runs where the labels' follow-up work does not come.
        std::lock_guard<std::mutex> hold(lock);
        if (std::find(order.begin(), order.end(), "after labels") != order.end()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    note("model trained");
    trained = true;
    return std::optional<valuation::Estimates>(estimates_for({{2, 800}, {3, 900}}));
  };
  // Drops the two indexes along with the values, so that finding them later proves that the latest
  // fill made them.
  const auto reset = [&] {
    qv::sqlite::Connection db = open();
    db.exec(
        "UPDATE players SET value_estimate = NULL, personality_label = NULL, outlook_ca24 = "
        "NULL; DROP INDEX IF EXISTS players_personality; DROP INDEX IF EXISTS players_outlook");
    order.clear();
    trained = false;
    progress = -1.0;
  };

  reset();
  // The reference result: without a writer of their own the labels and outlooks are written
  // together with the estimates after the model.
  ASSERT_TRUE(run(models).ok());
  const auto together = derived_columns();

  reset();
  std::map<std::string, int64_t> seen_by_after;
  // Needed even though it only leaves a note, since the labels are written beside the model only
  // when there is writer work.
  const WriterWork beside = [&] { note("writer"); };
  LabelsBeside labels_beside{
      .open = [&]() -> Result<qv::sqlite::Connection> { return open(); },
      .after =
          [&](qv::sqlite::Connection& db) {
            // Counted on the connection that wrote the labels: rowids 1 and 3 are labelled, no
            // estimate exists yet and both indexes are in place.
            for (const char* sql :
                 {"SELECT count(*) FROM players WHERE personality_label IS NOT NULL",
                  "SELECT count(*) FROM players WHERE value_estimate IS NOT NULL",
                  "SELECT count(*) FROM sqlite_master WHERE name IN ('players_personality', "
                  "'players_outlook')"}) {
              qv::sqlite::Statement count = db.prepare(sql);
              count.step();
              seen_by_after[sql] = count.column_int(0);
            }
            EXPECT_FALSE(trained);
            // Has to come last, because this note is what lets the model stop training; any check
            // placed after it could run when the model has already ended.
            note("after labels");
          },
  };
  ASSERT_TRUE(fill(progress, context, open(), models, beside, labels_beside).ok());
  EXPECT_EQ(order, (std::vector<std::string>{"writer", "after labels", "model trained"}));
  EXPECT_EQ(seen_by_after,
            (std::map<std::string, int64_t>{
                {"SELECT count(*) FROM players WHERE personality_label IS NOT NULL", 2},
                {"SELECT count(*) FROM players WHERE value_estimate IS NOT NULL", 0},
                {"SELECT count(*) FROM sqlite_master WHERE name IN ('players_personality', "
                 "'players_outlook')",
                 2}}));
  EXPECT_EQ(derived_columns(), together);
  EXPECT_TRUE(has_index("players_personality"));
  EXPECT_TRUE(has_index("players_outlook"));
  EXPECT_EQ(fractions().back(), 1.0);

  for (const bool open_fails : {true, false}) {
    SCOPED_TRACE(open_fails ? "the connection fails" : "the write fails");
    reset();
    // Breaks the labels' write at two points: either no connection is given, or one is given that
    // opens but refuses the update because it is read-only. The follow-up work must not run in
    // either case.
    LabelsBeside failing{
        .open = [&]() -> Result<qv::sqlite::Connection> {
          if (open_fails) return AppError(qv::sqlite::SqliteError("no writer"));
          // Read-only: the write itself fails.
          return qv::sqlite::Connection(file.string(), qv::sqlite::Connection::Mode::ReadOnly);
        },
        .after = [&](qv::sqlite::Connection&) { note("after labels"); },
    };
    // The model still ends with good estimates here, once its wait runs out, so the error can only
    // come from the labels' side.
    Result<std::optional<valuation::Report>> out =
        fill(progress, context, open(), models, beside, failing);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind(), AppError::Kind::Database);
    if (open_fails) {
      EXPECT_NE(out.error().text().find("no writer"), std::string::npos);
    }
    EXPECT_EQ(std::find(order.begin(), order.end(), "after labels"), order.end());
  }
}

TEST_F(DerivedFill, WriterWorkWithoutAFileRunsOnTheCallingThreadBeforeTheWriteBack) {
  SnapshotFixture memory(":memory:");
  four_players(memory);
  // Empty until the writer work runs, so a skipped call cannot pass for one on the right thread.
  std::optional<std::thread::id> ran_on;
  std::vector<double> before;
  const WriterWork beside = [&] {
    ran_on = std::this_thread::get_id();
    // Takes the reports as they stand at this moment, which places the writer work between the
    // model and the write-back.
    before = fractions();
  };
  ASSERT_TRUE(fill(progress, context, memory.release(), fake_models(), beside).ok());
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // The model's reports, and not yet the write-back's 0.75.
  EXPECT_EQ(before, (std::vector<double>{0.0, 0.3, 0.7}));
}

TEST_F(DerivedFill, StepTimesListTheFiveStepsInOrder) {
  {
    SnapshotFixture fixture(file);
    four_players(fixture);
  }
  ::setenv("QUORVANE_STEP_TIMES", "", 1);
  ::testing::internal::CaptureStderr();
  // Kept in a variable rather than asserted here, so that the capture is ended and the environment
  // variable removed before an assertion can leave the test.
  const bool ok = run(fake_models()).ok();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("QUORVANE_STEP_TIMES");
  ASSERT_TRUE(ok);
  std::vector<std::string> labels;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // Other output on standard error is passed over; only the step lines count.
    if (!line.starts_with("derived ")) continue;
    // Searched from the end, so the match is the one before the time. In "derived rows written at
    // 0.1 s" it is found at 20, and the 12 characters from position 8 give "rows written".
    const size_t at = line.rfind(" at ");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" s")) << line;
    labels.push_back(line.substr(8, at - 8));
  }
  // The values come first in the list although the labels and outlook are worked out beside them,
  // so the order printed is part of what is checked.
  EXPECT_EQ(labels, (std::vector<std::string>{"values worked out", "labels worked out",
                                              "outlook worked out", "rows written", "indexed"}));
}

// With no rows both passes answer empty lists and there is nothing to update, yet the indexes have
// to exist and the progress has to reach its end.
TEST_F(DerivedFill, AnEmptyPlayersTableStillGetsBothIndexesAndTheFinalReport) {
  { SnapshotFixture fixture(file); }
  ASSERT_TRUE(run(fake_models()).ok());
  EXPECT_TRUE(has_index("players_personality"));
  EXPECT_TRUE(has_index("players_outlook"));
  EXPECT_EQ(fractions().back(), 1.0);
}

}  // namespace
}  // namespace qv::host::derived
