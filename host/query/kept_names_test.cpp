// The kept names against SQLite's own LIKE: every typed text a name search
// may carry finds in memory exactly the names LIKE finds, the name filter
// keeps the same players either way, a file whose names LIKE reads its own
// way gets no table, and the table is read once per file and again after a
// write.
#include "host/query/kept_names.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/base/like_pattern.hpp"
#include "host/base/search_key.hpp"
#include "host/core/connection.hpp"
#include "host/query/compile_filters.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;
using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Stored names: the importer's folded keys, and raw texts with capitals
// (ASCII and not), wildcards, backslashes, multi-byte characters, an empty
// name and a long one.
const std::vector<std::string> NAMES = {
    "martin odegaard",
    "Martin ODEGAARD",
    "ødegaard",
    "Ødegaard",
    "thomas muller",
    "müller",
    "MÜLLER",
    "strasse",
    "straße",
    "50% fit",
    "50 fit",
    "a_b",
    "axb",
    "back\\slash",
    "back\\\\slash",
    "backslash",
    "日本 太郎",
    "⚽ ball",
    "",
    " ",
    "ab ab ab",
    std::string(5000, 'x') + "needle" + std::string(3000, 'y'),
};

// Typed texts, as a user might type them into the search box.
const std::vector<std::string> TYPED = {
    "odegaard", "ODEGAARD", "Ødegaard", "ødegaard",
    "Ødeg",     "müller",   "MULLER",   "Müller",
    "ß",        "strasse",  "%",        "50%",
    "50% fit",  "_",        "a_b",      "a%b",
    "\\",       "back\\s",  "\\\\",     "\\%",
    "\\_",      "日本",     "本 太",    "⚽",
    "ab ab",    " ab",      "\xcc\x81", "ﬁ",
    "needle",   "xneedley", "x",        std::string(4000, 'x') + "needle",
    "stb",      "\vfc\f",   "xi",
};

bool sqlite_like(Connection& db, std::string_view name, std::string_view pattern) {
  qv::sqlite::Statement stmt = db.prepare("SELECT ?1 LIKE ?2 ESCAPE '\\'");
  stmt.bind(1, name).bind(2, pattern);
  stmt.step();
  return stmt.column_int(0) == 1;
}

TEST(KeptNames, MatchesAsSqliteLikeDoes) {
  Connection db(":memory:");
  for (const std::string& typed : TYPED) {
    const std::string pattern = like_contains(search_key(typed));
    const std::optional<std::string> literal = contained_literal(pattern);
    ASSERT_TRUE(literal) << pattern;
    for (const std::string& name : NAMES)
      EXPECT_EQ(name_contains(name, *literal), sqlite_like(db, name, pattern))
          << "name '" << name.substr(0, 40) << "' typed '" << typed.substr(0, 40) << "'";
  }
}

TEST(KeptNames, TakesOnlyAPlainContainment) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"%abc%", "abc"},
      {"%%", ""},
      {"%a\\%b%", "a%b"},
      {"%a\\_b%", "a_b"},
      {"%a\\\\b%", "a\\b"},
      {"%\\é%", "é"},
      {"%a_b%", std::nullopt},    // a wildcard of its own
      {"%a%b%", std::nullopt},    // two parts
      {"abc%", std::nullopt},     // anchored at the start
      {"%abc", std::nullopt},     // anchored at the end
      {"%abc\\%", std::nullopt},  // the closing "%" escaped
      {"%ab\\", std::nullopt},
      {"%", std::nullopt},
      {"", std::nullopt},
      {std::string("%a\0b%", 5), std::nullopt},  // LIKE stops at the NUL
      {"%a\xff%", std::nullopt},                 // not UTF-8
      {"%\xef\xbf\xbf%", std::nullopt},          // U+FFFF, read as U+FFFD
  };
  for (const auto& [pattern, literal] : cases) EXPECT_EQ(contained_literal(pattern), literal);
}

fs::path names_file(std::string_view name) {
  return fs::path(::testing::TempDir()) /
         fmt::format("qv-kept-names-{}-{}.sqlite", name, ::getpid());
}

Connection open_file(const fs::path& file) {
  Result<Connection> db = open_snapshot_read_only(file);
  EXPECT_TRUE(db.ok()) << db.error().text();
  return std::move(*db);
}

std::vector<int64_t> rowids_of(Connection& db, std::string_view where,
                               const std::vector<SqlValue>& values) {
  qv::sqlite::Statement stmt =
      db.prepare(fmt::format("SELECT rowid FROM players WHERE {} ORDER BY rowid", where));
  for (size_t i = 0; i < values.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    if (const auto* text = std::get_if<std::string>(&values[i]))
      stmt.bind(at, *text);
    else if (const auto* number = std::get_if<int64_t>(&values[i]))
      stmt.bind(at, *number);
    else
      stmt.bind_null(at);
  }
  std::vector<int64_t> out;
  while (stmt.step()) out.push_back(stmt.column_int(0));
  return out;
}

