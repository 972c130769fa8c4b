// The club figures of scripts/bench on one snapshot the worker wrote: the
// finishing step is run on a copy so that club_squads and nation_names exist,
// then list_clubs first pages of 50 under each sort and with a text filter;
// the same pages on a second copy without the two tables (the inline
// fallback); and the light club detail (squad, candidates and best XI) of
// the club with the most players. With --detail, on a snapshot the host
// imported: the club detail, full and light, with and without atPotential,
// and try_in_xi, for the club with the most players in the league with the
// most clubs.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "host/clubs/club_list.hpp"
#include "host/clubs/detail.hpp"
#include "host/clubs/try_in_xi.hpp"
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

// The club detail figures; the club's squad size and the tried player's uid
// are printed beside them.
int detail_figures(const fs::path& snapshot) {
  qv::sqlite::Connection db(snapshot.string(), qv::sqlite::Connection::Mode::ReadOnly);
  qv::sqlite::Statement pick = db.prepare(
      "WITH league AS (SELECT league FROM clubs WHERE league IS NOT NULL GROUP BY league "
      "ORDER BY count(*) DESC, league LIMIT 1) "
      "SELECT c.uid, count(p.uid) AS n, (SELECT league FROM league) FROM clubs c "
      "LEFT JOIN players p ON p.club_uid = c.uid WHERE c.league = (SELECT league FROM league) "
      "GROUP BY c.uid ORDER BY n DESC, c.uid LIMIT 1");
  if (!pick.step()) throw std::runtime_error("no league has clubs");
  const std::string club = pick.column_text(0), league = pick.column_text(2);
  const int64_t players = pick.column_int(1);
  qv::sqlite::Statement best = db.prepare(
      "SELECT p.uid FROM players p JOIN clubs c ON c.uid = p.club_uid WHERE c.league = ?1 "
      "ORDER BY p.ca DESC, p.uid LIMIT 1");
  best.bind(1, league);
  if (!best.step()) throw std::runtime_error("the league has no players");
  const std::string star = best.column_text(0);
  fmt::print("club {} ({} players) of league \"{}\"\n", club, players, league);
  for (bool light : {false, true})
    for (bool at_potential : {false, true}) {
      clubs::ClubDetailQuery query;
      query.uid = club;
      query.light = light;
      query.at_potential = at_potential;
      const auto start = Clock::now();
      const auto built = clubs::detail(db, query);
      if (!built) throw std::runtime_error(built.error().text());
      fmt::print("club_detail {:<5} {:<16} {:8.1f} ms\n", light ? "light" : "full",
                 at_potential ? "at potential" : "as they are", ms_since(start));
    }
  const auto start = Clock::now();
  const auto tried = clubs::try_in_xi(db, club, std::nullopt, star);
  if (!tried) throw std::runtime_error(tried.error().text());
  fmt::print("try_in_xi of player {}        {:8.1f} ms (placed {})\n", star, ms_since(start),
             (*tried)["placed"].dump());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool detail = argc == 3 && std::string(argv[1]) == "--detail";
  if (argc != 2 && !detail) {
    std::fprintf(stderr, "usage: quorvane-clubs-bench [--detail] SNAPSHOT\n");
    return 2;
  }
  try {
    if (detail) return detail_figures(argv[2]);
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
    clubs::ClubDetailQuery query;
    query.uid = club;
    query.light = true;
    const auto start = Clock::now();
    const auto built = clubs::detail(db, query);
    if (!built) throw std::runtime_error(built.error().text());
    fmt::print("light club detail of club {} ({} players): {:.1f} ms\n", club, built->squad.size(),
               ms_since(start));
    fs::remove(derived);
    fs::remove(bare);
    return built->xi.size() == 11 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane-clubs-bench: %s\n", e.what());
    return 1;
  }
}
