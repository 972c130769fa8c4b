#include "importer/readers/loan_obligations.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/chain_package.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

const Date CLOCK{2026, 8, 1};
const Date NEXT_SUMMER{2027, 7, 1};

gamesave::ChainEntry entry(int64_t club, std::optional<Date> start, bool terms = true) {
  gamesave::ChainEntry e;
  e.club_uid = club;
  e.start = start;
  e.has_terms = terms;
  return e;
}

// A player on loan at club 500 from club 400, whose decoded chain has a
// later contract with terms at club 500.
gamesave::PlayerRecord loanee(int64_t uid) {
  gamesave::PlayerRecord p;
  p.uid = uid;
  p.club_uid = 500;
  p.loan_parent_club_uid = 400;
  p.contract.emplace();
  p.contract->club_uid = 400;
  p.contract->chain = std::vector<gamesave::ChainEntry>{entry(500, NEXT_SUMMER)};
  return p;
}

// A save whose game_db holds three player records at 100, 300 and 500, and
// chain records whose move type, block kind and marker are set per test.
struct LoanFixture {
  qv::testing::FakeSave save;
  qv::testing::ChainPackage chains;
  std::vector<uint8_t> db = std::vector<uint8_t>(700);

  LoanFixture() {
    save.ctx.info_value.game_date = CLOCK;
    save.add_record(100, 1, 11);
    save.add_record(300, 2, 12);
    save.add_record(500, 3, 13);
  }
  // A chain record at `at` for person `pindex`, with its decoded entry.
  void chain(int64_t pindex, size_t at, const gamesave::ChainEntry& e, uint8_t move = 1,
             uint8_t kind = 0, uint8_t marker = 0) {
    db[at + MOVE_TYPE_AT] = move;
    db[at + BLOCK_AT] = kind;
    db[at + BLOCK_AT + 1] = marker;
    chains.chains[pindex].positions.push_back(static_cast<int64_t>(at));
    chains.chains[pindex].entries.push_back(e);
  }
  LoanObligations run() {
    save.ctx.set_section("game_db", db);
    return loan_obligations(save, chains.package);
  }
};

TEST(LoanObligationsTest, FindsAgreedMovesToTheBorrowingClub) {
  LoanFixture f;
  f.save.player_list = {loanee(1), loanee(2), loanee(3)};
  f.chain(11, 120, entry(500, NEXT_SUMMER));
  // Player 2: two qualifying records, the later one wins.
  f.chain(12, 310, entry(500, NEXT_SUMMER));
  f.chain(12, 380, entry(500, Date{2027, 1, 1}));
  // Player 3: nothing qualifies.
  f.chain(13, 510, entry(501, NEXT_SUMMER));           // another club
  f.chain(13, 560, entry(500, CLOCK));                 // starts on the game date
  f.chain(13, 610, entry(500, NEXT_SUMMER, false));    // no terms
  f.chain(13, 620, entry(500, std::nullopt));          // no start
  f.chain(13, 630, entry(500, NEXT_SUMMER), 0);        // move type 0
  f.chain(13, 640, entry(500, NEXT_SUMMER), 2);        // move type 2
  f.chain(13, 650, entry(500, NEXT_SUMMER), 1, 3, 1);  // a block record
  const LoanObligations want = {{1, {500, NEXT_SUMMER}}, {2, {500, Date{2027, 1, 1}}}};
  EXPECT_EQ(f.run(), want);

  // Record bounds: the next record's offset, the section's end for the last.
  ASSERT_EQ(f.chains.calls.size(), 3u);
  EXPECT_EQ(f.chains.calls[0].start, 100);
  EXPECT_EQ(f.chains.calls[0].end, 300);
  EXPECT_FALSE(f.chains.calls[0].is_last);
  EXPECT_EQ(f.chains.calls[2].start, 500);
  EXPECT_EQ(f.chains.calls[2].end, 700);
  EXPECT_TRUE(f.chains.calls[2].is_last);
  EXPECT_EQ(f.chains.calls[2].pindex, 13);
  EXPECT_EQ(f.save.ctx.holds_open, 0);
}

TEST(LoanObligationsTest, BlockRecordsAreOnlyMarkerOneWithKindOneToEight) {
  struct Case {
    uint8_t marker, kind;
    bool blockless;
  };
  const std::vector<Case> cases = {{1, 0, true},  {1, 9, true}, {1, 1, false}, {1, 8, false},
                                   {1, 4, false}, {0, 4, true}, {2, 4, true},  {0xFF, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.marker) + "/" + std::to_string(c.kind));
    std::vector<uint8_t> bytes(48);
    bytes[BLOCK_AT] = c.kind;
    bytes[BLOCK_AT + 1] = c.marker;
    EXPECT_EQ(blockless(bytes, 0), c.blockless);
  }
  // A record whose bytes are not all in the section is an error, not a read past it.
  EXPECT_THROW(blockless(std::vector<uint8_t>(43), 0), gamesave::ReadPastEndError);
}

TEST(LoanObligationsTest, LooksOnlyAtLoanedPlayersWithALaterContract) {
  LoanFixture f;
  gamesave::PlayerRecord home = loanee(1);
  home.loan_parent_club_uid.reset();
  gamesave::PlayerRecord unsigned_player = loanee(2);
  unsigned_player.contract.reset();
  gamesave::PlayerRecord no_later = loanee(3);
  no_later.contract->chain = std::vector<gamesave::ChainEntry>{entry(500, CLOCK)};
  gamesave::PlayerRecord unlisted = loanee(4);  // not in the player record table
  gamesave::PlayerRecord clubless = loanee(3);
  clubless.club_uid.reset();
  f.save.player_list = {home, unsigned_player, no_later, unlisted, clubless};
  for (int64_t pindex : {11, 12, 13})
    f.chain(pindex, 100 + 200 * (pindex - 11) + 10, entry(500, NEXT_SUMMER));
  EXPECT_TRUE(f.run().empty());
  EXPECT_TRUE(f.chains.calls.empty());  // no chain bytes were looked for

  LoanFixture undated;
  undated.save.ctx.info_value.game_date.reset();
  undated.save.player_list = {loanee(1)};
  EXPECT_TRUE(undated.run().empty());
}

TEST(LoanObligationsTest, PackageErrorsPassThrough) {
  LoanFixture f;
  f.save.player_list = {loanee(1)};
  f.chains.decoder_error = "no contract layout fits";
  EXPECT_THROW(f.run(), gamesave::ReaderCheckError);
  LoanFixture no_db;
  no_db.save.player_list = {loanee(1)};
  EXPECT_THROW(loan_obligations(no_db.save, no_db.chains.package), gamesave::CorruptSaveError);
}

}  // namespace
}  // namespace qv::importer
