/*
 * Holds the SQL text that lays out a snapshot database and the small parser that cuts a script
 * into single statements. SCHEMA creates the tables and is run whole on an empty database; INDEXES
 * is kept apart so that it can run later, statement by statement, through split_statements. That
 * parser knows nothing of SQL quoting: it first drops the lines that begin with "--", then cuts at
 * every ";". A script given to it therefore has to keep ";" out of string literals and trailing
 * comments, or a statement would be cut in two.
 */
#include "importer/snapshot/schema.hpp"

namespace qv::importer {

// The header's extern declaration gives this const external linkage; without it the definition
// would be local to this file. No statement says IF NOT EXISTS, so a second run on the same
// database fails at meta. Column order follows the header's lists: players has 99 columns, the 97
// of PLAYER_TABLE_COLUMNS with outlook_ca24 and personality_label put before pos_gk;
// player_details is uid and the 5 DETAIL_COLUMNS; player_stats is 11 leading columns and then
// STAT_FIELDS. A new player column therefore needs the same place in the list, new counts in the
// static_asserts and a new SCHEMA_VERSION.
const std::string_view SCHEMA = R"sql(
-- One row per meta key; every value is JSON text.
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT
);

-- Staff members, employed or unattached, with decoded attributes.
CREATE TABLE staff (
  uid TEXT PRIMARY KEY,
  unique_id TEXT,
  name TEXT,
  name_key TEXT NOT NULL,
  age INTEGER,
  birth_date TEXT,
  nation_id INTEGER,
  nation TEXT,
  employed INTEGER NOT NULL,
  club_uid TEXT,
  club_name TEXT,
  category TEXT,          -- NULL for unattached staff
  job_code INTEGER,
  job TEXT,
  wage INTEGER,
  contract_end TEXT,
  ca INTEGER,
  pa INTEGER,
  attributes_json TEXT NOT NULL,
  personality_json TEXT
);

-- Player entries of the human manager's in-game shortlists.
CREATE TABLE fm_shortlist (
  list_name TEXT,
  player_uid TEXT NOT NULL,
  added TEXT,
  expires TEXT
);

-- One row per interested club and player; the first row written for a pair stands.
CREATE TABLE fm_interest (
  player_uid TEXT NOT NULL,
  club_uid TEXT NOT NULL,
  kind TEXT,
  PRIMARY KEY (player_uid, club_uid)
) WITHOUT ROWID;

CREATE TABLE clubs (
  uid TEXT PRIMARY KEY,
  name TEXT,
  name_key TEXT NOT NULL,
  short_name TEXT,
  gender TEXT,
  nation_id INTEGER,
  reputation INTEGER,
  parent_uid TEXT,
  last_league_position INTEGER,
  -- Finances: only for clubs of the nations the save runs in detail.
  finance_month TEXT,
  balance INTEGER,
  transfer_budget INTEGER,
  transfer_budget_allocated INTEGER,
  wage_budget INTEGER,
  wage_payroll INTEGER,
  corporate_facilities TEXT,
  league TEXT,
  training_facilities INTEGER,
  youth_facilities INTEGER,
  youth_coaching INTEGER,
  youth_recruitment INTEGER
);

