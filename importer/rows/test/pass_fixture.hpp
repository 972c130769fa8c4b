// Test helper: the pass over an in-memory save with every service it
// reaches outside itself replaced: the modules by the statically linked
// trait and gender code, the background module by a runner that either
// runs each job when asked (inline) or all of them at once when made, its
// warnings kept in the jobs (as a forked child does), the readers by ones
// that read nothing, and the column groups by a filler that writes only
// the columns the schema needs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlite.hpp"
#include "common/warnings.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/build_rows.hpp"
#include "importer/runtime/events.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::rows::test {

namespace fs = std::filesystem;

class ScriptedBackground : public background::Background {
 public:
  ScriptedBackground(background::Jobs jobs, bool forked) : jobs_(std::move(jobs)), forked_(forked) {
    if (!forked_) return;
    for (const auto& [name, fn] : jobs_) delivered_[name] = run(fn, {});
  }
  bool forked() const noexcept override { return forked_; }
  background::Job result(std::string_view name, const background::Kwargs& args) override {
    ++asked_[std::string(name)];
    if (auto it = delivered_.find(std::string(name)); it != delivered_.end()) {
      background::Job job = std::move(it->second);
      delivered_.erase(it);
      return job;
    }
    for (const auto& [job_name, fn] : jobs_)
      if (job_name == name) return run(fn, args);
    throw background::KeyError("no job " + std::string(name));
  }
  void close() override {}
  // Forked, delivered results count as ready from the `ready_from`-th probe
  // on (never while it is 0), as a child finishing mid-pass would.
  bool ready(std::string_view name) override {
    ++probes_;
    return forked_ && ready_from > 0 && probes_ >= ready_from &&
           delivered_.contains(std::string(name));
  }

  std::map<std::string, int> asked_;
  int ready_from = 0;

 private:
  static background::Job run(const background::JobFunction& fn, const background::Kwargs& args) {
    WarningRecorder recorder;
    background::Job job;
    try {
      job.value = fn(args);
    } catch (const std::exception& e) {
      job.error = e.what();
      job.value = nullptr;
    }
    job.warned = recorder.texts();
    return job;
  }

  background::Jobs jobs_;
  bool forked_;
  int probes_ = 0;
  std::map<std::string, background::Job> delivered_;
};

inline const traits::Module TRAITS{&traits::decode};
inline const gender_policy::Module POLICY{&gender_policy::club_gender,
                                          &gender_policy::resolve_gender};

// The nine readers, each finding nothing.
inline GuardedReaders quiet_readers() {
  GuardedReaders r;
  r.future_terms = [](gamesave::Save&, const ClubLabels&, const ContractWalk&) {
    return FutureMoves{};
  };
  r.fm_interest = [](gamesave::Save&) { return InterestMap{}; };
  r.interest_split = [](gamesave::Save&, const InterestMap&) { return InterestSplit{}; };
  r.current_injuries = [](gamesave::Save&) { return CurrentInjuries{}; };
  r.retirement_plans = [](gamesave::Save&) { return RetirementPlans{}; };
  r.injury_names = [](gamesave::Save&) { return InjuryNames{}; };
  r.mls_contract_codes = [](gamesave::Save&) { return MlsCodes{}; };
  r.team_records = [](gamesave::Save&, const TeamIds&) { return TeamRecords{}; };
  r.peak_cas = [](gamesave::Save&) { return std::unordered_map<std::string, int>{}; };
  return r;
}

// The columns the schema will not take NULL in, the uid, and the few the
// pass itself reads back.
inline void minimal_row(RunState&, const gamesave::PlayerRecord& p, const PlayerValues& v,
                        PlayerRow& row) {
  row[col("uid")] = ident(p.uid);
  row[col("name_key")] = "";
  row[col("gender")] = v.gender;
  row[col("club_state")] = std::string(v.club_state);
  row[col("future_move")] = 0;
  row[col("person_inferred")] = 0;
  row[col("ban_count")] = 0;
  row[col("club_uid")] = ident(p.club_uid);
  row[col("age")] = p.age;
}

// The first column of every row of `sql`, as text ("NULL" for null).
inline std::vector<std::string> column(sqlite::Connection& db, const std::string& sql) {
  sqlite::Statement stmt = db.prepare(sql);
  std::vector<std::string> out;
  while (stmt.step()) out.push_back(stmt.is_null(0) ? "NULL" : stmt.column_text(0));
  return out;
}

class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv_pass_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    out_ = dir_ / "snapshot.db";
    save_.ctx.info_value = qv::testing::fake_info();
    save_.ctx.set_section("game_db", {0, 1, 2, 3});

    services_.load_modules = [] {
      return PassModules{&TRAITS, &POLICY,
                         [](gamesave::Save&) { return gender_policy::DirectGenders{}; }};
    };
    services_.nation_names = [](gamesave::Save&) { return NationNamesResult{}; };
    services_.competition_names = [](gamesave::Save&) { return CompetitionNamesResult{}; };
    services_.start_background = [this](background::Jobs jobs, int64_t peak) {
      peak_ = peak;
      auto bg = std::make_unique<ScriptedBackground>(std::move(jobs), forked_);
      bg->ready_from = ready_from_;
      background_ = bg.get();
      return bg;
    };
    services_.jobs = default_job_bodies();
    services_.jobs.club_leagues = [](gamesave::Save&, const gender_policy::ClubsByUid&,
                                     const CompetitionNames&,
                                     const ClubGender&) { return ClubLeagues{}; };
    services_.jobs.staff_rows = [](gamesave::Save&, const NationNames&, const ClubLabels&,
                                   const ClubGenderByUid&,
                                   const StaffProgress&) { return json::List{}; };
    services_.jobs.human_staff = [](gamesave::Save&) { return HumanStaff{}; };
    services_.readers = quiet_readers();
    services_.fill_row = &minimal_row;
    services_.threads = 4;  // rows filled on several threads, as the worker fills them
  }
  void TearDown() override { fs::remove_all(dir_); }

  void add_players(int64_t count) {
    for (int64_t uid = 1; uid <= count; ++uid) {
      gamesave::PlayerRecord p;
      p.uid = uid;
      save_.player_list.push_back(p);
      save_.add_record(0, uid, uid - 1);  // the person table lists them too
    }
  }

  // The pass, its event lines, and the loan let go as the entry point does.
  BuildRowsResult run() {
    GameDbLoan loan(save_);
    const EmitPhase emit = [this](json::Map fields) { lines_.push_back(event_line(fields)); };
    BuildRowsResult result = rows::build_rows(save_, out_, loan, emit, services_);
    EXPECT_TRUE(loan.holding());
    loan.release();
    return result;
  }

  fs::path dir_, out_;
  qv::testing::FakeSave save_;
  PassServices services_;
  bool forked_ = false;
  int ready_from_ = 0;  // see ScriptedBackground::ready_from
  int64_t peak_ = -1;
  ScriptedBackground* background_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace qv::importer::rows::test
