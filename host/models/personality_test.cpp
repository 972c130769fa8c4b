/*
 * Pins down the personality labels at each level where they are produced: the cascade on plain
 * values, the reading of traits from JSON texts, the SQL function and the pass over the players
 * table. The cascade tests start from a neutral set of traits and change a few values, so an
 * expected label follows from those changes. The reading test runs the streaming reader and a full
 * parse on the same texts and demands equal results. The database tests turn traits back into JSON
 * and check labels, NULL results and errors through real SQL.
 */
#include "host/models/personality.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/core/error_codes.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::personality {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Every value 10, leadership 10, age 25: "Balanced".
Traits tens() {
  // Controversy and female keep their defaults, 10 and false, so a test that sets neither is
  // labelling a man.
  Traits t;
  t.ambition = t.loyalty = t.pressure = t.professionalism = t.sportsmanship = t.temperament = 10;
  t.determination = t.leadership = 10;
  t.age = 25;
  return t;
}

// Labels each changed set of traits twice, as a man and as a woman. Where the two expected labels
// differ, the woman falls through to a later step: loyalty 3 with ambition 16 is "Mercenary" for a
// man and "Ambitious" for a woman.
TEST(PersonalityLabel, TheCascadeReachesEveryLabelAndWomenSkipTheMenOnlySteps) {
  struct Case {
    std::function<void(Traits&)> change;
    std::string_view man;
    std::string_view woman;  // the label when the steps for men are skipped
  };
  // There is one row for each of the 39 labels, so a new label needs a row of its own here.
  // Neighbouring labels are told apart by one value: with determination 9, sportsmanship 20 gives
  // "Honest" and 18 gives "Sporting". Values a row does not name stay at 10, with age 25.
  const std::vector<Case> cases = {
      {[](Traits& t) {
         t.ambition = 12, t.determination = 14, t.professionalism = 15, t.sportsmanship = 15,
         t.loyalty = 15, t.temperament = 15, t.pressure = 14;
       },
       "Model Citizen", "Model Citizen"},
      {[](Traits& t) {
         t.determination = 14, t.professionalism = 14, t.ambition = 14, t.temperament = 9;
       },
       "Perfectionist", "Perfectionist"},
      {[](Traits& t) { t.temperament = 4; }, "Temperamental", "Balanced"},
      {[](Traits& t) { t.age = 22, t.professionalism = 18; }, "Professional", "Professional"},
      {[](Traits& t) { t.age = 23, t.professionalism = 20, t.leadership = 18; },
       "Model Professional", "Model Professional"},
      {[](Traits& t) { t.determination = 20, t.leadership = 20; }, "Born Leader", "Born Leader"},
      {[](Traits& t) { t.leadership = 19, t.sportsmanship = 18, t.temperament = 18; },
       "Natural Leader", "Natural Leader"},
      {[](Traits& t) { t.leadership = 19; }, "Leader", "Leader"},
      {[](Traits& t) { t.determination = 18, t.ambition = 12; }, "Driven", "Driven"},
      {[](Traits& t) { t.determination = 18; }, "Determined", "Determined"},
      {[](Traits& t) { t.professionalism = 1, t.determination = 9; }, "Slack", "Balanced"},
      {[](Traits& t) { t.professionalism = 4, t.determination = 9; }, "Casual", "Balanced"},
      {[](Traits& t) { t.loyalty = 3, t.ambition = 16; }, "Mercenary", "Ambitious"},
      {[](Traits& t) { t.loyalty = 6, t.ambition = 16; }, "Fickle", "Ambitious"},
      {[](Traits& t) { t.ambition = 20, t.loyalty = 9; }, "Very Ambitious", "Very Ambitious"},
      {[](Traits& t) { t.ambition = 16, t.loyalty = 9; }, "Ambitious", "Ambitious"},
      {[](Traits& t) { t.ambition = 5, t.loyalty = 11; }, "Unambitious", "Balanced"},
      {[](Traits& t) { t.determination = 9, t.sportsmanship = 20; }, "Honest", "Honest"},
      {[](Traits& t) { t.determination = 9, t.sportsmanship = 18; }, "Sporting", "Sporting"},
      {[](Traits& t) { t.sportsmanship = 1, t.determination = 11; }, "Unsporting", "Balanced"},
      {[](Traits& t) { t.sportsmanship = 4, t.determination = 11; }, "Realist", "Balanced"},
      {[](Traits& t) { t.determination = 1, t.ambition = 9; }, "Easily Discouraged", "Balanced"},
      {[](Traits& t) { t.determination = 5, t.ambition = 9; }, "Low Determination", "Balanced"},
      {[](Traits& t) { t.ambition = 7, t.loyalty = 20; }, "Very Loyal", "Very Loyal"},
      {[](Traits& t) { t.ambition = 7, t.loyalty = 18; }, "Loyal", "Loyal"},
      {[](Traits& t) { t.determination = 15, t.pressure = 20; }, "Iron Willed", "Iron Willed"},
      {[](Traits& t) { t.determination = 15, t.pressure = 17; }, "Resilient", "Resilient"},
      {[](Traits& t) { t.determination = 9, t.pressure = 1; }, "Spineless", "Balanced"},
      {[](Traits& t) { t.determination = 9, t.pressure = 3; }, "Low Self Belief", "Balanced"},
      {[](Traits& t) { t.pressure = 15, t.sportsmanship = 15; }, "Light-Hearted", "Light-Hearted"},
      {[](Traits& t) { t.pressure = 15, t.professionalism = 11; }, "Spirited", "Spirited"},
      {[](Traits& t) { t.pressure = 15; }, "Jovial", "Jovial"},
      {[](Traits& t) { t.determination = 15, t.professionalism = 15; }, "Resolute", "Resolute"},
      {[](Traits& t) { t.determination = 15; }, "Fairly Determined", "Fairly Determined"},
      {[](Traits& t) { t.professionalism = 15; }, "Fairly Professional", "Fairly Professional"},
      {[](Traits& t) { t.ambition = 15; }, "Fairly Ambitious", "Fairly Ambitious"},
      {[](Traits& t) { t.loyalty = 15; }, "Fairly Loyal", "Fairly Loyal"},
      {[](Traits& t) { t.sportsmanship = 15; }, "Fairly Sporting", "Fairly Sporting"},
      {[](Traits&) {}, "Balanced", "Balanced"},
  };
  // Views are enough here: label() returns constant storage, and the set compares the texts rather
  // than the addresses.
  std::set<std::string_view> reached;
  for (const Case& c : cases) {
    // Built anew for each row, because both the row's change and the female flag set below would
    // otherwise carry over.
    Traits t = tens();
    c.change(t);
    const std::string_view man = label(t);
    EXPECT_EQ(man, c.man);
    t.female = true;
    EXPECT_EQ(label(t), c.woman) << c.man;
    // Only the man's label is collected, since the steps skipped for women hold labels that women
    // do not reach in this table.
    reached.insert(man);
  }
  // Equality works both ways: it fails when a listed label is not reached and when label() returns
  // a text that is not in the list.
  EXPECT_EQ(reached,
            std::set<std::string_view>(PERSONALITY_LABELS.begin(), PERSONALITY_LABELS.end()));
}

