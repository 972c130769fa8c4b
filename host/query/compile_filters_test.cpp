// The filter compilation on a small fixture snapshot: per case the golden
// condition and values, and the players the condition selects when run;
// the refusals with their codes, in step order; the flags and the plan hint.
#include "host/query/compile_filters.hpp"
#include "host/query/compiled_test_support.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/query/building_blocks.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/stats/stat_defs.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using test_support::bind_params;
using test_support::params_text;

using qv::testing::Row;
using qv::testing::SnapshotFixture;

constexpr std::string_view FEE = FEE_VALUE_SQL;
// The text of the branch without kept names, on a snapshot that has the name index. The line break
// and the blanks after it belong to the text, because the comparison is exact.
const std::string NAME_SQL =
    "rowid IN (SELECT rowid FROM players INDEXED BY players_name_key WHERE name_key LIKE ? ESCAPE "
    "'\\'\n        UNION SELECT rowid FROM players WHERE club_uid IN (SELECT value FROM "
    "json_each(?)))";

// A role of the test's own, so the conditions do not follow the role table.
constexpr std::string_view TEST_ROLE_POSITIONS[] = {"dm", "mc"};
// Lives at file level because the fake lookup hands out its address.
const roles::Role TEST_ROLE{
    "TestRole", "Test role", roles::Phase::inPossession, "Midfield", TEST_ROLE_POSITIONS, {}, {}};

// Only the role lookup and the role score are replaced. The other sources keep their defaults, so
// the club eleven and top performer queries are the real ones, and with the kept flags off and no
// kept names the conditions read the snapshot's columns.
FilterSources fake_sources() {
  FilterSources sources;
  sources.role_by_id = [](std::string_view id) -> const roles::Role* {
    // Any other id gives a null pointer, which the compilation turns into "Unknown role".
    return id == "TestRole" ? &TEST_ROLE : nullptr;
  };
  // Half the ability makes scores easy to follow: player 1002 with ca 120 scores 60 and passes a
  // minimum of 55.
  sources.role_score_sql = [](const roles::Role&) { return std::string("(ca / 2.0)"); };
  return sources;
}

// The uids the condition selects, in uid order, joined with blanks.
std::string run(qv::sqlite::Connection& db, const Compiled& compiled) {
  // Running the condition shows that SQLite accepts it and that the values meet the right markers,
  // which comparing text cannot. The cast sorts uids as numbers, so 1006 comes before 2002000001.
  qv::sqlite::Statement stmt = db.prepare(fmt::format(
      "SELECT uid FROM players WHERE {} ORDER BY CAST(uid AS INTEGER)", compiled.where_sql));
  bind_params(stmt, compiled.params);
  std::string uids;
  while (stmt.step()) uids += (uids.empty() ? "" : " ") + stmt.column_text(0);
  // An empty string means that nobody was selected.
  return uids;
}

// Goes through the JSON reader, so its defaults apply: an empty object searches for men, and a
// target's own players are left out unless the filters say otherwise.
PlayerFilters filters(std::string_view json) {
  Read<PlayerFilters> read = read_player_filters(Json::parse(json));
  // GoogleTest evaluates the streamed message only on failure, so error() is not asked of a good
  // read. The test then goes on with default filters and does not read an empty result.
  EXPECT_TRUE(read) << json << ": " << read.error().text;
  return read ? *read : PlayerFilters{};
}

// Only the uid is set, which is all that compile_filters itself reads of a target.
interest::Target target_club(std::string uid) {
  interest::Target t;
  t.uid = std::move(uid);
  return t;
}

