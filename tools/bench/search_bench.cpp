// quorvane-search-bench SNAPSHOT RUNS SET_FILE [CATALOG]: the benchmark set of page
// searches (SET_FILE, labelled PlayerQuery records in groups, kept beside
// this tool as search_set.json) on an imported snapshot, as the search
// command runs them on the active snapshot's read-only connection. Texts of
// the form "$name" in a record are filled from the snapshot: a common
// surname, a rare name, the largest club's name, uid and commonest team, the
// commonest and a small nation, and "$list", a list of 200 players handed
// in as the list filter's members, and the target clubs of the scored
// group: "$bigClub", the largest men's club, and "$midClub", a club from the
// middle of its league's table.
//
// The scored group's CA-change searches need a baseline for every player of
// the career: with CATALOG (the data folder's catalog after a second load of
// the same world), the history's baseline for the career of the snapshot's
// latest import, as the search command reads it; without, one made from the
// snapshot itself (each player's CA less a few points). It is read once per
// window, outside the timed runs (the command keeps it per career, window
// and snapshot), and that read is timed on its own.
//
// Each search runs once to warm up: whatever it makes on first use (its
// sort index, star orders' included, a role's index, and the statistics'
// order indexes) is made then, and that first run is timed on its own. Then
// every search runs RUNS times. Prints p50 and p99 over the timed runs of the
// whole set, of the sorts and plain-filter groups together and per group,
// what the first runs made (seconds, indexes, megabytes), the five slowest
// with their page plans, each search's median beside its first run, and for
// a few searches of 200 rows the command's whole path (the query read from
// its JSON text, the search, the reply written as JSON text). Figures only.
// QV_SEARCH_BENCH_ONLY, a group or a part of a label, runs only those.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host/core/connection.hpp"
#include "host/query/attribute_pages.hpp"
#include "host/query/ca_baseline.hpp"
#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"

