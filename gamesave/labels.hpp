// The labels the package attaches to the coded values it decodes from raw
// bytes: staff jobs, corporate facilities and tactic mentalities. Writers of
// saves (the world generator) use the same tables, so both sides agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gamesave {

// A label's position is its code, so 7 is CHIEF_SCOUT; inserting or reordering entries would
// change what the later codes mean for readers and writers alike.
inline constexpr std::array<std::string_view, 18> JOB_LABELS = {"UNKNOWN",
                                                                "MANAGER",
                                                                "ASSISTANT_MANAGER",
                                                                "COACH",
                                                                "FITNESS_COACH",
                                                                "GOALKEEPING_COACH",
                                                                "SCOUT",
                                                                "CHIEF_SCOUT",
                                                                "PHYSIO",
                                                                "SPORTS_SCIENTIST",
                                                                "PERFORMANCE_ANALYST",
                                                                "DIRECTOR_OF_FOOTBALL",
                                                                "HEAD_OF_YOUTH_DEVELOPMENT",
                                                                "TECHNICAL_DIRECTOR",
                                                                "LOAN_MANAGER",
                                                                "DATA_ANALYST",
                                                                "RECRUITMENT_ANALYST",
                                                                "CHAIRMAN"};
// The empty slot 0 only keeps BASIC at code 1. The array size must match the list: a missing label
// would leave an empty view at the end, returned as if it were a real label.
inline constexpr std::array<std::string_view, 7> FACILITY_LABELS = {
    "", "BASIC", "ADEQUATE", "GOOD", "EXCELLENT", "SUPERB", "STATE_OF_THE_ART"};
inline constexpr std::array<std::string_view, 8> MENTALITY_LABELS = {
    "",         "VERY_DEFENSIVE", "DEFENSIVE", "CAUTIOUS",
    "BALANCED", "POSITIVE",       "ATTACKING", "VERY_ATTACKING"};

namespace labels_detail {
// N comes from the table passed in, so the accepted range grows with the table. The views returned
// point at string literals and stay valid for the whole run.
template <size_t N>
constexpr std::optional<std::string_view> label_from(const std::array<std::string_view, N>& labels,
                                                     int64_t code) {
  // The range is tested on the signed value before the cast, since -1 as a size_t would be a huge
  // index. N is cast to signed so that a negative code is not converted to unsigned.
  if (code < 1 || code >= static_cast<int64_t>(N)) return std::nullopt;
  return labels[static_cast<size_t>(code)];
}
}  // namespace labels_detail

// Codes 1..17; none for anything else.
constexpr std::optional<std::string_view> job_label(int64_t code) {
  // Code 0 gives no label here, not "UNKNOWN", so callers must handle the empty result themselves.
  return labels_detail::label_from(JOB_LABELS, code);
}
// Codes 1..6; 255 (unset) and anything else have none.
constexpr std::optional<std::string_view> facilities_label(int64_t code) {
  return labels_detail::label_from(FACILITY_LABELS, code);
}
// Codes 1..7.
constexpr std::optional<std::string_view> mentality_label(int64_t code) {
  // With eight slots, 7 gives VERY_ATTACKING and 8 gives nothing.
  return labels_detail::label_from(MENTALITY_LABELS, code);
}

}  // namespace gamesave
