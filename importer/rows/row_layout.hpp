// The layout of one player row: 102 values in PLAYER_COLUMNS order, the 97
// columns of players with the five player_details columns among them and
// the fifteen familiarity columns last. Every step of the pass addresses the
// row by these positions, worked out at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "common/json.hpp"

namespace qv::importer::rows {

inline constexpr std::array<std::string_view, 15> POSITION_KEYS = {
    "gk", "sw", "dl", "dc", "dr", "dm", "ml", "mc", "mr", "aml", "amc", "amr", "stc", "wbl", "wbr"};

inline constexpr std::array<std::string_view, 102> PLAYER_COLUMNS = {
    "uid", "unique_id", "name", "name_key", "birth_date", "age", "gender", "gender_source",
    "nation_id", "nation", "height_cm", "club_uid", "club_name", "club_state", "club_reputation",
    "on_loan", "loan_parent_uid", "loan_parent_name", "loan_end", "ca", "pa", "pa_range_code",
    "rep_current", "rep_home", "rep_world", "value", "value_state", "wage", "contract_club_uid",
    "contract_start", "contract_end", "contract_end_source", "squad_status", "club_join_date",
    "natural_positions", "accomplished_positions", "left_foot", "right_foot", "traits",
    "positions_json", "attributes_json", "raw_attributes_json", "personality_json",
    "future_move", "future_club_uid", "future_club_name", "future_date", "release_fee",
    "release_fee_parameter", "future_offer_count", "future_offer_clubs", "future_status",
    "value_estimate", "traits_json", "fm_interest_json", "interest_deal", "transfer_listed",
    "loan_listed", "person_inferred", "injury_milestone", "injury_until", "injury_name",
    "ban_count", "bans_json", "retiring_on", "retiring_announced", "loan_unavailable",
    "release_fee_foreign", "release_fee_domestic", "release_domestic_until",
    "contract_nation_id", "clauses_json", "loyalty_weekly", "homegrown_nation_ids",
    "homegrown_club_uids", "contract_offer_json", "contract_type", "team_slot", "team_type",
    "team_label", "peak_ca", "season_apps", "season_starts", "season_minutes", "season_goals",
    "season_assists", "season_rating", "pos_gk", "pos_sw", "pos_dl", "pos_dc", "pos_dr",
    "pos_dm", "pos_ml", "pos_mc", "pos_mr", "pos_aml", "pos_amc", "pos_amr", "pos_stc",
    "pos_wbl", "pos_wbr"};

inline constexpr std::array<std::string_view, 5> DETAIL_COLUMNS = {
    "raw_attributes_json", "traits_json", "fm_interest_json", "bans_json", "clauses_json"};

// Position of a column; an unknown name fails to compile where it is constant.
consteval size_t col(std::string_view name) {
  for (size_t i = 0; i < PLAYER_COLUMNS.size(); ++i)
    if (PLAYER_COLUMNS[i] == name) return i;
  throw std::logic_error("no such player column");
}

inline constexpr size_t INTEREST_COL = col("fm_interest_json");
static_assert(INTEREST_COL == 54);
static_assert(col("pos_gk") == 87 && col("season_apps") == 81 && col("team_type") == 78);

// One player's row: null, integer, real or text values by position.
using PlayerRow = std::array<json::Value, PLAYER_COLUMNS.size()>;

}  // namespace qv::importer::rows
