/*
 * Finds a module by name, opens it, starts it and keeps its interface pointer, so later requests
 * for the name get the same pointer without touching the disk. All state sits in one LoaderState
 * behind one mutex, which is held for the whole of a load, including the module's start-up. Names
 * being started are tracked to turn a circular load into an error instead of endless recursion.
 * Tests can replace the search folders for a scope.
 */
#include "importer/runtime/module_loader.hpp"

#include <dlfcn.h>

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "common/module_abi.hpp"
#include "importer/runtime/constants.hpp"

namespace qv::importer {
namespace {

struct LoaderState {
  // Recursive: a module's start-up may load the modules it needs.
  std::recursive_mutex mutex;
  // nullopt stands for the default folders; an empty list is a real setting under which no module
  // is found.
  std::optional<std::vector<std::filesystem::path>> folders;
  // std::less<> allows lookups with a string_view without building a string.
  std::map<std::string, void*, std::less<>> interfaces;
  std::set<std::string, std::less<>> starting;
};

LoaderState& state() {
  static LoaderState s;
  return s;
}

// Names come from the worker's own code; still, nothing but a plain name may
// turn into a file path.
bool valid_name(std::string_view name) {
  // With dots and slashes refused, "../x" cannot lead out of the search folders.
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// dlerror also clears the message it returns, so it is called once per failure and its text
// copied.
std::string last_dl_error() {
  const char* text = dlerror();
  return text ? text : "unknown reason";
}

std::optional<std::filesystem::path> find_module(
    std::string_view name, const std::vector<std::filesystem::path>& folders) {
  const std::string file = std::string(name) + ".so";
  // The first folder with a match wins. The error code keeps an unreadable folder from throwing;
  // it counts as having no such file.
  for (const auto& folder : folders) {
    std::error_code ec;
    std::filesystem::path candidate = folder / file;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::string folder_list(const std::vector<std::filesystem::path>& folders) {
  std::string out;
  for (const auto& folder : folders) {
    if (!out.empty()) out += ", ";
    out += folder.string();
  }
  return out.empty() ? "no folder" : out;
}

// Opens, starts and returns the interface of a module not loaded yet. A
// handle is never closed: a module that started may have handed out pointers
// into its code.
void* open_module(std::string_view name, const std::vector<std::filesystem::path>& folders) {
  const std::optional<std::filesystem::path> path = find_module(name, folders);
  if (!path) {
    throw ModuleLoadError("No module named " + quoted(name) + " (" + std::string(name) +
                          ".so not found in " + folder_list(folders) + ")");
  }
  // Drops any message left by an earlier call, so the reason reported below belongs to this step;
  // the same is done before each dlsym.
  dlerror();
  // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
  // keeps the module's symbols from resolving references in libraries loaded later.
  void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    throw ModuleLoadError("Module " + quoted(name) + " could not be loaded (" + last_dl_error() +
                          ")");
  }
  dlerror();
  auto interface_of =
      reinterpret_cast<module_abi::InterfaceFunction>(dlsym(handle, module_abi::INTERFACE_SYMBOL));
  if (!interface_of) {
    throw ModuleLoadError("Module " + quoted(name) + " has no interface (" + last_dl_error() + ")");
  }
  dlerror();
  auto start = reinterpret_cast<module_abi::StartFunction>(dlsym(handle, module_abi::START_SYMBOL));
  // The start function is optional. A result other than 0 means failure, with the reason written
  // into the buffer.
  if (start) {
    std::array<char, 4096> error{};
    if (start(error.data(), error.size()) != 0) {
      // Ends the text even if the module filled all 4096 bytes.
      error.back() = '\0';
      const std::string reason = error[0] ? error.data() : "no reason given";
      throw ModuleLoadError("Module " + quoted(name) + " failed to start (" + reason + ")");
    }
  }
  // Asked for only after start-up has succeeded, so the module can prepare the object there.
  void* interface = interface_of();
  if (!interface) {
    throw ModuleLoadError("Module " + quoted(name) + " has no interface (" +
                          module_abi::INTERFACE_SYMBOL + " returned nothing)");
  }
  return interface;
}

}  // namespace

std::vector<std::filesystem::path> module_folders() {
  LoaderState& s = state();
  // load_module_interface calls this with the mutex already held, which also relies on the mutex
  // being recursive.
  std::lock_guard lock(s.mutex);
  if (s.folders) return *s.folders;
  return {HERE(), ROOT()};
}

void* load_module_interface(std::string_view name) {
  if (!valid_name(name)) throw ModuleLoadError("Invalid module name " + quoted(name));
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  if (auto it = s.interfaces.find(name); it != s.interfaces.end()) return it->second;
  // The lock admits one thread, so a name found here comes from further up this same call chain:
  // directly, or through another module, as when a loads b and b loads a.
  if (s.starting.contains(name)) {
    throw ModuleLoadError("Module " + quoted(name) + " is loaded again by its own start-up");
  }
  // Fetched before the name is marked, so an error from resolving the default folders leaves no
  // mark behind.
  const std::vector<std::filesystem::path> folders = module_folders();
  s.starting.emplace(name);
  try {
    void* interface = open_module(name, folders);
    s.starting.erase(s.starting.find(name));
    // Only a module that has started is remembered; after a failed load the next request opens the
    // file again.
    s.interfaces.emplace(std::string(name), interface);
    return interface;
  } catch (...) {
    s.starting.erase(s.starting.find(name));
    throw;
  }
}

// Affects only modules not loaded yet: an interface already remembered is returned without looking
// at the folders.
ScopedModuleFolders::ScopedModuleFolders(std::vector<std::filesystem::path> folders) {
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  previous_ = std::exchange(s.folders, std::move(folders));
}

// Puts back what this scope found, so nested scopes must end in reverse order.
ScopedModuleFolders::~ScopedModuleFolders() {
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  s.folders = std::move(previous_);
}

}  // namespace qv::importer
