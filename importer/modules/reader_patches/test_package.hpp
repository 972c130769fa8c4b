// A package of its own for the corrections' tests: module objects that start
// as copies of the process-wide package's (the package's own functions), so
// a test installs into them, or replaces a function with a fake, without
// touching gamesave::pkg().
#pragma once

#include "gamesave/package.hpp"

namespace qv::importer::reader_patches::testing {

struct TestPackage {
  gamesave::VersionModule version = *gamesave::pkg().version;
  gamesave::ScanModule scan = *gamesave::pkg().scan;
  gamesave::SaveModule save = *gamesave::pkg().save;
  gamesave::TacticsModule tactics = *gamesave::pkg().tactics;
  gamesave::ClubsModule clubs = *gamesave::pkg().clubs;
  gamesave::ContextModule context = *gamesave::pkg().context;
  gamesave::Package package;

  TestPackage() {
    package.version = &version;
    package.scan = &scan;
    package.save = &save;
    package.tactics = &tactics;
    package.clubs = &clubs;
    package.context = &context;
  }
  TestPackage(const TestPackage&) = delete;
  TestPackage& operator=(const TestPackage&) = delete;
};

}  // namespace qv::importer::reader_patches::testing
