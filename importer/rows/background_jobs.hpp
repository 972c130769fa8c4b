// The four slow reads of an import that need nothing of the player pass,
// handed to the background module as named jobs ("season", "leagues",
// "staff", "human_staff", in this order), and `take_season`, which turns
// the "season" outcome into the per-player season totals.
//
// The jobs own copies of the run inputs they read, because "staff" and
// "human_staff" may run inline after the pass has returned, when the
// snapshot writer asks for them.
#pragma once

#include <functional>
#include <string>

#include "common/json.hpp"
#include "gamesave/save.hpp"
#include "importer/modules/background/background.hpp"
#include "importer/readers/club_leagues.hpp"
#include "importer/readers/human_manager.hpp"
#include "importer/readers/season_stats.hpp"
#include "importer/readers/staff_rows.hpp"
#include "importer/rows/run_state.hpp"

namespace qv::importer::rows {

// The bodies of the jobs; tests replace them.
struct JobBodies {
  std::function<SeasonStats(gamesave::Save&)> season_stats;
  std::function<ClubLeagues(gamesave::Save&, const gender_policy::ClubsByUid&,
                            const CompetitionNames&, const ClubGender&)>
      club_leagues;
  std::function<json::List(gamesave::Save&, const NationNames&, const ClubLabels&,
                           const ClubGenderByUid&, const StaffProgress&)>
      staff_rows;
  std::function<HumanStaff(gamesave::Save&)> human_staff;
};

// The importer's own readers; "staff" loads the gender_probe and staff
// modules when it runs.
JobBodies default_job_bodies();

// The job table over `save` (which must outlive the jobs) and copies of
// run.clubs, run.labels, run.nations and run.competitions.
background::Jobs make_jobs(gamesave::Save& save, const RunState& run, const JobBodies& bodies);

// Fills run.season from the "season" job, whose value it takes. A failed
// job, or a value that is not packed season records, leaves it empty and puts
// "Season stats unavailable: <text>" into run.warnings_out at
// run.season_slot.
void take_season(RunState& run, background::Job& job);

}  // namespace qv::importer::rows
