// The 79 player roles in their fixed order: the order breaks ties between
// equal fits and orders the role catalogue and the squad benchmarks, and the
// order inside each attribute list fixes the order of the default weights,
// of the terms of the score SQL and of the summation. Three ids are spelt
// "Atacking" and stay so: stored weight overrides and the page name roles
// by id. Generated data: change it as a table, not row by row.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace qv::host::roles {

// Holds the whole role catalogue as compile-time constants, so nothing is loaded or built at run
// time. Each role takes three small arrays in the table namespace (positions, key attributes,
// preferable attributes) that share one number, and one row of ROLES that ties them to its id,
// display name, phase and group. The rows only point into those arrays and into string literals,
// which live as long as the program. A role has one phase: a job done both with and without the
// ball takes two rows with different ids, such as Winger and OPWinger.
enum class Phase { inPossession, outOfPossession };

// An aggregate filled by position, so the order of the fields is part of the table's format:
// swapping key and preferable here would still compile and would exchange the two weights in every
// row. It owns nothing; a copy is a handful of pointers and sizes that stay valid because what
// they point to is static.
struct Role {
  // Unique in the table, unlike the display name, so this is the field to look a role up by. Ids
  // of the out-of-possession rows start with "OP", but the phase is stored in its own field and
  // need not be read from the spelling.
  std::string_view id;
  // Not a key: "Goalkeeper", "Winger" and several others each name two rows, one per phase, so a
  // lone display name is ambiguous. It can also differ from the id in more than spacing: Libero
  // shows as "Advanced Centre-Back" and Trequartista as "Free Role".
  std::string_view role;  // display name
  Phase phase;
  // A heading for display and grouping, not a position test. WingBack is under "Full-back"
  // although it also covers wbl and wbr, and AdvancedPlaymaker is under "Central midfield"
  // although it also covers amc; use positions to decide where a role can be played.
  std::string_view group;
  // One to four position codes. Both sides of the pitch share one row, so dl and dr are judged by
  // the same attributes, and a role with several codes must be matched against each of them, not
  // only the first.
  std::span<const std::string_view> positions;
  // Order matters even though all names here weigh the same: floating-point sums can change in the
  // last digit when their terms are reordered, and that is enough to make or break a tie between
  // two roles.
  std::span<const std::string_view> key;         // weight 3
  // Shares no name with key in any row, so an attribute has exactly one default weight in a role.
  // Moving a name between the lists means deleting it from the other one, or it would be listed
  // with both 3 and 2.
  std::span<const std::string_view> preferable;  // weight 2
};

