// The page row reader: the row statement over a hand-made snapshot, the
// PlayerRow JSON, the interest labels, the positions text and the strict
// reading of required and typed columns.
#include "host/query/page_rows.hpp"

#include <gtest/gtest.h>

#include <map>

#include "host/models/roles.hpp"
#include "host/query/building_blocks.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::Connection;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

// vm_interest standing in for the model: the level is chosen by the wage
// (the last input), NULL for any wage not in the table.
void fake_interest(Connection& db) {
  // The 13 arguments are the letter 't' or 'l' and the 12 values of INTEREST_INPUTS_SQL, which
  // puts the last one at index 12. The letter is ignored, so both levels of a player are equal,
  // and any difference between his labels comes from interest_label.
  db.create_function("vm_interest", 13, [](qv::sqlite::FunctionCall& call) {
    // 5 and -1 lie between or beyond the levels 2, 0 and -2, so the limits in interest_label are
    // tested as ranges and not as single values.
    static const std::map<int64_t, int64_t> levels = {{1, 2}, {2, -2}, {3, 0}, {4, 5}, {5, -1}};
    if (call.type(12) != qv::sqlite::ValueType::Integer) return call.result_null();
    const auto found = levels.find(call.int_at(12));
    if (found == levels.end()) return call.result_null();
    call.result(found->second);
  });
}

// Holds the ReadRow and not just its PlayerRow, so that a test can also see the raw interest
// levels.
struct Page {
  std::vector<ReadRow> rows;
};

// Reads every player of the snapshot in uid order through the row statement.
Page read_page(Connection& db, const RowColumns& columns, bool has_target,
               const std::vector<std::string>& attributes, std::string_view target_uid = "",
               std::string_view lists = "[]") {
  // Gathers the row ids into one JSON array, the form the statement expects for ?5.
  qv::sqlite::Statement ids = db.prepare("SELECT json_group_array(rowid) FROM players");
  ids.step();
  const std::string rowids = ids.column_text(0);
  // uid is text, and as text "10" would sort before "2". The cast gives number order, so a test
  // with the uids 1 to n finds player n at index n - 1.
  qv::sqlite::Statement stmt = db.prepare(row_statement_sql(columns, "CAST(uid AS INTEGER) ASC"));
  // The noted and favourite lists are always empty here, so has_note and favourite are false in
  // every row read.
  stmt.bind(1, lists).bind(2, "[]").bind(3, "[]").bind(4, target_uid).bind(5, rowids);
  Page page;
  while (stmt.step()) page.rows.push_back(read_row(stmt, has_target, attributes));
  return page;
}

// The role, caChange, attributes and approach columns are off and read as NULL. team_label,
// peak_ca and feet keep their default of true, so the snapshot must have those columns unless
// detect_optional_columns runs first.
RowColumns plain_columns() {
  RowColumns columns;
  columns.release_sql = release_sql(std::nullopt, std::nullopt);
  return columns;
}

