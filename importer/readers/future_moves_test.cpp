#include "importer/readers/future_moves.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/scan.hpp"
#include "testing/bytes.hpp"
#include "testing/chain_package.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

const Date CLOCK{2026, 8, 1};
const Date JUL1{2027, 7, 1};
const Date SEP1{2027, 9, 1};

gamesave::ClubIndex clubs() {
  gamesave::ClubIndex c;
  for (int64_t uid : {70, 71, 72, 73}) {
    gamesave::ClubRecord r;
    r.uid = uid;
    r.name = "Club " + std::to_string(uid);
    c.club_by_uid[uid] = c.clubs.size();
    c.clubs.push_back(r);
  }
  return c;
}

TransferMove move(int64_t player, std::string_view status, int64_t club, Date date) {
  return TransferMove{player, std::string(status), club, date};
}

TEST(FutureMovesTest, MergesOffersAgreedMovesAndLoans) {
  const ContractClubs contracts = {{1, 70}, {2, 70}, {3, std::nullopt}};
  const std::vector<TransferMove> offers = {
      // 1: an offer in July and an agreed move in September: he joins in September.
      move(1, MOVE_OFFER, 71, JUL1),
      move(1, MOVE_JOINS, 72, SEP1),
      // 2: two clubs on the earliest date, one of them twice; later offers,
      // offers on or before the game date and his own club's do not count.
      move(2, MOVE_OFFER, 72, SEP1),
      move(2, MOVE_OFFER, 71, JUL1),
      move(2, MOVE_OFFER, 73, JUL1),
      move(2, MOVE_OFFER, 71, JUL1),
      move(2, MOVE_OFFER, 72, CLOCK),
      move(2, MOVE_OFFER, 72, Date{2026, 7, 1}),
      move(2, MOVE_OFFER, 70, Date{2026, 12, 1}),
      // 3: no contract club, so only the date counts; an agreed move and a
      // loan obligation on the same date list the agreed move's club first.
      move(3, MOVE_JOINS, 70, JUL1),
      // 4: only moves that do not count.
      move(4, MOVE_OFFER, 71, CLOCK),
  };
  const LoanObligations loans = {{3, {73, JUL1}}, {5, {99, Date{2020, 1, 1}}}};
  // Club 73's label is empty, so its record's name is used; club 99 has
  // neither a label nor a record.
  const ClubLabels labels = {{71, "Rovers (Women)"}, {73, ""}};
  const FutureMoves want = {
      {1, {"joins", {{72, "Club 72"}}, SEP1}},
      {2, {"offer", {{71, "Rovers (Women)"}, {73, "Club 73"}}, JUL1}},
      {3, {"joins", {{70, "Club 70"}, {73, "Club 73"}}, JUL1}},
      {5, {"joins", {{99, std::nullopt}}, Date{2020, 1, 1}}},  // loans are taken as they are
  };
  EXPECT_EQ(merge_future_moves(CLOCK, contracts, offers, loans, labels, clubs()), want);
}

std::vector<uint8_t> offer_record(uint32_t reference, uint32_t team, const Date& date) {
  qv::testing::Bytes b;
  b.u8(0).u8(0x14).u8(0).u32(reference).u8(0).u32(team).u8(0).u32(team);
  b.pad_to(29).u8(TM_OPEN).u32(0xFFFFFFFF).pad_to(44).u8(2).pad_to(60);
  b.u32(gamesave::pack_date(date));
  return b.data();
}

TEST(FutureMovesTest, ReadsTheOpenSave) {
  qv::testing::FakeSave save;
  qv::testing::ChainPackage chains;
  save.ctx.info_value.game_date = CLOCK;
  save.ctx.clubs = clubs();
  save.ctx.clubs.team_to_club = {{700, {70, 0}}, {710, {71, 0}}};
  save.add_record(100, 1, 10);
  save.add_record(200, 2, 11);

  gamesave::PlayerRecord offered;
  offered.uid = 1;
  offered.contract.emplace();
  offered.contract->club_uid = 70;
  gamesave::PlayerRecord loaned;
  loaned.uid = 2;
  loaned.club_uid = 71;
  loaned.loan_parent_club_uid = 70;
  loaned.contract.emplace();
  loaned.contract->club_uid = 70;
  gamesave::ChainEntry later;
  later.club_uid = 71;
  later.start = SEP1;
  later.has_terms = true;
  loaned.contract->chain = std::vector<gamesave::ChainEntry>{later};
  save.player_list = {offered, loaned};
  chains.chains[11] = gamesave::ChainRecords{{210}, {later}};
  std::vector<uint8_t> db(300);
  db[210 + MOVE_TYPE_AT] = TRANSFER_AGREED;
  save.ctx.set_section("game_db", db);

  // An offer by club 71 for player 1, and one by his own club that does not count.
  std::vector<uint8_t> tm = offer_record(11, 710, JUL1);
  const std::vector<uint8_t> own = offer_record(11, 700, JUL1);
  tm.insert(tm.end(), own.begin(), own.end());
  save.ctx.set_section("transfer_man", tm);

  const FutureMoves want = {{1, {"offer", {{71, "Club 71"}}, JUL1}},
                            {2, {"joins", {{71, "Club 71"}}, SEP1}}};
  EXPECT_EQ(future_terms(save, {}, chains.package), want);
  EXPECT_EQ(save.players_walks, 1);  // one walk serves both the contracts and the loans
  EXPECT_EQ(save.ctx.holds_open, 0);

  // Without a game date nothing is read at all.
  save.ctx.info_value.game_date.reset();
  save.ctx.set_section("transfer_man", {0x01});
  EXPECT_TRUE(future_terms(save, {}, chains.package).empty());
  EXPECT_EQ(save.players_walks, 1);
  EXPECT_EQ(save.ctx.holds_taken, 2);
}

}  // namespace
}  // namespace qv::importer
