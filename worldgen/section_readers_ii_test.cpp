// The importer's second section readers over a generated save: injuries,
// retirements, transfer offers and coming moves, loan obligations, interest
// blocks and the clubs' interest kinds find exactly what the world laid out.
// Expectations are worked out from the world's plain records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "gamesave/format.hpp"
#include "gamesave/scan.hpp"
#include "worldgen/readers_world.hpp"
#include "importer/readers/future_moves.hpp"
#include "importer/readers/injuries.hpp"
#include "importer/readers/interest_blocks.hpp"
#include "importer/readers/interest_kinds.hpp"
#include "importer/readers/loan_obligations.hpp"
#include "importer/readers/retirements.hpp"
#include "importer/readers/transfer_offers.hpp"

namespace gamesave::worldgen {
namespace {

namespace imp = qv::importer;
using testing::reader_world;

// The world's own date, so expectations do not depend on the day the tests run.
qv::Date today() {
  return reader_world().world.options.game_date;
}

// Builds the expected map from both raw lists by the rules the reader should follow, compares it
// whole, then checks single players planted for one rule each.
TEST(SectionReadersII, CurrentInjuriesTakeTheLaterReturnAndToleratePoorEntries) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  imp::CurrentInjuries want;
  size_t unfit = 0;
  for (const auto* list : {&rw.world.injury_manager.first, &rw.world.injury_manager.second})
    for (const InjuryEntry& e : *list) {
      // Entries of another kind or with an index above 7 are poor ones: they are counted and must
      // not reach the result.
      if (e.kind != 1 || e.index > 7) {
        ++unfit;
        continue;
      }
      // A return on the game date already counts as fit, which the players back today and
      // yesterday confirm below.
      if (!e.player_uid || !rw.player_at.count(*e.player_uid) || e.back <= today()) continue;
      const imp::CurrentInjury injury{e.milestone, e.back};
      auto [it, added] = want.try_emplace(*e.player_uid, injury);
      // Only a strictly later return replaces the entry held; on equal dates the first stays, with
      // its milestone.
      if (!added && it->second.until < injury.until) it->second = injury;
    }
  const imp::CurrentInjuries got = imp::current_injuries(*rw.save);
  EXPECT_EQ(got, want);
  // Pins the number of poor entries in the world, so the comparison above cannot pass merely
  // because none were there to skip.
  EXPECT_EQ(unfit, 10u);
  EXPECT_EQ(got.at(sc.double_injury_player).until, today().plus_days(38));
  EXPECT_EQ(got.at(sc.milestone_free_player).milestone, std::nullopt);
  EXPECT_FALSE(got.count(sc.back_today_player));
  EXPECT_FALSE(got.count(sc.back_yesterday_player));
  // Every typed injury of the model has its raw entry with the same return date.
  for (const InjuryRecord& r : rw.save->injuries()) {
    // Untyped injuries, and records lacking a player or date, are not expected to have a raw
    // entry.
    if (r.kind.value != "typed" || !r.player_uid || !r.date) continue;
    EXPECT_TRUE(std::any_of(
        rw.world.injury_manager.first.begin(), rw.world.injury_manager.first.end(),
        [&](const InjuryEntry& e) { return e.player_uid == r.player_uid && e.back == *r.date; }))
        << *r.player_uid;
  }
}

TEST(SectionReadersII, RetirementPlansPreferAnnouncedThenEarlier) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  imp::RetirementPlans want;
  for (const bool announced : {false, true})
    for (const RetirementEntry& e :
         announced ? rw.world.retirements.announced : rw.world.retirements.unannounced) {
      // A date that does not unpack drops the entry, as the player with the bad date shows at the
      // end.
      const auto date = unpack_date(e.date);
      if (!date || !e.player_uid || !rw.player_at.count(*e.player_uid)) continue;
      const imp::RetirementPlan plan{*date, announced};
      auto [it, added] = want.try_emplace(*e.player_uid, plan);
      // When one plan is announced and the other is not, the announced one wins whatever the
      // dates; otherwise the earlier date does.
      if (!added &&
          (plan.announced != it->second.announced ? plan.announced : plan.date < it->second.date))
        it->second = plan;
    }
  const imp::RetirementPlans got = imp::retirement_plans(*rw.save);
  EXPECT_EQ(got, want);
  // The year the season began: March 2025 gives 2024, so season + 2 means 30 June 2026.
  const int season = today().month >= 7 ? today().year : today().year - 1;
  EXPECT_EQ(got.at(sc.retirement_both_lists_player),
            (imp::RetirementPlan{qv::Date{season + 2, 6, 30}, true}));
  EXPECT_EQ(got.at(sc.retirement_two_plans_player),
            (imp::RetirementPlan{qv::Date{season + 1, 6, 30}, false}));
  // A retirement date already past is still reported.
  EXPECT_LT(got.at(sc.retirement_past_player).date, today());
  EXPECT_FALSE(got.count(sc.retirement_bad_date_player));
}

