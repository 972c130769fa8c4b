// The special cases of the importer's raw scans, planted among the ordinary
// layouts: team records the label rules treat apart and records the scan
// must refuse, club ratings rows that test the row search, interest blocks
// and club-interest records with their decoys, transfer offers the merge
// keeps or drops, and injury, retirement and shortlist entries the readers
// pick between or pass over.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "common/utf8.hpp"
#include "gamesave/scan.hpp"
#include "worldgen/build_state.hpp"

namespace gamesave::worldgen::detail {

void Builder::plant_raw_cases(Rng& rng) {
  SpecialCases& sc = world_.special;
  const qv::Date& today = world_.options.game_date;

  // ---- team records ----------------------------------------------------------
  // world_.team_texts[t] is the record of teams_[t] until the decoys go in.
  std::vector<bool> team_taken(teams_.size(), false);
  auto pick_team = [&](const std::function<bool(size_t)>& fits) -> std::optional<size_t> {
    std::vector<size_t> candidates;
    for (size_t t = 0; t < teams_.size(); ++t)
      if (!team_taken[t] && fits(t)) candidates.push_back(t);
    if (candidates.empty()) return std::nullopt;
    const size_t t = candidates[rng.below(candidates.size())];
    team_taken[t] = true;
    return t;
  };
  if (auto t = pick_team([&](size_t k) { return teams_[k].type == 0; })) {
    std::string name = world_.clubs[teams_[*t].club].name + " Association Football Club";
    while (name.size() < 120) name += " Limited";
    size_t count = qv::utf8::length(name);
    while (name.size() > 120) name = std::string(qv::utf8::cut(name, --count));
    name.resize(120, '.');
    world_.team_texts[*t].short_name = std::move(name);
    sc.long_name_team = teams_[*t].team_id;
  }
  if (auto t = pick_team([&](size_t k) {
        return teams_[k].type == 0 && !world_.team_texts[k].short_name.empty();
      })) {
    world_.team_texts[*t].short_name.clear();
    sc.first_text_only_team = teams_[*t].team_id;
  }
  if (auto t = pick_team([&](size_t k) { return teams_[k].type == 10; })) {
    world_.team_texts[*t].name.clear();
    world_.team_texts[*t].short_name.clear();
    sc.unnamed_u21_team = teams_[*t].team_id;
  }
  // A team of a type the importer has no label for, and no name.
  if (auto t = pick_team([&](size_t k) { return teams_[k].type == 12 || teams_[k].type == 1; })) {
    constexpr int UNLISTED = 4;
    const int64_t id = teams_[*t].team_id;
    teams_[*t].type = UNLISTED;
    for (ClubRecord& club : world_.clubs)
      for (Team& team : club.teams)
        if (team.team_id == id) team.type = UNLISTED;
    TeamText& text = world_.team_texts[*t];
    text.type = UNLISTED;
    text.name.clear();
    text.short_name.clear();
    sc.unlisted_type_team = id;
  }
  // Decoys right before two records, with their ids: a scan that took one
  // would give that team the decoy's name.
  if (world_.team_texts.size() >= 2) {
    size_t a = rng.below(world_.team_texts.size());
    size_t b = rng.below(world_.team_texts.size() - 1);
    if (b >= a) ++b;
    const size_t later = std::max(a, b), earlier = std::min(a, b);
    TeamText too_long = world_.team_texts[later];
    too_long.decoy = true;
    too_long.name = std::string(121, 'R');
    too_long.short_name = "Decoy";
    world_.team_texts.insert(world_.team_texts.begin() + static_cast<ptrdiff_t>(later), too_long);
    TeamText broken = world_.team_texts[earlier];
    broken.decoy = true;
    broken.name = "Broken \xC3";
    broken.short_name = "Decoy";
    world_.team_texts.insert(world_.team_texts.begin() + static_cast<ptrdiff_t>(earlier), broken);
  }

  // ---- club in-game data ----------------------------------------------------
  if (!world_.club_ratings.empty()) {
    ClubRatings& r = world_.club_ratings[rng.below(world_.club_ratings.size())];
    r.long_form = true;
    sc.long_form_ratings_club = r.club_uid;
  }
  // An entry that holds the next row's index. As the row's last entry it
  // is followed by the 01 block and FF bytes, which no row header fits.
  if (world_.club_ratings.size() >= 2) {
    const size_t k = rng.below(world_.club_ratings.size() - 1);
    ClubRatings& r = world_.club_ratings[k];
    r.entries.push_back(static_cast<uint32_t>(k + 1));
    sc.next_index_entry_club = r.club_uid;
  }
  // Ratings the game has not set, and one of 0.
  if (world_.club_ratings.size() >= 2) {
    world_.club_ratings[rng.below(world_.club_ratings.size())].training = 255;
    world_.club_ratings[rng.below(world_.club_ratings.size())].youth_recruitment = 0;
  }

  // ---- interest and transfers --------------------------------------------------
  // Players no club wants yet appear in no club-interest record and no offer,
  // so what is planted on them is all the scans find.
  auto block = [&](size_t i) -> InterestBlock& { return world_.players[i].interest.back(); };
  auto quiet = [&](size_t i) {
    return first_team_player(i) && !world_.players[i].female && world_.players[i].record.contract &&
           block(i).club_indexes.empty();
  };
  auto pick_quiet = [&] { return pick_player(rng, quiet); };
  // Teams another club lists as affiliates: an offer by one is the lister's.
  std::unordered_set<int64_t> listed;
  for (const ClubRecord& c : world_.clubs)
    for (const Team& t : c.teams)
      if (t.is_affiliate) listed.insert(t.team_id);
  auto team_of = [&](size_t club) { return teams_[plans_[club].teams.front()].team_id; };
  auto bids_as_itself = [&](size_t club) {
    return !plans_[club].teams.empty() && !listed.count(team_of(club));
  };
  std::vector<uint32_t> buyers;  // men's clubs bidding with their own first team, not the human's
  for (size_t c = 0; c < plans_.size(); ++c)
    if (!plans_[c].holding && !plans_[c].women && bids_as_itself(c) && c != managed_club_)
      buyers.push_back(static_cast<uint32_t>(c));
  auto add_interest = [&](size_t i, uint32_t club) {
    auto& list = block(i).club_indexes;
    auto at = std::lower_bound(list.begin(), list.end(), club);
    if (at == list.end() || *at != club) list.insert(at, club);
  };
  auto contract_club_of = [&](size_t i) {
    return world_.players[i].record.contract->club_uid.value_or(0);
  };
  // Distinct buyers that are not the player's contract club.
  auto buyers_for = [&](size_t i, size_t n) {
    std::vector<uint32_t> out;
    for (size_t tries = 0; out.size() < n && tries < 64 && !buyers.empty(); ++tries) {
      const uint32_t c = buyers[rng.below(buyers.size())];
      if (world_.clubs[c].uid != contract_club_of(i) &&
          std::find(out.begin(), out.end(), c) == out.end())
        out.push_back(c);
    }
    return out;
  };

  if (auto got = pick_quiet()) sc.interest_empty_player = world_.players[*got].record.uid;
  // Indexes below 256, whose high bytes are all zero.
  if (auto got = pick_quiet()) {
    for (size_t k = 0, added = 0; k < buyers.size() && buyers[k] < 256 && added < 3; k += 7)
      if (world_.clubs[buyers[k]].uid != contract_club_of(*got)) {
        add_interest(*got, buyers[k]);
        ++added;
      }
    if (!block(*got).club_indexes.empty())
      sc.interest_small_player = world_.players[*got].record.uid;
  }
  if (world_.clubs.size() >= 299)
    if (auto got = pick_quiet()) {
      auto& list = block(*got).club_indexes;
      for (uint32_t c = 0; c < 299; ++c) list.push_back(c);
      sc.interest_wide_player = world_.players[*got].record.uid;
    }
  if (buyers.size() >= 5)
    if (auto got = pick_quiet()) {
      std::vector<uint32_t> c = buyers_for(*got, 5);
      std::sort(c.begin(), c.end());
      if (c.size() == 5) {
        WorldPlayer& p = world_.players[*got];
        InterestBlock real = p.interest.back();
        real.club_indexes = {c[3], c[4]};
        InterestBlock old_list = real, undated = real, bad_run = real;
        old_list.decoy = InterestDecoy::dated_1900;
        old_list.club_indexes = {c[0], c[1]};
        undated.decoy = InterestDecoy::bad_date;
        undated.club_indexes = {c[2]};
        bad_run.decoy = InterestDecoy::bad_run;
        bad_run.rated_run = true;
        bad_run.club_indexes.clear();
        p.interest = {old_list, undated, bad_run, real};
        sc.interest_decoy_player = p.record.uid;
      }
    }

  // Club-interest records written before the ordinary ones: the decoys, a
  // record whose first rank names nobody, and two records ranking one player
  // with different deal codes.
  std::vector<ClubInterest> front;
  if (buyers.size() >= 3) {
    const uint32_t club = buyers[rng.below(buyers.size())];
    auto elsewhere = [&](size_t i) {
      return quiet(i) && contract_club_of(i) != world_.clubs[club].uid;
    };
    auto a = pick_player(rng, elsewhere), b = pick_player(rng, elsewhere),
         p = pick_player(rng, elsewhere);
    if (a && b && p) {
      for (size_t i : {*a, *b, *p}) add_interest(i, club);
      const int64_t pa = world_.players[*a].record.uid, pb = world_.players[*b].record.uid,
                    pp = world_.players[*p].record.uid;
      auto record = [&](std::vector<InterestEntry> entries) {
        ClubInterest r;
        r.team_id = team_of(club);
        r.entries = std::move(entries);
        return r;
      };
      // Each decoy ranks P first as a free transfer: taken, it would make
      // him active and free.
      ClubInterest no_entries = record({{pp, 7, true}});
      no_entries.stated_count = 0;
      std::vector<InterestEntry> many{{pp, 7, true}};
      many.resize(65, InterestEntry{std::nullopt, 7, true});
      ClubInterest too_many = record(many);
      ClubInterest unmarked = record({{pp, 7, true}, {pa, 7, false}});
      ClubInterest formless = record({{pp, 7, true}});
      formless.form = InterestRecordForm::none;
      ClubInterest ranked =
          record({{std::nullopt, 4, true}, {pa, 4, true}, {pb, 2, true}, {pp, 4, true}});
      ranked.form = InterestRecordForm::long_form;
      front.insert(front.end(), {no_entries, too_many, unmarked, formless, ranked});
      sc.interest_ranked_player = pp;
    }
  }
  if (auto got = pick_quiet()) {
    const std::vector<uint32_t> two = buyers_for(*got, 2);
    if (two.size() == 2) {
      for (uint32_t c : two) add_interest(*got, c);
      const int64_t uid = world_.players[*got].record.uid;
      ClubInterest first, later;
      first.team_id = team_of(two[0]);
      first.entries = {{uid, 9, true}};
      later.team_id = team_of(two[1]);
      later.entries = {{uid, 7, true}};
      front.insert(front.end(), {first, later});
      sc.interest_deal_player = uid;
    }
  }
  if (managed_club_ != SIZE_MAX)
    if (auto got = pick_quiet()) {
      // The human's club wants him but has written nothing down; so has another club.
      add_interest(*got, static_cast<uint32_t>(managed_club_));
      for (uint32_t c : buyers_for(*got, 1)) add_interest(*got, c);
      sc.interest_human_club_player = world_.players[*got].record.uid;
    }
  world_.transfers.interest.insert(world_.transfers.interest.begin(), front.begin(), front.end());

  // Offers.
  TransferManager& tm = world_.transfers;
  auto offer = [&](size_t i, int64_t team, int deal, const qv::Date& date) {
    TransferOffer o;
    o.player_uid = world_.players[i].record.uid;
    o.team_id = team;
    o.deal = deal;
    o.date = date;
    return o;
  };
  if (auto got = pick_quiet()) {
    const std::vector<uint32_t> c = buyers_for(*got, 2);
    if (c.size() == 2) {
      tm.offers.push_back(offer(*got, team_of(c[0]), 2, qv::Date{season_year_ + 1, 7, 1}));
      tm.offers.push_back(offer(*got, team_of(c[1]), 1, qv::Date{season_year_ + 1, 9, 1}));
      sc.july_offer_september_move_player = world_.players[*got].record.uid;
    }
  }
  if (auto got = pick_quiet()) {
    const std::vector<uint32_t> c = buyers_for(*got, 3);
    if (c.size() == 3) {
      const qv::Date day = today.plus_days(45);
      tm.offers.push_back(offer(*got, team_of(c[0]), 2, day));
      tm.offers.push_back(offer(*got, team_of(c[1]), 8, day));
      tm.offers.push_back(offer(*got, team_of(c[2]), 2, day.plus_days(30)));
      sc.same_day_offers_player = world_.players[*got].record.uid;
    }
  }
  // By a team that a parent club lists among its affiliates: the parent bids.
  for (size_t c = 0; c < world_.clubs.size() && !sc.affiliate_offer_player; ++c)
    for (const Team& t : world_.clubs[c].teams) {
      if (!t.is_affiliate) continue;
      const int64_t parent = world_.clubs[c].uid;
      if (auto got = pick_player(rng, [&](size_t i) {
            return quiet(i) && contract_club_of(i) != parent &&
                   world_.players[i].record.club_uid != parent;
          })) {
        tm.offers.push_back(offer(*got, t.team_id, 2, today.plus_days(20)));
        sc.affiliate_offer_player = world_.players[*got].record.uid;
      }
      break;
    }
  if (!buyers.empty()) {
    // Records the scan refuses or the merge drops: another deal kind, a
    // closed state, a date not after the game date, the player's own club.
    for (int decoy = 0; decoy < 5; ++decoy) {
      auto got = pick_player(rng, [&](size_t i) {
        return quiet(i) && (decoy != 3 || bids_as_itself(player_plans_[i].club));
      });
      if (!got) break;
      const std::vector<uint32_t> c = buyers_for(*got, 1);
      if (c.empty()) continue;
      TransferOffer o = offer(*got, team_of(c[0]), 2, today.plus_days(20));
      if (decoy == 0) o.deal = 3;
      if (decoy == 1) o.state = 18;
      if (decoy == 2) o.date = today;
      if (decoy == 3) o.team_id = team_of(player_plans_[*got].club);
      if (decoy == 4) {
        tm.cut_short = o;  // the section ends inside it
      } else {
        tm.offers.push_back(o);
      }
      sc.offer_decoy_players.push_back(*o.player_uid);
    }
    TransferOffer nobody;
    nobody.team_id = team_of(buyers.front());
    nobody.date = today.plus_days(20);
    tm.offers.push_back(nobody);
  }

  // ---- injuries ----------------------------------------------------------------
  InjuryManager& im = world_.injury_manager;
  for (InjuryEntry& e : im.first)
    if (e.player_uid == sc.injured_player) {
      e.milestone.reset();
      sc.milestone_free_player = sc.injured_player;
    }
  {
    InjuryEntry unknown;
    unknown.back = today.plus_days(30);
    unknown.milestone = today.plus_days(10);
    im.first.push_back(unknown);
  }
  std::unordered_set<int64_t> injured;
  for (const InjuryEntry& e : im.first)
    if (e.player_uid) injured.insert(*e.player_uid);
  // Ten entries of another shape, the most the reader lets pass, for players
  // who are fit: counted, they would show as injured.
  for (int k = 0; k < 10; ++k)
    if (auto got = pick_player(rng, [&](size_t i) {
          return first_team_player(i) && !injured.count(world_.players[i].record.uid);
        })) {
      InjuryEntry e;
      e.back = today.plus_days(15 + k);
      e.player_uid = world_.players[*got].record.uid;
      if (k < 5) {
        e.kind = 2;
      } else {
        e.index = 8;
      }
      (k % 2 ? im.second : im.first).push_back(e);
    }

  // ---- retirements -----------------------------------------------------------
  RetirementManager& rm = world_.retirements;
  std::unordered_set<int64_t> retiring;
  for (const auto* list : {&rm.unannounced, &rm.announced})
    for (const RetirementEntry& e : *list)
      if (e.player_uid) retiring.insert(*e.player_uid);
  auto pick_veteran = [&] {
    return pick_player(rng, [&](size_t i) {
      return first_team_player(i) && player_plans_[i].age >= 31 &&
             !retiring.count(world_.players[i].record.uid);
    });
  };
  const uint32_t this_summer = pack_date(june_30(season_year_ + 1));
  const uint32_t next_summer = pack_date(june_30(season_year_ + 2));
  if (auto got = pick_veteran()) {
    const int64_t uid = world_.players[*got].record.uid;
    rm.unannounced.push_back({uid, this_summer});
    rm.announced.push_back({uid, next_summer});
    sc.retirement_both_lists_player = uid;
  }
  if (auto got = pick_veteran()) {
    const int64_t uid = world_.players[*got].record.uid;
    rm.unannounced.push_back({uid, next_summer});
    rm.unannounced.push_back({uid, this_summer});
    sc.retirement_two_plans_player = uid;
  }
  if (auto got = pick_veteran()) {
    const int64_t uid = world_.players[*got].record.uid;
    rm.unannounced.push_back({uid, pack_date(today.plus_days(-30))});
    sc.retirement_past_player = uid;
  }
  if (auto got = pick_veteran()) {
    const int64_t uid = world_.players[*got].record.uid;
    // Day 0 of the year: no date.
    rm.unannounced.push_back({uid, static_cast<uint32_t>(season_year_ + 1) << 16});
    sc.retirement_bad_date_player = uid;
  }
  rm.announced.push_back({std::nullopt, this_summer});

  // ---- shortlists ------------------------------------------------------------
  auto& lists = world_.scouting.lists;
  for (size_t k = 0; k < lists.size() && k < 2; ++k) lists[k].decoy_tail_before = true;
  if (!lists.empty() && !lists.front().entries.empty())
    lists.front().entries.front().added = ShortlistDay{1, 0, 1900};
}

}  // namespace gamesave::worldgen::detail
