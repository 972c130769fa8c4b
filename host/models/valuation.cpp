/*
 * Reports success with no estimates, without using the connection or the progress argument.
 */
#include "host/models/valuation.hpp"

namespace qv::host::valuation {

Result<std::optional<Estimates>> compute_with(qv::sqlite::Connection&, const Progress&) {
  return std::optional<Estimates>();
}

}  // namespace qv::host::valuation
