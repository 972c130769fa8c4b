// quorvane-staff-search-bench SNAPSHOT [RUNS]: staff search pages on an
// imported snapshot, as query_staff runs them on the active snapshot's
// read-only connection: a first page of 200 by name, one by interest for a
// mid-table club (the median reputation) with the filter "possible", the
// first star sort by ability on its own (it makes staff_ca_star_levels), then a
// star sort by a role score and the star sort by ability with the index made,
// and one by an attribute with a text filter. Each timed search runs once to
// warm up, then RUNS times (5 by default); the median is printed. Figures
// only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/connection.hpp"
#include "host/query/staff_search.hpp"

namespace {

using namespace qv::host;
using Clock = std::chrono::steady_clock;

struct Search {
  std::string label;
  staff::StaffQuery query;
};

staff::StaffQuery page(std::string field, query::Direction direction, bool stars = false) {
  staff::StaffQuery q;
  q.limit = 200;
  q.sort.field = std::move(field);
  q.sort.direction = direction;
  q.sort.stars = stars;
  return q;
}

std::string first_text(qv::sqlite::Connection& db, const char* sql, std::string fallback,
                       const std::optional<std::string>& parameter = std::nullopt) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  if (parameter) stmt.bind(1, *parameter);
  if (stmt.step() && !stmt.is_null(0)) return stmt.column_text(0);
  return fallback;
}

// One run; the time in ms, or a negative value after printing the failure.
double run_once(qv::sqlite::Connection& db, const Search& search,
                const std::optional<std::string>& game_date, int64_t* total = nullptr) {
  const auto start = Clock::now();
  Result<staff::Json> result = staff::query_in(db, search.query, game_date, std::nullopt);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!result) {
    std::fprintf(stderr, "staff search bench: %s failed: %s\n", search.label.c_str(),
                 result.error().text().c_str());
    return -1;
  }
  if (total) *total = (*result)["total"].get<int64_t>();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quorvane-staff-search-bench SNAPSHOT [RUNS]\n");
    return 2;
  }
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  Result<qv::sqlite::Connection> opened = open_snapshot_read_only(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "staff search bench: %s\n", opened.error().text().c_str());
    return 1;
  }
  qv::sqlite::Connection& db = *opened;
  std::optional<std::string> game_date;
  {
    qv::sqlite::Statement date =
        db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (date.step()) game_date = date.column_opt_text(0);
  }
  const std::string staff_count = first_text(db, "SELECT count(*) FROM staff", "0");
  const std::string club = first_text(
      db,
      "SELECT uid FROM clubs WHERE reputation > 0 ORDER BY reputation, uid LIMIT 1 OFFSET "
      "(SELECT count(*) / 2 FROM clubs WHERE reputation > 0)",
      "");
  const std::string club_name = first_text(db, "SELECT name FROM clubs WHERE uid = ?1", "?", club);
  // The last word of the most common staff surname.
  const std::string text =
      first_text(db,
                 "SELECT substr(name_key, instr(name_key, ' ') + 1) AS last FROM staff WHERE "
                 "instr(name_key, ' ') > 0 GROUP BY last ORDER BY count(*) DESC, last LIMIT 1",
                 "son");

  using query::Direction;
  Search by_name{"by name, first page of 200", page("name", Direction::asc)};
  Search by_interest{fmt::format("by interest for {} (\"possible\")", club_name),
                     page("interest", Direction::desc)};
  by_interest.query.filters.interest_club_uid = club;
  by_interest.query.filters.interest_min = "possible";
  Search ca_first{"by ability in stars, first run (makes staff_ca_star_levels)",
                  page("ca", Direction::desc, true)};
  Search by_role{"by the coach role's score in stars", page("role", Direction::desc, true)};
  by_role.query.filters.role = "coach";
  Search ca_stars{"by ability in stars, the index made", page("ca", Direction::desc, true)};
  Search by_attribute{fmt::format("by tactical_knowledge, text \"{}\"", text),
                      page("tactical_knowledge", Direction::desc)};
  by_attribute.query.filters.text = text;

  std::printf("staff search on %s staff, median of %d timed runs each (after one warm-up)\n",
              staff_count.c_str(), runs);
  auto timed = [&](const Search& search) {
    int64_t total = 0;
    if (run_once(db, search, game_date, &total) < 0) return false;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const double t = run_once(db, search, game_date);
      if (t < 0) return false;
      ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %8.1f ms  %s (%lld matches)\n", ms[ms.size() / 2], search.label.c_str(),
                static_cast<long long>(total));
    return true;
  };
  if (!timed(by_name) || !timed(by_interest)) return 1;
  int64_t total = 0;
  const double first = run_once(db, ca_first, game_date, &total);
  if (first < 0) return 1;
  std::printf("  %8.1f ms  %s (%lld matches)\n", first, ca_first.label.c_str(),
              static_cast<long long>(total));
  if (!timed(by_role) || !timed(ca_stars) || !timed(by_attribute)) return 1;
  std::printf("aim: under 500 ms each\n");
  return 0;
}
