// Warnings of a background job, raised again in the worker: a job records
// its warnings as texts, and when it ran in the forked child those texts are
// the only way they reach the import's warnings.
#pragma once

#include <string>
#include <vector>

namespace qv::importer {

// Raises one warning per text, in order, each as often as it occurs.
void rewarn(const std::vector<std::string>& messages);

}  // namespace qv::importer
