// What a worker module exports so the worker can load it by name: two C
// symbols, made by one macro so every module does it the same way. Here in
// common/ because the save-reader package is such a module too, and it
// stands below the importer.
//
//   quorvane_module_start(error, capacity): the module's start-up, run once
//     per process when the module is first loaded. Returns 0 on success;
//     otherwise non-zero, with the reason as NUL-terminated text in `error`
//     (cut to `capacity` bytes). A module without start-up omits it.
//   quorvane_module_interface(): the module's interface object (a struct of
//     functions or an abstract class declared in the module's header).
//
// Usage, at namespace scope in one source file of the module:
//
//   QV_MODULE_EXPORT(&interface_object);                 // no start-up
//   QV_MODULE_EXPORT_WITH_START(&interface_object, start);  // void start()
//
// `start` reports failure by throwing; the macro turns the exception into the
// error text ("<ClassName>: <text>"), so no exception crosses the C boundary.
#pragma once

#include <cstddef>
#include <cstring>
#include <exception>
#include <string>

#include "common/error.hpp"

namespace qv::module_abi {

inline constexpr const char* START_SYMBOL = "quorvane_module_start";
inline constexpr const char* INTERFACE_SYMBOL = "quorvane_module_interface";

using StartFunction = int (*)(char* error, size_t capacity);
using InterfaceFunction = void* (*)();

inline void copy_error(const std::string& text, char* error, size_t capacity) noexcept {
  if (capacity == 0) return;
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}

inline int run_start(void (*start)(), char* error, size_t capacity) noexcept {
  try {
    start();
    return 0;
  } catch (const std::exception& e) {
    try {
      copy_error(std::string(qv::class_name_of(e)) + ": " + e.what(), error, capacity);
    } catch (...) {
      copy_error("start-up failed", error, capacity);
    }
  } catch (...) {
    copy_error(std::string(qv::FOREIGN_ERROR_CLASS) + ": start-up failed", error, capacity);
  }
  return 1;
}

}  // namespace qv::module_abi

#define QV_MODULE_EXPORT(interface_pointer)                                             \
  extern "C" __attribute__((visibility("default"))) void* quorvane_module_interface() { \
    return const_cast<void*>(static_cast<const void*>(interface_pointer));              \
  }                                                                                     \
  static_assert(true, "")

#define QV_MODULE_EXPORT_WITH_START(interface_pointer, start_function)                           \
  extern "C" __attribute__((visibility("default"))) int quorvane_module_start(char* error,       \
                                                                              size_t capacity) { \
    return ::qv::module_abi::run_start(start_function, error, capacity);                         \
  }                                                                                              \
  QV_MODULE_EXPORT(interface_pointer)
