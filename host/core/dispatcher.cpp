/*
 * Carries a page call from its name to one service body and sends the outcome back through the
 * call's Resolver. Dispatcher::dispatch finds the table entry and either answers on the spot or
 * spawns a task. In the task look_up collects handles, decode_args turns the payload into
 * positional arguments, run_body picks the service method and answer_with writes the result.
 * guarded surrounds both paths, so an exception from a body becomes a rejection and not a lost
 * call. The Resolver's heap State, with its atomic answered flag, moves along with the call and
 * decides which answer counts.
 */
#include "host/core/dispatcher.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "host/core/pending_update.hpp"
#include "host/core/record_reader.hpp"
#include "host/core/state.hpp"

namespace qv::host {

// ---- Resolver -------------------------------------------------------------

Resolver::Resolver(Sink sink) : state_(std::make_unique<State>()) {
  // The state lives on the heap because its atomic flag cannot be moved; moving a Resolver just
  // hands over the pointer and leaves the source with null.
  state_->sink = std::move(sink);
}

// The call held so far is dropped first, which rejects it if it is still open. Without the self
// check, assigning a resolver to itself would reject its own live call.
Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::move(other.state_);
  }
  return *this;
}

Resolver::~Resolver() {
  drop();
}

// Ends an open call with a rejection. A moved-from resolver has no state and an answered one has
// nothing left to send, so both return at once; this is why the destructor can call it
// unconditionally.
void Resolver::drop() noexcept {
  if (!state_ || state_->answered.load()) return;
  // The name is empty until dispatch calls set_command. With it set, a dropped call reads like
  // "command get_player ended without an answer".
  std::string text = state_->command.empty()
                         ? std::string("a command ended without an answer")
                         : fmt::format("command {} ended without an answer", state_->command);
  try {
    answer(Rejection{Json(std::move(text))});
  } catch (...) {
    // A sink that throws while a call is dropped has nobody left to tell.
  }
}

// The one way to the sink, shared by resolve, reject and drop. The sink runs on the calling thread
// before this returns.
void Resolver::answer(Answer answer) {
  if (!state_) throw std::logic_error("a moved-from call resolver was answered");
  // exchange tests and sets the flag in one atomic step, so of two threads answering together just
  // one gets past. The flag is set before the sink runs, so a call whose sink throws still counts
  // as answered.
  if (state_->answered.exchange(true))
    throw std::logic_error(fmt::format("the call of command {} was answered twice",
                                       state_->command.empty() ? "?" : state_->command));
  state_->sink(std::move(answer));
}

void Resolver::resolve(std::string json_text) {
  answer(Reply{std::move(json_text)});
}
void Resolver::reject(Json value) {
  answer(Rejection{std::move(value)});
}
// False for a moved-from resolver too, so false does not by itself mean that an answer can still
// be given.
bool Resolver::answered() const {
  return state_ && state_->answered.load();
}
void Resolver::set_command(std::string_view command) {
  if (state_) state_->command = std::string(command);
}

// ---- Texts and the reply writer -------------------------------------------

std::string command_not_found_text(std::string_view name) {
  // Goes through echoed because the name comes from the page and may be of any length; a very long
  // one is shown cut short.
  return fmt::format("Command {} not found", records::echoed(name));
}

namespace {

// Replaces invalid UTF-8 in every string and key of the tree.
Json repaired(const Json& value) {
  // Rebuilds the tree recursively, since keys cannot be changed in place. Two keys that differ
  // just in their invalid bytes become equal once repaired, and the later value then replaces the
  // earlier one.
  switch (value.type()) {
    case Json::value_t::string:
      return qv::utf8::decode_lossy(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      Json out = Json::array();
      for (const Json& element : value) out.push_back(repaired(element));
      return out;
    }
    case Json::value_t::object: {
      Json out = Json::object();
      for (auto it = value.begin(); it != value.end(); ++it)
        out[qv::utf8::decode_lossy(it.key())] = repaired(it.value());
      return out;
    }
    // Numbers, booleans and null hold no text to repair and are copied as they are.
    default:
      return value;
  }
}

std::string unavailable(std::string_view command) {
  return fmt::format("command {} is not available in this build yet", command);
}

}  // namespace

