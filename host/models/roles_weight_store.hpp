// The role-weight overrides in force: one process-wide map from (kind, role
// id) to a weight list, which every fit and score asks before it falls back
// to the role's defaults. Lists are shared and immutable: a reader keeps the
// list it got for as long as it likes, and a writer replaces or removes the
// map's entry, never a list. Only the role-weight commands write here; until
// they fill it the map is empty and every role scores with its defaults.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::host::role_weights {

enum class Kind { player, staff };

// (attribute name, weight) pairs in scoring order.
using WeightList = std::vector<std::pair<std::string, double>>;
using SharedWeights = std::shared_ptr<const WeightList>;

// The override of (kind, id), or null. Holds the read lock for the lookup
// only; ids are compared byte for byte.
SharedWeights get(Kind kind, std::string_view id);

// Writers; each holds the write lock for its change only.
void put(Kind kind, std::string id, SharedWeights list);
void remove(Kind kind, std::string_view id);
void clear();
void replace_all(std::map<std::pair<Kind, std::string>, SharedWeights> entries);

}  // namespace qv::host::role_weights
