// The commands of the self-update (check, download, install, open the
// download page) and of the problem report.
#pragma once

#include <string>

#include "host/core/services/records.hpp"

namespace qv::host {

class UpdateService {
 public:
  virtual ~UpdateService() = default;
  virtual CommandResult check_for_update(AppHandle& app, AppState& state,
                                         PendingUpdate& pending) = 0;
  virtual CommandResult download_update(AppHandle& app, PendingUpdate& pending) = 0;
  virtual CommandResult install_update(AppHandle& app, AppState& state, PendingUpdate& pending) = 0;
  virtual CommandResult open_update(const std::string& url) = 0;
};

class ProblemReportService {
 public:
  virtual ~ProblemReportService() = default;
  virtual CommandResult report_problem(AppHandle& app, const std::string& details) = 0;
};

}  // namespace qv::host
