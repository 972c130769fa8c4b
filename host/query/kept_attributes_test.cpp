// The kept attribute values against SQLite's own json_extract: every kind of
// attributes text a row may hold gives the search the order and total that
// SQL's ORDER BY gives and the filters' function the same values, a file
// whose JSON SQLite cannot read keeps the SQL order, and the table is read
// once per file and again after a write.
#include "host/query/kept_attributes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/base/file_identity.hpp"
#include "host/core/connection.hpp"
#include "host/query/attribute_pages.hpp"
#include "host/query/player_search.hpp"
#include "host/query/sort_order.hpp"
#include "host/query/star_index.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;
using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

fs::path kept_file(std::string_view name) {
  return fs::path(::testing::TempDir()) /
         fmt::format("qv-kept-attributes-{}-{}.sqlite", name, ::getpid());
}

Connection open_kept(const fs::path& file) {
  Result<Connection> db = open_snapshot_read_only(file);
  EXPECT_TRUE(db.ok()) << db.error().text();
  return std::move(*db);
}

// Attributes texts of every kind: the importer's own form, other spacing,
// NULLs and missing keys, integers in and out of the stored range, reals
// that equal integers and that do not, texts, booleans, arrays and objects,
// repeated keys, keys that begin or extend "pace", an escaped "pace", a key
// outside ASCII, other top-level values and SQL NULL.
const std::vector<Cell> ATTRIBUTE_TEXTS = {
    std::string(R"({"pace": 12, "finishing": 5, "decisions": 9})"),
    std::string(R"({"finishing": 12, "pace": 5})"),
    std::string(R"({ "pace" :7 ,"finishing":7})"),
    std::string("{\n\t\"pace\": 15,\r\n \"finishing\": 20\n}"),
    std::string(R"({"pace": null, "finishing": 3})"),
    std::string(R"({"finishing": 3})"),
    std::string("{}"),
    std::string("null"),
    std::string(" null "),
    std::string(R"({"pace": 0})"),
    std::string(R"({"pace": -3})"),
    std::string(R"({"pace": 127})"),
    std::string(R"({"pace": -126})"),
    std::string(R"({"pace": -127})"),
    std::string(R"({"pace": -128})"),
    std::string(R"({"pace": 128})"),
    std::string(R"({"pace": 1000})"),
    std::string(R"({"pace": 9007199254740993})"),
    std::string(R"({"pace": 9007199254740992.0})"),
    std::string(R"({"pace": 12.0})"),
    std::string(R"({"pace": 12.5})"),
    std::string(R"({"pace": 1e1})"),
    std::string(R"({"pace": -0.0})"),
    std::string(R"({"pace": "12"})"),
    std::string(R"({"pace": "abc"})"),
    std::string(R"({"pace": ""})"),
    std::string(R"({"pace": true})"),
    std::string(R"({"pace": false})"),
    std::string(R"({"pace": [1, 2]})"),
    std::string(R"({"pace": {"a": 1}})"),
    std::string(R"({"pace": 3, "pace": 15})"),
    std::string(R"({"pac": 19, "paces": 18, "pace": 4})"),
    std::string(R"({"pac": 19, "paces": 18})"),
    std::string(R"({"pa\u0063e": 17})"),
    std::string(R"({"pac\"e": 16})"),
    std::string("{\"pac\xc3\xa9\": 3, \"pace\": 6}"),
    std::string(R"({"other": "x", "pace": 11})"),
    std::string(R"({"other": [1, {"pace": 2}], "pace": 10})"),
    std::string("[1, 2]"),
    std::string("5"),
    std::string(R"("pace")"),
    nullptr,
    int64_t{14},
};

// Two players (one of each gender) per text, the uids such that CAST(uid AS
// INTEGER) ties for some ("7" and "7b"), and abilities for a plain filter.
void fill(SnapshotFixture& fixture, const std::vector<Cell>& texts) {
  int n = 0;
  for (const Cell& text : texts) {
    for (const char* gender : {"Male", "Female"}) {
      const std::string uid = n % 5 == 0 ? fmt::format("{}b", 101 + n) : std::to_string(100 + n);
      fixture.player(Row{{"uid", uid},
                         {"gender", gender},
                         {"ca", int64_t{60 + (n * 37) % 90}},
                         {"attributes_json", text}});
      ++n;
    }
  }
  fixture.commit();
}

