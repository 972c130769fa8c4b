// Similar players: for a reference player and one role, the players whose
// strengths and weaknesses over the role's weighted attributes follow the
// reference's pattern (the style, 0 to 100, a weighted correlation that does
// not depend on how good either is), each with how good he is in the role
// against the reference (the level, 100 meaning as good).
#pragma once

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"
#include "host/core/services/similar_query.hpp"
#include "host/models/roles.hpp"

namespace qv::host::roles {

inline constexpr std::string_view NO_ATTRIBUTES = "This player has no attributes to compare";
inline constexpr size_t SIMILAR_ROWS = 200;

// The weighted correlation of the two profiles over the list's attributes,
// as 0 to 100 (negative counts as 0), rounded; none when either map lacks one
// of them. A spread within rounding noise of zero counts as flat: two flat
// profiles give 100, a flat one against a varied one 0.
std::optional<double> style(const WeightList& weights, const AttributeMap& reference,
                            const AttributeMap& candidate);

// Whether a candidate of (style, level) ranks before another: by style plus
// the level counted up to 100, then by level, both in the total order.
bool ranks_before(double style, double level, double other_style, double other_level);

// {roleId, role, phase, referenceScore, referenceCa, rows}: at most 200 rows,
// by style plus the level counted up to 100, then by level.
Result<nlohmann::ordered_json> similar(qv::sqlite::Connection& db, const SimilarQuery& query);

}  // namespace qv::host::roles
