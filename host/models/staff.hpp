// The staff roles and everything that scores a staff member for one: the
// table, the default weights and the overrides every score reads, the SQL of
// a staff row's job label and of its score, the staff_roles catalogue and the
// job codes of a snapshot, the staff card with its 41 role fits and a club's
// best staff member for a role. A score is five times the weighted mean of
// the role's attributes (a missing one counts as 1), rounded by
// scores::round0, so the card's fit equals what SQLite computes from
// score_sql.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/models/roles_weight_store.hpp"
#include "host/models/staff_table.hpp"

namespace qv::host::staff {

static_assert(STAFF_ROLES.size() == 41);
static_assert(JOB_LABELS.size() == 10);
static_assert(STAFF_ATTRIBUTES.size() == 22);

using Json = nlohmann::ordered_json;
using role_weights::SharedWeights;
using role_weights::WeightList;

inline constexpr std::string_view STAFF_NOT_FOUND = "That staff member is not in this snapshot";

// The role of STAFF_ROLES with exactly that id (case and all), or null.
const StaffRole* by_id(std::string_view id);
// "Unknown staff role <id>", code INVALID_QUERY.
AppError unknown_role(std::string_view id);

// The role's pairs in table order, as doubles. Built once, on first use.
const SharedWeights& default_weights(const StaffRole& role);
// The weights in force: the staff override if set, else the defaults.
SharedWeights weights(const StaffRole& role);

// SQL of a staff row's job label over the unqualified columns job and
// job_code: its own job text, else the label of its code, else "Job code N",
// NULL when both are NULL.
std::string job_sql();
// SQL of a staff row's score for the role under its weights in force, over
// the unqualified column attributes_json. Only names of STAFF_ATTRIBUTES (the
// list's own texts) and whole weights reach the text; a list holding
// anything else scores NULL.
std::string score_sql(const StaffRole& role);

// The in-memory twin of score_sql over a parsed attributes value: entries
// that are JSON numbers count, anything else (or no object at all) counts 1.
int64_t score(const WeightList& weights, const Json& attributes);

// The staff_roles reply: every role with its weights in force, its defaults
// and whether an override is set, in table order.
Json role_catalogue();

// The staff_jobs reply: [{code, label, count}], most frequent code first.
Result<Json> jobs(qv::sqlite::Connection& db);

// The staff card; every failure of its row read is NOT_FOUND.
Result<Json> get(qv::sqlite::Connection& db, const std::string& uid);

// The employed staff member of the club who scores best for the role
// ({uid, name, job, score}), or JSON null; an unknown role is INVALID_QUERY.
Result<Json> benchmark(qv::sqlite::Connection& db, const std::string& role_id,
                       const std::string& club_uid);

}  // namespace qv::host::staff
