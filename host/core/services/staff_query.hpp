// The staff search's query record, as the command's argument reader fills it
// (host/core/services/records.cpp) and staff::query_in reads it. Reading
// checks forms only; the role, the interest level and the sort field are
// texts that the search itself checks against its fixed lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/services/sort_direction.hpp"

namespace qv::host::staff {

enum class Availability : uint8_t { all, employed, unattached };
inline constexpr std::array<std::string_view, 3> AVAILABILITY_NAMES = {"all", "employed",
                                                                       "unattached"};

// Every filter optional; the array form may stop after any of them.
struct StaffFilters {
  std::optional<std::string> text;
  Availability availability = Availability::all;
  std::optional<int64_t> job_code;
  std::optional<std::string> role;
  std::optional<uint32_t> role_min;
  std::optional<uint32_t> age_min;
  std::optional<uint32_t> age_max;
  std::optional<uint32_t> ca_min;
  std::optional<std::string> exclude_club_uid;
  std::optional<std::string> list_id;
  std::optional<std::string> interest_club_uid;
  std::optional<std::string> interest_min;  // "likely" or "possible"
};

struct StaffSort {
  std::string field;
  query::Direction direction = query::Direction::asc;
  bool stars = false;
};

struct StaffQuery {
  StaffFilters filters;
  StaffSort sort;
  uint32_t offset = 0;
  uint32_t limit = 0;
};

}  // namespace qv::host::staff
