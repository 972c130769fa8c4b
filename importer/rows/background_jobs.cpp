/*
 * Wraps the slow save readers as named jobs and takes the season job's result back into the run.
 * make_jobs binds each body to the save and, where needed, to a shared copy of the run's lookup
 * tables; each job returns its result as a JSON value, the form in which take_season later unpacks
 * the season totals. Bodies are passed in, so the job wiring does not depend on the real readers.
 */
#include "importer/rows/background_jobs.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>

#include "common/error.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"
#include "importer/modules/staff/staff.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer::rows {
namespace {

// What the jobs read of the run, kept alive by the jobs themselves.
struct JobInputs {
  gender_policy::ClubsByUid clubs;
  ClubLabels labels;
  NationNames nations;
  CompetitionNames competitions;
  // Not owned: only the pointer is copied from the run, so the module must outlive the jobs, and
  // it must be set before a gender is asked for.
  const gender_policy::Module* gender_policy = nullptr;

  std::string club_gender(int64_t uid) const {
    auto it = clubs.find(uid);
    // A uid without a club record still goes to the policy, as null, so the policy decides the
    // answer.
    return std::string(gender_policy->club_gender(it == clubs.end() ? nullptr : &it->second));
  }
};

StaffModules load_staff_modules() {
  const auto& probe = load_module<gender_probe::Module>(gender_probe::MODULE_NAME);
  const auto& staff_module = load_module<staff::Module>(staff::MODULE_NAME);
  return StaffModules{probe.person_table, staff_module.build};
}

}  // namespace

JobBodies default_job_bodies() {
  JobBodies bodies;
  bodies.season_stats = [](gamesave::Save& save) { return season_stats(save); };
  bodies.club_leagues = [](gamesave::Save& save, const gender_policy::ClubsByUid& clubs,
                           const CompetitionNames& competitions, const ClubGender& gender) {
    return club_leagues(save, clubs, competitions, gender);
  };
  bodies.staff_rows = [](gamesave::Save& save, const NationNames& nations, const ClubLabels& labels,
                         const ClubGenderByUid& gender, const StaffProgress& progress) {
    // The loader is passed as a function, so building the job bodies loads no module.
    return read_staff_rows(save, nations, labels, gender, &load_staff_modules, progress);
  };
  bodies.human_staff = [](gamesave::Save& save) { return human_staff(save); };
  return bodies;
}

background::Jobs make_jobs(gamesave::Save& save, const RunState& run, const JobBodies& bodies) {
  // The leagues and staff jobs share this one copy, and their gender callbacks hold it as well, so
  // it lives until the last of them is gone.
  auto in = std::make_shared<JobInputs>(
      JobInputs{run.clubs, run.labels, run.nations, run.competitions, run.gender_policy});
  background::Jobs jobs;
  jobs.emplace_back("season", [&save, bodies](const background::Kwargs&) {
    return json::Value(pack_season_stats(bodies.season_stats(save)));
  });
  jobs.emplace_back("leagues", [&save, bodies, in](const background::Kwargs&) {
    // The leagues reader already has the club record, so this skips the uid lookup that the staff
    // job needs.
    const ClubGender gender = [in](const gamesave::ClubRecord& club) {
      return std::string(in->gender_policy->club_gender(&club));
    };
    return to_value(bodies.club_leagues(save, in->clubs, in->competitions, gender));
  });
  jobs.emplace_back("staff", [&save, bodies, in](const background::Kwargs& args) {
    const ClubGenderByUid gender = [in](int64_t uid) { return in->club_gender(uid); };
    StaffProgress progress;
    if (const background::Kwargs::Callback* callback = args.callback("progress"))
      progress = *callback;
    return json::Value(bodies.staff_rows(save, in->nations, in->labels, gender, progress));
  });
  jobs.emplace_back("human_staff", [&save, bodies](const background::Kwargs&) {
    return to_value(bodies.human_staff(save));
  });
  return jobs;
}

void take_season(RunState& run, background::Job& job) {
  try {
    // A failure recorded by the job is thrown here so that it ends in the same handler as a value
    // that cannot be unpacked.
    if (job.error) throw ValueError(*job.error);
    // Only the value is moved out; build_rows still reads the job's warnings afterwards.
    run.season = SeasonByPlayer(std::move(job.value.as_text()));
  } catch (const std::exception& e) {
    run.season = SeasonByPlayer();
    // A forked job may report after later warnings were added, so the text goes in at the
    // remembered slot: with slot 2 and five warnings it becomes the third. The minimum keeps the
    // position inside a shorter list.
    const auto at = run.warnings_out.begin() +
                    static_cast<std::ptrdiff_t>(std::min(run.season_slot, run.warnings_out.size()));
    run.warnings_out.insert(at, std::string(SEASON_STATS_UNAVAILABLE) + e.what());
  }
}

}  // namespace qv::importer::rows
