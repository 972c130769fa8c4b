/*
 * Turns JSON command arguments into typed records and writes decoded records back as JSON. A
 * caller enters through read_record_argument, which picks the reader for a RecordKind and lifts
 * its result, record or refusal, into a RecordValue; record_to_json goes the other way by visiting
 * that variant. Apart from the player search, whose check is handed in through RecordChecks, a
 * reader describes its record in a static spec and leaves the reading to records::read_record. A
 * field therefore has to agree in several places: the struct, its spec, its JSON writer and its
 * key list in records.hpp.
 */
#include "host/core/services/records.hpp"

#include <type_traits>

#include "host/core/or_null.hpp"

namespace qv::host {

namespace {

// The stand-in reader: any object, unread.
template <class R>
records::Read<R> unread_object(const Json& value, std::string_view name) {
  // The type is checked before the record is built, so an array, text or null gets the same kind
  // of refusal as a wrong value for a strict record, with the given name in it.
  if (!value.is_object())
    return records::invalid_type(value, records::detail::record_expected(name));
  // Brace initialisation puts the JSON value into the record's first member, so R has to be a
  // plain struct that starts with one, as PlayerQuery does.
  return R{value};
}

}  // namespace

// Checked whole by the search's own reader, so every command taking a search
// refuses what the search would; the object travels on as sent.
records::Read<PlayerQuery> read_player_query(const Json& value, const RecordChecks& checks) {
  // An empty std::function tests false, and calling it would throw std::bad_function_call, so this
  // test has to come first. Without a check, even {} is accepted.
  if (!checks.player_query) return unread_object<PlayerQuery>(value, "PlayerQuery");
  // The check gives back std::monostate, so success carries no data: it says only that the object
  // may pass.
  records::Read<std::monostate> read = checks.player_query(value);
  // The two Read types differ in what they hold, so the refusal is taken out and moved into a new
  // result rather than returned as it is.
  if (!read) return std::move(read).error();
  // The record is built from the original value, not from anything the check produced, so the
  // search later has the object as it was sent and decodes it itself.
  return PlayerQuery{value};
}
// Every filter optional and null as absent, except availability, which
// must name a value when given; filters may be left out of the object but
// not out of the array form; sort, offset and limit required, none null.
records::Read<StaffQuery> read_staff_query(const Json& value) {
  using records::field;
  // With trailing, a key may be missing from the object and the array form may end before it. With
  // defaulted, used for filters further down, the array form still needs the value in its place.
  constexpr records::Presence trailing = records::Presence::trailing;
  // These three wrap a plain reader in read_optional, which is what lets null stand for an empty
  // filter. A reader used without the wrapper does not take null that way.
  const auto text = [](const Json& v) { return records::read_optional(v, records::read_text); };
  const auto u32 = [](const Json& v) { return records::read_optional(v, records::read_u32); };
  const auto i64 = [](const Json& v) { return records::read_optional(v, records::read_i64); };
  // Not wrapped in read_optional, because the member is a plain enum with no empty state. Leaving
  // the key out keeps Availability::all; sending null is refused.
  const auto availability = [](const Json& v) {
    return records::read_enum<staff::Availability>(v, staff::AVAILABILITY_NAMES);
  };
  using F = staff::StaffFilters;
  // Static, so it is built once, on the first call, and so the captureless lambda in the
  // StaffQuery spec can name it. As a plain local it would have to be captured, and it would be
  // gone by the second call while that spec lives on. The order of the fields is the order of the
  // array form, so a new filter belongs at the end.
  static const records::RecordSpec<F> filters{
      "StaffFilters",
      {
          field("text", &F::text, text, trailing),
          field("availability", &F::availability, availability, trailing),
          field("jobCode", &F::job_code, i64, trailing),
          field("role", &F::role, text, trailing),
          field("roleMin", &F::role_min, u32, trailing),
          field("ageMin", &F::age_min, u32, trailing),
          field("ageMax", &F::age_max, u32, trailing),
          field("caMin", &F::ca_min, u32, trailing),
          field("excludeClubUid", &F::exclude_club_uid, text, trailing),
          field("listId", &F::list_id, text, trailing),
          field("interestClubUid", &F::interest_club_uid, text, trailing),
          field("interestMin", &F::interest_min, text, trailing),
      }};
  using S = staff::StaffSort;
  // field and direction name no presence and are required. The array form ["name", "desc"] is
  // enough and leaves stars false. The field's text is not compared with any list here, while a
  // direction other than asc or desc is refused.
  static const records::RecordSpec<S> sort{
      "StaffSort",
      {
          field("field", &S::field, records::read_text),
          field("direction", &S::direction, query::read_direction),
          field("stars", &S::stars, records::read_flag, trailing),
      }};
  using Q = StaffQuery;
  // Has to follow filters and sort, which its lambdas use. An object such as {"sort": {"field":
  // "name", "direction": "asc"}, "offset": 0, "limit": 50} is complete: filters stays a default
  // StaffFilters, with every optional empty and availability at all.
  static const records::RecordSpec<Q> spec{
      "StaffQuery",
      {
          field(
              "filters", &Q::filters,
              [](const Json& v) { return records::read_record(v, filters); },
              records::Presence::defaulted),
          field("sort", &Q::sort, [](const Json& v) { return records::read_record(v, sort); }),
          field("offset", &Q::offset, records::read_u32),
          field("limit", &Q::limit, records::read_u32),
      }};
  return records::read_record(value, spec);
}
// offset and limit required; text and gender take null; the sort reads from
// its name or a one-key map of it.
records::Read<ClubQuery> read_club_query(const Json& value) {
  using records::field;
  using Q = ClubQuery;
  // Here optional stands for defaulted, not trailing as in the detail, similar, profile and
  // settings readers. Keys may be missing from the object, but the array form has to hold all
  // seven values.
  constexpr records::Presence optional = records::Presence::defaulted;
  const auto text = [](const Json& v) { return records::read_optional(v, records::read_text); };
  // Without read_optional around it, null is not taken as "no sort"; to get the default, the key
  // has to be left out.
  const auto sort = [](const Json& v) {
    return records::read_enum<clubs::ClubSort>(v, clubs::CLUB_SORT_NAMES);
  };
  // The two flags are read without read_optional as well, so among these fields only text and
  // gender accept null.
  static const records::RecordSpec<Q> spec{
      "ClubQuery",
      {
          field("text", &Q::text, text, optional),
          field("gender", &Q::gender, text, optional),
          field("sort", &Q::sort, sort, optional),
          field("ascending", &Q::ascending, records::read_flag, optional),
          field("financesOnly", &Q::finances_only, records::read_flag, optional),
          field("offset", &Q::offset, records::read_u32),
          field("limit", &Q::limit, records::read_u32),
      }};
  return records::read_record(value, spec);
}
// uid required and formation too in the array form (null for none); the
// rest keep their defaults when left out, also at the end of the array form.
// roles must be a list, its entries text or null.
records::Read<ClubDetailQuery> read_club_detail_query(const Json& value) {
  using records::field;
  using Q = ClubDetailQuery;
  // Applies to roles and what follows it; formation is given defaulted by name. So the array ["7"]
  // is too short, while ["7", null] is enough and leaves roles empty and the flags at their
  // defaults.
  constexpr records::Presence optional = records::Presence::trailing;
  const auto text = [](const Json& v) { return records::read_optional(v, records::read_text); };
  // Captures text by value because the static spec keeps this reader after the call has returned;
  // a reference to the local would dangle. Each entry goes through text, so null inside the list
  // becomes an empty optional and keeps its position.
  const auto roles = [text](const Json& v) { return records::read_list(v, text); };
  static const records::RecordSpec<Q> spec{
      "ClubDetailQuery",
      {
          field("uid", &Q::uid, records::read_text),
          field("formation", &Q::formation, text, records::Presence::defaulted),
          field("roles", &Q::roles, roles, optional),
          field("leaveOutInjured", &Q::leave_out_injured, records::read_flag, optional),
          field("atPotential", &Q::at_potential, records::read_flag, optional),
          field("tryPlayer", &Q::try_player, text, optional),
          field("light", &Q::light, records::read_flag, optional),
      }};
  return records::read_record(value, spec);
}
// uid required; formation text or null, left out of an object as none but
// held by the array form, which has exactly the two values. Keys the record
// does not know are passed over.
records::Read<SquadAnalysisQuery> read_squad_analysis_query(const Json& value) {
  using records::field;
  using Q = SquadAnalysisQuery;
  const auto text = [](const Json& v) { return records::read_optional(v, records::read_text); };
  // The closing true is what lets unknown keys pass. The specs that leave it out, such as those of
  // ProfileQuery and UiSettings, refuse them.
  static const records::RecordSpec<Q> spec{
      "SquadAnalysisQuery",
      {
          field("uid", &Q::uid, records::read_text),
          field("formation", &Q::formation, text, records::Presence::defaulted),
      },
      true};
  return records::read_record(value, spec);
}
// uid required, the rest optional (also at the end of the array form); the
// three flags refuse null, the two whole numbers refuse fractions.
records::Read<SimilarQuery> read_similar_query(const Json& value) {
  using records::field;
  using S = SimilarQuery;
  constexpr records::Presence optional = records::Presence::trailing;
  const auto text = [](const Json& v) { return records::read_optional(v, records::read_text); };
  // A double, unlike the whole numbers next to it: minStyle may be 72.5, while a maxAge of 21.5 is
  // refused.
  const auto number = [](const Json& v) { return records::read_optional(v, records::read_f64); };
  const auto whole = [](const Json& v) { return records::read_optional(v, records::read_i64); };
  // An absent minStyle or role stays empty in the record. The fallbacks noted on SimilarQuery,
  // such as 75 for the style, are not filled in here, so code using the record has to handle the
  // empty case.
  static const records::RecordSpec<S> spec{
      "SimilarQuery",
      {
          field("uid", &S::uid, records::read_text),
          field("role", &S::role, text, optional),
          field("minStyle", &S::min_style, number, optional),
          field("maxAge", &S::max_age, whole, optional),
          field("excludeSameClub", &S::exclude_same_club, records::read_flag, optional),
          field("atPotential", &S::at_potential, records::read_flag, optional),
          field("caWithin", &S::ca_within, whole, optional),
          field("caAtLeast", &S::ca_at_least, records::read_flag, optional),
      }};
  return records::read_record(value, spec);
}

namespace {

// The first assignment by key turns the empty value into an object. Empty optionals are written as
// null rather than left out, so the result has all seven keys even when the sender gave only
// offset and limit.
Json club_query_json(const ClubQuery& q) {
  Json out;
  out["text"] = or_null(q.text);
  out["gender"] = or_null(q.gender);
  // The enum's number is the index into the name table that read_club_query also reads with, so
  // the names have to stay in the order of the enumerators.
  out["sort"] = clubs::CLUB_SORT_NAMES[static_cast<size_t>(q.sort)];
  out["ascending"] = q.ascending;
  out["financesOnly"] = q.finances_only;
  out["offset"] = q.offset;
  out["limit"] = q.limit;
  return out;
}

// Gives the full form of the query, not a copy of what was sent: filters that were left out come
// back as null, availability as "all" and stars as false.
Json staff_query_json(const StaffQuery& q) {
  const staff::StaffFilters& f = q.filters;
  Json filters = Json::object();
  filters["text"] = or_null(f.text);
  // Indexes by the enumerator's number: unattached is 2 and gives AVAILABILITY_NAMES[2],
  // "unattached". Reordering the enum or the table alone would write the wrong name.
  filters["availability"] = staff::AVAILABILITY_NAMES[static_cast<size_t>(f.availability)];
  filters["jobCode"] = or_null(f.job_code);
  filters["role"] = or_null(f.role);
  filters["roleMin"] = or_null(f.role_min);
  filters["ageMin"] = or_null(f.age_min);
  filters["ageMax"] = or_null(f.age_max);
  filters["caMin"] = or_null(f.ca_min);
  filters["excludeClubUid"] = or_null(f.exclude_club_uid);
  filters["listId"] = or_null(f.list_id);
  filters["interestClubUid"] = or_null(f.interest_club_uid);
  filters["interestMin"] = or_null(f.interest_min);
  Json sort = Json::object();
  sort["field"] = q.sort.field;
  // The same lookup by number: asc is 0 and desc is 1, matching DIRECTION_NAMES.
  sort["direction"] = query::DIRECTION_NAMES[static_cast<size_t>(q.sort.direction)];
  sort["stars"] = q.sort.stars;
  Json out = Json::object();
  // filters and sort are complete by now and not used again, so they are moved in rather than
  // copied.
  out["filters"] = std::move(filters);
  out["sort"] = std::move(sort);
  out["offset"] = q.offset;
  out["limit"] = q.limit;
  return out;
}

Json club_detail_query_json(const ClubDetailQuery& q) {
  Json out;
  out["uid"] = q.uid;
  out["formation"] = or_null(q.formation);
  // Set before the loop so that an empty list is written as []. Without this line the loop would
  // add nothing and the key would be missing.
  out["roles"] = Json::array();
  // Empty entries are written as null instead of skipped, so each role keeps its index: a text,
  // none, a text comes back as three entries.
  for (const auto& role : q.roles) out["roles"].push_back(or_null(role));
  out["leaveOutInjured"] = q.leave_out_injured;
  out["atPotential"] = q.at_potential;
  out["tryPlayer"] = or_null(q.try_player);
  out["light"] = q.light;
  return out;
}

// Unknown keys that the reader passed over do not come back, since the record has no place for
// them.
Json squad_analysis_query_json(const SquadAnalysisQuery& q) {
  Json out;
  out["uid"] = q.uid;
  out["formation"] = or_null(q.formation);
  return out;
}

// Writes the record as decoded: a minStyle that was not sent comes back as null, not as the value
// the search would use for it.
Json similar_query_json(const SimilarQuery& q) {
  Json out;
  out["uid"] = q.uid;
  out["role"] = or_null(q.role);
  out["minStyle"] = or_null(q.min_style);
  out["maxAge"] = or_null(q.max_age);
  out["excludeSameClub"] = q.exclude_same_club;
  out["atPotential"] = q.at_potential;
  out["caWithin"] = or_null(q.ca_within);
  out["caAtLeast"] = q.ca_at_least;
  return out;
}

}  // namespace
// Every key optional; limit a non-negative whole number, maxAge a whole
// number (both refuse fractions), unknown keys refused.
records::Read<ProfileQuery> read_profile_query(const Json& value) {
  using records::field;
  using P = ProfileQuery;
  constexpr records::Presence optional = records::Presence::trailing;
  using records::read_optional;
  // limit is read unsigned and maxAge signed, so -1 is refused for limit but is a valid form for
  // maxAge.
  const auto optional_u64 = [](const Json& v) { return read_optional(v, records::read_u64); };
  const auto optional_i64 = [](const Json& v) { return read_optional(v, records::read_i64); };
  const auto optional_text = [](const Json& v) { return read_optional(v, records::read_text); };
  // Checks form, not range or meaning. A limit of 0 or 500 is stored as sent, with the bounds of 1
  // and 100 left to the code that uses it, and level may be any text. An empty object reads as a
  // query without conditions.
  static const records::RecordSpec<P> spec{
      "ProfileQuery",
      {
          field("limit", &P::limit, optional_u64, optional),
          field("maxAge", &P::max_age, optional_i64, optional),
          field("excludeSameClub", &P::exclude_same_club, records::read_flag, optional),
          field("level", &P::level, optional_text, optional),
      }};
  return records::read_record(value, spec);
}

namespace {

Json profile_query_json(const ProfileQuery& q) {
  Json out = Json::object();
  // Both branches are made Json explicitly, because a number and nullptr have no common type for
  // the conditional operator.
  out["limit"] = q.limit ? Json(*q.limit) : Json(nullptr);
  out["maxAge"] = q.max_age ? Json(*q.max_age) : Json(nullptr);
  out["excludeSameClub"] = q.exclude_same_club;
  out["level"] = q.level ? Json(*q.level) : Json(nullptr);
  return out;
}

}  // namespace
// Three keys required, the others defaulted (and optional at the end of the
// array form); every value of its own JSON type, unknown keys refused.
records::Read<UiSettings> read_ui_settings(const Json& value) {
  using records::field;
  using records::Presence;
  using records::read_flag;
  using records::read_text;
  using records::read_u32;
  using S = UiSettings;
  // Begins with appIcon. The three fields before it name no presence, so they are required in the
  // object and open the array form.
  constexpr Presence optional = Presence::trailing;
  const auto read_texts = [](const Json& v) { return records::read_list(v, read_text); };
  // No field here goes through read_optional, so null is refused throughout; a setting keeps its
  // default by being left out. Settings with a fixed vocabulary are read as plain text:
  // defaultSortDirection does not use read_direction, so a word other than asc or desc passes this
  // reader. New settings go at the end, with trailing presence, so that shorter arrays keep their
  // meaning.
  static const records::RecordSpec<S> spec{
      "UiSettings",
      {
          field("theme", &S::theme, read_text),
          field("wonderkidMaxAge", &S::wonderkid_max_age, read_u32),
          field("wonderkidMinPa", &S::wonderkid_min_pa, read_u32),
          field("appIcon", &S::app_icon, read_text, optional),
          field("snapshotsKept", &S::snapshots_kept, read_u32, optional),
          field("defaultGender", &S::default_gender, read_text, optional),
          field("wagePeriod", &S::wage_period, read_text, optional),
          field("defaultSortField", &S::default_sort_field, read_text, optional),
          field("defaultSortDirection", &S::default_sort_direction, read_text, optional),
          field("recruitForMyClub", &S::recruit_for_my_club, read_flag, optional),
          field("checkForUpdates", &S::check_for_updates, read_flag, optional),
          field("showWelcome", &S::show_welcome, read_flag, optional),
          field("whatsNewSeen", &S::whats_new_seen, read_text, optional),
          field("hiddenColumns", &S::hidden_columns, read_texts, optional),
          field("attributeColumns", &S::attribute_columns, read_texts, optional),
          field("statColumns", &S::stat_columns, read_texts, optional),
          field("currency", &S::currency, read_text, optional),
          field("hideAbility", &S::hide_ability, read_flag, optional),
          field("hideHidden", &S::hide_hidden, read_flag, optional),
          field("scoutingChosen", &S::scouting_chosen, read_flag, optional),
      }};
  return records::read_record(value, spec);
}

namespace {

// Lifts one reader's result into the common variant type, so that every case of the switch below
// can return the same type. R has to be one of the variant's alternatives.
template <class R>
records::Read<RecordValue> as_value(records::Read<R> read) {
  // A refusal is passed on unchanged, so the caller sees the same reason as from the reader
  // itself.
  if (!read) return std::move(read).error();
  return RecordValue(std::move(*read));
}

}  // namespace

// The checks reach only the PlayerQuery case; the other readers carry their whole specification
// themselves. There is no default label, so a compiler that warns about unhandled enumerators can
// point to a kind added without a case.
records::Read<RecordValue> read_record_argument(RecordKind kind, const Json& value,
                                                const RecordChecks& checks) {
  switch (kind) {
    case RecordKind::PlayerQuery:
      return as_value(read_player_query(value, checks));
    case RecordKind::StaffQuery:
      return as_value(read_staff_query(value));
    case RecordKind::ClubQuery:
      return as_value(read_club_query(value));
    case RecordKind::ClubDetailQuery:
      return as_value(read_club_detail_query(value));
    case RecordKind::SquadAnalysisQuery:
      return as_value(read_squad_analysis_query(value));
    case RecordKind::SimilarQuery:
      return as_value(read_similar_query(value));
    case RecordKind::ProfileQuery:
      return as_value(read_profile_query(value));
    case RecordKind::UiSettings:
      return as_value(read_ui_settings(value));
    case RecordKind::none:
      break;
  }
  // Reached for none, which has no reader. The caller gets an ordinary refusal, not an exception.
  return records::Refusal{"no record reader"};
}

// The visitor names Json as its return type because its branches would otherwise have to deduce
// the same type.
Json record_to_json(const RecordValue& record) {
  return std::visit(
      [](const auto& r) -> Json {
        // r is a const reference, so its type is decayed before it is compared. The tests are made
        // at compile time and the branches not taken are discarded, so r.json in the last one is
        // compiled only for PlayerQuery. A new alternative without a branch of its own fails to
        // compile there unless it has a json member.
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, UiSettings>)
          return catalog::to_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, SimilarQuery>)
          return similar_query_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ClubQuery>)
          return club_query_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ClubDetailQuery>)
          return club_detail_query_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, SquadAnalysisQuery>)
          return squad_analysis_query_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ProfileQuery>)
          return profile_query_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, StaffQuery>)
          return staff_query_json(r);
        else
          return r.json;
      },
      record);
}

