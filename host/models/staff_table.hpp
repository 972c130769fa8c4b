// The 41 staff roles in their fixed order, the labels of ten job codes and
// the 22 staff attribute names. The role order is the order of the staff_roles
// reply and breaks ties between equal fits; the order inside each weight list
// fixes the default weights, the terms of the score SQL and the summation.
// Ids and labels stand as they are: role 23 is youth_coach with the label
// "Under 18s coach", since stored weight overrides and the page name roles by
// id. Generated data: change it as a table, not row by row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::host::staff {

// The keys of staff.attributes_json and the only names a staff weight uses.
inline constexpr std::array<std::string_view, 22> STAFF_ATTRIBUTES = {"attacking",
                                                                      "defending",
                                                                      "fitness",
                                                                      "goalkeeping",
                                                                      "possession",
                                                                      "tactical",
                                                                      "technical",
                                                                      "set_pieces",
                                                                      "working_with_youngsters",
                                                                      "adaptability",
                                                                      "determination",
                                                                      "authority",
                                                                      "people_management",
                                                                      "motivating",
                                                                      "judging_player_ability",
                                                                      "judging_player_potential",
                                                                      "judging_staff_ability",
                                                                      "negotiating",
                                                                      "tactical_knowledge",
                                                                      "physiotherapy",
                                                                      "sports_science",
                                                                      "data_analysis"};

// One term of a role's score. A weight counts relative to the sum of its list: 4 in a list that
// sums to 8 decides half of the score, while 4 in a list that sums to 11 decides a little over a
// third.
struct StaffWeight {
  // Becomes the JSON path '$.name' in the score SQL, so it must match the key in attributes_json
  // exactly, case included.
  std::string_view attribute;
  // An attribute that does not count is left out instead of being listed with 0. Checked user
  // lists take the same form, since validate drops their zeros.
  unsigned weight;  // 1 to 5
};

// The score of a role is 5 times the weighted mean of its attributes, rounded. Attributes of 20
// throughout give 100 and attributes of 1 throughout give 5, whatever the weights are. An
// attribute missing from the row counts as 1.
struct StaffRole {
  // Matched exactly by by_id, so "Manager" and "manager " find nothing. It is also the key under
  // which a weight override is stored.
  std::string_view id;
  std::string_view label;
  std::string_view category;  // "Coaching", "Scouting" or "Medical"
  // A view that owns nothing. It points at the arrays in table, which live as long as the program;
  // a role built over a temporary list would be left dangling.
  std::span<const StaffWeight> weights;
};

// The label a job code stands for where a row has no job text of its own.
struct JobLabel {
  // Compared with the row's job_code in the CASE expression of the job SQL.
  int64_t code;
  std::string_view label;
};

// The entries become the WHEN branches of the job SQL in this order. The codes are unsorted, so a
// binary search would not work, and if a code stood here twice the first branch would win. A row's
// own job text comes before these labels, and an unlisted code such as 99 reads "Job code 99".
inline constexpr std::array<JobLabel, 10> JOB_LABELS = {{
    {58, "Performance Analyst"},
    {44, "Chief Scout"},
    {62, "Head Performance Analyst"},
    {86, "Loan Manager"},
    {22, "Set Piece Coach"},
    {46, "Doctor"},
    {70, "Club President (likely)"},
    {24, "General Manager (likely)"},
    {26, "Fitness Coach"},
    {66, "Owner (likely)"},
}};