// Walks one set of traits through several edits, so each expectation depends on the edits before
// it. The order of the lines matters.
TEST(PersonalityLabel, TheDocumentedCasesHold) {
  Traits t = tens();
  t.ambition = t.loyalty = t.pressure = t.professionalism = t.sportsmanship = t.temperament = 20;
  t.determination = t.leadership = 20;
  t.age = 30;
  EXPECT_EQ(label(t), "Model Citizen");  // before the leader labels
  // Leadership and determination are still 20, but at age 22 no leader label applies, which lets
  // temperament 3 decide for the man. The same values for a woman pass that step and end at
  // "Driven", with determination and ambition both at 20.
  t.professionalism = 5, t.temperament = 3, t.age = 22;
  EXPECT_EQ(label(t), "Temperamental");
  t.female = true;
  EXPECT_EQ(label(t), "Driven");

  t = tens();
  // Only leadership separates the two leader labels here: 19 gives "Natural Leader", and 20
  // together with determination 20 gives "Born Leader". At age 22 the result is "Determined" and
  // not "Driven", because ambition is still 10.
  t.sportsmanship = 18, t.temperament = 18, t.determination = 20, t.leadership = 19;
  EXPECT_EQ(label(t), "Natural Leader");
  t.leadership = 20;
  EXPECT_EQ(label(t), "Born Leader");
  t.age = 22;
  EXPECT_EQ(label(t), "Determined");  // no leader labels under 23

  t = tens();
  // Age alone decides between the next two labels: 23 is the first age that gives "Model
  // Professional", and 22 gives "Professional".
  t.professionalism = 20, t.leadership = 18, t.age = 23;
  EXPECT_EQ(label(t), "Model Professional");
  t.age = 22;
  EXPECT_EQ(label(t), "Professional");
  EXPECT_EQ(label(tens()), "Balanced");
}