std::vector<int64_t> sql_rowids(Connection& db, std::string_view where, const Sort& sort,
                                uint32_t limit, uint32_t offset) {
  // The search's own ORDER BY, with the rowid where the uid's number ties.
  const std::string order = order_by(sort, std::nullopt, "release_fee", false, false);
  qv::sqlite::Statement stmt = db.prepare(
      fmt::format("SELECT rowid FROM players WHERE {} ORDER BY {}, rowid LIMIT {} OFFSET {}", where,
                  order, limit, offset));
  std::vector<int64_t> out;
  while (stmt.step()) out.push_back(stmt.column_int(0));
  return out;
}

int64_t sql_count(Connection& db, std::string_view where) {
  qv::sqlite::Statement stmt =
      db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", where));
  stmt.step();
  return stmt.column_int(0);
}

struct FilterCase {
  std::string label;
  std::string where;  // with the values written in
  Compiled compiled;
};

std::vector<FilterCase> filter_cases() {
  return {{"men", "gender = 'Male'", Compiled{"gender = ?", {std::string("Male")}}},
          {"women bypassed", "gender = 'Female'", Compiled{"+gender = ?", {std::string("Female")}}},
          {"nobody's gender", "gender = 'Other'", Compiled{"gender = ?", {std::string("Other")}}},
          {"everyone", "1", Compiled{"1", {}}},
          {"men of ability 100 or more", "gender = 'Male' AND ca >= 100",
           Compiled{"gender = ? AND ca >= ?", {std::string("Male"), int64_t{100}}}}};
}