namespace {

using namespace qv::host;
using namespace qv::host::query;
using Clock = std::chrono::steady_clock;

struct Search {
  std::string group;
  std::string label;
  nlohmann::ordered_json json;  // the record as the page would send it
  PlayerQuery query;
  std::optional<std::string> baseline;  // the CA-change window's
  double first_ms = 0;
  std::vector<double> ms;
};

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string text_of(qv::sqlite::Connection& db, const std::string& sql, std::string fallback) {
  try {
    qv::sqlite::Statement stmt = db.prepare(sql);
    if (stmt.step() && !stmt.is_null(0)) return stmt.column_text(0);
  } catch (const qv::sqlite::SqliteError&) {
  }
  return fallback;
}

// The values of the set's "$name" texts on this snapshot.
std::map<std::string, std::string> fills(qv::sqlite::Connection& db) {
  std::map<std::string, std::string> out;
  const std::string last_word = "substr(name_key, instr(name_key, ' ') + 1)";
  out["$commonSurname"] = text_of(
      db,
      fmt::format("SELECT {0} AS last FROM players WHERE instr(name_key, ' ') > 0 GROUP BY last "
                  "ORDER BY count(*) DESC, last LIMIT 1",
                  last_word),
      "son");
  out["$rareName"] = text_of(
      db,
      fmt::format("SELECT {0} AS last FROM players WHERE instr(name_key, ' ') > 0 GROUP BY last "
                  "HAVING count(*) = 1 ORDER BY last LIMIT 1",
                  last_word),
      "zz");
  const std::string largest =
      "(SELECT club_uid FROM players WHERE club_uid IS NOT NULL GROUP BY club_uid "
      "ORDER BY count(*) DESC, club_uid LIMIT 1)";
  out["$clubUid"] = text_of(db, "SELECT " + largest, "0");
  out["$clubName"] = text_of(
      db, fmt::format("SELECT club_name FROM players WHERE club_uid = {} LIMIT 1", largest), "fc");
  out["$team"] = text_of(db,
                         fmt::format("SELECT team_label FROM players WHERE club_uid = {} AND "
                                     "team_label IS NOT NULL GROUP BY team_label ORDER BY "
                                     "count(*) DESC, team_label LIMIT 1",
                                     largest),
                         "First");
  out["$nation"] = text_of(db,
                           "SELECT nation FROM players WHERE nation IS NOT NULL GROUP BY nation "
                           "ORDER BY count(*) DESC, nation LIMIT 1",
                           "England");
  out["$smallNation"] = text_of(db,
                                "SELECT nation FROM players WHERE nation IS NOT NULL GROUP BY "
                                "nation HAVING count(*) >= 20 ORDER BY count(*), nation LIMIT 1",
                                "Wales");
  out["$list"] = "bench-list";
  const std::string big =
      "(SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender = 'Male' "
      "GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1)";
  out["$bigClub"] = text_of(db, "SELECT " + big, "0");
  // The middle of the largest club's league by last position, else by
  // reputation among the men's clubs.
  out["$midClub"] = text_of(
      db,
      fmt::format("SELECT uid FROM clubs WHERE gender = 'Male' AND league = (SELECT league FROM "
                  "clubs WHERE uid = {0}) AND uid <> {0} ORDER BY last_league_position, uid "
                  "LIMIT 1 OFFSET (SELECT count(*) / 2 FROM clubs WHERE gender = 'Male' AND "
                  "league = (SELECT league FROM clubs WHERE uid = {0}))",
                  big),
      text_of(db,
              "SELECT uid FROM clubs WHERE gender = 'Male' AND reputation > 0 ORDER BY "
              "reputation, uid LIMIT 1 OFFSET (SELECT count(*) / 2 FROM clubs WHERE gender = "
              "'Male' AND reputation > 0)",
              out["$bigClub"]));
  return out;
}

void fill(nlohmann::ordered_json& value, const std::map<std::string, std::string>& with) {
  if (value.is_string()) {
    const auto found = with.find(value.get<std::string>());
    if (found != with.end()) value = found->second;
  } else if (value.is_structured()) {
    for (auto& item : value) fill(item, with);
  }
}

// A list of 200 players spread over the table, as the list filter's members.
std::string list_members(qv::sqlite::Connection& db) {
  qv::sqlite::Statement stmt = db.prepare(
      "SELECT json_group_array(uid) FROM (SELECT uid FROM players ORDER BY rowid * 7919 % 1000003 "
      "LIMIT 200)");
  stmt.step();
  return stmt.column_text(0);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The target club's profile, as the command makes it for every search.
std::optional<interest::Target> target_of(qv::sqlite::Connection& db, const Search& search) {
  const std::optional<std::string>& club = search.query.filters.target_club_uid;
  if (!club) return std::nullopt;
  Result<interest::Target> profiled = interest::profile(db, *club);
  if (!profiled) {
    std::fprintf(stderr, "search bench: %s: %s\n", search.label.c_str(),
                 profiled.error().text().c_str());
    std::exit(1);
  }
  return std::move(*profiled);
}

std::string plan_of(qv::sqlite::Connection& db, const Search& search,
                    const std::optional<std::string>& game_date, userdata::UserSets sets) {
  sets.ca_baseline = search.baseline;
  Result<PreparedSearch> prepared =
      prepare_pages(db, search.query, game_date, target_of(db, search), sets);
  if (!prepared) return "(" + prepared.error().text() + ")\n";
  if (prepared->kept.attributes && kept_attribute_sort(search.query.sort))
    return "        the page picked from the kept attribute values\n";
  qv::sqlite::Statement plan =
      db.prepare("EXPLAIN QUERY PLAN " +
                 page_statement_sql(prepared->compiled.where_sql, prepared->order.page_order,
                                    search.query.limit, search.query.offset));
  bind_values(plan, prepared->compiled.params);
  std::string out;
  while (plan.step()) out += "        " + plan.column_text(3) + "\n";
  return out;
}

// A baseline made from the snapshot: every player's CA a few points lower
// (or higher) than now, by his uid.
std::string snapshot_baseline(qv::sqlite::Connection& db) {
  qv::sqlite::Statement stmt = db.prepare(
      "SELECT json_group_array(json_array(uid, max(1, ca - (CAST(uid AS INTEGER) % 13) + 3))) "
      "FROM players WHERE ca IS NOT NULL");
  stmt.step();
  return stmt.column_text(0);
}

// The career's baseline from the catalog's history, as the search command
// reads it, for the career of the latest import.
std::string history_baseline(const char* catalog_file, const std::optional<std::string>& game_date,
                             uint32_t months) {
  qv::sqlite::Connection catalog(catalog_file, qv::sqlite::Connection::Mode::ReadOnly);
  qv::sqlite::Statement career = catalog.prepare(
      "SELECT career_id FROM snapshots WHERE career_id IS NOT NULL ORDER BY imported_at DESC "
      "LIMIT 1");
  if (!career.step() || !game_date) return "[]";
  const std::optional<std::string> cutoff = baseline_cutoff(*game_date, months);
  if (!cutoff) return "[]";
  Result<std::string> baseline = ca_baseline_from_history(catalog, career.column_text(0), *cutoff);
  if (!baseline) {
    std::fprintf(stderr, "search bench: %s\n", baseline.error().text().c_str());
    std::exit(1);
  }
  return *baseline;
}

int64_t count_of(qv::sqlite::Connection& db, const std::string& sql) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  stmt.step();
  return stmt.column_int(0);
}

double file_mib(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 ? static_cast<double>(st.st_size) / (1024.0 * 1024.0) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: quorvane-search-bench SNAPSHOT RUNS SET_FILE [CATALOG]\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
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
  const int64_t players = count_of(db, "SELECT count(*) FROM players");

  std::ifstream in(argv[3]);
  if (!in) {
    std::fprintf(stderr, "search bench: cannot read %s\n", argv[3]);
    return 1;
  }
  nlohmann::ordered_json set;
  try {
    set = nlohmann::ordered_json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "search bench: %s: %s\n", argv[3], e.what());
    return 1;
  }
  const std::map<std::string, std::string> with = fills(db);
  // QV_SEARCH_BENCH_ONLY narrows the set to one group, or to the searches
  // whose label holds that text.
  const char* only = std::getenv("QV_SEARCH_BENCH_ONLY");
  if (only && !*only) only = nullptr;
  std::vector<Search> list;
  for (auto& entry : set) {
    Search search;
    search.group = entry.at("group").get<std::string>();
    search.label = entry.at("label").get<std::string>();
    search.json = entry.at("query");
    fill(search.json, with);
    records::Read<PlayerQuery> read = read_player_query(records::Json(search.json));
    if (!read) {
      std::fprintf(stderr, "search bench: %s: %s\n", search.label.c_str(),
                   read.error().text.c_str());
      return 1;
    }
    search.query = *read;
    if (only && search.group != only && search.label.find(only) == std::string::npos) continue;
    list.push_back(std::move(search));
  }

