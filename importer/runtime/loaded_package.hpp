// The save-reader package as the worker reaches it: gamesave.so, loaded by
// name, whose interface object is the process-wide gamesave::Package. Every
// part of the worker asks here, so a test can put a package of its own in
// place for one scope.
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "gamesave/package.hpp"

namespace qv::importer {

// The package reports no version text.
QV_DEFINE_ERROR(PackageNotFoundError, qv::Error);

// The package, loading gamesave.so on first use; ModuleLoadError when it is
// missing or fails to start.
gamesave::Package& gamesave_package();

// The installed package's version text; PackageNotFoundError when it has none.
std::string_view gamesave_version();

// Answers gamesave_package() with `package` while it lives (for tests).
class ScopedPackage {
 public:
  explicit ScopedPackage(gamesave::Package& package);
  ~ScopedPackage();
  ScopedPackage(const ScopedPackage&) = delete;
  ScopedPackage& operator=(const ScopedPackage&) = delete;

 private:
  gamesave::Package* previous_;
};

}  // namespace qv::importer
