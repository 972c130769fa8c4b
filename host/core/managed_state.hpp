// The managed-state store: shared values registered once and looked up by
// type by commands and threads (AppState, PendingUpdate, the facilities).
// A lookup of a type nobody registered answers nothing; the command
// dispatcher turns that into its plain-text rejection.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>

namespace qv::host {

class StateStore {
 public:
  // Registers `value` under its type. A type registers once: a second
  // registration is refused (false) and the first value stays.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)))
        .second;
  }

  // The value registered under T, or null when none is.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::shared_lock lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  template <class T>
  bool has() const {
    return try_get<T>() != nullptr;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace qv::host
