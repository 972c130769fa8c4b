// The latest club finances over the tiny save's two clubs: Athletic (months
// 2026-09, 2026-08 and an undated one) and Rovers (2026-07), the clock on
// 2026-09-14; the package's own finance readers, with some replaced where a
// case needs rows or counts the save does not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"
#include "importer/modules/club_ledger/club_ledger.hpp"

namespace qv::importer::club_ledger {
namespace {

using gamesave::testing::CLUB_A;
using gamesave::testing::CLUB_B;
using gamesave::testing::TinyOptions;

std::unique_ptr<gamesave::Save> open(const gamesave::SaveContents& contents) {
  // The name given here is what the reader check's message starts with, as the test without a
  // clock expects.
  return gamesave::pkg().save->open_bytes(gamesave::encode_save(contents), "tiny.fm",
                                          gamesave::OpenOptions{});
}
std::unique_ptr<gamesave::Save> open(const TinyOptions& options = {}) {
  return open(gamesave::testing::tiny_save(options));
}

// Makes the sponsor list of Rovers fail the package's checks while Athletic's still passes.
TinyOptions bad_sponsors() {
  TinyOptions o;
  o.bad_sponsor_list = true;
  return o;
}

// Club uid -> month, in the order of `latest`.
std::vector<std::pair<int64_t, qv::Date>> months(const Ledger& ledger) {
  std::vector<std::pair<int64_t, qv::Date>> out;
  // The month can be dereferenced because latest_club_ledger never picks an undated row.
  for (const auto& [uid, row] : ledger.latest.items()) out.emplace_back(uid, *row.month);
  return out;
}

// The package's reader with its rows and counts changed as a case needs.
LedgerOps with_ledger(LedgerOps ops, std::function<void(gamesave::ClubLedger&)> change) {
  // The capture copies the current reader before the member is overwritten. Calling through ops
  // inside the lambda instead would not reach the original reader.
  ops.read_club_ledger = [read = ops.read_club_ledger, change](
                             gamesave::ByteView b, const gamesave::ClubIndex& i,
                             const std::vector<gamesave::ClubRecordSpan>& s,
                             std::optional<qv::Date> clock, const gamesave::FinanceLayouts& l,
                             bool managed) {
    gamesave::ClubLedger ledger = read(b, i, s, clock, l, managed);
    // The change comes after the real read but before the ledger's finance check, so a case can
    // alter the counts as well as the rows.
    change(ledger);
    return ledger;
  };
  return ops;
}

gamesave::FinanceRow row(int64_t club, std::optional<qv::Date> month, int64_t balance) {
  gamesave::FinanceRow r;
  r.club_uid = club;
  r.month = month;
  r.balance = balance;
  return r;
}

// Bound during static initialisation, before any test runs. Tests that replace an operation do so
// on a copy, so this one keeps the package's own readers for them to call through to.
const LedgerOps OPS = bind_ops(gamesave::pkg());

TEST(ClubLedger, TheLatestMonthOnOrBeforeTheCutOffAndTheBalanceOnTheDate) {
  auto save = open();
  const Ledger ledger = latest_club_ledger(OPS, *save);
  EXPECT_EQ(months(ledger), (std::vector<std::pair<int64_t, qv::Date>>{{CLUB_A, {2026, 9, 1}},
                                                                       {CLUB_B, {2026, 7, 1}}}));
  EXPECT_EQ(ledger.latest.find(CLUB_A)->balance, 1200000);
  EXPECT_EQ(ledger.latest.find(CLUB_A)->wage_budget_weekly, 90000);
  // These balances come from a separate read of the club record, which is why Athletic has 1250000
  // here and 1200000 in its September row.
  EXPECT_EQ(ledger.current.items(),
            (std::vector<std::pair<int64_t, int64_t>>{{CLUB_A, 1250000}, {CLUB_B, -40000}}));
  EXPECT_TRUE(ledger.notes.empty());
  // A count of zero shows that the call gave back its hold on the section.
  EXPECT_EQ(save->context().active_holds(gamesave::GAME_DB_SECTION), 0);

  struct Case {
    qv::Date cut_off;
    std::vector<std::pair<int64_t, qv::Date>> expected;
  };
  // The second date is one day before Athletic's September row, so August is taken. On 1 July
  // Athletic has no row early enough and drops out, and a day later in the past Rovers does too.
  const std::vector<Case> cases = {
      {{2026, 9, 1}, {{CLUB_A, {2026, 9, 1}}, {CLUB_B, {2026, 7, 1}}}},
      {{2026, 8, 31}, {{CLUB_A, {2026, 8, 1}}, {CLUB_B, {2026, 7, 1}}}},
      {{2026, 7, 1}, {{CLUB_B, {2026, 7, 1}}}},  // the cut-off day itself is taken
      {{2026, 6, 30}, {}},
  };
  // The same save serves all the cases, so this also shows that one call leaves it usable for the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut_off.iso());
    const Ledger cut = latest_club_ledger(OPS, *save, c.cut_off);
    EXPECT_EQ(months(cut), c.expected);
    EXPECT_EQ(cut.current.size(), c.expected.size());
    EXPECT_EQ(cut.current.contains(CLUB_B), cut.latest.contains(CLUB_B));
  }
}

TEST(ClubLedger, TheReaderDatesMonthsByTheClockWhateverTheCutOff) {
  std::vector<std::optional<qv::Date>> clocks;
  LedgerOps ops = OPS;
  ops.read_club_ledger = [&](gamesave::ByteView b, const gamesave::ClubIndex& i,
                             const std::vector<gamesave::ClubRecordSpan>& s,
                             std::optional<qv::Date> clock, const gamesave::FinanceLayouts& l,
                             bool managed) {
    // Records the date the ledger hands over, then lets the real reader do the work.
    clocks.push_back(clock);
    return OPS.read_club_ledger(b, i, s, clock, l, managed);
  };
  auto save = open();
  latest_club_ledger(ops, *save, qv::Date{2026, 8, 15});
  // One entry means one read, and it carries the clock of 14 September although the cut-off passed
  // in is 15 August.
  EXPECT_EQ(clocks, (std::vector<std::optional<qv::Date>>{qv::Date{2026, 9, 14}}));
}

TEST(ClubLedger, RowChoiceAmongSameMonthsUndatedRowsAndClubsWithoutASpan) {
  const LedgerOps ops = with_ledger(OPS, [](gamesave::ClubLedger& l) {
    l.rows.push_back(row(CLUB_A, qv::Date{2026, 9, 1}, 1));  // same month, later in order
    // Placed ahead of the package's rows: if an undated row were entered, Rovers would come first
    // in the order checked below.
    l.rows.insert(l.rows.begin(), row(CLUB_B, std::nullopt, 2));
    l.rows.push_back(row(99, qv::Date{2026, 5, 1}, 3));       // a club with no record span
    l.rows.push_back(row(98, std::nullopt, 4));               // only undated
    l.rows.push_back(row(CLUB_B, qv::Date{2026, 9, 15}, 5));  // after the clock
  });
  auto save = open();
  const Ledger ledger = latest_club_ledger(ops, *save);
  // Club 99 comes last because its row was appended behind the package's own, and club 98 is
  // absent because it has no dated row.
  EXPECT_EQ(months(ledger),
            (std::vector<std::pair<int64_t, qv::Date>>{
                {CLUB_A, {2026, 9, 1}}, {CLUB_B, {2026, 7, 1}}, {99, {2026, 5, 1}}}));
  // The balance of 1 from the appended September row must not replace the first row's. Likewise
  // Rovers keeps its July balance, not the 2 or the 5.
  EXPECT_EQ(ledger.latest.find(CLUB_A)->balance, 1200000);
  EXPECT_EQ(ledger.latest.find(CLUB_B)->balance, -50000);
  // Without a record span there is nowhere to read a balance from, yet the club's month row is
  // kept.
  EXPECT_FALSE(ledger.current.contains(99));
  EXPECT_EQ(ledger.current.size(), 2u);
}

TEST(ClubLedger, ClubsWhoseSponsorListFailsAreLeftOutWithANote) {
  auto save = open(bad_sponsors());
  const Ledger dropped = latest_club_ledger(OPS, *save);
  EXPECT_EQ(months(dropped), (std::vector<std::pair<int64_t, qv::Date>>{{CLUB_A, {2026, 9, 1}}}));
  EXPECT_FALSE(dropped.current.contains(CLUB_B));
  EXPECT_EQ(dropped.notes,
            std::vector<std::string>{"Club finances skipped for 1 clubs whose sponsor lists failed "
                                     "checks: Rovers"});

  // The braces set drop_rejected_sponsor_clubs to false, so Rovers stays in with its row and
  // balance, and the note gives a number instead of names.
  const Ledger kept = latest_club_ledger(OPS, *save, std::nullopt, {false});
  EXPECT_EQ(kept.latest.size(), 2u);
  EXPECT_EQ(kept.current.size(), 2u);
  EXPECT_EQ(kept.notes, std::vector<std::string>{
                            "1 club sponsor lists failed checks; their finances were kept"});
}

TEST(ClubLedger, SkippedClubNamesAreSortedAndEachClubCountsOnce) {
  // Both lists fail; the index lists Rovers first, and Rovers twice.
  gamesave::SaveContents contents = gamesave::testing::tiny_save(bad_sponsors());
  // The names are set so that index order is Rovers, Athletic; only sorting can give the order
  // expected in the note.
  contents.clubs[0].name = "Rovers";
  contents.clubs[1].name = "Athletic";
  // The copy has the same uid as the first club. Were it counted again, the recheck would find 3
  // against the package's 2 and throw.
  contents.clubs.push_back(contents.clubs[0]);
  LedgerOps ops =
      with_ledger(OPS, [](gamesave::ClubLedger& l) { l.stats.sponsor_lists_rejected = 2; });
  ops.inspect_sponsor_chain = [](gamesave::ByteView b, int64_t start, int64_t end,
                                 const gamesave::SponsorLayout& layout) {
    std::optional<gamesave::SponsorChain> chain = OPS.inspect_sponsor_chain(b, start, end, layout);
    // Marks each list that was found as invalid, so the recheck agrees with the count of 2 set
    // above.
    if (chain) chain->valid = false;
    return chain;
  };
  auto save = open(contents);
  const Ledger ledger = latest_club_ledger(ops, *save);
  EXPECT_TRUE(ledger.latest.empty());
  EXPECT_TRUE(ledger.current.empty());
  EXPECT_EQ(ledger.notes,
            std::vector<std::string>{"Club finances skipped for 2 clubs whose sponsor lists failed "
                                     "checks: Athletic, Rovers"});
}

TEST(ClubLedger, ARecheckThatDisagreesWithThePackageFailsTheCall) {
  // The save has one bad list, but the count is raised to 2, so the recheck cannot match it.
  const LedgerOps ops =
      with_ledger(OPS, [](gamesave::ClubLedger& l) { l.stats.sponsor_lists_rejected = 2; });
  auto save = open(bad_sponsors());
  try {
    latest_club_ledger(ops, *save);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "sponsor recheck found 1 rejected lists, gamesave counted 2");
    EXPECT_EQ(e.class_name(), "RuntimeError");
  }
  // The error is thrown while the section is held, so this checks that unwinding released it.
  EXPECT_EQ(save->context().active_holds(gamesave::GAME_DB_SECTION), 0);
  // Kept finances need no recheck, so nothing disagrees.
  EXPECT_EQ(
      latest_club_ledger(ops, *save, std::nullopt, {false}).notes,
      std::vector<std::string>{"2 club sponsor lists failed checks; their finances were kept"});
}

