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

// Puts the package's four replaceable functions back when the test ends.
class PackageGuard {
 public:
  PackageGuard()
      : clock_(gamesave::pkg().version->read_summary_clock),
        walk_(gamesave::pkg().save->walk_tactic_blocks),
        bind_(gamesave::pkg().clubs->bind_club_table),
        stadium_(gamesave::pkg().context->read_stadium_index) {}
  ~PackageGuard() {
    gamesave::pkg().version->read_summary_clock = clock_;
    gamesave::pkg().save->walk_tactic_blocks = walk_;
    gamesave::pkg().clubs->bind_club_table = bind_;
    gamesave::pkg().context->read_stadium_index = stadium_;
  }

 private:
  decltype(gamesave::VersionModule::read_summary_clock) clock_;
  decltype(gamesave::SaveModule::walk_tactic_blocks) walk_;
  decltype(gamesave::ClubsModule::bind_club_table) bind_;
  decltype(gamesave::ContextModule::read_stadium_index) stadium_;
};

}  // namespace qv::importer::reader_patches::testing
