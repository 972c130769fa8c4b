/*
 * Turns one club's snapshot data into a sorted list of contract advice. contracts() first asks the
 * club detail for its best eleven and reduces it to one CA level per position group and a set of
 * starter uids. rows() then reads the club's own players, and each one kept is packed into a
 * Judged that advise() answers with a verdict and a sentence. The levels and the minutes reference
 * are shared by all players, so both must be complete before that loop starts. Sorting comes last,
 * and the to_json overloads shape the reply.
 */
#include "host/clubs/squad_contracts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "host/base/add_months.hpp"
#include "host/base/fragments.hpp"
#include "host/clubs/detail.hpp"
#include "host/clubs/helpers.hpp"
#include "host/core/or_null.hpp"

namespace qv::host::squad {
namespace {

using Json = nlohmann::ordered_json;

// The club state has to be tested first: a player without registration counts as 0 even when his
// stored value is ok. A null value_state matches no WHEN and so falls to the estimate.
constexpr std::string_view VALUE_SQL =
    "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN value_state = 'ok' THEN value ELSE "
    "value_estimate END)";

// The club's own players at the club and those it has out on loan; players
// loaned in from other clubs are not the club's to renew.
const std::string& row_sql() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. AND binds tighter than OR in SQL, which keeps the two ownership cases apart without
  // brackets. rows() reads columns 0 to 14 by position, so a change of order here must be made
  // there too.
  static const std::string sql = fmt::format(
      "SELECT uid, name, age, ca, pa, contract_end, wage, {}, coalesce(season_minutes, 0), "
      "natural_positions, team_type, outlook_ca24, peak_ca,\n"
      "    {}, coalesce(age >= {}, 0)\n"
      "    FROM players WHERE club_uid = ?1 AND coalesce(on_loan, 0) = 0\n"
      "    OR loan_parent_uid = ?1 AND on_loan = 1",
      VALUE_SQL, query::reachable_pa_sql(), query::PEAK_AGE_SQL);
  return sql;
}

struct Row {
  std::string uid;
  std::optional<std::string> name;
  std::optional<int64_t> age, ca, pa;
  std::optional<std::string> contract_end;
  std::optional<int64_t> wage, value;
  int64_t minutes = 0;
  // Index into both POSITION_GROUPS and the levels array of contracts(); empty when the positions
  // yield no group.
  std::optional<size_t> group;
  bool first_team = false;
  std::optional<int64_t> ca24, peak_ca, reachable_pa;
  bool growth_stopped = false;
};

bool is_space(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// The code point at `at` of UTF-8 text and its length; a byte that starts no
// sequence counts as itself.
std::pair<char32_t, size_t> code_point(std::string_view s, size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  // Checks the length before reading, so a sequence cut off by the end of the text falls through
  // to the single-byte return instead of reading past it.
  const auto cont = [&](size_t i) {
    return at + i < s.size() && (static_cast<unsigned char>(s[at + i]) & 0xc0) == 0x80;
  };
  const auto bits = [&](size_t i) { return static_cast<char32_t>(s[at + i] & 0x3f); };
  // Lead bytes 0xc0 and 0xc1 could only begin overlong forms, hence the lower bound. The bytes c2
  // a0 give (2 << 6) | 0x20 = 0xa0, the no-break space.
  if (b >= 0xc2 && b < 0xe0 && cont(1)) return {(char32_t(b & 0x1f) << 6) | bits(1), 2};
  if (b >= 0xe0 && b < 0xf0 && cont(1) && cont(2))
    return {(char32_t(b & 0x0f) << 12) | (bits(1) << 6) | bits(2), 3};
  return {b, 1};
}

// The group of the first word of the natural positions, split at Unicode
// white space.
std::optional<size_t> group_of_positions(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  size_t at = 0, start = std::string_view::npos;
  // Leading white space is skipped and the first space after the word ends the loop, so start and
  // at enclose the word: "  DM CM" gives 2 and 4. Blank text leaves start unset.
  while (at < text->size()) {
    const auto [c, length] = code_point(*text, at);
    if (is_space(c)) {
      if (start != std::string_view::npos) break;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += length;
  }
  if (start == std::string_view::npos) return std::nullopt;
  return group_of(text->substr(start, at - start));
}

std::vector<Row> rows(qv::sqlite::Connection& db, const std::string& club_uid) {
  std::vector<Row> out;
  qv::sqlite::Statement stmt = db.prepare(row_sql());
  stmt.bind(1, club_uid);
  while (stmt.step()) {
    Row r;
    const auto uid = stmt.column_text_or_null(0);
    // The uid is what links a player to the eleven, so a null one aborts the whole read rather
    // than dropping the row.
    if (!uid) throw qv::sqlite::SqliteError("a player without his uid");
    r.uid = std::string(*uid);
    r.name = clubs::text_or_null(stmt, 1);
    r.age = stmt.column_int_or_null(2);
    r.ca = stmt.column_int_or_null(3);
    r.pa = stmt.column_int_or_null(4);
    r.contract_end = clubs::text_or_null(stmt, 5);
    r.wage = stmt.column_int_or_null(6);
    r.value = stmt.column_int_or_null(7);
    r.minutes = stmt.column_int_or_null(8).value_or(0);
    r.group = group_of_positions(stmt.column_text_or_null(9));
    // A null team type compares unequal to 0, so such a player is not first team.
    r.first_team = stmt.column_int_or_null(10) == std::optional<int64_t>(0);
    r.ca24 = stmt.column_int_or_null(11);
    r.peak_ca = stmt.column_int_or_null(12);
    r.reachable_pa = stmt.column_int_or_null(13);
    r.growth_stopped = stmt.column_int_or_null(14).value_or(0) != 0;
    out.push_back(std::move(r));
  }
  return out;
}

// INT64_MIN has no positive counterpart and negating it would overflow, so INT64_MAX is added in
// its place.
int64_t minus(int64_t a, int64_t b) { return clubs::saturating_add(a, b == INT64_MIN ? INT64_MAX : -b); }

// Halves away from zero.
int64_t percent(double share) { return static_cast<int64_t>(std::round(share * 100)); }

}  // namespace

Advice advise(const Judged& p) {
  if (!p.level)
    return {"call", "No one in your XI plays this position, so there's no level to judge him against."};
  // The level is known from here on. With a level of 150 the bounds below are 145 and 130 for
  // players up to 21, and 145 and 135 for older ones.
  const int64_t level = *p.level;
  const int64_t pct = percent(p.share);
  if (p.age <= 21) {
    // Without an estimate for 24 the present CA stands in. An unknown age is 0, so those players
    // are judged in this branch too.
    const int64_t likely = p.ca24.value_or(p.ca);
    if (likely >= minus(level, 5))
      return {"renew", fmt::format("Likely CA at 24 is about {}, your starter level ({}). Renew, "
                                   "then loan him out if he isn't playing.",
                                   likely, level)};
    // Only estimates from level - 20 up to level - 6 get this far, as the rule above took the
    // rest; age then decides between a call and a loan.
    if (likely >= minus(level, 20) && p.age >= 20)
      return {"call", fmt::format("Likely CA at 24 is about {}: squad level, not a starter.", likely)};
    if (likely >= minus(level, 20))
      return {"loan", fmt::format("Likely CA at 24 is about {}: squad level, not a starter. Too "
                                  "young to judge; a loan shows more.",
                                  likely)};
    // Compares the raw share, not the rounded percentage: 0.2496 prints as 25% yet fails this
    // test.
    if (p.share >= 0.25)
      return {"call", fmt::format("Likely CA at 24 is about {}, short of your level ({}), but he "
                                  "plays {}% of the minutes.",
                                  likely, level, pct)};
    if (p.age <= 19)
      return {"call", fmt::format("Likely CA at 24 is about {}, short of your level ({}), but "
                                  "he's {}: another season will tell.",
                                  likely, level, p.age)};
    return {"go", fmt::format("Likely CA at 24 is about {}, well short of your level at {} ({}).",
                              likely, p.label, level)};
  }
  std::string decline;
  // A drop of 1 or 2 points is left out of the sentence: peak 142 against CA 140 says nothing,
  // peak 155 says "down 15".
  if (p.peak_ca && minus(*p.peak_ca, p.ca) >= 3)
    decline = fmt::format(", down {} from his peak of {}", minus(*p.peak_ca, p.ca), *p.peak_ca);
  const std::string short_reason = fmt::format(
      "Still at starter level, but {}{}. One year, so you aren't paying him much past his best.",
      p.age, decline);
  // Being in the eleven is tested before CA, so a starter is never sent down to the squad rules.
  // His CA can be under the level, because the level follows the slots played while his own group
  // follows his first natural position.
  if (p.in_xi && p.age >= 32) return {"short", short_reason};
  if (p.in_xi)
    return {"renew", fmt::format("{} (CA {} against a level of {}).", "In your XI", p.ca, level)};
  if (p.ca >= minus(level, 5) && p.age >= 32) return {"short", short_reason};
  if (p.ca >= minus(level, 5))
    return {"renew", fmt::format("{} (CA {} against a level of {}).", "At starter level", p.ca,
                                 level)};
  if (p.ca >= minus(level, 15))
    return {"call", fmt::format("Squad level at {} with {}% of the minutes. Keep him for depth, or "
                                "let the money go elsewhere.",
                                p.label, pct)};
  return {"go", fmt::format("Below squad level at {} (CA {} against {}) with {}% of the minutes.",
                            p.label, p.ca, level, pct)};
}

Result<ContractsAdvice> contracts(qv::sqlite::Connection& db, const std::string& club_uid,
                                  const std::optional<std::string>& formation, bool everyone) {
  clubs::ClubDetailQuery detail_query;
  detail_query.uid = club_uid;
  detail_query.formation = formation;
  detail_query.leave_out_injured = false;
  detail_query.light = true;
  Result<clubs::ClubDetail> club = clubs::detail(db, detail_query);
  // An error from the club detail returns here unchanged, before any statement of this function
  // runs.
  if (!club) return std::move(club).error();

  return capture([&]() -> Result<ContractsAdvice> {
    ContractsAdvice out;
    {
      qv::sqlite::Statement stmt =
          db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
      // With no row or a null date, soon and season_end stay empty, and the filter below then
      // passes nobody unless everyone is asked for.
      if (stmt.step())
        if (const std::optional<std::string> date = clubs::text_or_null(stmt, 0)) {
          out.soon = query::add_months(*date, SOON_MONTHS);
          out.season_end = clubs::season_end(*date);
        }
    }

    std::array<std::optional<int64_t>, POSITION_GROUPS.size()> levels{};
    std::unordered_set<std::string> xi;
    for (const Json& slot : club->xi) {
      const std::optional<size_t> group = group_of(slot["position"].get<std::string>());
      const Json& starter = slot["starter"];
      if (!group || starter.is_null()) continue;
      // The uid is recorded before the CA check, so a starter with unknown CA still counts as in
      // the eleven but sets no level.
      xi.insert(starter["uid"].get<std::string>());
      if (starter["ca"].is_null()) continue;
      const int64_t ca = starter["ca"].get<int64_t>();
      // The weakest starter sets the level: midfielders of 150, 142 and 160 give 142.
      if (!levels[*group] || ca < *levels[*group]) levels[*group] = ca;
    }

    const std::vector<Row> all = rows(db, club_uid);
    int64_t top = 0;
    for (const Row& r : all)
      if (r.first_team) top = std::max(top, r.minutes);
    // At least 1, so a season without first-team minutes doesn't divide by zero.
    const double reference = top < 1 ? 1.0 : static_cast<double>(top);

    for (const Row& r : all) {
      // The dates compare as text, which is also their calendar order in year-month-day form. The
      // bound is inclusive, and a player without a contract end is listed only under everyone.
      if (!everyone && !(r.contract_end && out.soon && *r.contract_end <= *out.soon)) continue;
      Judged judged;
      judged.age = r.age.value_or(0);
      judged.ca = r.ca.value_or(0);
      judged.ca24 = r.ca24;
      judged.peak_ca = r.peak_ca;
      // Without a group both level and label stay empty, and advise() returns on the missing level
      // before it would use the label.
      if (r.group) {
        judged.level = levels[*r.group];
        judged.label = POSITION_GROUPS[*r.group].label;
      }
      judged.in_xi = xi.contains(r.uid);
      // The reference covers first-team players only, so others can exceed it: 5000 minutes
      // against 2000 is 2.5, capped at 1.0.
      judged.share = std::min(static_cast<double>(r.minutes) / reference, 1.0);
      Advice advice = advise(judged);
      out.players.push_back(ContractAdvice{
          r.uid, r.name, r.age,
          r.group ? std::optional<std::string>(POSITION_GROUPS[*r.group].label) : std::nullopt,
          r.ca, r.pa, r.reachable_pa, r.growth_stopped, r.contract_end, r.wage, r.value,
          judged.share, r.first_team, std::move(advice.advice), std::move(advice.reason)});
    }
    std::stable_sort(out.players.begin(), out.players.end(),
                     [](const ContractAdvice& a, const ContractAdvice& b) {
                       // The sort keys run first team, contract end, CA. A missing contract end
                       // goes first but a missing CA goes last. Full ties return false, as a
                       // strict ordering requires, and the stable sort keeps them as read.
                       if (a.first_team != b.first_team) return a.first_team;
                       if (a.contract_end != b.contract_end) {
                         if (!a.contract_end || !b.contract_end) return !a.contract_end;
                         return *a.contract_end < *b.contract_end;
                       }
                       if (a.ca != b.ca) {
                         if (!a.ca || !b.ca) return a.ca.has_value();
                         return *a.ca > *b.ca;
                       }
                       return false;
                     });
    return out;
  });
}

void to_json(Json& out, const ContractAdvice& a) {
  out = Json::object();
  out["uid"] = a.uid;
  out["name"] = or_null(a.name);
  out["age"] = or_null(a.age);
  out["group"] = or_null(a.group);
  out["ca"] = or_null(a.ca);
  out["pa"] = or_null(a.pa);
  out["reachablePa"] = or_null(a.reachable_pa);
  out["growthStopped"] = a.growth_stopped;
  out["contractEnd"] = or_null(a.contract_end);
  out["wage"] = or_null(a.wage);
  out["value"] = or_null(a.value);
  out["minutesShare"] = a.minutes_share;
  out["firstTeam"] = a.first_team;
  out["advice"] = a.advice;
  out["reason"] = a.reason;
}

void to_json(Json& out, const ContractsAdvice& a) {
  out = Json::object();
  out["soon"] = or_null(a.soon);
  out["seasonEnd"] = or_null(a.season_end);
  // Each element goes through the overload above, and an empty list becomes an empty array, not
  // null.
  out["players"] = a.players;
}

}  // namespace qv::host::squad
