// Club money and grounds: month rows from the season's start to the game
// date, the current balance and sponsors beside them, one stadium per club;
// and the managed club's tactics.
#include <algorithm>
#include <array>

#include "worldgen/build_state.hpp"
#include "worldgen/economy.hpp"
#include "worldgen/labels.hpp"

namespace gamesave::worldgen::detail {

void Builder::make_money(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  // Weekly payroll per club, from its players' contracts.
  std::vector<int64_t> payroll(world_.clubs.size(), 0);
  std::unordered_map<int64_t, size_t> club_at;
  club_at.reserve(world_.clubs.size());
  for (size_t c = 0; c < world_.clubs.size(); ++c) club_at.emplace(world_.clubs[c].uid, c);
  for (const WorldPlayer& p : world_.players)
    if (p.record.contract && p.record.contract->club_uid)
      if (auto it = club_at.find(*p.record.contract->club_uid); it != club_at.end())
        payroll[it->second] += p.record.contract->wage.value_or(0);

  // Months from July of the season's first year up to the game date's month.
  const int months = (today.year - season_year_) * 12 + today.month - 7 + 1;
  world_.finances.reserve(world_.clubs.size() * static_cast<size_t>(std::max(months, 0)));
  world_.accounts.reserve(world_.clubs.size());
  world_.facilities.reserve(world_.clubs.size());
  int64_t stadium_uid = 700000;
  for (size_t c = 0; c < world_.clubs.size(); ++c) {
    const ClubRecord& club = world_.clubs[c];
    const int64_t rep = club.reputation.value_or(500);
    int64_t balance = rep * rep * 40 + rng.range(-rep * 2000, rep * 4000);
    const int64_t allocated = round_significant(rep * rep * 2 + rng.range(0, rep * 500));
    int64_t spent = 0;
    const int64_t wages = payroll[c];
    for (int back = months - 1; back >= 0; --back) {
      FinanceRow f;
      f.club_uid = club.uid;
      qv::Date month{today.year, today.month, 1};
      for (int k = 0; k < back; ++k)
        month = month.month == 1 ? qv::Date{month.year - 1, 12, 1}
                                 : qv::Date{month.year, month.month - 1, 1};
      f.month = month;
      balance += rng.range(-rep * 300, rep * 350);
      spent = std::min(allocated, spent + (rng.chance(300) ? allocated / 5 : 0));
      f.balance = balance;
      f.transfer_budget_allocated = allocated;
      f.transfer_budget_remaining = allocated - spent;
      f.wage_payroll_weekly = wages;
      f.wage_budget_weekly = round_significant(wages * 11 / 10 + 100);
      world_.finances.push_back(f);
    }
    ClubAccounts acc;
    acc.club_uid = club.uid;
    acc.current_balance = balance + rng.range(-rep * 50, rep * 50);
    const int sponsors = plans_[c].holding ? 0 : static_cast<int>(rng.range(0, 3));
    for (int s = 0; s < sponsors; ++s) {
      SponsorEntry e;
      e.sponsor_id = 800000 + static_cast<int64_t>(c) * 4 + s;
      e.amount = round_significant(rep * rep / 4 + rng.range(1000, 50000));
      e.years = static_cast<int>(rng.range(1, 5));
      e.kind = static_cast<int>(rng.range(1, 6));
      acc.sponsors.push_back(e);
    }
    world_.accounts.push_back(std::move(acc));

    if (plans_[c].holding) continue;
    FacilityRecord fac;
    fac.club_uid = club.uid;
    stadium_uid += rng.range(1, 7);
    fac.stadium_uid = stadium_uid;
    fac.capacity = round_significant(rep * 8 + rng.range(500, 5000));
    const int level =
        static_cast<int>(std::clamp<int64_t>(1 + rep / 1800 + rng.range(-1, 1), 1, 6));
    fac.corporate_facilities = corporate_facilities(rng.chance(25) ? 255 : level);
    world_.facilities.push_back(std::move(fac));
  }
}

namespace {

constexpr int64_t bit(int n) {
  return int64_t{1} << n;
}
constexpr int SIDE_LEFT = 20, SIDE_RIGHT = 21;
constexpr int FIRST_ROLE_FLAG = 21;  // bits 21..23 of a role word are flags

// One phase of a slot: the role word split as the save stores it. A role
// below 32 sits in the low half (the last setting's high bits, or with no
// settings the high half of the role bits), one of 32 or more in the trail.
struct Phase {
  std::vector<SlotSetting> settings;
  int64_t role_bits = 0;
  int64_t trail = 0;
};

Phase phase(Rng& rng, int64_t low_word, int64_t trail, int settings) {
  Phase p;
  p.trail = trail;
  for (int i = 0; i < settings; ++i) {
    SlotSetting set;
    set.first_bits = rng.range(0, 0xFFFF);
    set.second_bits_high = i == settings - 1 ? low_word : rng.range(0, 0xFF);
    p.settings.push_back(set);
  }
  const int64_t low_half = rng.range(0, 0xFFFFFFFF);
  p.role_bits = settings > 0 ? rng.range(1, bit(40))
                             : static_cast<int64_t>((static_cast<uint64_t>(low_word) << 32) |
                                                    static_cast<uint64_t>(low_half));
  return p;
}

Phase role_phase(Rng& rng) {
  int role = static_cast<int>(rng.range(0, 60));
  if (role >= FIRST_ROLE_FLAG) role += 3;  // no role lives in the flag bits
  int64_t low = role < 32 ? bit(role) : 0;
  const int64_t trail = role < 32 ? 0 : bit(role - 32);
  if (rng.chance(200)) low |= bit(FIRST_ROLE_FLAG + static_cast<int>(rng.below(3)));
  return phase(rng, low, trail, static_cast<int>(rng.range(0, 3)));
}

void set_phase(TacticSlot& slot, const Phase& ip, const Phase& oop) {
  slot.in_possession_settings = ip.settings;
  slot.out_of_possession_settings = oop.settings;
  slot.raw.set("in_possession_role_bits", ip.role_bits);
  slot.raw.set("in_possession_trail_bits", ip.trail);
  slot.raw.set("out_of_possession_role_bits", oop.role_bits);
  slot.raw.set("out_of_possession_trail_bits", oop.trail);
}

// A position's mask: its bit, and the side for the wide positions.
int64_t position_mask(int position) {
  int64_t mask = bit(position);
  if (position == 2 || position == 5 || position == 8 || position == 11) mask |= bit(SIDE_RIGHT);
  if (position == 3 || position == 6 || position == 9 || position == 12) mask |= bit(SIDE_LEFT);
  return mask;
}

}  // namespace

void Builder::make_tactics(Rng& rng) {
  if (managed_club_ == SIZE_MAX) return;
  static constexpr std::array<std::string_view, 5> NAMES = {
      "4-2-3-1 Gegenpress", "4-3-3 Control", "3-5-2 Wing Play", "4-4-2 Direct", "5-2-3 Counter"};
  auto make = [&](const ClubRecord& club, int slot, int64_t team_id) {
    TacticRecord t;
    t.club_uid = club.uid;
    t.team_slot = slot;
    t.team_id = team_id;
    t.name = std::string(NAMES[rng.below(NAMES.size())]);
    t.mentality = mentality(static_cast<int>(rng.range(1, 7)));
    for (int s = 0; s < 11; ++s) {
      TacticSlot ts;
      const int position = s == 0 ? 0 : static_cast<int>(rng.range(1, 14));
      ts.in_possession_mask = position_mask(position);
      ts.out_of_possession_mask = rng.chance(300)
                                      ? position_mask(static_cast<int>(rng.range(1, 14)))
                                      : ts.in_possession_mask;
      const Phase ip = role_phase(rng);
      const Phase oop = role_phase(rng);
      set_phase(ts, ip, oop);
      t.slots.push_back(std::move(ts));
    }
    return t;
  };
  const ClubRecord& club = world_.clubs[managed_club_];
  for (const Team& team : club.teams) {
    if (team.is_affiliate) continue;
    const int slot = static_cast<int>(&team - club.teams.data());
    const int count = slot == 0 ? 3 : 1;
    for (int k = 0; k < count; ++k) world_.tactics.push_back(make(club, slot, team.team_id));
  }
  // The affiliate's tactic: stored with the human's teams, it belongs to
  // another club, whose tactics the importer leaves out.
  for (const Team& team : club.teams) {
    if (!team.is_affiliate) continue;
    for (const TeamPlan& t : teams_)
      if (t.team_id == team.team_id) {
        world_.tactics.push_back(make(world_.clubs[t.club], t.slot, t.team_id));
        world_.special.rival_tactics_club = world_.clubs[t.club].uid;
      }
    break;
  }
  if (!special_ || world_.tactics.empty()) return;
  // The shapes the slot decoding treats apart, in the first tactic.
  std::vector<TacticSlot>& slots = world_.tactics.front().slots;
  slots[1].in_possession_mask = bit(4) | bit(SIDE_LEFT) | bit(SIDE_RIGHT);  // both sides: L
  slots[2].out_of_possession_mask = bit(3) | bit(4);                        // two positions
  set_phase(slots[3], phase(rng, bit(5) | bit(9), 0, 2), phase(rng, bit(6), 0, 1));   // two roles
  set_phase(slots[4], phase(rng, bit(7), 0, 0), phase(rng, bit(7) | bit(22), 0, 0));  // no settings
  set_phase(slots[5], phase(rng, bit(23), bit(8), 2), phase(rng, 0, bit(31), 1));     // trail roles
  // A tactic without a mentality.
  if (world_.tactics.size() >= 3 && world_.tactics[2].club_uid == club.uid)
    world_.tactics[2].mentality.reset();
}

}  // namespace gamesave::worldgen::detail
