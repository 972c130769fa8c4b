// Runs one job under its own warnings recorder and turns whatever it does
// into a Job: its value, or its failure's text, and every warning it raised.
// Only a thread cancellation passes through; it must not be swallowed.
#pragma once

#include <functional>

#include "common/json.hpp"
#include "importer/modules/background/background.hpp"

namespace qv::importer::background {

Job run_job(const std::function<json::Value()>& fn);

}  // namespace qv::importer::background
