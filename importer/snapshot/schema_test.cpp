#include "importer/snapshot/schema.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/sqlite.hpp"

namespace qv::importer {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct ColumnInfo {
  std::string name;
  std::string type;
  bool not_null;
  std::optional<std::string> default_value;
  int pk;
};

std::vector<ColumnInfo> table_info(sqlite::Connection& db, const std::string& table) {
  auto stmt =
      db.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
  stmt.bind(1, table);
  std::vector<ColumnInfo> out;
  while (stmt.step()) {
    out.push_back({stmt.column_text(0), stmt.column_text(1), stmt.column_int(2) != 0,
                   stmt.column_opt_text(3), static_cast<int>(stmt.column_int(4))});
  }
  return out;
}

std::vector<std::string> names(const std::vector<ColumnInfo>& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns) out.push_back(c.name);
  return out;
}

template <class List>
std::vector<std::string> strings(const List& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

std::vector<std::string> query_texts(sqlite::Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  std::vector<std::string> out;
  while (stmt.step()) out.push_back(stmt.column_text(0));
  return out;
}

const std::vector<std::string> TABLES = {"meta",  "staff",   "fm_shortlist",   "fm_interest",
                                         "clubs", "players", "player_details", "player_stats"};

// Google Test builds a new fixture for each test, so each gets its own empty database; SCHEMA
// could not run twice on a shared one.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { db.exec(SCHEMA); }
  sqlite::Connection db{":memory:"};
};

