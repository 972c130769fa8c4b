/*
 * Provides service objects that do no work of their own: each service method packs arguments into
 * a list and passes it with a command to one shared log. The log's answer() records the call,
 * wakes waiting threads and returns whatever was set for that command beforehand. One mutex guards
 * the recorded calls and the set answers, so the log can be read while other threads issue
 * commands. Answers have to be set before the command is issued, because answer() looks them up
 * once, at the time of the call. make_fake_services() ties the services to a common log.
 */
#include "host/core/services/fakes/fake_services.hpp"

namespace qv::host::fakes {

// Pairs the recorded values with the keys of the command's spec by position, so every fake method
// has to list its arguments in the order of spec.args. For a value at index 1 the name comes from
// spec.args[1].key, whatever the value holds.
Json FakeCall::args_json() const {
  Json out = Json::object();
  const CommandSpec& spec = command_spec(command);
  // Stopping at the shorter list avoids reading past either end: with three specified arguments
  // and two recorded ones the object has two members, and the third key is absent rather than
  // null.
  for (size_t i = 0; i < spec.args.size() && i < args.size(); ++i)
    out[std::string(spec.args[i].key)] = arg_to_json(args[i]);
  return out;
}

// Replaces the whole entry, so an error or handler set earlier for the command is gone. The reply
// is not used up: each later call gets it again until another setter overwrites it.
void FakeServiceLog::reply(Command command, Json reply) {
  std::lock_guard<std::mutex> hold(mutex_);
  canned_[command] = Canned{std::move(reply), std::nullopt, nullptr};
}

// The reply slot is emptied along with setting the error, which keeps at most one kind of answer
// per command.
void FakeServiceLog::fail(Command command, AppError error) {
  std::lock_guard<std::mutex> hold(mutex_);
  canned_[command] = Canned{std::nullopt, std::move(error), nullptr};
}

// For answers that depend on the call itself, such as its arguments. An empty handler behaves as
// if nothing were set and leads to a JSON null.
void FakeServiceLog::handle(Command command, Handler handler) {
  std::lock_guard<std::mutex> hold(mutex_);
  canned_[command] = Canned{std::nullopt, std::nullopt, std::move(handler)};
}

// Returns a copy taken under the lock, so the caller can go through it while other threads add
// calls.
std::vector<FakeCall> FakeServiceLog::calls() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_;
}

std::vector<FakeCall> FakeServiceLog::calls_of(Command command) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<FakeCall> out;
  for (const FakeCall& call : calls_)
    if (call.command == command) out.push_back(call);
  return out;
}

size_t FakeServiceLog::count() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_.size();
}

// Blocks without a time limit until at least count calls have been recorded since the last
// clear_calls(). The count covers all commands together, so calls from unrelated threads also
// bring it closer.
void FakeServiceLog::wait_for_calls(size_t count) const {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate is checked before sleeping, so calls recorded earlier are enough and a spurious
  // wake-up does no harm.
  recorded_.wait(hold, [&] { return calls_.size() >= count; });
}

// Only the history goes; the set answers stay in force. After clearing, wait_for_calls(1) waits
// for a new call.
void FakeServiceLog::clear_calls() {
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.clear();
}

// Works in a fixed order: record, look up, notify, answer. state is kept as a plain pointer and is
// null for commands that take no state; a recorded pointer must not be followed once the state is
// gone.
CommandResult FakeServiceLog::answer(Command command, std::vector<ArgValue> args, AppState* state) {
  FakeCall call{command, std::move(args), std::this_thread::get_id(), state};
  Canned canned;
  {
    // The set answer is copied while the lock is held, and the lock ends with this block. A
    // handler can then call back into the log, for example calls(), which would deadlock if the
    // mutex were still held.
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(call);
    auto it = canned_.find(command);
    if (it != canned_.end()) canned = it->second;
  }
  // Comes before the handler runs, so another thread can wait until a call has arrived while its
  // handler is still blocking the calling thread.
  recorded_.notify_all();
  if (canned.handler) return canned.handler(call);
  if (canned.error) return *canned.error;
  if (canned.reply) return *canned.reply;
  // A command without a set answer gives null instead of an error, so only the commands whose
  // results matter need preparing.
  return Json(nullptr);
}

CommandResult FakeCatalogService::overview(AppState& state) {
  return log_->answer(Command::overview, {}, &state);
}

