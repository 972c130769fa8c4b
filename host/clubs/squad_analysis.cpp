/*
 * Builds a club's squad analysis from a snapshot in one pass of reads. The club detail supplies
 * the best eleven, and its slots give each position group a slot count and a starter level, the
 * lowest known CA among its starters. All members are loaded once, in falling CA order, and the
 * depth chart, the minutes profile and the home-grown lists are all drawn from that vector through
 * pointers, so it must stay unchanged until the reply is built. The cells of one group have to be
 * made season by season, because each takes over the starters of the season before to name who
 * left. Statement errors are thrown inside the capture and come out as a failed Result.
 */
#include "host/clubs/squad_analysis.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "host/clubs/helpers.hpp"
#include "host/core/or_null.hpp"

namespace qv::host::squad {
namespace {

using Json = nlohmann::ordered_json;

// Season 0 is the current one. The labels and the cells of every row both run to this count, so
// they line up by index.
inline constexpr int SEASONS = 4;

// The club's players out on loan count as out also while their club_uid is
// NULL, as in the club detail; `<>` would read those as at the club.
constexpr const char* MEMBER_SQL =
    "SELECT p.uid, p.name, p.age, p.ca, p.pa, p.wage, p.contract_end, p.natural_positions, "
    "p.team_type, p.team_label,\n"
    "    p.club_uid = ?1 AND p.on_loan = 1, p.club_uid IS NOT ?1, p.homegrown_club_uids, "
    "p.homegrown_nation_ids,\n"
    "    COALESCE(s.minutes, 0)\n"
    "    FROM players p LEFT JOIN player_stats s ON s.uid = p.uid AND s.club_uid = p.club_uid\n"
    "    WHERE p.club_uid = ?1 OR (p.loan_parent_uid = ?1 AND p.on_loan = 1)\n"
    "    ORDER BY p.ca DESC";

// Only ASCII white space counts, whatever the locale. The bytes of a multi-byte UTF-8 character
// never match, so names aren't split inside a letter.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first word of a text, split at white space; empty when there is none.
std::string_view first_word(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_space(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !is_space(text[end])) ++end;
  // A view into the caller's text, valid only as long as that text is.
  return text.substr(start, end - start);
}

// The last word of a name, or the whole name when it has none.
std::string surname(const std::string& name) {
  // Trailing space is skipped first, so "Ann Lee " still gives "Lee".
  size_t end = name.size();
  while (end > 0 && is_space(name[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_space(name[start - 1])) --start;
  if (start == end) return name;
  return name.substr(start, end - start);
}

struct Club {
  std::optional<int64_t> nation_id;
  std::optional<std::string> nation;
};

// The club row has only the nation's id, so the name is taken from some player of that nation. An
// unknown club or a NULL id leaves both fields empty, and the id can be known without a name.
Club club_nation(qv::sqlite::Connection& db, const std::string& uid) {
  Club out;
  qv::sqlite::Statement club = db.prepare("SELECT nation_id FROM clubs WHERE uid = ?1");
  club.bind(1, uid);
  if (club.step()) out.nation_id = club.column_int_or_null(0);
  if (out.nation_id) {
    qv::sqlite::Statement name = db.prepare(
        "SELECT nation FROM players WHERE nation_id = ?1 AND nation IS NOT NULL LIMIT 1");
    name.bind(1, *out.nation_id);
    if (name.step()) out.nation = clubs::text_or_null(name, 0);
  }
  return out;
}

std::string game_date(qv::sqlite::Connection& db) {
  qv::sqlite::Statement stmt =
      db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
  if (!stmt.step()) throw qv::sqlite::SqliteError("the snapshot has no game date");
  // json_extract turns the stored JSON string into plain text, and a JSON null into SQL NULL,
  // which is refused below.
  std::optional<std::string> date = clubs::text_or_null(stmt, 0);
  if (!date) throw qv::sqlite::SqliteError("the snapshot's game date is NULL");
  return *date;
}

std::vector<Member> members(qv::sqlite::Connection& db, const std::string& uid, const Club& club) {
  // With its quotes the uid 456 is found in ["123", "456"] but not in ["4567"].
  const std::string quoted = "\"" + uid + "\"";
  std::vector<Member> out;
  qv::sqlite::Statement stmt = db.prepare(MEMBER_SQL);
  stmt.bind(1, uid);
  while (stmt.step()) {
    Member m;
    const auto member_uid = stmt.column_text_or_null(0);
    if (!member_uid) throw qv::sqlite::SqliteError("a player without his uid");
    m.uid = std::string(*member_uid);
    m.name = clubs::text_or_null(stmt, 1);
    m.age = stmt.column_int_or_null(2);
    m.ca = stmt.column_int_or_null(3);
    m.pa = stmt.column_int_or_null(4);
    m.wage = stmt.column_int_or_null(5);
    m.contract_end = clubs::text_or_null(stmt, 6);
    if (const auto positions = stmt.column_text_or_null(7))
      if (const std::string_view word = first_word(*positions); !word.empty())
        m.group = group_of(word);
    // Team type 0 is the first team; a NULL type compares unequal and so is not.
    m.first_team = stmt.column_int_or_null(8) == std::optional<int64_t>(0);
    m.team = clubs::text_or_null(stmt, 9);
    // For a player with a NULL club_uid this column is NULL, not 0, and reads as not loaned in.
    // The next column uses IS NOT and is 1 for him.
    m.loaned_in = stmt.column_int_or_null(10).value_or(0) != 0;
    m.loaned_out = stmt.column_int_or_null(11).value_or(0) != 0;
    m.trained_at_club = trained_at_club(stmt.column_text_or_null(12), quoted);
    // The two marks exclude each other: a player trained at the club is not counted for the nation
    // as well.
    m.trained_in_nation =
        !m.trained_at_club && trained_in_nation(stmt.column_text_or_null(13), club.nation_id);
    m.minutes = stmt.column_int_or_null(14).value_or(0);
    out.push_back(std::move(m));
  }
  return out;
}

// What the XI asks of one position group. The level stays empty when none of the group's starters
// has a known CA, and then nobody can rank as starter or prospect.
struct GroupXi {
  int64_t slots = 0;
  std::optional<int64_t> level;
};

// One season of one group. On entry `starters` holds the starters of season k - 1, on return those
// of season k, so the caller must go through the seasons in rising order with the same vector.
DepthCell cell(const std::vector<Member>& members, size_t group, const GroupXi& xi,
               int64_t first, int k, std::vector<const Member*>& starters) {
  // Dates are compared as text. With first 2025 and k 1 this is "2026-06-30", and a contract that
  // ends on that very day is over.
  const std::string season_start = fmt::format("{}-06-30", first + k);
  std::vector<const Member*> previous = std::move(starters);
  starters.clear();
  DepthCell out;
  size_t tiered = 0;
  for (const Member& m : members) {
    if (m.group != group) continue;
    // In the current season whoever is at the club counts, whatever his contract. Later, loans in
    // are gone, players lent out are back, and a contract must run past the season's start.
    const bool available =
        k == 0 ? !m.loaned_out
               : !m.loaned_in && m.contract_end && *m.contract_end > season_start;
    if (!available) continue;
    // The first tier that fits wins. At level 120 a CA of 115 is a starter; a 19-year-old with a
    // PA of 120 is a prospect up to k 2, when he is 21, and not at k 3.
    std::string tier;
    if (xi.level && m.ca.value_or(0) >= clubs::saturating_add(*xi.level, -5))
      tier = "starter";
    else if (xi.level && m.age && clubs::saturating_add(*m.age, k) < 22 &&
             m.pa.value_or(0) >= *xi.level)
      tier = "prospect";
    else if (m.first_team || m.loaned_in)
      tier = "squad";
    else
      continue;
    // Starters are collected before the cap on chips applies, so those beyond the seventh still
    // count against a shortage.
    if (tier == "starter") starters.push_back(&m);
    if (++tiered <= CELL_PLAYERS)
      out.players.push_back(DepthChip{m.uid, m.name,
                                      m.age ? std::optional(clubs::saturating_add(*m.age, k)) : std::nullopt,
                                      m.ca, tier});
  }
  if (tiered == 0) {
    out.warning = std::string(NO_ONE_UNDER_CONTRACT);
    return out;
  }
  const int64_t n = static_cast<int64_t>(starters.size());
  if (n >= xi.slots) return out;
  const int64_t shortage = xi.slots - n;
  static constexpr std::array<const char*, 3> WORDS = {"One", "Two", "Three"};
  // The shortage is at least 1 here, so the index runs from 0 to 2; four or more read "Several".
  std::string warning = fmt::format("{} starter{} short", shortage <= 3 ? WORDS[shortage - 1] : "Several",
                                    shortage == 1 ? "" : "s");
  if (k >= 1) {
    std::unordered_set<std::string_view> now;
    for (const Member* m : starters) now.insert(m->uid);
    // `previous` kept the members' CA order, so the name given is that of the leaver with the
    // highest CA who has one.
    for (const Member* m : previous)
      if (!now.contains(m->uid) && m->name) {
        warning = fmt::format("{}: {} out of contract", warning, surname(*m->name));
        break;
      }
  }
  out.warning = std::move(warning);
  return out;
}

}  // namespace

int64_t first_year(std::string_view game_date) {
  const std::optional<std::string> end = clubs::season_end(game_date);
  if (!end || end->size() < 4) return 0;
  const std::string_view head = std::string_view(*end).substr(0, 4);
  // A leading sign takes up one of the four characters read.
  const bool signed_form = head[0] == '+' || head[0] == '-';
  int64_t year = 0;
  for (size_t i = signed_form ? 1 : 0; i < 4; ++i) {
    if (head[i] < '0' || head[i] > '9') return 0;
    year = year * 10 + (head[i] - '0');
  }
  if (head[0] == '-') year = -year;
  return year - 1;
}

std::string season_label(int64_t year) {
  int64_t next = (year + 1) % 100;
  // C++ keeps the sign of the dividend: for year -5 the remainder is -4, which becomes 96.
  if (next < 0) next += 100;
  return fmt::format("{}/{:02}", year, next);
}

Result<SquadAnalysis> analysis(qv::sqlite::Connection& db, const SquadAnalysisQuery& query) {
  clubs::ClubDetailQuery detail_query;
  detail_query.uid = query.uid;
  detail_query.formation = query.formation;
  detail_query.leave_out_injured = false;
  detail_query.light = true;
  Result<clubs::ClubDetail> club = clubs::detail(db, detail_query);
  if (!club) return std::move(club).error();

  return capture([&]() -> Result<SquadAnalysis> {
    const Club nation = club_nation(db, query.uid);
    const int64_t first = first_year(game_date(db));
    const std::vector<Member> all = members(db, query.uid, nation);

    std::array<GroupXi, POSITION_GROUPS.size()> groups{};
    for (const Json& slot : club->xi) {
      const std::optional<size_t> group = group_of(slot["position"].get<std::string>());
      if (!group) continue;
      GroupXi& g = groups[*group];
      // Counted before the starter is looked at, so a slot nobody fills still has to be covered.
      ++g.slots;
      const Json& starter = slot["starter"];
      if (starter.is_null() || starter["ca"].is_null()) continue;
      const int64_t ca = starter["ca"].get<int64_t>();
      if (!g.level || ca < *g.level) g.level = ca;
    }

    SquadAnalysis out;
    out.formations = club->formations;
    out.formation = club->formation;
    for (int k = 0; k < SEASONS; ++k) out.seasons.push_back(season_label(first + k));
    for (size_t g = 0; g < POSITION_GROUPS.size(); ++g) {
      if (groups[g].slots < 1) continue;
      DepthRow row;
      row.group = std::string(POSITION_GROUPS[g].label);
      row.slots = groups[g].slots;
      row.starter_level = groups[g].level;
      for (std::string_view code : POSITION_GROUPS[g].codes) row.positions.emplace_back(code);
      std::vector<const Member*> starters;
      for (int k = 0; k < SEASONS; ++k)
        row.cells.push_back(cell(all, g, groups[g], first, k, starters));
      out.depth.push_back(std::move(row));
    }

    std::vector<const Member*> senior;
    for (const Member& m : all)
      if ((m.first_team || m.loaned_in) && !m.loaned_out) senior.push_back(&m);
    int64_t top = 0;
    for (const Member* m : senior) top = std::max(top, m->minutes);
    // A squad without any minutes divides by 1 and gets shares of 0 instead of 0/0.
    const double reference = top < 1 ? 1.0 : static_cast<double>(top);
    for (const Member* m : senior)
      out.profile.push_back(ProfilePlayer{m->uid, m->name, m->age, m->ca, m->wage, m->minutes,
                                          std::min(static_cast<double>(m->minutes) / reference,
                                                   1.0)});
    // Stable, so equal wages keep the falling CA order of the query; a missing wage sorts as 0.
    std::stable_sort(out.profile.begin(), out.profile.end(),
                     [](const ProfilePlayer& a, const ProfilePlayer& b) {
                       return a.wage.value_or(0) > b.wage.value_or(0);
                     });
    out.home_grown = home_grown(all, senior, nation.nation);
    return out;
  });
}

// Absent values are written as null and the key is kept, so every chip has the same keys.
void to_json(Json& out, const DepthChip& c) {
  out = Json::object();
  out["uid"] = c.uid;
  out["name"] = or_null(c.name);
  out["age"] = or_null(c.age);
  out["ca"] = or_null(c.ca);
  out["tier"] = c.tier;
}

void to_json(Json& out, const DepthCell& c) {
  out = Json::object();
  out["players"] = c.players;
  out["warning"] = or_null(c.warning);
}

void to_json(Json& out, const DepthRow& r) {
  out = Json::object();
  out["group"] = r.group;
  out["slots"] = r.slots;
  out["starterLevel"] = or_null(r.starter_level);
  out["positions"] = r.positions;
  out["cells"] = r.cells;
}

void to_json(Json& out, const ProfilePlayer& p) {
  out = Json::object();
  out["uid"] = p.uid;
  out["name"] = or_null(p.name);
  out["age"] = or_null(p.age);
  out["ca"] = or_null(p.ca);
  out["wage"] = or_null(p.wage);
  out["minutes"] = p.minutes;
  out["share"] = p.share;
}

void to_json(Json& out, const SquadAnalysis& a) {
  out = Json::object();
  out["formations"] = a.formations;
  out["formation"] = a.formation;
  out["seasons"] = a.seasons;
  out["depth"] = a.depth;
  out["profile"] = a.profile;
  out["homeGrown"] = a.home_grown;
}

}  // namespace qv::host::squad