// clang-format off
namespace table {
// The sum is 10, so one point of a weight 2 attribute moves the score by 5 * 2 / 10 = 1. With
// every attribute at 10 the score is 50; raising tactical_knowledge to 20 makes it 5 * 120 / 10 =
// 60.
inline constexpr StaffWeight W1[] = {{"tactical_knowledge", 2}, {"people_management", 2}, {"motivating", 2}, {"tactical", 1}, {"judging_player_ability", 1}, {"authority", 1}, {"determination", 1}};
// Keeps the sum of 10 of the manager's list: determination is gone and its point went to
// tactical_knowledge.
inline constexpr StaffWeight W2[] = {{"tactical_knowledge", 3}, {"people_management", 2}, {"motivating", 2}, {"tactical", 1}, {"judging_player_ability", 1}, {"authority", 1}};
inline constexpr StaffWeight W3[] = {{"working_with_youngsters", 3}, {"judging_player_potential", 3}, {"judging_player_ability", 1}, {"people_management", 1}, {"authority", 1}};
// The largest sum, 12, and the upper bound that the table test accepts. A point of a weight 2
// attribute is worth 10 / 12, about 0.83, of the score.
inline constexpr StaffWeight W4[] = {{"attacking", 2}, {"defending", 2}, {"technical", 2}, {"tactical", 2}, {"possession", 1}, {"fitness", 1}, {"determination", 1}, {"motivating", 1}};
// Mirrors the defending list below with the same sum of 11, but its second weight goes to
// technical where the other's goes to tactical.
inline constexpr StaffWeight W5[] = {{"attacking", 4}, {"technical", 2}, {"tactical", 1}, {"possession", 1}, {"determination", 1}, {"authority", 1}, {"motivating", 1}};
inline constexpr StaffWeight W6[] = {{"defending", 4}, {"tactical", 2}, {"technical", 1}, {"possession", 1}, {"determination", 1}, {"authority", 1}, {"motivating", 1}};
inline constexpr StaffWeight W7[] = {{"technical", 4}, {"attacking", 1}, {"possession", 1}, {"determination", 1}, {"motivating", 1}};
// tactical and tactical_knowledge are two separate attributes, and both count here.
inline constexpr StaffWeight W8[] = {{"tactical", 4}, {"tactical_knowledge", 2}, {"defending", 1}, {"attacking", 1}};
inline constexpr StaffWeight W9[] = {{"possession", 4}, {"motivating", 2}, {"people_management", 1}, {"determination", 1}};
// Goalkeeping holds 5 of 8 in this list and in both youth versions, W18 and W24. With goalkeeping
// at 20 and the rest at 10 the score is 5 * 130 / 8 = 81.25, rounded to 81.
inline constexpr StaffWeight W10[] = {{"goalkeeping", 5}, {"determination", 1}, {"authority", 1}, {"motivating", 1}};
// Has the shape of the goalkeeping list with fitness in the lead, and so do its youth versions W19
// and W25.
inline constexpr StaffWeight W11[] = {{"fitness", 5}, {"determination", 1}, {"authority", 1}, {"motivating", 1}};
inline constexpr StaffWeight W12[] = {{"set_pieces", 5}, {"tactical", 1}, {"technical", 1}};
inline constexpr StaffWeight W13[] = {{"data_analysis", 4}, {"tactical_knowledge", 2}, {"people_management", 1}, {"authority", 1}};
// The smallest sum, 6, shared with W35. With data_analysis at 15 and tactical_knowledge at 12 the
// score is 5 * (60 + 24) / 6 = 70.
inline constexpr StaffWeight W14[] = {{"data_analysis", 4}, {"tactical_knowledge", 2}};
inline constexpr StaffWeight W15[] = {{"tactical_knowledge", 2}, {"working_with_youngsters", 2}, {"people_management", 2}, {"motivating", 2}, {"tactical", 1}, {"judging_player_potential", 1}, {"authority", 1}};
inline constexpr StaffWeight W16[] = {{"tactical_knowledge", 2}, {"working_with_youngsters", 2}, {"people_management", 2}, {"motivating", 1}, {"judging_player_ability", 1}, {"judging_player_potential", 1}};
// Six attributes of weight 1 together outweigh working_with_youngsters, 6 to 3, so a broad coach
// can beat a specialist with youngsters.
inline constexpr StaffWeight W17[] = {{"working_with_youngsters", 3}, {"attacking", 1}, {"defending", 1}, {"technical", 1}, {"tactical", 1}, {"possession", 1}, {"determination", 1}};
inline constexpr StaffWeight W18[] = {{"goalkeeping", 5}, {"working_with_youngsters", 1}, {"determination", 1}, {"motivating", 1}};
inline constexpr StaffWeight W19[] = {{"fitness", 5}, {"working_with_youngsters", 1}, {"determination", 1}, {"motivating", 1}};
inline constexpr StaffWeight W20[] = {{"data_analysis", 4}, {"tactical_knowledge", 2}, {"working_with_youngsters", 1}};
inline constexpr StaffWeight W21[] = {{"working_with_youngsters", 3}, {"tactical_knowledge", 2}, {"motivating", 2}, {"people_management", 1}, {"judging_player_potential", 1}, {"authority", 1}};
inline constexpr StaffWeight W22[] = {{"working_with_youngsters", 3}, {"tactical_knowledge", 2}, {"judging_player_potential", 2}, {"people_management", 1}, {"motivating", 1}};
// Belongs to youth_coach, the one under 18s role whose id does not start with u18.
inline constexpr StaffWeight W23[] = {{"working_with_youngsters", 4}, {"technical", 1}, {"possession", 1}, {"attacking", 1}, {"defending", 1}, {"determination", 1}};
inline constexpr StaffWeight W24[] = {{"goalkeeping", 5}, {"working_with_youngsters", 2}, {"determination", 1}};
inline constexpr StaffWeight W25[] = {{"fitness", 5}, {"working_with_youngsters", 2}, {"determination", 1}};
// Swaps the two smaller weights of the under 21s list W20: working with youngsters now counts 2
// and tactical knowledge 1.
inline constexpr StaffWeight W26[] = {{"data_analysis", 4}, {"working_with_youngsters", 2}, {"tactical_knowledge", 1}};
inline constexpr StaffWeight W27[] = {{"negotiating", 3}, {"judging_staff_ability", 2}, {"judging_player_ability", 2}, {"judging_player_potential", 2}, {"tactical_knowledge", 1}};
// Has the same weights as W27 apart from the last term, where people_management replaces
// tactical_knowledge. The two scores therefore differ by half the gap between those attributes
// before rounding: 16 against 10 makes 3 points. The order of the middle terms differs too, and it
// shows in the SQL text.
inline constexpr StaffWeight W28[] = {{"negotiating", 3}, {"judging_player_ability", 2}, {"judging_player_potential", 2}, {"judging_staff_ability", 2}, {"people_management", 1}};
inline constexpr StaffWeight W29[] = {{"judging_staff_ability", 4}, {"negotiating", 2}, {"people_management", 1}, {"working_with_youngsters", 1}, {"judging_player_potential", 1}};
inline constexpr StaffWeight W30[] = {{"judging_player_ability", 4}, {"judging_player_potential", 4}, {"people_management", 1}, {"authority", 1}, {"tactical_knowledge", 1}};
// The one default list that uses adaptability; with the defaults, changing that attribute moves no
// other role's score.
inline constexpr StaffWeight W31[] = {{"judging_player_ability", 4}, {"judging_player_potential", 4}, {"tactical_knowledge", 1}, {"adaptability", 1}};
inline constexpr StaffWeight W32[] = {{"data_analysis", 4}, {"judging_player_ability", 2}, {"judging_player_potential", 2}};
inline constexpr StaffWeight W33[] = {{"negotiating", 3}, {"judging_player_potential", 2}, {"working_with_youngsters", 2}, {"people_management", 1}};
inline constexpr StaffWeight W34[] = {{"physiotherapy", 5}, {"sports_science", 1}, {"people_management", 1}, {"authority", 1}};
// The other list with a sum of 6. Physiotherapy decides five sixths of the score, so one point of
// it is worth 25 / 6, a little over 4.
inline constexpr StaffWeight W35[] = {{"physiotherapy", 5}, {"sports_science", 1}};
inline constexpr StaffWeight W36[] = {{"sports_science", 5}, {"physiotherapy", 1}, {"people_management", 1}, {"authority", 1}};
inline constexpr StaffWeight W37[] = {{"sports_science", 5}, {"physiotherapy", 1}, {"fitness", 1}};
inline constexpr StaffWeight W38[] = {{"physiotherapy", 5}, {"sports_science", 1}, {"working_with_youngsters", 1}};
inline constexpr StaffWeight W39[] = {{"sports_science", 5}, {"physiotherapy", 1}, {"working_with_youngsters", 1}};
// Compared with the under 21s list W38, working_with_youngsters rises from 1 to 2. A physio with
// physiotherapy 14, sports_science 17 and working_with_youngsters 8 gets 5 * 95 / 7, rounded to
// 68, there and 5 * 103 / 8, rounded to 64, here.
inline constexpr StaffWeight W40[] = {{"physiotherapy", 5}, {"working_with_youngsters", 2}, {"sports_science", 1}};
inline constexpr StaffWeight W41[] = {{"sports_science", 5}, {"working_with_youngsters", 2}, {"physiotherapy", 1}};
}  // namespace table