TEST_F(SchemaTest, CreatesExactlyTheEightTablesEmpty) {
  EXPECT_EQ(query_texts(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid"),
            TABLES);
  for (const auto& table : TABLES) {
    auto stmt = db.prepare("SELECT count(*) FROM " + table);
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.column_int(0), 0) << table;
  }
  // TEXT primary keys get automatic indexes, which the catalogue lists with a NULL sql. The filter
  // leaves them out, so an empty result means that SCHEMA itself creates no index.
  EXPECT_THAT(
      query_texts(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL"),
      ::testing::IsEmpty());
}

TEST_F(SchemaTest, PlayerTablesHaveTheColumnsOfTheLists) {
  // players: the row's table part with the two host-only columns before the pos_ columns.
  std::vector<std::string> players = strings(PLAYER_TABLE_COLUMNS);
  auto first_pos = std::find(players.begin(), players.end(), "pos_gk");
  // The 97 listed columns plus these two give the 99 counted below. PLAYER_TABLE_COLUMNS lacks
  // them, so they are put in by hand at the place where the table declares them.
  players.insert(first_pos, {"outlook_ca24", "personality_label"});
  EXPECT_THAT(names(table_info(db, "players")), ElementsAreArray(players));
  EXPECT_EQ(players.size(), 99u);

  std::vector<std::string> details = {"uid"};
  details.insert(details.end(), DETAIL_COLUMNS.begin(), DETAIL_COLUMNS.end());
  EXPECT_THAT(names(table_info(db, "player_details")), ElementsAreArray(details));

  std::vector<std::string> stats = {"uid",  "gender", "age",     "pos_group", "club_uid", "league",
                                    "apps", "starts", "minutes", "rated",     "rating"};
  // 11 leading columns and the 52 of STAT_FIELDS give 63. A figure added to only one of table and
  // list fails the comparison here.
  stats.insert(stats.end(), STAT_FIELDS.begin(), STAT_FIELDS.end());
  EXPECT_THAT(names(table_info(db, "player_stats")), ElementsAreArray(stats));
  EXPECT_EQ(stats.size(), 63u);
}

TEST_F(SchemaTest, OtherTablesHaveTheirColumnsInOrder) {
  EXPECT_THAT(names(table_info(db, "meta")), ElementsAre("key", "value"));
  EXPECT_THAT(
      names(table_info(db, "staff")),
      ElementsAre("uid", "unique_id", "name", "name_key", "age", "birth_date", "nation_id",
                  "nation", "employed", "club_uid", "club_name", "category", "job_code", "job",
                  "wage", "contract_end", "ca", "pa", "attributes_json", "personality_json"));
  EXPECT_THAT(names(table_info(db, "fm_shortlist")),
              ElementsAre("list_name", "player_uid", "added", "expires"));
  EXPECT_THAT(names(table_info(db, "fm_interest")), ElementsAre("player_uid", "club_uid", "kind"));
  EXPECT_THAT(names(table_info(db, "clubs")),
              ElementsAre("uid", "name", "name_key", "short_name", "gender", "nation_id",
                          "reputation", "parent_uid", "last_league_position", "finance_month",
                          "balance", "transfer_budget", "transfer_budget_allocated", "wage_budget",
                          "wage_payroll", "corporate_facilities", "league", "training_facilities",
                          "youth_facilities", "youth_coaching", "youth_recruitment"));
}

// Collects the columns having each trait as "table.column" and compares whole sets, so a
// constraint added or lost in one table shows up. The sets are sorted, hence the expected names
// stand in byte order: "player_stats" comes before "players" because "_" sorts before "s".
TEST_F(SchemaTest, ConstraintsDefaultsAndRealsAreExactlyTheDeclaredOnes) {
  std::set<std::string> not_null, defaults, keys, reals, other_types;
  for (const auto& table : TABLES) {
    for (const auto& c : table_info(db, table)) {
      std::string name = table + "." + c.name;
      if (c.not_null) not_null.insert(name);
      if (c.default_value) defaults.insert(name + "=" + *c.default_value);
      if (c.pk) keys.insert(name);
      if (c.type == "REAL") reals.insert(name);
      if (c.type != "TEXT" && c.type != "INTEGER" && c.type != "REAL") other_types.insert(name);
      // Identifiers, JSON texts and dates are texts throughout.
      if (c.name == "uid" || c.name.ends_with("_uid") || c.name.ends_with("_json") ||
          c.name.ends_with("_date") || c.name == "name_key") {
        EXPECT_EQ(c.type, "TEXT") << name;
      }
    }
  }
  // The uid primary keys are absent because a key does not by itself set the notnull flag in an
  // ordinary table; fm_interest's two key columns declare NOT NULL themselves.
  EXPECT_THAT(not_null,
              ElementsAre("clubs.name_key", "fm_interest.club_uid", "fm_interest.player_uid",
                          "fm_shortlist.player_uid", "players.ban_count", "players.club_state",
                          "players.future_move", "players.gender", "players.name_key",
                          "players.person_inferred", "staff.attributes_json", "staff.employed",
                          "staff.name_key"));
  EXPECT_THAT(defaults, ElementsAre("players.ban_count=0", "players.person_inferred=0"));
  EXPECT_THAT(keys,
              ElementsAre("clubs.uid", "fm_interest.club_uid", "fm_interest.player_uid", "meta.key",
                          "player_details.uid", "player_stats.uid", "players.uid", "staff.uid"));
  EXPECT_THAT(reals,
              ElementsAre("player_stats.distance_km", "player_stats.expected_assists",
                          "player_stats.expected_goals", "player_stats.expected_goals_prevented",
                          "player_stats.non_penalty_expected_goals", "player_stats.rating",
                          "players.season_rating"));
  EXPECT_THAT(other_types, ::testing::IsEmpty());
}

// The pair (p1, c1) is the primary key, and OR IGNORE turns the clash on the second insert into a
// skipped row, so 'active' stays. With a plain INSERT the same clash would be an error.
TEST_F(SchemaTest, InterestKeepsTheFirstRowOfAPairWithoutRowid) {
  auto ddl = query_texts(db, "SELECT sql FROM sqlite_schema WHERE name = 'fm_interest'");
  ASSERT_EQ(ddl.size(), 1u);
  EXPECT_THAT(ddl[0], HasSubstr("WITHOUT ROWID"));
  db.exec(
      "INSERT OR IGNORE INTO fm_interest VALUES ('p1', 'c1', 'active');"
      "INSERT OR IGNORE INTO fm_interest VALUES ('p1', 'c1', 'rumoured');"
      "INSERT OR IGNORE INTO fm_interest VALUES ('p1', 'c2', 'rumoured');");
  EXPECT_THAT(query_texts(db, "SELECT club_uid || ':' || kind FROM fm_interest ORDER BY club_uid"),
              ElementsAre("c1:active", "c2:rumoured"));
}

TEST_F(SchemaTest, APlayerRowLeavesHostColumnsNullAndFlagsAtZero) {
  // The columns that are NOT NULL without a default, and uid as the key; the values are SQL
  // literals, quotes included. A new column of that kind has to be added here, or the insert
  // fails.
  const std::map<std::string_view, std::string_view> required = {
      {"uid", "'p1'"},
      {"name_key", "'k'"},
      {"gender", "'Male'"},
      {"club_state", "'no_registration'"},
      {"future_move", "0"}};
  std::string columns, values;
  for (auto name : PLAYER_TABLE_COLUMNS) {
    // A default applies only when the column is left out of the statement; naming these two with
    // NULL would break their NOT NULL.
    if (name == "person_inferred" || name == "ban_count") continue;  // left to their defaults
    if (!columns.empty()) columns += ", ", values += ", ";
    columns += name;
    auto it = required.find(name);
    values += it == required.end() ? "NULL" : it->second;
  }
  db.exec("INSERT INTO players (" + columns + ") VALUES (" + values + ")");
  // quote() turns NULL into the text NULL; joined bare, one NULL would make the whole result NULL.
  // value_estimate was given as NULL above, while the other two host columns are not in the list
  // and were never named in the insert.
  EXPECT_THAT(query_texts(db,
                          "SELECT quote(value_estimate) || quote(outlook_ca24) || "
                          "quote(personality_label) || person_inferred || ban_count FROM players"),
              ElementsAre("NULLNULLNULL00"));
}

// The 87 base names fill places 0 to 86, so pos_gk stands at 87 and pos_wbr at 101, which makes
// 102; without the 5 detail columns 97 remain. The header checks STAT_FIELDS for duplicates but
// not for its length.
TEST(ColumnLists, HaveTheirLengthsOrderAndNoDuplicates) {
  EXPECT_EQ(POSITION_KEYS.size(), 15u);
  EXPECT_EQ(PLAYER_COLUMNS.size(), 102u);
  EXPECT_EQ(PLAYER_TABLE_COLUMNS.size(), 97u);
  EXPECT_EQ(DETAIL_COLUMNS.size(), 5u);
  EXPECT_EQ(STAT_FIELDS.size(), 52u);
  EXPECT_EQ(INTEREST_COL, 54u);
  EXPECT_EQ(PLAYER_COLUMNS[INTEREST_COL], "fm_interest_json");

  for (size_t i = 0; i < POSITION_KEYS.size(); ++i)
    EXPECT_EQ(PLAYER_COLUMNS[87 + i], "pos_" + std::string(POSITION_KEYS[i]));
  EXPECT_EQ(PLAYER_COLUMNS[86], "season_rating");

  auto no_duplicates = [](const auto& list) {
    return std::set<std::string_view>(list.begin(), list.end()).size() == list.size();
  };
  EXPECT_TRUE(no_duplicates(POSITION_KEYS));
  EXPECT_TRUE(no_duplicates(PLAYER_COLUMNS));
  EXPECT_TRUE(no_duplicates(STAT_FIELDS));
  for (auto name : DETAIL_COLUMNS) {
    EXPECT_THAT(strings(PLAYER_COLUMNS), ::testing::Contains(std::string(name)));
    EXPECT_THAT(strings(PLAYER_TABLE_COLUMNS), Not(::testing::Contains(std::string(name))));
  }

  // Exchanging two such names would leave the length and the distinctness unchanged, so their
  // order is checked on its own.
  auto before = [](std::string_view a, std::string_view b) {
    auto pos = [](std::string_view n) {
      return std::find(STAT_FIELDS.begin(), STAT_FIELDS.end(), n) - STAT_FIELDS.begin();
    };
    return pos(a) < pos(b);
  };
  EXPECT_TRUE(before("penalties_taken", "penalties_scored"));
  EXPECT_TRUE(before("possession_won", "possession_lost"));
  EXPECT_TRUE(before("fouls_made", "fouls_against"));
}

// A record that meets the needs of POSITION_VALUES: a field for each position key, all of one
// type. Counted from 0, wbl is field 5 here but place 13 in POSITION_KEYS, so the two orders give
// different results.
struct Positions {
  std::optional<int> gk, sw, dl, dc, dr, wbl, dm, wbr, ml, mc, mr, aml, amc, amr, stc;
  // Declared in another order than the pos_ columns, as the display order has it.
  static constexpr auto fields = std::make_tuple(
      field("gk", &Positions::gk), field("sw", &Positions::sw), field("dl", &Positions::dl),
      field("dc", &Positions::dc), field("dr", &Positions::dr), field("wbl", &Positions::wbl),
      field("dm", &Positions::dm), field("wbr", &Positions::wbr), field("ml", &Positions::ml),
      field("mc", &Positions::mc), field("mr", &Positions::mr), field("aml", &Positions::aml),
      field("amc", &Positions::amc), field("amr", &Positions::amr), field("stc", &Positions::stc));
};

TEST(PositionValues, ReadsTheFifteenValuesInColumnOrder) {
  Positions p;
  // Each value is its key's place in POSITION_KEYS plus 1, so the expected result counts up; read
  // in declaration order, the sixth value would be 14 instead of 6.
  p.gk = 1, p.sw = 2, p.dl = 3, p.dc = 4, p.dr = 5, p.dm = 6, p.ml = 7, p.mc = 8, p.mr = 9;
  p.aml = 10, p.amc = 11, p.amr = 12, p.stc = 13, p.wbl = 14;  // wbr unset
  auto values = POSITION_VALUES(p);
  static_assert(std::is_same_v<decltype(values), std::array<std::optional<int>, 15>>);
  EXPECT_THAT(values, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, std::nullopt));
}

