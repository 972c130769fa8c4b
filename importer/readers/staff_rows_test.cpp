/*
 * Drives read_staff_rows with a fake save and scripted helper operations, so no real module is
 * loaded. The harness logs each operation as it runs and collects the progress reports, and the
 * tests compare both with the expected order and numbers. The fake context counts its holds, which
 * shows whether the section is open during the build and released after success or failure.
 */
#include "importer/readers/staff_rows.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

// The lambdas from loader() and progress() capture this, so a harness must outlive them and stay
// where it is.
struct Harness {
  qv::testing::FakeSave save;
  NationNames nations{{44, "England"}};
  ClubLabels labels{{7, "Rovers"}};
  ClubGenderByUid gender = [](int64_t uid) { return uid == 7 ? "Male" : "Unknown"; };
  std::vector<std::string> log;
  std::vector<json::Map> reports;
  // The fractions the fake builder reports, in order; tests replace them before the read.
  std::vector<double> build_reports = {0.0, 1.0};
  json::Map build_extra;
  bool persons_fail = false;
  // Stays -1 until the fake builder runs, so a build that never happened cannot pass for one with
  // no hold open.
  int holds_during_build = -1;
  bool build_had_progress = false;

  // The three bytes are what the log entry "persons 3" and the builder's size check count.
  Harness() { save.ctx.sections["game_db"] = {1, 2, 3}; }

  StaffModulesLoader loader() {
    return [this] {
      log.push_back("load");
      StaffModules m;
      m.person_table = [this](gamesave::Save&, gamesave::ByteView db) {
        log.push_back("persons " + std::to_string(db.size()));
        if (persons_fail) throw std::runtime_error("Invalid person table count");
        return std::make_shared<const PersonTable>(PersonTable{{5, 26, 0, 2}});
      };
      m.build = [this](const StaffBuildInput& in) {
        log.push_back("build");
        // Sampled inside the builder, because after the read the count is back to 0 and would
        // prove nothing.
        holds_during_build = save.ctx.holds_open;
        build_had_progress = static_cast<bool>(in.progress);
        EXPECT_EQ(in.persons.size(), 1u);
        EXPECT_EQ(in.game_db.size(), 3u);
        // Addresses are compared, not contents: the driver must hand on the caller's own objects
        // rather than copies.
        EXPECT_EQ(&in.nations, &nations);
        EXPECT_EQ(&in.labels, &labels);
        EXPECT_EQ(in.club_gender(7), "Male");
        // The two escaped bytes are the UTF-8 form of an accented e, so this covers both case and
        // accent folding.
        EXPECT_EQ(in.coders.name_key("Jos\xc3\xa9"), "jose");
        EXPECT_EQ(in.coders.ident(2002000001), "2002000001");
        EXPECT_EQ(in.coders.iso(Date{2026, 7, 1}), "2026-07-01");
        if (in.progress)
          for (double f : build_reports) in.progress(f, build_extra);
        return json::List{json::List{1, "Ann"}};
      };
      return m;
    };
  }
  StaffProgress progress() {
    return [this](const json::Map& fields) { reports.push_back(fields); };
  }
};

TEST(StaffRowsTest, WithoutProgressNothingIsReported) {
  Harness h;
  const json::List rows = read_staff_rows(h.save, h.nations, h.labels, h.gender, h.loader());
  EXPECT_EQ(rows, (json::List{json::List{1, "Ann"}}));
  EXPECT_EQ(h.log, (std::vector<std::string>{"load", "persons 3", "build"}));
  EXPECT_FALSE(h.build_had_progress);
  EXPECT_EQ(h.holds_during_build, 1);
  EXPECT_EQ(h.save.ctx.holds_open, 0);
}