std::string unavailable_text(std::string_view command) {
  return unavailable(command);
}

std::string write_json(const Json& value) {
  try {
    // Called without arguments, dump writes no whitespace and throws type_error on invalid UTF-8,
    // so valid replies pay nothing for the repair.
    return value.dump();
  } catch (const nlohmann::json::type_error&) {
    // Only invalid UTF-8 makes dump fail; the repaired copy is the rare path.
    return repaired(value).dump();
  }
}

// ---- The bodies -----------------------------------------------------------

namespace {

// The state and handles of one call, looked up by the table.
struct Handles {
  AppHandle* app = nullptr;
  // The three pointers below are filled only for the kinds that spec.state lists and stay null
  // otherwise. Being shared, they keep their objects alive while the body runs.
  std::shared_ptr<AppState> state;
  std::shared_ptr<PendingUpdate> pending;
  std::shared_ptr<DialogFacility> dialog;
};

// Looks up what `spec` takes; the refusal names the first missing parameter.
Expected<Handles, std::string> look_up(const CommandSpec& spec, AppHandle& app) {
  // Walks spec.state in table order and stops at the first kind that the app does not hold, so a
  // call lacking two of them is refused for the earlier one.
  Handles handles;
  handles.app = &app;
  for (StateKind kind : spec.state) {
    bool found = true;
    switch (kind) {
      // Nothing to look up: the app handle was set above for all commands, whether or not their
      // entry lists it.
      case StateKind::app:
        break;
      case StateKind::app_state:
        handles.state = app.state().try_get<AppState>();
        found = handles.state != nullptr;
        break;
      case StateKind::pending:
        handles.pending = app.state().try_get<PendingUpdate>();
        found = handles.pending != nullptr;
        break;
      case StateKind::dialog:
        handles.dialog = app.state().try_get<DialogFacility>();
        found = handles.dialog != nullptr;
        break;
    }
    if (!found)
      return fmt::format("command {} cannot run: its parameter `{}` ({}) is not registered",
                         spec.name, state_parameter_name(kind), state_fixture_name(kind));
  }
  return handles;
}

// Maps a command to its service method. The handles are dereferenced unchecked, so the table entry
// must list each one its case uses. The number given to an accessor is the argument's position in
// the table entry, and the accessor must fit that argument's kind: query_players reads `query` as
// a record at 0 and `generation` as an unsigned integer at 1.
CommandResult run_body(Command command, const Services& s, Handles& h, const DecodedArgs& a) {
  AppHandle& app = *h.app;
  using C = Command;
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new command without a case.
  switch (command) {
    // Catalog and import.
    case C::overview:
      return s.catalog->overview(*h.state);
    case C::choose_and_import:
      return s.catalog->choose_and_import(app, *h.state, *h.dialog);
    case C::cancel_import:
      return s.catalog->cancel_import(*h.state);
    case C::select_snapshot:
      return s.catalog->select_snapshot(*h.state, a.text(0));
    case C::set_auto_reload:
      return s.catalog->set_auto_reload(*h.state, a.flag(0));
    case C::set_open_last_save:
      return s.catalog->set_open_last_save(*h.state, a.flag(0));
    case C::close_save:
      return s.catalog->close_save(*h.state);
    case C::reload_snapshot:
      return s.catalog->reload_snapshot(app, *h.state, a.text(0));
    case C::ui_settings:
      return s.catalog->ui_settings(*h.state);
    case C::set_ui_settings:
      return s.catalog->set_ui_settings(app, *h.state, a.record<UiSettings>(0));
    case C::saves_folder:
      return s.catalog->saves_folder(*h.state);
    case C::choose_saves_folder:
      return s.catalog->choose_saves_folder(app, *h.state, *h.dialog);
    case C::reset_saves_folder:
      return s.catalog->reset_saves_folder(*h.state);
    case C::import_from_folder:
      return s.catalog->import_from_folder(app, *h.state, a.text(0), a.opt_flag(1));
    case C::snapshot_storage:
      return s.catalog->snapshot_storage(*h.state);

    // Player search.
    case C::query_players:
      return s.search->query_players(*h.state, a.record<PlayerQuery>(0), a.uint(1));
    case C::get_player:
      return s.search->get_player(*h.state, a.text(0));
    case C::search_clubs:
      return s.search->search_clubs(*h.state, a.text(0));
    case C::nations:
      return s.search->nations(*h.state);
    case C::currencies:
      return s.search->currencies(*h.state);
    case C::fm_currency:
      return s.search->fm_currency();
    case C::squad_teams:
      return s.search->squad_teams(*h.state, a.text(0));
    case C::personality_labels:
      return s.search->personality_labels();

    // Roles, staff and interest models.
    case C::player_roles:
      return s.models->player_roles(*h.state, a.text(0));
    case C::squad_benchmarks:
      return s.models->squad_benchmarks(*h.state, a.text(0));
    case C::player_outlook:
      return s.models->player_outlook(*h.state, a.text(0));
    case C::staff_interest:
      return s.models->staff_interest(*h.state, a.text(0), a.text(1));
    case C::role_catalogue:
      return s.models->role_catalogue();
    case C::similar_players:
      return s.models->similar_players(*h.state, a.record<SimilarQuery>(0));
    case C::club_profile:
      return s.models->club_profile(*h.state, a.text(0));
    case C::explain_interest:
      return s.models->explain_interest(*h.state, a.text(0), a.text(1));
    case C::set_role_weights:
      // A weights argument that is null or left out reaches the body as absent in both cases.
      return s.models->set_role_weights(*h.state, a.token<RoleKind>(0), a.text(1), a.opt_pairs(2));
    case C::reset_role_weights:
      return s.models->reset_role_weights(*h.state);
    case C::staff_roles:
      return s.models->staff_roles();
    case C::staff_jobs:
      return s.models->staff_jobs(*h.state);
    case C::query_staff:
      return s.models->query_staff(*h.state, a.record<StaffQuery>(0), a.uint(1));
    case C::get_staff:
      return s.models->get_staff(*h.state, a.text(0));
    case C::staff_benchmark:
      return s.models->staff_benchmark(*h.state, a.text(0), a.text(1));

    // Club and squad analysis.
    case C::squad_analysis:
      return s.clubs->squad_analysis(*h.state, a.record<SquadAnalysisQuery>(0));
    case C::squad_needs:
      // Positions are fixed by the table and not by what was sent: `mode` stays at 2 even when the
      // optional `formation` at 1 is left out.
      return s.clubs->squad_needs(*h.state, a.text(0), a.opt_text(1), a.token<NeedMode>(2));
    case C::squad_contracts:
      return s.clubs->squad_contracts(*h.state, a.text(0), a.opt_text(1), a.flag(2));
    case C::try_in_xi:
      return s.clubs->try_in_xi(*h.state, a.text(0), a.opt_text(1), a.text(2));
    case C::list_clubs:
      return s.clubs->list_clubs(*h.state, a.record<ClubQuery>(0));
    case C::club_detail:
      return s.clubs->club_detail(*h.state, a.record<ClubDetailQuery>(0));

    // Statistics.
    case C::player_stats:
      return s.stats->player_stats(*h.state, a.text(0), a.token<StatsPool>(1), a.opt_text_list(2),
                                   a.opt_token<StatsSeason>(3));
    case C::stats_scatter:
      return s.stats->stats_scatter(*h.state, a.text(0), a.token<StatsPool>(1), a.text(2),
                                    a.text(3), a.opt_token<StatsSeason>(4));
    case C::similar_stats:
      return s.stats->similar_stats(*h.state, a.text(0), a.opt_text_list(1),
                                    a.opt_record<ProfileQuery>(2));
    case C::season_totals:
      return s.stats->season_totals(*h.state, a.text(0));
    case C::stat_catalogue:
      // Reached only if the table does not mark the command as answered inline; otherwise dispatch
      // sends it to answer_inline.
      return s.stats->stat_catalogue();
    case C::vfm_points:
      return s.stats->vfm_points(*h.state, a.record<PlayerQuery>(0));

    // User data.
    case C::player_history:
      return s.userdata->player_history(*h.state, a.text(0));
    case C::export_fm_shortlist:
      return s.userdata->export_fm_shortlist(*h.state, a.text(0));
    case C::changes_since_last_load:
      return s.userdata->changes_since_last_load(*h.state, a.text(0));
    case C::rename_career:
      return s.userdata->rename_career(*h.state, a.text(0));
    case C::confirm_career:
      return s.userdata->confirm_career(*h.state);
    case C::list_shortlists:
      return s.userdata->list_shortlists(*h.state);
    case C::create_shortlist:
      return s.userdata->create_shortlist(*h.state, a.text(0));
    case C::rename_shortlist:
      return s.userdata->rename_shortlist(*h.state, a.text(0), a.text(1));
    case C::delete_shortlist:
      return s.userdata->delete_shortlist(*h.state, a.text(0));
    case C::set_shortlist_member:
      return s.userdata->set_shortlist_member(*h.state, a.text(0), a.text(1), a.flag(2),
                                              a.opt_int(3));
    case C::player_user_data:
      return s.userdata->player_user_data(*h.state, a.text(0));
    case C::set_player_note:
      return s.userdata->set_player_note(*h.state, a.text(0), a.text(1));
    case C::shortlist_missing:
      return s.userdata->shortlist_missing(*h.state, a.text(0));
    case C::list_saved_searches:
      return s.userdata->list_saved_searches(*h.state);
    case C::save_search:
      // The saved query is passed on as a plain JSON value, so its shape is not checked against a
      // record here.
      return s.userdata->save_search(*h.state, a.text(0), a.any(1));
    case C::delete_saved_search:
      return s.userdata->delete_saved_search(*h.state, a.text(0));
    case C::export_csv:
      return s.userdata->export_csv(app, *h.state, *h.dialog, a.record<PlayerQuery>(0));
    case C::save_image:
      return s.userdata->save_image(app, *h.dialog, a.text(0), a.bytes(1));
    case C::copy_image:
      return s.userdata->copy_image(app, a.bytes(0));
    case C::toggle_favourite:
      return s.userdata->toggle_favourite(*h.state, a.text(0));
    case C::save_results_as_list:
      return s.userdata->save_results_as_list(*h.state, a.record<PlayerQuery>(0), a.opt_text(1),
                                              a.opt_text(2));
    case C::staff_lists:
      return s.userdata->staff_lists(*h.state, a.text(0));
    case C::set_staff_member:
      return s.userdata->set_staff_member(*h.state, a.text(0), a.text(1), a.flag(2));

    // Updates and the problem report.
    case C::check_for_update:
      return s.updates->check_for_update(app, *h.state, *h.pending);
    case C::download_update:
      return s.updates->download_update(app, *h.pending);
    case C::install_update:
      return s.updates->install_update(app, *h.state, *h.pending);
    case C::open_update:
      return s.updates->open_update(a.text(0));
    case C::report_problem:
      return s.problem_report->report_problem(app, a.text(0));
  }
  // Reached when the command's value matches no case; guarded turns the exception into a
  // rejection.
  throw std::logic_error("a command without a body");
}

// One pair per thread, so tasks running side by side need no lock. The values describe a call only
// until the next body starts on the same thread.
thread_local BodyTimes body_times;

// Runs a command body, noting when it began and ended.
template <class F>
CommandResult timed_body(F&& body) {
  // A call refused before its body leaves both times as they were, and a body that throws leaves
  // `ended` unchanged.
  body_times.began = std::chrono::steady_clock::now();
  CommandResult result = body();
  body_times.ended = std::chrono::steady_clock::now();
  return result;
}

// Answers the call with the body's outcome.
void answer_with(Resolver& resolver, CommandResult result) {
  // Runs after timed_body has returned, so writing the JSON is not part of the body's time. The
  // sink is called on this same thread and can therefore read last_body_times for this call.
  if (result)
    resolver.resolve(write_json(*result));
  else
    resolver.reject(std::move(result).error().to_ipc_error().value);
}

// Runs `step` and answers a body that throws: the call is rejected with a
// plain text naming the command and one line goes to standard error. A
// stand-in's refusal is an answer, not a fault, and prints nothing.
template <class F>
void guarded(const CommandSpec& spec, Resolver& resolver, F&& step) {
  std::string what;
  // The unavailable case has to be caught ahead of the general handlers, which would log it as a
  // fault.
  try {
    step();
    return;
  } catch (const CommandUnavailable& unavailable_body) {
    // The exception may come from a sink that threw while being answered. The call then already
    // counts as answered, and a second answer would throw out of this handler.
    if (!resolver.answered()) resolver.reject(Json(unavailable(unavailable_body.command)));
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "an exception of unknown type";
  }
  // Written before the rejection, so whoever receives the answer can rely on the line being there.
  // The name is a string_view and needs its length passed, as it may lack a terminating zero.
  std::fprintf(stderr, "quorvane command %.*s: %s\n", static_cast<int>(spec.name.size()),
               spec.name.data(), what.c_str());
  // The exception text may hold any bytes and is repaired before it becomes JSON. A body throwing
  // "boom" in nations gives "command nations failed: boom".
  if (!resolver.answered())
    resolver.reject(
        Json(fmt::format("command {} failed: {}", spec.name, qv::utf8::decode_lossy(what))));
}

}  // namespace

