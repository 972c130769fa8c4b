// The update check's usage counting: the words "day", "week", "month" and
// "first" that the manifest request carries until a check on the current
// local day has been counted, and the headers that carry them. A pure
// function of today, the last counted date, the first mark and the
// checkForUpdates flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date.hpp"

namespace qv::host::updates {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view CHECK_HEADER = "X-Quorvane-Check";
inline constexpr std::string_view VERSION_HEADER = "X-Quorvane-Version";

// An update_counted_on value: year "-" month "-" day, white space allowed
// around each part; nothing for anything else or an impossible date.
std::optional<qv::Date> read_counted_on(std::string_view text);

struct Usage {
  std::vector<std::string> words;
  Headers headers;
};

Usage usage(const qv::Date& today, const std::optional<qv::Date>& last_counted, bool first_mark,
            bool check_for_updates, std::string_view version);

}  // namespace qv::host::updates
