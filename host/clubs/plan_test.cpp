// The squad plan's six rules, its window, precedence and cover lines, and
// the order of its lists, on hand-made snapshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/clubs/plan.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::clubs {
namespace {

using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;
using Json = nlohmann::ordered_json;

// The default slot codes for tests that look only at the lists. "dc", "mc" and "stc" occur twice,
// as two slots of the same position.
const std::vector<std::string> FOUR_FOUR_TWO = {"gk", "dr", "dc", "dc",  "dl", "mr",
                                                "mc", "mc", "ml", "stc", "stc"};

// A snapshot at the game date 2027-08-15 (season end 2028-06-30) with the
// clubs c1 (the club) and c2, and `players`.
qv::sqlite::Connection snapshot(const std::vector<Row>& players,
                                std::string game_date = "2027-08-15") {
  // An in-memory SQLite database lives only as long as its connection, so the helper has to hand
  // over the connection itself; there is no file to open again.
  SnapshotFixture f(":memory:");
  f.meta("game_date", game_date);
  f.club({{"uid", "c1"}, {"name", "Club One"}});
  f.club({{"uid", "c2"}, {"name", "Club Two"}});
  // Rows go in by vector order. The test of equal CAs relies on this for the order in which p0 and
  // p3 come back.
  for (const Row& row : players) f.player(row);
  return f.release();
}

// Unwraps both layers of the result, the Result and the optional inside it. It uses EXPECT because
// gtest's ASSERT macros need a function that returns void.
SquadPlan plan_of(const std::vector<Row>& players,
                  const std::vector<std::string>& codes = FOUR_FOUR_TWO) {
  qv::sqlite::Connection db = snapshot(players);
  Result<std::optional<SquadPlan>> out = plan(db, "c1", codes);
  EXPECT_TRUE(out) << (out ? "" : out.error().text());
  EXPECT_TRUE(out && *out);
  // After a failure the caller gets an empty plan, so nothing is dereferenced that isn't there.
  // The EXPECTs above have already failed the test by then, even where the caller expects empty
  // lists.
  return out && *out ? **out : SquadPlan{};
}

// Takes the row by value and sets the club last, so a club given in the row would be overwritten.
Row at_club(Row row) {
  return row.set("club_uid", "c1").set("club_name", "Club One");
}

// Each row is planned alone, so a list can hold at most that one player. The dates probe the
// window from 2027-08-15 to 2028-06-30: a move or contract end on the game date is out, a contract
// or loan end on the season end is in. Retirement has no lower bound, as the 2026-01-01 case
// shows, but 2028-07-01 is too late.
TEST(SquadPlan, EachRuleWithItsReasonLine) {
  struct Case {
    const char* what;
    Row row;
    const char* list;  // "leaving", "arriving" or "" for neither
    // Compared only when a list is named; the cases for neither list leave it empty.
    const char* detail;
  };
  const Case cases[] = {
      {"transfer out",
       at_club({{"future_status", "joins"},
                {"future_club_uid", "c2"},
                {"future_club_name", "Club Two"},
                {"future_date", "2028-01-01"}}),
       "leaving", "Joins Club Two on 1 Jan 2028"},
      {"transfer out to a nameless club",
       at_club(
           {{"future_status", "joins"}, {"future_club_uid", "c9"}, {"future_date", "2028-01-01"}}),
       "leaving", "Joins another club on 1 Jan 2028"},
      {"a move dated on the game date",
       at_club(
           {{"future_status", "joins"}, {"future_club_uid", "c2"}, {"future_date", "2027-08-15"}}),
       "", ""},
      {"loan in ends",
       at_club({{"on_loan", 1},
                {"loan_parent_uid", "c2"},
                {"loan_parent_name", "Club Two"},
                {"loan_end", "2028-06-30"}}),
       "leaving", "Loan ends 30 Jun 2028, back to Club Two"},
      {"loan in ends, nameless parent",
       at_club({{"on_loan", 1}, {"loan_parent_uid", "c2"}, {"loan_end", "2028-05-31"}}), "leaving",
       "Loan ends 31 May 2028, back to his club"},
      {"a loanee's contract ends but not his loan",
       at_club({{"on_loan", 1},
                {"loan_parent_uid", "c2"},
                {"loan_end", "2029-06-30"},
                {"contract_end", "2028-06-30"}}),
       "", ""},
      {"a loanee from the club itself falls through to retirement",
       at_club({{"on_loan", 1},
                {"loan_parent_uid", "c1"},
                {"loan_end", "2028-01-01"},
                {"retiring_on", "2028-06-30"},
                {"retiring_announced", 1}}),
       "leaving", "Retiring 30 Jun 2028"},
      {"a loanee from the club itself is never listed for his contract",
       at_club({{"on_loan", 1},
                {"loan_parent_uid", "c1"},
                {"loan_end", "2028-01-01"},
                {"contract_end", "2028-01-01"}}),
       "", ""},
      {"retirement not announced", at_club({{"retiring_on", "2028-06-30"}}), "leaving",
       "Likely to retire"},
      {"retirement already past",
       at_club({{"retiring_on", "2026-01-01"}, {"retiring_announced", 1}}), "leaving",
       "Retiring 1 Jan 2026"},
      {"retirement after the season", at_club({{"retiring_on", "2028-07-01"}}), "", ""},
      {"contract ends on the season end", at_club({{"contract_end", "2028-06-30"}}), "leaving",
       "Contract ends 30 Jun 2028"},
      {"contract ends on the game date", at_club({{"contract_end", "2027-08-15"}}), "", ""},
      {"contract ends, renewal offered",
       at_club({{"contract_end", "2028-06-30"}, {"contract_offer_json", "{}"}}), "leaving",
       "Contract ends 30 Jun 2028, renewal offered"},
      {"back from loan",
       {{"club_uid", "c2"},
        {"club_name", "Club Two"},
        {"on_loan", 1},
        {"loan_parent_uid", "c1"},
        {"loan_end", "2028-05-31"}},
       "arriving",
       "Back from loan at Club Two, 31 May 2028"},
      {"back from loan after the season",
       {{"club_uid", "c2"}, {"on_loan", 1}, {"loan_parent_uid", "c1"}, {"loan_end", "2028-07-31"}},
       "",
       ""},
      {"transfer in",
       {{"club_uid", "c2"},
        {"club_name", "Club Two"},
        {"future_status", "joins"},
        {"future_club_uid", "c1"},
        {"future_date", "2028-01-01"}},
       "arriving",
       "Joins from Club Two on 1 Jan 2028"},
      {"a free agent joins",
       {{"future_status", "joins"}, {"future_club_uid", "c1"}, {"future_date", "2028-01-01"}},
       "arriving",
       "Joins from another club on 1 Jan 2028"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since every case fails at the same source lines.
    SCOPED_TRACE(c.what);
    const SquadPlan got = plan_of({c.row});
    const std::string list = c.list;
    // The sizes must be asserted before element 0 is read below. A mismatch ends the whole test,
    // so the cases after it don't run.
    ASSERT_EQ(got.leaving.size(), list == "leaving" ? 1u : 0u);
    ASSERT_EQ(got.arriving.size(), list == "arriving" ? 1u : 0u);
    if (!list.empty()) {
      EXPECT_EQ((list == "leaving" ? got.leaving : got.arriving)[0].detail, c.detail);
    }
  }
}

TEST(SquadPlan, AnAgreedMoveComesFirstAndListsThePlayerOnce) {
  // This row meets three rules at once: a move on 1 Feb 2028, and a retirement and a contract end
  // both on 30 Jun 2028. Only the move may give the reason, and the player may not appear a second
  // time for the others.
  const SquadPlan got = plan_of({at_club({{"future_status", "joins"},
                                          {"future_club_uid", "c2"},
                                          {"future_club_name", "Club Two"},
                                          {"future_date", "2028-02-01"},
                                          {"contract_end", "2028-06-30"},
                                          {"retiring_on", "2028-06-30"}})});
  ASSERT_EQ(got.leaving.size(), 1u);
  EXPECT_EQ(got.leaving[0].detail, "Joins Club Two on 1 Feb 2028");
  EXPECT_EQ(got.season_end, "2028-06-30");
}

TEST(SquadPlan, CoverLinesCountAccomplishedPlayersNowAndNext) {
  // The level that counts is 15, inclusive: "stays" has exactly 15 at dc, while "short" misses
  // with 14.9, and his stc is the text "15" and not a number. "bad" holds text that isn't JSON,
  // which must neither fail the plan nor count anywhere.
  const std::vector<Row> players = {
      at_club({{"uid", "stays"}, {"positions_json", R"({"dc": 15, "stc": 20})"}}),
      at_club({{"uid", "short"}, {"positions_json", R"({"dc": 14.9, "stc": "15"})"}}),
      at_club(
          {{"uid", "leaves"}, {"positions_json", R"({"dc": 18})"}, {"contract_end", "2028-06-30"}}),
      {{"uid", "out"},
       {"club_uid", "c2"},
       {"on_loan", 1},
       {"loan_parent_uid", "c1"},
       {"loan_end", "2029-01-01"},
       {"positions_json", R"({"dc": 20})"}},
      {{"uid", "returns"},
       {"club_uid", "c2"},
       {"on_loan", 1},
       {"loan_parent_uid", "c1"},
       {"loan_end", "2028-01-01"},
       {"positions_json", R"({"dc": 20, "amc": 16})"}},
      at_club({{"uid", "bad"}, {"positions_json", "not json"}}),
  };
  // "dc" is given twice and must come back as one line with two slots. The lines keep the order in
  // which the codes first appear.
  const SquadPlan got = plan_of(players, {"gk", "dc", "dc", "amc", "stc"});
  // The lines are gathered into one array so that a single comparison checks labels, slots, both
  // counts and the order.
  Json cover = Json::array();
  for (const CoverLine& line : got.cover)
    cover.push_back({line.position, line.slots, line.now, line.next});
  // DC now is "stays" and "leaves"; DC next is "stays" and "returns", since "leaves" is gone and
  // the loan of "out" runs to 2029. AMC goes from 0 to 1 through "returns" alone, and ST is
  // "stays" in both.
  EXPECT_EQ(cover, Json::parse(R"([["GK",1,0,0],["DC",2,2,2],["AMC",1,0,1],["ST",1,1,1]])"));
}

TEST(SquadPlan, ListsGoByCaWithoutCaLastAndEqualCasInQueryOrder) {
  std::vector<Row> players;
  // p0 and p3 tie at 120, and p1 has no CA at all. All four share one contract end, so they land
  // in the same list and the date can't decide their order.
  const std::vector<Cell> cas = {Cell(120), Cell(nullptr), Cell(150), Cell(120)};
  for (size_t i = 0; i < cas.size(); ++i)
    players.push_back(at_club(
        {{"uid", "p" + std::to_string(i)}, {"ca", cas[i]}, {"contract_end", "2028-06-30"}}));
  const SquadPlan got = plan_of(players);
  std::vector<std::string> order;
  for (const PlanPlayer& p : got.leaving) order.push_back(p.uid);
  // 150 comes first, then the two 120s as they were inserted, then the player without a CA.
  EXPECT_EQ(order, (std::vector<std::string>{"p2", "p0", "p3", "p1"}));
}

// Two outcomes that must stay apart: a missing date is a success that holds no plan, while a row
// that can't be read is an error. Both call plan() directly, because plan_of would report either
// one as a test failure.
TEST(SquadPlan, NoGameDateGivesNoPlanAndABadRowFails) {
  SnapshotFixture f(":memory:");
  f.db().exec("DELETE FROM meta WHERE key = 'game_date'");
  qv::sqlite::Connection db = f.release();
  Result<std::optional<SquadPlan>> none = plan(db, "c1", FOUR_FOUR_TWO);
  // This checks the Result, the next line the optional inside it.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // This snapshot has its game date, so the text in the numeric "ca" column is what makes the plan
  // fail.
  qv::sqlite::Connection bad = snapshot({at_club({{"ca", "high"}})});
  Result<std::optional<SquadPlan>> failed = plan(bad, "c1", FOUR_FOUR_TWO);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "DATABASE");
}

}  // namespace
}  // namespace qv::host::clubs
