// The record arguments of the command table and their readers. Each record is
// read by the reader of the subsystem that owns it, written on the strict
// record reader (host/core/record_reader.hpp); that reader's refusal becomes
// the inner description of the call's argument error.
//
// Until a record's owner brings its fields and its reader, the record here is
// a stand-in: it holds the JSON object as sent, unread, and its reader accepts
// any object and refuses anything else as the strict reader refuses a value
// that is not a record. The owner replaces the struct's body and its
// read_<record> definition; the dispatcher and the command table stay as they
// are.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <variant>

#include "host/core/record_reader.hpp"
#include "host/core/services/club_query.hpp"
#include "host/core/services/profile_query.hpp"
#include "host/core/services/similar_query.hpp"
#include "host/core/services/staff_query.hpp"
#include "host/core/services/types.hpp"
#include "host/core/services/ui_settings.hpp"

namespace qv::host {

// The records, in the order of RecordKind.
enum class RecordKind : uint8_t {
  none,
  PlayerQuery,
  StaffQuery,
  ClubQuery,
  ClubDetailQuery,
  SquadAnalysisQuery,
  SimilarQuery,
  ProfileQuery,
  UiSettings,
};

// Each stand-in holds the object as sent. The search's record is checked
// whole by the search's own reader (RecordChecks) and carried as sent.
struct PlayerQuery {
  Json json;
};
// The staff search's record; read_staff_query is its argument reader.
using StaffQuery = staff::StaffQuery;
// The club list's record; read_club_query is its argument reader.
using ClubQuery = clubs::ClubQuery;
// The club detail's record; read_club_detail_query is its argument reader.
using ClubDetailQuery = clubs::ClubDetailQuery;
// The squad analysis' record; read_squad_analysis_query is its argument reader.
using SquadAnalysisQuery = squad::SquadAnalysisQuery;
// The models' record; read_similar_query is its argument reader.
using SimilarQuery = roles::SimilarQuery;
// The statistics' record; read_profile_query is its argument reader.
using ProfileQuery = stats::ProfileQuery;
// The catalog's record; read_ui_settings is its argument reader.
using UiSettings = catalog::UiSettings;

// Checks of records whose readers belong to an area above the dispatcher: the
// area puts its reader in when its commands are plugged in
// (query::plug_player_commands). Without one, the record is any object.
struct RecordChecks {
  std::function<records::Read<std::monostate>(const Json& value)> player_query;
};

records::Read<PlayerQuery> read_player_query(const Json& value, const RecordChecks& checks = {});
records::Read<StaffQuery> read_staff_query(const Json& value);
records::Read<ClubQuery> read_club_query(const Json& value);
records::Read<ClubDetailQuery> read_club_detail_query(const Json& value);
records::Read<SquadAnalysisQuery> read_squad_analysis_query(const Json& value);
records::Read<SimilarQuery> read_similar_query(const Json& value);
records::Read<ProfileQuery> read_profile_query(const Json& value);
records::Read<UiSettings> read_ui_settings(const Json& value);

// A decoded record argument of any kind.
using RecordValue = std::variant<PlayerQuery, StaffQuery, ClubQuery, ClubDetailQuery,
                                 SquadAnalysisQuery, SimilarQuery, ProfileQuery, UiSettings>;

// Reads a record argument by its kind (not none).
records::Read<RecordValue> read_record_argument(RecordKind kind, const Json& value,
                                                const RecordChecks& checks = {});

// The JSON form of a decoded record as the tests compare it with what was
// sent: a stand-in gives back its object.
Json record_to_json(const RecordValue& record);

std::string_view record_name(RecordKind kind);

// The complete key set of each record, in declaration order.
inline constexpr std::array<std::string_view, 6> PLAYER_QUERY_KEYS = {
    "filters", "sort", "offset", "limit", "attributes", "stats"};
inline constexpr std::array<std::string_view, 4> STAFF_QUERY_KEYS = {"filters", "sort", "offset",
                                                                     "limit"};
inline constexpr std::array<std::string_view, 7> CLUB_QUERY_KEYS = {
    "text", "gender", "sort", "ascending", "financesOnly", "offset", "limit"};
inline constexpr std::array<std::string_view, 7> CLUB_DETAIL_QUERY_KEYS = {
    "uid", "formation", "roles", "leaveOutInjured", "atPotential", "tryPlayer", "light"};
inline constexpr std::array<std::string_view, 2> SQUAD_ANALYSIS_QUERY_KEYS = {"uid", "formation"};
inline constexpr std::array<std::string_view, 8> SIMILAR_QUERY_KEYS = {
    "uid", "role", "minStyle", "maxAge", "excludeSameClub", "atPotential", "caWithin", "caAtLeast"};
inline constexpr std::array<std::string_view, 4> PROFILE_QUERY_KEYS = {"limit", "maxAge",
                                                                       "excludeSameClub", "level"};
inline constexpr std::array<std::string_view, 20> UI_SETTINGS_KEYS = {
    "theme",           "wonderkidMaxAge", "wonderkidMinPa",   "appIcon",
    "snapshotsKept",   "defaultGender",   "wagePeriod",       "defaultSortField",
    "defaultSortDirection", "recruitForMyClub", "checkForUpdates", "showWelcome",
    "whatsNewSeen",    "hiddenColumns",   "attributeColumns", "statColumns",
    "currency",        "hideAbility",     "hideHidden",       "scoutingChosen"};

std::span<const std::string_view> record_keys(RecordKind kind);

}  // namespace qv::host
