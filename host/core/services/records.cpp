#include "host/core/services/records.hpp"

#include <type_traits>

#include "host/core/or_null.hpp"

namespace qv::host {

namespace {

// The stand-in reader: any object, unread.
template <class R>
records::Read<R> unread_object(const Json& value, std::string_view name) {
  if (!value.is_object())
    return records::invalid_type(value, records::detail::record_expected(name));
  return R{value};
}

}  // namespace

// Checked whole by the search's own reader, so every command taking a search
// refuses what the search would; the object travels on as sent.
records::Read<PlayerQuery> read_player_query(const Json& value, const RecordChecks& checks) {
  if (!checks.player_query) return unread_object<PlayerQuery>(value, "PlayerQuery");
  records::Read<std::monostate> read = checks.player_query(value);
  if (!read) return std::move(read).error();
  return PlayerQuery{value};
}
records::Read<StaffQuery> read_staff_query(const Json& value) {
  return unread_object<StaffQuery>(value, "StaffQuery");
}
// offset and limit required; text and gender take null; the sort reads from
// its name or a one-key map of it.
records::Read<ClubQuery> read_club_query(const Json& value) {
  using records::field;
  using Q = ClubQuery;
  constexpr records::Presence optional = records::Presence::defaulted;
  const auto text = [](const Json& v) { return records::read_optional(v, records::read_text); };
  const auto sort = [](const Json& v) {
    return records::read_enum<clubs::ClubSort>(v, clubs::CLUB_SORT_NAMES);
  };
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
records::Read<ClubDetailQuery> read_club_detail_query(const Json& value) {
  return unread_object<ClubDetailQuery>(value, "ClubDetailQuery");
}
records::Read<SquadAnalysisQuery> read_squad_analysis_query(const Json& value) {
  return unread_object<SquadAnalysisQuery>(value, "SquadAnalysisQuery");
}
// uid required, the rest optional (also at the end of the array form); the
// three flags refuse null, the two whole numbers refuse fractions.
records::Read<SimilarQuery> read_similar_query(const Json& value) {
  using records::field;
  using S = SimilarQuery;
  constexpr records::Presence optional = records::Presence::trailing;
  const auto text = [](const Json& v) { return records::read_optional(v, records::read_text); };
  const auto number = [](const Json& v) { return records::read_optional(v, records::read_f64); };
  const auto whole = [](const Json& v) { return records::read_optional(v, records::read_i64); };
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

Json club_query_json(const ClubQuery& q) {
  Json out;
  out["text"] = or_null(q.text);
  out["gender"] = or_null(q.gender);
  out["sort"] = clubs::CLUB_SORT_NAMES[static_cast<size_t>(q.sort)];
  out["ascending"] = q.ascending;
  out["financesOnly"] = q.finances_only;
  out["offset"] = q.offset;
  out["limit"] = q.limit;
  return out;
}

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
  const auto optional_u64 = [](const Json& v) { return read_optional(v, records::read_u64); };
  const auto optional_i64 = [](const Json& v) { return read_optional(v, records::read_i64); };
  const auto optional_text = [](const Json& v) { return read_optional(v, records::read_text); };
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
  constexpr Presence optional = Presence::trailing;
  const auto read_texts = [](const Json& v) { return records::read_list(v, read_text); };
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

template <class R>
records::Read<RecordValue> as_value(records::Read<R> read) {
  if (!read) return std::move(read).error();
  return RecordValue(std::move(*read));
}

}  // namespace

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
  return records::Refusal{"no record reader"};
}

Json record_to_json(const RecordValue& record) {
  return std::visit(
      [](const auto& r) -> Json {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, UiSettings>)
          return catalog::to_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, SimilarQuery>)
          return similar_query_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ClubQuery>)
          return club_query_json(r);
        else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ProfileQuery>)
          return profile_query_json(r);
        else
          return r.json;
      },
      record);
}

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
  return "";
}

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
  return {};
}

}  // namespace qv::host
