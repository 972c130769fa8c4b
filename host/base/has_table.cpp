#include "host/base/has_table.hpp"

#include <exception>

namespace qv::host::clubs {

bool has_table(qv::sqlite::Connection& db, std::string_view name) noexcept {
  try {
    // "=" on a column compares with its declared collation, BINARY for
    // sqlite_master.name, so letter case matters.
    auto stmt = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    stmt.bind(1, name);
    return stmt.step();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qv::host::clubs
