// The settings dialog's record: the twenty preferences in the order of their
// JSON form, with their defaults. The catalog stores and checks them
// (host/catalog/ui_settings.hpp); the dispatcher reads them as an argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::host::catalog {

std::string default_gender();          // "Male"
std::string default_wage_period();     // "week"
std::string default_sort_field();      // "ca"
std::string default_sort_direction();  // "desc"
std::string default_currency();        // "Same as FM"
std::string default_app_icon();        // "gem"

// Field order is the JSON form's order.
struct UiSettings {
  std::string theme;  // "system", "light", "dark"
  uint32_t wonderkid_max_age = 21;
  uint32_t wonderkid_min_pa = 150;
  std::string app_icon = default_app_icon();  // "gem", "lens"
  uint32_t snapshots_kept = 5;                // 1 to 10
  std::string default_gender = catalog::default_gender();
  std::string wage_period = default_wage_period();
  std::string default_sort_field = catalog::default_sort_field();
  std::string default_sort_direction = catalog::default_sort_direction();
  bool recruit_for_my_club = false;
  bool check_for_updates = true;
  bool show_welcome = true;
  std::string whats_new_seen;
  std::vector<std::string> hidden_columns;
  std::vector<std::string> attribute_columns;
  std::vector<std::string> stat_columns;
  std::string currency = default_currency();
  bool hide_ability = false;
  bool hide_hidden = false;
  bool scouting_chosen = false;

  bool operator==(const UiSettings&) const = default;
};

// {"theme", "wonderkidMaxAge", ...}: the twenty keys in field order.
nlohmann::ordered_json to_json(const UiSettings& settings);
void to_json(nlohmann::ordered_json& out, const UiSettings& settings);

}  // namespace qv::host::catalog
