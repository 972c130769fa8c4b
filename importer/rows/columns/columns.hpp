// The column groups of a player row. Each fills its own positions of the
// row (row_layout.hpp) from the player record, the run state and the
// per-player values; none is guarded, so an error ends the pass. The groups
// run in this order, then the team group's fill-ins run on the whole row.
#pragma once

#include "gamesave/records.hpp"
#include "importer/rows/row_layout.hpp"
#include "importer/rows/run_state.hpp"

namespace qv::importer::rows {

// Positions 0-33 (uid .. club_join_date): identity, person, club, loan,
// ability, reputation, value, wage and contract basics.
void fill_identity_columns(const RunState& run, const gamesave::PlayerRecord& p,
                           const PlayerValues& v, PlayerRow& row);
// Positions 34-42 and 53 (natural_positions .. personality_json,
// traits_json): positions, feet, trait names and the JSON columns.
void fill_attribute_columns(const RunState& run, const gamesave::PlayerRecord& p,
                            const PlayerValues& v, PlayerRow& row);
// Positions 43-52 and 54-57 (future_move .. value_estimate, fm_interest_json
// .. loan_listed): future move, release clause, interest and listings.
void fill_future_columns(const RunState& run, const gamesave::PlayerRecord& p,
                         const PlayerValues& v, PlayerRow& row);
// Positions 58-66 (person_inferred .. loan_unavailable): person inference,
// injury, bans, retirement and loan availability.
void fill_availability_columns(const RunState& run, const gamesave::PlayerRecord& p,
                               const PlayerValues& v, PlayerRow& row);
// Positions 67-76 (release_fee_foreign .. contract_type): release fees by
// buyer, contract nation, clauses, loyalty, home-grown lists, the renewal
// offer and the contract type.
void fill_contract_columns(const RunState& run, const gamesave::PlayerRecord& p,
                           const PlayerValues& v, PlayerRow& row);
// Positions 77-101: team_slot and the familiarity columns; team type and
// label, peak and season columns start null.
void fill_team_columns(const RunState& run, const gamesave::PlayerRecord& p, PlayerRow& row);
// The fill-ins on the finished row: team type and label, peak CA (counting
// refused peaks into run.bad_peaks) and, in inline mode, the season columns.
void run_fill_ins(RunState& run, const gamesave::PlayerRecord& p, PlayerRow& row);

}  // namespace qv::importer::rows
