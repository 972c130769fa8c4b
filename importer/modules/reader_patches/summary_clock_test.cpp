// The summary clock correction: the package's reader first, then the walk
// over the summary's strings, names and managers to the clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamesave/scan.hpp"
#include "gamesave/test/test_saves.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/modules/reader_patches/test_package.hpp"

namespace qv::importer::reader_patches {
namespace {

using gamesave::Clock;
using gamesave::testing::Bytes;
using testing::TestPackage;

const qv::Date DAY{2026, 9, 14};

const uint32_t CLOCK = gamesave::pack_date(DAY, 2);

// The summary block as gamesave/FORMAT.md lays it out: each manager entry is
// the given name, a club name and a club uid; `manager_count` is the count
// byte when it is not the number of entries; `cut` bytes come off the end.
std::vector<uint8_t> summary_bytes(const std::vector<std::string>& names = {},
                                   const std::vector<std::string>& managers = {},
                                   std::optional<unsigned> manager_count = std::nullopt,
                                   uint32_t clock = CLOCK, size_t cut = 0) {
  Bytes o;
  auto string = [&](const std::string& text) {
    o.u32(static_cast<uint32_t>(text.size()));
    o.text(text);
  };
  o.text("SUM");
  o.u8(1);
  o.u32(0);
  string("career");
  string("27.0.0+2493426");
  o.u32(static_cast<uint32_t>(names.size()));
  for (const auto& n : names) string(n);
  o.zeros(5);
  o.u8(manager_count.value_or(static_cast<unsigned>(managers.size())));
  for (const auto& m : managers) {
    string(m);
    string("Athletic");
    o.u32(70);
  }
  o.u32(clock);
  o.b.resize(o.b.size() - cut);
  return o.b;
}

std::vector<uint8_t> summary_with_count(uint32_t names) {
  Bytes o;
  o.b = summary_bytes();
  // The name count follows the two strings: 8 + 4 + 6 + 4 + 14.
  o.put_u32(36, names);
  return o.b;
}

TEST(ReaderPatchesSummaryClock, WalksToTheClockWhereverItLies) {
  struct Case {
    const char* name;
    std::vector<uint8_t> summary;
    std::optional<Clock> expected;
    gamesave::SummaryLayout layout = {};
  };
  const Clock clock{DAY, 2};
  std::vector<std::string> many(255, "M");
  const std::vector<Case> cases = {
      {"no names and no managers", summary_bytes(), clock},
      {"names, a manager count of 0", summary_bytes({"One", "Two"}), clock},
      {"no names, two managers", summary_bytes({}, {"Pat", "Sam"}), clock},
      {"names and managers", summary_bytes({"Save"}, {"Pat Doe"}), clock},
      {"a manager count byte of 255", summary_bytes({}, many), clock},
      {"ends inside the manager entries",
       summary_bytes({}, {"Pat", "Sam"}, std::nullopt, CLOCK, 20), std::nullopt},
      {"more managers counted than stored", summary_bytes({}, {"Pat"}, 3), std::nullopt},
      {"a name over its limit", summary_bytes({std::string(129, 'n')}), std::nullopt},
      {"a name count the bytes cannot hold", summary_with_count(0xFFFFFFFF), std::nullopt},
      {"no date where the clock lies, though a time slot could be read",
       summary_bytes({"Save"}, {}, std::nullopt, 2u << 9), std::nullopt},
      {"club uids longer than the rest of the summary", summary_bytes({"Save"}, {"Pat"}),
       std::nullopt, gamesave::SummaryLayout{.club_uid_bytes = 1000}},
  };
  TestPackage p;
  ApplyState state;
  apply_to(p.package, state);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.version.read_summary_clock(c.summary, c.layout, "27.0.0"), c.expected);
  }
}

TEST(ReaderPatchesSummaryClock, ThePackagesClockIsTakenAsItIsWithoutAWalk) {
  TestPackage p;
  int reads = 0;
  p.scan.read_u32 = [&](gamesave::ByteView b, size_t pos) {
    ++reads;
    return gamesave::read_u32(b, pos);
  };
  std::string seen_version;
  p.version.read_summary_clock = [&](gamesave::ByteView, const gamesave::SummaryLayout&,
                                     std::string_view version) -> std::optional<Clock> {
    seen_version = version;
    return Clock{qv::Date{2030, 1, 1}, 5};
  };
  ApplyState state;
  apply_to(p.package, state);
  // A summary the walk would fail on.
  const std::vector<uint8_t> junk(3, 0xFF);
  EXPECT_EQ(p.version.read_summary_clock(junk, {}, "27.1"), (Clock{qv::Date{2030, 1, 1}, 5}));
  EXPECT_EQ(seen_version, "27.1");
  EXPECT_EQ(reads, 0);
}

TEST(ReaderPatchesSummaryClock, OnlyReadFailuresOfTheWalkGiveNothing) {
  {
    // The package's own reader fails: that reaches the caller.
    TestPackage p;
    p.version.read_summary_clock = [](gamesave::ByteView, const gamesave::SummaryLayout&,
                                      std::string_view) -> std::optional<Clock> {
      throw gamesave::CorruptSaveError("summary damaged");
    };
    ApplyState state;
    apply_to(p.package, state);
    EXPECT_THROW(p.version.read_summary_clock(summary_bytes({"Save"}), {}, "27"),
                 gamesave::CorruptSaveError);
  }
  {
    // A failure of another kind inside the walk is not caught either.
    TestPackage p;
    p.scan.decode_date = [](gamesave::ByteView, size_t) -> std::optional<qv::Date> {
      throw qv::ValueError("no calendar");
    };
    ApplyState state;
    apply_to(p.package, state);
    EXPECT_THROW(p.version.read_summary_clock(summary_bytes({"Save"}), {}, "27"), qv::ValueError);
  }
}

}  // namespace
}  // namespace qv::importer::reader_patches
