// An import killed with SIGKILL at three points (worker running, during
// post-processing, just after the rename) leaves a catalog that opens with
// its rows as before and names no missing file; the start-up clean-up then
// removes the file left without a row.
#include <gtest/gtest.h>

#include <set>

#include "host/catalog/catalog.hpp"
#include "host/core/setup.hpp"
#include "host/import/import_test_support.hpp"
#include "testing/run_tool.hpp"

namespace qv::host::import {
namespace {

namespace fs = std::filesystem;
using test::done_line;

class ImportCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qv::host::test::fresh_test_root("qv_import_crash_");
    data = root / "data";
    fixture = root / "fixture.sqlite";
    qv::testing::SnapshotFixture snapshot(fixture);
    snapshot.player({{"ca", 120}}).indexes().close();
  }

  qv::testing::ToolRun probe(const fs::path& save, const fs::path& script,
                             const std::string& point) {
    return qv::testing::run_tool(QV_CRASH_PROBE,
                                 {data.string(), save.string(), script.string(), point});
  }

  // id and file of every row, and whether the file is there.
  std::vector<std::string> rows() {
    auto db = catalog::open(data / "catalog.sqlite");
    EXPECT_TRUE(db) << db.error().text();
    std::vector<std::string> out;
    auto stmt = db->prepare("SELECT id, file FROM snapshots ORDER BY rowid");
    while (stmt.step()) {
      out.push_back(stmt.column_text(0));
      EXPECT_TRUE(fs::exists(data / "snapshots" / stmt.column_text(1))) << stmt.column_text(1);
    }
    return out;
  }

  fs::path root, data, fixture;
};

TEST_F(ImportCrash, AKilledImportLeavesTheCatalogAsItWas) {
  qv::testing::FakeWorker w(root / "worker");
  w.out(R"({"type": "phase", "phase": "reading"})")
      .create_out(fixture)
      .out(R"({"type": "phase", "phase": "writing"})")
      .out(done_line());
  fs::path script = w.write();
  fs::path first = root / "first.fm";
  std::ofstream(first) << "first";
  ASSERT_EQ(probe(first, script, "none").status, 0);
  const std::vector<std::string> before = rows();
  ASSERT_EQ(before.size(), 1u);

  int n = 0;
  for (std::string point :
       {"importer starts writing", "value estimates, labels and outlook", "renamed"}) {
    SCOPED_TRACE(point);
    fs::path save = root / ("save" + std::to_string(++n) + ".fm");
    std::ofstream(save) << "save " << n;
    qv::testing::ToolRun run = probe(save, script, point);
    EXPECT_EQ(run.status, -1) << run.out << run.err;  // killed, not exited
    EXPECT_EQ(rows(), before);
  }

  // Left behind: the work copies, two staging files, the renamed file.
  std::multiset<std::string> kinds;
  for (const auto& entry : fs::directory_iterator(data / "snapshots"))
    kinds.insert(entry.path().extension());
  EXPECT_EQ(kinds.count(".partial"), 2u);
  EXPECT_EQ(kinds.count(".sqlite"), 2u);
  EXPECT_FALSE(fs::is_empty(data / "imports"));

  // What start-up does on this folder: staging files and work copies go,
  // then every snapshot file that no row names.
  Paths paths = Paths::under(data);
  ASSERT_TRUE(setup::clear_leftovers(paths));
  auto db = catalog::open(data / "catalog.sqlite");
  ASSERT_TRUE(db);
  auto named = catalog::snapshot_files(*db);
  ASSERT_TRUE(named);
  setup::clear_unnamed_snapshots(paths.snapshots, *named);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(paths.snapshots))
    if (entry.path().extension() == ".sqlite") left.push_back(entry.path().filename());
  EXPECT_EQ(left, *named);
  EXPECT_TRUE(fs::is_empty(paths.imports));
}

}  // namespace
}  // namespace qv::host::import
