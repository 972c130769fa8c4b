/*
 * Answers with the package of the innermost living ScopedPackage, or else with the one the module
 * loader provides.
 */
#include "importer/runtime/loaded_package.hpp"

#include <utility>

#include "importer/runtime/module_loader.hpp"

namespace qv::importer {
namespace {

// Returns the pointer by reference so that scopes can swap it; null means no override.
gamesave::Package*& override_slot() {
  static gamesave::Package* package = nullptr;
  return package;
}

}  // namespace

gamesave::Package& gamesave_package() {
  if (gamesave::Package* package = override_slot()) return *package;
  return load_module<gamesave::Package>("gamesave");
}

std::string_view gamesave_version() {
  const std::string_view version = gamesave_package().version_text;
  if (version.empty()) throw PackageNotFoundError("No package metadata was found for gamesave");
  return version;
}

// Only the address is kept, so `package` must outlive this scope, and nested scopes must end in
// reverse order.
ScopedPackage::ScopedPackage(gamesave::Package& package)
    : previous_(std::exchange(override_slot(), &package)) {}

ScopedPackage::~ScopedPackage() {
  override_slot() = previous_;
}

}  // namespace qv::importer