  // The baselines, one per window, read outside the timed runs.
  std::map<uint32_t, std::string> baselines;
  for (Search& search : list) {
    const std::optional<CaChange>& change = search.query.filters.ca_change;
    if (!change) continue;
    auto found = baselines.find(change->months);
    if (found == baselines.end()) {
      const auto start = Clock::now();
      std::string text =
          argc == 5 ? history_baseline(argv[4], game_date, change->months) : snapshot_baseline(db);
      std::printf("baseline of %u months: %zu bytes, %lld players, read in %.1f ms (%s)\n",
                  change->months, text.size(),
                  static_cast<long long>(std::count(text.begin(), text.end(), '[') - 1),
                  since_ms(start), argc == 5 ? "the career's history" : "made from the snapshot");
      found = baselines.emplace(change->months, std::move(text)).first;
    }
    search.baseline = found->second;
  }

  userdata::UserSets sets = userdata::UserSets::empty();
  sets.list_member_uids = list_members(db);

  const auto run = [&](Search& search) -> double {
    userdata::UserSets search_sets = sets;
    search_sets.ca_baseline = search.baseline;
    const auto start = Clock::now();
    const std::optional<interest::Target> target = target_of(db, search);
    Result<PlayerPage> page = query_players(db, search.query, game_date, target, search_sets);
    const double ms = since_ms(start);
    if (!page) {
      std::fprintf(stderr, "search bench: %s failed: %s\n", search.label.c_str(),
                   page.error().text().c_str());
      std::exit(1);
    }
    return ms;
  };

  // First use: what the searches make for themselves, timed on its own.
  const std::string made_sql =
      "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND (name LIKE '%_order_%' "
      "OR name LIKE 'players_role_%' OR name LIKE '%stars%')";
  const int64_t made_before = count_of(db, made_sql);
  const double mib_before = file_mib(argv[1]);
  double first_total = 0;
  for (Search& search : list) {
    search.first_ms = run(search);
    first_total += search.first_ms;
  }
  const int64_t made_after = count_of(db, made_sql);
  const double mib_after = file_mib(argv[1]);

  std::map<std::string, std::vector<double>> by_group;
  std::vector<double> goal, whole;
  for (int r = 0; r < runs; ++r) {
    for (Search& search : list) {
      const double ms = run(search);
      search.ms.push_back(ms);
      by_group[search.group].push_back(ms);
      whole.push_back(ms);
      if (search.group == "sorts" || search.group == "filters") goal.push_back(ms);
    }
  }

