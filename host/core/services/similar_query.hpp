// The similar-players query record, as the command's argument reader fills
// it (host/core/services/records.cpp) and roles::similar reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::host::roles {

struct SimilarQuery {
  std::string uid;
  std::optional<std::string> role;  // none: the reference's best role in possession
  std::optional<double> min_style;  // none: 75
  std::optional<int64_t> max_age;
  bool exclude_same_club = false;
  bool at_potential = false;
  std::optional<int64_t> ca_within;
  bool ca_at_least = false;
};

}  // namespace qv::host::roles
