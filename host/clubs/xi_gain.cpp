#include "host/clubs/xi_gain.hpp"

#include "host/core/error_codes.hpp"

namespace qv::host::clubs {

Result<XiGain> xi_gain_sql(qv::sqlite::Connection&, std::string_view,
                           std::optional<std::string_view>) {
  return AppError::coded(codes::INVALID_QUERY, "The best-eleven comparison is not available");
}

}  // namespace qv::host::clubs