TEST(ClubLedger, NoRejectedListsMeansNoRecheckAndNoNote) {
  int inspected = 0;
  LedgerOps ops = OPS;
  ops.inspect_sponsor_chain = [&](gamesave::ByteView b, int64_t start, int64_t end,
                                  const gamesave::SponsorLayout& layout) {
    ++inspected;
    return OPS.inspect_sponsor_chain(b, start, end, layout);
  };
  auto save = open();
  // Both settings share one counter, so the zero below covers them together.
  for (const bool drop : {true, false}) {
    EXPECT_TRUE(latest_club_ledger(ops, *save, std::nullopt, {drop}).notes.empty());
  }
  EXPECT_EQ(inspected, 0);
}

TEST(ClubLedger, ASaveWithoutAClockIsACheckErrorBeforeAnythingIsRead) {
  TinyOptions o;
  o.summary_with_names = true;  // the package's own clock reader misses it
  auto save = open(o);
  // Guards the premise: if the package could read this clock, the case would test nothing.
  ASSERT_FALSE(save->info().game_date);
  LedgerOps ops = OPS;
  int asked = 0;
  // The layout lookup is the first package operation the ledger calls, so a count of zero shows
  // that it stopped before them all.
  ops.find_finance_layouts = [&](const gamesave::SectionSchema* schema, std::string_view build) {
    ++asked;
    return OPS.find_finance_layouts(schema, build);
  };
  try {
    // A cut-off is given on purpose: it must not make up for the missing clock.
    latest_club_ledger(ops, *save, qv::Date{2026, 9, 1});
    ADD_FAILURE() << "no error";
  } catch (const gamesave::ReaderCheckError& e) {
    EXPECT_EQ(std::string(e.what()),
              "tiny.fm: unreadable in-game date, finance months cannot be dated");
  }
  EXPECT_EQ(asked, 0);
}