// First checks the plain list of offers, then how future_terms merges them into one move per
// player, with club names and loan obligations.
TEST(SectionReadersII, TransferOffersAndTheComingMoves) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  std::unordered_map<int64_t, int64_t> listed_by;  // affiliate team -> the club listing it
  for (const ClubRecord& c : rw.world.clubs)
    for (const Team& t : c.teams)
      if (t.is_affiliate) listed_by[t.team_id] = c.uid;
  // The listing club takes precedence over the team's owner, so the affiliate map must be asked
  // first.
  auto club_of = [&](int64_t team) {
    return listed_by.count(team) ? listed_by.at(team) : rw.team_owner(team);
  };
  std::vector<imp::TransferMove> want;
  for (const TransferOffer& o : rw.world.transfers.offers) {
    // Only state 19 with deal 1, 2 or 8 counts; deal 1 becomes "joins" and the other two "offer".
    // As the result is a vector, the order of the offers is compared too.
    if (o.state != 19 || (o.deal != 1 && o.deal != 2 && o.deal != 8)) continue;
    if (!o.player_uid || !rw.player_at.count(*o.player_uid)) continue;
    want.push_back({*o.player_uid, o.deal == 1 ? "joins" : "offer", club_of(o.team_id), o.date});
  }
  EXPECT_EQ(imp::transfer_offers(*rw.save), want);

  // Returns a player's offers in list order and unfiltered by state or deal, so the indexes used
  // below refer to the world's own order.
  auto offers_of = [&](int64_t uid) {
    std::vector<TransferOffer> out;
    for (const TransferOffer& o : rw.world.transfers.offers)
      if (o.player_uid == uid) out.push_back(o);
    return out;
  };
  const auto same_day = offers_of(sc.same_day_offers_player);
  // Stops the test before the indexing below if the world changes. Three offers are planted, yet
  // the expected move names just two clubs.
  ASSERT_EQ(same_day.size(), 3u);
  const int64_t first = club_of(same_day[0].team_id);
  const int64_t second = club_of(same_day[1].team_id);
  // One club's label is empty: its record's name stands in.
  const imp::ClubLabels labels = {{first, ""}, {second, "Second Bidders"}};
  const imp::FutureMoves moves = imp::future_terms(*rw.save, labels, pkg());
  // Mirrors the labels above: only the second club has a usable one, and the others show the name
  // in their record.
  auto shown = [&](int64_t club) {
    return club == second ? std::string("Second Bidders") : rw.club(club).name;
  };

  const auto july = offers_of(sc.july_offer_september_move_player);
  ASSERT_EQ(july.size(), 2u);
  const int64_t joins = club_of(july[1].team_id);
  // Of the two offers, only the agreed move is expected, with the date of the second entry; the
  // other adds no club.
  EXPECT_EQ(moves.at(sc.july_offer_september_move_player),
            (imp::FutureMove{"joins", {{joins, shown(joins)}}, july[1].date}));
  EXPECT_EQ(july[1].date.month, 9);
  EXPECT_EQ(moves.at(sc.same_day_offers_player),
            (imp::FutureMove{
                "offer", {{first, shown(first)}, {second, shown(second)}}, same_day[0].date}));
  const auto affiliate = offers_of(sc.affiliate_offer_player);
  // The lookup with at() below throws if the team is not listed as an affiliate, so this case
  // cannot pass by way of the plain owner.
  ASSERT_EQ(affiliate.size(), 1u);
  EXPECT_EQ(moves.at(sc.affiliate_offer_player).clubs.at(0).club_uid,
            listed_by.at(affiliate[0].team_id));
  ASSERT_EQ(sc.offer_decoy_players.size(), 5u);
  for (int64_t uid : sc.offer_decoy_players) EXPECT_FALSE(moves.count(uid)) << uid;
  // With the obligation, the loaned player's coming move leads to the club his record already
  // names.
  const PlayerRecord& loanee = rw.player(sc.loan_obligation_player).record;
  EXPECT_EQ(moves.at(sc.loan_obligation_player).status, "joins");
  EXPECT_EQ(moves.at(sc.loan_obligation_player).clubs.at(0).club_uid, *loanee.club_uid);
}

