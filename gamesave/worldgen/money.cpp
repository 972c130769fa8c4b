// Club money and grounds: month rows from the season's start to the game
// date, the current balance and sponsors beside them, one stadium per club;
// and the managed club's tactics.
#include <algorithm>
#include <array>

#include "gamesave/worldgen/build_state.hpp"
#include "gamesave/worldgen/economy.hpp"
#include "gamesave/worldgen/labels.hpp"

namespace gamesave::worldgen::detail {

// Payrolls are summed first, since the month rows need them; then each club gets its month rows,
// its accounts and, unless it is a holding club, a stadium. All draws come from one rng in this
// order, so an added draw shifts the values after it.
void Builder::make_money(Rng& rng) {
  const qv::Date& today = world_.options.game_date;
  // Weekly payroll per club, from its players' contracts.
  std::vector<int64_t> payroll(world_.clubs.size(), 0);
  std::unordered_map<int64_t, size_t> club_at;
  club_at.reserve(world_.clubs.size());
  for (size_t c = 0; c < world_.clubs.size(); ++c) club_at.emplace(world_.clubs[c].uid, c);
  // Players without a contract, or with one at a club outside this world, add nothing; a missing
  // wage counts as 0.
  for (const WorldPlayer& p : world_.players)
    if (p.record.contract && p.record.contract->club_uid)
      if (auto it = club_at.find(*p.record.contract->club_uid); it != club_at.end())
        payroll[it->second] += p.record.contract->wage.value_or(0);

  // Months from July of the season's first year up to the game date's month.
  const int months = (today.year - season_year_) * 12 + today.month - 7 + 1;
  // In September of the first year months is 3, in the following February 8. A date before that
  // first July gives zero or less, and the max keeps a negative count from turning into a huge
  // unsigned size.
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
    // Runs from the oldest month to the current one, because balance and spent carry over from row
    // to row.
    for (int back = months - 1; back >= 0; --back) {
      FinanceRow f;
      f.club_uid = club.uid;
      qv::Date month{today.year, today.month, 1};
      // Steps back one month at a time across the year's end: two steps from February 2027 pass
      // January and give December 2026.
      for (int k = 0; k < back; ++k)
        month = month.month == 1 ? qv::Date{month.year - 1, 12, 1}
                                 : qv::Date{month.year, month.month - 1, 1};
      f.month = month;
      balance += rng.range(-rep * 300, rep * 350);
      // Spending grows in fifths of the allocation and is capped there, so the remaining budget
      // cannot go below zero.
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
      // A stride of 4 keeps ids apart, as a club has at most three sponsors: club index 2 uses
      // 800008 to 800010.
      e.sponsor_id = 800000 + static_cast<int64_t>(c) * 4 + s;
      e.amount = round_significant(rep * rep / 4 + rng.range(1000, 50000));
      e.years = static_cast<int>(rng.range(1, 5));
      e.kind = static_cast<int>(rng.range(1, 6));
      acc.sponsors.push_back(e);
    }
    world_.accounts.push_back(std::move(acc));

    // Accounts hold one entry per club, but facilities skip holding clubs, so the two cannot be
    // matched by index.
    if (plans_[c].holding) continue;
    FacilityRecord fac;
    fac.club_uid = club.uid;
    stadium_uid += rng.range(1, 7);
    fac.stadium_uid = stadium_uid;
    fac.capacity = round_significant(rep * 8 + rng.range(500, 5000));
    // Reputation 5000 gives 1 + 2 = 3 by integer division, moved by at most one step and held
    // within 1 to 6.
    const int level =
        static_cast<int>(std::clamp<int64_t>(1 + rep / 1800 + rng.range(-1, 1), 1, 6));
    fac.corporate_facilities = corporate_facilities(rng.chance(25) ? 255 : level);
    world_.facilities.push_back(std::move(fac));
  }
}

// SIZE_MAX marks that no club is managed; the function then returns without drawing from rng.
void Builder::make_tactics(Rng& rng) {
  if (managed_club_ == SIZE_MAX) return;
  static constexpr std::array<std::string_view, 5> NAMES = {
      "4-2-3-1 Gegenpress", "4-3-3 Control", "3-5-2 Wing Play", "4-4-2 Direct", "5-2-3 Counter"};
  const ClubRecord& club = world_.clubs[managed_club_];
  for (const Team& team : club.teams) {
    if (team.is_affiliate) continue;
    // The slot is the team's position in club.teams, affiliates included, so skipping one leaves a
    // gap in the numbers. This needs team to be a reference into that vector, not a copy.
    const int slot = static_cast<int>(&team - club.teams.data());
    const int count = slot == 0 ? 3 : 1;
    for (int k = 0; k < count; ++k) {
      TacticRecord t;
      t.club_uid = club.uid;
      t.team_slot = slot;
      t.team_id = team.team_id;
      t.name = std::string(NAMES[rng.below(NAMES.size())]);
      t.mentality = mentality(static_cast<int>(rng.range(1, 7)));
      for (int s = 0; s < 11; ++s) {
        TacticSlot ts;
        const int position = s == 0 ? 0 : static_cast<int>(rng.range(1, 14));
        ts.in_possession_mask = int64_t{1} << position;
        // Some positions carry a second bit: position 8, for example, sets bits 8 and 20.
        if (position == 2 || position == 8 || position == 11)
          ts.in_possession_mask |= int64_t{1} << 20;
        if (position == 4 || position == 10 || position == 13)
          ts.in_possession_mask |= int64_t{1} << 21;
        ts.out_of_possession_mask = ts.in_possession_mask;
        auto settings = [&](std::vector<SlotSetting>& out) {
          const int n = static_cast<int>(rng.range(1, 3));
          for (int i = 0; i < n; ++i) {
            SlotSetting set;
            set.first_bits = rng.range(0, 0xFFFF);
            // The list's last entry carries the high bits.
            set.second_bits_high = i == n - 1 ? rng.range(1, 0xFF) : 0;
            out.push_back(set);
          }
        };
        settings(ts.in_possession_settings);
        settings(ts.out_of_possession_settings);
        // The lower bound of 1 keeps the role bits nonzero; the trail bits may be 0.
        ts.raw.set("in_possession_role_bits", rng.range(1, int64_t{1} << 40));
        ts.raw.set("in_possession_trail_bits", rng.range(0, 0xFFFF));
        ts.raw.set("out_of_possession_role_bits", rng.range(1, int64_t{1} << 40));
        ts.raw.set("out_of_possession_trail_bits", rng.range(0, 0xFFFF));
        t.slots.push_back(std::move(ts));
      }
      world_.tactics.push_back(std::move(t));
    }
  }
}

}  // namespace gamesave::worldgen::detail
