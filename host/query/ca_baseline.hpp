// The CA baseline of the change-in-ability filter and sort: each player's
// current ability as the career's history recorded it a number of months
// before the active snapshot's game date. Commands read it from the catalog
// before their search; the search loads it into the connection's temporary
// table temp.ca_base, which the change expression reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/state.hpp"
#include "host/query/player_query.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

// The date `months` before a year-month-day game date (read as add_months
// reads it), the day lowered to the length of the month it lands in; none
// for a date that does not read.
std::optional<std::string> baseline_cutoff(std::string_view game_date, uint32_t months);

// The career's baseline at the cutoff, from the catalog's player_history: a
// JSON array of [uid, ca] pairs, one per player, each the player's latest
// non-NULL CA recorded on or before the cutoff; "[]" for none.
Result<std::string> ca_baseline_from_history(qv::sqlite::Connection& catalog,
                                             std::string_view career_id, std::string_view cutoff);

// The baseline of a search with the caChange filter `ca_change` (none without
// the filter; only its months count). "[]" when no snapshot is active, the active snapshot has no
// career, or its game date is missing or does not read; NO_SNAPSHOT when the
// active row has gone and STALE_SNAPSHOT for a stale one (with a career), as
// the active-snapshot access refuses them. Takes the catalog lock alone, so
// it may run inside with_active as well as outside it.
Result<std::optional<std::string>> ca_baseline_for(AppState& state,
                                                   const std::optional<CaChange>& ca_change);

// Makes temp.ca_base hold the user sets' baseline (creating it on first
// use): a later pair for the same uid replaces an earlier one, and without a
// baseline the table is empty. A baseline the table was last filled from is
// kept as it is, so searches of one window do not load it again; so is any,
// for a search without a baseline that never reads the change
// (`reads_change` false: no caChange filter, no caChange sort).
Result<void> load_ca_baseline(qv::sqlite::Connection& db, const userdata::UserSets& user_sets,
                              bool reads_change = true);

}  // namespace qv::host::query