// Controversy is 7 rather than its default 10, so a value that was read can be told from one that
// was filled in. The adaptability member is not a trait and must simply be passed over.
constexpr std::string_view GOOD_PERSONALITY =
    R"({"adaptability": 10, "ambition": 10, "controversy": 7, "loyalty": 10, "pressure": 10,)"
    R"( "professionalism": 10, "sportsmanship": 10, "temperament": 10})";
// Leadership 12 differs from both its default 0 and the determination beside it, so a lost or
// swapped member shows.
constexpr std::string_view GOOD_ATTRIBUTES = R"({"determination": 10, "leadership": 12})";

// The reference for the streaming reader. Both syntax errors and numbers too large for a double
// are thrown as kinds of Json::exception, so either gives no traits, as the streaming reader must.
// Age 25 and a male player are fixed here and must match the streamed call in the test.
std::optional<Traits> fully_parsed(std::string_view personality, std::string_view attributes) {
  try {
    return Traits::from_json(Json::parse(personality), Json::parse(attributes), 25, false);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// Each row is checked against a hand-written verdict as well as the full parse, so a mistake
// shared by both readers still shows when it changes whether traits are present.
TEST(PersonalityTraits, TheStreamingReaderAgreesWithAFullParse) {
  struct Case {
    std::string personality, attributes;
    bool present;
  };
  const std::string p(GOOD_PERSONALITY), a(GOOD_ATTRIBUTES);
  // Inserts the value as raw JSON, so the caller chooses its type: 20 gives a number and "20" with
  // its quotes a string. Controversy is left out on purpose, to exercise its default.
  auto with_ambition = [](std::string_view value) {
    return R"({"ambition": )" + std::string(value) +
           R"(, "loyalty": 1, "pressure": 2, "professionalism": 3, "sportsmanship": 4, "temperament": 5})";
  };
  // Row order matters: the third row is used again by index after the loop. A row can fail because
  // the text is broken or because a required member is unusable. 9223372036854775808 is valid JSON
  // but one past the signed range, so determination is missing; 1e400 spoils the whole text even
  // though leadership is optional. The row with a NUL passes its length, 23, since a plain C
  // string would stop at that byte and lose the x after it.
  const std::vector<Case> cases = {
      {p, a, true},
      {"  " + p + "\n", a, true},
      {R"({"ambition": 3, )" + p.substr(1, p.size() - 2) + R"(, "ambition": 17})", a,
       true},  // the last wins
      {p.substr(0, p.size() - 1) + R"(, "ambition": 12.0})", a, false},
      {R"({"x": {"ambition": 1, "loyalty": {"pressure": 2}}, "y": [1, {"ambition": 5}], )" +
           p.substr(1),
       a, true},
      {p, R"({"leadership": 20, "nested": {"determination": 12}})", false},
      {p, R"({"determination": 14.0})", false},
      {p, R"({"determination": 1e1})", false},
      {p, R"({"determination": "12"})", false},
      {p, R"({"determination": null})", false},
      {p, R"({"determination": true})", false},
      {p, R"({"determination": {"value": 12}})", false},
      {p, R"({"determination": 12, "determination": [12]})", false},
      {p, R"({"determination": 12})", true},  // leadership 0
      {p, R"({"determination": -5})", true},
      {p, R"({"determination": 9223372036854775807})", true},
      {p, R"({"determination": 9223372036854775808})", false},
      {p, R"({"determination": 18446744073709551616})", false},
      {p, R"({"determination": -9223372036854775808})", true},
      {p, R"({"determination": -9223372036854775809})", false},
      {p, R"({"determination": 12, "leadership": 1.5})", true},  // leadership 0
      {with_ambition("20"), a, true},                            // controversy 10
      {with_ambition("\"20\""), a, false},
      {p + " x", a, false},
      {p, a + "}", false},
      {"null", a, false},
      {p, "null", false},
      {"[" + p + "]", a, false},
      {"12", a, false},
      {"", a, false},
      {"{", a, false},
      {"{\"ambition\": 01}", a, false},
      // The grammar as strictly as a full parse: byte-order mark, UTF-8,
      // escapes, white space, separators.
      {"\xEF\xBB\xBF" + p, a, true},
      {"\xEF\xBB" + p, a, false},
      {p, "{\"determination\": 12, \"name\": \"Jos\\u00e9 \\ud83d\\ude00 \xc3\xa9\"}", true},
      {p, "{\"determination\": 12, \"name\": \"\xff\"}", false},
      {p, "{\"determination\": 12, \"name\": \"\xc0\xaf\"}", false},
      {p, "{\"determination\": 12, \"name\": \"\xed\xa0\x80\"}", false},
      {p, "{\"determination\": 12, \"name\": \"\xf4\x90\x80\x80\"}", false},
      {p, "{\"determination\": 12, \"name\": \"\xe2\x82\"}", false},
      {p, R"({"determination": 12, "name": "\ud800"})", false},
      {p, R"({"determination": 12, "name": "\udc00\ud800"})", false},
      {p, R"({"determination": 12, "name": "\x"})", false},
      {p, std::string("{\"determination\": 12, \"name\": \"a\tb\"}"), false},
      {p, std::string("{\"determination\": 12,\t\"x\":\n\r[ ] , \"y\" : { } }"), true},
      {p, std::string("{\"determination\": 12,\v\"x\": 1}"), false},
      {p, std::string("{\"determination\": 12}\0x", 23), true},  // NUL ends the text
      {p, R"({"determ\u0069nation": 12})", true},                // escapes decoded in keys
      {p, R"({"determination": -0, "leadership": 1e-400})", true},
      {p, R"({"determination": 12, "leadership": 1e400})", false},  // overflows a double
      {p, R"({"determination": 12,})", false},
      {p, R"({"determination" 12})", false},
      {p, R"({"determination": 12 "leadership": 3})", false},
      {p, R"({12: 12})", false},
      {p, R"({"determination": tru})", false},
      {p, R"({"determination": 1.})", false},
      {p, R"({"determination": -})", false},
      {p, R"({"determination": 12, "x": [1, 2,]})", false},
      {p, R"({"determination": 12, "x": )" + std::string(2000, '[') + std::string(2000, ']') + "}",
       true},
      {p, R"({"determination": 12, "x": )" + std::string(2000, '[') + "}", false},
      {p, "{}", false},
  };
  for (const Case& c : cases) {
    // The age and sex equal those in fully_parsed(), otherwise the comparison of whole Traits
    // below would fail for present rows.
    const std::optional<Traits> streamed =
        Traits::from_texts(c.personality, c.attributes, 25, false);
    EXPECT_EQ(streamed.has_value(), c.present) << c.personality << " / " << c.attributes;
    // Compares every field, defaults included, and treats two empty results as equal.
    EXPECT_EQ(streamed, fully_parsed(c.personality, c.attributes))
        << c.personality << " / " << c.attributes;
  }
  // This text holds ambition three times, as 3, 10 and 17, so 17 shows that the last one wins over
  // both the first and the middle one.
  const std::optional<Traits> last = Traits::from_texts(cases[2].personality, a, 25, false);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->ambition, 17);
  EXPECT_EQ(last->controversy, 7);
  EXPECT_EQ(last->leadership, 12);
  // Everything optional is missing at once: controversy from the first text, leadership from the
  // second, and the age.
  const std::optional<Traits> defaults =
      Traits::from_texts(with_ambition("20"), R"({"determination": 12})", std::nullopt, true);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->controversy, 10);
  EXPECT_EQ(defaults->leadership, 0);
  EXPECT_EQ(defaults->age, 0);
  EXPECT_TRUE(defaults->female);
}

