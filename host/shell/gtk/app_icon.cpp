/*
 * Gives the main window either the lens icon, decoded from a PNG, or the default one, built from
 * raw pixels. A call from another thread is queued for the main thread. Both builders hand their
 * caller a reference to release.
 */
#include "host/shell/gtk/app_icon.hpp"

#include "host/shell/app_config.hpp"

namespace qv::host::gtk {
namespace {

GdkPixbuf* lens_icon() {
  auto png = icons::lens_icon_png();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf, so without this reference it would go away with the loader
    // below.
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

void set_icon(GtkAppHandle& app, bool lens) {
  if (!app.on_main_thread()) return;
  GtkWindow* window = app.main_window();
  if (window == nullptr) return;
  GdkPixbuf* icon = lens ? lens_icon() : default_icon();
  if (icon == nullptr) return;
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

}  // namespace

GdkPixbuf* default_icon() {
  auto rgba = icons::default_window_icon_rgba();
  // The bytes are not copied; the pixel data must outlive the pixbuf.
  GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icons::DEFAULT_ICON_WIDTH,
                                icons::DEFAULT_ICON_HEIGHT, icons::DEFAULT_ICON_WIDTH * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

void apply_app_icon(GtkAppHandle& app, std::string_view choice) {
  const bool lens = choice == "lens";
  if (app.on_main_thread()) {
    set_icon(app, lens);
  } else {
    // Captures the flag and not choice, whose text may be gone when the work runs.
    app.post_to_main([&app, lens] { set_icon(app, lens); });
  }
}

}  // namespace qv::host::gtk