  std::printf("%zu searches of the set on %lld players, %d timed runs each after a first run\n",
              list.size(), static_cast<long long>(players), runs);
  std::printf("whole set: p50 %.1f ms, p99 %.1f ms (goals: p50 <= 20 ms, p99 <= 150 ms)\n",
              percentile(whole, 0.5), percentile(whole, 0.99));
  std::printf(
      "sorts and plain filters: p50 %.1f ms, p99 %.1f ms (goals: p50 <= 20 ms, p99 <= "
      "150 ms)\n",
      percentile(goal, 0.5), percentile(goal, 0.99));
  for (const auto& [group, ms] : by_group)
    std::printf("  %-8s %3zu runs: p50 %.1f ms, p99 %.1f ms\n", group.c_str(), ms.size(),
                percentile(ms, 0.5), percentile(ms, 0.99));
  std::vector<const Search*> firsts;
  for (const Search& search : list) firsts.push_back(&search);
  std::sort(firsts.begin(), firsts.end(),
            [](const Search* a, const Search* b) { return a->first_ms > b->first_ms; });
  std::printf(
      "first runs: %.2f s in all; %lld indexes made on first use, the snapshot %.1f MiB larger "
      "(%.1f MiB before); the slowest first runs:\n",
      first_total / 1000.0, static_cast<long long>(made_after - made_before),
      mib_after - mib_before, mib_before);
  for (size_t i = 0; i < std::min<size_t>(5, firsts.size()); ++i)
    std::printf("  %8.1f ms  %s\n", firsts[i]->first_ms, firsts[i]->label.c_str());
  // The scored searches' indexes: the import's model inputs and the role
  // indexes the first runs made (SQLite's page statistics; none without them).
  try {
    qv::sqlite::Statement sizes = db.prepare(
        "SELECT CASE WHEN name LIKE 'players_role_%' THEN 'role indexes' ELSE name END AS what, "
        "count(DISTINCT name), sum(pgsize) / 1048576.0 FROM dbstat WHERE name = "
        "'players_model_inputs' OR name LIKE 'players_role_%' GROUP BY what ORDER BY what");
    while (sizes.step())
      std::printf("  %s: %lld, %.1f MiB\n", sizes.column_text(0).c_str(),
                  static_cast<long long>(sizes.column_int(1)), sizes.column_double(2));
  } catch (const qv::sqlite::SqliteError&) {
  }
  // The attribute values kept in memory for the file, when a sort read them.
  const bool attribute_sorts = std::any_of(list.begin(), list.end(), [](const Search& search) {
    return kept_attribute_sort(search.query.sort);
  });
  if (attribute_sorts) {
    Result<std::optional<KeptAttributesPtr>> kept = kept_attributes(db);
    if (kept && *kept)
      std::printf("  kept attribute values: %zu players, %.1f MiB in memory\n", (**kept)->players(),
                  static_cast<double>((**kept)->memory_bytes()) / 1048576.0);
  }

  std::vector<const Search*> slow;
  for (const Search& search : list) slow.push_back(&search);
  std::sort(slow.begin(), slow.end(), [](const Search* a, const Search* b) {
    return percentile(a->ms, 0.5) > percentile(b->ms, 0.5);
  });
  std::printf("the five slowest (median of their runs) with their page plans:\n");
  for (size_t i = 0; i < std::min<size_t>(5, slow.size()); ++i)
    std::printf("  %8.1f ms  [%s] %s\n%s", percentile(slow[i]->ms, 0.5), slow[i]->group.c_str(),
                slow[i]->label.c_str(), plan_of(db, *slow[i], game_date, sets).c_str());
  std::printf("every search, median of its runs (its first run, with what it made):\n");
  for (const Search& search : list)
    std::printf("  %8.1f ms  (%7.1f ms)  [%s] %s\n", percentile(search.ms, 0.5), search.first_ms,
                search.group.c_str(), search.label.c_str());

  // The command's whole path for a few searches of 200 rows.
  std::printf("the command's path (query read from JSON text, search, reply as JSON text):\n");
  int shown = 0;
  for (const Search& search : list) {
    if (search.query.limit != 200 || shown >= 4) continue;
    if (search.label != "sort ca desc" && search.label != "sort wage asc" &&
        search.label != "sort attribute pace desc" && search.label != "a nation")
      continue;
    ++shown;
    const std::string args = search.json.dump();
    std::vector<double> ms;
    size_t bytes = 0;
    for (int r = 0; r < runs; ++r) {
      const auto start = Clock::now();
      records::Read<PlayerQuery> read = read_player_query(records::Json::parse(args));
      Result<PlayerPage> page = query_players(db, *read, game_date, std::nullopt, sets);
      nlohmann::ordered_json reply = nlohmann::ordered_json::object();
      reply["snapshotId"] = "bench";
      reply["generation"] = 1;
      reply["page"] = *page;
      bytes = reply.dump().size();
      ms.push_back(since_ms(start));
    }
    std::printf("  %8.1f ms  %s (reply %zu bytes; the search alone %.1f ms)\n", percentile(ms, 0.5),
                search.label.c_str(), bytes, percentile(search.ms, 0.5));
  }
  return 0;
}
