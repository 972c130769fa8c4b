// The texts of the two small tables that the import's finishing step derives
// from players, and that the club list and the nation map compute inline on
// a snapshot without them: one text each, so both sources always agree.
#pragma once

#include <string_view>

namespace qv::host::clubs {

// One row per club that has players: players, average_age, strength (the
// average ca of the eleven best), wage_bill, squad_value (values above 0) and
// injured.
inline constexpr std::string_view CLUB_SQUADS_QUERY =
    "\nWITH ranked AS ("
    "\n  SELECT club_uid, age, ca, wage, value, injury_until,"
    "\n         row_number() OVER (PARTITION BY club_uid ORDER BY ca DESC) AS rn"
    "\n  FROM players WHERE club_uid IS NOT NULL"
    "\n)"
    "\nSELECT club_uid, count(*) AS players, avg(age) AS average_age,"
    "\n       avg(CASE WHEN rn <= 11 THEN ca END) AS strength, sum(wage) AS wage_bill,"
    "\n       sum(CASE WHEN value > 0 THEN value END) AS squad_value, sum(injury_until IS NOT "
    "NULL) AS injured"
    "\nFROM ranked GROUP BY club_uid";

// One row per nation id that players carry, with one of its players' nation texts.
inline constexpr std::string_view NATION_NAMES_QUERY =
    "SELECT nation_id, nation FROM players WHERE nation_id IS NOT NULL AND nation IS NOT NULL "
    "GROUP BY nation_id";

}  // namespace qv::host::clubs
