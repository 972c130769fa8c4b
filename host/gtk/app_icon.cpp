#include "host/gtk/app_icon.hpp"

#include "host/core/app_config.hpp"

namespace qv::host::gtk {
namespace {

GdkPixbuf* lens_icon() {
  auto png = icons::lens_icon_png();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The sizes the lens is offered in, smallest first. GTK 3 on X11 writes the
// icon list into _NET_WM_ICON only up to what one property request may carry
// (at most 262,144 values, fewer without big requests) and stops at the first
// picture that does not fit, so a 512 by 512 picture alone would leave the
// window with no icon. Smallest first, the list keeps every size that fits;
// the window manager picks among them.
constexpr int LENS_SIZES[] = {16, 32, 48, 64, 128, 256, 512};

void set_icon(GtkAppHandle& app, bool lens) {
  if (!app.on_main_thread()) return;
  GtkWindow* window = app.main_window();
  if (window == nullptr) return;
  if (!lens) {
    GdkPixbuf* icon = default_icon();
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
    return;
  }
  GdkPixbuf* picture = lens_icon();
  if (picture == nullptr) return;
  GList* list = nullptr;
  for (int size : LENS_SIZES) {
    list =
        g_list_append(list, size == gdk_pixbuf_get_width(picture)
                                ? g_object_ref(picture)
                                : gdk_pixbuf_scale_simple(picture, size, size, GDK_INTERP_HYPER));
  }
  gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
  g_object_unref(picture);
}

}  // namespace

GdkPixbuf* default_icon() {
  auto rgba = icons::default_window_icon_rgba();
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
    app.post_to_main([&app, lens] { set_icon(app, lens); });
  }
}

}  // namespace qv::host::gtk
