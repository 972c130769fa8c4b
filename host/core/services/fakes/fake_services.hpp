// Configurable fakes of every serving area, for the tests of the dispatcher
// and of whoever calls commands: per command a canned reply, a canned error or
// a handler, and every call recorded with its decoded JSON arguments (in table
// order, an argument not given as monostate) and the thread it ran on. One log
// is shared by the fakes of all areas. A command with nothing set replies null.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/core/command_args.hpp"
#include "host/core/services/services.hpp"

namespace qv::host::fakes {

// Replaces the services of the serving areas with classes that do no work of their own and share
// one FakeServiceLog. A test first sets answers on the log by command, then runs the code that
// calls a service. The fake's body passes its command, its arguments and any AppState to the log,
// which stores a FakeCall and produces the result. The test afterwards reads the stored calls back
// as copies. Calls may arrive on other threads, so the log guards its data with a mutex and lets a
// test wait for a number of calls.
struct FakeCall {
  Command command;
  // Values stand here by position, without names, so an index has a meaning only together with
  // `command`.
  std::vector<ArgValue> args;
  // Comparing this with std::this_thread::get_id() in the test shows whether the body ran on the
  // caller's own thread. Compare while that thread still exists, because an id may be reused once
  // its thread has ended.
  std::thread::id thread;
  // The AppState the body was given, when it takes one.
  AppState* state = nullptr;

  // The arguments' JSON forms keyed as in the command table.
  Json args_json() const;
};

// Holds a mutex and a condition variable, so it can be neither copied nor moved. That is why the
// fakes and the test pass it around by shared_ptr.
class FakeServiceLog {
 public:
  using Handler = std::function<CommandResult(const FakeCall&)>;

  // Answers are keyed by command and not by arguments. A test that needs different replies for
  // different arguments uses a handler, which sees the whole call.
  void reply(Command command, Json reply);
  void fail(Command command, AppError error);
  // The handler gets a const FakeCall, but its `state` points to a non-const AppState, so a
  // handler can change the state as a real body would. Test the pointer first: it is null for
  // commands without a state, such as fm_currency.
  void handle(Command command, Handler handler);

  // Returns a copy, so a test can go through it without a lock while other threads go on
  // recording. The copied `state` pointers still refer to the live AppState and must not be
  // followed after it is gone.
  std::vector<FakeCall> calls() const;
  // An index into this result counts only calls of `command`, so it does not match an index into
  // calls().
  std::vector<FakeCall> calls_of(Command command) const;
  // The number can be out of date as soon as it is returned if other threads are calling. Use
  // wait_for_calls rather than a loop on this.
  size_t count() const;
  // Waits until at least `count` calls have been recorded.
  void wait_for_calls(size_t count) const;
  // Vectors obtained earlier from calls() or calls_of() are copies and keep their contents.
  void clear_calls();

  // What a fake body does: records the call, then answers as set.
  CommandResult answer(Command command, std::vector<ArgValue> args, AppState* state);

 private:
  // The type does not make the three answers exclude each other. A default-constructed entry has
  // none of them, which counts as nothing set.
  struct Canned {
    // The optional keeps "no reply set" apart from a reply deliberately set to JSON null.
    std::optional<Json> reply;
    std::optional<AppError> error;
    // An empty std::function throws std::bad_function_call when called, so it has to be tested
    // before use.
    Handler handler;
  };

  // Mutable so that the const readers can lock it. std::mutex is not recursive: a handler that
  // calls back into the log needs it to be released first, or the thread would deadlock.
  mutable std::mutex mutex_;
  // Used with mutex_, which a waiter gives up while it sleeps so that calls can still be recorded.
  // Wake-ups may be spurious, so the size must be checked again after each. Waiters may want
  // different counts: with one waiting for 2 and another for 5, waking a single thread after the
  // second call could pick the wrong one.
  mutable std::condition_variable recorded_;
  // Commands without an entry are normal, so a lookup has to cope with a missing key.
  std::map<Command, Canned> canned_;
  // Growing the vector can move its elements, so a reference into it is not valid beyond the lock.
  std::vector<FakeCall> calls_;
};

class FakeCatalogService : public CatalogService {
 public:
  // Explicit, so a log pointer does not silently turn into a service. The pointer is taken by
  // value and moved, which avoids a second reference count change.
  explicit FakeCatalogService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  CommandResult overview(AppState& state) override;
  // FakeCall has a field for the AppState but none for the AppHandle or the dialog.
  CommandResult choose_and_import(AppHandle& app, AppState& state, DialogFacility& dialog) override;
  CommandResult cancel_import(AppState& state) override;
  CommandResult select_snapshot(AppState& state, const std::string& id) override;
  CommandResult set_auto_reload(AppState& state, bool enabled) override;
  CommandResult set_open_last_save(AppState& state, bool enabled) override;
  CommandResult close_save(AppState& state) override;
  CommandResult reload_snapshot(AppHandle& app, AppState& state, const std::string& id) override;
  CommandResult ui_settings(AppState& state) override;
  CommandResult set_ui_settings(AppHandle& app, AppState& state,
                                const UiSettings& settings) override;
  CommandResult saves_folder(AppState& state) override;
  CommandResult choose_saves_folder(AppHandle& app, AppState& state,
                                    DialogFacility& dialog) override;
  CommandResult reset_saves_folder(AppState& state) override;
  // `cloud` has three states: left out, it is recorded as monostate, which a test can tell from an
  // explicit false.
  CommandResult import_from_folder(AppHandle& app, AppState& state, const std::string& name,
                                   std::optional<bool> cloud) override;
  CommandResult snapshot_storage(AppState& state) override;

