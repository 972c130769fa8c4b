/*
 * Works out which players leave and join a club up to the season's end, and how many accomplished
 * players each position has now and afterwards. A single query fetches the players tied to the
 * club; each row is then sorted into leaving, arriving or neither, with a text giving the reason.
 * The position counts are built from the same rows and the uids of those two lists, so the sorting
 * into lists has to come first. The small helpers for positions and the game date are shared with
 * other club code, and the JSON conversion writes the finished plan.
 */
#include "host/clubs/plan.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "host/clubs/helpers.hpp"
#include "host/core/or_null.hpp"

namespace qv::host::clubs {
namespace {

using Json = nlohmann::ordered_json;

// One row of the players query.
struct PlanRow {
  std::string uid;
  std::optional<std::string> name, natural_positions;
  std::optional<int64_t> ca;
  std::optional<std::string> club;
  bool on_loan = false;
  std::optional<std::string> loan_parent, loan_end, contract_end, retiring_on;
  bool retirement_announced = false;
  std::optional<std::string> future_status, future_club, future_club_name, future_date;
  bool renewal_offered = false;
  roles::AttributeMap positions;
  std::optional<std::string> club_name, loan_parent_name;
};

// An absent value matches no club.
bool is(const std::optional<std::string>& value, const std::string& club) {
  return value && *value == club;
}

// Returns a reference to one of its arguments, so the result must not outlive them.
const std::string& or_text(const std::optional<std::string>& value, const std::string& fallback) {
  return value ? *value : fallback;
}

}  // namespace

std::optional<std::string> game_date(qv::sqlite::Connection& db) {
  qv::sqlite::Statement stmt =
      db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
  if (!stmt.step()) return std::nullopt;
  return text_or_null(stmt, 0);
}

bool accomplished(const roles::AttributeMap& positions, std::string_view code) {
  const auto it = positions.find(code);
  // The limit is inclusive: 15 counts and 14.9 does not. A code missing from the map counts as not
  // accomplished.
  return it != positions.end() && it->second >= 15.0;
}

std::vector<std::string> distinct_codes(const std::vector<std::string>& slot_codes) {
  std::vector<std::string> codes;
  // A linear search keeps the order of first appearance: dc, mc, dc gives dc, mc.
  for (const std::string& code : slot_codes)
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  return codes;
}

std::string shown_position(std::string_view code) {
  // The one code that is not simply put in capitals; "dc", for instance, becomes "DC".
  if (code == "stc") return "ST";
  std::string out(code);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void to_json(Json& out, const SquadPlan& plan) {
  const auto players = [](const std::vector<PlanPlayer>& list) {
    Json rows = Json::array();
    for (const PlanPlayer& p : list) {
      Json row = Json::object();
      row["uid"] = p.uid;
      row["name"] = or_null(p.name);
      row["positions"] = or_null(p.positions);
      row["ca"] = or_null(p.ca);
      row["detail"] = p.detail;
      rows.push_back(std::move(row));
    }
    return rows;
  };
  out = Json::object();
  out["seasonEnd"] = plan.season_end;
  out["leaving"] = players(plan.leaving);
  out["arriving"] = players(plan.arriving);
  out["cover"] = Json::array();
  for (const CoverLine& line : plan.cover)
    out["cover"].push_back({{"position", line.position},
                            {"slots", line.slots},
                            {"now", line.now},
                            {"next", line.next}});
}

Result<std::optional<SquadPlan>> plan(qv::sqlite::Connection& db, const std::string& club_uid,
                                      const std::vector<std::string>& slot_codes) {
  return capture([&]() -> std::optional<SquadPlan> {
    const std::optional<std::string> today = game_date(db);
    if (!today) return std::nullopt;
    const std::optional<std::string> end = season_end(*today);
    if (!end) return std::nullopt;
    // Excludes today and includes the season's last day. The dates are compared as text, which
    // follows the calendar only if they are written year first at a fixed width. A true result
    // also means the date is present, which the branches below rely on when they read it.
    const auto in_window = [&](const std::optional<std::string>& date) {
      return date && *date > *today && *date <= *end;
    };

    // Takes players at the club, those it has loaned out and those due to join it. The columns are
    // read by number further down, so their order here must match the indices 0 to 18.
    qv::sqlite::Statement stmt = db.prepare(
        "SELECT uid, name, natural_positions, ca, club_uid, coalesce(on_loan, 0), loan_parent_uid, "
        "loan_end, contract_end, retiring_on,\n"
        "coalesce(retiring_announced, 0), future_status, future_club_uid, future_club_name, "
        "future_date,\n"
        "contract_offer_json IS NOT NULL, positions_json, club_name, loan_parent_name\n"
        "FROM players WHERE club_uid = ?1 OR loan_parent_uid = ?1 OR (future_club_uid = ?1 AND "
        "future_status = 'joins')");
    stmt.bind(1, club_uid);
    std::vector<PlanRow> rows;
    while (stmt.step()) {
      PlanRow p;
      const auto uid = stmt.column_text_or_null(0);
      // Without a uid a row could not be matched against the leaving and arriving sets, so the
      // whole plan fails.
      if (!uid) throw qv::sqlite::SqliteError("a player without his uid");
      p.uid = std::string(*uid);
      p.name = text_or_null(stmt, 1);
      p.natural_positions = text_or_null(stmt, 2);
      p.ca = stmt.column_int_or_null(3);
      p.club = text_or_null(stmt, 4);
      // The flags are 0 or 1 integers after coalesce, and any nonzero value counts as true.
      p.on_loan = stmt.column_int_or_null(5).value_or(0) != 0;
      p.loan_parent = text_or_null(stmt, 6);
      p.loan_end = text_or_null(stmt, 7);
      p.contract_end = text_or_null(stmt, 8);
      p.retiring_on = text_or_null(stmt, 9);
      p.retirement_announced = stmt.column_int_or_null(10).value_or(0) != 0;
      p.future_status = text_or_null(stmt, 11);
      p.future_club = text_or_null(stmt, 12);
      p.future_club_name = text_or_null(stmt, 13);
      p.future_date = text_or_null(stmt, 14);
      p.renewal_offered = stmt.column_int_or_null(15).value_or(0) != 0;
      p.positions = json_numbers(text_or_null(stmt, 16));
      p.club_name = text_or_null(stmt, 17);
      p.loan_parent_name = text_or_null(stmt, 18);
      rows.push_back(std::move(p));
    }

    SquadPlan out;
    out.season_end = *end;
    const std::string another = "another club", his = "his club";
    const auto listed = [](const PlanRow& p, std::string detail) {
      return PlanPlayer{p.uid, p.name, p.natural_positions, p.ca, std::move(detail)};
    };
    for (const PlanRow& p : rows) {
      const bool joins = p.future_status && *p.future_status == "joins";
      // The first branch that fits decides, so a player is listed once with one reason: with both
      // an agreed move and a contract ending in the window, he is shown as joining the other club.
      // Retirement is checked only against the season's end, so a date already past still lists
      // him. A contract end is ignored for a player on loan.
      if (is(p.club, club_uid)) {
        if (joins && !is(p.future_club, club_uid) && in_window(p.future_date))
          out.leaving.push_back(
              listed(p, fmt::format("Joins {} on {}", or_text(p.future_club_name, another),
                                    day(*p.future_date))));
        else if (p.on_loan && !is(p.loan_parent, club_uid) && in_window(p.loan_end))
          out.leaving.push_back(listed(p, fmt::format("Loan ends {}, back to {}", day(*p.loan_end),
                                                      or_text(p.loan_parent_name, his))));
        else if (p.retiring_on && *p.retiring_on <= *end)
          out.leaving.push_back(listed(p, p.retirement_announced
                                              ? fmt::format("Retiring {}", day(*p.retiring_on))
                                              : std::string("Likely to retire")));
        else if (!p.on_loan && in_window(p.contract_end))
          out.leaving.push_back(
              listed(p, fmt::format("Contract ends {}{}", day(*p.contract_end),
                                    p.renewal_offered ? ", renewal offered" : "")));
      } else {
        // These players are at another club now. A return from loan is tried before an agreed
        // move, so a player who fits both is listed once, as coming back.
        if (is(p.loan_parent, club_uid) && p.on_loan && in_window(p.loan_end))
          out.arriving.push_back(
              listed(p, fmt::format("Back from loan at {}, {}", or_text(p.club_name, another),
                                    day(*p.loan_end))));
        else if (joins && is(p.future_club, club_uid) && in_window(p.future_date))
          out.arriving.push_back(
              listed(p, fmt::format("Joins from {} on {}", or_text(p.club_name, another),
                                    day(*p.future_date))));
      }
    }

    std::unordered_set<std::string> leaving, arriving;
    for (const PlanPlayer& p : out.leaving) leaving.insert(p.uid);
    for (const PlanPlayer& p : out.arriving) arriving.insert(p.uid);
    const std::vector<std::string> codes = distinct_codes(slot_codes);
    for (const std::string& code : codes) {
      // The slots are counted in the full list with its repeats: dc, dc, mc gives two slots for
      // DC, though the position has one line.
      CoverLine line{shown_position(code), 0, 0, 0};
      line.slots = std::count(slot_codes.begin(), slot_codes.end(), code);
      for (const PlanRow& p : rows) {
        if (!accomplished(p.positions, code)) continue;
        // Everyone at the club counts now, loaned-in players included, while one loaned out is at
        // another club and enters next only if he is arriving. Three now, with one of them leaving
        // and two arriving, gives a next of four.
        if (is(p.club, club_uid)) {
          ++line.now;
          if (!leaving.contains(p.uid)) ++line.next;
        } else if (arriving.contains(p.uid)) {
          ++line.next;
        }
      }
      out.cover.push_back(std::move(line));
    }

    const auto by_ca = [](const PlanPlayer& a, const PlanPlayer& b) {
      // A known ca comes before an unknown one. Two unknown ones compare as equal, which keeps
      // this a valid ordering for the sort.
      if (a.ca.has_value() != b.ca.has_value()) return a.ca.has_value();
      return a.ca && *a.ca > *b.ca;
    };
    // Highest ca first; the stable sort leaves equal players in the order the query returned them.
    std::stable_sort(out.leaving.begin(), out.leaving.end(), by_ca);
    std::stable_sort(out.arriving.begin(), out.arriving.end(), by_ca);
    return out;
  });
}

}  // namespace qv::host::clubs