TEST(SplitStatements, DropsCommentLinesAndKeepsPiecesUntrimmed) {
  // Both comment lines go with their newlines, and the ";" inside the second one cuts nothing.
  // That leaves "\nA;\nB x;  \n\n", whose last piece is blank and dropped.
  EXPECT_THAT(split_statements("\n-- a\n  -- b; not a statement\nA;\nB x;  \n\n"),
              ElementsAre("\nA", "\nB x"));
  EXPECT_THAT(split_statements(""), ::testing::IsEmpty());
  EXPECT_THAT(split_statements("A; -- trailing\n"), ElementsAre("A", " -- trailing\n"));
}

TEST(Indexes, SplitIntoTheStatementsInOrder) {
  EXPECT_TRUE(INDEXES.starts_with("\n"));
  auto statements = split_statements(INDEXES);
  // 22 general indexes come first and then one for each of the 15 positions, which is why the loop
  // below starts at 22.
  ASSERT_EQ(statements.size(), 37u);
  for (const auto& s : statements) {
    EXPECT_THAT(s, StartsWith("\nCREATE INDEX "));
    EXPECT_THAT(s, Not(HasSubstr("--")));
    EXPECT_THAT(s, Not(HasSubstr("UNIQUE")));
  }
  EXPECT_THAT(statements.front(), HasSubstr("players_gender_ca ON players(gender, ca)"));
  EXPECT_THAT(statements.back(), HasSubstr("players_pos_wbr ON players(gender, pos_wbr)"));
  for (size_t i = 0; i < POSITION_KEYS.size(); ++i) {
    std::string key(POSITION_KEYS[i]);
    EXPECT_EQ(statements[22 + i],
              "\nCREATE INDEX players_pos_" + key + " ON players(gender, pos_" + key + ")");
  }
}

