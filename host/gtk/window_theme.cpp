/*
 * Switches GTK's process-wide settings between light, dark and the values recorded at
 * construction. Each call to set starts from that record, not from the current settings, so
 * switching back and forth loses nothing.
 */
#include "host/gtk/window_theme.hpp"

namespace qv::host::gtk {
namespace {

GtkSettings* settings() {
  return gtk_settings_get_default();
}

}  // namespace

std::optional<Theme> theme_from_name(std::optional<std::string_view> name) {
  if (!name) return Theme::system;
  if (*name == "light") return Theme::light;
  if (*name == "dark") return Theme::dark;
  return std::nullopt;
}

std::string light_theme_name(std::string_view name) {
  for (std::string_view suffix : {"-dark", ":dark"}) {
    // The strict size test leaves a name that is only a suffix, such as "-dark", whole instead of
    // empty.
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      return std::string(name.substr(0, name.size() - suffix.size()));
    }
  }
  return std::string(name);
}

WindowTheme::WindowTheme() {
  gchar* name = nullptr;
  g_object_get(settings(), "gtk-application-prefer-dark-theme", &system_prefers_dark_,
               "gtk-theme-name", &name, nullptr);
  system_theme_ = name ? name : "";
  // g_object_get returned an allocated copy, which the caller must free.
  g_free(name);
}

void WindowTheme::set(Theme theme) {
  gboolean dark = system_prefers_dark_;
  std::string name = system_theme_;
  if (theme == Theme::light) {
    dark = FALSE;
    name = light_theme_name(system_theme_);
  } else if (theme == Theme::dark) {
    dark = TRUE;
  }
  g_object_set(settings(), "gtk-application-prefer-dark-theme", dark, nullptr);
  // With no recorded name, the theme name is left untouched.
  if (!name.empty()) g_object_set(settings(), "gtk-theme-name", name.c_str(), nullptr);
}

}  // namespace qv::host::gtk