// Every name above twice (a man and a woman), and clubs whose name holds "ab" for the club part of
// the filter.
void fill(SnapshotFixture& fixture, bool indexed) {
  fixture.club(Row{{"uid", "c1"}, {"name", "Stab FC"}, {"short_name", "STB"}});
  fixture.club(Row{{"uid", "c2"}, {"name", "Müller Athletic"}, {"short_name", "Ødegaard XI"}});
  fixture.club(Row{{"uid", "c3"}, {"name", "50% Rovers"}, {"short_name", nullptr}});
  int n = 0;
  for (const std::string& name : NAMES)
    for (const char* gender : {"Male", "Female"})
      fixture.player(Row{{"uid", std::to_string(100 + n++)},
                         {"name_key", name},
                         {"gender", gender},
                         {"club_uid", n % 7 == 0 ? Cell(std::string("c1")) : Cell(nullptr)}});
  if (indexed) fixture.indexes();
  fixture.commit();
}

// The name filter finds the same players (and clubs) from the kept names as
// with LIKE, with the name index and without it.
TEST(KeptNames, TheNameFilterKeepsThePlayersLikeKeeps) {
  for (const bool indexed : {true, false}) {
    const fs::path file = names_file(indexed ? "indexed" : "plain");
    {
      SnapshotFixture fixture(file);
      fill(fixture, indexed);
    }
    Connection db = open_file(file);
    Result<std::optional<KeptNamesPtr>> table = kept_names(db);
    ASSERT_TRUE(table.ok());
    ASSERT_TRUE(*table);
    EXPECT_EQ((**table)->names(), 2 * NAMES.size());
    FilterSources kept;
    kept.names_kept = **table;
    for (const std::string& typed : TYPED) {
      const std::string pattern = like_contains(search_key(typed));
      EXPECT_EQ(kept_clubs_matching(***table, typed), clubs_matching(db, typed)) << typed;
      EXPECT_EQ(*matching_rowids(***table, pattern),
                rowids_of(db, "name_key LIKE ? ESCAPE '\\'", {pattern}))
          << typed;
      PlayerFilters filters;
      filters.gender = Gender::Male;
      filters.text = typed;
      Result<Compiled> by_like =
          compile_filters(db, filters, std::nullopt, std::nullopt, userdata::UserSets::empty());
      Result<Compiled> by_memory = compile_filters(db, filters, std::nullopt, std::nullopt,
                                                   userdata::UserSets::empty(), kept);
      ASSERT_TRUE(by_like.ok() && by_memory.ok());
      EXPECT_NE(by_like->where_sql, by_memory->where_sql);
      EXPECT_EQ(rowids_of(db, by_memory->where_sql, by_memory->params),
                rowids_of(db, by_like->where_sql, by_like->params))
          << typed;
    }
    fs::remove(file);
  }
}

// A name LIKE reads its own way leaves the file to the LIKE: a blob,
// invalid UTF-8, a NUL inside, U+FFFE.
TEST(KeptNames, NamesLikeReadsItsOwnWayGetNoTable) {
  const std::vector<std::string> odd = {"x'6869'", "CAST(x'62ff' AS TEXT)",
                                        "CAST(x'610062' AS TEXT)", "CAST(x'efbfbe' AS TEXT)"};
  for (const std::string& value : odd) {
    const fs::path file = names_file("odd");
    {
      SnapshotFixture fixture(file);
      fixture.player(Row{{"uid", "1"}, {"name_key", std::string("plain")}});
      fixture.player(Row{{"uid", "2"}});
      fixture.indexes();
      fixture.commit();
      fixture.db().exec(fmt::format("UPDATE players SET name_key = {} WHERE uid = '2'", value));
    }
    Connection db = open_file(file);
    Result<std::optional<KeptNamesPtr>> table = kept_names(db);
    ASSERT_TRUE(table.ok());
    EXPECT_FALSE(*table) << value;
    fs::remove(file);
  }
}

TEST(KeptNames, AWriteToTheFileReadsTheNamesAgain) {
  const fs::path file = names_file("write");
  {
    SnapshotFixture fixture(file);
    fixture.player(Row{{"uid", "1"}, {"name_key", std::string("first")}});
    fixture.commit();
  }
  const size_t before = kept_name_tables_read();
  {
    Connection db = open_file(file);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(kept_names(db).ok());
  }
  EXPECT_EQ(kept_name_tables_read(), before + 1);
  {
    Connection writer(file.string());
    writer.exec(
        "INSERT INTO players (uid, name, name_key, gender, club_state, future_move) "
        "VALUES ('2', 'Second', 'second', 'Male', 'resolved', 0)");
  }
  Connection db = open_file(file);
  Result<std::optional<KeptNamesPtr>> table = kept_names(db);
  ASSERT_TRUE(table.ok() && *table);
  EXPECT_EQ(kept_name_tables_read(), before + 2);
  EXPECT_EQ(*matching_rowids(***table, "%second%"), std::vector<int64_t>{2});
  fs::remove(file);
}

}  // namespace
}  // namespace qv::host::query
