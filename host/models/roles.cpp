#include "host/models/roles.hpp"

namespace qv::host::roles {

const Role* by_id(std::string_view) {
  return nullptr;
}

std::string sql_score(const Role&) {
  return "NULL";
}

}  // namespace qv::host::roles
