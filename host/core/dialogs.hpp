// The native-dialog facility, as commands see it: an open-file panel, a
// folder chooser, a save panel (which asks before replacing a file) and a
// message dialog. The application builder registers the shell's facility in
// the managed state; each call shows its dialog on the main thread, modal to
// the window, and waits for the answer, so a command calls it from the task
// runtime's blocking pool (run_dialog), never from the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::host {

class TaskRuntime;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "fm"
};

struct OpenFileRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
};

struct OpenFolderRequest {
  std::string title;
  std::optional<std::filesystem::path> start_folder;
};

struct SaveFileRequest {
  std::string title;
  std::string suggested_name;
  std::vector<FileFilter> filters;
};

struct MessageRequest {
  enum class Kind { info, warning, error };
  Kind kind = Kind::info;
  std::string title;
  std::string text;
};

struct DialogAnswer {
  enum class Kind {
    path,       // a local path: `path`
    not_local,  // a location with no local path: `location` (its URI)
    cancelled,  // dismissed
    failed,     // not shown or no answer (the loop has ended): `location` says why
  };
  Kind kind = Kind::failed;
  std::filesystem::path path;
  std::string location;

  static DialogAnswer chosen(std::filesystem::path path) {
    return {Kind::path, std::move(path), {}};
  }
  static DialogAnswer elsewhere(std::string uri) { return {Kind::not_local, {}, std::move(uri)}; }
  static DialogAnswer cancel() { return {Kind::cancelled, {}, {}}; }
  static DialogAnswer failure(std::string why) { return {Kind::failed, {}, std::move(why)}; }
};

// A facility with no dialogs answers every call as failed; the shell's own
// and the tests' scripted one override each call.
class DialogFacility {
 public:
  virtual ~DialogFacility() = default;
  virtual DialogAnswer open_file(const OpenFileRequest&) { return unavailable(); }
  virtual DialogAnswer open_folder(const OpenFolderRequest&) { return unavailable(); }
  virtual DialogAnswer save_file(const SaveFileRequest&) { return unavailable(); }
  // Cancelled once the user has closed it.
  virtual DialogAnswer message(const MessageRequest&) { return unavailable(); }

 private:
  static DialogAnswer unavailable() { return DialogAnswer::failure("no dialogs in this build"); }
};

// Runs one dialog call as a job of the runtime's blocking pool and waits for
// it; a wait that ends abnormally answers failed.
DialogAnswer run_dialog(TaskRuntime& runtime, std::function<DialogAnswer()> call);

}  // namespace qv::host