// The names are literals, so the returned view stays valid for the whole run.
std::string_view record_name(RecordKind kind) {
  switch (kind) {
    case RecordKind::PlayerQuery:
      return "PlayerQuery";
    case RecordKind::StaffQuery:
      return "StaffQuery";
    case RecordKind::ClubQuery:
      return "ClubQuery";
    case RecordKind::ClubDetailQuery:
      return "ClubDetailQuery";
    case RecordKind::SquadAnalysisQuery:
      return "SquadAnalysisQuery";
    case RecordKind::SimilarQuery:
      return "SimilarQuery";
    case RecordKind::ProfileQuery:
      return "ProfileQuery";
    case RecordKind::UiSettings:
      return "UiSettings";
    case RecordKind::none:
      break;
  }
  // none gives an empty name, which a caller can test for.
  return "";
}

// A span, because the key arrays have different lengths and so different types. It points into
// constants and may be kept. Only top-level keys are listed: for StaffQuery these are filters,
// sort, offset and limit, not the keys within filters or sort.
std::span<const std::string_view> record_keys(RecordKind kind) {
  switch (kind) {
    case RecordKind::PlayerQuery:
      return PLAYER_QUERY_KEYS;
    case RecordKind::StaffQuery:
      return STAFF_QUERY_KEYS;
    case RecordKind::ClubQuery:
      return CLUB_QUERY_KEYS;
    case RecordKind::ClubDetailQuery:
      return CLUB_DETAIL_QUERY_KEYS;
    case RecordKind::SquadAnalysisQuery:
      return SQUAD_ANALYSIS_QUERY_KEYS;
    case RecordKind::SimilarQuery:
      return SIMILAR_QUERY_KEYS;
    case RecordKind::ProfileQuery:
      return PROFILE_QUERY_KEYS;
    case RecordKind::UiSettings:
      return UI_SETTINGS_KEYS;
    case RecordKind::none:
      break;
  }
  // none gives an empty span, so a loop over the keys simply does nothing.
  return {};
}

}  // namespace qv::host