// app and dialog are ignored: no dialog opens, and the record shows only the command, the calling
// thread and the state.
CommandResult FakeCatalogService::choose_and_import(AppHandle& /*app*/, AppState& state,
                                                    DialogFacility& /*dialog*/) {
  return log_->answer(Command::choose_and_import, {}, &state);
}

CommandResult FakeCatalogService::cancel_import(AppState& state) {
  return log_->answer(Command::cancel_import, {}, &state);
}

CommandResult FakeCatalogService::select_snapshot(AppState& state, const std::string& id) {
  return log_->answer(Command::select_snapshot, {to_arg(id)}, &state);
}

CommandResult FakeCatalogService::set_auto_reload(AppState& state, bool enabled) {
  return log_->answer(Command::set_auto_reload, {to_arg(enabled)}, &state);
}

CommandResult FakeCatalogService::set_open_last_save(AppState& state, bool enabled) {
  return log_->answer(Command::set_open_last_save, {to_arg(enabled)}, &state);
}

CommandResult FakeCatalogService::close_save(AppState& state) {
  return log_->answer(Command::close_save, {}, &state);
}

CommandResult FakeCatalogService::reload_snapshot(AppHandle& /*app*/, AppState& state,
                                                  const std::string& id) {
  return log_->answer(Command::reload_snapshot, {to_arg(id)}, &state);
}

CommandResult FakeCatalogService::ui_settings(AppState& state) {
  return log_->answer(Command::ui_settings, {}, &state);
}

CommandResult FakeCatalogService::set_ui_settings(AppHandle& /*app*/, AppState& state,
                                                  const UiSettings& settings) {
  return log_->answer(Command::set_ui_settings, {to_arg(settings)}, &state);
}

CommandResult FakeCatalogService::saves_folder(AppState& state) {
  return log_->answer(Command::saves_folder, {}, &state);
}

CommandResult FakeCatalogService::choose_saves_folder(AppHandle& /*app*/, AppState& state,
                                                      DialogFacility& /*dialog*/) {
  return log_->answer(Command::choose_saves_folder, {}, &state);
}

CommandResult FakeCatalogService::reset_saves_folder(AppState& state) {
  return log_->answer(Command::reset_saves_folder, {}, &state);
}

// An absent cloud still fills its place in the list, so args has two entries whether or not a
// value was given.
CommandResult FakeCatalogService::import_from_folder(AppHandle& /*app*/, AppState& state,
                                                     const std::string& name,
                                                     std::optional<bool> cloud) {
  return log_->answer(Command::import_from_folder, {to_arg(name), to_arg(cloud)}, &state);
}

CommandResult FakeCatalogService::snapshot_storage(AppState& state) {
  return log_->answer(Command::snapshot_storage, {}, &state);
}

// generation is recorded as the second argument but not compared with anything, so a call with an
// old number is answered like any other.
CommandResult FakeSearchService::query_players(AppState& state, const PlayerQuery& query,
                                               uint64_t generation) {
  return log_->answer(Command::query_players, {to_arg(query), to_arg(generation)}, &state);
}

CommandResult FakeSearchService::get_player(AppState& state, const std::string& uid) {
  return log_->answer(Command::get_player, {to_arg(uid)}, &state);
}

CommandResult FakeSearchService::search_clubs(AppState& state, const std::string& text) {
  return log_->answer(Command::search_clubs, {to_arg(text)}, &state);
}

CommandResult FakeSearchService::nations(AppState& state) {
  return log_->answer(Command::nations, {}, &state);
}

CommandResult FakeSearchService::currencies(AppState& state) {
  return log_->answer(Command::currencies, {}, &state);
}

// No state is passed to this command, so the call is recorded with a null state and a handler must
// not dereference it.
CommandResult FakeSearchService::fm_currency() {
  return log_->answer(Command::fm_currency, {}, nullptr);
}

CommandResult FakeSearchService::squad_teams(AppState& state, const std::string& club_uid) {
  return log_->answer(Command::squad_teams, {to_arg(club_uid)}, &state);
}

CommandResult FakeSearchService::personality_labels() {
  return log_->answer(Command::personality_labels, {}, nullptr);
}

CommandResult FakeModelsService::player_roles(AppState& state, const std::string& uid) {
  return log_->answer(Command::player_roles, {to_arg(uid)}, &state);
}

CommandResult FakeModelsService::squad_benchmarks(AppState& state, const std::string& club_uid) {
  return log_->answer(Command::squad_benchmarks, {to_arg(club_uid)}, &state);
}

CommandResult FakeModelsService::player_outlook(AppState& state, const std::string& uid) {
  return log_->answer(Command::player_outlook, {to_arg(uid)}, &state);
}