// Compares the whole JSON text, which pins the key order, the written nulls and the number format
// together.
TEST(PageRows, GoldenRowWithoutATarget) {
  SnapshotFixture fixture(":memory:");
  // Several values test a rule: "ST" is not a position code and is dropped, "amc" is accepted in
  // lower case and leads with 20, the text "x" for flair is no number and leaves no attribute, and
  // the NULL in retiring_announced has to come out as false.
  fixture.player(Row{{"uid", "2001"},
                     {"name", "Tomás Reyes"},
                     {"age", int64_t{22}},
                     {"nation", "Spain"},
                     {"club_uid", "1031"},
                     {"club_name", "Real Ostia"},
                     {"on_loan", int64_t{0}},
                     {"ca", int64_t{141}},
                     {"pa", int64_t{168}},
                     {"value", int64_t{18500000}},
                     {"value_state", "ok"},
                     {"value_estimate", int64_t{17200000}},
                     {"wage", int64_t{42000}},
                     {"contract_end", "2030-06-30"},
                     {"natural_positions", "AMR amc ST"},
                     {"positions_json", R"({"amr": 18, "amc": 20, "stc": 17})"},
                     {"attributes_json", R"({"finishing": 15, "pace": 14.5, "flair": "x"})"},
                     {"left_foot", int64_t{12}},
                     {"right_foot", int64_t{20}},
                     {"team_label", "First"},
                     {"peak_ca", int64_t{141}},
                     {"outlook_ca24", int64_t{152}},
                     {"transfer_listed", int64_t{1}},
                     {"ban_count", int64_t{1}},
                     {"retiring_announced", nullptr}});
  // Feeds inFmShortlist, which is read from a table of the snapshot. shortlisted is a separate
  // field and comes from the uid list passed to read_page.
  fixture.shortlist("2001");
  Connection db = fixture.release();
  // The row statement calls vm_interest, and SQLite cannot prepare a statement with an unknown
  // function, so the registration has to come before read_page.
  ASSERT_TRUE(interest::register_function(db, std::nullopt, std::nullopt).ok());
  RowColumns columns = plain_columns();
  columns.attributes = true;
  detect_optional_columns(db, columns);
  const Page page =
      read_page(db, columns, false, {"pace", "finishing", "flair"}, "", R"(["2001"])");
  ASSERT_EQ(page.rows.size(), 1u);
  // Without a target there is no level. The two interest texts in the JSON are null for another
  // reason: read_row never sets them.
  EXPECT_EQ(page.rows[0].transfer_level, std::nullopt);
  EXPECT_EQ(nlohmann::ordered_json(page.rows[0].row).dump(),
            R"({"uid":"2001","name":"Tomás Reyes","age":22,"gender":"Male","clubUid":"1031",)"
            R"("loanParentUid":null,"releaseFee":null,"valueEstimate":17200000,)"
            R"("transferInterest":null,"loanInterest":null,"fmInterested":null,)"
            R"("transferListed":true,"loanListed":null,"injuredUntil":null,"banCount":1,)"
            R"("roleScore":null,"caChange":null,"retiringOn":null,"retiringAnnounced":false,)"
            R"("shortlisted":true,"hasNote":false,"inFmShortlist":true,"favourite":false,)"
            R"("futureOfferCount":null,"futureOfferClubs":null,"futureStatus":null,)"
            R"("nation":"Spain","clubName":"Real Ostia","clubState":"resolved","onLoan":false,)"
            R"("loanParentName":null,"futureMove":false,"futureClubName":null,"futureDate":null,)"
            R"("positions":"AMC AMR","ca":141,"pa":168,"outlookCa24":152,"fee":18500000,)"
            R"("valueState":"ok","wage":42000,"contractEnd":"2030-06-30","contractType":null,)"
            R"("team":"First","peakCa":141,"reachablePa":168,"growthStopped":false,)"
            R"("leftFoot":12,"rightFoot":20,"attributes":{"finishing":15.0,"pace":14.5},)"
            R"("stats":{}})");
}

