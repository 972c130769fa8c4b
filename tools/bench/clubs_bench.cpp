// The club figures of scripts/bench on one snapshot the worker wrote: the
// finishing step is run on a copy so that club_squads and nation_names exist,
// then list_clubs first pages of 50 under each sort and with a text filter;
// the same pages on a second copy without the two tables (the inline
// fallback); and the best XI of the club with the most players.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "host/clubs/best_xi.hpp"
#include "host/clubs/club_list.hpp"
#include "host/clubs/formations.hpp"
#include "host/clubs/helpers.hpp"
#include "host/import/finishing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qv::host;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void pages(qv::sqlite::Connection& db, const char* label) {
  for (size_t sort = 0; sort < clubs::CLUB_SORT_NAMES.size(); ++sort) {
    clubs::ClubQuery query;
    query.sort = static_cast<clubs::ClubSort>(sort);
    query.limit = 50;
    const auto start = Clock::now();
    const auto page = clubs::list(db, query);
    if (!page) throw std::runtime_error(page.error().text());
    fmt::print("list_clubs {} sort {:<15} {:8.1f} ms\n", label, clubs::CLUB_SORT_NAMES[sort],
               ms_since(start));
  }
  clubs::ClubQuery query;
  query.text = "united";
  query.limit = 50;
  const auto start = Clock::now();
  const auto page = clubs::list(db, query);
  if (!page) throw std::runtime_error(page.error().text());
  fmt::print("list_clubs {} text \"united\"      {:8.1f} ms ({} clubs)\n", label, ms_since(start),
             (*page)["total"].get<int64_t>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-clubs-bench SNAPSHOT\n");
    return 2;
  }
  try {
    const fs::path snapshot = argv[1];
    const fs::path derived = snapshot.string() + ".clubs-derived";
    const fs::path bare = snapshot.string() + ".clubs-bare";
    fs::copy_file(snapshot, derived, fs::copy_options::overwrite_existing);
    auto done = finishing::finish(import::EventContext{}, qv::sqlite::Connection(derived.string()));
    if (!done) throw std::runtime_error(done.error().text());
    fs::copy_file(derived, bare, fs::copy_options::overwrite_existing);
    qv::sqlite::Connection(bare.string()).exec("DROP TABLE club_squads; DROP TABLE nation_names;");
    {
      qv::sqlite::Connection db(derived.string(), qv::sqlite::Connection::Mode::ReadOnly);
      pages(db, "with tables");
    }
    {
      qv::sqlite::Connection db(bare.string(), qv::sqlite::Connection::Mode::ReadOnly);
      pages(db, "inline     ");
    }

    qv::sqlite::Connection db(derived.string(), qv::sqlite::Connection::Mode::ReadOnly);
    qv::sqlite::Statement biggest = db.prepare(
        "SELECT club_uid, players FROM club_squads ORDER BY players DESC, club_uid LIMIT 1");
    if (!biggest.step()) throw std::runtime_error("no club has players");
    const std::string club = biggest.column_text(0);
    const auto start = Clock::now();
    qv::sqlite::Statement read = db.prepare(
        "SELECT uid, name, ca, attributes_json, positions_json FROM players WHERE club_uid = ?1 "
        "ORDER BY ca DESC, uid");
    read.bind(1, club);
    std::vector<clubs::Candidate> squad;
    while (read.step())
      squad.push_back(clubs::Candidate{read.column_text(0), read.column_opt_text(1),
                                       read.column_opt_int(2),
                                       clubs::json_numbers(read.column_opt_text(3)),
                                       clubs::json_numbers(read.column_opt_text(4))});
    const double read_ms = ms_since(start);
    auto choice = clubs::formation_options(db, club, std::nullopt);
    if (!choice) throw std::runtime_error(choice.error().text());
    const auto xi_start = Clock::now();
    const clubs::BestXi xi = clubs::best_xi(choice->options[choice->chosen].slots, {}, squad);
    fmt::print(
        "best XI of club {} ({} players): squad read {:.1f} ms, fits and assignment {:.1f} ms\n",
        club, squad.size(), read_ms, ms_since(xi_start));
    fs::remove(derived);
    fs::remove(bare);
    return xi.xi.size() == 11 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-clubs-bench: %s\n", e.what());
    return 1;
  }
}