// GoogleTest builds a new fixture object for each test, so each starts from its own in-memory
// snapshot. The seven players are set apart so that a filter which selects too much or too little
// shows in the list of uids.
class CompileFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clubs 10 and 20 have a nation and club 30 has none; the release clause test relies on nation
    // 2 of club 20. The text "SOUTHPORT" matches no player's name, only club 20, so it tests the
    // search by club.
    fx.club({{"uid", "10"}, {"name", "Northbridge United"}, {"nation_id", int64_t{1}}})
        .club({{"uid", "20"}, {"name", "Southport Rovers"}, {"nation_id", int64_t{2}}})
        .club({{"uid", "30"}, {"name", "Eastwick"}});
    // The name holds both LIKE wildcards. Left unescaped, "jo_n%" would also match John Smith,
    // player 1002, so this pair shows that the escapes work. He is also the only player with a
    // release fee and the one with the best ambition, 18.
    fx.player({{"uid", "1001"},
               {"name", "Jo_n% Smith"},
               {"age", int64_t{20}},
               {"ca", int64_t{90}},
               {"pa", int64_t{130}},
               {"club_uid", "10"},
               {"value", int64_t{1000000}},
               {"value_state", "ok"},
               {"nation", "England"},
               {"pos_stc", int64_t{18}},
               {"pos_dm", int64_t{5}},
               {"attributes_json", R"({"finishing": 15, "pace": 12})"},
               {"personality_json", R"({"ambition": 18})"},
               {"left_foot", int64_t{10}},
               {"right_foot", int64_t{18}},
               {"contract_end", "2026-02-20"},
               {"personality_label", "Driven"},
               {"release_fee", int64_t{5000000}},
               {"outlook_ca24", int64_t{150}},
               {"team_label", "First"}});
    // Several values sit right on a limit: the contract ends on the last day of the window tested
    // from 2026-01-31, the weaker foot is exactly 15, and pos_mc is exactly 15. His fee is
    // unknown, so he passes a maximum but not a positive minimum.
    fx.player({{"uid", "1002"},
               {"name", "John Smith"},
               {"age", int64_t{30}},
               {"ca", int64_t{120}},
               {"pa", int64_t{125}},
               {"club_uid", "20"},
               {"value_state", "unknown"},
               {"nation", "France"},
               {"pos_dm", int64_t{16}},
               {"pos_mc", int64_t{15}},
               {"attributes_json", R"({"finishing": 8, "pace": 16})"},
               {"personality_json", R"({"ambition": 5})"},
               {"left_foot", int64_t{15}},
               {"right_foot", int64_t{16}},
               {"contract_end", "2026-02-28"},
               {"injury_until", "2026-03-01"},
               {"transfer_listed", int64_t{1}},
               {"outlook_ca24", int64_t{121}},
               {"team_label", "Reserves"}});
    // The only woman, so she is missing from each case that leaves the gender out. Her ability of
    // 100 is the single match for the range 100 to 100.
    fx.player({{"uid", "1003"},
               {"name", "Joana Silva"},
               {"gender", "Female"},
               {"age", int64_t{19}},
               {"ca", int64_t{100}},
               {"pa", int64_t{160}},
               {"club_uid", "10"},
               {"value", int64_t{200000}},
               {"value_state", "ok"},
               {"nation", "Brazil"},
               {"pos_amc", int64_t{17}},
               {"attributes_json", R"({"finishing": 12})"},
               {"personality_json", R"({"ambition": 7})"},
               {"left_foot", int64_t{17}},
               {"right_foot", int64_t{15}},
               {"ban_count", int64_t{2}},
               {"loan_listed", int64_t{1}},
               {"outlook_ca24", int64_t{170}}});
    // A free agent whose contract_end lies inside the tested window, which shows that club_state
    // keeps him out of it. With no club_uid he also checks that leaving out a target's players
    // does not drop players whose club is NULL.
    fx.player({{"uid", "1004"},
               {"name", "Ivan Petrov"},
               {"age", int64_t{25}},
               {"ca", int64_t{80}},
               {"pa", int64_t{85}},
               {"club_state", "no_registration"},
               {"value", int64_t{300000}},
               {"value_state", "ok"},
               {"nation", "Russia"},
               {"pos_dc", int64_t{16}},
               {"attributes_json", R"({"pace": 9})"},
               {"contract_end", "2026-02-10"}});
    // On loan from club 10 to club 20. With club 10 as the target he is kept or left out depending
    // on includeTargetLoanedOut, and he is the whole answer when only loaned-out players of club
    // 10 are asked for. His value of 6000000 lies above the tested maximum of 5000000.
    fx.player({{"uid", "1005"},
               {"name", "Marco Rossi"},
               {"age", int64_t{22}},
               {"ca", int64_t{110}},
               {"pa", int64_t{140}},
               {"club_uid", "20"},
               {"on_loan", int64_t{1}},
               {"loan_parent_uid", "10"},
               {"value", int64_t{6000000}},
               {"value_state", "ok"},
               {"nation", "Italy"},
               {"pos_ml", int64_t{15}},
               {"attributes_json", "{}"}});
    // On loan at club 10 from club 30: left out when club 10 is the target, and part of its squad
    // only when loaned-in players are asked for.
    fx.player({{"uid", "1006"},
               {"name", "Tom Baker"},
               {"age", int64_t{24}},
               {"ca", int64_t{105}},
               {"pa", int64_t{110}},
               {"club_uid", "10"},
               {"on_loan", int64_t{1}},
               {"loan_parent_uid", "30"},
               {"value", int64_t{2000000}},
               {"value_state", "ok"},
               {"nation", "England"},
               {"attributes_json", "{}"}});
    // The uid lies one above REGEN_UID_MIN, so this player alone is a regen. The pa of 150 is
    // exactly the minimum of the wonderkid case.
    fx.player({{"uid", "2002000001"},
               {"name", "Lee Young"},
               {"age", int64_t{16}},
               {"ca", int64_t{60}},
               {"pa", int64_t{150}},
               {"club_uid", "30"},
               {"value", int64_t{50000}},
               {"value_state", "ok"},
               {"nation", "England"},
               {"attributes_json", "{}"}});
    // Goals per 90: 0.5, 0.2, a partial season, and a season below the floor.
    fx.player_stats({{"uid", "1001"},
                     {"minutes", int64_t{900}},
                     {"starts", int64_t{10}},
                     {"apps", int64_t{10}},
                     {"goals", int64_t{5}}});
    fx.player_stats({{"uid", "1002"},
                     {"minutes", int64_t{900}},
                     {"starts", int64_t{10}},
                     {"apps", int64_t{10}},
                     {"goals", int64_t{2}}});
    // Three goals in 150 minutes are 1.8 per 90. That would pass a minimum of 0.4, so her absence
    // from the result shows that partial seasons are left out.
    fx.player_stats({{"uid", "1003"},
                     {"minutes", int64_t{150}},
                     {"starts", int64_t{5}},
                     {"apps", int64_t{5}},
                     {"goals", int64_t{3}}});
    // Two goals in 60 minutes are 3.0 per 90, again above the tested minimum, so only the floor on
    // minutes keeps this row out.
    fx.player_stats({{"uid", "1006"},
                     {"minutes", int64_t{60}},
                     {"starts", int64_t{1}},
                     {"apps", int64_t{1}},
                     {"goals", int64_t{2}}});
    // The golden name condition names players_name_key in INDEXED BY, so the indexes must exist
    // before a test compiles its filters.
    fx.interest("1002", "10").shortlist("1004").indexes().commit();
    // The change for 1001 is 90 - 80 = 10 and for 1002 it is 120 - 118 = 2, so a minimum of 5
    // leaves 1001 alone. The others have no baseline row; their change is NULL and fails any
    // minimum.
    fx.db().exec(
        "CREATE TEMP TABLE ca_base (uid TEXT PRIMARY KEY, ca INTEGER);"
        "INSERT INTO temp.ca_base VALUES ('1001', 80), ('1002', 118);");
  }

  // The shared way into the compilation. It returns the Result untouched, so the same helper
  // serves conditions and refusals. By default there is no target, a game date is known and the
  // career's sets are empty.
  Result<Compiled> compile(std::string_view json, std::optional<std::string> target = {},
                           std::optional<std::string_view> game_date = "2026-07-15",
                           const userdata::UserSets& sets = userdata::UserSets::empty()) {
    std::optional<interest::Target> t;
    if (target) t = target_club(*target);
    return compile_filters(fx.db(), filters(json), game_date, t, sets, fake_sources());
  }

  SnapshotFixture fx{":memory:"};
};

