#include "host/app/executable.hpp"

#include "host/catalog/setup_services.hpp"
#include "host/catalog/ui_settings_commands.hpp"
#include "host/clubs/club_commands.hpp"
#include "host/core/setup_standins.hpp"
#include "host/import/commands.hpp"
#include "host/models/interest_commands.hpp"
#include "host/models/outlook_commands.hpp"
#include "host/models/roles_commands.hpp"
#include "host/models/staff_commands.hpp"
#include "host/query/needs_search.hpp"
#include "host/query/personality_labels.hpp"
#include "host/query/picker_commands.hpp"
#include "host/query/player_commands.hpp"
#include "host/query/result_exports.hpp"
#include "host/query/staff_search_commands.hpp"
#include "host/query/user_data_lookups.hpp"
#include "host/query/vfm_points.hpp"
#include "host/saves/commands.hpp"
#include "host/saves/watcher.hpp"
#include "host/stats/season.hpp"
#include "host/stats/stat_defs.hpp"
#include "host/stats/stats_service.hpp"
#include "host/updates/service.hpp"
#include "host/userdata/changes.hpp"
#include "host/userdata/commands.hpp"
#include "host/userdata/exports.hpp"
#include "host/userdata/history.hpp"

namespace qv::host {

Services executable_services(AppIconSetter apply_app_icon, updates::Settings update_settings) {
  Services services = standin_services();
  // The catalog area receives the stats area's key check as a function, and the icon setter is
  // moved because nothing else here uses it.
  catalog::plug_commands(services, std::move(apply_app_icon), stats::is_stat_key);
  import::plug_commands(services);
  interest::plug_commands(services);
  roles::plug_commands(services);
  staff::plug_commands(services);
  staff::plug_search_commands(services);
  role_weights::plug_commands(services);
  outlook::plug_commands(services);
  query::plug_player_commands(services);
  clubs::plug_commands(services, query::needs_search);
  query::plug_vfm_points(services);
  stats::plug_commands(services);
  saves::plug_commands(services);
  query::plug_picker_commands(services);
  query::plug_personality_labels(services);
  userdata::plug_commands(services, changes::club_eleven(), query::user_data_lookups());
  updates::plug_commands(services, std::move(update_settings));
  exports::plug_commands(services);
  query::plug_result_exports(services);
  return services;
}

setup::Services executable_setup_services() {
  setup::Services services = setup::standin_services();
  catalog::plug_setup(services);
  role_weights::plug_setup(services);
  import::Stages stages = import::standin_stages();
  stages.carry_last_season = stats::carry_last_season;
  stages.assign = userdata::assign_stage;
  stages.history = history::record;
  watcher::plug_setup(services);
  import::plug_setup(services, std::move(stages));
  userdata::plug_setup(services);
  return services;
}

}  // namespace qv::host
