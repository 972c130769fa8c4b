// A world advanced by some days: the plain world at 0, the same bytes for the
// same days, identities kept, the ordinary course of time, the planted
// changes as World::changes names them, and the human manager's uid moved.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "worldgen/world.hpp"

namespace gamesave::worldgen {
namespace {

// Only seed, player count and days are set here; everything else, the starting game date included,
// stays at the WorldOptions defaults, so two calls with equal arguments describe the same world.
WorldOptions options(int days, size_t players = 1000, uint64_t seed = 29) {
  WorldOptions o;
  o.seed = seed;
  o.players = players;
  o.advance_days = days;
  return o;
}

// Worlds of 1,000 players, built once for each seed and number of days.
const World& later(int days, uint64_t seed = 29) {
  // The tests hold references to several of these worlds at once. That works because inserting
  // into a std::map never moves the elements already in it; a container that relocates its
  // elements would leave those references dangling.
  static std::map<std::pair<uint64_t, int>, World> worlds;
  auto it = worlds.find({seed, days});
  if (it == worlds.end())
    it = worlds.emplace(std::pair{seed, days}, build_world(options(days, 1000, seed))).first;
  return it->second;
}
const World& plain(uint64_t seed = 29) {
  // Day 0 goes through the same cache, so the plain world and its advanced ones share a seed and
  // can be compared player by player.
  return later(0, seed);
}

// The pointers lead into w.players, so the world must outlive the map and its player list must not
// change meanwhile.
std::unordered_map<int64_t, const WorldPlayer*> by_uid(const World& w) {
  std::unordered_map<int64_t, const WorldPlayer*> out;
  for (const WorldPlayer& p : w.players) out[p.record.uid] = &p;
  return out;
}

int half_stars(int ca) {
  int rating = 1;
  // The same boundaries as HALF_STAR_FROM in advance_changes.cpp, which sits in an unnamed
  // namespace and cannot be reached from here; a change to one needs the other. A CA of 54 rates
  // 1, 55 rates 2, and 171 or more rates 10.
  for (int f : {55, 72, 92, 112, 125, 136, 145, 160, 171})
    if (ca >= f) ++rating;
  return rating;
}

TEST(AdvancedWorld, ZeroDaysIsThePlainWorldAndTheSameDaysGiveTheSameBytes) {
  WorldOptions zero = options(0);
  WorldOptions none = zero;
  EXPECT_EQ(encode_world(build_world(zero)), encode_world(build_world(none)));
  // The left side is built anew and the right side comes from the cache, so two separate builds
  // are compared.
  EXPECT_EQ(encode_world(build_world(options(30))), encode_world(later(30)));
  EXPECT_NE(encode_world(later(30)), encode_world(plain()));
  // The accepted range is 0 to MAX_ADVANCE_DAYS inclusive: one step outside either end must throw.
  EXPECT_THROW(build_world(options(-1)), std::invalid_argument);
  EXPECT_THROW(build_world(options(MAX_ADVANCE_DAYS + 1)), std::invalid_argument);
  // A small world without special cases advances as well, as far as it may go.
  EXPECT_NO_THROW(build_world(options(MAX_ADVANCE_DAYS, 60)));
  const World tiny = build_world(options(400, 60));
  // A case for which no player was chosen is reported as uid 0, not left out.
  EXPECT_EQ(tiny.changes.ca_rise_3, 0);
}

TEST(AdvancedWorld, KeepsTheWorldsIdentitiesAndMovesTime) {
  const World& a = plain();
  const World& b = later(400);
  // From 14 November 2026, 365 days lead to 14 November 2027 and the other 35 to 19 December, so
  // exactly one 1 July is crossed.
  EXPECT_EQ(b.options.game_date, (qv::Date{2027, 12, 19}));
  EXPECT_EQ(a.nations, b.nations);
  EXPECT_EQ(a.competitions, b.competitions);
  ASSERT_EQ(a.clubs.size(), b.clubs.size());
  for (size_t c = 0; c < a.clubs.size(); ++c) {
    EXPECT_EQ(a.clubs[c].uid, b.clubs[c].uid);
    EXPECT_EQ(a.clubs[c].name, b.clubs[c].name);
    EXPECT_EQ(a.clubs[c].teams, b.clubs[c].teams);
  }
  ASSERT_EQ(a.staff.size(), b.staff.size());
  // Staff are compared index by index, so their order has to survive as well as their uids.
  for (size_t s = 0; s < a.staff.size(); ++s) EXPECT_EQ(a.staff[s].uid, b.staff[s].uid);
  EXPECT_EQ(a.managed_clubs, b.managed_clubs);
  EXPECT_EQ(a.tactics, b.tactics);
  ASSERT_EQ(a.scouting.lists.size(), b.scouting.lists.size());
  for (size_t l = 0; l < a.scouting.lists.size(); ++l)
    EXPECT_EQ(a.scouting.lists[l].name, b.scouting.lists[l].name);

  const auto later_players = by_uid(b);
  const auto plain_players = by_uid(a);
  size_t shared = 0, moved = 0, ability = 0, value = 0, contract = 0, regens = 0, kept_regens = 0;
  for (const WorldPlayer& p : a.players) {
    const bool regen = p.record.uid >= FIRST_REGEN_UID;
    regens += regen;
    const auto it = later_players.find(p.record.uid);
    // A player missing from the later world is no failure here; the bounds on shared below limit
    // how many may go.
    if (it == later_players.end()) continue;
    const PlayerRecord& q = it->second->record;
    ++shared;
    kept_regens += regen;
    EXPECT_EQ(q.unique_id, p.record.unique_id);
    EXPECT_EQ(q.name, p.record.name);
    EXPECT_EQ(q.birth_date, p.record.birth_date);
    EXPECT_EQ(q.nation_id, p.record.nation_id);
    ASSERT_TRUE(q.age && p.record.age);
    // 400 days hold at least one birthday and sometimes two: a man born on 1 December has one in
    // 2026 and another in 2027, hence no exact difference.
    EXPECT_GE(*q.age, *p.record.age + 1);
    moved += q.club_uid != p.record.club_uid;
    ability += q.ability->current != p.record.ability->current;
    value += q.transfer_value != p.record.transfer_value;
    const auto end = [](const PlayerRecord& r) {
      // A player without a contract gives an empty optional, so gaining or losing a contract
      // counts as a changed end too.
      return r.contract ? r.contract->end : std::optional<qv::Date>();
    };
    contract += end(q) != end(p.record);
  }
  EXPECT_LT(shared, a.players.size());  // some retired
  // The bounds from here on are loose because the counts depend on random draws. With 1,000
  // players, at least 751 must still be there.
  EXPECT_GT(shared, a.players.size() * 3 / 4);
  EXPECT_GT(kept_regens * 2, regens);
  EXPECT_GT(moved, 10u);
  EXPECT_GT(ability, 100u);
  EXPECT_GT(value, 100u);
  EXPECT_GT(contract, 50u);
  size_t arrivals = 0;
  for (const WorldPlayer& p : b.players)
    if (!plain_players.count(p.record.uid)) {
      ++arrivals;
      EXPECT_GT(p.record.uid, a.players.empty() ? 0 : FIRST_REGEN_UID);
      // A newcomer of 16 on 1 July may have turned 17 by 19 December.
      EXPECT_LE(*p.record.age, 17);  // 15 or 16 on 1 July
    }
  EXPECT_GT(arrivals, 10u);

  // 1 July was crossed: the finished season is history, the new one began.
  std::set<int64_t> finished;
  // The set counts each player once, however many rows he has for that season.
  for (const SeasonHistoryRow& h : b.season_history)
    if (h.year == 2026) finished.insert(h.player_uid);
  EXPECT_GT(finished.size(), 100u);
  std::unordered_map<int64_t, int> before;
  // A player may have several overall rows, so his minutes are added up before the comparison.
  for (const SeasonStatsRow& s : a.season_stats)
    if (s.kind.value == "overall") before[s.player_uid] += s.minutes.value_or(0);
  size_t afresh = 0;
  // The count test comes first so that operator[] never adds an empty entry. A later row with
  // fewer minutes than the earlier sum points to figures that started again from zero.
  for (const SeasonStatsRow& s : b.season_stats)
    if (s.kind.value == "overall" && before.count(s.player_uid) &&
        s.minutes.value_or(0) < before[s.player_uid])
      ++afresh;
  EXPECT_GT(afresh, 50u);
  for (const Fixture& f : b.fixtures) EXPECT_GE(*f.date, (qv::Date{2027, 2, 1}));
}

TEST(AdvancedWorld, WithinTheSeasonFiguresOnlyGrow) {
  const World& a = plain();
  // 30 days from 14 November cross no 1 July, so no season's figures start again.
  const World& b = later(30);
  EXPECT_EQ(b.options.game_date, (qv::Date{2026, 12, 14}));
  std::map<std::pair<int64_t, int64_t>, int> before;
  // The club is part of the key because a player who moves gets figures at his new club, which
  // must not be held against those from the old one.
  for (const SeasonStatsRow& s : a.season_stats)
    if (s.kind.value == "overall") before[{s.player_uid, s.club_uid.value_or(0)}] = *s.minutes;
  for (const SeasonStatsRow& s : b.season_stats) {
    if (s.kind.value != "overall") continue;
    const auto it = before.find({s.player_uid, s.club_uid.value_or(0)});
    // Without an earlier row for the same player and club there is nothing to compare with.
    if (it == before.end()) continue;
    EXPECT_GE(*s.minutes, it->second);
  }
  // No season ends within these 30 days, so the history gains no rows.
  EXPECT_EQ(a.season_history.size(), b.season_history.size() + 0 * a.players.size());
}

// Each planted change as the two worlds hold it.
void expect_planted(const World& a, const World& b) {
  const PlantedChanges& c = b.changes;
  const auto before = by_uid(a);
  const auto after = by_uid(b);
  const int64_t club = a.managed_clubs.front().club_uid;
  const qv::Date then = a.options.game_date, now = b.options.game_date;
  // at() throws for a uid the world does not hold: pre must not be asked for the youth player, nor
  // post for the retired one.
  auto pre = [&](int64_t uid) -> const PlayerRecord& { return before.at(uid)->record; };
  auto post = [&](int64_t uid) -> const PlayerRecord& { return after.at(uid)->record; };
  auto ca = [](const PlayerRecord& r) { return r.ability->current.value_or(0); };
  // Both optionals are dereferenced unchecked, so this is only for players known to have a
  // contract with an end.
  auto end = [](const PlayerRecord& r) { return *r.contract->end; };
  auto listed = [](const PlayerRecord& r) {
    return r.contract && (r.contract->unknown.get("e39").value_or(0) & TRANSFER_LISTED_BIT);
  };
  // A record counts only while its date is later than that world's own game date, the rule
  // choose_planted applies too. An injury without a type name gives an empty string, which still
  // reads as injured.
  auto injured = [](const World& w, int64_t uid) -> std::optional<std::string> {
    for (const InjuryRecord& r : w.injuries)
      if (r.player_uid == uid && r.date && w.options.game_date < *r.date)
        return r.type_name.value_or("");
    return std::nullopt;
  };

  for (int64_t uid :
       {c.ca_rise_3, c.ca_rise_within_band, c.ca_rise_across_band, c.ready_player, c.signed_player,
        c.sold_player, c.released_player, c.retired_player, c.renewed_player, c.expiring_player,
        c.new_injury_player, c.listed_player, c.loaned_out_player, c.shortlist_value_player,
        c.shortlist_moved_player, c.shortlist_listed_player, c.youth_player}) {
    // All the uids are printed together, so that one failure shows which cases found no player.
    EXPECT_NE(uid, 0) << c.ca_rise_3 << " " << c.ca_rise_within_band << " " << c.ca_rise_across_band
                      << " " << c.ready_player << " " << c.signed_player << " " << c.sold_player
                      << " " << c.released_player << " " << c.retired_player << " "
                      << c.renewed_player << " " << c.expiring_player << " " << c.new_injury_player
                      << " " << c.listed_player << " " << c.loaned_out_player << " "
                      << c.shortlist_value_player << " " << c.shortlist_moved_player << " "
                      << c.shortlist_listed_player << " " << c.youth_player;
    // The lookups below would throw on uid 0, so the check stops at the first empty case.
    if (uid == 0) return;
    // The youth player is created by apply_planted, so the plain world cannot know him.
    if (uid != c.youth_player) {
      EXPECT_TRUE(before.count(uid)) << uid;
    }
    if (uid != c.retired_player) {
      EXPECT_TRUE(after.count(uid)) << uid;
    }
  }
  EXPECT_EQ(ca(post(c.ca_rise_3)), ca(pre(c.ca_rise_3)) + 3);
  EXPECT_EQ(ca(post(c.ca_rise_within_band)), ca(pre(c.ca_rise_within_band)) + 2);
  // A rise from 100 to 102 stays at rating 4, whereas one from 91 to 92 goes from 3 to 4, as the
  // case across the boundary needs.
  EXPECT_EQ(half_stars(ca(post(c.ca_rise_within_band))),
            half_stars(ca(pre(c.ca_rise_within_band))));
  EXPECT_EQ(ca(post(c.ca_rise_across_band)), ca(pre(c.ca_rise_across_band)) + 1);
  EXPECT_NE(half_stars(ca(post(c.ca_rise_across_band))),
            half_stars(ca(pre(c.ca_rise_across_band))));
  EXPECT_LE(*post(c.ready_player).age, 21);
  // The player is chosen more than 30 below the eleventh best first-team CA and raised by at least
  // 31. If that CA is 130, he has at most 99 before; from 99 he reaches at least 130.
  EXPECT_GE(ca(post(c.ready_player)), ca(pre(c.ready_player)) + 31);
  for (int64_t uid :
       {c.ca_rise_3, c.ready_player, c.renewed_player, c.expiring_player, c.new_injury_player,
        c.listed_player, c.loaned_out_player, c.sold_player, c.released_player})
    EXPECT_EQ(pre(uid).club_uid, club) << uid;
  EXPECT_EQ(post(c.ca_rise_3).club_uid, club);
  EXPECT_EQ(post(c.youth_player).club_uid, club);
  EXPECT_GE(*post(c.youth_player).age, 15);
  EXPECT_LE(*post(c.youth_player).age, 16);
  EXPECT_GE(c.youth_player, FIRST_REGEN_UID);
  EXPECT_NE(pre(c.signed_player).club_uid, club);
  EXPECT_EQ(post(c.signed_player).club_uid, club);
  // Joining a club could bring new terms; move_keeping_terms puts the old end back afterwards.
  EXPECT_EQ(end(post(c.signed_player)), end(pre(c.signed_player)));
  EXPECT_NE(post(c.sold_player).club_uid, club);
  // Having some club is what tells the sold player from the released one, who has none.
  EXPECT_TRUE(post(c.sold_player).club_uid.has_value());
  EXPECT_FALSE(post(c.released_player).club_uid.has_value());
  EXPECT_FALSE(post(c.released_player).contract.has_value());
  EXPECT_GT(end(post(c.renewed_player)), end(pre(c.renewed_player)));
  // More than six months away before, at most six months away now.
  EXPECT_GT(end(pre(c.expiring_player)), then.plus_days(186));
  // The planted end lies 150 days after the later date, well inside this bound.
  EXPECT_LE(end(post(c.expiring_player)), now.plus_days(181));
  EXPECT_LE(end(post(c.expiring_player)), end(pre(c.expiring_player)));
  EXPECT_FALSE(injured(a, c.new_injury_player));
  EXPECT_TRUE(injured(b, c.new_injury_player));
  ASSERT_NE(c.continuing_injury_player, 0);
  EXPECT_TRUE(injured(a, c.continuing_injury_player));
  // This compares the type names, so the setback must prolong the same injury and not replace it
  // with another.
  EXPECT_EQ(injured(a, c.continuing_injury_player), injured(b, c.continuing_injury_player));
  ASSERT_NE(c.healed_player, 0);
  EXPECT_TRUE(injured(a, c.healed_player));
  EXPECT_FALSE(injured(b, c.healed_player));
  EXPECT_FALSE(listed(pre(c.listed_player)));
  EXPECT_TRUE(listed(post(c.listed_player)));
  EXPECT_TRUE(post(c.loaned_out_player).on_loan.value_or(false));
  // During a loan club_uid names the borrowing club, and the human's club is found only as the
  // loan parent.
  EXPECT_EQ(post(c.loaned_out_player).loan_parent_club_uid, club);
  EXPECT_NE(post(c.loaned_out_player).club_uid, club);

  std::set<int64_t> followed;
  // The lists are read from the later world, so this also shows that a followed player stays on
  // his list after a move.
  for (const Shortlist& l : b.scouting.lists)
    for (const ShortlistEntry& e : l.entries) followed.insert(e.player_uid);
  for (int64_t uid :
       {c.shortlist_value_player, c.shortlist_moved_player, c.shortlist_listed_player}) {
    EXPECT_TRUE(followed.count(uid)) << uid;
    EXPECT_NE(pre(uid).club_uid, club);
    EXPECT_NE(post(uid).club_uid, club);
    EXPECT_EQ(ca(pre(uid)), ca(post(uid)));
  }
  // Multiplying out tests for a rise of at least a fifth without fractions. The value is raised by
  // 13/10 and then rounded, so the bound leaves room below 1.3: 1,000,000 becomes 1,300,000 before
  // rounding, and 6,500,000 is at least 6,000,000.
  EXPECT_GE(*post(c.shortlist_value_player).transfer_value * 5,
            *pre(c.shortlist_value_player).transfer_value * 6);
  EXPECT_NE(post(c.shortlist_moved_player).club_uid, pre(c.shortlist_moved_player).club_uid);
  EXPECT_EQ(post(c.shortlist_moved_player).transfer_value,
            pre(c.shortlist_moved_player).transfer_value);
  EXPECT_FALSE(listed(pre(c.shortlist_listed_player)));
  EXPECT_TRUE(listed(post(c.shortlist_listed_player)));

  // Players whose case is not their contract, injury or ability keep them.
  for (int64_t uid :
       {c.ca_rise_3, c.renewed_player, c.listed_player, c.loaned_out_player, c.new_injury_player}) {
    if (uid != c.renewed_player) {
      EXPECT_EQ(end(post(uid)), end(pre(uid))) << uid;
    }
    // Still more than six months away on the later date, so none of these players is also a case
    // of an expiring contract.
    EXPECT_GT(end(post(uid)), now.plus_days(186)) << uid;
    if (uid != c.ca_rise_3) {
      EXPECT_EQ(ca(post(uid)), ca(pre(uid))) << uid;
    }
    if (uid != c.listed_player) {
      EXPECT_EQ(listed(post(uid)), listed(pre(uid))) << uid;
    }
    if (uid != c.new_injury_player) {
      EXPECT_FALSE(injured(b, uid)) << uid;
    }
  }
}

// Every seed's plain world holds a player for every case at the human's club.
TEST(AdvancedWorld, PlantsEveryChangeAfter400DaysAnd30) {
  // Several seeds are tried because each case depends on finding a fitting player in a randomly
  // built world.
  for (uint64_t seed : {29, 1, 2, 3, 5, 8, 13, 21}) {
    for (int days : {400, 30}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << days << " days");
      expect_planted(plain(seed), later(days, seed));
    }
    // Nothing is planted at day 0, so the plain world reports no player.
    EXPECT_EQ(plain(seed).changes.ca_rise_3, 0);
  }
}

TEST(AdvancedWorld, TheHumanManagerCanTakeAnotherUid) {
  // This test changes its world, so it builds one of its own and leaves the shared cached ones
  // alone.
  World w = build_world(options(0, 200, 8));
  const int64_t old = w.special.human_manager_staff_uid;
  ASSERT_NE(old, 0);
  EXPECT_THROW(set_human_manager_uid(w, w.players.front().record.uid), std::invalid_argument);
  // The uid has to belong to someone other than the manager, since passing his own returns without
  // an exception. If he is last in the list, the first staff member is used.
  EXPECT_THROW(set_human_manager_uid(
                   w, w.staff.back().uid == old ? w.staff.front().uid : w.staff.back().uid),
               std::invalid_argument);
  // Both refusals come before anything is written, so the old uid must still stand.
  EXPECT_EQ(w.special.human_manager_staff_uid, old);
  set_human_manager_uid(w, 49999999);
  EXPECT_EQ(w.special.human_manager_staff_uid, 49999999);
  EXPECT_EQ(w.managed_clubs.front().manager_staff_uid, 49999999);
  EXPECT_EQ(w.scouting.human, 49999999u);
  size_t held = 0;
  for (const WorldStaff& s : w.staff) {
    EXPECT_NE(s.uid, old);
    // Exactly one staff member may carry the new uid; the count would also reveal a second one
    // renamed by mistake.
    held += s.uid == 49999999;
  }
  EXPECT_EQ(held, 1u);
  // The staff table names him by the new uid.
  bool human = false;
  // human starts out false, so a table without a row for the manager fails as well.
  for (const Staff& s : staff_table_rows(w))
    if (s.is_human_manager) human = s.uid == 49999999;
  EXPECT_TRUE(human);
}

}  // namespace
}  // namespace gamesave::worldgen