 private:
  // Shared ownership keeps the log alive as long as a fake exists, even if the test drops its own
  // pointer first.
  std::shared_ptr<FakeServiceLog> log_;
};

class FakeSearchService : public SearchService {
 public:
  explicit FakeSearchService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  CommandResult query_players(AppState& state, const PlayerQuery& query,
                              uint64_t generation) override;
  CommandResult get_player(AppState& state, const std::string& uid) override;
  CommandResult search_clubs(AppState& state, const std::string& text) override;
  CommandResult nations(AppState& state) override;
  CommandResult currencies(AppState& state) override;
  // Takes no AppState, so the recorded call has a null `state`.
  CommandResult fm_currency() override;
  CommandResult squad_teams(AppState& state, const std::string& club_uid) override;
  CommandResult personality_labels() override;

 private:
  std::shared_ptr<FakeServiceLog> log_;
};

class FakeModelsService : public ModelsService {
 public:
  explicit FakeModelsService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  CommandResult player_roles(AppState& state, const std::string& uid) override;
  CommandResult squad_benchmarks(AppState& state, const std::string& club_uid) override;
  CommandResult player_outlook(AppState& state, const std::string& uid) override;
  CommandResult staff_interest(AppState& state, const std::string& uid,
                               const std::string& club_uid) override;
  CommandResult role_catalogue() override;
  CommandResult similar_players(AppState& state, const SimilarQuery& query) override;
  CommandResult club_profile(AppState& state, const std::string& uid) override;
  CommandResult explain_interest(AppState& state, const std::string& uid,
                                 const std::string& target_uid) override;
  CommandResult set_role_weights(AppState& state, RoleKind kind, const std::string& role_id,
                                 const std::optional<Pairs>& weights) override;
  CommandResult reset_role_weights(AppState& state) override;
  CommandResult staff_roles() override;
  CommandResult staff_jobs(AppState& state) override;
  CommandResult query_staff(AppState& state, const StaffQuery& query, uint64_t generation) override;
  CommandResult get_staff(AppState& state, const std::string& uid) override;
  CommandResult staff_benchmark(AppState& state, const std::string& role,
                                const std::string& club_uid) override;

 private:
  std::shared_ptr<FakeServiceLog> log_;
};

class FakeClubsService : public ClubsService {
 public:
  explicit FakeClubsService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  CommandResult squad_analysis(AppState& state, const SquadAnalysisQuery& query) override;
  CommandResult squad_needs(AppState& state, const std::string& uid,
                            const std::optional<std::string>& formation, NeedMode mode) override;
  CommandResult squad_contracts(AppState& state, const std::string& uid,
                                const std::optional<std::string>& formation,
                                bool everyone) override;
  // `club` and `player` are both plain strings, so swapping them still compiles; the recorded
  // arguments reveal it.
  CommandResult try_in_xi(AppState& state, const std::string& club,
                          const std::optional<std::string>& formation,
                          const std::string& player) override;
  CommandResult list_clubs(AppState& state, const ClubQuery& query) override;
  CommandResult club_detail(AppState& state, const ClubDetailQuery& query) override;