// The whole map is compared, so one decoy taken for an obligation fails the test. The expected
// date is the start of the last entry in the contract chain.
TEST(SectionReadersII, LoanObligationsOnlyForTheAgreedMove) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  const PlayerRecord& loanee = rw.player(sc.loan_obligation_player).record;
  const imp::LoanObligations want = {
      {loanee.uid, {*loanee.club_uid, *loanee.contract->chain->back().start}}};
  EXPECT_EQ(imp::loan_obligations(*rw.save, pkg()), want);
  // The decoys are loanees (and one who is not) with a chain much alike.
  EXPECT_EQ(sc.loan_obligation_decoys.size(), 6u);
  size_t on_loan = 0;
  for (int64_t uid : sc.loan_obligation_decoys) {
    const WorldPlayer& p = rw.player(uid);
    // A missing flag counts as not on loan. Five of the six decoys must be loanees, which keeps
    // the one exception in place.
    on_loan += p.record.on_loan.value_or(false);
    EXPECT_EQ(p.chain_moves.size(), p.record.contract->chain->size());
  }
  EXPECT_EQ(on_loan, 5u);
}

// Follows interest in two steps: which clubs a player's record lists, then whether each is active
// or rumoured and which deal is meant.
TEST(SectionReadersII, InterestBlocksAndTheKindsOfInterest) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  imp::InterestMap want;
  for (const WorldPlayer& p : rw.world.players) {
    // Only the last block counts; earlier ones are decoys. A player whose last list is empty is
    // left out of the map.
    const auto& indexes = p.interest.back().club_indexes;
    if (indexes.empty()) continue;
    std::vector<int64_t> clubs;
    for (uint32_t i : indexes) clubs.push_back(rw.world.clubs.at(i).uid);
    want[p.record.uid] = clubs;
  }
  const imp::InterestMap interest = imp::fm_interest(*rw.save);
  EXPECT_EQ(interest, want);
  EXPECT_GT(interest.size(), 20u);
  // Four blocks in the record but two clubs in the result: this shows that the reader settles on
  // one block and does not join them.
  EXPECT_EQ(rw.player(sc.interest_decoy_player).interest.size(), 4u);
  EXPECT_EQ(interest.at(sc.interest_decoy_player).size(), 2u);
  for (int64_t c : interest.at(sc.interest_small_player)) EXPECT_LT(rw.club_at.at(c), 256u);
  // Worlds of 299 clubs or more (not this one) list a player all the longest list can hold.
  if (sc.interest_wide_player) {
    EXPECT_EQ(interest.at(sc.interest_wide_player).size(), 299u);
  }

  // The empty list is a list, not the absence of one.
  SaveContext& ctx = rw.save->context();
  const PlayerRecords& records = ctx.player_records();
  // Held in a named variable because the span below views bytes reached through it.
  SectionHold db = ctx.section(SECTION_GAME_DB);
  const size_t i = rw.player_at.at(sc.interest_empty_player);
  // A record ends where the next one starts, so the offsets need one entry more than there are
  // records.
  const auto span = db.bytes().subspan(
      static_cast<size_t>(records.record_offsets[i]),
      static_cast<size_t>(records.record_offsets[i + 1] - records.record_offsets[i]));
  EXPECT_EQ(imp::interest_in_record(span, rw.world.clubs.size()), std::vector<uint32_t>{});

  // Kinds: ranks under 3 of a record that passes the checks are active; a
  // pair no such record lists is active only for the human's club.
  auto accepted = [](const ClubInterest& r) {
    // The test for no entries is needed by itself, since all_of is true for an empty range. A
    // single unmarked entry rejects the whole record.
    return r.form != InterestRecordForm::none && !r.stated_count && !r.entries.empty() &&
           r.entries.size() <= 64 &&
           std::all_of(r.entries.begin(), r.entries.end(),
                       [](const InterestEntry& e) { return e.marked; });
  };
  std::map<std::pair<int64_t, int64_t>, size_t> best;  // (player, club) -> rank
  std::unordered_map<int64_t, int> first_deal;
  for (const ClubInterest& r : rw.world.transfers.interest) {
    if (!accepted(r)) continue;
    const int64_t club = rw.team_owner(r.team_id);
    for (size_t rank = 0; rank < r.entries.size(); ++rank) {
      const InterestEntry& e = r.entries[rank];
      if (!e.player_uid || !interest.count(*e.player_uid)) continue;
      // The first accepted record that lists the player decides his deal; later ones do not change
      // it.
      first_deal.try_emplace(*e.player_uid, e.deal);
      // A pair may be listed more than once, and its best, meaning lowest, rank is kept.
      auto [it, added] = best.try_emplace({*e.player_uid, club}, rank);
      if (!added) it->second = std::min(it->second, rank);
    }
  }
  const int64_t human = rw.managed_club();
  const imp::InterestSplit split = imp::interest_split(*rw.save, interest);
  size_t active = 0, rumoured = 0;
  for (const auto& [player, clubs] : interest) {
    std::vector<std::pair<int64_t, std::string_view>> kinds;
    for (int64_t club : clubs) {
      auto it = best.find({player, club});
      // A listed pair goes by rank alone, even for the human's club: rank 2 is active, rank 3
      // rumoured. The club comparison applies only to pairs not listed.
      const bool on = it != best.end() ? it->second < 3 : club == human;
      kinds.emplace_back(club, on ? imp::INTEREST_ACTIVE : imp::INTEREST_RUMOURED);
      (on ? active : rumoured) += 1;
    }
    EXPECT_EQ(split.kinds.at(player), kinds) << player;
    auto deal = first_deal.find(player);
    // Deal 7 reads as "free", 4 and 2 as "transfer"; other numbers, and players in no accepted
    // record, have no type.
    const std::optional<std::string_view> type =
        deal == first_deal.end()                 ? std::nullopt
        : deal->second == 7                      ? std::optional<std::string_view>("free")
        : deal->second == 4 || deal->second == 2 ? std::optional<std::string_view>("transfer")
                                                 : std::nullopt;
    // Both sides are optional, so a deal reported where none is expected fails as well as a
    // missing one.
    EXPECT_EQ(split.deals.count(player) ? std::optional(split.deals.at(player)) : std::nullopt,
              type)
        << player;
  }
  // Guards against a world in which one of the two kinds does not occur and half the rule goes
  // untested.
  EXPECT_GT(active, 0u);
  EXPECT_GT(rumoured, 0u);

  // The planted pairs.
  const auto& ranked = interest.at(sc.interest_ranked_player);
  ASSERT_FALSE(ranked.empty());
  // Rumoured but with a deal: the deal is taken from an accepted record whatever the rank.
  EXPECT_EQ(split.kind(sc.interest_ranked_player, ranked.front()), imp::INTEREST_RUMOURED);
  EXPECT_EQ(split.deals.at(sc.interest_ranked_player), "transfer");
  EXPECT_EQ(split.kind(sc.interest_human_club_player, human), imp::INTEREST_ACTIVE);
  for (int64_t c : interest.at(sc.interest_human_club_player))
    if (c != human) {
      EXPECT_EQ(split.kind(sc.interest_human_club_player, c), imp::INTEREST_RUMOURED);
    }
  // Confirms that an accepted record holds deal 9, so the missing type comes from the number and
  // not from a missing record.
  EXPECT_EQ(first_deal.at(sc.interest_deal_player), 9);
  EXPECT_FALSE(split.deals.count(sc.interest_deal_player));
}

}  // namespace
}  // namespace gamesave::worldgen