TEST(KeptAttributes, EveryKindOfTextOrdersAsJsonExtractDoes) {
  const fs::path file = kept_file("kinds");
  {
    SnapshotFixture fixture(file);
    fill(fixture, ATTRIBUTE_TEXTS);
  }
  Connection db = open_kept(file);
  Result<std::optional<KeptAttributesPtr>> table = kept_attributes(db);
  ASSERT_TRUE(table.ok()) << table.error().text();
  ASSERT_TRUE(*table);
  const KeptAttributes& kept = ***table;
  EXPECT_EQ(kept.players(), ATTRIBUTE_TEXTS.size() * 2);
  EXPECT_TRUE(kept.has_others[*attribute_index("pace")]);
  EXPECT_FALSE(kept.has_others[*attribute_index("decisions")]);

  int compared = 0;
  for (const char* key : {"pace", "finishing", "decisions", "versatility"}) {
    for (const Direction direction : {Direction::desc, Direction::asc}) {
      Sort sort;
      sort.field = SortField::attribute;
      sort.attribute = key;
      sort.direction = direction;
      for (const FilterCase& c : filter_cases()) {
        const int64_t total = sql_count(db, c.where);
        for (const auto& [limit, offset] : {std::pair<uint32_t, uint32_t>{500, 0},
                                            {7, 0},
                                            {7, 11},
                                            {10, static_cast<uint32_t>(total) - 3},
                                            {5, 1000}}) {
          SCOPED_TRACE(fmt::format("{} {} {}, {} at {}", key,
                                   direction == Direction::asc ? "asc" : "desc", c.label, limit,
                                   offset));
          Result<std::optional<PageIds>> page =
              attribute_sort_page(db, sort, c.compiled, kept, limit, offset);
          ASSERT_TRUE(page.ok()) << page.error().text();
          ASSERT_TRUE(*page);
          EXPECT_EQ((*page)->total, total);
          EXPECT_EQ((*page)->rowids, sql_rowids(db, c.where, sort, limit, offset));
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 4 * 2 * 5 * 5);

  // The filters' function gives json_extract's value and type for every row.
  Result<bool> registered = register_attribute_function(db, **table);
  ASSERT_TRUE(registered.ok() && *registered);
  for (const char* key : {"pace", "finishing", "decisions", "versatility"}) {
    qv::sqlite::Statement differ = db.prepare(fmt::format(
        "SELECT count(*) FROM players WHERE vm_attribute_kept({0}, rowid) IS NOT "
        "json_extract(attributes_json, '$.{1}') OR typeof(vm_attribute_kept({0}, rowid)) IS NOT "
        "typeof(json_extract(attributes_json, '$.{1}'))",
        *attribute_index(key), key));
    ASSERT_TRUE(differ.step());
    EXPECT_EQ(differ.column_int(0), 0) << key;
  }
  fs::remove(file);
}

// The importer's own form of every key, through the search itself: no
// row needs SQL's reading, the page follows SQL's order, and the sort adds
// no index to the file.
TEST(KeptAttributes, TheSearchPagesFromTheTableAndMakesNoIndex) {
  const fs::path file = kept_file("search");
  {
    SnapshotFixture fixture(file);
    std::vector<Cell> texts;
    for (int i = 0; i < 60; ++i) {
      std::string text = "{";
      for (size_t k = 0; k < PLAYER_ATTRIBUTES.size(); ++k)
        text += fmt::format("{}\"{}\": {}", k ? ", " : "", PLAYER_ATTRIBUTES[k],
                            1 + (i * 7 + static_cast<int>(k) * 3) % 20);
      texts.push_back(text + "}");
    }
    fill(fixture, texts);
  }
  Connection db = open_kept(file);
  const size_t read_before = kept_attribute_tables_read();
  for (const char* key : {"pace", "reflexes", "consistency"}) {
    for (const Direction direction : {Direction::desc, Direction::asc}) {
      PlayerQuery query;
      query.sort.field = SortField::attribute;
      query.sort.attribute = key;
      query.sort.direction = direction;
      query.limit = 9;
      query.offset = 4;
      Result<PlayerPage> page =
          query_players(db, query, "2026-07-15", std::nullopt, userdata::UserSets::empty());
      ASSERT_TRUE(page.ok()) << page.error().text();
      EXPECT_EQ(page->total, 60);
      std::vector<int64_t> expected = sql_rowids(db, "gender = 'Male'", query.sort, 9, 4);
      std::vector<std::string> expected_uids;
      for (const int64_t rowid : expected) {
        qv::sqlite::Statement uid = db.prepare("SELECT uid FROM players WHERE rowid = ?1");
        uid.bind(1, rowid);
        ASSERT_TRUE(uid.step());
        expected_uids.push_back(uid.column_text(0));
      }
      std::vector<std::string> got;
      for (const PlayerRow& row : page->rows) got.push_back(row.uid);
      EXPECT_EQ(got, expected_uids) << key;
    }
  }
  EXPECT_EQ(kept_attribute_tables_read(), read_before + 1);
  EXPECT_EQ(kept_attribute_rows_by_sql(), 0u);
  qv::sqlite::Statement made =
      db.prepare("SELECT count(*) FROM sqlite_master WHERE name LIKE 'players_order_%'");
  ASSERT_TRUE(made.step());
  EXPECT_EQ(made.column_int(0), 0);
  fs::remove(file);
}

// A text SQLite cannot read fails its json_extract, so the file gets no
// table and the SQL order answers as it did: a search whose matches hold
// the text fails, one whose matches do not still pages in order.
TEST(KeptAttributes, JsonSqliteCannotReadKeepsTheSqlOrder) {
  const fs::path file = kept_file("malformed");
  {
    SnapshotFixture fixture(file);
    fixture.player(Row{{"uid", "1"}, {"attributes_json", R"({"pace": 4})"}});
    fixture.player(Row{{"uid", "2"}, {"attributes_json", R"({"pace": 9})"}});
    fixture.player(Row{{"uid", "3"}, {"gender", "Female"}, {"attributes_json", R"({"pace": 1,)"}});
    fixture.commit();
  }
  Connection db = open_kept(file);
  Result<std::optional<KeptAttributesPtr>> table = kept_attributes(db);
  ASSERT_TRUE(table.ok());
  EXPECT_FALSE(*table);

  PlayerQuery query;
  query.sort.field = SortField::attribute;
  query.sort.attribute = "pace";
  query.limit = 10;
  Result<PlayerPage> men =
      query_players(db, query, "2026-07-15", std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(men.ok()) << men.error().text();
  ASSERT_EQ(men->rows.size(), 2u);
  EXPECT_EQ(men->rows[0].uid, "2");
  EXPECT_EQ(men->rows[1].uid, "1");
  query.filters.gender = Gender::All;
  EXPECT_FALSE(
      query_players(db, query, "2026-07-15", std::nullopt, userdata::UserSets::empty()).ok());
  fs::remove(file);
}

// A rowid the table cannot index leaves the file without one too; the
// search pages in the SQL order.
TEST(KeptAttributes, ANegativeRowidKeepsTheSqlOrder) {
  const fs::path file = kept_file("negative");
  {
    SnapshotFixture fixture(file);
    fixture.player(Row{{"uid", "1"}, {"attributes_json", R"({"pace": 4})"}});
    fixture.player(Row{{"uid", "2"}, {"attributes_json", R"({"pace": 9})"}});
    fixture.commit();
    fixture.db().exec("UPDATE players SET rowid = -5 WHERE uid = '1'");
  }
  Connection db = open_kept(file);
  Result<std::optional<KeptAttributesPtr>> table = kept_attributes(db);
  ASSERT_TRUE(table.ok());
  EXPECT_FALSE(*table);
  PlayerQuery query;
  query.sort.field = SortField::attribute;
  query.sort.attribute = "pace";
  query.sort.direction = Direction::asc;
  query.limit = 10;
  Result<PlayerPage> page =
      query_players(db, query, "2026-07-15", std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(page.ok()) << page.error().text();
  ASSERT_EQ(page->rows.size(), 2u);
  EXPECT_EQ(page->rows[0].uid, "1");
  fs::remove(file);
}

// Players never change after an import, but a write to the file makes a
// new table: the next search reads the file's values again.
TEST(KeptAttributes, AWriteToTheFileReadsTheValuesAgain) {
  const fs::path file = kept_file("rewrite");
  {
    SnapshotFixture fixture(file);
    fixture.player(Row{{"uid", "1"}, {"attributes_json", R"({"pace": 4})"}});
    fixture.player(Row{{"uid", "2"}, {"attributes_json", R"({"pace": 9})"}});
    fixture.commit();
  }
  const auto first_by_pace = [&] {
    Connection db = open_kept(file);
    Result<std::optional<KeptAttributesPtr>> table = kept_attributes(db);
    EXPECT_TRUE(table.ok() && *table);
    Sort sort;
    sort.field = SortField::attribute;
    sort.attribute = "pace";
    Result<std::optional<PageIds>> page =
        attribute_sort_page(db, sort, Compiled{"1", {}}, ***table, 1, 0);
    EXPECT_TRUE(page.ok() && *page);
    return (*page)->rowids.at(0);
  };
  const size_t before = kept_attribute_tables_read();
  EXPECT_EQ(first_by_pace(), 2);
  EXPECT_EQ(first_by_pace(), 2);
  EXPECT_EQ(kept_attribute_tables_read(), before + 1);
  {
    Connection db(file.string());
    db.exec(R"(UPDATE players SET attributes_json = '{"pace": 20}' WHERE uid = '1')");
  }
  EXPECT_EQ(first_by_pace(), 1);
  EXPECT_EQ(kept_attribute_tables_read(), before + 2);

  // An index a search adds (through the read-only connection's writer)
  // leaves the tables as they were: the values are kept across it, and a
  // write to the rows after it still reads them again.
  {
    Connection db = open_kept(file);
    const std::optional<FileIdentity> was = file_identity(db);
    stars::build_index(
        db, "players_pace_probe",
        "CREATE INDEX players_pace_probe ON players(ca); ANALYZE players_pace_probe;");
    const std::optional<FileIdentity> now = file_identity(db);
    ASSERT_TRUE(was && now);
    EXPECT_NE(*was, *now) << "the index should have been written into the file";
  }
  EXPECT_EQ(first_by_pace(), 1);
  EXPECT_EQ(kept_attribute_tables_read(), before + 2);
  {
    Connection db(file.string());
    db.exec(R"(UPDATE players SET attributes_json = '{"pace": 1}' WHERE uid = '1')");
  }
  EXPECT_EQ(first_by_pace(), 2);
  EXPECT_EQ(kept_attribute_tables_read(), before + 3);
  fs::remove(file);
}

}  // namespace
}  // namespace qv::host::query