// uid and club_uid are both strings; swapping them would compile and merely put the values under
// each other's key in args_json().
CommandResult FakeModelsService::staff_interest(AppState& state, const std::string& uid,
                                                const std::string& club_uid) {
  return log_->answer(Command::staff_interest, {to_arg(uid), to_arg(club_uid)}, &state);
}

CommandResult FakeModelsService::role_catalogue() {
  return log_->answer(Command::role_catalogue, {}, nullptr);
}

CommandResult FakeModelsService::similar_players(AppState& state, const SimilarQuery& query) {
  return log_->answer(Command::similar_players, {to_arg(query)}, &state);
}

CommandResult FakeModelsService::club_profile(AppState& state, const std::string& uid) {
  return log_->answer(Command::club_profile, {to_arg(uid)}, &state);
}

CommandResult FakeModelsService::explain_interest(AppState& state, const std::string& uid,
                                                  const std::string& target_uid) {
  return log_->answer(Command::explain_interest, {to_arg(uid), to_arg(target_uid)}, &state);
}

// weights is listed even when absent, and no weights are stored, so a later role_catalogue() call
// does not reflect them.
CommandResult FakeModelsService::set_role_weights(AppState& state, RoleKind kind,
                                                  const std::string& role_id,
                                                  const std::optional<Pairs>& weights) {
  return log_->answer(Command::set_role_weights, {to_arg(kind), to_arg(role_id), to_arg(weights)},
                      &state);
}

CommandResult FakeModelsService::reset_role_weights(AppState& state) {
  return log_->answer(Command::reset_role_weights, {}, &state);
}

CommandResult FakeModelsService::staff_roles() {
  return log_->answer(Command::staff_roles, {}, nullptr);
}

CommandResult FakeModelsService::staff_jobs(AppState& state) {
  return log_->answer(Command::staff_jobs, {}, &state);
}

CommandResult FakeModelsService::query_staff(AppState& state, const StaffQuery& query,
                                             uint64_t generation) {
  return log_->answer(Command::query_staff, {to_arg(query), to_arg(generation)}, &state);
}

CommandResult FakeModelsService::get_staff(AppState& state, const std::string& uid) {
  return log_->answer(Command::get_staff, {to_arg(uid)}, &state);
}

CommandResult FakeModelsService::staff_benchmark(AppState& state, const std::string& role,
                                                 const std::string& club_uid) {
  return log_->answer(Command::staff_benchmark, {to_arg(role), to_arg(club_uid)}, &state);
}

// args holds one entry for the whole query, so its fields are found inside that entry rather than
// as separate arguments.
CommandResult FakeClubsService::squad_analysis(AppState& state, const SquadAnalysisQuery& query) {
  return log_->answer(Command::squad_analysis, {to_arg(query)}, &state);
}

CommandResult FakeClubsService::squad_needs(AppState& state, const std::string& uid,
                                            const std::optional<std::string>& formation,
                                            NeedMode mode) {
  return log_->answer(Command::squad_needs, {to_arg(uid), to_arg(formation), to_arg(mode)}, &state);
}

CommandResult FakeClubsService::squad_contracts(AppState& state, const std::string& uid,
                                                const std::optional<std::string>& formation,
                                                bool everyone) {
  return log_->answer(Command::squad_contracts, {to_arg(uid), to_arg(formation), to_arg(everyone)},
                      &state);
}

// The order is club, formation, player. An absent formation keeps its slot, otherwise player would
// move up and be read under the formation's key.
CommandResult FakeClubsService::try_in_xi(AppState& state, const std::string& club,
                                          const std::optional<std::string>& formation,
                                          const std::string& player) {
  return log_->answer(Command::try_in_xi, {to_arg(club), to_arg(formation), to_arg(player)},
                      &state);
}

CommandResult FakeClubsService::list_clubs(AppState& state, const ClubQuery& query) {
  return log_->answer(Command::list_clubs, {to_arg(query)}, &state);
}

CommandResult FakeClubsService::club_detail(AppState& state, const ClubDetailQuery& query) {
  return log_->answer(Command::club_detail, {to_arg(query)}, &state);
}

// keys and season may both be absent; each still takes its slot, so season stays at index 3.
CommandResult FakeStatsService::player_stats(AppState& state, const std::string& uid,
                                             StatsPool pool,
                                             const std::optional<std::vector<std::string>>& keys,
                                             std::optional<StatsSeason> season) {
  return log_->answer(Command::player_stats,
                      {to_arg(uid), to_arg(pool), to_arg(keys), to_arg(season)}, &state);
}

