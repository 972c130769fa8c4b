// The shell's image clipboard: the PNG bytes offered on the CLIPBOARD
// selection under "image/png" only, with gtk_clipboard_set_with_data (never
// gtk_clipboard_set_image, which would decode and re-encode the picture), on
// the main thread; the caller waits for it there.
#pragma once

#include "host/core/clipboard.hpp"
#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host::gtk {

class GtkImageClipboard final : public ImageClipboard {
 public:
  explicit GtkImageClipboard(GtkAppHandle& app) : app_(app) {}
  ClipboardAnswer put_png(std::span<const uint8_t> png) override;

 private:
  GtkAppHandle& app_;
};

}  // namespace qv::host::gtk
