/*
 * Runs fill_availability_columns over small hand-built inputs and compares single columns by name.
 * A Fixture owns the save, the run state, one player and a row; a test puts entries into the run's
 * maps or the player record, calls fill() and reads the result through at(). The row starts full
 * of a marker text, so a column that was not written fails its comparison instead of passing as
 * null. Inferred persons are the exception to this isolation: they are looked up without the run
 * state, so what infer_person notes outlasts the fixture.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/package.hpp"
#include "importer/readers/person_fallback.hpp"
#include "importer/rows/columns/columns.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::rows {
namespace {

using gamesave::ContractRecord;
using gamesave::PlayerRecord;
using gamesave::Suspension;
using json::Value;

constexpr int64_t UID = 4001;

// A row whose every value is left over from another player, so a column the
// group forgets to write shows up.
PlayerRow stale_row() {
  PlayerRow row;
  row.fill(Value("stale"));
  return row;
}

// Member order matters: run is built from save, so save has to stay declared before it. v keeps
// its defaults unless a test sets it.
struct Fixture {
  testing::FakeSave save;
  RunState run{save};
  PlayerRecord p;
  PlayerValues v;
  PlayerRow row = stale_row();

  Fixture() { p.uid = UID; }
  // Throws on an unknown name, so a misspelt column fails the test instead of comparing some other
  // value.
  const Value& at(std::string_view name) {
    for (size_t i = 0; i < PLAYER_COLUMNS.size(); ++i)
      if (PLAYER_COLUMNS[i] == name) return row[i];
    throw std::logic_error("no such column");
  }
  void fill() { fill_availability_columns(run, p, v, row); }
};

// Names are filed per player and then per date, and the fill looks them up by the return date
// alone. Here that date is 2027-09-01 in each case, so only the date the name is filed under
// varies.
TEST(AvailabilityColumnsTest, InjuryTakesItsNameOnlyFromTheReturnDate) {
  const Date back{2027, 9, 1};
  struct Case {
    const char* what;
    bool injured;
    std::optional<Date> milestone;
    // The date the name is filed under; nullopt files no name at all.
    std::optional<Date> name_date;
    Value want_milestone, want_until, want_name;
  };
  // In the third case the name sits under 2027-08-01, which equals the milestone but not the
  // return date, so the name stays null while both dates are filled. The first case holds a name
  // without an injury and must give three nulls.
  const std::vector<Case> cases = {
      {"not injured, names held", false, Date{2027, 8, 1}, back, {}, {}, {}},
      {"injured, named on return", true, Date{2027, 8, 1}, back, "2027-08-01", "2027-09-01",
       "Broken leg"},
      {"injured, named on another date",
       true,
       Date{2027, 8, 1},
       Date{2027, 8, 1},
       "2027-08-01",
       "2027-09-01",
       {}},
      {"injured, no names", true, Date{2027, 8, 1}, std::nullopt, "2027-08-01", "2027-09-01", {}},
      {"milestone undecoded", true, std::nullopt, back, {}, "2027-09-01", "Broken leg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.injured) f.run.injured[UID] = CurrentInjury{c.milestone, back};
    if (c.name_date) f.run.injury_name[UID][*c.name_date] = "Broken leg";
    // Another player's injury on the same date is no concern of this one.
    f.run.injured[UID + 1] = CurrentInjury{std::nullopt, back};
    f.fill();
    EXPECT_EQ(f.at("injury_milestone"), c.want_milestone);
    EXPECT_EQ(f.at("injury_until"), c.want_until);
    EXPECT_EQ(f.at("injury_name"), c.want_name);
  }
}

// Takes ids, not names: the fill resolves them through run.nations and run.competitions, so a test
// has to fill those maps for a name to appear.
Suspension suspension(std::string scope, std::optional<Date> issued, std::optional<int64_t> nation,
                      std::optional<int64_t> competition) {
  Suspension s;
  s.scope.value = std::move(scope);
  s.issued_date = issued;
  s.nation_id = nation;
  s.competition_id = competition;
  return s;
}

TEST(AvailabilityColumnsTest, NoSuspensionsGiveCountZeroAndSqlNull) {
  // A missing list and an empty one must look the same in the row: a count of 0, not null, and a
  // null bans_json rather than the text "[]".
  for (const auto& list : {std::optional<std::vector<Suspension>>{},
                           std::optional<std::vector<Suspension>>{std::vector<Suspension>{}}}) {
    Fixture f;
    f.p.suspensions = list;
    f.fill();
    EXPECT_EQ(f.at("ban_count"), Value(0));
    EXPECT_TRUE(f.at("bans_json").is_null());
  }
}

TEST(AvailabilityColumnsTest, BansAreListedLatestFirstWithNamesEscaped) {
  Fixture f;
  f.run.nations[7] = "Deutschland";
  f.run.competitions[30] = CompetitionName{"Bundesliga", "Bundesliga"};
  f.run.competitions[31] = CompetitionName{"DFB-Pokal Fr\xc3\xbchjahr", "Pokal"};
  // Competition 99 has no entry in run.competitions, and the nation ban is expected with a null
  // competition.
  f.p.suspensions = std::vector<Suspension>{
      suspension("competition", Date{2027, 3, 1}, std::nullopt, 30),
      suspension("nation", std::nullopt, 7, 99),
      suspension("competition", Date{2027, 5, 8}, std::nullopt, 31),
  };
  f.fill();
  EXPECT_EQ(f.at("ban_count"), Value(3));
  // Compared as text, so the key order and the ", " and ": " separators of bans_text are part of
  // what is checked.
  EXPECT_EQ(f.at("bans_json"),
            Value("[{\"scope\": \"competition\", \"issued\": \"2027-05-08\", \"nation\": null, "
                  "\"competition\": \"DFB-Pokal Fr\\u00fchjahr\"}, "
                  "{\"scope\": \"competition\", \"issued\": \"2027-03-01\", \"nation\": null, "
                  "\"competition\": \"Bundesliga\"}, "
                  "{\"scope\": \"nation\", \"issued\": null, \"nation\": \"Deutschland\", "
                  "\"competition\": null}]"));
}

// An unannounced plan gives 0 and no plan gives null, so the two stay distinguishable in
// retiring_announced.
TEST(AvailabilityColumnsTest, RetirementPlan) {
  struct Case {
    const char* what;
    std::optional<RetirementPlan> plan;
    Value want_on, want_announced;
  };
  const std::vector<Case> cases = {
      {"announced", RetirementPlan{Date{2028, 6, 30}, true}, "2028-06-30", 1},
      {"not yet announced", RetirementPlan{Date{2028, 6, 30}, false}, "2028-06-30", 0},
      {"no plan", std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.plan) f.run.retiring[UID] = *c.plan;
    f.fill();
    EXPECT_EQ(f.at("retiring_on"), c.want_on);
    EXPECT_EQ(f.at("retiring_announced"), c.want_announced);
  }
}

TEST(AvailabilityColumnsTest, LoanUnavailableReadsTheContractAsHeldEvenDuringAnOffer) {
  struct Case {
    const char* what;
    bool contract;
    std::optional<int64_t> e39;
    Value want;
  };
  // 65 is 64 plus 1 and must still give 1, while 3 and 0 give 0. A contract without e39 gives
  // null, the same as no contract, and not 0.
  const std::vector<Case> cases = {
      {"no contract", false, std::nullopt, {}},
      {"no e39", true, std::nullopt, {}},
      {"64", true, 64, 1},
      {"65", true, 65, 1},
      {"3", true, 3, 0},
      {"0", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.contract) {
      f.p.contract = ContractRecord{};
      if (c.e39) f.p.contract->unknown.set("e39", *c.e39);
      // Points into the fixture's own record, so p.contract has to be set first and must not be
      // emptied before fill().
      f.v.contract = &*f.p.contract;
      // A renewal offer under negotiation: the terms are gone, the flags stay.
      f.v.running = gamesave::ChainEntry{};
      f.v.terms = nullptr;
    }
    f.fill();
    EXPECT_EQ(f.at("loan_unavailable"), c.want);
  }
}

// With empty maps and a default player the columns become 0 or null, neither of which equals the
// marker. The loop relies on the group's columns lying next to each other in PLAYER_COLUMNS.
TEST(AvailabilityColumnsTest, EveryValueIsWrittenOverAStaleRow) {
  Fixture f;
  f.fill();
  for (size_t i = col("person_inferred"); i <= col("loan_unavailable"); ++i) {
    SCOPED_TRACE(PLAYER_COLUMNS[i]);
    EXPECT_NE(f.row[i], Value("stale"));
  }
  // The direct neighbours on both sides, positions 57 and 67, belong to other groups and must keep
  // the marker.
  EXPECT_EQ(f.row[col("loan_listed")], Value("stale"));
  EXPECT_EQ(f.row[col("release_fee_foreign")], Value("stale"));
}

// Notes one inferred person through the fallback, as a decode of the save
// would.
void infer_person(const std::string& name, const Date& birth) {
  // Static because the package handed to person_fallback has to outlive this call, and because the
  // captureless lambda below can reach answer only if it has static storage.
  static gamesave::PersonsModule persons;
  static gamesave::Package package;
  static bool installed = false;
  static gamesave::PersonRecord answer;
  if (!installed) {
    package.persons = &persons;
    persons.decode = [](gamesave::PersonBlockDecoder& self, gamesave::ByteView, int64_t, int64_t,
                        std::optional<int64_t>) -> std::optional<gamesave::PersonRecord> {
      // Refuses a decoder that insists on a unique candidate and answers one that does not, which
      // stands for a person taken from among several.
      if (self.require_unique_candidate) return std::nullopt;
      return answer;
    };
    // Guarded by installed, so the second call of infer_person reuses the same package instead of
    // setting it up again.
    person_fallback(package);
    installed = true;
  }
  // Set before the decode, since the stub returns whatever answer holds at that moment.
  answer.name = name;
  answer.birth_date = birth;
  gamesave::PersonBlockDecoder decoder(&package, {}, nullptr, nullptr, {}, "t");
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(decoder.decode(gamesave::ByteView{}, 0, 1));
}

// The check with nobody inferred has to come before infer_person, because noted persons stay known
// for the rest of the process.
TEST(AvailabilityColumnsTest, PersonInferredNeedsANameAndTheExactPair) {
  Fixture none;
  none.p.name = "Ana Twice";
  none.p.birth_date = Date{2001, 2, 3};
  none.fill();
  EXPECT_EQ(none.at("person_inferred"), Value(0));

  infer_person("Ana Twice", Date{2001, 2, 3});
  // An empty name is answered with 0 before any lookup, so the "empty name" case below must give 0
  // even though this same pair went through the decoder.
  infer_person("", Date{1999, 1, 1});
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::optional<Date> birth;
    Value want;
  };
  // Name and birth date must both match: 2001-02-04 is one day off the noted date and gives 0.
  const std::vector<Case> cases = {
      {"inferred pair", "Ana Twice", Date{2001, 2, 3}, 1},
      {"other birth date", "Ana Twice", Date{2001, 2, 4}, 0},
      {"no birth date", "Ana Twice", std::nullopt, 0},
      {"empty name", "", Date{1999, 1, 1}, 0},
      {"no name", std::nullopt, Date{2001, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.p.name = c.name;
    f.p.birth_date = c.birth;
    f.fill();
    EXPECT_EQ(f.at("person_inferred"), c.want);
  }
}

}  // namespace
}  // namespace qv::importer::rows