// ---- Dispatching ----------------------------------------------------------

Dispatcher::Dispatcher(AppHandle& app, Services services, TaskRuntime& runtime)
    : app_(app),
      services_(std::make_shared<const Services>(std::move(services))),
      runtime_(runtime) {}

bool Dispatcher::dispatch(Call&& call) {
  const CommandSpec* spec = find_command(call.name);
  // Returns before anything is moved out of the call, which is what leaves it usable for the
  // caller.
  if (spec == nullptr) return false;
  // Set before the call is handed over, so a task dropped before it runs still names its command
  // in the rejection.
  call.resolver.set_command(spec->name);
  if (spec->answered_inline) {
    // Taking the call into a local ends its resolver in this scope: the caller's object is left
    // moved-from, as it is on the task path.
    Call taken = std::move(call);
    answer_inline(*spec, taken);
  } else {
    run(*spec, std::move(call));
  }
  return true;
}

BodyTimes last_body_times() {
  return body_times;
}

// std::move is just a cast here and dispatch takes a reference, so after a false return `call` is
// still whole and can be rejected below.
void Dispatcher::handle(Call call) {
  if (dispatch(std::move(call))) return;
  call.resolver.reject(Json(command_not_found_text(call.name)));
}

// Neither looks up state nor decodes arguments. Anything other than stat_catalogue gets the role
// catalogue, so another command marked answered_inline in the table needs its own branch here.
void Dispatcher::answer_inline(const CommandSpec& spec, Call& call) {
  guarded(spec, call.resolver, [&] {
    CommandResult result = timed_body([&] {
      return spec.command == Command::stat_catalogue ? services_->stats->stat_catalogue()
                                                     : services_->models->role_catalogue();
    });
    answer_with(call.resolver, std::move(result));
  });
}

// Call is move-only because of its resolver; holding it in a shared_ptr makes the job copyable.
// The job owns a share of the services but holds `spec` by reference and reaches app_ through
// `this`, so the table entry and the dispatcher must still exist when it runs.
void Dispatcher::run(const CommandSpec& spec, Call call) {
  auto job = [this, &spec, services = services_,
              call = std::make_shared<Call>(std::move(call))]() mutable {
    Resolver& resolver = call->resolver;
    guarded(spec, resolver, [&] {
      // State comes before arguments, so a missing registration is reported even when the payload
      // is wrong as well. The handles stay in this scope until the answer has been sent.
      Expected<Handles, std::string> handles = look_up(spec, app_);
      if (!handles) {
        resolver.reject(Json(handles.error()));
        return;
      }
      Expected<DecodedArgs, std::string> args = decode_args(spec, call->payload, services->checks);
      if (!args) {
        resolver.reject(Json(args.error()));
        return;
      }
      answer_with(resolver,
                  timed_body([&] { return run_body(spec.command, *services, *handles, *args); }));
    });
    // The call (payload, resolver) goes with the task.
    call.reset();
  };
  (void)runtime_.spawn(std::move(job));
}

}  // namespace qv::host
