// The player roles the search can filter and sort by. Until the role table
// lands it is empty: no id names a role.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::host::roles {

struct Role {
  std::string id;
  std::vector<std::string> positions;  // position codes
};

// The role of ROLES with that id, or null.
const Role* by_id(std::string_view id);

// The SQL expression of the role's score (0 to 100) over a players row.
std::string sql_score(const Role& role);

}  // namespace qv::host::roles
