// The command table: the 78 commands the page may invoke, in the order they
// are declared, each with the shared state and handles its body takes and its
// JSON arguments (key, type, token values, optional or not). The dispatcher
// decodes every call from this table alone, and the shared command fixtures
// (testing/ipc/commands.json) are checked against it entry by entry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/core/services/records.hpp"

namespace qv::host {

// The command names in table order; the enumerators are the names.
// clang-format off
#define QV_COMMAND_NAMES(X) \
  X(overview) \
  X(choose_and_import) \
  X(cancel_import) \
  X(select_snapshot) \
  X(query_players) \
  X(player_stats) \
  X(stats_scatter) \
  X(similar_stats) \
  X(season_totals) \
  X(stat_catalogue) \
  X(get_player) \
  X(search_clubs) \
  X(nations) \
  X(player_roles) \
  X(squad_benchmarks) \
  X(player_history) \
  X(player_outlook) \
  X(staff_interest) \
  X(export_fm_shortlist) \
  X(currencies) \
  X(fm_currency) \
  X(squad_analysis) \
  X(squad_needs) \
  X(squad_contracts) \
  X(changes_since_last_load) \
  X(try_in_xi) \
  X(vfm_points) \
  X(check_for_update) \
  X(download_update) \
  X(install_update) \
  X(open_update) \
  X(report_problem) \
  X(role_catalogue) \
  X(similar_players) \
  X(squad_teams) \
  X(list_clubs) \
  X(club_detail) \
  X(club_profile) \
  X(explain_interest) \
  X(set_auto_reload) \
  X(set_open_last_save) \
  X(close_save) \
  X(reload_snapshot) \
  X(ui_settings) \
  X(set_ui_settings) \
  X(set_role_weights) \
  X(saves_folder) \
  X(choose_saves_folder) \
  X(reset_saves_folder) \
  X(import_from_folder) \
  X(reset_role_weights) \
  X(snapshot_storage) \
  X(rename_career) \
  X(confirm_career) \
  X(list_shortlists) \
  X(create_shortlist) \
  X(rename_shortlist) \
  X(delete_shortlist) \
  X(set_shortlist_member) \
  X(player_user_data) \
  X(set_player_note) \
  X(shortlist_missing) \
  X(list_saved_searches) \
  X(save_search) \
  X(delete_saved_search) \
  X(export_csv) \
  X(save_image) \
  X(copy_image) \
  X(toggle_favourite) \
  X(save_results_as_list) \
  X(staff_roles) \
  X(personality_labels) \
  X(staff_jobs) \
  X(query_staff) \
  X(get_staff) \
  X(staff_benchmark) \
  X(staff_lists) \
  X(set_staff_member)
// clang-format on

enum class Command : uint8_t {
#define QV_COMMAND_ENUMERATOR(name) name,
  QV_COMMAND_NAMES(QV_COMMAND_ENUMERATOR)
#undef QV_COMMAND_ENUMERATOR
};

inline constexpr size_t COMMAND_COUNT = 78;

// The shared state and handles a body takes, looked up before any JSON key.
enum class StateKind : uint8_t {
  app,        // the application handle
  app_state,  // AppState, the parameter `state`
  pending,    // PendingUpdate, the parameter `pending`
  dialog,     // the native-dialog facility, the parameter `dialog`
};

enum class ArgType : uint8_t {
  text,       // a string
  boolean,    // true or false
  uint,       // a non-negative 64-bit integer
  integer,    // a signed 64-bit integer
  bytes,      // an array of integers 0 to 255
  text_list,  // an array of strings
  token,      // a string naming one of `tokens`
  pairs,      // an array of [text, number]
  any,        // any JSON value
  record,     // an object read by the record's reader
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;
  std::span<const std::string_view> tokens = {};
  RecordKind record = RecordKind::none;
};

struct CommandSpec {
  std::string_view name;
  Command command;
  std::span<const StateKind> state;
  std::span<const ArgSpec> args;
  // Answered on the calling thread, without a task.
  bool answered_inline = false;
};

// The whole table, in declaration order (COMMANDS[i].command == Command(i)).
std::span<const CommandSpec> command_table();

const CommandSpec& command_spec(Command command);

// The entry of `name`, compared byte for byte; null when no command has that
// name. Names are classified by length first; nothing is allocated.
const CommandSpec* find_command(std::string_view name) noexcept;

// The names used for the state kinds in the shared fixtures ("app",
// "AppState", "PendingUpdate", "dialog") and for the body parameters in
// rejections ("app", "state", "pending", "dialog").
std::string_view state_fixture_name(StateKind kind);
std::string_view state_parameter_name(StateKind kind);
// "text", "bool", "uint", "int", "bytes", "text_list", "token", "pairs",
// "any", "record": the type names of the shared fixtures.
std::string_view arg_type_name(ArgType type);

}  // namespace qv::host
