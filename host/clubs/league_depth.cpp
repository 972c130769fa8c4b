/*
 * Compares one club with the other clubs of its league by reading the league's players once into
 * per-club lists of CA values, one list for each distinct position code. The asking club also gets
 * a second set of lists, with the plan's leaving players left out and its arriving ones looked up
 * by uid and added. Only when these lists are complete are they sorted, because the measures read
 * the best and second-best by index. Each measure then yields a value, a league average and a
 * rank, and with a plan the projected value and rank too.
 */
#include "host/clubs/league_depth.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "host/clubs/helpers.hpp"
#include "host/core/or_null.hpp"
#include "host/models/roles_rounding.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;
using Lists = std::vector<std::vector<int64_t>>;  // per distinct code, the CAs

// Both sides are indexed like the distinct codes. The next side is filled for the asking club
// alone; for the other clubs its lists stay empty.
struct ClubLists {
  Lists now, next;
};

using Measure = std::function<std::optional<int64_t>(const std::vector<int64_t>&)>;

// 1 + the clubs strictly above `value`; an absent measure is below every
// present one and level with another absent one.
int64_t rank_of(const std::optional<int64_t>& value,
                const std::vector<std::optional<int64_t>>& others) {
  // For 141 against 150, 141 and 120 the result is 2: the equal entry does not count, so a club's
  // own value may be among the others.
  int64_t above = 0;
  for (const auto& other : others)
    if (other && (!value || *other > *value)) ++above;
  return 1 + above;
}

}  // namespace

Result<std::optional<Json>> league_depth(qv::sqlite::Connection& db, const std::string& club_uid,
                                         const std::vector<std::string>& slot_codes,
                                         const std::optional<SquadPlan>& plan) {
  return capture([&]() -> std::optional<Json> {
    qv::sqlite::Statement league_stmt = db.prepare("SELECT league FROM clubs WHERE uid = ?1");
    league_stmt.bind(1, club_uid);
    if (!league_stmt.step()) return std::nullopt;
    const auto league_text = league_stmt.column_text_or_null(0);
    if (!league_text) return std::nullopt;
    const std::string league(*league_text);

    const std::vector<std::string> codes = distinct_codes(slot_codes);
    std::unordered_set<std::string> leaving;
    std::vector<std::string> arriving;
    if (plan) {
      for (const PlanPlayer& p : plan->leaving) leaving.insert(p.uid);
      for (const PlanPlayer& p : plan->arriving) arriving.push_back(p.uid);
    }

    // A player goes into the list of every code he is accomplished at, so he can count at several
    // positions.
    const auto add = [&](Lists& lists, const roles::AttributeMap& positions, int64_t ca) {
      for (size_t i = 0; i < codes.size(); ++i)
        if (accomplished(positions, codes[i])) lists[i].push_back(ca);
    };
    std::unordered_map<std::string, ClubLists> table;
    // The left join keeps a club without players as one row with NULL player columns, so it still
    // counts in the averages and ranks.
    qv::sqlite::Statement rows = db.prepare(
        "SELECT c.uid, p.uid, p.ca, p.positions_json FROM clubs c LEFT JOIN players p ON "
        "p.club_uid = c.uid WHERE c.league = ?1");
    rows.bind(1, league);
    while (rows.step()) {
      const auto club = rows.column_text_or_null(0);
      if (!club) throw qv::sqlite::SqliteError("a club without its uid");
      auto [at, fresh] = table.try_emplace(std::string(*club));
      // The lists must have their full size before add indexes them by code.
      if (fresh) at->second = {Lists(codes.size()), Lists(codes.size())};
      const auto player = rows.column_text_or_null(1);
      const int64_t ca = rows.column_int_or_null(2).value_or(0);
      const roles::AttributeMap positions = json_numbers(text_or_null(rows, 3));
      add(at->second.now, positions, ca);
      if (at->first == club_uid && player && !leaving.contains(std::string(*player)))
        add(at->second.next, positions, ca);
    }
    const auto own = table.find(club_uid);
    // The table gains no entries after this point, so the iterator stays valid while arrivals are
    // added through it.
    if (own == table.end() || table.size() < 2) return std::nullopt;

    qv::sqlite::Statement lookup =
        db.prepare("SELECT ca, positions_json FROM players WHERE uid = ?1");
    for (const std::string& uid : arriving) {
      // SQLite refuses new bindings on a stepped statement until it is reset.
      lookup.reset();
      lookup.bind(1, uid);
      if (!lookup.step()) continue;
      const int64_t ca = lookup.column_int_or_null(0).value_or(0);
      add(own->second.next, json_numbers(text_or_null(lookup, 1)), ca);
    }
    for (auto& [uid, lists] : table)
      for (Lists* side : {&lists.now, &lists.next})
        for (auto& list : *side) std::sort(list.begin(), list.end(), std::greater<>());

    // These rely on the descending order: the first entry is the best, the second the cover. An
    // empty list still has a player count of 0 but no best.
    const std::pair<const char*, Measure> measures[] = {
        {"players", [](const auto& l) { return std::optional<int64_t>(l.size()); }},
        {"best", [](const auto& l) { return l.empty() ? std::nullopt : std::optional(l[0]); }},
        {"cover", [](const auto& l) { return l.size() < 2 ? std::nullopt : std::optional(l[1]); }},
    };
    Json lines = Json::array();
    for (size_t i = 0; i < codes.size(); ++i) {
      Json line = Json::object();
      line["position"] = shown_position(codes[i]);
      for (const auto& [key, measure] : measures) {
        const std::optional<int64_t> value = measure(own->second.now[i]);
        std::vector<std::optional<int64_t>> all, others;
        double sum = 0;
        size_t present = 0;
        for (const auto& [uid, lists] : table) {
          const std::optional<int64_t> m = measure(lists.now[i]);
          all.push_back(m);
          // The projected value is ranked without the club's own present value. A best falling
          // from 150 to 140 against a rival's 130 is rank 1; with its own 150 included it would be
          // 2.
          if (uid != club_uid) others.push_back(m);
          if (m) {
            sum += static_cast<double>(*m);
            ++present;
          }
        }
        Json out = Json::object();
        out["value"] = or_null(value);
        // Divides by the clubs that have the measure, not by all clubs, and gives null when there
        // are none.
        out["average"] =
            present ? Json(scores::round1(sum / static_cast<double>(present))) : Json(nullptr);
        out["rank"] = rank_of(value, all);
        if (plan) {
          const std::optional<int64_t> next = measure(own->second.next[i]);
          out["next"] = or_null(next);
          out["nextRank"] = rank_of(next, others);
        } else {
          out["next"] = nullptr;
          out["nextRank"] = nullptr;
        }
        line[key] = std::move(out);
      }
      lines.push_back(std::move(line));
    }
    Json depth = Json::object();
    depth["league"] = league;
    depth["clubs"] = table.size();
    depth["lines"] = std::move(lines);
    return depth;
  });
}

}  // namespace qv::host::clubs