// Each player stands for one branch of interest_label: 1 to 5 have a wage that gives a level, and
// 6 to 13 have none, so the fallback checks decide.
TEST(PageRows, InterestLabelsWithATarget) {
  SnapshotFixture fixture(":memory:");
  // Takes the row by value and adds the uid, so each line below shows only what matters for its
  // case.
  const auto player = [&](const char* uid, Row row) {
    row.set("uid", uid);
    fixture.player(std::move(row));
  };
  player("1", Row{{"wage", int64_t{1}}});                                     // likely
  player("2", Row{{"wage", int64_t{2}}});                                     // unlikely
  player("3", Row{{"wage", int64_t{3}}});                                     // uncertain
  player("4", Row{{"wage", int64_t{4}}});                                     // above 2
  player("5", Row{{"wage", int64_t{5}}});                                     // -1
  player("6", Row{{"club_uid", "900"}});                                      // own
  player("7", Row{{"loan_parent_uid", "900"}, {"club_uid", "12"}});           // own, on loan
  player("8", Row{{"gender", "Male"}, {"club_uid", "900"}});                  // other gender
  player("9", Row{{"club_state", "no_registration"}, {"ca", int64_t{150}}});  // free agent
  player("10", Row{{"club_state", "no_registration"}});                       // no ability
  player("11", Row{{"gender", "Unknown"}, {"club_state", "no_registration"}, {"ca", int64_t{80}}});
  player("12", Row{{"gender", "Unknown"}, {"club_uid", "900"}});  // own, unknown
  // 201 is one above the highest ca for which noLoan is given.
  player("13", Row{{"gender", "Female"}, {"club_state", "no_registration"}, {"ca", int64_t{201}}});
  // Only player 1 gets an entry for club 900, so he alone may read as interested.
  fixture.interest("1", "900");
  Connection db = fixture.release();
  // Gives the players the target's gender so that the gender check lets them through. Player 8
  // stays Male to fail it, and 11 and 12 stay Unknown to skip it.
  db.exec("UPDATE players SET gender = 'Female' WHERE uid NOT IN ('8', '11', '12')");
  fake_interest(db);
  interest::Target target;
  target.uid = "900";
  target.gender = "Female";
  // The same uid goes to the statement and to the target, as the fmInterested column and the own
  // check must speak of one club.
  const Page page = read_page(db, plain_columns(), true, {}, target.uid);
  ASSERT_EQ(page.rows.size(), 13u);
  // The first label of a pair is for a transfer, the second for a loan. They differ only for
  // players 9 and 11, who have no registration and a ca of 150 and 80. Player 10 has no ca and 13
  // has one out of range, so both stay unknown.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"likely", "likely"},
      {"unlikely", "unlikely"},
      {"uncertain", "uncertain"},
      {"likely", "likely"},
      {"uncertain", "uncertain"},
      {"own", "own"},
      {"own", "own"},
      {"notApplicable", "notApplicable"},
      {"unknown", "noLoan"},
      {"unknown", "unknown"},
      {"unknown", "noLoan"},
      {"own", "own"},
      {"unknown", "unknown"},
  };
  // Index i belongs to player i + 1, because read_page sorts the uids as numbers.
  for (size_t i = 0; i < expected.size(); ++i) {
    const ReadRow& read = page.rows[i];
    EXPECT_EQ(interest_label(read.transfer_level, read.row, read.row.ca, target, false),
              expected[i].first)
        << "player " << read.row.uid;
    EXPECT_EQ(interest_label(read.loan_level, read.row, read.row.ca, target, true),
              expected[i].second)
        << "player " << read.row.uid;
  }
  EXPECT_EQ(page.rows[0].row.fm_interested, std::optional<bool>(true));
  // With a target, a player without an entry reads as false. An empty value would mean that nobody
  // asked.
  EXPECT_EQ(page.rows[1].row.fm_interested, std::optional<bool>(false));

  // Without a target gender an own player is own whatever his gender.
  interest::Target any_gender = target;
  any_gender.gender.reset();
  // This is player 8, Male and at club 900. With the gender gone from the target the check that
  // made him notApplicable is skipped, and the own check decides.
  EXPECT_EQ(interest_label(std::nullopt, page.rows[7].row, std::nullopt, any_gender, false), "own");
}

