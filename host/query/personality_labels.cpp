/*
 * Copies the fixed label list, in its order, into a JSON array, and puts the command that does so
 * in front of the current search service.
 */
#include "host/query/personality_labels.hpp"

#include "host/models/personality.hpp"

namespace qv::host::query {

CommandResult PersonalityLabelsCommand::personality_labels() {
  Json labels = Json::array();
  for (std::string_view label : personality::PERSONALITY_LABELS) labels.push_back(label);
  return labels;
}

void plug_personality_labels(Services& services) {
  services.search = std::make_shared<PersonalityLabelsCommand>(std::move(services.search));
}

}  // namespace qv::host::query
