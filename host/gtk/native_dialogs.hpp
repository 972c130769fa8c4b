// The shell's dialog facility: GtkFileChooserNative for the open-file panel,
// the folder chooser and the save panel, GtkMessageDialog for messages; each
// shown on the main thread, modal to the main window, while the calling job
// of the blocking pool waits for the answer. A call from the main thread
// itself, or once the loop has ended, answers failed.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "host/core/dialogs.hpp"
#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host::gtk {

class GtkDialogFacility final : public DialogFacility {
 public:
  explicit GtkDialogFacility(GtkAppHandle& app) : app_(app) {}

  DialogAnswer open_file(const OpenFileRequest& request) override;
  DialogAnswer open_folder(const OpenFolderRequest& request) override;
  DialogAnswer save_file(const SaveFileRequest& request) override;
  DialogAnswer message(const MessageRequest& request) override;

  // After the loop has ended: every dialog still waited for answers failed.
  void close_all();

  struct Waiter;

 private:
  DialogAnswer show(std::function<void(std::shared_ptr<Waiter>)> open);

  GtkAppHandle& app_;
  std::mutex mutex_;
  std::set<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace qv::host::gtk