// Two JSON texts of the given traits.
std::pair<std::string, std::string> texts_of(const Traits& t) {
  // Controversy is not written, so it reads back as 10. Age and sex are not part of either text;
  // the SQL tests pass them as separate arguments or columns.
  const Json p = {{"ambition", t.ambition},           {"loyalty", t.loyalty},
                  {"pressure", t.pressure},           {"professionalism", t.professionalism},
                  {"sportsmanship", t.sportsmanship}, {"temperament", t.temperament}};
  const Json a = {{"determination", t.determination}, {"leadership", t.leadership}};
  return {p.dump(), a.dump()};
}

// Separates the function's two ways of giving no label: NULL for missing, invalid or incomplete
// JSON, and a failed statement for an argument of the wrong type.
TEST(VmPersonality, LabelsRowsAndRefusesArgumentsOfAnotherType) {
  SnapshotFixture fixture(":memory:");
  qv::sqlite::Connection& db = fixture.db();
  ASSERT_TRUE(register_function(db));
  ASSERT_TRUE(register_function(db));  // a second registration replaces the first
  // Runs the function once with the given argument list. The outer Result tells whether the
  // statement worked, and the inner optional is empty when it returned SQL NULL, so the
  // expectations below can tell the two apart.
  auto one = [&](std::string_view args, auto... binds) -> Result<std::optional<std::string>> {
    return capture([&] {
      qv::sqlite::Statement stmt = db.prepare("SELECT vm_personality(" + std::string(args) + ")");
      // SQL parameters count from 1, and the binds are applied from left to right, so the first
      // one becomes ?1.
      int at = 1;
      (stmt.bind(at++, binds), ...);
      stmt.step();
      return stmt.column_opt_text(0);
    });
  };
  Traits temperamental = tens();
  temperamental.temperament = 4;
  const auto [tp, ta] = texts_of(temperamental);
  EXPECT_EQ(*one("?1, ?2, 25, 'Male'", tp, ta), "Temperamental");
  EXPECT_EQ(*one("?1, ?2, 25, 'female'", tp, ta), "Temperamental");  // not a woman
  EXPECT_EQ(*one("?1, ?2, 25, NULL", tp, ta), "Temperamental");
  // Only this exact spelling selects the cascade for women; temperament 4 then no longer decides
  // and the other values give "Balanced".
  EXPECT_EQ(*one("?1, ?2, 25, 'Female'", tp, ta), "Balanced");

  Traits leader = tens();
  // Two labels compete: at 25 leadership 19 wins over professionalism 18, and with a NULL age the
  // leader labels fall away and the professional one remains.
  leader.professionalism = 18, leader.leadership = 19;
  const auto [lp, la] = texts_of(leader);
  EXPECT_EQ(*one("?1, ?2, 25, 'Male'", lp, la), "Leader");
  EXPECT_EQ(*one("?1, ?2, NULL, 'Male'", lp, la), "Professional");  // age 0: under 23

  EXPECT_EQ(*one("NULL, ?1, 25, 'Male'", la), std::nullopt);
  EXPECT_EQ(*one("?1, NULL, 25, 'Male'", lp), std::nullopt);
  EXPECT_EQ(*one("'{', ?1, 25, 'Male'", la), std::nullopt);
  // 14.0 is not an integer to the reader, so determination counts as missing and the result is
  // NULL, although the argument itself has the right SQL type.
  EXPECT_EQ(*one("?1, '{\"determination\": 14.0}', 25, 'Male'", lp), std::nullopt);
  // Each list has one argument of the wrong type: a blob, a real or an integer where text belongs,
  // or a real or text as the age. Several pass the attributes text as the personality too, which
  // lacks required traits; the expected error shows that incomplete traits do not hide a wrong
  // type behind a NULL.
  for (std::string_view wrong : {"x'7b7d', ?1, 25, 'Male'", "?1, 1.5, 25, 'Male'",
                                 "?1, ?1, 25.0, 'Male'", "?1, ?1, 25, 1", "?1, ?1, '25', 'Male'"}) {
    Result<std::optional<std::string>> failed = one(wrong, la);
    ASSERT_FALSE(failed) << wrong;
    EXPECT_EQ(failed.error().code(), codes::DATABASE) << wrong;
  }
}

