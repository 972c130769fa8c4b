// The application icon: exactly "lens" shows the compiled-in 512 by 512
// picture (scaled to every size the X server takes) as the main window's
// icon; any other choice gives back the 32 by 32 default. Runs at once on the
// main thread; from any other thread it is posted without waiting, and
// dropped silently once the loop has ended.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host::gtk {

void apply_app_icon(GtkAppHandle& app, std::string_view choice);

// The 32 by 32 default icon; a new reference.
GdkPixbuf* default_icon();

}  // namespace qv::host::gtk
