// The window's appearance as the page's theme sets it. WebKitGTK reports
// prefers-color-scheme from GTK's settings (the prefer-dark setting and a
// theme name's dark variant), so light and dark set those, and "system" puts
// back what the system had chosen when the window opened. GTK's settings are
// the process's, which is the one window's. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv::host::gtk {

enum class Theme { light, dark, system };

// "light", "dark", or null for the system; nothing for any other value.
std::optional<Theme> theme_from_name(std::optional<std::string_view> name);

class WindowTheme {
 public:
  // Records the system's choice from the settings of the default screen.
  WindowTheme();
  void set(Theme theme);

 private:
  gboolean system_prefers_dark_ = FALSE;
  std::string system_theme_;
};

// The light variant of a theme name: "Adwaita-dark" and "Adwaita:dark" give
// "Adwaita"; any other name stays as it is.
std::string light_theme_name(std::string_view name);

}  // namespace qv::host::gtk
