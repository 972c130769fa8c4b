/*
 * Hands payloads from one thread to another through named slots guarded by one mutex and one
 * condition variable. deliver and finish mark slots ready and wake the waiters; wait_take sleeps
 * until its slot is ready and empties it.
 */
#include "importer/modules/background/mailbox.hpp"

#include <algorithm>
#include <utility>

namespace qv::importer::background {

Mailbox::Mailbox(std::vector<std::string> names) {
  slots_.reserve(names.size());
  for (auto& name : names) {
    // The length is read before the name is moved into its slot.
    longest_ = std::max(longest_, name.size());
    slots_.push_back(Slot{std::move(name), false, std::nullopt});
  }
}

// Callers hold the mutex while they use the returned slot; the pointer stays valid because slots_
// never grows after construction.
Mailbox::Slot* Mailbox::find(std::string_view name) noexcept {
  for (auto& slot : slots_)
    if (slot.name == name) return &slot;
  return nullptr;
}

bool Mailbox::knows(std::string_view name) const noexcept {
  return std::any_of(slots_.begin(), slots_.end(),
                     [&](const Slot& slot) { return slot.name == name; });
}

void Mailbox::deliver(std::string_view name, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    Slot* slot = find(name);
    if (slot == nullptr) return;
    slot->payload = std::move(payload);
    slot->ready = true;
  }
  // Waiters for different names share this condition variable, so waking just one could wake the
  // wrong one.
  changed_.notify_all();
}

void Mailbox::finish() {
  {
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) slot.ready = true;
  }
  changed_.notify_all();
}

std::optional<std::string> Mailbox::wait_take(std::string_view name) {
  std::unique_lock lock(mutex_);
  Slot* slot = find(name);
  if (slot == nullptr) return std::nullopt;
  changed_.wait(lock, [&] { return slot->ready; });
  // The slot stays ready but empty, so a second take returns nothing at once.
  return std::exchange(slot->payload, std::nullopt);
}

bool Mailbox::holds(std::string_view name) {
  std::lock_guard lock(mutex_);
  const Slot* slot = find(name);
  return slot != nullptr && slot->payload.has_value();
}

}  // namespace qv::importer::background