// Covers the order of the codes, the move of the best one to the front, and the difference between
// an empty text and none.
TEST(PageRows, DisplayPositions) {
  using Text = std::optional<std::string>;
  struct Case {
    Text natural, ratings, shown;
  };
  // Without usable ratings "DM DC" comes out as "DC DM", so a leading DM shows that the ratings
  // moved it. Equal ratings of 20 leave DC in front. "ST" is a token but no code and gives an
  // empty text, while a blank text has no token and gives none.
  const Case cases[] = {
      {"DM DC", R"({"dc": 18, "dm": 20})", "DM DC"},
      {"DM DC", R"({"dc": 20, "dm": 20})", "DC DM"},
      {"DM DC", std::nullopt, "DC DM"},
      {"DM DC", "not json", "DC DM"},
      {"DM DC", R"({"gk": 20, "dm": 5})", "DC DM"},  // the best is not one of his
      {"DM DC", R"({"dc": 0, "dm": 0})", "DC DM"},   // nothing above 0
      {"dm\u00a0dc stc", R"({"stc": 19, "dm": 18.5})", "STC DC DM"},
      {"ST", std::nullopt, ""},
      {"  \t", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {std::nullopt, R"({"dc": 20})", std::nullopt},
      {"GK GK", std::nullopt, "GK"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(display_positions(c.natural, c.ratings), c.shown)
        << c.natural.value_or("(none)") << " / " << c.ratings.value_or("(none)");
}

TEST(PageRows, RequestedAttributesAndOptionalColumns) {
  SnapshotFixture fixture(":memory:");
  // The age is left out on purpose, which makes the comparison behind growthStopped NULL.
  fixture.player(Row{{"uid", "1"},
                     {"attributes_json", R"({"pace": 16, "flair": 12, "vision": 9})"},
                     {"left_foot", int64_t{5}},
                     {"team_label", "U21"},
                     {"peak_ca", int64_t{120}},
                     {"ca", int64_t{100}},
                     {"pa", int64_t{150}}});
  Connection db = fixture.release();
  ASSERT_TRUE(interest::register_function(db, std::nullopt, std::nullopt).ok());
  RowColumns columns = plain_columns();
  columns.attributes = true;
  // pace is asked for twice and must appear once; vision is in the text but not asked for and must
  // stay out.
  Page page = read_page(db, columns, false, {"pace", "pace", "flair"});
  ASSERT_EQ(page.rows.size(), 1u);
  const nlohmann::ordered_json json = page.rows[0].row;
  // flair comes first although it was asked for last, because the attributes are held in a sorted
  // map.
  EXPECT_EQ(json["attributes"].dump(), R"({"flair":12.0,"pace":16.0})");
  EXPECT_EQ(json["growthStopped"], false);  // no age: the comparison is NULL
  EXPECT_EQ(json["reachablePa"], 150);

  // Without attribute columns asked for, attributes_json is not read.
  page = read_page(db, plain_columns(), false, {"pace"});
  EXPECT_TRUE(page.rows[0].row.attributes.empty());

  // right_foot stays in the table. Both feet must still read as null, since left_foot decides for
  // the two of them.
  db.exec(
      "ALTER TABLE players DROP COLUMN team_label; ALTER TABLE players DROP COLUMN peak_ca; "
      "ALTER TABLE players DROP COLUMN left_foot");
  // Starts again from flags that are true, so that the check below proves that detection turned
  // them off.
  columns = plain_columns();
  detect_optional_columns(db, columns);
  EXPECT_FALSE(columns.team_label || columns.peak_ca || columns.feet);
  // This also shows that the statement no longer names the dropped columns, as SQLite would refuse
  // to prepare it otherwise.
  page = read_page(db, columns, false, {});
  const nlohmann::ordered_json bare = page.rows[0].row;
  for (const char* key : {"team", "peakCa", "leftFoot", "rightFoot"})
    EXPECT_TRUE(bare[key].is_null()) << key;
}

// The plain flat texts are read without the JSON parser; every text must
// give what the full readers give.
TEST(PageRows, FlatTextsReadAsTheFullReadersReadThem) {
  // Goes from plain objects through signs, exponents, leading zeros, long numbers, repeated and
  // escaped keys to nested, broken and empty texts. No result is written beside them, because the
  // expected values are worked out below.
  const std::vector<std::string> texts = {
      R"({"pace": 16, "flair": 12})",
      " {\"pace\":-3,\n\"flair\":0}\t",
      R"({"pace": -0})",
      R"({"pace": 16, "pace": 9})",
      R"({"pace": 1.5e1, "flair": 2})",
      R"({"pace": 16.0})",
      R"({"pace": 016})",
      R"({"pace": 12345678901234567})",
      R"({"pace": 123456789012345})",
      R"({"p\u0061ce": 7})",
      R"({"pace": 16,})",
      R"({"pace": 16} x)",
      "\xEF\xBB\xBF{\"pace\": 5}",
      R"({"pace": {"flair": 1}, "flair": 3})",
      R"({"pace": "16"})",
      R"({"pace": 16 "flair": 2})",
      "{\"pac\x01"
      "e\": 4, \"flair\": 1}",
      "[1, 2]",
      "{}",
      "",
  };
  SnapshotFixture fixture(":memory:");
  // The uids count from 1 in the order of the texts, so row i of the page belongs to texts[i],
  // past uid 9 as well.
  for (size_t i = 0; i < texts.size(); ++i)
    fixture.player(Row{{"uid", std::to_string(i + 1)}, {"attributes_json", texts[i]}});
  Connection db = fixture.release();
  ASSERT_TRUE(interest::register_function(db, std::nullopt, std::nullopt).ok());
  RowColumns columns = plain_columns();
  columns.attributes = true;
  // Both keys are asked for in every text; a text that lacks one simply yields a smaller map.
  const std::vector<std::string> keys = {"pace", "flair"};
  Page page = read_page(db, columns, false, keys);
  ASSERT_EQ(page.rows.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // The expected map comes from roles::json_numbers on the same text. The test therefore pins
    // that the page row agrees with that reader, not what a single odd text should give.
    std::map<std::string, double> expected;
    for (const auto& [key, value] : roles::json_numbers(texts[i]))
      if (key == "pace" || key == "flair") expected.emplace(key, value);
    EXPECT_EQ(page.rows[i].row.attributes, expected) << texts[i];
  }

  using Text = std::optional<std::string>;
  struct Case {
    Text ratings, shown;
  };
  // The natural positions are "DM DC" each time, so "DC DM" means that no rating moved anything.
  // In the repeated-name case dc ends at 1 and dm wins with 18. 18.5 is no integer, which leaves
  // dm with 2. The trailing comma spoils the whole text, and ratings below 0 do not count.
  const Case cases[] = {
      {R"({"dc": 18, "dm": 20})", "DM DC"},
      {R"({ "dc" : 20 , "dm" : 18 })", "DC DM"},
      // A repeated name: the last value counts, as in a parsed object.
      {R"({"dc": 20, "dm": 18, "dc": 1})", "DM DC"},
      {R"({"dc": 18.5, "dm": 2})", "DM DC"},
      {R"({"dc": 18, "dm": 20,})", "DC DM"},
      {R"({"dc": -20, "dm": -1})", "DC DM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(display_positions("DM DC", c.ratings), c.shown) << *c.ratings;
}

// One bad row is enough to fail the read, and no partial page comes back.
TEST(PageRows, ANullRequiredColumnOrAWrongTypeFailsThePage) {
  // In turn a NULL uid, a fraction as age, a blob as name and a NULL ban_count. Each harms player
  // 2 only.
  for (const char* fault : {"UPDATE players SET uid = NULL WHERE uid = '2'",
                            "UPDATE players SET age = 23.5 WHERE uid = '2'",
                            "UPDATE players SET name = x'41' WHERE uid = '2'",
                            "UPDATE players SET ban_count = NULL WHERE uid = '2'"}) {
    // A new snapshot for each fault, so that the damage of one round cannot cause the error of the
    // next.
    SnapshotFixture fixture(":memory:");
    fixture.player(Row{{"uid", "1"}}).player(Row{{"uid", "2"}});
    Connection db = fixture.release();
    ASSERT_TRUE(interest::register_function(db, std::nullopt, std::nullopt).ok());
    // ban_count is NOT NULL in the schema; a copy without the constraint stands in.
    if (std::string_view(fault).find("ban_count") != std::string_view::npos)
      db.exec(
          "ALTER TABLE players RENAME COLUMN ban_count TO ban_count_old; ALTER TABLE players ADD "
          "COLUMN ban_count INTEGER; UPDATE players SET ban_count = ban_count_old");
    // Has to run after the column was rebuilt, or the NOT NULL constraint would reject the
    // ban_count fault before any row is read.
    db.exec(fault);
    EXPECT_THROW(read_page(db, plain_columns(), false, {}), qv::sqlite::SqliteError) << fault;
  }
}

}  // namespace
}  // namespace qv::host::query
