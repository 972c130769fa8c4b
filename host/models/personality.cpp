#include "host/models/personality.hpp"

namespace qv::host::personality {

std::optional<std::string> compute_labels(const LabelRow&) {
  return std::nullopt;
}

}  // namespace qv::host::personality
