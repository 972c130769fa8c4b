// The changes planted in an advanced world, each on a player chosen in the
// plain world and left alone by the ordinary course of time, so that he
// differs between the two worlds only as his case says (World::changes).
// The contract of a player whose case is not about it ends more than six
// months after the later game date and stays as it was; he is injured in
// neither world unless his case is an injury; his listing, ability and value
// stay unless his case changes them.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"

namespace gamesave::worldgen::detail {
namespace {

// A contract's end this many days after the later game date is more than
// six months away by any count of months.
constexpr int64_t BEYOND_SIX_MONTHS = 190;
// ... and this many days after it, within six months.
constexpr int64_t WITHIN_SIX_MONTHS = 150;

// The player search's half-star rating of a current ability.
constexpr std::array<int, 9> HALF_STAR_FROM = {55, 72, 92, 112, 125, 136, 145, 160, 171};
int half_stars(int ca) {
  int rating = 1;
  for (int f : HALF_STAR_FROM)
    if (ca >= f) ++rating;
  return rating;
}

// The squad analysis's position groups, by a player's first natural position.
std::string_view position_group(const PlayerRecord& r) {
  if (r.natural_positions.empty() || !r.natural_positions.front().label) return {};
  const std::string& code = r.natural_positions.front().label->name;
  if (code == "GK") return "GK";
  if (code == "DC" || code == "SW") return "CB";
  if (code == "DL" || code == "DR" || code == "WBL" || code == "WBR") return "FB";
  if (code == "DM" || code == "MC") return "CM";
  if (code == "AML" || code == "AMC" || code == "AMR" || code == "ML" || code == "MR") return "AM";
  if (code == "STC" || code == "ST") return "ST";
  return {};
}

bool listed(const PlayerRecord& r) {
  return r.contract && (r.contract->unknown.get("e39").value_or(0) & TRANSFER_LISTED_BIT) != 0;
}

}  // namespace

void Builder::reserve_for_changes(Rng& rng) {
  if (managed_club_ == SIZE_MAX) return;
  reserved_.assign(world_.players.size(), false);
  const qv::Date& today = world_.options.game_date;
  const int64_t human_club = world_.clubs[managed_club_].uid;
  std::unordered_set<int64_t> hurt;
  for (const InjuryRecord& r : world_.injuries)
    if (r.player_uid) hurt.insert(*r.player_uid);
  // A grown man of the club on a contract of his own there, with nothing that
  // makes the special cases single him out (a regen, a coded potential, no
  // traits, a name beyond ASCII).
  auto plain_own = [&](size_t i) {
    const WorldPlayer& p = world_.players[i];
    const PlayerRecord& r = p.record;
    const bool ascii = r.name && std::all_of(r.name->begin(), r.name->end(), [](char c) {
                         return static_cast<unsigned char>(c) < 0x80;
                       });
    return !p.female && player_plans_[i].club == managed_club_ && player_plans_[i].age >= 22 &&
           r.club_uid == human_club && !r.on_loan.value_or(false) && r.contract &&
           r.contract->club_uid == human_club && r.contract->chain &&
           r.contract->chain->size() == 1 && r.contract->kind && r.contract->end &&
           r.uid < FIRST_REGEN_UID && r.ability && r.ability->potential.value_or(0) > 0 &&
           r.trait_bits.value_or(0) != 0 && ascii && !hurt.count(r.uid);
  };
  std::vector<size_t> pool;
  for (size_t i = 0; i < world_.players.size(); ++i)
    if (plain_own(i)) pool.push_back(i);
  if (pool.size() < 3) return;
  for (size_t k = 0; k < pool.size(); ++k) std::swap(pool[k], pool[k + rng.below(pool.size() - k)]);

  // Contracts that run past the later date by more than six months, for as
  // far as a world is usually advanced (three years and more).
  auto hold = [&](size_t i) {
    reserved_[i] = true;
    ContractRecord& k = *world_.players[i].record.contract;
    const qv::Date far = june_30(season_year_ + 4);
    if (*k.end < far) {
      k.end = far;
      (*k.chain)[0].end = far;
    }
  };
  // One a point below a half-star boundary, for the rise across it.
  {
    const size_t i = pool[0];
    hold(i);
    Ability& a = *world_.players[i].record.ability;
    const int ca = a.current.value_or(0);
    int target = 0;
    for (int b : HALF_STAR_FROM)
      if (target == 0 || std::abs(b - 1 - ca) < std::abs(target - ca)) target = b - 1;
    a.current = target;
    a.potential = std::max(*a.potential, target + 3);
    world_.players[i].peak_ca = std::max(world_.players[i].peak_ca, target);
  }
  // Two injured on the plain date, for the injury that goes on and the one
  // that heals.
  constexpr std::array<std::string_view, 2> KINDS = {"Groin Strain", "Hamstring Strain"};
  for (size_t k = 1; k < 3; ++k) {
    const size_t i = pool[k];
    hold(i);
    InjuryRecord r;
    r.kind = TextCode{"typed", 1};
    r.type_name = std::string(KINDS[k - 1]);
    r.player_uid = world_.players[i].record.uid;
    r.start = today.plus_days(-rng.range(1, 20));
    r.date = today.plus_days(rng.range(20, 60));
    world_.injuries.push_back(std::move(r));
  }
  // Two of the first team with contracts that run on, for the player sold
  // and the one sent out on loan.
  size_t first_team = 0;
  for (size_t k = 3; k < pool.size() && first_team < 2; ++k)
    if (first_team_player(pool[k])) {
      hold(pool[k]);
      ++first_team;
    }
}

void Builder::choose_planted(Rng& rng, Planted& plan) {
  if (managed_club_ == SIZE_MAX) return;
  const qv::Date start = world_.options.game_date;
  const qv::Date end = start.plus_days(world_.options.advance_days);
  const int64_t human_club = world_.clubs[managed_club_].uid;

  std::unordered_map<int64_t, const InjuryRecord*> hurt;  // injured on the plain game date
  for (const InjuryRecord& r : world_.injuries)
    if (r.player_uid && r.date && start < *r.date) hurt[*r.player_uid] = &r;
  std::unordered_set<int64_t> followed;
  for (const Shortlist& l : world_.scouting.lists)
    for (const ShortlistEntry& e : l.entries) followed.insert(e.player_uid);

  auto free = [&](size_t i) { return !is_protected(i) && !world_.players[i].female; };
  auto age_later = [&](size_t i) {
    const auto& b = world_.players[i].record.birth_date;
    return b ? age_at(*b, end) : player_plans_[i].age;
  };
  auto ca = [&](size_t i) { return world_.players[i].record.ability->current.value_or(0); };
  // A player of the human's club on a contract of his own there, not on loan.
  auto own = [&](size_t i) {
    const PlayerRecord& r = world_.players[i].record;
    return free(i) && player_plans_[i].club == managed_club_ && r.club_uid == human_club &&
           !r.on_loan.value_or(false) && r.contract && r.contract->club_uid == human_club &&
           r.contract->chain && r.contract->chain->size() == 1 && r.contract->kind;
  };
  auto far_end = [&](size_t i) {
    const auto& k = world_.players[i].record.contract;
    return k && k->end && end.plus_days(BEYOND_SIX_MONTHS) < *k->end;
  };
  auto quiet = [&](size_t i) {
    return own(i) && far_end(i) && !hurt.count(world_.players[i].record.uid);
  };
  auto take = [&](size_t& slot, const std::function<bool(size_t)>& fits) {
    if (auto got = pick_player(rng, fits)) {
      slot = *got;
      kept_[*got] = true;
    }
  };
  // The "ready" rule can only fire for a player of at most 21 whose CA crosses
  // 15 below the weakest of the eleven: from 15 below the club's best CA on
  // he never does.
  int best_here = 0;
  for (size_t i = 0; i < world_.players.size(); ++i)
    if (player_plans_[i].club == managed_club_) best_here = std::max(best_here, ca(i));
  auto grown = [&](size_t i) {
    return quiet(i) && (age_later(i) >= 22 || ca(i) >= best_here - 15);
  };
  auto room = [&](size_t i, int rise) {
    const int potential = world_.players[i].record.ability->potential.value_or(0);
    return ca(i) + rise <= 200 && (potential < 0 || potential >= ca(i) + rise);
  };

  take(plan.across_band, [&](size_t i) {
    return grown(i) && room(i, 1) && half_stars(ca(i) + 1) != half_stars(ca(i));
  });
  take(plan.within_band, [&](size_t i) {
    return grown(i) && room(i, 2) && half_stars(ca(i) + 2) == half_stars(ca(i));
  });
  take(plan.ca_rise_3, [&](size_t i) { return grown(i) && room(i, 3); });

  // Well below the eleven: more than 30 under the eleventh best first-team CA.
  std::vector<int> first;
  for (size_t t : plans_[managed_club_].teams)
    if (teams_[t].type == 0)
      for (size_t i : teams_[t].players) first.push_back(ca(i));
  std::sort(first.rbegin(), first.rend());
  if (first.size() >= 11) {
    const int floor = first[10] - 30;
    take(plan.ready, [&](size_t i) {
      return quiet(i) && age_later(i) <= 21 && ca(i) < floor &&
             !position_group(world_.players[i].record).empty();
    });
  }

  // Both injury cases need an injury the plain world has, at the club (a
  // player on loan there is the club's too). A contract that ends within six
  // months of the plain date gives no item either when it stays as it was.
  auto hurt_own = [&](size_t i) {
    const PlayerRecord& r = world_.players[i].record;
    const auto h = hurt.find(r.uid);
    const bool soon = r.contract && r.contract->end && *r.contract->end < start.plus_days(180);
    return free(i) && r.club_uid == human_club && r.contract && r.contract->end &&
           (far_end(i) || soon) && h != hurt.end() && h->second->type_name;
  };
  take(plan.continuing_injury, hurt_own);
  take(plan.healed, hurt_own);
  // The first-team cases before those any quiet player fits.
  take(plan.sold, [&](size_t i) { return quiet(i) && first_team_player(i); });
  take(plan.loaned, [&](size_t i) { return quiet(i) && first_team_player(i); });
  take(plan.new_injury, quiet);
  take(plan.renewed, quiet);
  take(plan.expiring, quiet);
  take(plan.listed, [&](size_t i) { return quiet(i) && !listed(world_.players[i].record); });
  take(plan.released, quiet);
  take(plan.retired, [&](size_t i) { return own(i) && !hurt.count(world_.players[i].record.uid); });

  // From another men's club, settled there, followed by nobody.
  auto settled_elsewhere = [&](size_t i) {
    const PlayerRecord& r = world_.players[i].record;
    const size_t c = player_plans_[i].club;
    return free(i) && c != SIZE_MAX && c != managed_club_ && !plans_[c].women &&
           first_team_player(i) && !r.on_loan.value_or(false) && r.contract && r.contract->chain &&
           r.contract->chain->size() == 1 && r.contract->kind && far_end(i) && !hurt.count(r.uid) &&
           r.loan_parent_club_uid != human_club;
  };
  take(plan.signing, [&](size_t i) {
    return settled_elsewhere(i) && !followed.count(world_.players[i].record.uid) &&
           !listed(world_.players[i].record);
  });
  // Followed players whose value is the game's own (value state OK).
  auto followed_elsewhere = [&](size_t i) {
    const PlayerRecord& r = world_.players[i].record;
    return settled_elsewhere(i) && followed.count(r.uid) && r.transfer_value_state.raw == 0 &&
           r.transfer_value.value_or(0) > 0;
  };
  take(plan.shortlist_value, followed_elsewhere);
  take(plan.shortlist_moved, followed_elsewhere);
  take(plan.shortlist_listed,
       [&](size_t i) { return followed_elsewhere(i) && !listed(world_.players[i].record); });
}

void Builder::apply_planted(Rng& rng, const Planted& plan) {
  PlantedChanges& out = world_.changes;
  const qv::Date& today = world_.options.game_date;
  auto rec = [&](size_t i) -> PlayerRecord& { return world_.players[i].record; };
  auto uid = [&](size_t i) { return i == SIZE_MAX ? int64_t{0} : rec(i).uid; };
  auto rise = [&](size_t i, int by) {
    Ability& a = *rec(i).ability;
    a.current = a.current.value_or(0) + by;
    if (a.potential && *a.potential > 0 && *a.potential < *a.current) a.potential = a.current;
    world_.players[i].peak_ca = std::max(world_.players[i].peak_ca, *a.current);
  };
  // Another club's first team, never the human's.
  auto other_club = [&](size_t from) {
    std::vector<size_t> pool;
    for (size_t c = 0; c < plans_.size(); ++c)
      if (c != managed_club_ && c != from && !plans_[c].holding && !plans_[c].women &&
          first_team_of(c) != SIZE_MAX)
        pool.push_back(c);
    return pool.empty() ? SIZE_MAX : pool[rng.below(pool.size())];
  };
  // A move that keeps the contract's end, wage and status as they were.
  auto move_keeping_terms = [&](size_t i, size_t to) {
    if (to == SIZE_MAX) return false;
    const ContractRecord before = *rec(i).contract;
    const std::optional<int64_t> value = rec(i).transfer_value;
    join_club(rng, i, to);
    ContractRecord& k = *rec(i).contract;
    k.end = before.end;
    k.wage = before.wage;
    k.unknown.set("e39", 0);
    (*k.chain)[0].end = before.end;
    (*k.chain)[0].wage = before.wage;
    rec(i).transfer_value = value;
    return true;
  };

  if (plan.ca_rise_3 != SIZE_MAX) rise(plan.ca_rise_3, 3);
  if (plan.within_band != SIZE_MAX) rise(plan.within_band, 2);
  if (plan.across_band != SIZE_MAX) rise(plan.across_band, 1);
  out.ca_rise_3 = uid(plan.ca_rise_3);
  out.ca_rise_within_band = uid(plan.within_band);
  out.ca_rise_across_band = uid(plan.across_band);

  if (plan.ready != SIZE_MAX) {
    // Up to the best of his position group at the club as it is now.
    const std::string_view group = position_group(rec(plan.ready));
    int best = 0;
    for (size_t i = 0; i < world_.players.size(); ++i)
      if (i != plan.ready && !removed_[i] && player_plans_[i].club == managed_club_ &&
          position_group(rec(i)) == group)
        best = std::max(best, rec(i).ability->current.value_or(0));
    const int now = rec(plan.ready).ability->current.value_or(0);
    rise(plan.ready, std::min(200, std::max(best, now + 31)) - now);
    out.ready_player = uid(plan.ready);
  }

  if (managed_club_ != SIZE_MAX) {
    const size_t i = add_player(rng, youth_team_of(managed_club_), false,
                                static_cast<int>(rng.range(15, 16)), true);
    removed_.resize(world_.players.size(), false);
    kept_.resize(world_.players.size(), true);
    out.youth_player = rec(i).uid;
  }

  if (plan.signing != SIZE_MAX && move_keeping_terms(plan.signing, managed_club_))
    out.signed_player = uid(plan.signing);
  if (plan.sold != SIZE_MAX && move_keeping_terms(plan.sold, other_club(managed_club_)))
    out.sold_player = uid(plan.sold);
  if (plan.released != SIZE_MAX) {
    release(plan.released);
    out.released_player = uid(plan.released);
  }
  if (plan.retired != SIZE_MAX) {
    out.retired_player = uid(plan.retired);
    removed_[plan.retired] = true;
  }

  if (plan.renewed != SIZE_MAX) {
    ContractRecord& k = *rec(plan.renewed).contract;
    const qv::Date later = june_30(k.end->year + static_cast<int>(rng.range(1, 3)));
    k.end = later;
    (*k.chain)[0].end = later;
    out.renewed_player = uid(plan.renewed);
  }
  if (plan.expiring != SIZE_MAX) {
    // Brought forward into its last six months: no end on 30 June fits both dates.
    ContractRecord& k = *rec(plan.expiring).contract;
    const qv::Date sooner = today.plus_days(WITHIN_SIX_MONTHS);
    k.end = sooner;
    (*k.chain)[0].end = sooner;
    out.expiring_player = uid(plan.expiring);
  }

  auto manager_entry = [&](int64_t player, const qv::Date& back) -> InjuryEntry* {
    for (InjuryEntry& e : world_.injury_manager.first)
      if (e.player_uid == player && e.back == back) return &e;
    return nullptr;
  };
  auto record_of = [&](int64_t player) -> InjuryRecord* {
    for (InjuryRecord& r : world_.injuries)
      if (r.player_uid == player && r.date) return &r;
    return nullptr;
  };
  if (plan.new_injury != SIZE_MAX) {
    InjuryRecord inj;
    inj.kind = TextCode{"typed", 1};
    inj.type_name = "Calf Strain";
    inj.player_uid = uid(plan.new_injury);
    inj.start = today;
    inj.date = today.plus_days(rng.range(10, 40));
    InjuryEntry e;
    e.back = *inj.date;
    e.milestone = today.plus_days(5);
    e.player_uid = inj.player_uid;
    e.index = static_cast<int>(rng.below(8));
    world_.injury_manager.first.push_back(e);
    world_.injuries.push_back(std::move(inj));
    out.new_injury_player = uid(plan.new_injury);
  }
  if (plan.continuing_injury != SIZE_MAX) {
    // A setback: the same injury, now expected to end later than the new date.
    const int64_t player = uid(plan.continuing_injury);
    if (InjuryRecord* r = record_of(player)) {
      const qv::Date back = std::max(*r->date, today.plus_days(rng.range(10, 40)));
      if (InjuryEntry* e = manager_entry(player, *r->date)) {
        e->back = back;
        e->milestone = today.plus_days(5);
      }
      r->date = back;
      out.continuing_injury_player = player;
    }
  }
  if (plan.healed != SIZE_MAX) {
    const int64_t player = uid(plan.healed);
    if (InjuryRecord* r = record_of(player)) {
      const qv::Date back = std::min(*r->date, today);
      if (InjuryEntry* e = manager_entry(player, *r->date)) {
        e->back = back;
        if (e->milestone && back < *e->milestone) e->milestone = back;
      }
      std::erase_if(world_.injuries, [&](const InjuryRecord& x) { return x.player_uid == player; });
      out.healed_player = player;
    }
  }

  auto list = [&](size_t i) {
    ContractRecord& k = *rec(i).contract;
    k.unknown.set("e39", k.unknown.get("e39").value_or(0) | TRANSFER_LISTED_BIT);
  };
  if (plan.listed != SIZE_MAX) {
    list(plan.listed);
    out.listed_player = uid(plan.listed);
  }
  if (plan.loaned != SIZE_MAX) {
    std::vector<size_t> lower;
    for (size_t c = 0; c < plans_.size(); ++c)
      if (c != managed_club_ && !plans_[c].holding && !plans_[c].women && plans_[c].tier != 1 &&
          first_team_of(c) != SIZE_MAX)
        lower.push_back(c);
    if (lower.empty()) lower.push_back(other_club(managed_club_));
    if (lower.front() != SIZE_MAX) {
      send_on_loan(rng, plan.loaned, lower[rng.below(lower.size())]);
      out.loaned_out_player = uid(plan.loaned);
    }
  }

  if (plan.shortlist_value != SIZE_MAX) {
    PlayerRecord& r = rec(plan.shortlist_value);
    r.transfer_value = round_significant(r.transfer_value.value_or(0) * 13 / 10);
    out.shortlist_value_player = r.uid;
  }
  if (plan.shortlist_moved != SIZE_MAX &&
      move_keeping_terms(plan.shortlist_moved,
                         other_club(player_plans_[plan.shortlist_moved].club)))
    out.shortlist_moved_player = uid(plan.shortlist_moved);
  if (plan.shortlist_listed != SIZE_MAX) {
    list(plan.shortlist_listed);
    out.shortlist_listed_player = uid(plan.shortlist_listed);
  }
}

}  // namespace gamesave::worldgen::detail

namespace gamesave::worldgen {

void set_human_manager_uid(World& world, int64_t uid) {
  if (uid <= 0 || uid > 0xFFFFFFFE) throw std::invalid_argument("a staff uid is 1 to 4294967294");
  const int64_t old = world.special.human_manager_staff_uid;
  if (old == 0) throw std::invalid_argument("the world has no human manager");
  if (uid == old) return;
  for (const WorldPlayer& p : world.players)
    if (p.record.uid == uid)
      throw std::invalid_argument("uid " + std::to_string(uid) + " is a player's");
  for (const WorldStaff& s : world.staff)
    if (s.uid == uid)
      throw std::invalid_argument("uid " + std::to_string(uid) + " is a staff member's");
  for (WorldStaff& s : world.staff)
    if (s.uid == old && s.header == StaffHeader::human) s.uid = uid;
  for (ManagedClub& m : world.managed_clubs)
    if (m.manager_staff_uid == old) m.manager_staff_uid = uid;
  if (world.scouting.human == static_cast<uint32_t>(old))
    world.scouting.human = static_cast<uint32_t>(uid);
  world.special.human_manager_staff_uid = uid;
}

}  // namespace gamesave::worldgen