TEST_F(SchemaTest, IndexesBuildOnEmptyAndFilledTables) {
  // The rows repeat name_key, employed and the pair of gender and ca, so a UNIQUE index on one of
  // these would fail to build; the NULL club names go through the lower(club_name) key.
  db.exec(
      "INSERT INTO players (uid, name_key, gender, club_state, future_move, ca, club_name) VALUES"
      " ('p1', 'a', 'Male', 'no_registration', 0, 120, NULL),"
      " ('p2', 'a', 'Male', 'resolved', 0, 120, 'Club'),"
      " ('p3', 'b', 'Female', 'no_registration', 0, 90, NULL);"
      "INSERT INTO clubs (uid, name_key) VALUES ('c1', 'a'), ('c2', 'a');"
      "INSERT INTO staff (uid, name_key, employed, attributes_json) VALUES ('s1', 'a', 1, '{}'),"
      " ('s2', 'a', 1, '{}');");
  for (const auto& s : split_statements(INDEXES)) db.exec(s);
  auto made =
      query_texts(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL");
  EXPECT_EQ(made.size(), 37u);

  sqlite::Connection empty(":memory:");
  empty.exec(SCHEMA);
  empty.exec(INDEXES);
  EXPECT_EQ(query_texts(empty,
                        "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT "
                        "NULL ORDER BY rowid"),
            made);

  // The free-agent list the host asks for is answered from the partial index
  // (EXPLAIN QUERY PLAN's detail is its fourth column).
  auto stmt = db.prepare(
      "EXPLAIN QUERY PLAN SELECT uid FROM players WHERE gender = 'Male' AND "
      "club_state = 'no_registration' ORDER BY ca DESC");
  // SQLite uses a partial index only if the query's own condition implies the index's; the
  // club_state term repeats it word for word. Within one gender the index is ordered by ca, so
  // reading it backwards also serves the descending sort.
  std::string details;
  while (stmt.step()) details += stmt.column_text(3) + "\n";
  EXPECT_THAT(details, HasSubstr("players_free"));
}

// What each index covers, read back from SQLite: its table, its key columns
// in order (an expression key as its text in the statement) and the WHERE
// clause of a partial index. Names and a count alone would let an index on
// the wrong column pass.
TEST_F(SchemaTest, EveryIndexCoversItsTableColumnsAndCondition) {
  struct Index {
    std::string name, table;
    std::vector<std::string> key;
    std::string where;
  };
  std::vector<Index> want = {
      {"players_gender_ca", "players", {"gender", "ca"}, ""},
      {"players_gender_pa", "players", {"gender", "pa"}, ""},
      {"players_gender_age", "players", {"gender", "age"}, ""},
      {"players_gender_club",
       "players",
       {"gender", "club_state = 'no_registration'", "lower(club_name)"},
       ""},
      {"players_release", "players", {"release_fee"}, ""},
      {"players_free", "players", {"gender", "ca"}, "club_state = 'no_registration'"},
      {"players_ca", "players", {"ca"}, ""},
      {"players_pa", "players", {"pa"}, ""},
      {"players_age", "players", {"age"}, ""},
      {"players_club", "players", {"club_uid"}, ""},
      {"players_value", "players", {"value_state", "value"}, ""},
      {"players_contract_end", "players", {"contract_end"}, ""},
      {"players_name_key", "players", {"name_key"}, ""},
      {"players_loan_parent", "players", {"loan_parent_uid"}, ""},
      {"clubs_name_key", "clubs", {"name_key"}, ""},
      {"staff_name_key", "staff", {"name_key"}, ""},
      {"staff_employed", "staff", {"employed"}, ""},
      {"staff_job", "staff", {"job_code"}, ""},
      {"fm_interest_club", "fm_interest", {"club_uid"}, ""},
      {"player_stats_group", "player_stats", {"gender", "pos_group", "league"}, ""},
      {"player_stats_club", "player_stats", {"club_uid"}, ""},
      {"players_injury", "players", {"injury_until"}, ""},
  };
  // The positions are written out again and not taken from POSITION_KEYS, so a wrong key there
  // cannot make this expectation wrong in the same way.
  for (const char* pos : {"gk", "sw", "dl", "dc", "dr", "dm", "ml", "mc", "mr", "aml", "amc", "amr",
                          "stc", "wbl", "wbr"})
    want.push_back(
        {std::string("players_pos_") + pos, "players", {"gender", std::string("pos_") + pos}, ""});

  db.exec(INDEXES);
  std::vector<Index> got;
  auto list = db.prepare(
      "SELECT name, tbl_name, sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
      "ORDER BY rowid");
  while (list.step()) {
    Index index{list.column_text(0), list.column_text(1), {}, ""};
    const std::string sql = list.column_text(2);
    const size_t open = sql.find('(');
    const size_t where = sql.find(" WHERE ");
    // Without a WHERE, where is npos and the search runs back from the end of the text; with one
    // it starts there, so for players_free it finds the bracket closing (gender, ca).
    const size_t close = sql.rfind(')', where);
    ASSERT_NE(open, std::string::npos) << sql;
    // Expression keys have no column name; their text stands in the statement.
    std::vector<std::string> expressions;
    {
      std::string inside = sql.substr(open + 1, close - open - 1);
      int depth = 0;
      std::string part;
      // Cuts the key list at commas outside brackets, so a call with several arguments would stay
      // whole. For players_gender_club this gives "gender", "club_state = 'no_registration'" and
      // "lower(club_name)"; leading spaces are dropped from each part.
      for (char c : inside) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
          expressions.push_back(part);
          part.clear();
          continue;
        }
        if (!(c == ' ' && part.empty())) part.push_back(c);
      }
      expressions.push_back(part);
    }
    // index_xinfo also lists the columns SQLite appends to find the table row; key = 1 keeps only
    // the declared ones.
    auto columns = db.prepare(
        "SELECT seqno, cid, name, desc, coll FROM pragma_index_xinfo(?1) "
        "WHERE key = 1 ORDER BY seqno");
    columns.bind(1, index.name);
    while (columns.step()) {
      EXPECT_EQ(columns.column_int(3), 0) << index.name << " sorts descending";
      EXPECT_EQ(columns.column_text(4), "BINARY") << index.name;
      const auto seqno = static_cast<size_t>(columns.column_int(0));
      // A cid of -2 marks an expression; its name is NULL, so seqno, the key's place from 0, picks
      // the text cut out above.
      if (columns.column_int(1) == -2) {
        ASSERT_LT(seqno, expressions.size()) << sql;
        index.key.push_back(expressions[seqno]);
      } else {
        index.key.push_back(columns.column_text(2));
      }
    }
    // " WHERE " is 7 characters long, so this keeps only the condition; the catalogue's text has
    // no closing ";".
    if (where != std::string::npos) index.where = sql.substr(where + 7);
    got.push_back(std::move(index));
  }

  // Has to stop the test on a mismatch, because the loop indexes got by want's size.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].table, want[i].table);
    EXPECT_EQ(got[i].key, want[i].key);
    EXPECT_EQ(got[i].where, want[i].where);
  }
  // None is unique; the partial one is the only one with a condition.
  auto unique = db.prepare(
      "SELECT count(*) FROM sqlite_schema s, pragma_index_list(s.tbl_name) l "
      "WHERE s.type = 'index' AND l.name = s.name AND l.\"unique\" != 0 AND s.sql IS NOT NULL");
  // The automatic indexes behind the primary keys are unique but have no sql text, so the query
  // leaves them out.
  ASSERT_TRUE(unique.step());
  EXPECT_EQ(unique.column_int(0), 0);
}

}  // namespace
}  // namespace qv::importer
