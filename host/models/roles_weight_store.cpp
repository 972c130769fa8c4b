/*
 * Holds weight lists in one process-wide Store with a map per kind behind a shared mutex. Lookups
 * run side by side under the shared lock, and changes take it exclusively. A returned list stays
 * valid after its entry changes because the caller owns a reference.
 */
#include "host/models/roles_weight_store.hpp"

#include <array>
#include <mutex>
#include <shared_mutex>

namespace qv::host::role_weights {

namespace {

struct Store {
  std::shared_mutex lock;
  // One map per kind, so a lookup needs no key built.
  std::array<std::map<std::string, SharedWeights, std::less<>>, 2> maps;

  auto& of(Kind kind) { return maps[kind == Kind::player ? 0 : 1]; }
};

// Created on first use, and the language makes that first initialization thread-safe.
Store& store() {
  static Store instance;
  return instance;
}

}  // namespace

SharedWeights get(Kind kind, std::string_view id) {
  Store& s = store();
  std::shared_lock hold(s.lock);
  const auto& map = s.of(kind);
  auto it = map.find(id);
  // The shared pointer is copied while the lock is still held, so a writer cannot drop the list in
  // between.
  return it == map.end() ? nullptr : it->second;
}

void put(Kind kind, std::string id, SharedWeights list) {
  Store& s = store();
  std::unique_lock hold(s.lock);
  s.of(kind).insert_or_assign(std::move(id), std::move(list));
}

void remove(Kind kind, std::string_view id) {
  Store& s = store();
  std::unique_lock hold(s.lock);
  auto& map = s.of(kind);
  if (auto it = map.find(id); it != map.end()) map.erase(it);
}

void clear() {
  Store& s = store();
  std::unique_lock hold(s.lock);
  for (auto& map : s.maps) map.clear();
}

void replace_all(std::map<std::pair<Kind, std::string>, SharedWeights> entries) {
  std::array<std::map<std::string, SharedWeights, std::less<>>, 2> fresh;
  // The new maps are built before the lock is taken, which keeps readers waiting only for the
  // swap. The old maps end up in fresh, which is destroyed after the lock is released.
  for (auto& [key, list] : entries)
    fresh[key.first == Kind::player ? 0 : 1].emplace(key.second, std::move(list));
  Store& s = store();
  std::unique_lock hold(s.lock);
  s.maps.swap(fresh);
}

}  // namespace qv::host::role_weights