TEST(StaffRowsTest, ProgressIsRescaled) {
  Harness h;
  h.build_reports = {0.0, 0.5, 1.0};
  read_staff_rows(h.save, h.nations, h.labels, h.gender, h.loader(), h.progress());
  // One report comes from the driver after the person table, and three from the builder.
  ASSERT_EQ(h.reports.size(), 4u);
  EXPECT_EQ(h.reports[0], (json::Map{{"fraction", 0.2}, {"next", 0.85}}));
  EXPECT_EQ(h.reports[1], (json::Map{{"fraction", 0.85}}));
  // Written as the driver's own arithmetic, so the doubles compare equal without a tolerance.
  EXPECT_EQ(h.reports[2], (json::Map{{"fraction", 0.85 + 0.15 * 0.5}}));
  EXPECT_EQ(h.reports[3], (json::Map{{"fraction", 1.0}}));

  // An extra keyword of the builder follows the fraction.
  Harness extra;
  extra.build_reports = {1.0};
  extra.build_extra = json::Map{{"done", 12}};
  read_staff_rows(extra.save, extra.nations, extra.labels, extra.gender, extra.loader(),
                  extra.progress());
  // The first report is the driver's own and carries no extra keyword; the second is the
  // builder's.
  ASSERT_EQ(extra.reports.size(), 2u);
  EXPECT_EQ(json::write(json::Value(extra.reports[1])), "{\"fraction\": 1.0, \"done\": 12}");

  // A builder passing its own fraction is an error.
  Harness twice;
  // The clash is raised inside the builder's first progress call, so it has to travel through the
  // builder and out of the read.
  twice.build_extra = json::Map{{"fraction", 0.5}};
  EXPECT_THROW(read_staff_rows(twice.save, twice.nations, twice.labels, twice.gender,
                               twice.loader(), twice.progress()),
               TypeError);
  EXPECT_EQ(twice.save.ctx.holds_open, 0);
}

TEST(StaffRowsTest, FailuresPassOnAfterTheSectionIsLeft) {
  Harness h;
  h.persons_fail = true;
  EXPECT_THROW(read_staff_rows(h.save, h.nations, h.labels, h.gender, h.loader(), h.progress()),
               std::runtime_error);
  // The person table fails before the 0.2 report, so the callback is never reached.
  EXPECT_TRUE(h.reports.empty());
  EXPECT_EQ(h.log, (std::vector<std::string>{"load", "persons 3"}));
  EXPECT_EQ(h.save.ctx.holds_open, 0);

  Harness no_modules;
  const StaffModulesLoader missing = []() -> StaffModules {
    throw std::runtime_error("staff: cannot open staff.so");
  };
  EXPECT_THROW(read_staff_rows(no_modules.save, no_modules.nations, no_modules.labels,
                               no_modules.gender, missing),
               std::runtime_error);
  // holds_taken counts holds ever opened, so 0 shows that loading comes before the section is
  // entered.
  EXPECT_EQ(no_modules.save.ctx.holds_taken, 0);

  Harness no_section;
  no_section.save.ctx.sections.clear();
  EXPECT_THROW(read_staff_rows(no_section.save, no_section.nations, no_section.labels,
                               no_section.gender, no_section.loader()),
               gamesave::CorruptSaveError);

  // A progress callback that raises ends the read too.
  Harness bad_progress;
  // This callback throws at the 0.2 report, while the section is held and before the builder
  // starts.
  const StaffProgress raising = [](const json::Map&) { throw std::runtime_error("pipe closed"); };
  EXPECT_THROW(read_staff_rows(bad_progress.save, bad_progress.nations, bad_progress.labels,
                               bad_progress.gender, bad_progress.loader(), raising),
               std::runtime_error);
  EXPECT_EQ(bad_progress.save.ctx.holds_open, 0);
}

TEST(StaffRowsTest, EmptyRowsStayEmpty) {
  Harness h;
  StaffModulesLoader base = h.loader();
  // Keeps the harness's person table and swaps only the builder; base is captured by reference and
  // must outlive this lambda.
  const StaffModulesLoader empty = [&] {
    StaffModules m = base();
    m.build = [](const StaffBuildInput&) { return json::List{}; };
    return m;
  };
  EXPECT_TRUE(read_staff_rows(h.save, h.nations, h.labels, h.gender, empty).empty());
}

}  // namespace
}  // namespace qv::importer