CommandResult FakeStatsService::stats_scatter(AppState& state, const std::string& uid,
                                              StatsPool pool, const std::string& x,
                                              const std::string& y,
                                              std::optional<StatsSeason> season) {
  return log_->answer(Command::stats_scatter,
                      {to_arg(uid), to_arg(pool), to_arg(x), to_arg(y), to_arg(season)}, &state);
}

CommandResult FakeStatsService::similar_stats(AppState& state, const std::string& uid,
                                              const std::optional<std::vector<std::string>>& keys,
                                              const std::optional<ProfileQuery>& profile) {
  return log_->answer(Command::similar_stats, {to_arg(uid), to_arg(keys), to_arg(profile)}, &state);
}

CommandResult FakeStatsService::season_totals(AppState& state, const std::string& uid) {
  return log_->answer(Command::season_totals, {to_arg(uid)}, &state);
}

CommandResult FakeStatsService::stat_catalogue() {
  return log_->answer(Command::stat_catalogue, {}, nullptr);
}

CommandResult FakeStatsService::vfm_points(AppState& state, const PlayerQuery& query) {
  return log_->answer(Command::vfm_points, {to_arg(query)}, &state);
}

CommandResult FakeUserDataService::player_history(AppState& state, const std::string& uid) {
  return log_->answer(Command::player_history, {to_arg(uid)}, &state);
}

CommandResult FakeUserDataService::export_fm_shortlist(AppState& state,
                                                       const std::string& list_id) {
  return log_->answer(Command::export_fm_shortlist, {to_arg(list_id)}, &state);
}

CommandResult FakeUserDataService::changes_since_last_load(AppState& state,
                                                           const std::string& uid) {
  return log_->answer(Command::changes_since_last_load, {to_arg(uid)}, &state);
}

CommandResult FakeUserDataService::rename_career(AppState& state, const std::string& name) {
  return log_->answer(Command::rename_career, {to_arg(name)}, &state);
}

CommandResult FakeUserDataService::confirm_career(AppState& state) {
  return log_->answer(Command::confirm_career, {}, &state);
}

CommandResult FakeUserDataService::list_shortlists(AppState& state) {
  return log_->answer(Command::list_shortlists, {}, &state);
}

CommandResult FakeUserDataService::create_shortlist(AppState& state, const std::string& name) {
  return log_->answer(Command::create_shortlist, {to_arg(name)}, &state);
}

CommandResult FakeUserDataService::rename_shortlist(AppState& state, const std::string& id,
                                                    const std::string& name) {
  return log_->answer(Command::rename_shortlist, {to_arg(id), to_arg(name)}, &state);
}

CommandResult FakeUserDataService::delete_shortlist(AppState& state, const std::string& id) {
  return log_->answer(Command::delete_shortlist, {to_arg(id)}, &state);
}

// priority is recorded as given, absent included, and member is not checked against earlier calls,
// so adding the same uid twice gives two records.
CommandResult FakeUserDataService::set_shortlist_member(AppState& state, const std::string& list_id,
                                                        const std::string& uid, bool member,
                                                        std::optional<int64_t> priority) {
  return log_->answer(Command::set_shortlist_member,
                      {to_arg(list_id), to_arg(uid), to_arg(member), to_arg(priority)}, &state);
}

CommandResult FakeUserDataService::player_user_data(AppState& state, const std::string& uid) {
  return log_->answer(Command::player_user_data, {to_arg(uid)}, &state);
}

CommandResult FakeUserDataService::set_player_note(AppState& state, const std::string& uid,
                                                   const std::string& note) {
  return log_->answer(Command::set_player_note, {to_arg(uid), to_arg(note)}, &state);
}

CommandResult FakeUserDataService::shortlist_missing(AppState& state, const std::string& list_id) {
  return log_->answer(Command::shortlist_missing, {to_arg(list_id)}, &state);
}

CommandResult FakeUserDataService::list_saved_searches(AppState& state) {
  return log_->answer(Command::list_saved_searches, {}, &state);
}

// query is already JSON and is recorded without being read as a PlayerQuery, so its contents are
// not checked here.
CommandResult FakeUserDataService::save_search(AppState& state, const std::string& name,
                                               const Json& query) {
  return log_->answer(Command::save_search, {to_arg(name), to_arg(query)}, &state);
}