// Covers the table pass with a gap in the rowids, a NULL, a JSON null and a broken text. Rows
// without a label still get an entry, while one wrong-typed age in a readable row makes the whole
// call fail.
TEST(PersonalityComputeLabels, OneEntryPerRowInRowidOrder) {
  SnapshotFixture fixture(":memory:");
  Traits driven = tens();
  // Determination 18 with ambition 12 is "Driven" for men and women alike, so the row marked
  // Female expects the same label.
  driven.determination = 18, driven.ambition = 12;
  const auto [dp, da] = texts_of(driven);
  fixture.player(Row{{"personality_json", dp}, {"attributes_json", da}, {"age", 25}});
  fixture.player(Row{{"personality_json", nullptr}, {"attributes_json", da}});
  fixture.player(Row{{"personality_json", "null"}, {"attributes_json", da}});
  // Invalid JSON: the wrong-typed age is never read.
  fixture.player(Row{{"personality_json", "{"}, {"attributes_json", da}, {"age", 1.5}});
  fixture.player(Row{{"personality_json", dp}, {"attributes_json", da}, {"gender", "Female"}});
  // Leaves rowids 1, 3, 4 and 5, so the expected list shows that entries carry the real rowid and
  // not a running count.
  fixture.commit().db().exec("DELETE FROM players WHERE rowid = 2");
  Result<Labels> labels = compute_labels(fixture.db());
  ASSERT_TRUE(labels) << labels.error().text();
  // Row 3 holds valid JSON that is not an object and row 4 holds invalid JSON; both appear with an
  // empty label instead of being left out.
  EXPECT_EQ(*labels, (Labels{{1, "Driven"}, {3, std::nullopt}, {4, std::nullopt}, {5, "Driven"}}));

  // The JSON is good this time, so the age is read, and 2.5 is not an integer. The five-row table
  // that just succeeded now gives an error and no labels, not a partial list.
  fixture.player(Row{{"personality_json", dp}, {"attributes_json", da}, {"age", 2.5}});
  Result<Labels> failed = compute_labels(fixture.commit().db());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), codes::DATABASE);
}

}  // namespace
}  // namespace qv::host::personality