// One search with what it must give. The last two members have defaults, so a row names a target
// or a date only where the case depends on it.
struct Golden {
  std::string filters;
  std::string where;  // empty: not compared
  // The values as the JSON text that params_text writes, so the order and the type show: 55.0 is a
  // real number and 120 an integer.
  std::string params;
  // Written as run() returns them: in number order with one blank between.
  std::string uids;
  std::optional<std::string> target = {};
  std::optional<std::string> game_date = "2026-07-15";
};

// Each case is checked three times: the text, the values, and the players found. The last catches
// values bound in the wrong order, which a look at the text alone would miss.
TEST_F(CompileFilters, GoldenConditionsAndTheirPlayers) {
  // Long fragments are taken from the constants the compilation uses, so these expectations fix
  // the shape around a fragment and not its wording.
  const std::string fee_between = fmt::format("{0} >= ? AND {0} <= ?", FEE);
  const std::string unknown_or_below = fmt::format("({0} IS NULL OR {0} <= ?)", FEE);
  // The same club fills four markers, which is why the values of that case list "10" four times.
  const std::string exclude_target =
      "NOT ((club_uid IS NOT NULL AND club_uid = ?) OR (loan_parent_uid IS NOT NULL AND "
      "loan_parent_uid = ?) AND NOT (loan_parent_uid = ? AND on_loan = 1 AND (club_uid IS NULL "
      "OR club_uid <> ?)))";
  // The per-season value comes from the statistic's own definition. The four markers explain
  // values such as 0.4, 0.4, null, null for a minimum alone.
  const std::string goals_range = fmt::format(
      "uid IN (SELECT a.uid FROM player_stats a WHERE a.minutes >= {0} AND NOT {1} AND "
      "(? IS NULL OR {2} >= ?) AND (? IS NULL OR {2} <= ?))",
      STATS_FLOOR_SQL, stats::partial_sql("a"), stats::sql_value(*stats::stat("goals"), "a"));
  // Two rows traced. With caMin 100, ageMax 25 and position ML, the men 1005 and 1006 meet age and
  // ability, and only 1005 has pos_ml at 15. With finishing at least 12 and ambition at most 10,
  // player 1001 fails on ambition 18 and 1002 on finishing 8, which leaves 1003 with 12 and 7;
  // "vision" has no bounds and adds nothing.
  const Golden cases[] = {
      {R"({})", "gender = ?", R"(["Male"])", "1001 1002 1004 1005 1006 2002000001"},
      {R"({"gender": "All"})", "1", "[]", "1001 1002 1003 1004 1005 1006 2002000001"},
      {R"({"gender": "All", "text": " \t\u3000"})", "1", "[]",
       "1001 1002 1003 1004 1005 1006 2002000001"},
      // Wildcards of the text match only themselves: John is not found.
      {R"({"gender": "All", "text": " Jo_n% "})", NAME_SQL, R"(["%jo\\_n\\%%","[]"])", "1001"},
      // A club's name finds its players.
      {R"({"gender": "All", "text": "SOUTHPORT"})", NAME_SQL, R"(["%southport%","[\"20\"]"])",
       "1002 1005"},
      {R"({"gender": "Female", "text": "jo"})", "+gender = ? AND " + NAME_SQL,
       R"(["Female","%jo%","[]"])", "1003"},
      {R"({"gender": "All", "outlookMin": 150})", "outlook_ca24 >= ?", "[150]", "1001 1003"},
      {R"({"caMin": 100, "caMax": 100, "gender": "All"})", "ca >= ? AND ca <= ?", "[100,100]",
       "1003"},
      // Under the plan hint the age and position columns carry the plus.
      {R"({"caMin": 100, "ageMax": 25, "positions": ["ML"]})",
       "gender = ? AND +age <= ? AND ca >= ? AND (+pos_ml >= 15)", R"(["Male",25,100])", "1005"},
      // Beside a nation or a position the age carries it too.
      {R"({"ageMin": 22, "ageMax": 30, "nations": ["France"], "positions": ["MC"]})",
       "gender = ? AND +age >= ? AND +age <= ? AND nation IN (?) AND (pos_mc >= 15)",
       R"(["Male",22,30,"France"])", "1002"},
      {R"({"caMin": 99, "ageMax": 25})", "gender = ? AND age <= ? AND ca >= ?", R"(["Male",25,99])",
       "1005 1006"},
      {R"({"gender": "All", "feeKnownOnly": true})", fmt::format("{} IS NOT NULL", FEE), "[]",
       "1001 1003 1004 1005 1006 2002000001"},
      // Unknown fees pass a maximum alone; a free agent's fee is 0.
      {R"({"gender": "All", "feeMax": 5000000})", unknown_or_below, "[5000000]",
       "1001 1002 1003 1004 1006 2002000001"},
      {R"({"gender": "All", "feeMin": 0, "feeMax": 100000})", unknown_or_below, "[100000]",
       "1002 1004 2002000001"},
      {R"({"gender": "All", "feeMin": 1, "feeMax": 5000000})", fee_between, "[1,5000000]",
       "1001 1003 1006 2002000001"},
      {R"({"gender": "All", "freeAgentsOnly": true})", "club_state = 'no_registration'", "[]",
       "1004"},
      {R"({"gender": "All", "regens": "only"})", "CAST(uid AS INTEGER) >= 2002000000", "[]",
       "2002000001"},
      {R"({"gender": "All", "regens": "exclude", "caMin": 105})",
       "ca >= ? AND CAST(uid AS INTEGER) < 2002000000", "[105]", "1002 1005 1006"},
      {R"({"gender": "All", "wonderkids": {"maxAge": 21, "minPa": 150}})", "+age <= ? AND pa >= ?",
       "[21,150]", "1003 2002000001"},
      {R"({"gender": "All", "attributes": [{"key": "finishing", "min": 12},
                                           {"key": "ambition", "max": 10}, {"key": "vision"}]})",
       "json_extract(attributes_json, '$.finishing') >= ? AND "
       "json_extract(personality_json, '$.ambition') <= ?",
       "[12,10]", "1003"},
      {R"({"gender": "All", "attributes": [{"key": "pace", "min": 0, "max": 20}]})",
       "json_extract(attributes_json, '$.pace') >= ? AND json_extract(attributes_json, '$.pace') "
       "<= ?",
       "[0,20]", "1001 1002 1004"},
      {R"({"caChange": {"months": 12}})", "gender = ?", R"(["Male"])",
       "1001 1002 1004 1005 1006 2002000001"},
      {R"({"gender": "All", "caChange": {"months": 12, "min": 5}})", ca_change_at_least_sql(),
       "[5]", "1001"},
      // Role positions always at 15, whatever the positions filter asks, and
      // always with the plus that tells them from that filter's.
      {R"({"gender": "All", "role": {"id": "TestRole"}, "positionMinRating": 20})",
       "(+pos_dm >= 15 OR +pos_mc >= 15)", "[]", "1002"},
      {R"({"gender": "All", "role": {"id": "TestRole", "minScore": 55}, "paMin": 120})",
       "pa >= ? AND (+pos_dm >= 15 OR +pos_mc >= 15) AND (ca / 2.0) >= ?", "[120,55.0]", "1002"},
      {R"({"gender": "All", "statRanges": [{"key": "goals", "min": 0.4}, {"key": "xa"}]})",
       goals_range, "[0.4,0.4,null,null]", "1001"},
      {R"({"gender": "All", "statRanges": [{"key": "goals", "max": 0.3}]})", goals_range,
       "[null,null,0.3,0.3]", "1002"},
      {R"({"gender": "All", "availability": "fit", "caMin": 110})",
       "ca >= ? AND +injury_until IS NULL", "[110]", "1005"},
      {R"({"availability": "injured"})", "+gender = ? AND injury_until IS NOT NULL", R"(["Male"])",
       "1002"},
      {R"({"gender": "All", "availability": "suspended"})", "ban_count > 0", "[]", "1003"},
      // Without a target the general clause counts, and gender's index is kept out.
      {R"({"hasRelease": true})", "+gender = ? AND release_fee >= 0", R"(["Male"])", "1001"},
      {R"({"gender": "All", "foot": "left"})", "left_foot >= right_foot", "[]", "1003"},
      {R"({"gender": "All", "foot": "right"})", "right_foot >= left_foot", "[]", "1001 1002"},
      {R"({"gender": "All", "foot": "both"})", "min(left_foot, right_foot) >= 15", "[]",
       "1002 1003"},
      {R"({"personality": "Driven"})", "+gender = ? AND personality_label = ?",
       R"(["Male","Driven"])", "1001"},
      {R"({"personality": ""})", "gender = ?", R"(["Male"])",
       "1001 1002 1004 1005 1006 2002000001"},
      {R"({"gender": "All", "transferListed": true, "loanListed": true})",
       "(transfer_listed = 1 OR loan_listed = 1)", "[]", "1002 1003"},
      {R"({"gender": "All", "loanListed": true})", "loan_listed = 1", "[]", "1003"},
      {R"({"gender": "All", "nations": ["England", "Italy"]})", "nation IN (?, ?)",
       R"(["England","Italy"])", "1001 1005 1006 2002000001"},
      // The window from the last day of January ends on the last of February.
      {R"({"expiringWithinMonths": 1})",
       "+gender = ? AND (contract_end IS NOT NULL AND contract_end >= ? AND contract_end <= ? AND "
       "club_state <> 'no_registration')",
       R"(["Male","2026-01-31","2026-02-28"])", "1001 1002", std::nullopt, "2026-01-31"},
      {R"({"gender": "All", "positions": [" ST ", "dmc\t"]})", "(pos_stc >= 15 OR pos_dm >= 15)",
       "[]", "1001 1002"},
      {R"({"gender": "All", "positions": ["dm"], "positionMinRating": 16})", "(pos_dm >= 16)", "[]",
       "1002"},
      // Without a target the target flags add nothing.
      {R"({"gender": "All", "excludeTargetPlayers": true})", "1", "[]",
       "1001 1002 1003 1004 1005 1006 2002000001"},
      // The target's own players left out, those on loan elsewhere kept.
      {R"({"gender": "All"})", exclude_target, R"(["10","10","10","10"])",
       "1002 1004 1005 2002000001", "10"},
      {R"({"gender": "All", "includeTargetLoanedOut": false})",
       "NOT ((club_uid IS NOT NULL AND club_uid = ?) OR (loan_parent_uid IS NOT NULL AND "
       "loan_parent_uid = ?))",
       R"(["10","10"])", "1002 1004 2002000001", "10"},
      {R"({"gender": "All", "excludeTargetPlayers": false, "fmInterestOnly": true})",
       "uid IN (SELECT player_uid FROM fm_interest WHERE club_uid = ?)", R"(["10"])", "1002", "10"},
      {R"({"gender": "All", "inFmShortlist": true})",
       "uid IN (SELECT player_uid FROM fm_shortlist)", "[]", "1004"},
      {R"({"squad": {"clubUid": "10", "own": false, "loanedIn": false, "loanedOut": false}})",
       "gender = ? AND 0", R"(["Male"])", ""},
      {R"({"gender": "All", "squad": {"clubUid": "10", "own": true, "loanedIn": true,
                                      "loanedOut": false}})",
       "((club_uid = ? AND coalesce(on_loan, 0) = 0) OR (club_uid = ? AND on_loan = 1))",
       R"(["10","10"])", "1001 1003 1006"},
      {R"({"gender": "All", "squad": ["10", false, false, true]})",
       "((loan_parent_uid = ? AND on_loan = 1))", R"(["10"])", "1005"},
      {R"({"gender": "All", "squad": ["10", true, false, false, "First"]})",
       "((club_uid = ? AND coalesce(on_loan, 0) = 0)) AND team_label = ?", R"(["10","First"])",
       "1001"},
  };
  for (const Golden& c : cases) {
    // Adds the filters to each failure message in this round of the loop, since the checks below
    // do not name the case.
    SCOPED_TRACE(c.filters);
    Result<Compiled> compiled = compile(c.filters, c.target, c.game_date);
    // An ASSERT, because the lines below read the compiled result; a refusal here ends the whole
    // test and skips the cases after it.
    ASSERT_TRUE(compiled) << compiled.error().text();
    if (!c.where.empty()) {
      EXPECT_EQ(compiled->where_sql, c.where);
    }
    EXPECT_EQ(params_text(compiled->params), c.params);
    EXPECT_EQ(run(fx.db(), *compiled), c.uids);
  }
}

