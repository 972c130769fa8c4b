/*
 * Fills a RunState with what the rows need to know about clubs and genders, and runs groups of
 * reads whose warnings and errors the caller collects later. run.gender_policy must be set first,
 * since the labels and both history functions ask it for club genders. read_clubs comes before
 * history_needed and read_gender_history, which look clubs up in run.clubs, and
 * read_direct_genders before history_needed, which skips players found in run.direct. A failed
 * optional read becomes a text in run.warnings_out, while ReadsBeside holds each outcome until
 * take is called for it.
 */
#include "importer/rows/run_inputs.hpp"

#include <exception>
#include <string>
#include <utility>

#include "common/pieces.hpp"
#include "common/warnings.hpp"
#include "importer/readers/rewarn.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/runtime/failure_message.hpp"

namespace qv::importer::rows {
namespace {

// A later record with the same uid replaces an earlier one in place.
void take_clubs(RunState& run, const std::vector<gamesave::ClubRecord>& records) {
  // Both containers are built aside and moved in last, so an exception midway leaves the run's
  // clubs as they were.
  gender_policy::ClubsByUid clubs;
  std::vector<int64_t> order;
  for (const gamesave::ClubRecord& club : records) {
    auto [at, added] = clubs.insert_or_assign(club.uid, club);
    // Records 5, 9, 5 give the order 5, 9, with the third record's data under 5.
    if (added) order.push_back(club.uid);
  }
  run.clubs = std::move(clubs);
  run.club_order = std::move(order);
}

// Null for a missing or unknown uid; the pointer leads into run.clubs, so it must not outlive a
// change of that map.
const gamesave::ClubRecord* club_of(const RunState& run, const std::optional<int64_t>& uid) {
  if (!uid) return nullptr;
  auto it = run.clubs.find(*uid);
  return it == run.clubs.end() ? nullptr : &it->second;
}

}  // namespace

std::vector<PlayerBrief> read_player_list(gamesave::Save& save,
                                          gamesave::Records<gamesave::PlayerRecord>& walk,
                                          ContractWalk& contracts) {
  const std::optional<Date> clock = save.info().game_date;
  std::vector<PlayerBrief> players;
  for (const gamesave::PlayerRecord& p : walk) {
    players.push_back(PlayerBrief{p.uid, p.club_uid});
    // Without a game date the walk still fills the list, but contracts stays untouched.
    if (clock) contracts.add(p, *clock);
  }
  return players;
}

void read_clubs(RunState& run) {
  try {
    take_clubs(run, run.save.clubs());
  } catch (const std::exception& first) {
    // Both later warnings give this first failure as the reason; the text of a second one is
    // dropped.
    const std::string reason = failure_message(first);
    try {
      take_clubs(run, run.save.context().club_index().clubs);
      run.warnings_out.push_back("Club table read despite a failed check: " + reason);
    } catch (const std::exception&) {
      run.clubs.clear();
      run.club_order.clear();
      run.warnings_out.push_back("Club table unavailable: " + reason);
    }
  }

  // Built from whichever table was taken, so with no table the labels end up empty too.
  run.labels.clear();
  for (int64_t uid : run.club_order) {
    const gamesave::ClubRecord& club = run.clubs.at(uid);
    std::string label = !club.name.empty()         ? club.name
                        : !club.short_name.empty() ? club.short_name
                                                   : ident(club.uid);
    if (run.gender_policy->club_gender(&club) == gender_policy::FEMALE) label += " (Women)";
    run.labels[uid] = std::move(label);
  }
}

void read_direct_genders(RunState& run, const PersonGendersReader& read) {
  try {
    run.direct = read(run.save);
  } catch (const std::exception& e) {
    run.direct.clear();
    run.warnings_out.push_back(std::string("Direct gender reader unavailable: ") + e.what());
  }
}

bool history_needed(const RunState& run, const std::vector<PlayerBrief>& players) {
  for (const PlayerBrief& p : players) {
    if (run.direct.contains(p.uid)) continue;
    if (run.gender_policy->club_gender(club_of(run, p.club_uid)) == gender_policy::UNKNOWN)
      return true;
  }
  return false;
}

void read_gender_history(RunState& run) {
  try {
    for (const gamesave::SeasonHistoryRow& line : run.save.player_season_history()) {
      const std::string_view gender = run.gender_policy->club_gender(club_of(run, line.club_uid));
      if (gender != gender_policy::UNKNOWN) run.history[line.player_uid].emplace(gender);
    }
  } catch (const std::exception& e) {
    run.warnings_out.push_back(std::string("Gender history fallback unavailable: ") + e.what());
  }
}

void ReadsBeside::run(bool threaded, std::vector<Read> reads) {
  // One slot per read exists before any thread starts, so each read writes only its own and needs
  // no lock.
  outcomes_.assign(reads.size(), Outcome{});
  const auto read = [&](size_t i) {
    ThreadWarnings held;
    try {
      reads[i]();
    } catch (...) {
      outcomes_[i].failure = std::current_exception();
    }
    // Set after the catch, so texts raised before a throw are kept as well.
    outcomes_[i].warnings = held.texts();
  };
  if (threaded) {
    run_pieces(reads.size(), read);
  } else {
    for (size_t i = 0; i < reads.size(); ++i) read(i);
  }
}

void ReadsBeside::take(size_t i) {
  Outcome& outcome = outcomes_.at(i);
  // The exchanges empty the slot: a second take of the same read raises and throws nothing.
  rewarn(std::exchange(outcome.warnings, {}));
  if (std::exception_ptr failure = std::exchange(outcome.failure, nullptr))
    std::rethrow_exception(failure);
}

void add_name_warnings(RunState& run, const std::optional<std::string>& competition_text,
                       const std::optional<std::string>& nation_text) {
  for (const auto* text : {&competition_text, &nation_text})
    if (*text && !(*text)->empty()) run.warnings_out.push_back(**text);
}

}  // namespace qv::importer::rows
