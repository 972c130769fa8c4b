/*
 * Turns the JSON argument of a command into a typed record, and a record back into JSON. A
 * RecordKind picks the reader, the display name or the key list, while std::visit picks the
 * alternative on the way back. The readers share one template that checks only that the value is
 * an object, and as_value wraps their differing results in the common variant. Nothing here keeps
 * state between calls.
 */
#include "host/shell/services/records.hpp"

namespace qv::host {

namespace {

// The stand-in reader: any object, unread.
template <class R>
records::Read<R> unread_object(const Json& value, std::string_view name) {
  // An array, string, number or null ends here as a type error that carries the expected record
  // name. An object passes whatever its fields are, so {} and an object with unknown keys both
  // succeed.
  if (!value.is_object()) return records::invalid_type(value, records::detail::record_expected(name));
  return R{value};
}

}  // namespace

records::Read<PlayerQuery> read_player_query(const Json& value) {
  return unread_object<PlayerQuery>(value, "PlayerQuery");
}
records::Read<StaffQuery> read_staff_query(const Json& value) {
  return unread_object<StaffQuery>(value, "StaffQuery");
}
records::Read<ClubQuery> read_club_query(const Json& value) {
  return unread_object<ClubQuery>(value, "ClubQuery");
}
records::Read<ClubDetailQuery> read_club_detail_query(const Json& value) {
  return unread_object<ClubDetailQuery>(value, "ClubDetailQuery");
}
records::Read<SquadAnalysisQuery> read_squad_analysis_query(const Json& value) {
  return unread_object<SquadAnalysisQuery>(value, "SquadAnalysisQuery");
}
records::Read<SimilarQuery> read_similar_query(const Json& value) {
  return unread_object<SimilarQuery>(value, "SimilarQuery");
}
records::Read<ProfileQuery> read_profile_query(const Json& value) {
  return unread_object<ProfileQuery>(value, "ProfileQuery");
}
records::Read<UiSettings> read_ui_settings(const Json& value) {
  return unread_object<UiSettings>(value, "UiSettings");
}

namespace {

// Lifts a typed result into the variant without losing the outcome: an error is passed on as it
// is, and a record is moved in as its own alternative.
template <class R>
records::Read<RecordValue> as_value(records::Read<R> read) {
  if (!read) return std::move(read).error();
  return RecordValue(std::move(*read));
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind that lacks a case.
records::Read<RecordValue> read_record_argument(RecordKind kind, const Json& value) {
  switch (kind) {
    case RecordKind::PlayerQuery:
      return as_value(read_player_query(value));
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
  // Reached for none, and for a value outside the enumerators; the text becomes the error of the
  // result.
  return std::string("no record reader");
}

// The generic lambda needs a json member in every alternative of the variant, and the reply is a
// copy of it.
Json record_to_json(const RecordValue& record) {
  return std::visit([](const auto& r) -> Json { return r.json; }, record);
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
  // A kind without a record gives an empty name rather than an error, so callers must allow for
  // it.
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
  // The empty span plays the same part for keys: a loop over it simply does nothing.
  return {};
}

}  // namespace qv::host
