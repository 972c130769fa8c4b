// The stand-ins of the serving areas: every body refuses with the plain text
// "command <name> is not available in this build yet" until its area's issue
// plugs in the implementation. overview alone answers: the overview of a
// catalog with no snapshot, so that the page (and quorvane-command) can
// start on an empty data folder.
#include <optional>
#include <string>

#include "host/core/services/services.hpp"
#include "host/core/state.hpp"

namespace qv::host {

namespace {

// Only importing depends on the state; the other six values are constants. Every key is written
// even when it has nothing to tell, so a reader of the reply need not test for missing ones.
CommandResult empty_overview(AppState& state) {
  // An import counts as running as long as the optional holds a job handle. The callback gives
  // back just a bool, so no reference to the job is kept after the call.
  bool importing =
      state.job.with([](const std::optional<JobHandle>& job) { return job.has_value(); });
  Json out = Json::object();
  // Written as JSON null, which says that there is no active snapshot; leaving the line out would
  // drop the key.
  out["active"] = nullptr;
  out["career"] = nullptr;
  // An empty list rather than null, so that it can be walked like a filled one.
  out["snapshots"] = Json::array();
  out["importing"] = importing;
  out["autoReload"] = false;
  out["openLastSave"] = false;
  out["following"] = nullptr;
  return out;
}

// Answers overview and throws CommandUnavailable from every other method. The exception carries
// the command's name, which has to be spelt as the command is because it ends up in the rejection
// text. Parameters are left unnamed where they are not used. As each method is an override, a
// changed signature in CatalogService stops the build here instead of leaving a method behind.
class StandinCatalogService : public CatalogService {
 public:
  // Reads the state anew on each call, so importing follows the job as it starts and ends.
  CommandResult overview(AppState& state) override { return empty_overview(state); }
  // Throws before the dialog facility is touched, so no file dialog opens.
  CommandResult choose_and_import(AppHandle&, AppState&, DialogFacility&) override {
    throw CommandUnavailable{"choose_and_import"};
  }
  // Refuses even when overview reports importing as true; the job in the state is left as it is.
  CommandResult cancel_import(AppState&) override { throw CommandUnavailable{"cancel_import"}; }
  CommandResult select_snapshot(AppState&, const std::string&) override {
    throw CommandUnavailable{"select_snapshot"};
  }
  // The setting is refused and not stored, which agrees with overview giving autoReload as false.
  CommandResult set_auto_reload(AppState&, bool) override {
    throw CommandUnavailable{"set_auto_reload"};
  }
  // As with the automatic reload, nothing is stored, and openLastSave stays false in the overview.
  CommandResult set_open_last_save(AppState&, bool) override {
    throw CommandUnavailable{"set_open_last_save"};
  }
  CommandResult close_save(AppState&) override { throw CommandUnavailable{"close_save"}; }
  CommandResult reload_snapshot(AppHandle&, AppState&, const std::string&) override {
    throw CommandUnavailable{"reload_snapshot"};
  }
  CommandResult ui_settings(AppState&) override { throw CommandUnavailable{"ui_settings"}; }
  // The settings arrive as a decoded record and are dropped; a well-formed record is refused like
  // any other.
  CommandResult set_ui_settings(AppHandle&, AppState&, const UiSettings&) override {
    throw CommandUnavailable{"set_ui_settings"};
  }
  CommandResult saves_folder(AppState&) override { throw CommandUnavailable{"saves_folder"}; }
  CommandResult choose_saves_folder(AppHandle&, AppState&, DialogFacility&) override {
    throw CommandUnavailable{"choose_saves_folder"};
  }
  CommandResult reset_saves_folder(AppState&) override {
    throw CommandUnavailable{"reset_saves_folder"};
  }
  // The optional flag makes no difference: the refusal is the same whether it is absent, true or
  // false.
  CommandResult import_from_folder(AppHandle&, AppState&, const std::string&,
                                   std::optional<bool>) override {
    throw CommandUnavailable{"import_from_folder"};
  }
  CommandResult snapshot_storage(AppState&) override {
    throw CommandUnavailable{"snapshot_storage"};
  }
};

// Can serve as the rest_ of a SearchServiceForward. A command that the derived part does not
// override is forwarded to the method of the same name here and is refused under its own name.
class StandinSearchService : public SearchService {
 public:
  // As it throws, there is no reply to echo the generation in; a caller has to match the refusal
  // to its request by other means.
  CommandResult query_players(AppState&, const PlayerQuery&, uint64_t) override {
    throw CommandUnavailable{"query_players"};
  }
  CommandResult get_player(AppState&, const std::string&) override {
    throw CommandUnavailable{"get_player"};
  }
  CommandResult search_clubs(AppState&, const std::string&) override {
    throw CommandUnavailable{"search_clubs"};
  }
  CommandResult nations(AppState&) override { throw CommandUnavailable{"nations"}; }
  CommandResult currencies(AppState&) override { throw CommandUnavailable{"currencies"}; }
  // Takes no state, like personality_labels below, so its refusal cannot depend on what is loaded.
  CommandResult fm_currency() override { throw CommandUnavailable{"fm_currency"}; }
  CommandResult squad_teams(AppState&, const std::string&) override {
    throw CommandUnavailable{"squad_teams"};
  }
  CommandResult personality_labels() override { throw CommandUnavailable{"personality_labels"}; }
};

// Covers both player and staff models. No argument is looked at, so an unknown uid and a known one
// get the same refusal.
class StandinModelsService : public ModelsService {
 public:
  CommandResult player_roles(AppState&, const std::string&) override {
    throw CommandUnavailable{"player_roles"};
  }
  CommandResult squad_benchmarks(AppState&, const std::string&) override {
    throw CommandUnavailable{"squad_benchmarks"};
  }
  CommandResult player_outlook(AppState&, const std::string&) override {
    throw CommandUnavailable{"player_outlook"};
  }
  CommandResult staff_interest(AppState&, const std::string&, const std::string&) override {
    throw CommandUnavailable{"staff_interest"};
  }
  CommandResult role_catalogue() override { throw CommandUnavailable{"role_catalogue"}; }
  CommandResult similar_players(AppState&, const SimilarQuery&) override {
    throw CommandUnavailable{"similar_players"};
  }
  CommandResult club_profile(AppState&, const std::string&) override {
    throw CommandUnavailable{"club_profile"};
  }
  CommandResult explain_interest(AppState&, const std::string&, const std::string&) override {
    throw CommandUnavailable{"explain_interest"};
  }
  // Throws before the weights are looked at, so an absent set of pairs and a given one end alike
  // and no weight changes.
  CommandResult set_role_weights(AppState&, RoleKind, const std::string&,
                                 const std::optional<Pairs>&) override {
    throw CommandUnavailable{"set_role_weights"};
  }
  CommandResult reset_role_weights(AppState&) override {
    throw CommandUnavailable{"reset_role_weights"};
  }
  CommandResult staff_roles() override { throw CommandUnavailable{"staff_roles"}; }
  CommandResult staff_jobs(AppState&) override { throw CommandUnavailable{"staff_jobs"}; }
  // The query has its decoded form by now, but its role, interest level and sort field are not
  // checked here, so a wrong text among them is not reported.
  CommandResult query_staff(AppState&, const StaffQuery&, uint64_t) override {
    throw CommandUnavailable{"query_staff"};
  }
  CommandResult get_staff(AppState&, const std::string&) override {
    throw CommandUnavailable{"get_staff"};
  }
  CommandResult staff_benchmark(AppState&, const std::string&, const std::string&) override {
    throw CommandUnavailable{"staff_benchmark"};
  }
};

// The pool, season and metric arguments are ignored, so the refusal names the command and says
// nothing about its arguments.
class StandinStatsService : public StatsService {
 public:
  CommandResult player_stats(AppState&, const std::string&, StatsPool,
                             const std::optional<std::vector<std::string>>&,
                             std::optional<StatsSeason>) override {
    throw CommandUnavailable{"player_stats"};
  }
  CommandResult stats_scatter(AppState&, const std::string&, StatsPool, const std::string&,
                              const std::string&, std::optional<StatsSeason>) override {
    throw CommandUnavailable{"stats_scatter"};
  }
  // Both the list of texts and the profile query may be absent, and neither is read. An absent
  // ProfileQuery is not the same as an empty one, a difference an implementation has to settle.
  CommandResult similar_stats(AppState&, const std::string&,
                              const std::optional<std::vector<std::string>>&,
                              const std::optional<ProfileQuery>&) override {
    throw CommandUnavailable{"similar_stats"};
  }
  CommandResult season_totals(AppState&, const std::string&) override {
    throw CommandUnavailable{"season_totals"};
  }
  CommandResult stat_catalogue() override { throw CommandUnavailable{"stat_catalogue"}; }
  // Takes the player search's record, which still holds raw JSON, and leaves it undecoded.
  CommandResult vfm_points(AppState&, const PlayerQuery&) override {
    throw CommandUnavailable{"vfm_points"};
  }
};

// Reading and writing commands are refused alike. Each method throws as its first step, so a
// refused change leaves no list, note or saved search half written.
class StandinUserDataService : public UserDataService {
 public:
  CommandResult player_history(AppState&, const std::string&) override {
    throw CommandUnavailable{"player_history"};
  }
  CommandResult export_fm_shortlist(AppState&, const std::string&) override {
    throw CommandUnavailable{"export_fm_shortlist"};
  }
  CommandResult changes_since_last_load(AppState&, const std::string&) override {
    throw CommandUnavailable{"changes_since_last_load"};
  }
  CommandResult rename_career(AppState&, const std::string&) override {
    throw CommandUnavailable{"rename_career"};
  }
  CommandResult confirm_career(AppState&) override { throw CommandUnavailable{"confirm_career"}; }
  CommandResult list_shortlists(AppState&) override { throw CommandUnavailable{"list_shortlists"}; }
  CommandResult create_shortlist(AppState&, const std::string&) override {
    throw CommandUnavailable{"create_shortlist"};
  }
  CommandResult rename_shortlist(AppState&, const std::string&, const std::string&) override {
    throw CommandUnavailable{"rename_shortlist"};
  }
  CommandResult delete_shortlist(AppState&, const std::string&) override {
    throw CommandUnavailable{"delete_shortlist"};
  }
  // The bool and the optional number are dropped with the rest, so adding and removing a member
  // are refused in the same way.
  CommandResult set_shortlist_member(AppState&, const std::string&, const std::string&, bool,
                                     std::optional<int64_t>) override {
    throw CommandUnavailable{"set_shortlist_member"};
  }
  CommandResult player_user_data(AppState&, const std::string&) override {
    throw CommandUnavailable{"player_user_data"};
  }
  CommandResult set_player_note(AppState&, const std::string&, const std::string&) override {
    throw CommandUnavailable{"set_player_note"};
  }
  CommandResult shortlist_missing(AppState&, const std::string&) override {
    throw CommandUnavailable{"shortlist_missing"};
  }
  CommandResult list_saved_searches(AppState&) override {
    throw CommandUnavailable{"list_saved_searches"};
  }
  // The search arrives as plain Json, not as a PlayerQuery, so no record reader is implied by this
  // signature.
  CommandResult save_search(AppState&, const std::string&, const Json&) override {
    throw CommandUnavailable{"save_search"};
  }
  CommandResult delete_saved_search(AppState&, const std::string&) override {
    throw CommandUnavailable{"delete_saved_search"};
  }
  // Throws before a dialog is shown or the query is run, so no file is created.
  CommandResult export_csv(AppHandle&, AppState&, DialogFacility&, const PlayerQuery&) override {
    throw CommandUnavailable{"export_csv"};
  }
  // The image bytes come by reference and are not copied or written.
  CommandResult save_image(AppHandle&, DialogFacility&, const std::string&, const Bytes&) override {
    throw CommandUnavailable{"save_image"};
  }
  CommandResult copy_image(AppHandle&, const Bytes&) override {
    throw CommandUnavailable{"copy_image"};
  }
  CommandResult toggle_favourite(AppState&, const std::string&) override {
    throw CommandUnavailable{"toggle_favourite"};
  }
  // Neither of the two optional texts is read, so it does not matter which of them is given.
  CommandResult save_results_as_list(AppState&, const PlayerQuery&,
                                     const std::optional<std::string>&,
                                     const std::optional<std::string>&) override {
    throw CommandUnavailable{"save_results_as_list"};
  }
  CommandResult staff_lists(AppState&, const std::string&) override {
    throw CommandUnavailable{"staff_lists"};
  }
  CommandResult set_staff_member(AppState&, const std::string&, const std::string&, bool) override {
    throw CommandUnavailable{"set_staff_member"};
  }
};

// Checking, downloading and installing share a PendingUpdate that the caller passes in. None of
// the methods changes it, so the later steps refuse whether or not a check was tried first.
class StandinUpdateService : public UpdateService {
 public:
  CommandResult check_for_update(AppHandle&, AppState&, PendingUpdate&) override {
    throw CommandUnavailable{"check_for_update"};
  }
  CommandResult download_update(AppHandle&, PendingUpdate&) override {
    throw CommandUnavailable{"download_update"};
  }
  CommandResult install_update(AppHandle&, AppState&, PendingUpdate&) override {
    throw CommandUnavailable{"install_update"};
  }
  // Unlike the other three, it takes just a text, with neither the application handle nor the
  // pending update.
  CommandResult open_update(const std::string&) override {
    throw CommandUnavailable{"open_update"};
  }
};

// Its single command throws without using the handle or the text, so no report is written or sent
// from here.
class StandinProblemReportService : public ProblemReportService {
 public:
  CommandResult report_problem(AppHandle&, const std::string&) override {
    throw CommandUnavailable{"report_problem"};
  }
};
}  // namespace

// Makes new objects on each call, so two results share nothing. The members are pointers to the
// interfaces, so an area is put into service by assigning its own implementation to one member,
// without touching the others.
Services standin_services() {
  // clubs starts as a null pointer and is not set below, so it has to be assigned before a club
  // command is called through it. checks starts empty too, and until a player check is put in,
  // read_player_query accepts any object.
  Services services;
  // The concrete classes are local to this file, so outside code can reach them only through the
  // interface pointers set here.
  services.catalog = std::make_shared<StandinCatalogService>();
  services.search = std::make_shared<StandinSearchService>();
  services.models = std::make_shared<StandinModelsService>();
  services.stats = std::make_shared<StandinStatsService>();
  services.userdata = std::make_shared<StandinUserDataService>();
  services.updates = std::make_shared<StandinUpdateService>();
  services.problem_report = std::make_shared<StandinProblemReportService>();
  return services;
}

}  // namespace qv::host
