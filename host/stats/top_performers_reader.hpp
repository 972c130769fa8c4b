// The readers of the top-performer filter and of its league scope, on the
// strict record reader. The filter passes over keys it does not know; its
// pool may be left out (every league).
#pragma once

#include <array>
#include <string_view>

#include "host/core/record_reader.hpp"
#include "host/stats/top_performers.hpp"

namespace qv::host::stats {

inline constexpr std::array<std::string_view, 2> LIST_POOL_NAMES = {"all", "topLeagues"};

records::Read<ListPool> read_list_pool(const records::Json& value);
records::Read<TopPerformers> read_top_performers(const records::Json& value);

}  // namespace qv::host::stats
