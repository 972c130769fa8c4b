// quorvane-lists-bench DATA_FOLDER [RUNS]: the user lists on a data folder's
// active snapshot and its career, as the commands run them: 19 lists and the
// Favourites list are made, one list is filled with 5,000 players of the
// snapshot by one add_members batch (timed), then list_shortlists,
// shortlist_missing and player_user_data for a member of the large list,
// set_shortlist_member and toggle_favourite are each timed RUNS times (9 by
// default) after one warm-up; the median and the largest are printed in ms.
// Figures only; the lists stay in the folder's catalog.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/catalog_reads.hpp"
#include "host/core/services/services.hpp"
#include "host/core/state.hpp"
#include "host/query/user_data_lookups.hpp"
#include "host/userdata/user_sets.hpp"

namespace {

using namespace qv::host;
using Clock = std::chrono::steady_clock;

constexpr size_t LARGE_LIST = 5000;
constexpr int OTHER_LISTS = 19;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what, const AppError& error) {
  std::fprintf(stderr, "lists bench: %s failed: %s\n", what.c_str(), error.text().c_str());
  std::exit(1);
}

template <class T>
T value_of(const std::string& what, Result<T> result) {
  if (!result) fail(what, result.error());
  return std::move(*result);
}

// Times `command` once to warm up and then `runs` times.
void timed(const std::string& label, int runs, const std::function<CommandResult()>& command) {
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    const auto start = Clock::now();
    CommandResult reply = command();
    const double ms = ms_since(start);
    if (!reply) fail(label, reply.error());
    if (i > 0) times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("%s\n", fmt::format("{:<44} median {:8.2f} ms  max {:8.2f} ms", label,
                                  times[times.size() / 2], times.back())
                          .c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quorvane-lists-bench DATA_FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 9;
  const Paths paths = Paths::under(argv[1]);
  qv::sqlite::Connection db =
      value_of("opening the catalog", catalog::open(paths.data / "catalog.sqlite"));
  AppState state(paths, std::move(db), catalog::reads());
  userdata::UserDataCommands commands(standin_services().userdata, changes::club_eleven(),
                                      query::user_data_lookups());
  const std::string career = value_of("the active career", userdata::active_career(state));

  // The players of the large list, as the snapshot holds them.
  const std::vector<userdata::PlayerRef> players =
      value_of("reading players", state.with_active([](ActiveSnapshot& active) {
        std::vector<userdata::PlayerRef> out;
        auto stmt = active.connection.prepare(
            "SELECT uid, name, unique_id FROM players ORDER BY rowid LIMIT ?1");
        stmt.bind(1, int64_t(LARGE_LIST));
        while (stmt.step())
          out.push_back({stmt.column_text(0), stmt.column_opt_text(1), stmt.column_opt_text(2)});
        return out;
      }));
  if (players.size() < 2) {
    std::fprintf(stderr, "lists bench: the snapshot has too few players\n");
    return 1;
  }

  std::string large;
  {
    auto locked = state.catalog.lock();
    qv::sqlite::Connection& db = *locked;
    value_of("Favourites", userdata::favourites(db, career));
    for (int i = 0; i < OTHER_LISTS; ++i) {
      std::string id = value_of("create_shortlist", userdata::create_shortlist(
                                                        db, career, fmt::format("Bench {}", i)));
      if (i == 0) large = id;
      std::vector<userdata::PlayerRef> few(players.begin() + i, players.begin() + i + 1);
      value_of("add_members", userdata::add_members(db, career, id, few));
    }
    const auto start = Clock::now();
    const int64_t count = value_of("add_members", userdata::add_members(db, career, large, players));
    std::printf("%s\n", fmt::format("{:<44} {:8.2f} ms ({} members)",
                                    "add_members, one batch of 5,000 players", ms_since(start), count)
                            .c_str());
  }

  const std::string member = players[players.size() / 2].uid;
  const std::string other = players.back().uid;
  timed("list_shortlists (20 lists)", runs, [&] { return commands.list_shortlists(state); });
  timed("shortlist_missing, the large list", runs,
        [&] { return commands.shortlist_missing(state, large); });
  timed("player_user_data, a member of the large list", runs,
        [&] { return commands.player_user_data(state, member); });
  int64_t priority = 0;
  timed("set_shortlist_member on the large list", runs, [&] {
    return commands.set_shortlist_member(state, large, member, true, ++priority % 4);
  });
  timed("toggle_favourite", runs, [&] { return commands.toggle_favourite(state, other); });
  return 0;
}
