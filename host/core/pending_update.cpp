/*
 * Holds the two slots as optionals and moves values in and out of them under a scoped lock.
 * Callers get values of their own, not references into the shared state.
 */
#include "host/core/pending_update.hpp"

namespace qv::host {

std::optional<FoundUpdate> PendingUpdate::found() const {
  std::lock_guard<std::mutex> hold(found_mutex_);
  return found_;
}

void PendingUpdate::set_found(FoundUpdate update) {
  std::lock_guard<std::mutex> hold(found_mutex_);
  found_ = std::move(update);
}

void PendingUpdate::clear_found() {
  std::lock_guard<std::mutex> hold(found_mutex_);
  found_.reset();
}

void PendingUpdate::store_new_update(FoundUpdate update) {
  // Takes no lock itself: std::mutex is not recursive, and set_found locks found_mutex_.
  set_found(std::move(update));
  clear_archive();
}

void PendingUpdate::set_archive(std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> hold(archive_mutex_);
  archive_ = std::move(bytes);
}

std::optional<std::vector<uint8_t>> PendingUpdate::take_archive() {
  std::lock_guard<std::mutex> hold(archive_mutex_);
  std::optional<std::vector<uint8_t>> out;
  // The swap leaves archive_ without a value. A plain move would leave an engaged optional around
  // an emptied vector, and has_archive() would still answer true.
  out.swap(archive_);
  return out;
}

void PendingUpdate::clear_archive() {
  std::lock_guard<std::mutex> hold(archive_mutex_);
  archive_.reset();
}

bool PendingUpdate::has_archive() const {
  std::lock_guard<std::mutex> hold(archive_mutex_);
  return archive_.has_value();
}

}  // namespace qv::host
