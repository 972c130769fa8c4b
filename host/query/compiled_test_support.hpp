// For the compilation's tests: a compiled condition's values bound to a
// statement, and written as one JSON text to compare with a golden one.
#pragma once

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/sqlite.hpp"
#include "host/query/compile_filters.hpp"

namespace qv::host::query::test_support {

inline void bind_params(qv::sqlite::Statement& stmt, const std::vector<SqlValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    std::visit(
        [&](const auto& x) {
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::nullptr_t>)
            stmt.bind_null(at);
          else
            stmt.bind(at, x);
        },
        params[i]);
  }
}

// ["Male",25,0.5,null]
inline std::string params_text(const std::vector<SqlValue>& params) {
  Json out = Json::array();
  for (const SqlValue& v : params) std::visit([&](const auto& x) { out.push_back(Json(x)); }, v);
  return out.dump();
}

}  // namespace qv::host::query::test_support
