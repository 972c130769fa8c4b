/*
 * Turns parsed JSON into the player search record, or into a refusal, through tables that pair a
 * JSON key with a struct member and the reader for its value. read_player_query sits at the top:
 * its table calls read_player_filters and read_sort, and the filters' table calls the sub-record
 * and enumeration readers, so a refusal deep inside comes back as the query's result. The order of
 * a table's entries is also the order of the array form's elements and of the keys a refusal
 * lists. The tables are function-local statics, built at the first call and shared by later ones.
 */
#include "host/query/player_query.hpp"

#include "host/stats/top_performers_reader.hpp"

namespace qv::host::query {

namespace {

using records::field;
using records::Presence;
using records::read_enum;
using records::read_f64;
using records::read_flag;
using records::read_i64;
using records::read_list;
using records::read_optional;
using records::read_text;
using records::read_u32;
using records::RecordSpec;

// Optional values: null or a left-out key is absent.
template <auto Reader>
auto optional_of(const Json& value) {
  // Reader is a template argument, so each instantiation is a plain function that can stand in a
  // field table just as read_u32 does. A value that is present still has to satisfy Reader: a null
  // ageMin is absent, but an ageMin of -1 is refused.
  return read_optional(value, Reader);
}

Read<std::vector<std::string>> read_texts(const Json& value) {
  // One unreadable element refuses the whole list, and null does not count as an empty list:
  // `["England", 3]` and null are both refused, while `[]` gives an empty vector.
  return read_list(value, read_text);
}

}  // namespace

std::string_view name_of(Gender gender) {
  // The enumerator's number is the index, so GENDER_NAMES must keep the order of Gender: Female is
  // 1 and gives the second name. The value must be one of the declared enumerators. The view
  // points at constant storage, so callers may keep it.
  return GENDER_NAMES[static_cast<size_t>(gender)];
}

Read<SortField> read_sort_field(const Json& value) {
  // The place of the matched name decides the enumerator: contractEnd, at index 8 of
  // SORT_FIELD_NAMES, gives SortField::contractEnd. A new field must therefore go at the same
  // place in both lists, or the later names shift. Case counts, so `Name` is refused.
  return read_enum<SortField>(value, SORT_FIELD_NAMES);
}
Read<Gender> read_gender(const Json& value) {
  // Accepts the bare name or a map with that name as its single key and null as its value, such as
  // `{"Female": null}`.
  return read_enum<Gender>(value, GENDER_NAMES);
}
Read<InterestMode> read_interest_mode(const Json& value) {
  return read_enum<InterestMode>(value, INTEREST_MODE_NAMES);
}
Read<InterestLevel> read_interest_level(const Json& value) {
  return read_enum<InterestLevel>(value, INTEREST_LEVEL_NAMES);
}
Read<RegenMode> read_regen_mode(const Json& value) {
  return read_enum<RegenMode>(value, REGEN_MODE_NAMES);
}
Read<Availability> read_availability(const Json& value) {
  return read_enum<Availability>(value, AVAILABILITY_NAMES);
}
Read<Foot> read_foot(const Json& value) {
  return read_enum<Foot>(value, FOOT_NAMES);
}

// Sub-records: required fields must be present; optional ones may be left out
// of an object, but the array form holds every field, except the squad's team
// and the XI's formation, which may end it.

Read<InterestFilter> read_interest_filter(const Json& value) {
  using R = InterestFilter;
  // Once the filter is given, both keys are required: `{"mode": "both"}` is refused for its
  // missing level, although the struct has a default for it. Switching the filter off means
  // sending null for interest or leaving it out, which read_player_filters handles.
  static const RecordSpec<R> spec{"InterestFilter",
                                  {
                                      field("mode", &R::mode, read_interest_mode),
                                      field("level", &R::level, read_interest_level),
                                  }};
  return records::read_record(value, spec);
}

Read<WonderkidRule> read_wonderkid_rule(const Json& value) {
  using R = WonderkidRule;
  // The array form is read by position, so `[19, 140]` gives max_age 19 and min_pa 140; swapping
  // these two entries would silently swap the numbers.
  static const RecordSpec<R> spec{"WonderkidRule",
                                  {
                                      field("maxAge", &R::max_age, read_u32),
                                      field("minPa", &R::min_pa, read_u32),
                                  }};
  return records::read_record(value, spec);
}

Read<AttributeRange> read_attribute_range(const Json& value) {
  using R = AttributeRange;
  // Presence::defaulted lets an object leave out min and max, but an array must still have three
  // elements: `{"key": "pace"}` and `["pace", 3, null]` read, `["pace", 3]` is refused. The two
  // bounds are not compared with each other.
  static const RecordSpec<R> spec{
      "AttributeRange",
      {
          field("key", &R::key, read_text),
          field("min", &R::min, optional_of<read_u32>, Presence::defaulted),
          field("max", &R::max, optional_of<read_u32>, Presence::defaulted),
      }};
  return records::read_record(value, spec);
}

Read<RoleFilter> read_role_filter(const Json& value) {
  using R = RoleFilter;
  static const RecordSpec<R> spec{
      "RoleFilter",
      {
          field("id", &R::id, read_text),
          field("minScore", &R::min_score, optional_of<read_f64>, Presence::defaulted),
      }};
  return records::read_record(value, spec);
}

Read<CaChange> read_ca_change(const Json& value) {
  using R = CaChange;
  // min is read as signed because a change can be negative, whereas months is an unsigned count.
  static const RecordSpec<R> spec{
      "CaChange",
      {
          field("months", &R::months, read_u32),
          field("min", &R::min, optional_of<read_i64>, Presence::defaulted),
      }};
  return records::read_record(value, spec);
}

Read<SquadFilter> read_squad_filter(const Json& value) {
  using R = SquadFilter;
  // team is trailing rather than defaulted, so `["1", true, false, true]` reads with no team. The
  // three flags have no such leave: an object without own is refused, not taken as false.
  static const RecordSpec<R> spec{
      "SquadFilter",
      {
          field("clubUid", &R::club_uid, read_text),
          field("own", &R::own, read_flag),
          field("loanedIn", &R::loaned_in, read_flag),
          field("loanedOut", &R::loaned_out, read_flag),
          field("team", &R::team, optional_of<read_text>, Presence::trailing),
      }};
  return records::read_record(value, spec);
}

Read<ApproachFilter> read_approach_filter(const Json& value) {
  using R = ApproachFilter;
  static const RecordSpec<R> spec{"ApproachFilter",
                                  {
                                      field("youth", &R::youth, read_flag),
                                      field("amateur", &R::amateur, read_flag),
                                      field("nonContract", &R::non_contract, read_flag),
                                      field("preContract", &R::pre_contract, read_flag),
                                  }};
  return records::read_record(value, spec);
}

Read<StatRange> read_stat_range(const Json& value) {
  using R = StatRange;
  // Shaped like AttributeRange, but with fractional bounds: a min of 0.35 reads as it is and a max
  // of 1 becomes 1.0.
  static const RecordSpec<R> spec{
      "StatRange",
      {
          field("key", &R::key, read_text),
          field("min", &R::min, optional_of<read_f64>, Presence::defaulted),
          field("max", &R::max, optional_of<read_f64>, Presence::defaulted),
      }};
  return records::read_record(value, spec);
}

// Passes over keys it does not know, whatever they hold.
Read<XiFit> read_xi_fit(const Json& value) {
  using R = XiFit;
  // The closing true is what lets unknown keys pass. Tables without it refuse such a key and list
  // the keys they know.
  static const RecordSpec<R> spec{
      "XiFit",
      {
          field("clubUid", &R::club_uid, read_text),
          field("formation", &R::formation, optional_of<read_text>, Presence::trailing),
      },
      true};
  return records::read_record(value, spec);
}

// Passes over keys it does not know, whatever they hold.
Read<VfmFilter> read_vfm_filter(const Json& value) {
  using R = VfmFilter;
  static const RecordSpec<R> spec{"VfmFilter", {field("basis", &R::basis, read_text)}, true};
  return records::read_record(value, spec);
}

// Every filter may be left out, also at the end of the array form.
Read<PlayerFilters> read_player_filters(const Json& value) {
  using F = PlayerFilters;
  // Trailing lets an array stop after any filter: `["Jo", "Female", 18]` sets text, gender and
  // age_min, and the other 38 keep their struct defaults.
  constexpr Presence opt = Presence::trailing;
  const auto u32 = optional_of<read_u32>;
  const auto i64 = optional_of<read_i64>;
  const auto text = optional_of<read_text>;
  // New filters belong at the end, since an entry put in the middle moves the array places of
  // those after it; PLAYER_FILTER_COUNT has to follow. Entries read through optional_of take null
  // as absent. Gender, the flags and the lists use plain readers, so null is refused there, and
  // leaving them out keeps the struct's value, which is true for excludeTargetPlayers and
  // includeTargetLoanedOut.
  static const RecordSpec<F> spec{
      "PlayerFilters",
      {
          field("text", &F::text, text, opt),
          field("gender", &F::gender, read_gender, opt),
          field("ageMin", &F::age_min, u32, opt),
          field("ageMax", &F::age_max, u32, opt),
          field("caMin", &F::ca_min, u32, opt),
          field("caMax", &F::ca_max, u32, opt),
          field("paMin", &F::pa_min, u32, opt),
          field("paMax", &F::pa_max, u32, opt),
          field("outlookMin", &F::outlook_min, u32, opt),
          field("feeMin", &F::fee_min, i64, opt),
          field("feeMax", &F::fee_max, i64, opt),
          field("feeKnownOnly", &F::fee_known_only, read_flag, opt),
          field("freeAgentsOnly", &F::free_agents_only, read_flag, opt),
          field("expiringWithinMonths", &F::expiring_within_months, u32, opt),
          field("positions", &F::positions, read_texts, opt),
          field("positionMinRating", &F::position_min_rating, u32, opt),
          field("targetClubUid", &F::target_club_uid, text, opt),
          field("excludeTargetPlayers", &F::exclude_target_players, read_flag, opt),
          field("includeTargetLoanedOut", &F::include_target_loaned_out, read_flag, opt),
          field("interest", &F::interest, optional_of<read_interest_filter>, opt),
          field("fmInterestOnly", &F::fm_interest_only, read_flag, opt),
          field("regens", &F::regens, optional_of<read_regen_mode>, opt),
          field("wonderkids", &F::wonderkids, optional_of<read_wonderkid_rule>, opt),
          field("nations", &F::nations, read_texts, opt),
          field(
              "attributes", &F::attributes,
              [](const Json& v) { return read_list(v, read_attribute_range); }, opt),
          field("transferListed", &F::transfer_listed, read_flag, opt),
          field("loanListed", &F::loan_listed, read_flag, opt),
          field("availability", &F::availability, optional_of<read_availability>, opt),
          field("personality", &F::personality, text, opt),
          field("hasRelease", &F::has_release, read_flag, opt),
          field("foot", &F::foot, optional_of<read_foot>, opt),
          field("role", &F::role, optional_of<read_role_filter>, opt),
          field("caChange", &F::ca_change, optional_of<read_ca_change>, opt),
          field("shortlistId", &F::shortlist_id, text, opt),
          field("inFmShortlist", &F::in_fm_shortlist, read_flag, opt),
          field("squad", &F::squad, optional_of<read_squad_filter>, opt),
          field("approach", &F::approach, optional_of<read_approach_filter>, opt),
          field(
              "statRanges", &F::stat_ranges,
              [](const Json& v) { return read_list(v, read_stat_range); }, opt),
          field("topPerformers", &F::top_performers, optional_of<stats::read_top_performers>, opt),
          field("xiFit", &F::xi_fit, optional_of<read_xi_fit>, opt),
          field("valueForMoney", &F::value_for_money, optional_of<read_vfm_filter>, opt),
      }};
  return records::read_record(value, spec);
}

Read<Sort> read_sort(const Json& value) {
  using S = Sort;
  constexpr Presence opt = Presence::trailing;
  // An empty object or array gives the struct's defaults, ca descending. The keys are not checked
  // against each other, so a sort by attribute reads even when no attribute key comes with it.
  static const RecordSpec<S> spec{
      "Sort",
      {
          field("field", &S::field, read_sort_field, opt),
          field("direction", &S::direction, read_direction, opt),
          field("attribute", &S::attribute, optional_of<read_text>, opt),
          field("paOriginal", &S::pa_original, read_flag, opt),
          field("stars", &S::stars, read_flag, opt),
      }};
  return records::read_record(value, spec);
}

// offset and limit are required (offset named first when both are missing);
// the array form may leave out the filters and sort only where it reaches
// offset and limit.
Read<PlayerQuery> read_player_query(const Json& value) {
  using Q = PlayerQuery;
  constexpr Presence opt = Presence::trailing;
  static const RecordSpec<Q> spec{"PlayerQuery",
                                  {
                                      field("filters", &Q::filters, read_player_filters, opt),
                                      field("sort", &Q::sort, read_sort, opt),
                                      field("offset", &Q::offset, read_u32),
                                      field("limit", &Q::limit, read_u32),
                                      field("attributes", &Q::attributes, read_texts, opt),
                                      field("stats", &Q::stats, read_texts, opt),
                                  }};
  return records::read_record(value, spec);
}

}  // namespace qv::host::query
