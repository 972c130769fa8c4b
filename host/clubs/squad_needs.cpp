/*
 * Builds a club's signing list by asking an injected search, slot by slot, for players who would
 * beat the current starter. The club detail supplies the eleven and the money figures, and the
 * interest profile supplies the target handed to each search. Candidates of all slots are pooled
 * first and assigned only after one sort over the whole pool, so a player wanted in several slots
 * goes where he ranks highest. The to_json overloads then write the result from the whole down to
 * the single player.
 */
#include "host/clubs/squad_needs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "host/core/or_null.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::squad {
namespace {

using Json = nlohmann::ordered_json;

// One candidate for one slot. The gain stays unrounded here so that sorting sees the exact
// difference.
struct Entry {
  NeedPlayer player;
  size_t pass = 0;
  size_t slot = 0;
  int32_t key = 0;
  double gain = 0;
};

// The null test comes first because get on a JSON null throws.
std::optional<int64_t> int_or_null(const Json& value) {
  return value.is_null() ? std::nullopt : std::optional(value.get<int64_t>());
}
std::optional<std::string> text_or_null(const Json& value) {
  return value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
}

NeedPlayer proposed(const FoundPlayer& row) {
  NeedPlayer p;
  p.uid = row.uid;
  p.name = row.name;
  p.age = row.age;
  p.ca = row.ca;
  p.pa = row.pa;
  p.score = row.role_score.value_or(0);
  p.club = row.club_name;
  p.fee = row.fee;
  // A release fee is kept only when it tells more than the fee: 5000000 against a fee of 8000000
  // or an unknown one stays, while against an equal or lower fee it is dropped.
  if (row.release_fee && (!row.fee || *row.release_fee < *row.fee)) p.release_fee = row.release_fee;
  p.wage = row.wage;
  p.interest = row.transfer_interest;
  return p;
}

}  // namespace