TEST(ClubLedger, AFailedFinanceCheckIsEnforcedStrictly) {
  bool strict = false;
  // One row counted past the section is enough to fail the finance_rows_in_section gate.
  LedgerOps ops = with_ledger(OPS, [](gamesave::ClubLedger& l) { l.stats.rows_past_section = 1; });
  ops.enforce_checks = [&](const std::vector<gamesave::CheckResult>& results, bool s) {
    strict = s;
    // Passes the results on to the real operation, so the error caught below is the package's own.
    OPS.enforce_checks(results, s);
  };
  auto save = open();
  try {
    latest_club_ledger(ops, *save);
    ADD_FAILURE() << "no error";
  } catch (const gamesave::ReaderCheckError& e) {
    EXPECT_EQ(e.failed_gates(), std::vector<std::string>{"finance_rows_in_section"});
  }
  EXPECT_TRUE(strict);
  EXPECT_EQ(save->context().active_holds(gamesave::GAME_DB_SECTION), 0);
}

TEST(ClubLedger, APackageWithoutAFinanceOperationCannotBeBound) {
  // Works on copies of the module and the package, so the shared package keeps its operation for
  // the other tests.
  gamesave::FinancesModule finances = *gamesave::pkg().finances;
  finances.searched_record = nullptr;
  gamesave::Package package = gamesave::pkg();
  package.finances = &finances;
  try {
    bind_ops(package);
    ADD_FAILURE() << "no error";
  } catch (const gamesave::AttributeError& e) {
    EXPECT_EQ(std::string(e.what()), "the package's finances module has no searched_record");
  }
  package.checks = nullptr;
  // The finances module still lacks its operation, but the checks module is tested first, so its
  // absence is what raises the error here.
  EXPECT_THROW(bind_ops(package), gamesave::AttributeError);
}

}  // namespace
}  // namespace qv::importer::club_ledger