// clang-format off
namespace table {
using L = std::string_view;
// P, K and F with number n fill positions, key and preferable of the nth row of ROLES, counted
// from one, so these three belong to ROLES[0]. The number is only a naming rule: the compiler does
// not notice a row that takes K8 where K13 was meant, so check all three when a row is added or
// moved.
inline constexpr L P1[] = {"gk"};
// Names are plain strings that have to match the keys of the attribute maps exactly. A misspelt
// one still compiles, but a lookup by it finds nothing, and the style comparison gives no result
// when an attribute of its list is missing from either map.
inline constexpr L K1[] = {"aerial_reach", "command_of_area", "communication", "handling", "kicking", "reflexes", "concentration", "positioning", "agility"};
// The default weights of a role add up to three per key name and two per preferable name. Here
// that is 9 x 3 + 7 x 2 = 41, so one key attribute carries 3/41 of the total and one preferable
// attribute 2/41.
inline constexpr L F1[] = {"eccentricity", "one_on_ones", "passing", "throwing", "anticipation", "composure", "decisions"};
inline constexpr L P2[] = {"gk"};
// The first role's key list without kicking, which drops to the preferable list here and is absent
// from the next four goalkeeper roles. These eight names are also the key list of roles 3, 4 and
// 5, so those roles differ only in what is preferable.
inline constexpr L K2[] = {"aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"};
inline constexpr L F2[] = {"kicking", "one_on_ones", "throwing", "anticipation", "decisions"};
inline constexpr L P3[] = {"gk"};
inline constexpr L K3[] = {"aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"};
inline constexpr L F3[] = {"one_on_ones", "anticipation", "decisions"};
inline constexpr L P4[] = {"gk"};
inline constexpr L K4[] = {"aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"};
// One name more than the lists of roles 3 and 5: rushing_out at weight 2. That single term is all
// that separates this role's default profile from theirs.
inline constexpr L F4[] = {"one_on_ones", "rushing_out", "anticipation", "decisions"};
inline constexpr L P5[] = {"gk"};
// Together with the preferable list below, identical to role 3. NoNonsenseGoalkeeper and
// OPLineKeeper therefore have the same default weights and come out level for any goalkeeper; the
// row order puts the in-possession one first. Only a weight override, stored by id, can part them.
inline constexpr L K5[] = {"aerial_reach", "command_of_area", "communication", "handling", "reflexes", "concentration", "positioning", "agility"};
inline constexpr L F5[] = {"one_on_ones", "anticipation", "decisions"};
inline constexpr L P6[] = {"gk"};
// The one goalkeeper role that turns the balance round: one_on_ones, rushing_out, anticipation and
// decisions are key, while concentration and positioning, key in the other five, fall to weight 2.
// Total weight is 10 x 3 + 4 x 2 = 38.
inline constexpr L K6[] = {"aerial_reach", "command_of_area", "communication", "handling", "one_on_ones", "reflexes", "rushing_out", "anticipation", "decisions", "agility"};
inline constexpr L F6[] = {"eccentricity", "concentration", "positioning", "acceleration"};
inline constexpr L P7[] = {"dc"};
inline constexpr L K7[] = {"heading", "marking", "passing", "tackling", "anticipation", "composure", "positioning", "jumping_reach", "strength"};
inline constexpr L F7[] = {"first_touch", "technique", "aggression", "bravery", "concentration", "decisions", "vision", "pace"};
inline constexpr L P8[] = {"dc"};
// These seven names are the common centre-back core: roles 10, 12, 13 and 18 repeat them
// unchanged. A change meant for all plain centre-backs has to be made in each of those arrays,
// since the lists are written out and not shared.
inline constexpr L K8[] = {"heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"};
inline constexpr L F8[] = {"aggression", "bravery", "composure", "concentration", "decisions", "pace"};
inline constexpr L P9[] = {"dc"};
// The longest key list in the table, twelve names. With eight preferable ones the total weight is
// 36 + 16 = 52, so a single attribute moves this role less than it moves one with a short list: a
// key name counts 3/52 here against 3/19 in role 53.
inline constexpr L K9[] = {"heading", "marking", "passing", "tackling", "technique", "anticipation", "composure", "decisions", "positioning", "teamwork", "jumping_reach", "strength"};
inline constexpr L F9[] = {"dribbling", "first_touch", "aggression", "bravery", "concentration", "vision", "pace", "stamina"};
inline constexpr L P10[] = {"dc"};
inline constexpr L K10[] = {"heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"};
inline constexpr L F10[] = {"aggression", "bravery", "concentration", "pace"};
inline constexpr L P11[] = {"dc"};
// Positioning is missing here on purpose of the table's data: it sits in the preferable list
// below, whereas the other eleven centre-back roles have it as key. Crossing, work_rate, pace and
// stamina take weight 3 instead.
inline constexpr L K11[] = {"crossing", "heading", "marking", "tackling", "anticipation", "work_rate", "jumping_reach", "pace", "stamina", "strength"};
inline constexpr L F11[] = {"dribbling", "technique", "aggression", "bravery", "composure", "concentration", "decisions", "off_the_ball", "positioning", "acceleration", "agility"};
inline constexpr L P12[] = {"dc"};
inline constexpr L K12[] = {"heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"};
// Eleven preferable names give 22 of the 43 weight points, against 21 from the seven key ones, so
// the weight-2 part decides slightly more than half of this role.
inline constexpr L F12[] = {"dribbling", "aggression", "bravery", "composure", "concentration", "decisions", "work_rate", "acceleration", "agility", "pace", "stamina"};
inline constexpr L P13[] = {"dc"};
// Same key and preferable lists as role 8, so CentralDefender and OPCentreBack have equal default
// profiles and differ in phase, id and place in the order. Editing one alone ends that tie for
// every centre-back.
inline constexpr L K13[] = {"heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"};
inline constexpr L F13[] = {"aggression", "bravery", "composure", "concentration", "decisions", "pace"};
inline constexpr L P14[] = {"dc"};
// The core of role 8 plus concentration, decisions and pace raised from weight 2 to 3. Role 15
// uses the same ten names and differs from this one only by agility among its preferable names.
inline constexpr L K14[] = {"heading", "marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "jumping_reach", "pace", "strength"};
inline constexpr L F14[] = {"bravery", "acceleration"};
inline constexpr L P15[] = {"dc"};
inline constexpr L K15[] = {"heading", "marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "jumping_reach", "pace", "strength"};
inline constexpr L F15[] = {"bravery", "acceleration", "agility"};
inline constexpr L P16[] = {"dc"};
// Here aggression and bravery are the names raised to key, while concentration, decisions and pace
// stay at weight 2. Role 17 repeats this key list and adds acceleration and agility as preferable.
inline constexpr L K16[] = {"heading", "marking", "tackling", "aggression", "anticipation", "bravery", "positioning", "jumping_reach", "strength"};
inline constexpr L F16[] = {"concentration", "decisions", "pace"};
inline constexpr L P17[] = {"dc"};
inline constexpr L K17[] = {"heading", "marking", "tackling", "aggression", "anticipation", "bravery", "positioning", "jumping_reach", "strength"};
inline constexpr L F17[] = {"concentration", "decisions", "acceleration", "agility", "pace"};
inline constexpr L P18[] = {"dc"};
inline constexpr L K18[] = {"heading", "marking", "tackling", "anticipation", "positioning", "jumping_reach", "strength"};
inline constexpr L F18[] = {"aggression", "bravery", "concentration", "decisions", "acceleration", "agility", "pace"};
// Four codes: the full-back and the wing-back slots on both sides. Roles 19 to 21 are the only
// ones that bridge the two; roles 22 to 26 take dl and dr alone, roles 27 to 30 wbl and wbr alone.
inline constexpr L P19[] = {"dl", "dr", "wbl", "wbr"};
inline constexpr L K19[] = {"passing", "tackling", "anticipation", "composure", "decisions", "positioning", "teamwork", "acceleration"};
inline constexpr L F19[] = {"first_touch", "marking", "technique", "concentration", "work_rate", "agility", "pace", "stamina"};
inline constexpr L P20[] = {"dl", "dr", "wbl", "wbr"};
inline constexpr L K20[] = {"first_touch", "passing", "tackling", "technique", "composure", "decisions", "teamwork", "vision", "acceleration"};
inline constexpr L F20[] = {"crossing", "dribbling", "marking", "anticipation", "concentration", "off_the_ball", "positioning", "work_rate", "agility", "pace", "stamina"};
inline constexpr L P21[] = {"dl", "dr", "wbl", "wbr"};
inline constexpr L K21[] = {"crossing", "marking", "tackling", "teamwork", "work_rate", "acceleration", "pace", "stamina"};
inline constexpr L F21[] = {"dribbling", "first_touch", "passing", "technique", "anticipation", "concentration", "decisions", "off_the_ball", "positioning", "agility", "balance"};
inline constexpr L P22[] = {"dl", "dr"};
inline constexpr L K22[] = {"marking", "tackling", "anticipation", "concentration", "positioning", "teamwork", "acceleration"};
inline constexpr L F22[] = {"crossing", "dribbling", "passing", "technique", "decisions", "work_rate", "agility", "pace", "stamina"};
inline constexpr L P23[] = {"dl", "dr"};
// The centre-back core without jumping_reach, which is preferable here. In all, this role uses the
// same eighteen attributes as role 12, so the two differ in weights by that one name: the totals
// are 18 + 24 = 42 here and 21 + 22 = 43 there.
inline constexpr L K23[] = {"heading", "marking", "tackling", "anticipation", "positioning", "strength"};
inline constexpr L F23[] = {"dribbling", "aggression", "bravery", "composure", "concentration", "decisions", "work_rate", "acceleration", "agility", "jumping_reach", "pace", "stamina"};
inline constexpr L P24[] = {"dl", "dr"};
// Pairs with role 30, the same job at wbl and wbr. The attributes are the same thirteen; only
// stamina changes, from weight 2 here to weight 3 there, which lifts the total from 32 to 33.
inline constexpr L K24[] = {"marking", "tackling", "anticipation", "positioning", "teamwork", "acceleration"};
inline constexpr L F24[] = {"aggression", "concentration", "decisions", "work_rate", "agility", "pace", "stamina"};
inline constexpr L P25[] = {"dl", "dr"};
// Role 28 has this same key list. Its preferable list adds stamina, which this role does not use
// at all, so stamina can separate the two for one player.
inline constexpr L K25[] = {"marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "acceleration"};
inline constexpr L F25[] = {"teamwork", "agility", "pace"};
inline constexpr L P26[] = {"dl", "dr"};
// Role 29 follows this one as role 30 follows role 24: the same fourteen attributes, with stamina
// moved from preferable to key. Keep each such pair in step when one side is edited.
inline constexpr L K26[] = {"marking", "tackling", "aggression", "anticipation", "positioning", "teamwork", "work_rate", "acceleration"};
inline constexpr L F26[] = {"bravery", "concentration", "decisions", "agility", "pace", "stamina"};
inline constexpr L P27[] = {"wbl", "wbr"};
// The only role from 19 to 30 where tackling is not key; it and marking are in the preferable
// list. A player whose defending is weak loses less here than in the three out-of-possession roles
// for the same positions.
inline constexpr L K27[] = {"crossing", "dribbling", "technique", "off_the_ball", "teamwork", "work_rate", "acceleration", "agility", "pace", "stamina"};
inline constexpr L F27[] = {"first_touch", "marking", "passing", "tackling", "anticipation", "decisions", "flair", "positioning", "balance"};
inline constexpr L P28[] = {"wbl", "wbr"};
inline constexpr L K28[] = {"marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "acceleration"};
inline constexpr L F28[] = {"teamwork", "agility", "pace", "stamina"};
inline constexpr L P29[] = {"wbl", "wbr"};
inline constexpr L K29[] = {"marking", "tackling", "aggression", "anticipation", "positioning", "teamwork", "work_rate", "acceleration", "stamina"};
inline constexpr L F29[] = {"bravery", "concentration", "decisions", "agility", "pace"};
inline constexpr L P30[] = {"wbl", "wbr"};
inline constexpr L K30[] = {"marking", "tackling", "anticipation", "positioning", "teamwork", "acceleration", "stamina"};
inline constexpr L F30[] = {"aggression", "concentration", "decisions", "work_rate", "agility", "pace"};
inline constexpr L P31[] = {"dm"};
inline constexpr L K31[] = {"passing", "tackling", "off_the_ball", "teamwork", "work_rate", "stamina"};
// The longest preferable list, fourteen names. It brings 28 weight points against 18 from the six
// key names, so this role rewards an even spread of attributes more than a few outstanding ones.
inline constexpr L F31[] = {"dribbling", "finishing", "first_touch", "long_shots", "technique", "aggression", "anticipation", "composure", "decisions", "positioning", "acceleration", "balance", "pace", "strength"};
inline constexpr L P32[] = {"dm"};
inline constexpr L K32[] = {"first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision", "work_rate", "stamina"};
inline constexpr L F32[] = {"dribbling", "long_shots", "marking", "tackling", "anticipation", "positioning", "acceleration", "agility", "balance", "pace"};
inline constexpr L P33[] = {"dm"};
inline constexpr L K33[] = {"first_touch", "passing", "technique", "composure", "decisions", "teamwork", "vision"};
inline constexpr L F33[] = {"marking", "tackling", "anticipation", "concentration", "off_the_ball", "positioning", "work_rate", "balance", "stamina"};
inline constexpr L P34[] = {"dm"};
inline constexpr L K34[] = {"tackling", "anticipation", "concentration", "positioning", "teamwork"};
inline constexpr L F34[] = {"first_touch", "marking", "passing", "aggression", "composure", "decisions", "work_rate", "stamina", "strength"};
inline constexpr L P35[] = {"dm"};
// The only defensive midfield role that uses heading. With jumping_reach, strength, marking and
// tackling also at weight 3, its profile leans towards the centre-back lists.
inline constexpr L K35[] = {"heading", "marking", "tackling", "anticipation", "concentration", "positioning", "teamwork", "jumping_reach", "strength"};
inline constexpr L F35[] = {"first_touch", "passing", "aggression", "bravery", "composure", "decisions", "work_rate", "stamina"};
inline constexpr L P36[] = {"dm"};
inline constexpr L K36[] = {"tackling", "anticipation", "decisions", "positioning", "teamwork", "work_rate"};
inline constexpr L F36[] = {"marking", "aggression", "concentration", "stamina", "strength"};
inline constexpr L P37[] = {"dm"};
inline constexpr L K37[] = {"marking", "tackling", "anticipation", "concentration", "decisions", "positioning", "teamwork", "work_rate", "jumping_reach", "strength"};
// Only two preferable names, so the ten key ones make up 30 of the 34 weight points and the result
// follows them almost alone.
inline constexpr L F37[] = {"aggression", "stamina"};
inline constexpr L P38[] = {"dm"};
// Role 45 is the central midfield counterpart with the same twelve attributes. Only positioning
// differs: key here, preferable there, for totals of 32 and 31.
inline constexpr L K38[] = {"tackling", "aggression", "anticipation", "decisions", "positioning", "teamwork", "work_rate", "stamina"};
inline constexpr L F38[] = {"marking", "concentration", "pace", "strength"};
inline constexpr L P39[] = {"dm"};
inline constexpr L K39[] = {"marking", "tackling", "anticipation", "concentration", "decisions", "positioning"};
inline constexpr L F39[] = {"teamwork", "work_rate", "stamina", "strength"};
inline constexpr L P40[] = {"dm"};
// The counterpart at mc is role 47, which lowers anticipation and positioning to weight 2 and
// leaves strength out.
inline constexpr L K40[] = {"marking", "tackling", "anticipation", "decisions", "positioning", "teamwork", "work_rate", "agility", "stamina"};
inline constexpr L F40[] = {"aggression", "concentration", "pace", "strength"};
inline constexpr L P41[] = {"mc"};
// Role 43 has the same five key names. Its preferable list holds all nine of this role's names
// plus crossing, dribbling and agility, so those three decide which of the two suits a player
// better.
inline constexpr L K41[] = {"first_touch", "passing", "tackling", "decisions", "teamwork"};
inline constexpr L F41[] = {"technique", "anticipation", "composure", "concentration", "off_the_ball", "positioning", "vision", "work_rate", "stamina"};
inline constexpr L P42[] = {"mc"};
inline constexpr L K42[] = {"first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision"};
inline constexpr L F42[] = {"dribbling", "tackling", "anticipation", "flair", "positioning", "work_rate", "agility", "stamina"};
inline constexpr L P43[] = {"mc"};
inline constexpr L K43[] = {"first_touch", "passing", "tackling", "decisions", "teamwork"};
inline constexpr L F43[] = {"crossing", "dribbling", "technique", "anticipation", "composure", "concentration", "off_the_ball", "positioning", "vision", "work_rate", "agility", "stamina"};
inline constexpr L P44[] = {"mc"};
// Just four key names, 12 points, balanced by six preferable ones, also 12. Each key attribute
// therefore weighs 3/24, an eighth of the whole.
inline constexpr L K44[] = {"tackling", "decisions", "teamwork", "work_rate"};
inline constexpr L F44[] = {"marking", "aggression", "anticipation", "concentration", "positioning", "stamina"};
inline constexpr L P45[] = {"mc"};
inline constexpr L K45[] = {"tackling", "aggression", "anticipation", "decisions", "teamwork", "work_rate", "stamina"};
inline constexpr L F45[] = {"marking", "concentration", "positioning", "pace", "strength"};
inline constexpr L P46[] = {"mc"};
inline constexpr L K46[] = {"marking", "tackling", "concentration", "decisions", "positioning"};
inline constexpr L F46[] = {"anticipation", "teamwork", "work_rate", "stamina"};
inline constexpr L P47[] = {"mc"};
inline constexpr L K47[] = {"marking", "tackling", "decisions", "teamwork", "work_rate", "agility", "stamina"};
inline constexpr L F47[] = {"aggression", "anticipation", "concentration", "positioning", "pace"};
// Roles 48 to 50 are open to two positions, mc and amc, and come after the out-of-possession mc
// roles. A walk through the table thus returns to Phase::inPossession inside the "Central
// midfield" group, so code cannot assume that each group switches phase only once.
inline constexpr L P48[] = {"mc", "amc"};
// Identical to the key list of role 42. The preferable lists set them apart: this role has
// crossing and acceleration where that one has tackling, positioning, work_rate and stamina.
inline constexpr L K48[] = {"first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision"};
inline constexpr L F48[] = {"crossing", "dribbling", "anticipation", "flair", "acceleration", "agility"};
inline constexpr L P49[] = {"mc", "amc"};
inline constexpr L K49[] = {"first_touch", "long_shots", "passing", "technique", "composure", "flair", "off_the_ball"};
inline constexpr L F49[] = {"crossing", "dribbling", "finishing", "anticipation", "decisions", "vision", "acceleration", "agility"};
inline constexpr L P50[] = {"mc", "amc"};
inline constexpr L K50[] = {"crossing", "first_touch", "passing", "technique", "composure", "off_the_ball", "work_rate", "acceleration"};
inline constexpr L F50[] = {"dribbling", "long_shots", "anticipation", "decisions", "flair", "vision", "agility", "pace", "stamina"};
inline constexpr L P51[] = {"amc"};
inline constexpr L K51[] = {"finishing", "first_touch", "anticipation", "composure", "off_the_ball", "acceleration"};
inline constexpr L F51[] = {"dribbling", "long_shots", "passing", "technique", "concentration", "decisions", "work_rate", "agility", "pace", "stamina"};
inline constexpr L P52[] = {"amc"};
inline constexpr L K52[] = {"dribbling", "first_touch", "long_shots", "passing", "technique", "composure", "flair", "off_the_ball", "vision"};
inline constexpr L F52[] = {"crossing", "finishing", "anticipation", "decisions", "acceleration", "agility"};
inline constexpr L P53[] = {"amc"};
// Three key names, the shortest key list, which role 77 shares. With five preferable names the
// total is 9 + 10 = 19, so one point more in a key attribute moves the weighted mean by 3/19 of a
// point.
inline constexpr L K53[] = {"anticipation", "decisions", "work_rate"};
inline constexpr L F53[] = {"marking", "aggression", "off_the_ball", "teamwork", "stamina"};
inline constexpr L P54[] = {"amc"};
// Roles 53 to 56 recur for the stc position with the same key and preferable lists: 53 as 77, 54
// as 76, 55 as 78 and 56 as 79. The pairs are not in the same sequence, so adding a fixed offset
// to the number does not find the partner.
inline constexpr L K54[] = {"anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "balance"};
inline constexpr L F54[] = {"first_touch", "marking", "composure", "strength"};
inline constexpr L P55[] = {"amc"};
inline constexpr L K55[] = {"anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"};
inline constexpr L F55[] = {"first_touch", "marking", "composure", "acceleration"};
inline constexpr L P56[] = {"amc"};
inline constexpr L K56[] = {"aggression", "anticipation", "decisions", "teamwork", "work_rate", "stamina"};
inline constexpr L F56[] = {"marking", "off_the_ball", "positioning"};
inline constexpr L P57[] = {"ml", "mr"};
inline constexpr L K57[] = {"crossing", "passing", "technique", "decisions", "teamwork", "work_rate", "pace", "stamina"};
inline constexpr L F57[] = {"dribbling", "first_touch", "anticipation", "composure", "off_the_ball", "vision", "acceleration", "agility"};
inline constexpr L P58[] = {"ml", "mr"};
// The same two lists as role 67, which covers aml and amr. Role 60 is matched by role 68 in the
// same way, so for these pairs only the positions tell where a player fits.
inline constexpr L K58[] = {"aggression", "anticipation", "decisions", "teamwork", "work_rate", "acceleration", "stamina"};
inline constexpr L F58[] = {"marking", "tackling", "off_the_ball", "positioning", "agility", "pace"};
inline constexpr L P59[] = {"ml", "mr"};
// Nearly role 69, but anticipation is preferable here and key there, which makes the totals 26 and
// 27.
inline constexpr L K59[] = {"decisions", "teamwork", "work_rate", "acceleration"};
inline constexpr L F59[] = {"marking", "aggression", "anticipation", "off_the_ball", "agility", "pace", "stamina"};
inline constexpr L P60[] = {"ml", "mr"};
inline constexpr L K60[] = {"anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"};
inline constexpr L F60[] = {"dribbling", "first_touch", "marking", "composure", "acceleration", "agility"};
// Covers the wide slots of both the attacking and the midfield line, as do roles 62 and 63. The
// remaining "Winger" roles, 64 to 69, take aml and amr only, so an ml player is offered just the
// first three of this group.
inline constexpr L P61[] = {"aml", "amr", "ml", "mr"};
inline constexpr L K61[] = {"dribbling", "first_touch", "technique", "composure", "teamwork", "acceleration", "agility"};
inline constexpr L F61[] = {"crossing", "long_shots", "passing", "anticipation", "flair", "off_the_ball", "vision", "work_rate", "balance", "pace", "stamina"};
// Eleven key names, second in length only to role 9, which spreads the weight thinly: 33 + 12 = 45
// points over seventeen attributes.
inline constexpr L P62[] = {"aml", "amr", "ml", "mr"};
inline constexpr L K62[] = {"crossing", "dribbling", "first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision", "acceleration"};
inline constexpr L F62[] = {"anticipation", "flair", "work_rate", "agility", "pace", "stamina"};
inline constexpr L P63[] = {"aml", "amr", "ml", "mr"};
inline constexpr L K63[] = {"crossing", "dribbling", "technique", "teamwork", "acceleration", "agility", "pace"};
inline constexpr L F63[] = {"first_touch", "passing", "anticipation", "flair", "off_the_ball", "work_rate", "balance", "stamina"};
inline constexpr L P64[] = {"aml", "amr"};
inline constexpr L K64[] = {"dribbling", "first_touch", "technique", "anticipation", "composure", "off_the_ball", "acceleration", "agility"};
inline constexpr L F64[] = {"crossing", "finishing", "long_shots", "passing", "flair", "vision", "work_rate", "balance", "pace", "stamina"};
inline constexpr L P65[] = {"aml", "amr"};
// Against role 64, composure and pace trade places: pace is key here and composure preferable. The
// preferable list also leaves out long_shots and vision, taking the total from 44 down to 40.
inline constexpr L K65[] = {"dribbling", "first_touch", "technique", "anticipation", "off_the_ball", "acceleration", "agility", "pace"};
inline constexpr L F65[] = {"crossing", "finishing", "passing", "composure", "flair", "work_rate", "balance", "stamina"};
inline constexpr L P66[] = {"aml", "amr"};
// The key names of roles 54 and 76, used for the wide positions. The preferable list differs by
// adding dribbling and acceleration to their four names.
inline constexpr L K66[] = {"anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "balance"};
inline constexpr L F66[] = {"dribbling", "first_touch", "marking", "composure", "acceleration", "strength"};
inline constexpr L P67[] = {"aml", "amr"};
inline constexpr L K67[] = {"aggression", "anticipation", "decisions", "teamwork", "work_rate", "acceleration", "stamina"};
inline constexpr L F67[] = {"marking", "tackling", "off_the_ball", "positioning", "agility", "pace"};
inline constexpr L P68[] = {"aml", "amr"};
inline constexpr L K68[] = {"anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"};
inline constexpr L F68[] = {"dribbling", "first_touch", "marking", "composure", "acceleration", "agility"};
inline constexpr L P69[] = {"aml", "amr"};
inline constexpr L K69[] = {"anticipation", "decisions", "teamwork", "work_rate", "acceleration"};
inline constexpr L F69[] = {"marking", "aggression", "off_the_ball", "agility", "pace", "stamina"};
inline constexpr L P70[] = {"stc"};
inline constexpr L K70[] = {"finishing", "first_touch", "heading", "technique", "composure", "off_the_ball", "acceleration", "strength"};
inline constexpr L F70[] = {"dribbling", "passing", "anticipation", "decisions", "agility", "balance", "jumping_reach", "pace"};
inline constexpr L P71[] = {"stc"};
inline constexpr L K71[] = {"dribbling", "finishing", "first_touch", "technique", "composure", "off_the_ball", "work_rate", "acceleration"};
inline constexpr L F71[] = {"crossing", "heading", "passing", "anticipation", "decisions", "agility", "balance", "pace", "stamina"};
inline constexpr L P72[] = {"stc"};
inline constexpr L K72[] = {"finishing", "first_touch", "technique", "composure", "off_the_ball", "strength"};
inline constexpr L F72[] = {"dribbling", "passing", "anticipation", "decisions", "teamwork", "vision", "balance"};
inline constexpr L P73[] = {"stc"};
// The only in-possession striker role that keeps finishing at weight 2. Passing, vision, decisions
// and teamwork are key instead, so a modest finisher can still rate well here.
inline constexpr L K73[] = {"dribbling", "first_touch", "passing", "technique", "composure", "decisions", "off_the_ball", "teamwork", "vision", "acceleration"};
inline constexpr L F73[] = {"finishing", "anticipation", "flair", "agility", "balance"};
inline constexpr L P74[] = {"stc"};
inline constexpr L K74[] = {"finishing", "heading", "anticipation", "composure", "concentration", "off_the_ball", "acceleration"};
inline constexpr L F74[] = {"first_touch", "technique", "decisions", "balance"};
inline constexpr L P75[] = {"stc"};
inline constexpr L K75[] = {"finishing", "heading", "aggression", "bravery", "composure", "off_the_ball", "balance", "jumping_reach", "strength"};
inline constexpr L F75[] = {"first_touch", "anticipation", "decisions", "teamwork"};
inline constexpr L P76[] = {"stc"};
// From here on the striker rows are out of possession and do not use finishing at all, so a
// forward's order among these four says nothing about his scoring.
inline constexpr L K76[] = {"anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "balance"};
inline constexpr L F76[] = {"first_touch", "marking", "composure", "strength"};
inline constexpr L P77[] = {"stc"};
inline constexpr L K77[] = {"anticipation", "decisions", "work_rate"};
inline constexpr L F77[] = {"marking", "aggression", "off_the_ball", "teamwork", "stamina"};
inline constexpr L P78[] = {"stc"};
inline constexpr L K78[] = {"anticipation", "concentration", "decisions", "off_the_ball", "teamwork", "pace"};
inline constexpr L F78[] = {"first_touch", "marking", "composure", "acceleration"};
inline constexpr L P79[] = {"stc"};
inline constexpr L K79[] = {"aggression", "anticipation", "decisions", "teamwork", "work_rate", "stamina"};
inline constexpr L F79[] = {"marking", "off_the_ball", "positioning"};
}  // namespace table

// The size is written out, so it must change with the rows. Too many rows fail to compile, but too
// few compile silently: the missing tail is filled with empty ids, Phase::inPossession and empty
// lists, and an empty list gives a weight total of zero. A new role needs its three arrays, its
// row at the intended place and a larger size. Inserting in the middle shifts later indices, so
// refer to roles by id and not by index.
inline constexpr std::array<Role, 79> ROLES = {{
    {"BallPlayingGoalkeeper", "Ball-Playing Goalkeeper", Phase::inPossession, "Goalkeeper", table::P1, table::K1, table::F1},
    {"Goalkeeper", "Goalkeeper", Phase::inPossession, "Goalkeeper", table::P2, table::K2, table::F2},
    {"NoNonsenseGoalkeeper", "No-Nonsense Goalkeeper", Phase::inPossession, "Goalkeeper", table::P3, table::K3, table::F3},
    {"OPGoalkeeper", "Goalkeeper", Phase::outOfPossession, "Goalkeeper", table::P4, table::K4, table::F4},
    {"OPLineKeeper", "Line-Holding Keeper", Phase::outOfPossession, "Goalkeeper", table::P5, table::K5, table::F5},
    {"OPSweeperKeeper", "Sweeper Keeper", Phase::outOfPossession, "Goalkeeper", table::P6, table::K6, table::F6},
    {"BallPlayingDefender", "Ball-Playing Centre-Back", Phase::inPossession, "Centre-back", table::P7, table::K7, table::F7},
    {"CentralDefender", "Centre-Back", Phase::inPossession, "Centre-back", table::P8, table::K8, table::F8},
    {"Libero", "Advanced Centre-Back", Phase::inPossession, "Centre-back", table::P9, table::K9, table::F9},
    {"NoNonsenseCentreBack", "No-Nonsense Centre-Back", Phase::inPossession, "Centre-back", table::P10, table::K10, table::F10},
    {"OverlappingCentreBack", "Overlapping Centre-Back", Phase::inPossession, "Centre-back", table::P11, table::K11, table::F11},
    {"WideCentreBack", "Wide Centre-Back", Phase::inPossession, "Centre-back", table::P12, table::K12, table::F12},
    {"OPCentreBack", "Centre-Back", Phase::outOfPossession, "Centre-back", table::P13, table::K13, table::F13},
    {"OPCoveringCentreBack", "Covering Centre-Back", Phase::outOfPossession, "Centre-back", table::P14, table::K14, table::F14},
    {"OPCoveringWideCentreBack", "Covering Wide Centre-Back", Phase::outOfPossession, "Centre-back", table::P15, table::K15, table::F15},
    {"OPStoppingCentreBack", "Stopping Centre-Back", Phase::outOfPossession, "Centre-back", table::P16, table::K16, table::F16},
    {"OPStoppingWideCentreBack", "Stopping Wide Centre-Back", Phase::outOfPossession, "Centre-back", table::P17, table::K17, table::F17},
    {"OPWideCentreBack", "Wide Centre-Back", Phase::outOfPossession, "Centre-back", table::P18, table::K18, table::F18},
    {"InvertedWingBack", "Inside Wing-Back", Phase::inPossession, "Full-back", table::P19, table::K19, table::F19},
    {"PlaymakingWingBack", "Playmaking Wing-Back", Phase::inPossession, "Full-back", table::P20, table::K20, table::F20},
    {"WingBack", "Wing-Back", Phase::inPossession, "Full-back", table::P21, table::K21, table::F21},
    {"FullBack", "Full-Back", Phase::inPossession, "Full-back", table::P22, table::K22, table::F22},
    {"InvertedFullBack", "Inside Full-Back", Phase::inPossession, "Full-back", table::P23, table::K23, table::F23},
    {"OPFullBack", "Full-Back", Phase::outOfPossession, "Full-back", table::P24, table::K24, table::F24},
    {"OPHoldingFullBack", "Holding Full-Back", Phase::outOfPossession, "Full-back", table::P25, table::K25, table::F25},
    {"OPPressingFullBack", "Pressing Full-Back", Phase::outOfPossession, "Full-back", table::P26, table::K26, table::F26},
    {"AdvancedWingBack", "Advanced Wing-Back", Phase::inPossession, "Wing-back", table::P27, table::K27, table::F27},
    {"OPHoldingWingBack", "Holding Wing-Back", Phase::outOfPossession, "Wing-back", table::P28, table::K28, table::F28},
    {"OPPressingWingBack", "Pressing Wing-Back", Phase::outOfPossession, "Wing-back", table::P29, table::K29, table::F29},
    {"OPWingBack", "Wing-Back", Phase::outOfPossession, "Wing-back", table::P30, table::K30, table::F30},
    {"BoxToBoxMidfielder", "Box-To-Box Midfielder", Phase::inPossession, "Defensive midfield", table::P31, table::K31, table::F31},
    {"BoxToBoxPlaymaker", "Box-To-Box Playmaker", Phase::inPossession, "Defensive midfield", table::P32, table::K32, table::F32},
    {"DeepLyingPlaymaker", "Deep-Lying Playmaker", Phase::inPossession, "Defensive midfield", table::P33, table::K33, table::F33},
    {"DefensiveMidfielder", "Defensive Midfielder", Phase::inPossession, "Defensive midfield", table::P34, table::K34, table::F34},
    {"HalfBack", "Half Back", Phase::inPossession, "Defensive midfield", table::P35, table::K35, table::F35},
    {"OPDefensiveMidfielder", "Defensive Midfielder", Phase::outOfPossession, "Defensive midfield", table::P36, table::K36, table::F36},
    {"OPDroppingDefensiveMidfielder", "Dropping Defensive Midfielder", Phase::outOfPossession, "Defensive midfield", table::P37, table::K37, table::F37},
    {"OPPressingDefensiveMidfielder", "Pressing Defensive Midfielder", Phase::outOfPossession, "Defensive midfield", table::P38, table::K38, table::F38},
    {"OPScreeningDefensiveMidfielder", "Screening Defensive Midfielder", Phase::outOfPossession, "Defensive midfield", table::P39, table::K39, table::F39},
    {"OPWideCoverDefensiveMidfielder", "Wide Covering Defensive Midfielder", Phase::outOfPossession, "Defensive midfield", table::P40, table::K40, table::F40},
    {"CentralMidfielder", "Central Midfielder", Phase::inPossession, "Central midfield", table::P41, table::K41, table::F41},
    {"MidfieldPlaymaker", "Midfield Playmaker", Phase::inPossession, "Central midfield", table::P42, table::K42, table::F42},
    {"WideCentralMidfielder", "Wide Central Midfielder", Phase::inPossession, "Central midfield", table::P43, table::K43, table::F43},
    {"OPCentralMidfielder", "Central Midfielder", Phase::outOfPossession, "Central midfield", table::P44, table::K44, table::F44},
    {"OPPressingCentralMidfielder", "Pressing Central Midfielder", Phase::outOfPossession, "Central midfield", table::P45, table::K45, table::F45},
    {"OPScreeningCentralMidfielder", "Screening Central Midfielder", Phase::outOfPossession, "Central midfield", table::P46, table::K46, table::F46},
    {"OPWideCoverCentralMidfielder", "Wide Covering Central Midfielder", Phase::outOfPossession, "Central midfield", table::P47, table::K47, table::F47},
    {"AdvancedPlaymaker", "Advanced Playmaker", Phase::inPossession, "Central midfield", table::P48, table::K48, table::F48},
    {"AttackingMidfielder", "Attacking Midfielder", Phase::inPossession, "Central midfield", table::P49, table::K49, table::F49},
    {"ChannelMidfielder", "Channel Midfielder", Phase::inPossession, "Central midfield", table::P50, table::K50, table::F50},
    {"ShadowStriker", "Second Striker", Phase::inPossession, "Attacking midfield", table::P51, table::K51, table::F51},
    {"Trequartista", "Free Role", Phase::inPossession, "Attacking midfield", table::P52, table::K52, table::F52},
    {"OPAtackingMidfielder", "Attacking Midfielder", Phase::outOfPossession, "Attacking midfield", table::P53, table::K53, table::F53},
    {"OPCentralOutletMidfielder", "Central Outlet Attacking Midfielder", Phase::outOfPossession, "Attacking midfield", table::P54, table::K54, table::F54},
    {"OPSplittingOutletAtackingMidfielder", "Splitting Outlet Attacking Midfielder", Phase::outOfPossession, "Attacking midfield", table::P55, table::K55, table::F55},
    {"OPTrackingAtackingMidfielder", "Tracking Attacking Midfielder", Phase::outOfPossession, "Attacking midfield", table::P56, table::K56, table::F56},
    {"WideMidfielder", "Wide Midfielder", Phase::inPossession, "Wide midfield", table::P57, table::K57, table::F57},
    {"OPTrackingWideMidfielder", "Tracking Wide Midfielder", Phase::outOfPossession, "Wide midfield", table::P58, table::K58, table::F58},
    {"OPWideMidfielder", "Wide Midfielder", Phase::outOfPossession, "Wide midfield", table::P59, table::K59, table::F59},
    {"OPWideOutletWideMidfielder", "Wide Outlet Wide Midfielder", Phase::outOfPossession, "Wide midfield", table::P60, table::K60, table::F60},
    {"InvertedWinger", "Inside Winger", Phase::inPossession, "Winger", table::P61, table::K61, table::F61},
    {"WidePlaymaker", "Playmaking Winger", Phase::inPossession, "Winger", table::P62, table::K62, table::F62},
    {"Winger", "Winger", Phase::inPossession, "Winger", table::P63, table::K63, table::F63},
    {"InsideForward", "Inside Forward", Phase::inPossession, "Winger", table::P64, table::K64, table::F64},
    {"WideForward", "Wide Forward", Phase::inPossession, "Winger", table::P65, table::K65, table::F65},
    {"OPInvertingOutletWinger", "Inside Outlet Winger", Phase::outOfPossession, "Winger", table::P66, table::K66, table::F66},
    {"OPTrackingWinger", "Tracking Winger", Phase::outOfPossession, "Winger", table::P67, table::K67, table::F67},
    {"OPWideOutletWinger", "Wide Outlet Winger", Phase::outOfPossession, "Winger", table::P68, table::K68, table::F68},
    {"OPWinger", "Winger", Phase::outOfPossession, "Winger", table::P69, table::K69, table::F69},
    {"CentreForward", "Centre Forward", Phase::inPossession, "Striker", table::P70, table::K70, table::F70},
    {"ChannelForward", "Channel Forward", Phase::inPossession, "Striker", table::P71, table::K71, table::F71},
    {"DeepLyingForward", "Deep-Lying Forward", Phase::inPossession, "Striker", table::P72, table::K72, table::F72},
    {"FalseNumberNine", "False Nine", Phase::inPossession, "Striker", table::P73, table::K73, table::F73},
    {"Poacher", "Poacher", Phase::inPossession, "Striker", table::P74, table::K74, table::F74},
    {"TargetMan", "Target Forward", Phase::inPossession, "Striker", table::P75, table::K75, table::F75},
    {"OPCentralOutletCentreForward", "Central Outlet Centre Forward", Phase::outOfPossession, "Striker", table::P76, table::K76, table::F76},
    {"OPCentreForward", "Centre Forward", Phase::outOfPossession, "Striker", table::P77, table::K77, table::F77},
    {"OPSplittingOutletCentreForward", "Splitting Outlet Centre Forward", Phase::outOfPossession, "Striker", table::P78, table::K78, table::F78},
    {"OPTrackingCentreForward", "Tracking Centre Forward", Phase::outOfPossession, "Striker", table::P79, table::K79, table::F79},
}};
// clang-format on

}  // namespace qv::host::roles
