// The update commands (check_for_update, download_update, install_update,
// open_update) and report_problem, as the composition root plugs them in.
// What they stand on (programs, system facts, the self-update facility, the
// clock, the environment, the diagnostic line) is handed in, so tests give
// their own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/date.hpp"
#include "host/core/services/services.hpp"
#include "host/updates/facility.hpp"
#include "host/updates/programs.hpp"
#include "host/updates/settings.hpp"

namespace qv::host::updates {

struct Ground {
  Settings settings;
  std::shared_ptr<Programs> programs;
  std::shared_ptr<SystemFacts> facts;
  std::shared_ptr<UpdateFacility> facility;
  // Today's local date.
  std::function<qv::Date()> today;
  // An environment variable's value; nothing when unset.
  std::function<std::optional<std::string>(const char*)> env;
  // One line on standard error ("quorvane update check: …").
  std::function<void(const std::string&)> diagnostic;
};

// The executables' ground: the system's programs and facts, the HTTPS
// facility, the local clock, the process's environment and standard error.
Ground system_ground(Settings settings);

class Updates : public UpdateService, public ProblemReportService {
 public:
  explicit Updates(Ground ground) : ground_(std::move(ground)) {}

  CommandResult check_for_update(AppHandle& app, AppState& state, PendingUpdate& pending) override;
  CommandResult download_update(AppHandle& app, PendingUpdate& pending) override;
  CommandResult install_update(AppHandle& app, AppState& state, PendingUpdate& pending) override;
  CommandResult open_update(const std::string& url) override;
  CommandResult report_problem(AppHandle& app, const std::string& details) override;

 private:
  Ground ground_;
};

// The endpoint's address when it reads as an absolute URL (a scheme, "://"
// and a host); nothing otherwise.
bool reads_as_url(std::string_view address);

void plug_commands(Services& services, Settings settings);

}  // namespace qv::host::updates
