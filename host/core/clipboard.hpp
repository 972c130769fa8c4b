// The image clipboard, as copy_image sees it: the page's PNG bytes put on the
// system clipboard unchanged, as the only representation, under the
// "image/png" target. Only the PNG signature (the first 8 bytes) is checked;
// the picture is never decoded. The shell registers its clipboard in the
// managed state; a call waits for the main thread, so it runs on the task
// runtime's blocking pool.
#pragma once

#include <cstdint>
#include <span>

namespace qv::host {

enum class ClipboardOutcome {
  done,
  not_a_picture,  // no PNG signature: the clipboard is left as it was
  failed,         // the main thread could not take it, or the clipboard refused it
};

// Whether the bytes begin with the PNG signature 89 50 4E 47 0D 0A 1A 0A.
bool has_png_signature(std::span<const uint8_t> bytes);

class ImageClipboard {
 public:
  virtual ~ImageClipboard() = default;
  virtual ClipboardOutcome put_png(std::span<const uint8_t> png) = 0;
};

}  // namespace qv::host