CommandResult FakeUserDataService::delete_saved_search(AppState& state, const std::string& id) {
  return log_->answer(Command::delete_saved_search, {to_arg(id)}, &state);
}

// Both app and dialog are dropped, so no file is chosen or written and the record holds only the
// query as argument.
CommandResult FakeUserDataService::export_csv(AppHandle& /*app*/, AppState& state,
                                              DialogFacility& /*dialog*/,
                                              const PlayerQuery& query) {
  return log_->answer(Command::export_csv, {to_arg(query)}, &state);
}

// The image bytes go into the record, where they can be compared; nothing is written to disk.
// There is no state parameter, hence the null pointer.
CommandResult FakeUserDataService::save_image(AppHandle& /*app*/, DialogFacility& /*dialog*/,
                                              const std::string& name, const Bytes& png) {
  return log_->answer(Command::save_image, {to_arg(name), to_arg(png)}, nullptr);
}

CommandResult FakeUserDataService::copy_image(AppHandle& /*app*/, const Bytes& png) {
  return log_->answer(Command::copy_image, {to_arg(png)}, nullptr);
}

// Keeps no favourite flag, so two calls in a row get the same answer unless a handler tells them
// apart.
CommandResult FakeUserDataService::toggle_favourite(AppState& state, const std::string& uid) {
  return log_->answer(Command::toggle_favourite, {to_arg(uid)}, &state);
}

// name and list_id are both optional, and the combination is not checked: neither or both are
// recorded just as they came.
CommandResult FakeUserDataService::save_results_as_list(AppState& state, const PlayerQuery& query,
                                                        const std::optional<std::string>& name,
                                                        const std::optional<std::string>& list_id) {
  return log_->answer(Command::save_results_as_list, {to_arg(query), to_arg(name), to_arg(list_id)},
                      &state);
}

CommandResult FakeUserDataService::staff_lists(AppState& state, const std::string& uid) {
  return log_->answer(Command::staff_lists, {to_arg(uid)}, &state);
}

CommandResult FakeUserDataService::set_staff_member(AppState& state, const std::string& list_id,
                                                    const std::string& uid, bool member) {
  return log_->answer(Command::set_staff_member, {to_arg(list_id), to_arg(uid), to_arg(member)},
                      &state);
}

// pending is neither read nor filled here, so a check followed by download_update() shares nothing
// but the log.
CommandResult FakeUpdateService::check_for_update(AppHandle& /*app*/, AppState& state,
                                                  PendingUpdate& /*pending*/) {
  return log_->answer(Command::check_for_update, {}, &state);
}

CommandResult FakeUpdateService::download_update(AppHandle& /*app*/, PendingUpdate& /*pending*/) {
  return log_->answer(Command::download_update, {}, nullptr);
}

CommandResult FakeUpdateService::install_update(AppHandle& /*app*/, AppState& state,
                                                PendingUpdate& /*pending*/) {
  return log_->answer(Command::install_update, {}, &state);
}

CommandResult FakeUpdateService::open_update(const std::string& url) {
  return log_->answer(Command::open_update, {to_arg(url)}, nullptr);
}

// Sends nothing; details can be read back from the first argument of the record.
CommandResult FakeProblemReportService::report_problem(AppHandle& /*app*/,
                                                       const std::string& details) {
  return log_->answer(Command::report_problem, {to_arg(details)}, nullptr);
}
// Every call builds a fresh log with its own history and answers, so users of separate results do
// not affect one another.
FakeServices make_fake_services() {
  FakeServices fakes;
  // The log has to exist before the services, since each is constructed with this pointer and
  // later calls through log_ unchecked.
  fakes.log = std::make_shared<FakeServiceLog>();
  fakes.services.catalog = std::make_shared<FakeCatalogService>(fakes.log);
  fakes.services.search = std::make_shared<FakeSearchService>(fakes.log);
  fakes.services.models = std::make_shared<FakeModelsService>(fakes.log);
  fakes.services.clubs = std::make_shared<FakeClubsService>(fakes.log);
  fakes.services.stats = std::make_shared<FakeStatsService>(fakes.log);
  fakes.services.userdata = std::make_shared<FakeUserDataService>(fakes.log);
  fakes.services.updates = std::make_shared<FakeUpdateService>(fakes.log);
  fakes.services.problem_report = std::make_shared<FakeProblemReportService>(fakes.log);
  // Calls to different services land in the same list, so their order across services can be
  // checked through fakes.log.
  return fakes;
}

}  // namespace qv::host::fakes
