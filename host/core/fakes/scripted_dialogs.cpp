/*
 * Reduces each dialog request to a record and passes it to next(), which pairs it with the oldest
 * scripted answer. One mutex covers script and records, so concurrent calls each take a different
 * answer.
 */
#include "host/core/fakes/scripted_dialogs.hpp"

namespace qv::host::fakes {

void ScriptedDialogs::then(DialogAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

DialogAnswer ScriptedDialogs::next(Shown shown) {
  std::lock_guard lock(mutex_);
  shown_.push_back(std::move(shown));
  // The call is already recorded at this point, so a dialog beyond the end of the script still
  // appears in shown().
  if (script_.empty()) return DialogAnswer::failure("no answer scripted");
  DialogAnswer answer = std::move(script_.front());
  script_.pop_front();
  return answer;
}

DialogAnswer ScriptedDialogs::open_file(const OpenFileRequest& request) {
  // The fields are positional: kind, title, suggested name, filters.
  return next({"open_file", request.title, {}, request.filters});
}
DialogAnswer ScriptedDialogs::open_folder(const OpenFolderRequest& request) {
  return next({"open_folder", request.title, {}, {}});
}
DialogAnswer ScriptedDialogs::save_file(const SaveFileRequest& request) {
  return next({"save_file", request.title, request.suggested_name, request.filters});
}
DialogAnswer ScriptedDialogs::message(const MessageRequest& request) {
  return next({"message", request.title, {}, {}});
}

}  // namespace qv::host::fakes
