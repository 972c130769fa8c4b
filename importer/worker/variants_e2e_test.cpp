// Generated worlds in each variant layout: the package's own readers fail on
// them and, with the reader corrections installed, read them back to the
// world's records; the built worker imports each of them, and the clubs
// table holds each club's latest month on or before the game date, with the
// note on the clubs whose sponsor lists fail their checks.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/sqlite.hpp"
#include "gamesave/package.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/modules/reader_patches/test_package.hpp"
#include "testing/worker_run.hpp"
#include "worldgen/variants.hpp"
#include "worldgen/world.hpp"

namespace qv::importer {
namespace {

namespace fs = std::filesystem;
namespace wg = gamesave::worldgen;
using nlohmann::ordered_json;
using reader_patches::testing::PackageGuard;

// The world is built on first use and kept for the rest of the process, so the encoded saves, the
// expected records and the imports in these tests all come from one seed. It is handed out as
// const because a change made by one test would shift what the others expect.
const wg::World& world() {
  static const wg::World built = [] {
    wg::WorldOptions options;
    options.seed = 11;
    options.players = 400;
    return wg::build_world(options);
  }();
  return built;
}

// The variant must be a name that variant_shapes knows, since its result is dereferenced at once.
// Each call encodes the world afresh and keeps nothing, which the same-bytes test depends on.
std::vector<uint8_t> save_bytes(std::string_view variant) {
  wg::WriteOptions write;
  write.variants = *wg::variant_shapes(variant);
  return wg::encode_world(world(), write);
}

// The package is looked up at each call, so the same helper opens a save with the package's own
// readers before apply_to has run and with the corrected ones after it. The bytes stay in memory;
// no file is written.
std::unique_ptr<gamesave::Save> open_variant(std::string_view variant) {
  return gamesave::pkg().save->open_bytes(save_bytes(variant), "variant.fm",
                                          gamesave::OpenOptions{});
}

// Each shape's read, checked against the world; before the corrections it
// raises ReaderCheckError (the clock: the save has no date).
struct Shape {
  const char* variant;
  std::function<void(gamesave::Save&)> read_and_check;
};

// The functions call world() only when they run, so filling this table at program start does not
// build the world.
const std::vector<Shape> SHAPES = {
    {"clock",
     [](gamesave::Save& save) {
       // Turns a missing date into the error that the other shapes' readers raise themselves, so
       // one EXPECT_THROW can serve the whole table.
       if (!save.info().game_date) throw gamesave::ReaderCheckError("no game date");
       EXPECT_EQ(save.info().game_date, world().options.game_date);
       EXPECT_EQ(save.info().time_slot, world().options.time_slot);
     }},
    {"tactic-groups", [](gamesave::Save& save) { EXPECT_EQ(save.tactics(), world().tactics); }},
    {"finance-tail",
     [](gamesave::Save& save) {
       // The error may come from either of these two reads, as EXPECT_THROW covers the whole
       // function.
       EXPECT_EQ(save.clubs(), world().clubs);
       EXPECT_EQ(save.finances(), world().finances);
     }},
    {"stadium-rows",
     [](gamesave::Save& save) { EXPECT_EQ(save.facilities(), world().facilities); }},
};

// The order matters: the failing reads have to come before apply_to, which changes the package
// that open_variant uses. The guard is declared first and so is destroyed last, after the apply
// state.
TEST(VariantSaves, EachShapeReadsOnlyWithTheReaderCorrections) {
  PackageGuard guard;
  for (const Shape& shape : SHAPES) {
    SCOPED_TRACE(shape.variant);
    EXPECT_THROW(shape.read_and_check(*open_variant(shape.variant)), gamesave::ReaderCheckError);
  }
  reader_patches::ApplyState state;
  reader_patches::apply_to(gamesave::pkg(), state);
  // Here every check runs on every variant, 5 saves by 4 checks, so a correction made for one
  // layout must also leave the reads of the others right.
  for (const std::string_view variant :
       {"clock", "tactic-groups", "finance-tail", "stadium-rows", "all"}) {
    SCOPED_TRACE(variant);
    auto save = open_variant(variant);
    for (const Shape& shape : SHAPES) shape.read_and_check(*save);
  }
}

// The first check compares two separate encodings; the second shows that the variant really
// changes what is written.
TEST(VariantSaves, TheSameWorldAndVariantGiveTheSameBytes) {
  EXPECT_EQ(save_bytes("all"), save_bytes("all"));
  EXPECT_NE(save_bytes("all"), wg::encode_world(world()));
}

TEST(VariantSaves, EveryWorldHoldsTheFinanceCases) {
  const wg::World& w = world();
  EXPECT_EQ(w.special.rejected_sponsor_clubs.size(), 3u);
  // Stops the test here, because front() on an empty list is undefined.
  ASSERT_FALSE(w.managed_clubs.empty());
  const int64_t human = w.managed_clubs.front().club_uid;
  // A count of one in a list of two means the managed club is undated and the other entry is a
  // different club.
  EXPECT_EQ(std::count(w.special.undated_finance_clubs.begin(),
                       w.special.undated_finance_clubs.end(), human),
            1);
  EXPECT_EQ(w.special.undated_finance_clubs.size(), 2u);
  for (int64_t uid : w.special.undated_finance_clubs) {
    // Undated means that at least one of the club's finance rows has no month; the club may have
    // dated rows as well.
    const bool undated = std::any_of(w.finances.begin(), w.finances.end(),
                                     [&](const auto& f) { return f.club_uid == uid && !f.month; });
    EXPECT_TRUE(undated) << uid;
  }
}

// ---- through the built worker ------------------------------------------

using Outcome = qv::testing::WorkerRun;

// Each test gets a temporary folder of its own for saves, snapshots and the worker's home, and
// TearDown removes it whole.
class VariantImport : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this string must be writable and holds
    // the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "qv_variants_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the world as a save in the test's folder, then runs the worker on it. The caller picks
  // the snapshot path and checks the outcome.
  Outcome import(std::string_view variant, const fs::path& snapshot) {
    const fs::path save = dir_ / (std::string(variant) + ".fm");
    wg::WriteOptions write;
    write.variants = *wg::variant_shapes(variant);
    wg::write_world(world(), save.string(), write);

    // The game's folders are looked for under a home of the run's own.
    return qv::testing::run_worker(
        fs::path(QV_IMPORTER_DIR) / "run_import",
        {"--save", save.string(), "--out", snapshot.string(), "--source-sha256",
         "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12"},
        {{"HOME", (dir_ / "home").string()}});
  }