int64_t whole_gain(double gain) {
  // NaN compares false with both limits below and would reach the cast, which is undefined for it.
  if (std::isnan(gain)) return 0;
  const double rounded = scores::round0(gain);
  // 2^63 is the first double beyond the range.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // The comparison is strict because -2^63 itself fits in int64_t.
  if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

Result<SquadNeeds> needs(qv::sqlite::Connection& db, const std::string& club_uid,
                         const std::optional<std::string>& formation, NeedMode mode,
                         const std::optional<std::string>& game_date, const PlayerSearch& search) {
  clubs::ClubDetailQuery detail_query;
  detail_query.uid = club_uid;
  detail_query.formation = formation;
  detail_query.leave_out_injured = false;
  detail_query.light = true;
  Result<clubs::ClubDetail> club = clubs::detail(db, detail_query);
  if (!club) return std::move(club).error();
  Result<interest::Target> target = interest::profile(db, club_uid);
  if (!target) return std::move(target).error();
  const bool female = target->gender == std::optional<std::string>("Female");

  SquadNeeds out;
  out.formations = club->formations;
  out.formation = club->formation;
  out.mode = mode;
  // A negative budget is reported as unknown, and an unknown budget caps fees at 0.
  if (club->transfer_budget && *club->transfer_budget >= 0) out.transfer_budget = club->transfer_budget;
  const int64_t fee_cap = out.transfer_budget.value_or(0);
  if (club->wage_budget && club->wage_payroll) {
    int64_t room = 0;
    // The subtraction can only overflow upwards when the payroll is negative and downwards
    // otherwise, so the payroll's sign picks the end to hold at.
    if (__builtin_sub_overflow(*club->wage_budget, *club->wage_payroll, &room))
      room = *club->wage_payroll < 0 ? std::numeric_limits<int64_t>::max()
                                     : std::numeric_limits<int64_t>::min();
    out.wage_room = room;
  }
  // The reported room may be negative, but the cap is not: a budget of 100 and a payroll of 120
  // give room -20 and cap 0.
  const std::optional<int64_t> wage_cap =
      mode == NeedMode::affordable && out.wage_room
          ? std::optional(std::max<int64_t>(*out.wage_room, 0))
          : std::nullopt;

  using Interest = SlotSearch::Interest;
  // An empty element means one search without an interest filter. The index of an element becomes
  // Entry::pass.
  std::vector<std::optional<Interest>> passes;
  if (mode == NeedMode::any)
    passes = {std::nullopt};
  else
    passes = {Interest::likely, Interest::possible};

  std::vector<Entry> entries;
  for (size_t s = 0; s < club->xi.size(); ++s) {
    const Json& slot = club->xi[s];
    NeedSlot record;
    record.label = slot["label"].get<std::string>();
    record.position = slot["position"].get<std::string>();
    record.role_id = slot["roleId"].get<std::string>();
    record.role = slot["role"].get<std::string>();
    record.x = slot["x"].get<int64_t>();
    record.y = slot["y"].get<int64_t>();

    const Json& pick = slot["starter"];
    double starter_score = 0;
    std::optional<int64_t> starter_ca;
    if (!pick.is_null()) {
      starter_score = pick["score"].get<double>();
      starter_ca = int_or_null(pick["ca"]);
      NeedPlayer starter;
      starter.uid = pick["uid"].get<std::string>();
      starter.name = text_or_null(pick["name"]);
      starter.ca = starter_ca;
      starter.score = starter_score;
      starter.club = club->name;
      const auto own = std::find_if(club->squad.begin(), club->squad.end(),
                                    [&](const clubs::SquadPlayer& p) { return p.uid == starter.uid; });
      if (own != club->squad.end()) {
        starter.age = own->age;
        starter.pa = own->pa;
        starter.wage = own->wage;
      }
      record.starter = std::move(starter);
    }
    // Rounding up keeps the floor whole and the lead at 3 or more: a starter at 71.4 gives 74.4,
    // so 75 is asked for. An empty slot counts as a starter at 0.
    const double threshold = pick.is_null() ? 3.0 : std::ceil(starter_score + 3.0);

    // A starter above 97 would need a role score above 100: no one can beat
    // him by 3, and the search refuses such a floor.
    if (threshold <= 100) {
      SlotSearch query;
      query.club_uid = club_uid;
      query.role_id = record.role_id;
      query.min_score = threshold;
      query.position = record.position;
      if (mode == NeedMode::affordable) query.fee_max = fee_cap;
      if (starter_ca)
        query.ca_min = static_cast<uint32_t>(
            std::clamp<int64_t>(*starter_ca, 0, std::numeric_limits<uint32_t>::max()));
      query.female = female;
      bool found = false;
      // The second pass runs only if no row of the first survived the checks below. Losing those
      // rows to another slot later does not bring it back.
      for (size_t pass = 0; pass < passes.size() && !found; ++pass) {
        query.interest = passes[pass];
        Result<std::vector<FoundPlayer>> rows = search(db, query, game_date, *target);
        if (!rows) return std::move(rows).error();
        for (const FoundPlayer& row : *rows) {
          // A player whose wage is unknown passes the cap.
          if (wage_cap && row.wage && *row.wage > *wage_cap) continue;
          if (!row.role_score) continue;
          int32_t key = 0;
          // Only the second pass ranks by transfer score. Elsewhere the key stays 0, so gain
          // decides, and a missing score sorts last.
          if (pass == 1) {
            Result<interest::Inputs> inputs = interest::inputs_for(db, row.uid);
            if (!inputs) return std::move(inputs).error();
            const interest::Assessment assessed =
                interest::assess_with(*inputs, *target, game_date, false);
            key = assessed.transfer.value_or(std::numeric_limits<int32_t>::min());
          }
          entries.push_back(Entry{proposed(row), pass, s, key, *row.role_score - starter_score});
          found = true;
        }
      }
    }
    // One record is pushed per slot of the eleven, so Entry::slot indexes out.slots directly.
    out.slots.push_back(std::move(record));
  }

  // Earlier pass first, then higher key, then higher gain. Stability leaves full ties in slot
  // order, then in the search's row order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.pass != b.pass) return a.pass < b.pass;
    if (a.key != b.key) return a.key > b.key;
    return roles::total_less(b.gain, a.gain);
  });
  std::unordered_set<std::string> proposed_uids;
  // Greedy assignment: with x1 gaining 15 at one slot and 5 at another, the first takes him and
  // the second falls to its next candidate.
  for (Entry& entry : entries) {
    NeedSlot& slot = out.slots[entry.slot];
    if (slot.best || proposed_uids.contains(entry.player.uid)) continue;
    // The uid is copied before the player is moved out of the entry below.
    proposed_uids.insert(entry.player.uid);
    slot.gain = whole_gain(entry.gain);
    slot.best = std::move(entry.player);
  }
  return out;
}

void to_json(Json& out, const NeedPlayer& p) {
  out = Json::object();
  out["uid"] = p.uid;
  out["name"] = or_null(p.name);
  out["age"] = or_null(p.age);
  out["ca"] = or_null(p.ca);
  out["pa"] = or_null(p.pa);
  out["score"] = p.score;
  out["club"] = or_null(p.club);
  out["fee"] = or_null(p.fee);
  out["releaseFee"] = or_null(p.release_fee);
  out["wage"] = or_null(p.wage);
  out["interest"] = or_null(p.interest);
}

void to_json(Json& out, const NeedSlot& s) {
  out = Json::object();
  out["label"] = s.label;
  out["position"] = s.position;
  out["roleId"] = s.role_id;
  out["role"] = s.role;
  out["x"] = s.x;
  out["y"] = s.y;
  out["starter"] = or_null(s.starter);
  out["best"] = or_null(s.best);
  out["gain"] = or_null(s.gain);
}

void to_json(Json& out, const SquadNeeds& n) {
  out = Json::object();
  out["formations"] = n.formations;
  out["formation"] = n.formation;
  // The enum value is the index, so the names must stay in the enum's order.
  out["mode"] = std::string(NEED_MODE_NAMES[static_cast<size_t>(n.mode)]);
  out["transferBudget"] = or_null(n.transfer_budget);
  out["wageRoom"] = or_null(n.wage_room);
  out["slots"] = n.slots;
}

}  // namespace qv::host::squad
