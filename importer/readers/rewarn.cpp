/*
 * Hands each recorded text to warn unchanged; an empty list does nothing.
 */
#include "importer/readers/rewarn.hpp"

#include "common/warnings.hpp"

namespace qv::importer {

void rewarn(const std::vector<std::string>& messages) {
  for (const std::string& text : messages) warn(text);
}

}  // namespace qv::importer
