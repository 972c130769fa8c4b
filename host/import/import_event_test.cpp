/*
 * Checks the exact JSON the page receives and when valuation progress is sent. Events go through
 * an EventContext into a fake application handle, which records name and payload for the test to
 * read back. The outcome events are serialised directly, without a handle. The valuation tests
 * keep `last` themselves, as an import does, because it carries the progress from one call to the
 * next.
 */
#include "host/import/import_event.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/core/error_codes.hpp"
#include "host/core/fakes/fake_app_handle.hpp"

namespace qv::host::import {
namespace {

TEST(ImportEvent, FirstEventOfANewJobHasTheSourceNameAndNullFigures) {
  fakes::FakeAppHandle app;
  // The event is built with its auto flag false; the true in the payload can only come from this
  // context.
  EventContext context{"job-1", &app, true};
  ImportEvent first = context.running("copying");
  first.source_name = "Career.fm";
  context.emit(first);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "import");
  EXPECT_EQ(events[0].payload.dump(),
            R"({"jobId":"job-1","state":"running","phase":"copying","done":null,"total":null,)"
            R"("fraction":null,"next":null,"sourceName":"Career.fm","snapshotId":null,)"
            R"("error":null,"duplicate":false,"auto":true})");
}

TEST(ImportEvent, FinalEventsCarryTheirOutcome) {
  ImportEvent ready = ImportEvent::running("j", "finished");
  ready.state = "ready";
  ready.snapshot_id = "s1";
  ready.done = 3;
  ready.total = 7;
  ready.fraction = std::numeric_limits<double>::quiet_NaN();
  ready.next = std::numeric_limits<double>::infinity();
  const auto json = ready.to_json();
  EXPECT_EQ(json["snapshotId"], "s1");
  EXPECT_EQ(json["done"], 3);
  EXPECT_EQ(json["total"], 7);
  EXPECT_TRUE(json["fraction"].is_null());  // non-finite numbers read as null
  EXPECT_TRUE(json["next"].is_null());
  EXPECT_TRUE(json["error"].is_null());

  ImportEvent failed = ImportEvent::running("j", "finished");
  failed.state = "failed";
  failed.error = AppError::coded(codes::READ_FAILED, "Could not read");
  EXPECT_EQ(failed.to_json()["error"].dump(),
            R"({"code":"READ_FAILED","message":"Could not read"})");
}

TEST(ImportEvent, AFailingEmissionIsIgnored) {
  fakes::FakeAppHandle app;
  app.set_emit_fails(true);
  EventContext context{"j", &app, false};
  context.emit_progress("finishing", 0.0, 0.55);
  EXPECT_TRUE(app.events().empty());
  // Without a handle, emit returns before building any JSON, so reaching the end of the test is
  // the check.
  EventContext nowhere{"j", nullptr, false};
  nowhere.emit_progress("finishing", 0.0, 0.55);
}

// Reduces the recorded events to pairs of fraction and next. A null in either would make
// get<double> throw, so both must be numbers.
std::vector<std::pair<double, double>> valuing_events(const fakes::FakeAppHandle& app) {
  std::vector<std::pair<double, double>> out;
  for (const auto& e : app.events_named("import")) {
    EXPECT_EQ(e.payload["phase"], "valuing");
    out.emplace_back(e.payload["fraction"].get<double>(), e.payload["next"].get<double>());
  }
  return out;
}

TEST(ValuingProgress, EmitsEachNewHundredthOnce) {
  fakes::FakeAppHandle app;
  EventContext context{"j", &app, false};
  double last = -1.0;
  // 0.001 becomes 0.00 and passes -1.0; 0.004 is 0.00 again and is dropped; 0.013 gives 0.01; 0.5
  // passes; 0.499 falls to 0.49, below 0.5, and is dropped. Five calls, three events.
  for (double x : {0.001, 0.004, 0.013, 0.5, 0.499}) report_valuing(last, context, x);
  const auto events = valuing_events(app);
  ASSERT_EQ(events.size(), 3u);
  const double fractions[] = {0.0, 0.01, 0.5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(events[i].first, fractions[i]);
    EXPECT_DOUBLE_EQ(events[i].second, fractions[i] + 0.05);
  }
  EXPECT_DOUBLE_EQ(last, 0.5);
}

TEST(ValuingProgress, NextStopsAtOneAndNaNEmitsNothing) {
  fakes::FakeAppHandle app;
  EventContext context{"j", &app, false};
  double last = -1.0;
  report_valuing(last, context, std::nan(""));
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(last, -1.0);
  // 0.98 + 0.05 would be 1.03, so next is cut to 1.0.
  report_valuing(last, context, 0.98);
  const auto events = valuing_events(app);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_DOUBLE_EQ(events[0].first, 0.98);
  EXPECT_EQ(events[0].second, 1.0);
}

}  // namespace
}  // namespace qv::host::import
