// A dialog facility for tests that answers from a script: each call takes the
// next scripted answer (failed once the script is used up) and is recorded
// with the dialog's kind and its whole request.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/dialogs.hpp"

namespace qv::host::fakes {

class ScriptedDialogs final : public DialogFacility {
 public:
  struct Shown {
    std::string kind;  // "open_file", "open_folder", "save_file", "message"
    std::string title;
    std::string suggested_name;       // save_file
    std::vector<FileFilter> filters;  // open_file, save_file
  };

  void then(DialogAnswer answer);
  std::vector<Shown> shown() const;

  DialogAnswer open_file(const OpenFileRequest& request) override;
  DialogAnswer open_folder(const OpenFolderRequest& request) override;
  DialogAnswer save_file(const SaveFileRequest& request) override;
  DialogAnswer message(const MessageRequest& request) override;

 private:
  DialogAnswer next(Shown shown);

  mutable std::mutex mutex_;
  std::deque<DialogAnswer> script_;
  std::vector<Shown> shown_;
};

}  // namespace qv::host::fakes