// The thresholds are tested from both sides, 100 and 99 for ability, 120 and 119 for potential, so
// a change from "at least" to "above" would fail.
TEST_F(CompileFilters, FlagsAndThePlanHint) {
  // The last rows separate a bound that is absent from one that is zero: a role alone is not
  // costly, a role with minScore 0 is. A CA change is costly with no minimum at all.
  const struct {
    std::string filters;
    bool ca, pa, costly;
  } cases[] = {
      {R"({})", false, false, false},
      {R"({"caMin": 100})", true, false, false},
      {R"({"caMin": 99})", false, false, false},
      {R"({"paMin": 120})", false, true, false},
      {R"({"paMin": 119})", false, false, false},
      {R"({"wonderkids": {"maxAge": 21, "minPa": 120}})", false, true, false},
      {R"({"wonderkids": {"maxAge": 21, "minPa": 119}})", false, false, false},
      {R"({"caChange": {"months": 3}})", false, false, true},
      {R"({"role": {"id": "TestRole"}})", false, false, false},
      {R"({"role": {"id": "TestRole", "minScore": 0}})", false, false, true},
  };
  // Only the flags are read here; the conditions are not run.
  for (const auto& c : cases) {
    Result<Compiled> compiled = compile(c.filters);
    ASSERT_TRUE(compiled) << c.filters << ": " << compiled.error().text();
    EXPECT_EQ(compiled->ca_selective, c.ca) << c.filters;
    EXPECT_EQ(compiled->pa_selective, c.pa) << c.filters;
    EXPECT_EQ(compiled->costly_filters, c.costly) << c.filters;
  }
  // The interest filter is costly too (vm_interest is not run here).
  Result<Compiled> interest =
      compile(R"({"interest": {"mode": "both", "level": "possible"}})", "10");
  ASSERT_TRUE(interest) << interest.error().text();
  EXPECT_TRUE(interest->costly_filters);
  // Giving a target brings in the condition that leaves out its own players, since the filters do
  // not switch it off, and its step comes before the interest step. Level "possible" becomes ">
  // -2", and mode "both" joins the transfer and loan parts with OR.
  EXPECT_EQ(interest->where_sql,
            fmt::format("gender = ? AND {0} AND (vm_interest('t', {1}) > -2 OR (vm_interest('l', "
                        "{1}) > -2 AND coalesce(loan_unavailable, 0) = 0))",
                        "NOT ((club_uid IS NOT NULL AND club_uid = ?) OR (loan_parent_uid IS NOT "
                        "NULL AND loan_parent_uid = ?) AND NOT (loan_parent_uid = ? AND on_loan = "
                        "1 AND (club_uid IS NULL OR club_uid <> ?)))",
                        INTEREST_INPUTS_SQL));
  // The interest is given here as an array, mode first and then level. Switching off
  // excludeTargetPlayers leaves the interest condition standing alone.
  interest = compile(
      R"({"gender": "All", "excludeTargetPlayers": false, "interest": ["loan", "likely"]})", "10");
  ASSERT_TRUE(interest) << interest.error().text();
  // Level "likely" becomes ">= 2", and the loan mode keeps its extra test on loan_unavailable.
  EXPECT_EQ(interest->where_sql,
            fmt::format("(vm_interest('l', {}) >= 2 AND coalesce(loan_unavailable, 0) = 0)",
                        INTEREST_INPUTS_SQL));
}

