/*
 * Exercises the fake handle from the thread that created it, adding a second thread wherever a
 * caller has to wait until the queue is drained or dropped.
 */
#include "host/core/fakes/fake_app_handle.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "host/core/app_config.hpp"

namespace qv::host::fakes {
namespace {

TEST(FakeAppHandle, RecordsEventsAndAnswersDelivery) {
  FakeAppHandle app;
  EXPECT_TRUE(app.emit("import", {{"state", "running"}}));
  app.set_emit_fails(true);
  EXPECT_FALSE(app.emit("import", {{"state", "ready"}}));
  // The refused emit leaves no record, so two calls give one event.
  ASSERT_EQ(app.events_named("import").size(), 1u);
  EXPECT_EQ(app.events()[0].payload["state"], "running");
  EXPECT_EQ(app.version(), qv::config::VERSION);
  EXPECT_FALSE(app.resources_folder().ok());
}

TEST(FakeAppHandle, MainThreadWorkWaitsForTheTestToDrainIt) {
  FakeAppHandle app;
  int ran = 0;
  EXPECT_TRUE(app.post_to_main([&] { ++ran; }));
  EXPECT_EQ(ran, 0);

  bool waited = false;
  std::thread worker([&] {
    EXPECT_FALSE(app.on_main_thread());
    waited = app.run_on_main([&] { ++ran; });
  });
  // Waiting for both the posted job and the worker's makes the drain count exactly 2; draining
  // earlier could miss the worker's job and leave join blocked.
  app.wait_for_main_work(2);
  EXPECT_EQ(app.drain_main(), 2u);
  worker.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(ran, 2);

  // On the main thread the work runs at once.
  EXPECT_TRUE(app.run_on_main([&] { ++ran; }));
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(run_on_main_for(app, [] { return 5; }), std::optional<int>(5));
}

TEST(FakeAppHandle, AnEndedLoopDropsAndRefusesWork) {
  FakeAppHandle app;
  // Starts as true, so the false seen after the join must come from run_on_main.
  bool answered = true;
  std::thread worker([&] { answered = app.run_on_main([] { FAIL() << "dropped work ran"; }); });
  // The job has to be queued before the loop ends, so that it is dropped from the queue rather
  // than refused on arrival.
  app.wait_for_main_work(1);
  app.end_loop();
  worker.join();
  EXPECT_FALSE(answered);
  EXPECT_FALSE(app.post_to_main([] {}));
  EXPECT_EQ(app.drain_main(), 0u);
}

}  // namespace
}  // namespace qv::host::fakes
