/*
 * Offers PNG bytes on the clipboard through GTK callbacks: put_png checks the signature, then on
 * the main thread copies the bytes to the heap and registers hand_over to serve requests for them
 * and forget to free them.
 */
#include "host/gtk/image_clipboard.hpp"

#include <vector>

namespace qv::host::gtk {
namespace {

using Picture = std::vector<uint8_t>;

void hand_over(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* picture = static_cast<const Picture*>(data);
  gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8, picture->data(),
                         static_cast<gint>(picture->size()));
}

void forget(GtkClipboard*, gpointer data) {
  delete static_cast<Picture*>(data);
}

}  // namespace

ClipboardAnswer GtkImageClipboard::put_png(std::span<const uint8_t> png) {
  if (!has_png_signature(png)) return {ClipboardOutcome::not_a_picture, {}};
  bool stored = false;
  const bool ran = app_.run_on_main([&] {
    static const GtkTargetEntry TARGETS[] = {{const_cast<gchar*>("image/png"), 0, 0}};
    // GTK asks for the data long after this call, so the copy must outlive the caller's span.
    auto* picture = new Picture(png.begin(), png.end());
    stored = gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), TARGETS, 1,
                                         hand_over, forget, picture);
    // When the call fails GTK ignores both callbacks, so forget won't free the copy.
    if (!stored) delete picture;
  });
  if (!ran) return {ClipboardOutcome::not_taken, "the event loop has ended"};
  return {stored ? ClipboardOutcome::done : ClipboardOutcome::refused, {}};
}

}  // namespace qv::host::gtk
