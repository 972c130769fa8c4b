/*
 * Supplies the default texts that the UiSettings member initialisers call, and turns a filled
 * record into JSON. The form of to_json that returns a value hands the work to the form that fills
 * its argument, so the key list exists once.
 */
#include "host/core/services/ui_settings.hpp"

namespace qv::host::catalog {

using Json = nlohmann::ordered_json;

std::string default_gender() {
  return "Male";
}
std::string default_wage_period() {
  return "week";
}
std::string default_sort_field() {
  return "ca";
}
std::string default_sort_direction() {
  return "desc";
}
std::string default_currency() {
  return "Same as FM";
}
std::string default_app_icon() {
  return "gem";
}

// Starting from a new object drops whatever out held before. ordered_json keeps insertion order,
// so the order of these assignments is the order of the written keys, and moving a line changes
// the output.
void to_json(nlohmann::ordered_json& out, const UiSettings& s) {
  out = Json::object();
  out["theme"] = s.theme;
  out["wonderkidMaxAge"] = s.wonderkid_max_age;
  out["wonderkidMinPa"] = s.wonderkid_min_pa;
  out["appIcon"] = s.app_icon;
  out["snapshotsKept"] = s.snapshots_kept;
  out["defaultGender"] = s.default_gender;
  out["wagePeriod"] = s.wage_period;
  out["defaultSortField"] = s.default_sort_field;
  out["defaultSortDirection"] = s.default_sort_direction;
  out["recruitForMyClub"] = s.recruit_for_my_club;
  out["checkForUpdates"] = s.check_for_updates;
  out["showWelcome"] = s.show_welcome;
  out["whatsNewSeen"] = s.whats_new_seen;
  out["hiddenColumns"] = s.hidden_columns;
  out["attributeColumns"] = s.attribute_columns;
  out["statColumns"] = s.stat_columns;
  out["currency"] = s.currency;
  out["hideAbility"] = s.hide_ability;
  out["hideHidden"] = s.hide_hidden;
  out["scoutingChosen"] = s.scouting_chosen;
}

nlohmann::ordered_json to_json(const UiSettings& settings) {
  Json out;
  to_json(out, settings);
  return out;
}

}  // namespace qv::host::catalog
