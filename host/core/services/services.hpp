// The serving areas behind the command dispatcher, one interface each. A
// serving subsystem implements its interface and is plugged in here; until
// then its stand-in answers every command with a plain-text rejection naming
// the command.
#pragma once

#include <memory>

#include "host/core/services/catalog.hpp"
#include "host/core/services/clubs.hpp"
#include "host/core/services/models.hpp"
#include "host/core/services/search.hpp"
#include "host/core/services/stats.hpp"
#include "host/core/services/updates.hpp"
#include "host/core/services/userdata.hpp"

namespace qv::host {

struct Services {
  std::shared_ptr<CatalogService> catalog;
  std::shared_ptr<SearchService> search;
  std::shared_ptr<ModelsService> models;
  std::shared_ptr<ClubsService> clubs;
  std::shared_ptr<StatsService> stats;
  std::shared_ptr<UserDataService> userdata;
  std::shared_ptr<UpdateService> updates;
  std::shared_ptr<ProblemReportService> problem_report;
  RecordChecks checks;
};

// Every area served by its stand-in, except the clubs, whose commands are
// all served (clubs::plug_commands) and which stay empty here.
Services standin_services();

// The text a stand-in's call is rejected with.
std::string unavailable_text(std::string_view command);

}  // namespace qv::host