CREATE TABLE players (
  uid TEXT PRIMARY KEY,
  unique_id TEXT,
  name TEXT,
  name_key TEXT NOT NULL,
  birth_date TEXT,
  age INTEGER,
  gender TEXT NOT NULL,
  gender_source TEXT,
  nation_id INTEGER,
  nation TEXT,
  height_cm INTEGER,
  club_uid TEXT,
  club_name TEXT,
  club_state TEXT NOT NULL,  -- no_registration, resolved or unresolved
  club_reputation INTEGER,
  on_loan INTEGER,
  loan_parent_uid TEXT,
  loan_parent_name TEXT,
  loan_end TEXT,
  ca INTEGER,
  pa INTEGER,
  pa_range_code INTEGER,
  rep_current INTEGER,
  rep_home INTEGER,
  rep_world INTEGER,
  value INTEGER,
  value_state TEXT,
  wage INTEGER,
  contract_club_uid TEXT,
  contract_start TEXT,
  contract_end TEXT,
  contract_end_source TEXT,
  squad_status TEXT,
  club_join_date TEXT,
  natural_positions TEXT,
  accomplished_positions TEXT,
  left_foot INTEGER,
  right_foot INTEGER,
  traits TEXT,
  positions_json TEXT,
  attributes_json TEXT,
  personality_json TEXT,
  future_move INTEGER NOT NULL,
  future_club_uid TEXT,
  future_club_name TEXT,
  future_date TEXT,
  release_fee INTEGER,
  release_fee_parameter INTEGER,
  future_offer_count INTEGER,
  future_offer_clubs TEXT,
  future_status TEXT,
  value_estimate INTEGER,  -- filled by the host's valuation model
  interest_deal TEXT,
  transfer_listed INTEGER,
  loan_listed INTEGER,
  person_inferred INTEGER NOT NULL DEFAULT 0,
  injury_milestone TEXT,
  injury_until TEXT,
  injury_name TEXT,
  ban_count INTEGER NOT NULL DEFAULT 0,
  retiring_on TEXT,
  retiring_announced INTEGER,
  loan_unavailable INTEGER,
  release_fee_foreign INTEGER,
  release_fee_domestic INTEGER,
  release_domestic_until TEXT,
  contract_nation_id INTEGER,
  loyalty_weekly INTEGER,
  homegrown_nation_ids TEXT,
  homegrown_club_uids TEXT,
  contract_offer_json TEXT,
  contract_type TEXT,
  team_slot INTEGER,
  team_type INTEGER,
  team_label TEXT,
  peak_ca INTEGER,
  season_apps INTEGER,
  season_starts INTEGER,
  season_minutes INTEGER,
  season_goals INTEGER,
  season_assists INTEGER,
  season_rating REAL,
  outlook_ca24 INTEGER,      -- filled by the host
  personality_label TEXT,    -- filled by the host
  -- Copies of positions_json, so position filters read a plain, indexed column.
  pos_gk INTEGER,
  pos_sw INTEGER,
  pos_dl INTEGER,
  pos_dc INTEGER,
  pos_dr INTEGER,
  pos_dm INTEGER,
  pos_ml INTEGER,
  pos_mc INTEGER,
  pos_mr INTEGER,
  pos_aml INTEGER,
  pos_amc INTEGER,
  pos_amr INTEGER,
  pos_stc INTEGER,
  pos_wbl INTEGER,
  pos_wbr INTEGER
);

-- What only the player card reads, kept out of players so full scans read less.
CREATE TABLE player_details (
  uid TEXT PRIMARY KEY,
  raw_attributes_json TEXT,
  traits_json TEXT,
  fm_interest_json TEXT,
  bans_json TEXT,
  clauses_json TEXT
);

-- This season's overall club figures; counts only, rates are left to readers.
CREATE TABLE player_stats (
  uid TEXT PRIMARY KEY,
  gender TEXT,
  age INTEGER,
  pos_group TEXT,
  club_uid TEXT,
  league TEXT,
  apps INTEGER,
  starts INTEGER,
  minutes INTEGER,
  rated INTEGER,
  rating REAL,
  player_of_the_match INTEGER,
  goals INTEGER,
  assists INTEGER,
  expected_goals REAL,
  non_penalty_expected_goals REAL,
  expected_assists REAL,
  shots INTEGER,
  shots_on_target INTEGER,
  shots_outside_box INTEGER,
  free_kick_shots INTEGER,
  penalties_taken INTEGER,
  penalties_scored INTEGER,
  passes_attempted INTEGER,
  passes_completed INTEGER,
  progressive_passes INTEGER,
  key_passes INTEGER,
  open_play_key_passes INTEGER,
  clear_cut_chances_created INTEGER,
  crosses_attempted INTEGER,
  crosses_completed INTEGER,
  open_play_crosses_attempted INTEGER,
  open_play_crosses_completed INTEGER,
  dribbles INTEGER,
  offsides INTEGER,
  distance_km REAL,
  high_intensity_sprints INTEGER,
  aerial_challenges_attempted INTEGER,
  headers_won INTEGER,
  key_headers INTEGER,
  tackles_attempted INTEGER,
  tackles_completed INTEGER,
  key_tackles INTEGER,
  interceptions INTEGER,
  possession_won INTEGER,
  possession_lost INTEGER,
  pressures_attempted INTEGER,
  pressures_completed INTEGER,
  blocks INTEGER,
  shots_blocked INTEGER,
  clearances INTEGER,
  fouls_made INTEGER,
  fouls_against INTEGER,
  yellow_cards INTEGER,
  red_cards INTEGER,
  mistakes_leading_to_goal INTEGER,
  clean_sheets INTEGER,
  goals_allowed INTEGER,
  saves_held INTEGER,
  saves_parried INTEGER,
  saves_tipped INTEGER,
  shots_on_target_faced INTEGER,
  expected_goals_prevented REAL
);
)sql";

