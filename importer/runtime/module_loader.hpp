// Loads the worker's helper modules and the save-reader package: shared
// objects `<name>.so`, found by name in the worker's folder, then the folder
// above it, and opened the first time they are needed. A module's start-up
// runs once per process; every later load returns the same interface.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace qv::importer {

// A module that is missing, cannot be opened, has no interface or fails to
// start. The text names the module and the loader's reason.
QV_DEFINE_ERROR(ModuleLoadError, qv::Error);

// The module's interface object, loading and starting the module on first
// use. Thread-safe; a module's start-up may load other modules.
void* load_module_interface(std::string_view name);

// The interface typed as the module's header declares it.
template <class T>
T& load_module(std::string_view name) {
  return *static_cast<T*>(load_module_interface(name));
}

// The folders searched, in order: HERE(), then ROOT(), unless overridden.
std::vector<std::filesystem::path> module_folders();

// Searches `folders` instead while it lives (for tests). Modules already
// loaded stay loaded.
class ScopedModuleFolders {
 public:
  explicit ScopedModuleFolders(std::vector<std::filesystem::path> folders);
  ~ScopedModuleFolders();
  ScopedModuleFolders(const ScopedModuleFolders&) = delete;
  ScopedModuleFolders& operator=(const ScopedModuleFolders&) = delete;

 private:
  std::optional<std::vector<std::filesystem::path>> previous_;
};

}  // namespace qv::importer