// A search that must be refused, with the code and the exact message. A row sets the date to
// nothing, or to an unreadable one, when the refusal depends on it.
struct Refused {
  std::string filters;
  std::string_view code;
  std::string message;
  std::optional<std::string> game_date = "2026-07-15";
};

// Both code and message are compared, because the code alone would not show which step refused.
TEST_F(CompileFilters, RefusalsInStepOrder) {
  // Builds a JSON array of equal elements, used to go one past a limit: 61 attribute ranges where
  // 60 are allowed, 35 statistics for 34, and 301 nations for 300.
  auto many = [](std::string_view element, size_t count) {
    std::string out = "[";
    for (size_t i = 0; i < count; ++i) out += (i ? ", " : "") + std::string(element);
    return out + "]";
  };
  const std::string_view Q = codes::INVALID_QUERY;
  // Some rows hold two faults on purpose: -1 to -5 is negative and also reversed, and the negative
  // minimum is reported. "Finishing" shows that attribute keys must match in case, unlike
  // positions. The 35 statistic ranges are each valid, so only their number can be the reason. The
  // xiFit row gets its message from the real club query, as the fakes do not replace it.
  const Refused cases[] = {
      {R"({"outlookMin": 0})", Q, "CA at 24 must be 1 to 200"},
      {R"({"outlookMin": 201})", Q, "CA at 24 must be 1 to 200"},
      {R"({"ageMin": 30, "ageMax": 20})", Q, "age minimum is above its maximum"},
      {R"({"ageMin": 30, "ageMax": 20, "caMin": 150})", Q, "age minimum is above its maximum"},
      {R"({"paMin": 150, "paMax": 140})", Q, "pa minimum is above its maximum"},
      {R"({"feeMin": -1})", Q, "Fee minimum cannot be negative"},
      {R"({"feeMin": -1, "feeMax": -5})", Q, "Fee minimum cannot be negative"},
      {R"({"feeMin": 5, "feeMax": 4})", Q, "Fee minimum is above its maximum"},
      {R"({"wonderkids": {"maxAge": 13, "minPa": 150}})", Q,
       "Wonderkid age must be 14 to 30 and PA 1 to 200"},
      {R"({"wonderkids": {"maxAge": 31, "minPa": 150}})", Q,
       "Wonderkid age must be 14 to 30 and PA 1 to 200"},
      {R"({"wonderkids": {"maxAge": 21, "minPa": 0}})", Q,
       "Wonderkid age must be 14 to 30 and PA 1 to 200"},
      {R"({"wonderkids": {"maxAge": 21, "minPa": 201}})", Q,
       "Wonderkid age must be 14 to 30 and PA 1 to 200"},
      // The count is tested before any key is looked up.
      {fmt::format(R"({{"attributes": {}}})", many(R"({"key": "Nope"})", 61)), Q,
       "Too many attribute ranges"},
      {fmt::format(R"({{"attributes": {}}})", many(R"({"key": "Nope"})", 60)), Q,
       "Unknown attribute Nope"},
      {R"({"attributes": [{"key": "Finishing"}]})", Q, "Unknown attribute Finishing"},
      {R"({"attributes": [{"key": "pace", "max": 21}]})", Q, "Attribute limits must be 0 to 20"},
      {R"({"attributes": [{"key": "pace", "min": 12, "max": 10}]})", Q,
       "pace minimum is above its maximum"},
      {R"({"caChange": {"months": 0}})", Q, "The CA change window must be 1 to 60 months"},
      {R"({"caChange": {"months": 61}})", Q, "The CA change window must be 1 to 60 months"},
      {R"({"role": {"id": "Nope"}})", Q, "Unknown role Nope"},
      {R"({"role": {"id": "TestRole", "minScore": 100.5}})", Q, "Role score must be 0 to 100"},
      {R"({"role": {"id": "TestRole", "minScore": -0.5}})", Q, "Role score must be 0 to 100"},
      {R"({"statRanges": [{"key": "nope"}]})", Q, "Unknown stat nope"},
      {fmt::format(R"({{"statRanges": {}}})", many(R"({"key": "goals"})", 35)), Q,
       "Too many stat ranges"},
      {R"({"statRanges": [{"key": "goals", "min": 2, "max": 1}]})", Q,
       "Goals minimum is above its maximum"},
      {R"({"xiFit": {"clubUid": "10"}})", Q, "That club has no XI to compare with"},
      {fmt::format(R"({{"nations": {}}})", many(R"("England")", 301)), Q, "Too many nations"},
      // No game date is met before the months.
      {R"({"expiringWithinMonths": 0})", codes::INSUFFICIENT_DATA,
       "This save has no game date, so contract windows cannot be evaluated", std::nullopt},
      {R"({"expiringWithinMonths": 61})", Q, "Contract window must be 1 to 60 months"},
      {R"({"expiringWithinMonths": 0})", Q, "Contract window must be 1 to 60 months"},
      {R"({"expiringWithinMonths": 1})", codes::DATA, "Unreadable game date", "15/07/2026"},
      {R"({"positions": ["CF"]})", Q, "Unknown position CF"},
      {R"({"positions": ["dm"], "positionMinRating": 0})", Q,
       "Position rating threshold must be 1 to 20"},
      {R"({"positions": ["dm"], "positionMinRating": 21})", Q,
       "Position rating threshold must be 1 to 20"},
      {R"({"interest": {"mode": "transfer", "level": "likely"}})", Q,
       "Choose a club before filtering by interest"},
      {R"({"fmInterestOnly": true})", Q, "Choose a club before filtering by FM interest"},
      {R"({"shortlistId": "list-1"})", codes::NOT_FOUND,
       "That list is not available for this career"},
      {R"({"approach": [false, false, false, true]})", codes::INSUFFICIENT_DATA,
       "This save has no game date, so pre-contract windows cannot be worked out", std::nullopt},
      // Of two bad filters the earlier step's refusal wins.
      {R"({"positions": ["CF"], "feeMin": -1})", Q, "Fee minimum cannot be negative"},
      {R"({"ageMin": 30, "ageMax": 20, "outlookMin": 0})", Q, "CA at 24 must be 1 to 200"},
      {R"({"fmInterestOnly": true, "interest": ["loan", "likely"]})", Q,
       "Choose a club before filtering by interest"},
  };
  for (const Refused& c : cases) {
    // No case has a target, which is what the refusals of the two interest filters rest on.
    Result<Compiled> compiled = compile(c.filters, std::nullopt, c.game_date);
    // An ASSERT, because error() is read next. The filters are cut to 80 characters since the
    // generated lists run to hundreds of entries.
    ASSERT_FALSE(compiled) << c.filters.substr(0, 80);
    EXPECT_EQ(compiled.error().code(), c.code) << c.filters.substr(0, 80);
    EXPECT_EQ(compiled.error().text(), c.message) << c.filters.substr(0, 80);
  }
  // The edges that pass.
  for (const char* ok :
       {R"({"outlookMin": 1})", R"({"outlookMin": 200})",
        R"({"wonderkids": {"maxAge": 14, "minPa": 1}})",
        R"({"wonderkids": {"maxAge": 30, "minPa": 200}})", R"({"caChange": {"months": 1}})",
        R"({"caChange": {"months": 60}})", R"({"role": {"id": "TestRole", "minScore": 100}})",
        R"({"expiringWithinMonths": 60})", R"({"positions": ["gk"], "positionMinRating": 1})"})
    EXPECT_TRUE(compile(ok)) << ok;
}

