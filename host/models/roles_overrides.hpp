// The user's role weights: checking a list, the catalog table role_weights
// (one row per kind and role, the list as JSON text), the start-up load into
// the override store, and the writes behind set_role_weights and
// reset_role_weights. Every writer runs holding the catalog connection's lock
// and changes the store only after its statement succeeded, so the store
// holds exactly the table's valid rows. Lock order: catalog, then the store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/roles_weight_store.hpp"

namespace qv::host::role_weights {

std::string_view kind_name(Kind kind);  // "player", "staff"

// Checks the list in input order (a known name, a whole weight from 0 to 5,
// no name kept twice; weight 0 drops the name) and gives the kept entries,
// largest weight first, equal weights by name in byte order. Errors are
// INVALID_SETTING.
Result<WeightList> validate(Kind kind, const WeightList& list);

// Whether the kind's role table holds the id (byte for byte).
bool known_role(Kind kind, std::string_view id);

// A list as the replies and the table write it: [[name, weight], ...], each
// weight a JSON real (5.0). to_json_text is the weights_json column's form,
// compact: [["finishing",5.0],["pace",2.0]].
nlohmann::ordered_json to_json(const WeightList& list);
std::string to_json_text(const WeightList& list);

// Replaces the store with the table's valid rows; rows of another kind, of
// unreadable JSON, of an unknown role or with weights that no longer pass
// are skipped and stay in the table. A table that can't be read is the
// database error, the store left as it was.
Result<void> load(qv::sqlite::Connection& catalog);

// Sets (weights given) or removes (none) the override of one role. `catalog`
// must be held locked by the caller for the whole call.
Result<void> set(qv::sqlite::Connection& catalog, Kind kind, const std::string& role_id,
                 const std::optional<WeightList>& weights);
// Removes every override of both kinds; the same lock rule.
Result<void> reset(qv::sqlite::Connection& catalog);

// The role_catalogue reply: every player role with its weights in force and
// whether they are the user's, in table order.
nlohmann::ordered_json player_catalogue();

}  // namespace qv::host::role_weights
