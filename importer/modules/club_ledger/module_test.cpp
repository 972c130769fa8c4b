// club_ledger.so as the worker uses it: loaded by name, reading through the
// package that gamesave.so holds, on a save of every variant shape that only
// reads once reader_patches.so has corrected the package.
#include <gtest/gtest.h>

#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"
#include "importer/modules/club_ledger/club_ledger.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {
namespace {

using gamesave::testing::CLUB_A;

// The order of steps matters: the failures must be seen before apply() runs, because the
// corrections change the package that the whole process shares.
TEST(ClubLedgerModule, ReadsEveryVariantShapeOnceTheCorrectionsAreInstalled) {
  ScopedModuleFolders folders({QV_MODULE_DIR});
  gamesave::Package& package = load_module<gamesave::Package>("gamesave");
  // The ledger binds to gamesave::pkg(), so the loaded package has to be that very object for the
  // saves and corrections below to concern it.
  ASSERT_EQ(&package, &gamesave::pkg());
  const ClubLedgerModule& ledger = load_module<ClubLedgerModule>(club_ledger::MODULE_NAME);
  ASSERT_TRUE(ledger.latest_club_ledger);

  auto open = [&](const gamesave::testing::TinyOptions& options) {
    return package.save->open_bytes(gamesave::testing::tiny_save_bytes(options), "every.fm", {});
  };
  gamesave::testing::TinyOptions tail;
  tail.long_finance_tail = true;
  // Copied from tail, so this save has the long finance tail as well as the shapes added below.
  gamesave::testing::TinyOptions every = tail;
  every.summary_with_names = true;
  every.grouped_tactics = true;
  every.long_stadium_rows = true;
  every.bad_sponsor_list = true;

  // Uncorrected, the clock is missing and the club table does not bind.
  try {
    // The opened save is a temporary that lives until the call has returned.
    ledger.latest_club_ledger(*open(every), std::nullopt, {});
    ADD_FAILURE() << "no error";
  } catch (const gamesave::ReaderCheckError& e) {
    EXPECT_EQ(std::string(e.what()),
              "every.fm: unreadable in-game date, finance months cannot be dated");
  }
  EXPECT_THROW(ledger.latest_club_ledger(*open(tail), std::nullopt, {}),
               gamesave::ReaderCheckError);

  // The ledger module was loaded and bound before this, and is not loaded again, so the
  // corrections have to reach operations it already holds.
  load_module<ReaderPatchesModule>(reader_patches::MODULE_NAME).apply();
  const club_ledger::Ledger got = ledger.latest_club_ledger(*open(every), std::nullopt, {});
  // The save has two clubs, but the bad sponsor list takes Rovers out, which the note at the end
  // confirms.
  ASSERT_EQ(got.latest.size(), 1u);
  const gamesave::FinanceRow* athletic = got.latest.find(CLUB_A);
  ASSERT_TRUE(athletic);
  EXPECT_EQ(athletic->month, (qv::Date{2026, 9, 1}));
  EXPECT_EQ(athletic->balance, 1200000);
  EXPECT_EQ(athletic->transfer_budget_remaining, 5000000);
  EXPECT_EQ(athletic->transfer_budget_allocated, 6000000);
  EXPECT_EQ(athletic->wage_budget_weekly, 90000);
  EXPECT_EQ(athletic->wage_payroll_weekly, 80000);
  EXPECT_EQ(got.current.items(), (std::vector<std::pair<int64_t, int64_t>>{{CLUB_A, 1250000}}));
  EXPECT_EQ(got.notes, std::vector<std::string>{
                           "Club finances skipped for 1 clubs whose sponsor lists failed checks: "
                           "Rovers"});
}

}  // namespace
}  // namespace qv::importer