 private:
  std::shared_ptr<FakeServiceLog> log_;
};

class FakeStatsService : public StatsService {
 public:
  explicit FakeStatsService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  CommandResult player_stats(AppState& state, const std::string& uid, StatsPool pool,
                             const std::optional<std::vector<std::string>>& keys,
                             std::optional<StatsSeason> season) override;
  // `uid`, `x` and `y` share one type, so a dispatcher that mixes up the axes compiles. Checking
  // args_json() by key catches that.
  CommandResult stats_scatter(AppState& state, const std::string& uid, StatsPool pool,
                              const std::string& x, const std::string& y,
                              std::optional<StatsSeason> season) override;
  // `keys` and `profile` are optional independently, which gives four combinations to cover.
  CommandResult similar_stats(AppState& state, const std::string& uid,
                              const std::optional<std::vector<std::string>>& keys,
                              const std::optional<ProfileQuery>& profile) override;
  CommandResult season_totals(AppState& state, const std::string& uid) override;
  CommandResult stat_catalogue() override;
  CommandResult vfm_points(AppState& state, const PlayerQuery& query) override;

 private:
  std::shared_ptr<FakeServiceLog> log_;
};

class FakeUserDataService : public UserDataService {
 public:
  explicit FakeUserDataService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  CommandResult player_history(AppState& state, const std::string& uid) override;
  CommandResult export_fm_shortlist(AppState& state, const std::string& list_id) override;
  CommandResult changes_since_last_load(AppState& state, const std::string& uid) override;
  CommandResult rename_career(AppState& state, const std::string& name) override;
  CommandResult confirm_career(AppState& state) override;
  CommandResult list_shortlists(AppState& state) override;
  CommandResult create_shortlist(AppState& state, const std::string& name) override;
  CommandResult rename_shortlist(AppState& state, const std::string& id,
                                 const std::string& name) override;
  CommandResult delete_shortlist(AppState& state, const std::string& id) override;
  // A missing `priority` differs from a priority of 0, and the record keeps them apart.
  CommandResult set_shortlist_member(AppState& state, const std::string& list_id,
                                     const std::string& uid, bool member,
                                     std::optional<int64_t> priority) override;
  CommandResult player_user_data(AppState& state, const std::string& uid) override;
  CommandResult set_player_note(AppState& state, const std::string& uid,
                                const std::string& note) override;
  CommandResult shortlist_missing(AppState& state, const std::string& list_id) override;
  CommandResult list_saved_searches(AppState& state) override;
  // `query` arrives as raw Json, whereas save_results_as_list gets a decoded PlayerQuery.
  CommandResult save_search(AppState& state, const std::string& name, const Json& query) override;
  CommandResult delete_saved_search(AppState& state, const std::string& id) override;
  CommandResult export_csv(AppHandle& app, AppState& state, DialogFacility& dialog,
                           const PlayerQuery& query) override;
  CommandResult save_image(AppHandle& app, DialogFacility& dialog, const std::string& name,
                           const Bytes& png) override;
  CommandResult copy_image(AppHandle& app, const Bytes& png) override;
  CommandResult toggle_favourite(AppState& state, const std::string& uid) override;
  // The signature allows both `name` and `list_id`, or neither.
  CommandResult save_results_as_list(AppState& state, const PlayerQuery& query,
                                     const std::optional<std::string>& name,
                                     const std::optional<std::string>& list_id) override;
  CommandResult staff_lists(AppState& state, const std::string& uid) override;
  CommandResult set_staff_member(AppState& state, const std::string& list_id,
                                 const std::string& uid, bool member) override;

 private:
  std::shared_ptr<FakeServiceLog> log_;
};

class FakeUpdateService : public UpdateService {
 public:
  explicit FakeUpdateService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  // The same PendingUpdate type is passed to the check, the download and the install, by non-const
  // reference, so a body can change it for the next step.
  CommandResult check_for_update(AppHandle& app, AppState& state, PendingUpdate& pending) override;
  CommandResult download_update(AppHandle& app, PendingUpdate& pending) override;
  CommandResult install_update(AppHandle& app, AppState& state, PendingUpdate& pending) override;
  CommandResult open_update(const std::string& url) override;

 private:
  std::shared_ptr<FakeServiceLog> log_;
};

class FakeProblemReportService : public ProblemReportService {
 public:
  explicit FakeProblemReportService(std::shared_ptr<FakeServiceLog> log) : log_(std::move(log)) {}
  CommandResult report_problem(AppHandle& app, const std::string& details) override;

 private:
  std::shared_ptr<FakeServiceLog> log_;
};
// Keeps the log beside the services that write to it, so a test can set answers and read calls
// without reaching into a fake.
struct FakeServices {
  std::shared_ptr<FakeServiceLog> log;
  Services services;
};

// A fake for every area, all recording into one log.
FakeServices make_fake_services();

}  // namespace qv::host::fakes