// The id "list-1" matches nothing in the fixture: the compilation only needs the id to be present
// and takes the members from the sets. The refusal table covers the same filter with sets that
// hold no list.
TEST_F(CompileFilters, ListMembersFromTheCareersSets) {
  userdata::UserSets sets = userdata::UserSets::empty();
  // One JSON text with all the members, bound as a single value, so the condition stays the same
  // for a list of any length.
  sets.list_member_uids = R"(["1002","1004"])";
  Result<Compiled> compiled =
      compile(R"({"gender": "All", "shortlistId": "list-1"})", std::nullopt, "2026-07-15", sets);
  ASSERT_TRUE(compiled) << compiled.error().text();
  EXPECT_EQ(compiled->where_sql, "uid IN (SELECT value FROM json_each(?))");
  EXPECT_EQ(run(fx.db(), *compiled), "1002 1004");
}

// With a target whose club has a nation, the clause that buyer would pay
// counts and gender keeps its index.
TEST_F(CompileFilters, ReleaseClauseForTheTargetsNation) {
  // Without excludeTargetPlayers set to false, the condition for club 20's own players would
  // follow the release clause and player 1002 could not be judged on the clause alone.
  Result<Compiled> compiled =
      compile(R"({"hasRelease": true, "excludeTargetPlayers": false})", "20", "2026-07-15");
  ASSERT_TRUE(compiled) << compiled.error().text();
  // The 2 is club 20's nation_id from the fixture. The gender has no plus here, while the golden
  // case without a target has one.
  EXPECT_EQ(compiled->where_sql,
            fmt::format("gender = ? AND {} IS NOT NULL", release_sql(2, "2026-07-15")));
  // Player 1001 is the only one given a release fee.
  EXPECT_EQ(run(fx.db(), *compiled), "1001");
}

