// The gain a player would bring to a club's best eleven, as SQL over a
// players row, for the search's XI-fit filter and sort. Until the squad
// views land there is no XI gain: every request is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::clubs {

struct XiGain {
  std::string gain_sql;
  // The least current ability among the players of that eleven.
  std::optional<int64_t> weakest_ca;
};

Result<XiGain> xi_gain_sql(qv::sqlite::Connection& db, std::string_view club_uid,
                           std::optional<std::string_view> formation);

}  // namespace qv::host::clubs
