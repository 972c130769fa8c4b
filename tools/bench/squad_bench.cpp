// quorvane-squad-bench SNAPSHOT: the squad views on a snapshot the host
// imported, for the club with the most players, on the snapshot's
// connection as the commands run them: squad_analysis, squad_needs in each
// mode, squad_contracts for the expiring contracts and for everyone, the XI
// gain expression alone (one light club detail), the expression evaluated
// once on every player the floor lets through, and one page of 50 of a
// player search with the best-eleven filter for that club sorted by the
// gain (which builds the expression twice, for the condition and the
// column). Each runs once to warm up, then three times; the best is printed.
// Figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "host/clubs/squad_analysis.hpp"
#include "host/clubs/squad_contracts.hpp"
#include "host/clubs/squad_needs.hpp"
#include "host/clubs/xi_gain.hpp"
#include "host/core/connection.hpp"
#include "host/query/needs_search.hpp"
#include "host/query/player_search.hpp"

namespace {

using namespace qv::host;
using Clock = std::chrono::steady_clock;

// The best of three timed runs after one to warm up; `run` throws on failure.
double best_ms(const std::function<void()>& run) {
  run();
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

template <class T>
T ok(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().text());
  return std::move(*result);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-squad-bench SNAPSHOT\n");
    return 2;
  }
  try {
    Result<qv::sqlite::Connection> opened = open_snapshot_read_only(argv[1]);
    if (!opened) throw std::runtime_error(opened.error().text());
    qv::sqlite::Connection& db = *opened;
    std::string club;
    int64_t players = 0;
    {
      // Done before the searches, which put their functions on the connection.
      qv::sqlite::Statement biggest = db.prepare(
          "SELECT club_uid, count(*) AS n FROM players WHERE club_uid IS NOT NULL GROUP BY "
          "club_uid ORDER BY n DESC, club_uid LIMIT 1");
      if (!biggest.step()) throw std::runtime_error("no club has players");
      club = biggest.column_text(0);
      players = biggest.column_int(1);
    }
    std::optional<std::string> today;
    {
      qv::sqlite::Statement date =
          db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
      if (date.step()) today = date.column_opt_text(0);
    }
    fmt::print("club {} ({} players)\n", club, players);

    fmt::print("squad_analysis                 {:8.1f} ms\n", best_ms([&] {
                 ok(squad::analysis(db, {club, std::nullopt}));
               }));
    for (squad::NeedMode mode :
         {squad::NeedMode::affordable, squad::NeedMode::wouldJoin, squad::NeedMode::any}) {
      size_t proposed = 0;
      const double ms = best_ms([&] {
        const squad::SquadNeeds needs =
            ok(squad::needs(db, club, std::nullopt, mode, today, query::needs_search));
        proposed = std::count_if(needs.slots.begin(), needs.slots.end(),
                                 [](const squad::NeedSlot& s) { return s.best.has_value(); });
      });
      fmt::print("squad_needs {:<10}         {:8.1f} ms ({} proposed)\n",
                 NEED_MODE_NAMES[static_cast<size_t>(mode)], ms, proposed);
    }
    for (bool everyone : {false, true}) {
      size_t listed = 0;
      const double ms = best_ms([&] {
        listed = ok(squad::contracts(db, club, std::nullopt, everyone)).players.size();
      });
      fmt::print("squad_contracts everyone {:<5} {:8.1f} ms ({} players)\n", everyone, ms, listed);
    }
    fmt::print("xi_gain_sql (one light detail) {:8.1f} ms\n", best_ms([&] {
                 ok(clubs::xi_gain_sql(db, club, std::nullopt));
               }));
    // What the search's condition costs by itself: the expression on every
    // player at or above the floor.
    {
      const clubs::XiGain gain = ok(clubs::xi_gain_sql(db, club, std::nullopt));
      int64_t above = 0, gaining = 0;
      const double ms = best_ms([&] {
        qv::sqlite::Statement count = db.prepare(fmt::format(
            "SELECT count(*), sum({} > 0) FROM players WHERE ca >= ?1 AND coalesce(club_uid, '') "
            "<> ?2",
            gain.gain_sql));
        count.bind(1, gain.ca_floor);
        count.bind(2, club);
        count.step();
        above = count.column_int(0);
        gaining = count.column_int(1);
      });
      fmt::print("the gain on every player above the floor {:6.1f} ms ({} players, {} gain)\n", ms,
                 above, gaining);
    }
    query::PlayerQuery search;
    search.filters.xi_fit = query::XiFit{club, std::nullopt};
    search.sort.field = query::SortField::roleScore;
    search.limit = 50;
    int64_t total = 0;
    const double ms = best_ms([&] {
      total = ok(query::query_players(db, search, today, std::nullopt,
                                      userdata::UserSets::empty()))
                  .total;
    });
    fmt::print("query_players xiFit, page of 50 {:7.1f} ms ({} players)\n", ms, total);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-squad-bench: %s\n", e.what());
    return 1;
  }
}
