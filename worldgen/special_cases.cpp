// The special cases the importer's readers handle, planted among ordinary
// records so that one small world reaches every branch. Each case picks a
// fitting record with the world's own random stream, so the choice changes
// with the seed but the case is always there.
#include <algorithm>
#include <functional>

#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"
#include "worldgen/labels.hpp"
#include "worldgen/nations.hpp"

namespace gamesave::worldgen::detail {
namespace {

// In UTF-8 each byte of a character beyond ASCII is 0x80 or more. The cast is needed because a
// plain char may be signed, which would make those bytes negative.
bool has_non_ascii(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}
// Latin letters with marks: lead bytes C3..C5 (Latin-1 Supplement, Latin Extended-A).
bool has_accent(const std::string& s) {
  // Continuation bytes are 80..BF, so they cannot be mistaken for these lead bytes. "ñ" is C3 B1
  // and matches on its first byte.
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xC3 && b <= 0xC5;
  });
}
// Cyrillic (lead bytes D0..D4) or CJK (three-byte sequences from E3).
bool has_non_latin(const std::string& s) {
  // Letters such as "ć" (C4 87) do not match, so an accented Latin name does not pass for a
  // non-Latin one.
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0xD0 && b <= 0xD4) || (b >= 0xE3 && b <= 0xE9);
  });
}

}  // namespace

// Gives the index of a random free player who satisfies fits and marks him taken, so later picks
// cannot reuse him for another case. When nobody fits it returns nullopt and marks no one.
std::optional<size_t> Builder::pick_player(Rng& rng, const std::function<bool(size_t)>& fits) {
  // The first few fitting players from a random place on: a large world
  // need not be walked whole for every case.
  constexpr size_t ENOUGH = 64;
  const size_t n = world_.players.size();
  // With no players there is nothing to draw from, and the modulo below would divide by zero.
  if (n == 0) return std::nullopt;
  const size_t from = rng.below(n);
  std::vector<size_t> candidates;
  for (size_t k = 0; k < n && candidates.size() < ENOUGH; ++k) {
    // Wraps past the end: with 10 players and a start of 8 the order is 8, 9, 0, 1 and so on. fits
    // is tested last, so it runs just for players who are neither taken nor reserved.
    const size_t i = (from + k) % n;
    if (!taken_[i] && !is_reserved(i) && fits(i)) candidates.push_back(i);
  }
  if (candidates.empty()) return std::nullopt;
  const size_t i = candidates[rng.below(candidates.size())];
  taken_[i] = true;
  return i;
}

// Picks up to count distinct players and marks them taken. Unlike pick_player it walks the whole
// world, so the choice is among all who fit; the result is shorter than count when too few do.
std::vector<size_t> Builder::pick_players(Rng& rng, const std::function<bool(size_t)>& fits,
                                          size_t count) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < world_.players.size(); ++i)
    if (!taken_[i] && !is_reserved(i) && fits(i)) candidates.push_back(i);
  count = std::min(count, candidates.size());
  for (size_t k = 0; k < count; ++k) {
    // One step of a partial shuffle: slot k gets a random candidate from those not yet chosen.
    // With 5 candidates and k = 1 the index falls in 1..4, so slot 0 stays as it was.
    std::swap(candidates[k], candidates[k + rng.below(candidates.size() - k)]);
    taken_[candidates[k]] = true;
  }
  candidates.resize(count);
  return candidates;
}

// SIZE_MAX marks a player without a team and must be ruled out before teams_ is indexed. Type 0 is
// the first team.
bool Builder::first_team_player(size_t i) const {
  const PlayerPlan& pl = player_plans_[i];
  return pl.team != SIZE_MAX && teams_[pl.team].type == 0;
}

// A man in a first team, not on loan, whose contract chain has a single link. Cases picked with
// this test rely on it to use the contract and its first link without checking. Adding a second
// link, as the renewal case does, ends the player's being ordinary.
bool Builder::ordinary_player(size_t i) const {
  const PlayerRecord& r = world_.players[i].record;
  return first_team_player(i) && !r.on_loan.value_or(false) && r.contract && r.contract->chain &&
         r.contract->chain->size() == 1 && !world_.players[i].female;
}