// The name index probe and the team column probe follow the snapshot.
// A search text whose LIKE pattern SQLite would refuse (a database error
// once the search runs) is refused first; it is the folded, escaped pattern
// that counts, not the text as typed.
TEST_F(CompileFilters, ASearchTextTooLongForItsPatternIsRefused) {
  // A negative new limit makes sqlite3_limit report the current value without changing it. Reading
  // it from the connection keeps the test right for a SQLite built with another limit.
  const size_t limit =
      static_cast<size_t>(sqlite3_limit(fx.db().handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
  // Writing the filters through Json escapes the text properly for the reader.
  auto compile_text = [&](const std::string& text) {
    return compile(Json{{"gender", "All"}, {"text", text}}.dump());
  };
  // Repeats a piece of several bytes, which the std::string count constructor cannot do as it
  // repeats a single char.
  auto repeated = [](std::string_view piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  // Each refused: one byte past the limit, escaping and the wildcards around it counted.
  for (const std::string& text :
       {std::string(limit - 1, 'a'), std::string(limit / 2, '%'), std::string(3 * limit, 'a')}) {
    // One letter less than the limit already fails, because the pattern puts a wildcard at both
    // ends: with a limit of 50, 49 letters make 51 bytes. Each percent sign takes two bytes once
    // escaped, so half the limit is enough.
    Result<Compiled> compiled = compile_text(text);
    // Prints the length and not the text, which can be very long.
    ASSERT_FALSE(compiled) << text.size();
    EXPECT_EQ(compiled.error().code(), codes::INVALID_QUERY);
    EXPECT_EQ(compiled.error().text(), "The search text is too long");
  }
  // Each at the limit, and searched: a full-width letter folds into one byte.
  for (const std::string& text :
       {"  " + std::string(limit - 2, 'a') + "  ", std::string((limit - 2) / 2, '%'),
        repeated("\uFF2D", limit - 2)}) {
    // With a limit of 50, 48 letters and two wildcards fill it exactly. The blanks around the
    // first text are trimmed before counting. The full-width letter takes three bytes as typed, so
    // that text is well past the limit until it is folded.
    Result<Compiled> compiled = compile_text(text);
    ASSERT_TRUE(compiled) << compiled.error().text();
    // Nobody matches, but running the statement shows that SQLite accepts a pattern of exactly
    // this length.
    EXPECT_EQ(run(fx.db(), *compiled), "");
  }
}

// Uses bare tables in place of the fixture, because the fixture has the index and the column whose
// absence is tested. The sources are the defaults, as neither filter here needs a fake.
TEST(CompileFiltersProbes, WithoutTheNameIndexOrTheTeamColumn) {
  qv::sqlite::Connection db(":memory:");
  // Both players belong to club 5, so the squad filter keeps both and only the name tells them
  // apart. The clubs table may stay empty but must exist, because the name step looks for matching
  // clubs too.
  db.exec(
      "CREATE TABLE players (uid TEXT, name_key TEXT, club_uid TEXT, on_loan INTEGER, gender "
      "TEXT);"
      "CREATE TABLE clubs (uid TEXT, name_key TEXT, short_name TEXT);"
      "INSERT INTO players VALUES ('1', 'ann', '5', 0, 'Male'), ('2', 'bob', '5', 0, 'Male');");
  // Filled in directly and not through the JSON reader, so the gender is set by hand to keep a
  // gender condition out of the text.
  PlayerFilters f;
  f.gender = Gender::All;
  f.text = "an";
  // The club, then own players, loaned in and loaned out, then the team: only the club's own
  // players, of the team "First".
  f.squad = SquadFilter{"5", true, false, false, "First"};
  Result<Compiled> compiled =
      compile_filters(db, f, std::nullopt, std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(compiled) << compiled.error().text();
  // The subquery has no INDEXED BY, and the team leaves no trace in the text although the filter
  // names one.
  EXPECT_EQ(compiled->where_sql,
            "rowid IN (SELECT rowid FROM players WHERE name_key LIKE ? ESCAPE '\\'\n"
            "        UNION SELECT rowid FROM players WHERE club_uid IN (SELECT value FROM "
            "json_each(?))) AND ((club_uid = ? AND coalesce(on_loan, 0) = 0))");
  // The second value is the empty list of clubs and "5" belongs to the squad. "First" is missing
  // because a skipped condition must not leave its value behind; a stray value would have no
  // marker to go to.
  EXPECT_EQ(params_text(compiled->params), R"(["%an%","[]","5"])");
  // "an" is found in "ann" and not in "bob".
  EXPECT_EQ(run(db, *compiled), "1");
}

}  // namespace
}  // namespace qv::host::query