// Row n uses list Wn, so moving a row means keeping that pair together. Tests address rows by
// position, such as index 22 for youth_coach, and an insertion shifts them. The size is written
// out: one row too many does not compile, but one too few leaves a last role with an empty id and
// no weights, which does.
inline constexpr std::array<StaffRole, 41> STAFF_ROLES = {{
    {"manager", "Manager", "Coaching", table::W1},
    {"assistant_manager", "Assistant manager", "Coaching", table::W2},
    {"head_of_youth", "Head of youth development", "Coaching", table::W3},
    {"coach", "Coach", "Coaching", table::W4},
    {"attacking_coach", "Attacking coach", "Coaching", table::W5},
    {"defending_coach", "Defending coach", "Coaching", table::W6},
    {"technical_coach", "Technical coach", "Coaching", table::W7},
    {"tactical_coach", "Tactical coach", "Coaching", table::W8},
    {"possession_coach", "Possession coach", "Coaching", table::W9},
    {"goalkeeping_coach", "Goalkeeping coach", "Coaching", table::W10},
    {"fitness_coach", "Fitness coach", "Coaching", table::W11},
    {"set_piece_coach", "Set piece coach", "Coaching", table::W12},
    {"head_performance_analyst", "Head performance analyst", "Coaching", table::W13},
    {"performance_analyst", "Performance analyst", "Coaching", table::W14},
    {"u21_head_coach", "Under 21s head coach", "Coaching", table::W15},
    {"u21_assistant_coach", "Under 21s assistant coach", "Coaching", table::W16},
    {"u21_coach", "Under 21s coach", "Coaching", table::W17},
    {"u21_goalkeeping_coach", "Under 21s goalkeeping coach", "Coaching", table::W18},
    {"u21_fitness_coach", "Under 21s fitness coach", "Coaching", table::W19},
    {"u21_performance_analyst", "Under 21s performance analyst", "Coaching", table::W20},
    {"u18_head_coach", "Under 18s head coach", "Coaching", table::W21},
    {"u18_assistant_coach", "Under 18s assistant coach", "Coaching", table::W22},
    {"youth_coach", "Under 18s coach", "Coaching", table::W23},
    {"u18_goalkeeping_coach", "Under 18s goalkeeping coach", "Coaching", table::W24},
    {"u18_fitness_coach", "Under 18s fitness coach", "Coaching", table::W25},
    {"u18_performance_analyst", "Under 18s performance analyst", "Coaching", table::W26},
    {"director_of_football", "Director of football", "Scouting", table::W27},
    {"general_manager", "General manager", "Scouting", table::W28},
    {"technical_director", "Technical director", "Scouting", table::W29},
    {"chief_scout", "Chief scout", "Scouting", table::W30},
    {"scout", "Scout", "Scouting", table::W31},
    {"recruitment_analyst", "Recruitment analyst", "Scouting", table::W32},
    {"loan_manager", "Loan manager", "Scouting", table::W33},
    {"head_physio", "Head physio", "Medical", table::W34},
    {"physio", "Physio", "Medical", table::W35},
    {"head_of_sports_science", "Head of sports science", "Medical", table::W36},
    {"sports_scientist", "Sports scientist", "Medical", table::W37},
    {"u21_physio", "Under 21s physio", "Medical", table::W38},
    {"u21_sports_scientist", "Under 21s sports scientist", "Medical", table::W39},
    {"u18_physio", "Under 18s physio", "Medical", table::W40},
    {"u18_sports_scientist", "Under 18s sports scientist", "Medical", table::W41},
}};
// clang-format on

}  // namespace qv::host::staff