  static std::vector<std::string> warnings(const Outcome& o) { return o.warnings(); }

  fs::path dir_;
};

TEST_F(VariantImport, EachVariantShapeImports) {
  for (const std::string_view variant :
       {"clock", "tactic-groups", "finance-tail", "stadium-rows"}) {
    SCOPED_TRACE(variant);
    const fs::path snapshot = dir_ / (std::string(variant) + ".db");
    const Outcome o = import(variant, snapshot);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(snapshot));
    // A zero exit status would not show that a part was left out with only a warning, so the
    // warnings are searched for those messages.
    for (const std::string& w : warnings(o)) {
      EXPECT_FALSE(w.starts_with("Club finances unavailable: ")) << w;
      EXPECT_FALSE(w.starts_with("Corporate facilities unavailable: ")) << w;
      EXPECT_FALSE(w.starts_with("Club facilities unavailable: ")) << w;
    }
  }
}

// One club's six finance columns as the table should hold them.
struct FinanceColumns {
  std::optional<std::string> month;
  std::optional<int64_t> balance, transfer_budget, allocated, wage_budget, payroll;
  bool operator==(const FinanceColumns&) const = default;
};

// Pads with zeros to match the table's text: year 2025, month 3, day 9 gives "2025-03-09", ten
// characters and a terminator in a buffer of 16.
std::string iso_date(const qv::Date& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

TEST_F(VariantImport, ClubsHoldTheirLatestMonthAndTheSkippedClubsAreNamed) {
  const fs::path snapshot = dir_ / "all.db";
  const Outcome o = import("all", snapshot);
  ASSERT_EQ(o.status, 0) << o.err;
  const wg::World& w = world();
  const qv::Date today = w.options.game_date;
  const std::set<int64_t> rejected(w.special.rejected_sponsor_clubs.begin(),
                                   w.special.rejected_sponsor_clubs.end());
  ASSERT_FALSE(rejected.empty());

  std::map<std::string, FinanceColumns> expected;
  std::vector<std::string> skipped_names;
  // One index serves both clubs and accounts, so accounts[c] must belong to clubs[c].
  for (size_t c = 0; c < w.clubs.size(); ++c) {
    const gamesave::ClubRecord& club = w.clubs[c];
    // Indexing adds an empty row before either continue below, so clubs without finances are still
    // expected in the table, with NULL columns.
    FinanceColumns& want = expected[std::to_string(club.uid)];
    if (rejected.count(club.uid)) {
      skipped_names.push_back(club.name);
      continue;
    }
    const gamesave::FinanceRow* latest = nullptr;
    // Rows without a month or after the game date are passed over. With months ending 31 May, 30
    // June and 31 July and a game date of 10 July, the June row is taken. If two rows share a
    // month, the first stays.
    for (const gamesave::FinanceRow& f : w.finances)
      if (f.club_uid == club.uid && f.month && *f.month <= today &&
          (!latest || *f.month > *latest->month))
        latest = &f;
    if (!latest) continue;
    // The balance comes from the club's account, while the other five columns come from the chosen
    // finance row.
    want = {iso_date(*latest->month),          w.accounts[c].current_balance,
            latest->transfer_budget_remaining, latest->transfer_budget_allocated,
            latest->wage_budget_weekly,        latest->wage_payroll_weekly};
  }

  sqlite::Connection db(snapshot.string(), sqlite::Connection::Mode::ReadOnly);
  auto rows = db.prepare(
      "SELECT uid, finance_month, balance, transfer_budget, transfer_budget_allocated, "
      "wage_budget, wage_payroll FROM clubs");
  std::map<std::string, FinanceColumns> got;
  while (rows.step())
    got[rows.column_text(0)] = {rows.column_opt_text(1), rows.column_opt_int(2),
                                rows.column_opt_int(3),  rows.column_opt_int(4),
                                rows.column_opt_int(5),  rows.column_opt_int(6)};
  // The loop below visits only expected clubs, so a surplus row in the table has to be caught by
  // this count.
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [uid, want] : expected) {
    SCOPED_TRACE(uid);
    EXPECT_TRUE(got[uid] == want) << "month " << got[uid].month.value_or("NULL") << ", wanted "
                                  << want.month.value_or("NULL");
  }

  // The note lists clubs by name, not in world order: B, A and C must appear as "A, B, C".
  std::sort(skipped_names.begin(), skipped_names.end());
  std::string note = "Club finances skipped for " + std::to_string(skipped_names.size()) +
                     " clubs whose sponsor lists failed checks: ";
  for (size_t i = 0; i < skipped_names.size(); ++i) note += (i ? ", " : "") + skipped_names[i];
  const std::vector<std::string> all = warnings(o);
  EXPECT_EQ(std::count(all.begin(), all.end(), note), 1) << note;
  for (const std::string& text : all)
    EXPECT_FALSE(text.starts_with("Club finances unavailable: ")) << text;
}

}  // namespace
}  // namespace qv::importer
