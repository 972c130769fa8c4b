// The image clipboard, as copy_image sees it: the page's PNG bytes put on the
// system clipboard unchanged, as the only representation, under the
// "image/png" target. Only the PNG signature (the first 8 bytes) is checked;
// the picture is never decoded. The shell registers its clipboard in the
// managed state; a call waits for the main thread, so it runs on the task
// runtime's blocking pool.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::host {

enum class ClipboardOutcome {
  done,
  not_a_picture,  // no PNG signature: the clipboard is left as it was
  not_taken,      // the main thread never took the job: `why` says why
  refused,        // the clipboard refused the picture
};

struct ClipboardAnswer {
  ClipboardOutcome outcome = ClipboardOutcome::refused;
  std::string why;  // not_taken: the shell's text
};

// Whether the bytes begin with the PNG signature 89 50 4E 47 0D 0A 1A 0A.
bool has_png_signature(std::span<const uint8_t> bytes);

class ImageClipboard {
 public:
  virtual ~ImageClipboard() = default;
  virtual ClipboardAnswer put_png(std::span<const uint8_t> png) = 0;
};

}  // namespace qv::host
