/*
 * Fills the run's optional fields from section readers, each call wrapped so that a std::exception
 * costs only that reader's own field. The readers come as a table of functions, and the two run
 * functions pass them the save and results already held in the run. Interest must be read before
 * its split, and the contracts are emptied once the future moves have used them. Error texts go to
 * a warnings list, to a topic in late_warnings or nowhere, depending on the handler given.
 */
#include "importer/rows/guarded_readers.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "importer/readers/peak_ability.hpp"
#include "importer/runtime/loaded_package.hpp"

namespace qv::importer::rows {
namespace {

// Runs `read`; on any error leaves `empty` in place and hands the error's
// text to `failed`. Nothing of a failed read is kept.
template <class T, class Read, class Failed>
void guarded(T& value, Read&& read, Failed&& failed) {
  try {
    value = read();
  } catch (const std::exception& e) {
    // A throw inside `read` skips the assignment, so without this `value` would keep what an
    // earlier read left there.
    value = T{};
    failed(std::string(e.what()));
  }
}

}  // namespace

GuardedReaders default_guarded_readers() {
  GuardedReaders r;
  r.future_terms = [](gamesave::Save& save, const ClubLabels& labels, const ContractWalk& walk) {
    return future_terms(save, labels, gamesave_package(), walk);
  };
  r.fm_interest = [](gamesave::Save& save) { return fm_interest(save); };
  r.interest_split = [](gamesave::Save& save, const InterestMap& interest) {
    return interest_split(save, interest);
  };
  r.current_injuries = [](gamesave::Save& save) { return current_injuries(save); };
  r.retirement_plans = [](gamesave::Save& save) { return retirement_plans(save); };
  r.injury_names = [](gamesave::Save& save) { return injury_names(save); };
  r.mls_contract_codes = [](gamesave::Save& save) { return mls_contract_codes(save); };
  r.team_records = [](gamesave::Save& save, const TeamIds& ids) { return team_records(save, ids); };
  r.peak_cas = [](gamesave::Save& save) { return peak_cas(save); };
  return r;
}

TeamIds own_team_ids(const gender_policy::ClubsByUid& clubs) {
  TeamIds ids;
  // The ids form a set, so one listed twice counts once and the size can be compared with the
  // number of records found.
  for (const auto& [uid, club] : clubs)
    for (const gamesave::Team& team : club.teams)
      if (!team.is_affiliate) ids.insert(team.team_id);
  return ids;
}

void run_future_terms(RunState& run, const GuardedReaders& readers) {
  guarded(
      run.futures, [&] { return readers.future_terms(run.save, run.labels, run.contracts); },
      [&run](std::string text) {
        run.warnings_out.push_back("Future transfers unavailable: " + text);
      });
  // This runs after a failed read too, since the guard swallows a std::exception; a second call
  // would find no contracts.
  run.contracts = {};
}

void run_readers_beside_walk(RunState& run, const GuardedReaders& readers,
                             std::vector<std::string>& warnings_now) {
  gamesave::Save& save = run.save;
  auto now = [&warnings_now](std::string_view topic) {
    return [&warnings_now, topic](std::string text) {
      warnings_now.push_back(std::string(topic) + text);
    };
  };
  auto late = [&run](std::string topic, std::string_view lead) {
    // The topic is copied into the handler, but `lead` stays a view, so its text must outlive the
    // handler.
    return [&run, topic = std::move(topic), lead](std::string text) {
      run.late_warnings[topic] = std::string(lead) + text;
    };
  };

  guarded(
      run.interest, [&] { return readers.fm_interest(save); }, now("FM interest unavailable: "));
  // Reads the map filled just above, which is empty if that read failed.
  guarded(
      run.interest_split, [&] { return readers.interest_split(save, run.interest); },
      now("Interest split unavailable: "));
  guarded(
      run.injured, [&] { return readers.current_injuries(save); }, now("Injuries unavailable: "));
  guarded(
      run.retiring, [&] { return readers.retirement_plans(save); },
      now("Retirement plans unavailable: "));
  guarded(
      run.injury_name, [&] { return readers.injury_names(save); }, [](const std::string&) {});

  run.late_warnings.clear();
  guarded(
      run.mls, [&] { return readers.mls_contract_codes(save); },
      late("mls", "MLS contract labels unavailable: "));

  run.team_ok = false;
  guarded(
      run.teams,
      [&] {
        const TeamIds own = own_team_ids(run.clubs);
        TeamRecords found = readers.team_records(save, own);
        // Signed, so more records than requested ids gives a negative number and no warning, where
        // size_t would wrap; 40 ids with 37 records give 3 missing.
        const auto requested = static_cast<int64_t>(own.size());
        const int64_t missing = requested - static_cast<int64_t>(found.size());
        if (missing > 0) {
          if (auto text = team_shortfall_warning(static_cast<size_t>(missing), own.size()))
            run.late_warnings["teams"] = std::move(*text);
        }
        run.team_ok = true;
        return found;
      },
      [&](std::string text) {
        run.team_ok = false;
        // Replaces a shortfall text that may already be stored, so the topic keeps one text.
        run.late_warnings["teams"] = std::string(TEAM_TYPES_UNAVAILABLE) + text;
      });

  guarded(
      run.peaks, [&] { return readers.peak_cas(save); }, late("peaks", PEAK_CA_UNAVAILABLE));
}

}  // namespace qv::importer::rows
