// The floor tool must write exactly the rows it read (every value with its
// type, every table) and the snapshot's indexes, or the benchmark's ratio
// compares unlike work.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "importer/snapshot/schema.hpp"
#include "testing/run_tool.hpp"

namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;

// Each test works in a fresh directory of its own: SetUp makes it, run starts the built tool on
// two paths and hands back its exit status, and TearDown deletes the directory with everything the
// test left in it.
class InsertFloorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_floor_XXXXXX").string();
    // mkdtemp overwrites the X's in the buffer it is given, so pattern has to be writable and is
    // the real path only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run(const fs::path& source, const fs::path& out) {
    return qv::testing::run_tool(QV_INSERT_FLOOR, {source.string(), out.string()}).status;
  }

  static int64_t count(Connection& db, const std::string& sql) {
    qv::sqlite::Statement stmt = db.prepare(sql);
    EXPECT_TRUE(stmt.step()) << sql;
    return stmt.column_int(0);
  }

  fs::path dir_;
};

TEST_F(InsertFloorTest, CopiesEveryRowWithItsTypesAndBuildsTheIndexes) {
  const fs::path source = dir_ / "source.sqlite", out = dir_ / "floor.sqlite";
  {
    // The inner block closes this connection before the tool opens the file.
    Connection db(source.string());
    db.exec(qv::importer::SCHEMA);
    // Values that a careless copy would spoil: quotes, non-ASCII text, NULLs, an empty string, a
    // blob starting with a zero byte, and an age column holding both an integer and a real.
    db.exec(R"sql(
      INSERT INTO meta VALUES ('players', '2'), ('note', 'it''s "quoted" — ünïcode');
      INSERT INTO players (uid, name, name_key, gender, club_state, future_move, age, value)
        VALUES ('1', 'A', 'a', 'male', 'resolved', 0, 21, 1.5),
               ('2', NULL, 'b', 'female', 'unresolved', 1, 2.5, NULL);
      INSERT INTO player_details (uid, raw_attributes_json) VALUES ('1', x'00ff10'), ('2', '');
      INSERT INTO fm_interest VALUES ('1', '9', 'loan');
    )sql");
  }
  ASSERT_EQ(run(source, out), 0);

  Connection db(out.string(), Connection::Mode::ReadOnly);
  db.exec("ATTACH DATABASE '" + source.string() + "' AS source");
  qv::sqlite::Statement tables =
      db.prepare("SELECT name FROM source.sqlite_master WHERE type = 'table'");
  int seen = 0;
  while (tables.step()) {
    const std::string t = tables.column_text(0);
    SCOPED_TRACE(t);
    ++seen;
    // EXCEPT drops duplicates and only finds source rows absent from the output. Equal counts
    // catch the rest: two rows copied as three would still give an empty EXCEPT.
    EXPECT_EQ(count(db, "SELECT count(*) FROM main." + t),
              count(db, "SELECT count(*) FROM source." + t));
    EXPECT_EQ(count(db, "SELECT count(*) FROM (SELECT * FROM source." + t +
                            " EXCEPT SELECT * FROM main." + t + ")"),
              0);
  }
  // Keeps the loop from passing on too few tables; a table added to or removed from the schema
  // changes this number.
  EXPECT_EQ(seen, 8);
  // EXCEPT treats 21 and 21.0 as equal, so storage types need their own checks. Only the 2.5 may
  // be real here.
  EXPECT_EQ(count(db, "SELECT count(*) FROM main.players WHERE typeof(age) = 'real'"), 1);
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM main.player_details "
                  "WHERE typeof(raw_attributes_json) = 'blob'"),
            1);
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM main.meta WHERE value = "
                  "'it''s \"quoted\" — ünïcode'"),
            1);
  // Indexes SQLite makes itself for key constraints have a NULL sql, so this leaves one index per
  // statement in INDEXES.
  EXPECT_EQ(count(db,
                  "SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND sql "
                  "IS NOT NULL"),
            static_cast<int64_t>(qv::importer::split_statements(qv::importer::INDEXES).size()));
}

TEST_F(InsertFloorTest, LeavesAnExistingFileAlone) {
  const fs::path source = dir_ / "source.sqlite", out = dir_ / "taken.sqlite";
  {
    Connection db(source.string());
    db.exec(qv::importer::SCHEMA);
  }
  std::ofstream(out) << "keep";
  // The refusal must neither write to the file nor remove it, hence the check of its content as
  // well as the status.
  EXPECT_EQ(run(source, out), 1);
  std::ifstream in(out);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

}  // namespace
