// Installation: once per process, in order, each correction wrapping the
// function it found, missing modules skipped, missing functions fatal.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "common/warnings.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/modules/reader_patches/test_package.hpp"

namespace qv::importer::reader_patches {
namespace {

using testing::TestPackage;

// Counts calls per fake. The counters are global because corrected() recognises a fake by its
// plain function pointer type, and a plain function has nowhere else to keep state. A test that
// reads them must reset them first.
struct Calls {
  int clock = 0, walk = 0, bind = 0, stadium = 0;
};
Calls calls;

// Returns a clock that is present, not an empty optional. The clock correction steps in only where
// the wrapped function gives nothing, so this value has to come back as it is.
std::optional<gamesave::Clock> fake_clock(gamesave::ByteView, const gamesave::SummaryLayout&,
                                          std::string_view) {
  ++calls.clock;
  return gamesave::Clock{qv::Date{2026, 1, 2}, 3};
}
gamesave::TacticWalk fake_walk(gamesave::ByteView, const std::vector<int64_t>&,
                               const gamesave::TacticsLayout&, std::string_view) {
  ++calls.walk;
  return {};
}
gamesave::ClubTableBinding fake_bind(gamesave::ByteView,
                                     const std::vector<gamesave::ClubRecordSpan>&,
                                     const gamesave::ClubLayouts&, std::string_view) {
  ++calls.bind;
  return {};
}
gamesave::StadiumIndex fake_stadium(gamesave::ByteView, const gamesave::StadiumLayout&,
                                    std::string_view) {
  ++calls.stadium;
  return {};
}

// The package functions of `p` replaced by the fakes.
void use_fakes(TestPackage& p) {
  // The slot must hold the bare function pointer. A lambda around the fake would have another
  // type, and corrected() would then report a correction before one was installed.
  p.version.read_summary_clock = &fake_clock;
  p.save.walk_tactic_blocks = &fake_walk;
  p.clubs.bind_club_table = &fake_bind;
  p.context.read_stadium_index = &fake_stadium;
}

// A slot holds a correction when it holds a function that is not the fake.
template <class F, class Fake>
bool corrected(const std::function<F>& slot, Fake) {
  // target() gives null unless the stored callable has exactly the type Fake, and a wrapping
  // lambda has its own type. An empty slot is tested first and counts as not corrected. The second
  // argument serves only to deduce Fake; its value is not compared.
  return slot && slot.template target<Fake>() == nullptr;
}

// Clock, tactics walker, club-table binder, stadium reader.
using Installed = std::array<bool, 4>;
// The order is the order of installation, so an installation that stops halfway shows as leading
// true values followed by false ones. It reads the slots of `p` itself, not the pointers in
// p.package, so it also works after a test has set such a pointer to null.
Installed installed(const TestPackage& p) {
  return {corrected(p.version.read_summary_clock, &fake_clock),
          corrected(p.save.walk_tactic_blocks, &fake_walk),
          corrected(p.clubs.bind_club_table, &fake_bind),
          corrected(p.context.read_stadium_index, &fake_stadium)};
}

TEST(ReaderPatchesApply, InstallsEveryCorrectionOnceAndAFurtherCallDoesNothing) {
  TestPackage p;
  use_fakes(p);
  ApplyState state;
  // Created before the first apply_to so that the check at the end covers both calls.
  WarningRecorder recorder;
  apply_to(p.package, state);
  EXPECT_TRUE(state.applied);
  EXPECT_EQ(installed(p), (Installed{true, true, true, true}));

  // Each correction reaches the function it replaced first, and a result of
  // that function passes unchanged.
  calls = {};
  // Empty input is enough, because the fakes ignore their arguments.
  const std::vector<uint8_t> none;
  EXPECT_EQ(p.version.read_summary_clock(none, {}, "27"),
            (gamesave::Clock{qv::Date{2026, 1, 2}, 3}));
  p.save.walk_tactic_blocks(none, {}, {}, "a.fm");
  p.clubs.bind_club_table(none, {}, {}, "a.fm");
  p.context.read_stadium_index(none, {}, "a.fm");
  // One call each: the wrapped function runs first, and as the fakes neither throw nor return an
  // empty clock, there is no second try.
  EXPECT_EQ(calls.clock, 1);
  EXPECT_EQ(calls.walk, 1);
  EXPECT_EQ(calls.bind, 1);
  EXPECT_EQ(calls.stadium, 1);

  // A second call leaves whatever the slots hold alone.
  use_fakes(p);
  // The fakes have just overwritten the corrections, so a second installation would turn these
  // slots true again. Four false values show that state.applied ended the call early.
  apply_to(p.package, state);
  EXPECT_EQ(installed(p), (Installed{false, false, false, false}));
  EXPECT_TRUE(recorder.texts().empty());
}

TEST(ReaderPatchesApply, AMissingPackageModuleSkipsItsCorrectionSilently) {
  struct Case {
    const char* name;
    std::function<void(TestPackage&)> remove;
    Installed expected;
  };
  // An expected `{}` is four false values: without a usable scan module or the version module
  // nothing is installed, not even the corrections after the clock. The other cases lose one slot
  // only, and the tactics reader and the save module share the second, since the walker correction
  // needs both.
  const std::vector<Case> cases = {
      {"scan without decode_date", [](TestPackage& p) { p.scan.decode_date = nullptr; }, {}},
      {"scan without read_u32", [](TestPackage& p) { p.scan.read_u32 = nullptr; }, {}},
      {"no scan module", [](TestPackage& p) { p.package.scan = nullptr; }, {}},
      {"no version module", [](TestPackage& p) { p.package.version = nullptr; }, {}},
      {"no tactics reader",
       [](TestPackage& p) { p.package.tactics = nullptr; },
       {true, false, true, true}},
      {"no save module",
       [](TestPackage& p) { p.package.save = nullptr; },
       {true, false, true, true}},
      {"no clubs reader",
       [](TestPackage& p) { p.package.clubs = nullptr; },
       {true, true, false, true}},
      {"no context module",
       [](TestPackage& p) { p.package.context = nullptr; },
       {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPackage p;
    use_fakes(p);
    c.remove(p);
    ApplyState state;
    WarningRecorder recorder;
    EXPECT_NO_THROW(apply_to(p.package, state));
    EXPECT_TRUE(state.applied);
    // Where a module pointer was removed, its slot in `p` still holds the fake, which reads as
    // false.
    EXPECT_EQ(installed(p), c.expected);
    EXPECT_TRUE(recorder.texts().empty());
    // Once the flag is set nothing is tried again, even when the first call
    // installed nothing and the package is whole by now.
    TestPackage whole;
    use_fakes(whole);
    apply_to(whole.package, state);
    EXPECT_EQ(installed(whole), (Installed{false, false, false, false}));
  }
}

TEST(ReaderPatchesApply, AMissingFunctionToReplaceFailsAndStopsTheInstallation) {
  struct Case {
    const char* name;
    std::function<void(TestPackage&)> remove;
    std::string message;
    Installed expected;  // the corrections installed before it stay
  };
  // The cases follow the installation order, so each expects one more leading true. Without
  // bind_club_table the clock and the walker are already in place, the binder slot is empty and
  // the stadium reader is not reached: {true, true, false, false}.
  const std::vector<Case> cases = {
      {"version without read_summary_clock",
       [](TestPackage& p) { p.version.read_summary_clock = nullptr; },
       "the package's version module has no read_summary_clock",
       {}},
      {"save without walk_tactic_blocks",
       [](TestPackage& p) { p.save.walk_tactic_blocks = nullptr; },
       "the package's save module has no walk_tactic_blocks",
       {true, false, false, false}},
      {"clubs without bind_club_table",
       [](TestPackage& p) { p.clubs.bind_club_table = nullptr; },
       "the package's clubs module has no bind_club_table",
       {true, true, false, false}},
      {"context without read_stadium_index",
       [](TestPackage& p) { p.context.read_stadium_index = nullptr; },
       "the package's context module has no read_stadium_index",
       {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPackage p;
    use_fakes(p);
    // Must come after use_fakes, which would otherwise fill the emptied slot again.
    c.remove(p);
    ApplyState state;
    try {
      apply_to(p.package, state);
      // Records a failure without leaving the test, so the checks below still run. An error of
      // another type is not caught here and fails the test by itself.
      ADD_FAILURE() << "no error";
    } catch (const gamesave::AttributeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // The flag is set before the first installation step, so it stays set although the call threw.
    EXPECT_TRUE(state.applied);
    EXPECT_EQ(installed(p), c.expected);
    // The failed first attempt is not retried.
    EXPECT_NO_THROW(apply_to(p.package, state));
    EXPECT_EQ(installed(p), c.expected);
  }
}

}  // namespace
}  // namespace qv::importer::reader_patches
