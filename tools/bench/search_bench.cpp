// quorvane-search-bench SNAPSHOT [RUNS]: page searches on an imported
// snapshot, as the search command runs them on the active snapshot's
// connection: the default search, a name search, and every sort field in
// both directions (with stars where the field has them). Each search runs
// once to warm up (which creates the star indexes), then RUNS times (5 by
// default). Prints p50 and p99 over all timed runs, then the five slowest
// searches with the plan of their page statement. Figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/connection.hpp"
#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"

namespace {

using namespace qv::host;
using namespace qv::host::query;
using Clock = std::chrono::steady_clock;

struct Search {
  std::string label;
  PlayerQuery query;
  std::vector<double> ms;
};

PlayerQuery page_query() {
  PlayerQuery query;
  query.limit = 100;
  return query;
}

std::vector<Search> searches(const std::string& name_text) {
  std::vector<Search> out;
  out.push_back({"default (ca desc)", page_query(), {}});
  PlayerQuery by_name = page_query();
  by_name.filters.text = name_text;
  out.push_back({fmt::format("name \"{}\"", name_text), by_name, {}});
  for (size_t f = 0; f < SORT_FIELD_NAMES.size(); ++f) {
    const auto field = static_cast<SortField>(f);
    for (const Direction direction : {Direction::desc, Direction::asc}) {
      for (const bool stars : {false, true}) {
        const bool has_stars = field == SortField::ca || field == SortField::pa ||
                               field == SortField::outlook || field == SortField::roleScore ||
                               field == SortField::team;
        if (stars && !has_stars) continue;
        PlayerQuery query = page_query();
        query.sort.field = field;
        query.sort.direction = direction;
        query.sort.stars = stars;
        if (field == SortField::attribute) query.sort.attribute = "pace";
        if (field == SortField::stat) query.sort.attribute = "goals";
        out.push_back(
            {fmt::format("sort {} {}{}", SORT_FIELD_NAMES[f],
                         DIRECTION_NAMES[static_cast<size_t>(direction)], stars ? " stars" : ""),
             query,
             {}});
      }
    }
  }
  return out;
}

std::string plan_of(qv::sqlite::Connection& db, const PlayerQuery& query,
                    const std::optional<std::string>& game_date) {
  const userdata::UserSets sets = userdata::UserSets::empty();
  Result<Compiled> compiled = prepare_search(db, query, game_date, std::nullopt, sets);
  if (!compiled) return "(" + compiled.error().text() + ")";
  const SearchOrder order = search_order(db, query.filters, effective_sort(db, query), *compiled,
                                         std::nullopt, game_date);
  qv::sqlite::Statement plan =
      db.prepare("EXPLAIN QUERY PLAN " + page_statement_sql(compiled->where_sql, order.page_order,
                                                            query.limit, query.offset));
  bind_values(plan, compiled->params);
  std::string out;
  while (plan.step()) out += "        " + plan.column_text(3) + "\n";
  return out;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quorvane-search-bench SNAPSHOT [RUNS]\n");
    return 2;
  }
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  Result<qv::sqlite::Connection> opened = open_snapshot_read_only(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "search bench: %s\n", opened.error().text().c_str());
    return 1;
  }
  qv::sqlite::Connection& db = *opened;
  std::optional<std::string> game_date;
  {
    qv::sqlite::Statement date =
        db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (date.step()) game_date = date.column_opt_text(0);
  }
  // A surname that many players share: the last word of the most common one.
  std::string name_text = "son";
  {
    qv::sqlite::Statement common = db.prepare(
        "SELECT substr(name_key, instr(name_key, ' ') + 1) AS last, count(*) FROM players WHERE "
        "instr(name_key, ' ') > 0 GROUP BY last ORDER BY 2 DESC, last LIMIT 1");
    if (common.step()) name_text = common.column_text(0);
  }
  int64_t players = 0;
  {
    qv::sqlite::Statement count = db.prepare("SELECT count(*) FROM players");
    count.step();
    players = count.column_int(0);
  }

  std::vector<Search> list = searches(name_text);
  const userdata::UserSets sets = userdata::UserSets::empty();
  std::vector<double> all;
  for (int run = -1; run < runs; ++run) {
    for (Search& search : list) {
      const auto start = Clock::now();
      Result<PlayerPage> page = query_players(db, search.query, game_date, std::nullopt, sets);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (!page) {
        std::fprintf(stderr, "search bench: %s failed: %s\n", search.label.c_str(),
                     page.error().text().c_str());
        return 1;
      }
      if (run < 0) continue;  // the warm-up
      search.ms.push_back(ms);
      all.push_back(ms);
    }
  }

  std::printf("%zu searches on %lld players, %d timed runs each (after one warm-up)\n", list.size(),
              static_cast<long long>(players), runs);
  std::printf("p50 %.1f ms, p99 %.1f ms (goals: p50 <= 20 ms, p99 <= 150 ms)\n",
              percentile(all, 0.5), percentile(all, 0.99));
  std::sort(list.begin(), list.end(), [](const Search& a, const Search& b) {
    return percentile(a.ms, 0.5) > percentile(b.ms, 0.5);
  });
  std::printf("the five slowest (median of their runs) with their page plans:\n");
  for (size_t i = 0; i < std::min<size_t>(5, list.size()); ++i) {
    std::printf("  %8.1f ms  %s\n%s", percentile(list[i].ms, 0.5), list[i].label.c_str(),
                plan_of(db, list[i].query, game_date).c_str());
  }
  std::printf("every search, median of its runs:\n");
  for (const Search& search : list)
    std::printf("  %8.1f ms  %s\n", percentile(search.ms, 0.5), search.label.c_str());
  return 0;
}