// Prefers a loan the world already has, recognised by its two-link chain. Failing that, it turns
// an ordinary player into a loanee, and returns nullopt when there is no lender or nobody
// suitable.
std::optional<size_t> Builder::pick_loanee(Rng& rng) {
  if (auto got = pick_player(rng, [&](size_t i) {
        const PlayerRecord& r = world_.players[i].record;
        return r.on_loan.value_or(false) && r.contract && r.contract->chain &&
               r.contract->chain->size() == 2;
      }))
    return got;
  if (lenders_.empty()) return std::nullopt;
  auto j = pick_player(rng, [&](size_t i) {
    // ordinary_player comes first because the club index is then used on plans_ without a check.
    return ordinary_player(i) && plans_[player_plans_[i].club].tier != 1 &&
           !plans_[player_plans_[i].club].women && player_plans_[i].age <= 26;
  });
  if (!j) return std::nullopt;
  WorldPlayer& p = world_.players[*j];
  // His present club becomes the borrower and is noted before the contract is redone. He first
  // gets a deal with the lender, then the loan back to the borrower is laid over it.
  const size_t borrower = player_plans_[*j].club;
  const size_t lender = lenders_[rng.below(lenders_.size())];
  set_contract(rng, p, lender, player_plans_[*j].age, p.record.ability->current.value_or(80));
  apply_loan(rng, p, borrower, lender);
  set_market(p, borrower);
  return j;
}

