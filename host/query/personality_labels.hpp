// The command personality_labels: the fixed texts the filter editor offers
// for the personality filter, the same the labelling stores with each
// player. It reads no database and takes no lock, so it answers with or
// without an active snapshot.
#pragma once

#include <memory>

#include "host/core/services/services.hpp"

namespace qv::host::query {

class PersonalityLabelsCommand : public SearchServiceForward {
 public:
  using SearchServiceForward::SearchServiceForward;

  // The 39 labels as a JSON array, in their fixed order.
  CommandResult personality_labels() override;
};

// Serves personality_labels in front of services.search.
void plug_personality_labels(Services& services);

}  // namespace qv::host::query
