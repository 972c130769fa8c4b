// The search record the page sends: PlayerQuery with its filters, its sort and
// its page window, the filter sub-records, and their readers. These are the
// host's only readers of the records; every one is written on the strict
// record reader, so the refusal texts are the host's usual ones. Reading only
// checks forms (types, required keys, known keys and names); what a value
// means, and whether it makes sense, is the filter compilation's concern.
//
// Every record is a plain value: a copy owns its texts, lists and sub-records
// and shares nothing with its source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/record_reader.hpp"
#include "host/core/services/sort_direction.hpp"
#include "host/stats/top_performers.hpp"

namespace qv::host::query {

using records::Json;
template <class T>
using Read = records::Read<T>;

// Enumerations; each name list is in the order of the enumeration's values.

// Direction, DIRECTION_NAMES and read_direction: host/core/services/sort_direction.hpp,
// shared with the staff sort.

enum class SortField : uint8_t {
  name,
  age,
  ca,
  pa,
  club,
  nation,
  fee,
  wage,
  contractEnd,
  releaseFee,
  value,
  position,
  transferInterest,
  loanInterest,
  roleScore,
  attribute,
  team,
  caChange,
  outlook,
  stat,
  foot,
};
inline constexpr std::array<std::string_view, 21> SORT_FIELD_NAMES = {"name",
                                                                      "age",
                                                                      "ca",
                                                                      "pa",
                                                                      "club",
                                                                      "nation",
                                                                      "fee",
                                                                      "wage",
                                                                      "contractEnd",
                                                                      "releaseFee",
                                                                      "value",
                                                                      "position",
                                                                      "transferInterest",
                                                                      "loanInterest",
                                                                      "roleScore",
                                                                      "attribute",
                                                                      "team",
                                                                      "caChange",
                                                                      "outlook",
                                                                      "stat",
                                                                      "foot"};

enum class Gender : uint8_t { Male, Female, All, Unknown };
inline constexpr std::array<std::string_view, 4> GENDER_NAMES = {"Male", "Female", "All",
                                                                 "Unknown"};

enum class InterestMode : uint8_t { transfer, loan, both };
inline constexpr std::array<std::string_view, 3> INTEREST_MODE_NAMES = {"transfer", "loan", "both"};

enum class InterestLevel : uint8_t { likely, possible };
inline constexpr std::array<std::string_view, 2> INTEREST_LEVEL_NAMES = {"likely", "possible"};

// Regens: players whose uid, read as an integer, is at least REGEN_UID_MIN.
enum class RegenMode : uint8_t { only, exclude };
inline constexpr std::array<std::string_view, 2> REGEN_MODE_NAMES = {"only", "exclude"};

// The player search's availability (the staff search has its own).
enum class Availability : uint8_t { fit, injured, suspended };
inline constexpr std::array<std::string_view, 3> AVAILABILITY_NAMES = {"fit", "injured",
                                                                       "suspended"};

enum class Foot : uint8_t { left, right, both };
inline constexpr std::array<std::string_view, 3> FOOT_NAMES = {"left", "right", "both"};

std::string_view name_of(Gender gender);

// Records.

struct InterestFilter {
  InterestMode mode = InterestMode::transfer;
  InterestLevel level = InterestLevel::likely;
};

struct WonderkidRule {
  uint32_t max_age = 0;
  uint32_t min_pa = 0;
};

// A range on one attribute or personality key.
struct AttributeRange {
  std::string key;
  std::optional<uint32_t> min;
  std::optional<uint32_t> max;
};

struct RoleFilter {
  std::string id;
  std::optional<double> min_score;
};

// Now minus the ability `months` ago.
struct CaChange {
  uint32_t months = 0;
  std::optional<int64_t> min;
};

struct SquadFilter {
  std::string club_uid;
  bool own = false;
  bool loaned_in = false;
  bool loaned_out = false;
  std::optional<std::string> team;
};

struct ApproachFilter {
  bool youth = false;
  bool amateur = false;
  bool non_contract = false;
  bool pre_contract = false;
};

// A range on one season statistic.
struct StatRange {
  std::string key;
  std::optional<double> min;
  std::optional<double> max;
};

struct XiFit {
  std::string club_uid;
  std::optional<std::string> formation;
};

// "value" measures against the value, any other text against the wage.
struct VfmFilter {
  std::string basis;
};

// The 41 filters; the defaults are an empty filter object's.
struct PlayerFilters {
  std::optional<std::string> text;
  Gender gender = Gender::Male;
  std::optional<uint32_t> age_min;
  std::optional<uint32_t> age_max;
  std::optional<uint32_t> ca_min;
  std::optional<uint32_t> ca_max;
  std::optional<uint32_t> pa_min;
  std::optional<uint32_t> pa_max;
  std::optional<uint32_t> outlook_min;
  std::optional<int64_t> fee_min;
  std::optional<int64_t> fee_max;
  bool fee_known_only = false;
  bool free_agents_only = false;
  std::optional<uint32_t> expiring_within_months;
  std::vector<std::string> positions;
  std::optional<uint32_t> position_min_rating;
  std::optional<std::string> target_club_uid;
  bool exclude_target_players = true;
  bool include_target_loaned_out = true;
  std::optional<InterestFilter> interest;
  bool fm_interest_only = false;
  std::optional<RegenMode> regens;
  std::optional<WonderkidRule> wonderkids;
  std::vector<std::string> nations;
  std::vector<AttributeRange> attributes;
  bool transfer_listed = false;
  bool loan_listed = false;
  std::optional<Availability> availability;
  std::optional<std::string> personality;
  bool has_release = false;
  std::optional<Foot> foot;
  std::optional<RoleFilter> role;
  std::optional<CaChange> ca_change;
  std::optional<std::string> shortlist_id;
  bool in_fm_shortlist = false;
  std::optional<SquadFilter> squad;
  std::optional<ApproachFilter> approach;
  std::vector<StatRange> stat_ranges;
  std::optional<stats::TopPerformers> top_performers;
  std::optional<XiFit> xi_fit;
  std::optional<VfmFilter> value_for_money;
};

struct Sort {
  SortField field = SortField::ca;
  Direction direction = Direction::desc;
  // The attribute key (field attribute) or statistic key (field stat).
  std::optional<std::string> attribute;
  // With field pa: the potential as stored, not the reachable one.
  bool pa_original = false;
  bool stars = false;
};

struct PlayerQuery {
  PlayerFilters filters;
  Sort sort;
  uint32_t offset = 0;
  uint32_t limit = 0;
  // Extra attribute and statistic columns of each row (checked by the search).
  std::vector<std::string> attributes;
  std::vector<std::string> stats;
};

// The record keys in declaration order, as the unknown-field refusals list them.
inline constexpr std::array<std::string_view, 6> PLAYER_QUERY_FIELDS = {
    "filters", "sort", "offset", "limit", "attributes", "stats"};
inline constexpr std::array<std::string_view, 5> SORT_FIELDS = {"field", "direction", "attribute",
                                                                "paOriginal", "stars"};
inline constexpr size_t PLAYER_FILTER_COUNT = 41;

// Readers: each takes a parsed JSON value and gives the value or the refusal.
Read<PlayerQuery> read_player_query(const Json& value);
// The filters alone, as a saved search stores them: the rules of the query's
// filters key.
Read<PlayerFilters> read_player_filters(const Json& value);
Read<Sort> read_sort(const Json& value);
Read<SortField> read_sort_field(const Json& value);

Read<Gender> read_gender(const Json& value);
Read<InterestMode> read_interest_mode(const Json& value);
Read<InterestLevel> read_interest_level(const Json& value);
Read<RegenMode> read_regen_mode(const Json& value);
Read<Availability> read_availability(const Json& value);
Read<Foot> read_foot(const Json& value);

Read<InterestFilter> read_interest_filter(const Json& value);
Read<WonderkidRule> read_wonderkid_rule(const Json& value);
Read<AttributeRange> read_attribute_range(const Json& value);
Read<RoleFilter> read_role_filter(const Json& value);
Read<CaChange> read_ca_change(const Json& value);
Read<SquadFilter> read_squad_filter(const Json& value);
Read<ApproachFilter> read_approach_filter(const Json& value);
Read<StatRange> read_stat_range(const Json& value);
Read<XiFit> read_xi_fit(const Json& value);
Read<VfmFilter> read_vfm_filter(const Json& value);

}  // namespace qv::host::query