// Comments stay on lines of their own and ";" only ends statements: the
// writer splits this text by split_statements.
const std::string_view INDEXES = R"sql(
-- Default lists sorted within one football category read straight from these;
-- they also serve every gender filter, so there is no index on gender alone.
CREATE INDEX players_gender_ca ON players(gender, ca);
CREATE INDEX players_gender_pa ON players(gender, pa);
CREATE INDEX players_gender_age ON players(gender, age);
-- The club sort of the player query orders by exactly these expressions.
CREATE INDEX players_gender_club ON players(gender, club_state = 'no_registration', lower(club_name));
CREATE INDEX players_release ON players(release_fee);
-- Free agents: the player query writes exactly this condition.
CREATE INDEX players_free ON players(gender, ca) WHERE club_state = 'no_registration';
CREATE INDEX players_ca ON players(ca);
CREATE INDEX players_pa ON players(pa);
CREATE INDEX players_age ON players(age);
CREATE INDEX players_club ON players(club_uid);
CREATE INDEX players_value ON players(value_state, value);
CREATE INDEX players_contract_end ON players(contract_end);
CREATE INDEX players_name_key ON players(name_key);
CREATE INDEX players_loan_parent ON players(loan_parent_uid);
CREATE INDEX clubs_name_key ON clubs(name_key);
CREATE INDEX staff_name_key ON staff(name_key);
CREATE INDEX staff_employed ON staff(employed);
CREATE INDEX staff_job ON staff(job_code);
CREATE INDEX fm_interest_club ON fm_interest(club_uid);
-- Statistics peer groups: one position group in one or several leagues, or one squad.
CREATE INDEX player_stats_group ON player_stats(gender, pos_group, league);
CREATE INDEX player_stats_club ON player_stats(club_uid);
CREATE INDEX players_injury ON players(injury_until);
CREATE INDEX players_pos_gk ON players(gender, pos_gk);
CREATE INDEX players_pos_sw ON players(gender, pos_sw);
CREATE INDEX players_pos_dl ON players(gender, pos_dl);
CREATE INDEX players_pos_dc ON players(gender, pos_dc);
CREATE INDEX players_pos_dr ON players(gender, pos_dr);
CREATE INDEX players_pos_dm ON players(gender, pos_dm);
CREATE INDEX players_pos_ml ON players(gender, pos_ml);
CREATE INDEX players_pos_mc ON players(gender, pos_mc);
CREATE INDEX players_pos_mr ON players(gender, pos_mr);
CREATE INDEX players_pos_aml ON players(gender, pos_aml);
CREATE INDEX players_pos_amc ON players(gender, pos_amc);
CREATE INDEX players_pos_amr ON players(gender, pos_amr);
CREATE INDEX players_pos_stc ON players(gender, pos_stc);
CREATE INDEX players_pos_wbl ON players(gender, pos_wbl);
CREATE INDEX players_pos_wbr ON players(gender, pos_wbr);
)sql";

namespace {

// Shared by both helpers, so indentation and empty pieces are judged by the same characters; "\r"
// is among them, so the line ends of a CRLF script do not turn an empty piece into a statement.
constexpr std::string_view WHITE_SPACE = " \t\n\r\v\f";

// True for empty text as well, since a search in nothing also finds nothing; the piece after a
// script's last ";" is dropped this way, be it "" or "\n".
bool blank(std::string_view text) {
  return text.find_first_not_of(WHITE_SPACE) == std::string_view::npos;
}

// Only a line whose first visible characters are "--" counts: "  -- b; x" does, while "A; -- b"
// does not, because there the "--" follows a statement on the same line.
bool comment_line(std::string_view line) {
  size_t start = line.find_first_not_of(WHITE_SPACE);
  // The npos test has to come first: on a blank line start is npos, and substr would throw
  // std::out_of_range.
  return start != std::string_view::npos && line.substr(start).starts_with("--");
}

}  // namespace

// Works in two passes, because a comment may hold a ";": the comment lines go first, and only the
// remaining text is cut. "-- a; b\nA;\nB;\n" becomes "A;\nB;\n" and then the pieces "A", "\nB" and
// "\n", of which the last is dropped as blank. Text after the last ";" is returned too if it is
// not blank, and an empty script gives an empty list.
std::vector<std::string> split_statements(std::string_view script) {
  std::string kept;
  kept.reserve(script.size());
  while (!script.empty()) {
    size_t end = script.find('\n');
    // The line takes its newline with it, so a dropped comment leaves no empty line behind, and
    // end is at least 1, which makes the loop advance; a last line without a newline runs to the
    // end of the script.
    end = end == std::string_view::npos ? script.size() : end + 1;
    std::string_view line = script.substr(0, end);
    if (!comment_line(line)) kept += line;
    script.remove_prefix(end);
  }

  std::vector<std::string> statements;
  // A view into kept, which must not change from here on; the pieces are copied into strings of
  // their own, so the result outlives both.
  std::string_view rest = kept;
  while (true) {
    size_t end = rest.find(';');
    // Without a further ";" end is npos, and substr then yields all that is left.
    std::string_view piece = rest.substr(0, end);
    if (!blank(piece)) statements.emplace_back(piece);
    // Has to stop before the line below: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would meet the same last piece for ever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return statements;
}

}  // namespace qv::importer
