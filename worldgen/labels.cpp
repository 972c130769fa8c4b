/*
 * Pairs raw codes with text labels for the world's records. The per-field functions look a code
 * up, either in a table here or through the package's own label functions, and hand the result to
 * coded(), which stores the raw number and attaches a label only when the text is not empty. A
 * code without a name therefore keeps its number and goes without a label.
 */
#include "worldgen/labels.hpp"

#include <array>
#include <string>

#include "gamesave/labels.hpp"
#include "worldgen/world.hpp"

namespace gamesave::worldgen {
namespace {

template <size_t N>
std::string_view label_at(const std::array<std::string_view, N>& labels, int64_t code) {
  // Codes outside the table, such as 5 for the five contract kinds, give an empty view instead of
  // reading past the end.
  if (code < 0 || code >= static_cast<int64_t>(N)) return {};
  return labels[static_cast<size_t>(code)];
}

constexpr std::array<std::string_view, 2> GENDERS = {"MALE", "FEMALE"};
constexpr std::array<std::string_view, 2> VALUE_STATES = {"OK", "UNKNOWN"};
constexpr std::array<std::string_view, 5> CONTRACT_KINDS = {"PART_TIME", "FULL_TIME", "AMATEUR",
                                                            "YOUTH", "NON_CONTRACT"};
// The position is the code, so the order matters: "YOUTH" is 5 here and 3 among the contract
// kinds.
constexpr std::array<std::string_view, 7> SQUAD_STATUSES = {
    "KEY_PLAYER", "FIRST_TEAM", "ROTATION", "BACKUP", "HOT_PROSPECT", "YOUTH", "NOT_NEEDED"};
constexpr std::array<std::string_view, 2> END_SOURCES = {"CONTRACT", "PLAYER_RECORD"};

}  // namespace

Coded coded(int64_t raw, std::string_view label) {
  Coded c;
  c.raw = raw;
  if (!label.empty()) c.label = Label{std::string(label), raw};
  return c;
}

Coded staff_job(int code) {
  return coded(code, job_label(code).value_or(""));
}
Coded corporate_facilities(int code) {
  return coded(code, facilities_label(code).value_or(""));
}
Coded mentality(int code) {
  return coded(code, mentality_label(code).value_or(""));
}
Coded club_gender(int raw) {
  return coded(raw, label_at(GENDERS, raw));
}
Coded value_state(int raw) {
  return coded(raw, label_at(VALUE_STATES, raw));
}
Coded contract_kind(int raw) {
  return coded(raw, label_at(CONTRACT_KINDS, raw));
}
Coded squad_status(int raw) {
  return coded(raw, label_at(SQUAD_STATUSES, raw));
}
Coded end_source(int raw) {
  return coded(raw, label_at(END_SOURCES, raw));
}
// Clause codes carry no label: the importer names them by code.
Coded clause_kind(int code) {
  return coded(code, {});
}

std::string_view staff_job_label(int code) {
  return job_label(code).value_or("");
}

}  // namespace gamesave::worldgen
