// Runs the import worker of the build tree as the host does, for process
// tests: the event lines it writes on standard output parsed one by one,
// its standard error and its exit status. Test support only.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/run_tool.hpp"

namespace qv::testing {

struct WorkerRun {
  int status = -1;
  std::vector<nlohmann::ordered_json> events;
  std::string out, err;

  // The warnings of the final "done" event's summary; none without one.
  std::vector<std::string> warnings() const {
    std::vector<std::string> texts;
    if (events.empty() || !events.back().contains("summary")) return texts;
    for (const auto& w : events.back()["summary"]["warnings"])
      texts.push_back(w.get<std::string>());
    return texts;
  }
};

// Every non-empty line of `out` as JSON; a line that is not JSON ends the
// list (the test then sees fewer events than it expects).
inline std::vector<nlohmann::ordered_json> event_lines(const std::string& out) {
  std::vector<nlohmann::ordered_json> events;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    auto event = nlohmann::ordered_json::parse(line, nullptr, false);
    if (event.is_discarded()) break;
    events.push_back(std::move(event));
  }
  return events;
}

// `env` as for run_tool: a value sets the variable, nothing removes it.
inline WorkerRun run_worker(const std::filesystem::path& program,
                            const std::vector<std::string>& args,
                            const std::map<std::string, std::optional<std::string>>& env = {}) {
  ToolRun tool = run_tool(program, args, env);
  WorkerRun run;
  run.status = tool.status;
  run.events = event_lines(tool.out);
  run.out = std::move(tool.out);
  run.err = std::move(tool.err);
  return run;
}

}  // namespace qv::testing