// Plants one case after another and records who or what carries it in world_.special. A case for
// which no player fits leaves its id unset. The MLS competition and the club of unknown gender are
// read from there, so they must be set before this call. The picks share one random stream and the
// taken marks, so reordering the cases changes who gets them.
void Builder::plant_special_cases(Rng& rng) {
  SpecialCases& sc = world_.special;
  const qv::Date& today = world_.options.game_date;
  // Marks are kept by player index, so no player may be added or removed while cases are being
  // planted.
  taken_.assign(world_.players.size(), false);
  auto pick = [&](const std::function<bool(size_t)>& fits) { return pick_player(rng, fits); };
  auto first_team = [&](size_t i) { return first_team_player(i); };
  auto ordinary = [&](size_t i) { return ordinary_player(i); };
  auto tier_of = [&](size_t i) { return plans_[player_plans_[i].club].tier; };
  auto in_league = [&](size_t i, int64_t league) {
    // Free agents have a club of SIZE_MAX, which must be ruled out before plans_ is indexed.
    return player_plans_[i].club != SIZE_MAX && plans_[player_plans_[i].club].league == league;
  };

  // Ordinary contracted player with every contract field.
  if (auto got = pick([&](size_t i) {
        const int age = player_plans_[i].age;
        // ordinary goes before tier_of, which uses the club index unchecked.
        return ordinary(i) && tier_of(i) == 1 && age >= 22 && age <= 29 &&
               player_plans_[i].role != Role::goalkeeper && !in_league(i, sc.mls_competition_id);
      })) {
    WorldPlayer& p = world_.players[*got];
    PlayerRecord& r = p.record;
    ContractRecord& k = *r.contract;
    // Capped at 188 so that the potential, 12 higher, does not pass 200. The peak at ca + 5 lies
    // between the two, which keeps this player from being one whose peak is out of range.
    const int ca = std::min(r.ability->current.value_or(100), 188);
    r.ability = Ability{ca, ca + 12, std::nullopt};
    p.peak_ca = ca + 5;
    r.transfer_value_state = value_state(0);
    k.kind = contract_kind(1);
    k.start = qv::Date{season_year_, 7, 1};
    k.end = june_30(season_year_ + 4);
    k.end_source = end_source(0);
    // A transfer value of 1,000,000 gives 2,500,000 before rounding. The fees below follow from
    // it: three quarters is 1,875,000, five quarters 3,125,000 and half 1,250,000.
    const int64_t fee = round_significant(r.transfer_value.value_or(1000000) * 2 + 500000);
    k.clauses = {
        {clause_kind(0), fee, int64_t{730}},
        {clause_kind(16), fee * 3 / 4, std::nullopt},
        {clause_kind(18), fee * 5 / 4, int64_t{365}},
        {clause_kind(57), int64_t{10}, std::nullopt},
        {clause_kind(54), round_significant(fee / 2), std::nullopt},
    };
    (*k.chain)[0] =
        ChainEntry{k.club_uid, k.wage, int64_t{1}, k.squad_status.raw, k.start, k.end, true};
    // A tenth of the wage plus 100: a wage of 5,000 gives 600 before rounding. The 100 keeps the
    // amount above zero for a tiny wage.
    k.unknown.set("e16", round_significant(k.wage.value_or(1000) / 10 + 100));
    // Both listing bits are set at once, so one player covers the two flags.
    k.unknown.set("e39", TRANSFER_LISTED_BIT | LOAN_LISTED_BIT);
    const ClubRecord& club = world_.clubs[player_plans_[*got].club];
    r.home_grown_club_uids = std::vector<int64_t>{club.uid};
    // The club must have a nation, since the optional is read directly.
    r.home_grown_nation_ids = std::vector<int64_t>{*club.nation_id};
    // The four bits are added to those the player already has, so no drawn trait is lost.
    r.trait_bits = r.trait_bits.value_or(0) | (uint64_t{1} << 49) | (uint64_t{1} << 53) |
                   (uint64_t{1} << 2) | (uint64_t{1} << 7);
    set_market(p, player_plans_[*got].club);
    const bool has_row =
        std::any_of(world_.season_stats.begin(), world_.season_stats.end(),
                    [&](const SeasonStatsRow& s) { return s.player_uid == r.uid; });
    // The case needs a season row to go with the contract. One is added just when he has none, and
    // counts at least one match even if his club has played none.
    if (!has_row) {
      const int matches = std::max(1, club_matches_[player_plans_[*got].club]);
      add_stats_row(rng, *got, player_plans_[*got].team, matches, 0, "overall", 0);
    }
    sc.full_contract_player = r.uid;
  }

  // A renewal offer under negotiation: no kind, the running deal and the offer.
  if (auto got = pick(ordinary)) {
    PlayerRecord& r = world_.players[*got].record;
    ContractRecord& k = *r.contract;
    // The offer starts as a copy of the running link and takes up where that ends: a deal ending
    // in June 2027 gives an offer from 1 July 2027 to 30 June 2030, and a wage of 5,000 becomes
    // 6,100 before rounding.
    ChainEntry offer = (*k.chain)[0];
    offer.start = qv::Date{k.end->year, 7, 1};
    offer.end = june_30(k.end->year + 3);
    offer.wage = round_significant(k.wage.value_or(1000) * 6 / 5 + 100);
    // The running deal stays first in the chain. The contract's own start, end and wage then take
    // the offer's values, so the running terms can be read just from that first link.
    k.chain->push_back(offer);
    k.kind.reset();
    k.start = offer.start;
    k.end = offer.end;
    k.wage = offer.wage;
    sc.renewal_offer_player = r.uid;
  }

  if (auto got = pick_loanee(rng)) sc.loanee = world_.players[*got].record.uid;

  if (auto got = pick([&](size_t i) { return player_plans_[i].club == SIZE_MAX; }))
    sc.free_agent = world_.players[*got].record.uid;
  if (auto got = pick([&](size_t i) { return world_.players[i].female; }))
    sc.womens_club_player = world_.players[*got].record.uid;

  // A woman at the club of no recorded gender, whose history shows a women's club.
  if (auto got = pick([&](size_t i) {
        return player_plans_[i].club != SIZE_MAX &&
               world_.clubs[player_plans_[i].club].uid == sc.unknown_gender_club;
      })) {
    WorldPlayer& p = world_.players[*got];
    // The flag, the drawn person and the shown name are changed together, so that the record does
    // not keep a man's name.
    p.female = true;
    p.person = draw_names(rng, ENGLAND, true);
    p.record.name = display_name(p.person);
    // Uses the first women's club found and then stops, so she gets one history row, for the
    // season before the current one.
    for (size_t c = 0; c < plans_.size(); ++c)
      if (plans_[c].women) {
        SeasonHistoryRow h;
        h.player_uid = p.record.uid;
        h.club_uid = world_.clubs[c].uid;
        h.year = season_year_ - 1;
        h.competition_id = plans_[c].league;
        h.appearances = 14;
        h.goals = 1;
        h.assists = 2;
        world_.season_history.push_back(h);
        break;
      }
    sc.unknown_gender_club_player = p.record.uid;
  }

  // An injured player with a typed record.
  if (auto got = pick([&](size_t i) { return first_team(i) && !world_.players[i].female; })) {
    InjuryRecord inj;
    inj.kind = TextCode{"typed", 1};
    inj.type_name = "Hamstring Strain";
    inj.player_uid = world_.players[*got].record.uid;
    // The two dates lie 12 days before and 21 days after the game date, so the injury spans today.
    inj.start = today.plus_days(-12);
    inj.date = today.plus_days(21);
    world_.injuries.push_back(inj);
    sc.injured_player = *inj.player_uid;
  }

  // Four bans: a dated competition ban, an undated national ban, one in a
  // competition whose name is not ASCII and one whose ids name nothing.
  if (auto got = pick(ordinary)) {
    PlayerRecord& r = world_.players[*got].record;
    // The importer shows a ban's competition by its short name.
    const CompetitionRecord* accented = nullptr;
    // Takes the first competition whose short name is not plain ASCII. The full name is tried just
    // when no short name qualifies; if neither does, the third ban has no competition id.
    for (const auto& c : world_.competitions)
      if (c.short_name && has_non_ascii(*c.short_name)) {
        accented = &c;
        break;
      }
    if (!accented)
      for (const auto& c : world_.competitions)
        if (c.name && has_non_ascii(*c.name)) {
          accented = &c;
          break;
        }
    std::vector<Suspension> bans;
    // A league of 0 means the club has none and is stored as no value, not as an id of 0.
    bans.push_back({TextCode{"competition", 1}, today.plus_days(-9), std::nullopt,
                    plans_[player_plans_[*got].club].league
                        ? std::optional<int64_t>(plans_[player_plans_[*got].club].league)
                        : std::nullopt,
                    2});
    bans.push_back({TextCode{"nation", 0}, std::nullopt, r.nation_id, std::nullopt, 1});
    bans.push_back({TextCode{"competition", 1}, today.plus_days(-30), std::nullopt,
                    accented ? std::optional<int64_t>(accented->id) : std::nullopt, 3});
    // Ids no nation or competition of the world has, so no name map holds them.
    bans.push_back({TextCode{"club", 2}, today.plus_days(-3), int64_t{999}, int64_t{999999}, 1});
    // Replaces whatever bans the player had, so he carries these four and no others.
    r.suspensions = std::move(bans);
    sc.banned_player = r.uid;
  }

  // MLS: a designated player aged 23 at an American MLS club (a club of
  // another nation takes no MLS label); a guest player elsewhere.
  if (auto got = pick([&](size_t i) {
        return first_team(i) && in_league(i, sc.mls_competition_id) &&
               plans_[player_plans_[i].club].nation == USA &&
               !world_.players[i].record.on_loan.value_or(false);
      })) {
    WorldPlayer& p = world_.players[*got];
    // Birth date, recorded age and planned age are set together. Changing one alone would leave
    // the record and the plan disagreeing about him.
    p.record.birth_date = birth_for_age(rng, 23, today);
    p.record.age = 23;
    player_plans_[*got].age = 23;
    p.mls_code = 11;
    sc.young_designated_player = p.record.uid;
  }
  if (auto got = pick([&](size_t i) {
        // Players who already have a code are passed over, so this case does not overwrite
        // another.
        return ordinary(i) && !in_league(i, sc.mls_competition_id) && !world_.players[i].mls_code;
      })) {
    world_.players[*got].mls_code = 16;
    sc.guest_player = world_.players[*got].record.uid;
  }

  // A player of a parent club who plays in its affiliate's team.
  for (size_t c = 0; c < world_.clubs.size() && !sc.affiliate_team_player; ++c) {
    const ClubRecord& club = world_.clubs[c];
    const auto aff = std::find_if(club.teams.begin(), club.teams.end(),
                                  [](const Team& t) { return t.is_affiliate; });
    if (aff == club.teams.end() || plans_[c].holding) continue;
    const Team team = *aff;
    if (auto got = pick([&](size_t i) { return player_plans_[i].club == c && ordinary(i); })) {
      PlayerRecord& r = world_.players[*got].record;
      // Just the team fields move to the affiliate. The contract and the plan still name the
      // parent club, and that split is the case.
      for (const TeamPlan& t : teams_)
        if (t.team_id == team.team_id) {
          r.team_id = t.team_id;
          r.team_club_uid = world_.clubs[t.club].uid;
          r.team_slot = t.slot;
        }
      sc.affiliate_team_player = r.uid;
    }
  }

  if (auto got = pick([&](size_t i) { return first_team(i); })) {
    world_.players[*got].recorded_twice = true;
    sc.recorded_twice_player = world_.players[*got].record.uid;
  }
  if (auto got = pick([&](size_t i) { return first_team(i) && player_plans_[i].age >= 33; })) {
    // Just a flag on the player, who keeps his own record as it is.
    world_.players[*got].also_staff = true;
    sc.player_staff = world_.players[*got].record.uid;
  }

  // Looks for cases the ordinary draw has already produced, keeping the first of each in player
  // order. It ignores the taken marks, so someone found here may carry an earlier case as well.
  for (const WorldPlayer& p : world_.players) {
    if (!sc.regen && p.record.uid >= FIRST_REGEN_UID) sc.regen = p.record.uid;
    // A negative potential is a coded one, not a figure on the ability scale.
    if (!sc.coded_potential_player && p.record.ability &&
        p.record.ability->potential.value_or(0) < 0)
      sc.coded_potential_player = p.record.uid;
    if (!sc.accented_player && p.record.name && has_accent(*p.record.name))
      sc.accented_player = p.record.uid;
    if (!sc.non_latin_player && p.record.name && has_non_latin(*p.record.name))
      sc.non_latin_player = p.record.uid;
  }
  // Names the draw did not produce are given to an ordinary player.
  if (!sc.accented_player)
    if (auto got = pick(ordinary)) {
      // The name parts are set and the shown name rebuilt from them, so both agree. The accents
      // are in the letters Í, ñ and ñ, which has_accent recognises.
      WorldPlayer& p = world_.players[*got];
      p.person.first_name = "Íñigo";
      p.person.surname = "Muñoz";
      p.record.name = display_name(p.person);
      sc.accented_player = p.record.uid;
    }
  if (!sc.non_latin_player)
    if (auto got = pick(ordinary)) {
      WorldPlayer& p = world_.players[*got];
      p.person = draw_names(rng, SERBIA, false);
      p.record.name = display_name(p.person);
      sc.non_latin_player = p.record.uid;
    }

  // The players found above keep what makes them a case.
  for (size_t i = 0; i < world_.players.size(); ++i) {
    const int64_t uid = world_.players[i].record.uid;
    if (uid == sc.regen || uid == sc.coded_potential_player || uid == sc.accented_player ||
        uid == sc.non_latin_player)
      taken_[i] = true;
  }
  plant_record_cases(rng);

  // A ground whose corporate facilities are unset.
  if (!world_.facilities.empty()) {
    // The list was checked for entries first because a random index needs at least one. The value
    // 255 stands for unset, and the other ratings of that ground stay as drawn.
    FacilityRecord& f = world_.facilities[rng.below(world_.facilities.size())];
    f.corporate_facilities = corporate_facilities(255);
    sc.unset_facilities_club = f.club_uid;
  }
}

}  // namespace gamesave::worldgen::detail
