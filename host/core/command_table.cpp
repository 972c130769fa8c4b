/*
 * Keeps the command table as compile-time constants and answers lookups by enumerator or by name.
 * Small builder functions make the argument entries, named arrays group them, and the table rows
 * refer to those arrays through spans. Static assertions tie the rows' number, order and names to
 * the Command enumeration, which is what lets command_spec index the table directly. A second
 * constant, computed from the rows, groups row numbers by name length, so find_command compares a
 * name just with rows of its own length. The closing functions turn enumerators into the texts
 * used by fixtures and rejections.
 */
#include "host/core/command_table.hpp"

#include <cassert>

namespace qv::host {

namespace {

// Fields that a builder leaves out keep the defaults of ArgSpec: required, no token names and
// RecordKind::none.
constexpr ArgSpec text(std::string_view key) {
  return {key, ArgType::text};
}
constexpr ArgSpec opt_text(std::string_view key) {
  return {key, ArgType::text, true};
}
constexpr ArgSpec flag(std::string_view key) {
  return {key, ArgType::boolean};
}
constexpr ArgSpec opt_flag(std::string_view key) {
  return {key, ArgType::boolean, true};
}
constexpr ArgSpec uint(std::string_view key) {
  return {key, ArgType::uint};
}
constexpr ArgSpec opt_int(std::string_view key) {
  return {key, ArgType::integer, true};
}
constexpr ArgSpec bytes(std::string_view key) {
  return {key, ArgType::bytes};
}
constexpr ArgSpec opt_text_list(std::string_view key) {
  return {key, ArgType::text_list, true};
}
// The span refers to the caller's array without copying it, so the names must live as long as the
// table does.
constexpr ArgSpec token(std::string_view key, std::span<const std::string_view> names) {
  return {key, ArgType::token, false, names};
}
constexpr ArgSpec opt_token(std::string_view key, std::span<const std::string_view> names) {
  return {key, ArgType::token, true, names};
}
constexpr ArgSpec opt_pairs(std::string_view key) {
  return {key, ArgType::pairs, true};
}
constexpr ArgSpec any(std::string_view key) {
  return {key, ArgType::any};
}
// The fields are set by position, so the empty braces stand in for the token names and let the
// kind land in the record field.
constexpr ArgSpec record(std::string_view key, RecordKind kind) {
  return {key, ArgType::record, false, {}, kind};
}
constexpr ArgSpec opt_record(std::string_view key, RecordKind kind) {
  return {key, ArgType::record, true, {}, kind};
}

using S = StateKind;
constexpr StateKind NO_STATE[] = {S::app_state};  // placeholder for an empty span's type
// These lists are compared with the fixtures' state lists, and drift is reported as a whole list,
// such as [app, AppState] against [AppState].
constexpr StateKind STATE[] = {S::app_state};
constexpr StateKind APP_STATE_DIALOG[] = {S::app, S::app_state, S::dialog};
constexpr StateKind APP_STATE[] = {S::app, S::app_state};
constexpr StateKind APP_STATE_PENDING[] = {S::app, S::app_state, S::pending};
constexpr StateKind APP_PENDING[] = {S::app, S::pending};
constexpr StateKind APP[] = {S::app};
constexpr StateKind APP_DIALOG[] = {S::app, S::dialog};

// A span of length 0 over NO_STATE, so the app_state element in that array is not part of the
// result.
constexpr std::span<const StateKind> none_state() {
  return std::span(NO_STATE, 0);
}

// The argument arrays sit at namespace scope because the rows hold spans into them. Several
// commands share one array: a change to UID reaches season_totals, get_player, toggle_favourite
// and the other rows that name it.
constexpr ArgSpec ID[] = {text("id")};
constexpr ArgSpec UID[] = {text("uid")};
constexpr ArgSpec CLUB_UID[] = {text("clubUid")};
constexpr ArgSpec LIST_ID[] = {text("listId")};
constexpr ArgSpec NAME[] = {text("name")};
constexpr ArgSpec ENABLED[] = {flag("enabled")};
// The order of entries matters as well as their keys. Decoded arguments are read by position, so
// here the query is argument 0 and the generation is argument 1.
constexpr ArgSpec QUERY_PLAYERS[] = {record("query", RecordKind::PlayerQuery), uint("generation")};
// An optional entry keeps its position when the page leaves it out: season stays argument 3 even
// if keys is absent.
constexpr ArgSpec PLAYER_STATS[] = {text("uid"), token("pool", STATS_POOL_NAMES),
                                    opt_text_list("keys"), opt_token("season", STATS_SEASON_NAMES)};
constexpr ArgSpec STATS_SCATTER[] = {text("uid"), token("pool", STATS_POOL_NAMES), text("x"),
                                     text("y"), opt_token("season", STATS_SEASON_NAMES)};
constexpr ArgSpec SIMILAR_STATS[] = {text("uid"), opt_text_list("keys"),
                                     opt_record("profile", RecordKind::ProfileQuery)};
constexpr ArgSpec SEARCH_CLUBS[] = {text("text")};
constexpr ArgSpec STAFF_INTEREST[] = {text("uid"), text("clubUid")};
constexpr ArgSpec SQUAD_ANALYSIS[] = {record("query", RecordKind::SquadAnalysisQuery)};
constexpr ArgSpec SQUAD_NEEDS[] = {text("uid"), opt_text("formation"),
                                   token("mode", NEED_MODE_NAMES)};
constexpr ArgSpec SQUAD_CONTRACTS[] = {text("uid"), opt_text("formation"), flag("everyone")};
constexpr ArgSpec TRY_IN_XI[] = {text("club"), opt_text("formation"), text("player")};
constexpr ArgSpec PLAYER_QUERY[] = {record("query", RecordKind::PlayerQuery)};
constexpr ArgSpec OPEN_UPDATE[] = {text("url")};
constexpr ArgSpec REPORT_PROBLEM[] = {text("details")};
constexpr ArgSpec SIMILAR_PLAYERS[] = {record("query", RecordKind::SimilarQuery)};
constexpr ArgSpec LIST_CLUBS[] = {record("query", RecordKind::ClubQuery)};
constexpr ArgSpec CLUB_DETAIL[] = {record("query", RecordKind::ClubDetailQuery)};
constexpr ArgSpec EXPLAIN_INTEREST[] = {text("uid"), text("targetUid")};
constexpr ArgSpec SET_UI_SETTINGS[] = {record("settings", RecordKind::UiSettings)};
constexpr ArgSpec SET_ROLE_WEIGHTS[] = {token("kind", ROLE_KIND_NAMES), text("roleId"),
                                        opt_pairs("weights")};
constexpr ArgSpec IMPORT_FROM_FOLDER[] = {text("name"), opt_flag("cloud")};
constexpr ArgSpec RENAME_SHORTLIST[] = {text("id"), text("name")};
constexpr ArgSpec SET_SHORTLIST_MEMBER[] = {text("listId"), text("uid"), flag("member"),
                                            opt_int("priority")};
constexpr ArgSpec SET_PLAYER_NOTE[] = {text("uid"), text("note")};
// The query is accepted here as any JSON value, whereas PLAYER_QUERY uses the same key for an
// object that goes through the PlayerQuery reader.
constexpr ArgSpec SAVE_SEARCH[] = {text("name"), any("query")};
constexpr ArgSpec SAVE_IMAGE[] = {text("name"), bytes("png")};
constexpr ArgSpec COPY_IMAGE[] = {bytes("png")};
constexpr ArgSpec SAVE_RESULTS_AS_LIST[] = {record("query", RecordKind::PlayerQuery),
                                            opt_text("name"), opt_text("listId")};
constexpr ArgSpec QUERY_STAFF[] = {record("query", RecordKind::StaffQuery), uint("generation")};
constexpr ArgSpec STAFF_BENCHMARK[] = {text("role"), text("clubUid")};
constexpr ArgSpec SET_STAFF_MEMBER[] = {text("listId"), text("uid"), flag("member")};

// Borrows ID for its element type; with length 0 the entry inside it is not part of the span.
constexpr std::span<const ArgSpec> no_args() {
  return std::span(ID, 0);
}

using C = Command;
// A new command needs its row here, its name at the same position in QV_COMMAND_NAMES and a higher
// COMMAND_COUNT; the assertions below stop the build if these disagree. The trailing true marks
// the two catalogue commands as answered inline, and both take neither state nor arguments.
constexpr CommandSpec COMMANDS[] = {
    {"overview", C::overview, STATE, no_args()},
    {"choose_and_import", C::choose_and_import, APP_STATE_DIALOG, no_args()},
    {"cancel_import", C::cancel_import, STATE, no_args()},
    {"select_snapshot", C::select_snapshot, STATE, ID},
    {"query_players", C::query_players, STATE, QUERY_PLAYERS},
    {"player_stats", C::player_stats, STATE, PLAYER_STATS},
    {"stats_scatter", C::stats_scatter, STATE, STATS_SCATTER},
    {"similar_stats", C::similar_stats, STATE, SIMILAR_STATS},
    {"season_totals", C::season_totals, STATE, UID},
    {"stat_catalogue", C::stat_catalogue, none_state(), no_args(), true},
    {"get_player", C::get_player, STATE, UID},
    {"search_clubs", C::search_clubs, STATE, SEARCH_CLUBS},
    {"nations", C::nations, STATE, no_args()},
    {"player_roles", C::player_roles, STATE, UID},
    {"squad_benchmarks", C::squad_benchmarks, STATE, CLUB_UID},
    {"player_history", C::player_history, STATE, UID},
    {"player_outlook", C::player_outlook, STATE, UID},
    {"staff_interest", C::staff_interest, STATE, STAFF_INTEREST},
    {"export_fm_shortlist", C::export_fm_shortlist, STATE, LIST_ID},
    {"currencies", C::currencies, STATE, no_args()},
    {"fm_currency", C::fm_currency, none_state(), no_args()},
    {"squad_analysis", C::squad_analysis, STATE, SQUAD_ANALYSIS},
    {"squad_needs", C::squad_needs, STATE, SQUAD_NEEDS},
    {"squad_contracts", C::squad_contracts, STATE, SQUAD_CONTRACTS},
    {"changes_since_last_load", C::changes_since_last_load, STATE, UID},
    {"try_in_xi", C::try_in_xi, STATE, TRY_IN_XI},
    {"vfm_points", C::vfm_points, STATE, PLAYER_QUERY},
    {"check_for_update", C::check_for_update, APP_STATE_PENDING, no_args()},
    {"download_update", C::download_update, APP_PENDING, no_args()},
    {"install_update", C::install_update, APP_STATE_PENDING, no_args()},
    {"open_update", C::open_update, none_state(), OPEN_UPDATE},
    {"report_problem", C::report_problem, APP, REPORT_PROBLEM},
    {"role_catalogue", C::role_catalogue, none_state(), no_args(), true},
    {"similar_players", C::similar_players, STATE, SIMILAR_PLAYERS},
    {"squad_teams", C::squad_teams, STATE, CLUB_UID},
    {"list_clubs", C::list_clubs, STATE, LIST_CLUBS},
    {"club_detail", C::club_detail, STATE, CLUB_DETAIL},
    {"club_profile", C::club_profile, STATE, UID},
    {"explain_interest", C::explain_interest, STATE, EXPLAIN_INTEREST},
    {"set_auto_reload", C::set_auto_reload, STATE, ENABLED},
    {"set_open_last_save", C::set_open_last_save, STATE, ENABLED},
    {"close_save", C::close_save, STATE, no_args()},
    {"reload_snapshot", C::reload_snapshot, APP_STATE, ID},
    {"ui_settings", C::ui_settings, STATE, no_args()},
    {"set_ui_settings", C::set_ui_settings, APP_STATE, SET_UI_SETTINGS},
    {"set_role_weights", C::set_role_weights, STATE, SET_ROLE_WEIGHTS},
    {"saves_folder", C::saves_folder, STATE, no_args()},
    {"choose_saves_folder", C::choose_saves_folder, APP_STATE_DIALOG, no_args()},
    {"reset_saves_folder", C::reset_saves_folder, STATE, no_args()},
    {"import_from_folder", C::import_from_folder, APP_STATE, IMPORT_FROM_FOLDER},
    {"reset_role_weights", C::reset_role_weights, STATE, no_args()},
    {"snapshot_storage", C::snapshot_storage, STATE, no_args()},
    {"rename_career", C::rename_career, STATE, NAME},
    {"confirm_career", C::confirm_career, STATE, no_args()},
    {"list_shortlists", C::list_shortlists, STATE, no_args()},
    {"create_shortlist", C::create_shortlist, STATE, NAME},
    {"rename_shortlist", C::rename_shortlist, STATE, RENAME_SHORTLIST},
    {"delete_shortlist", C::delete_shortlist, STATE, ID},
    {"set_shortlist_member", C::set_shortlist_member, STATE, SET_SHORTLIST_MEMBER},
    {"player_user_data", C::player_user_data, STATE, UID},
    {"set_player_note", C::set_player_note, STATE, SET_PLAYER_NOTE},
    {"shortlist_missing", C::shortlist_missing, STATE, LIST_ID},
    {"list_saved_searches", C::list_saved_searches, STATE, no_args()},
    {"save_search", C::save_search, STATE, SAVE_SEARCH},
    {"delete_saved_search", C::delete_saved_search, STATE, ID},
    {"export_csv", C::export_csv, APP_STATE_DIALOG, PLAYER_QUERY},
    {"save_image", C::save_image, APP_DIALOG, SAVE_IMAGE},
    {"copy_image", C::copy_image, APP, COPY_IMAGE},
    {"toggle_favourite", C::toggle_favourite, STATE, UID},
    {"save_results_as_list", C::save_results_as_list, STATE, SAVE_RESULTS_AS_LIST},
    {"staff_roles", C::staff_roles, none_state(), no_args()},
    {"personality_labels", C::personality_labels, none_state(), no_args()},
    {"staff_jobs", C::staff_jobs, STATE, no_args()},
    {"query_staff", C::query_staff, STATE, QUERY_STAFF},
    {"get_staff", C::get_staff, STATE, UID},
    {"staff_benchmark", C::staff_benchmark, STATE, STAFF_BENCHMARK},
    {"staff_lists", C::staff_lists, STATE, UID},
    {"set_staff_member", C::set_staff_member, STATE, SET_STAFF_MEMBER},
};

// The array takes its size from the rows, while COMMAND_COUNT is a literal written by hand that
// also sizes the length index.
static_assert(std::size(COMMANDS) == COMMAND_COUNT);

// Compares each enumerator's value with its row number: select_snapshot has the value 3 and must
// be row 3. With two rows swapped, command_spec would return the wrong entry.
constexpr bool in_enum_order() {
  for (size_t i = 0; i < std::size(COMMANDS); ++i)
    if (static_cast<size_t>(COMMANDS[i].command) != i) return false;
  return true;
}
static_assert(in_enum_order(), "the table's rows follow the Command enumeration");

// Expands the enumeration's own macro list into strings and compares them with the row texts,
// which catches a misspelt name that the order check can't see. A list shorter than the table
// would make the loop read past names, which is not allowed in a constant expression and so fails
// the build.
constexpr bool names_match_enum() {
  constexpr std::string_view names[] = {
#define QV_COMMAND_TEXT(name) #name,
      QV_COMMAND_NAMES(QV_COMMAND_TEXT)
#undef QV_COMMAND_TEXT
  };
  for (size_t i = 0; i < std::size(COMMANDS); ++i)
    if (COMMANDS[i].name != names[i]) return false;
  return true;
}
static_assert(names_match_enum(), "each row's name is its enumerator's");

// The bounds are those of the present names: nations has 7 characters and changes_since_last_load
// has 23. They must be widened for a name outside them.
constexpr size_t MIN_NAME = 7;
constexpr size_t MAX_NAME = 23;

// The rows of each name length, built once at compile time.
struct LengthIndex {
  // The first index is the name length itself, hence MAX_NAME + 1 lists. Each list has room for
  // the whole table, so no spread of lengths can overflow it. Row numbers are stored in a uint8_t,
  // which holds values up to 255.
  std::array<std::array<uint8_t, COMMAND_COUNT>, MAX_NAME + 1> rows{};
  // Says how many slots of each list are filled. The unfilled slots hold 0, which is also a valid
  // row number, so a reader must stop at the count.
  std::array<uint8_t, MAX_NAME + 1> count{};
};

constexpr LengthIndex build_length_index() {
  LengthIndex index;
  for (size_t i = 0; i < std::size(COMMANDS); ++i) {
    size_t length = COMMANDS[i].name.size();
    // The count gives the next free slot and is then raised. For length 10, get_player (row 10)
    // goes to slot 0 and currencies (row 19) to slot 1, so each list stays in table order.
    index.rows[length][index.count[length]++] = static_cast<uint8_t>(i);
  }
  return index;
}

// Without this check a name shorter than MIN_NAME would still be indexed but could not be found,
// because find_command turns its length away first.
constexpr bool lengths_in_range() {
  for (const CommandSpec& spec : COMMANDS)
    if (spec.name.size() < MIN_NAME || spec.name.size() > MAX_NAME) return false;
  return true;
}
static_assert(lengths_in_range());

constexpr LengthIndex BY_LENGTH = build_length_index();

}  // namespace

// The span covers a constant with static storage, so it stays valid for the whole run.
std::span<const CommandSpec> command_table() {
  return COMMANDS;
}

// There is no range check: the value must be a declared enumerator, and the row order asserted
// above makes its number the right index.
const CommandSpec& command_spec(Command command) {
  return COMMANDS[static_cast<size_t>(command)];
}

const CommandSpec* find_command(std::string_view name) noexcept {
  // This test also guards the indexing below, since a name of 40 characters would otherwise read
  // beyond the 24 lists.
  if (name.size() < MIN_NAME || name.size() > MAX_NAME) return nullptr;
  const auto& rows = BY_LENGTH.rows[name.size()];
  for (size_t i = 0; i < BY_LENGTH.count[name.size()]; ++i) {
    const CommandSpec& spec = COMMANDS[rows[i]];
    // Looking up "currencies" first compares it with get_player, the earlier row of length 10, and
    // then matches. The pointer leads into the static table, so callers may keep it and must not
    // free it.
    if (spec.name == name) return &spec;
  }
  // Reached by an unknown name of a plausible length, such as "open_door", whose 9 characters pass
  // the length test.
  return nullptr;
}

// The switch has no default, so a compiler with switch warnings on can point out a new kind that
// lacks a case. The return after it covers a value outside the enumeration.
std::string_view state_fixture_name(StateKind kind) {
  switch (kind) {
    case StateKind::app:
      return "app";
    case StateKind::app_state:
      return "AppState";
    case StateKind::pending:
      return "PendingUpdate";
    case StateKind::dialog:
      return "dialog";
  }
  return "";
}

// Differs from state_fixture_name for two kinds: app_state gives "state" rather than "AppState",
// and pending gives "pending" rather than "PendingUpdate".
std::string_view state_parameter_name(StateKind kind) {
  switch (kind) {
    case StateKind::app:
      return "app";
    case StateKind::app_state:
      return "state";
    case StateKind::pending:
      return "pending";
    case StateKind::dialog:
      return "dialog";
  }
  return "";
}

// These texts are matched against the type strings in the fixtures, so changing one here shows up
// as drift. Two differ from their enumerators: boolean gives "bool" and integer gives "int".
std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::text:
      return "text";
    case ArgType::boolean:
      return "bool";
    case ArgType::uint:
      return "uint";
    case ArgType::integer:
      return "int";
    case ArgType::bytes:
      return "bytes";
    case ArgType::text_list:
      return "text_list";
    case ArgType::token:
      return "token";
    case ArgType::pairs:
      return "pairs";
    case ArgType::any:
      return "any";
    case ArgType::record:
      return "record";
  }
  return "";
}

}  // namespace qv::host
