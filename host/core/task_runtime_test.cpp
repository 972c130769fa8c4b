#include "host/core/task_runtime.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>

namespace qv::host {
namespace {

TEST(TaskRuntime, AThrowingBlockingJobReachesItsWaiterWithTheText) {
  TaskRuntime runtime(2);
  Task<int> task = runtime.spawn_blocking([]() -> int { throw std::runtime_error("feed died"); });
  Joined<int> joined = task.wait();
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(joined.error().text, "feed died");

  Task<void> odd = runtime.spawn([] { throw 42; });
  Joined<void> odd_joined = odd.wait();
  ASSERT_FALSE(odd_joined.ok());
  EXPECT_FALSE(odd_joined.error().text.empty());

  EXPECT_EQ(*runtime.spawn([] { return 7; }).wait(), 7);
}

TEST(TaskRuntime, TasksAndBlockingJobsRunSideBySide) {
  TaskRuntime runtime(2);
  // Each job waits for all the others of its pool to have started: they can
  // only finish when they run at the same time.
  std::latch tasks_started(2);
  auto t1 = runtime.spawn([&] {
    tasks_started.arrive_and_wait();
    return 1;
  });
  auto t2 = runtime.spawn([&] {
    tasks_started.arrive_and_wait();
    return 2;
  });
  EXPECT_EQ(*t1.wait() + *t2.wait(), 3);

  constexpr int kBlocking = 5;  // more than the task threads
  std::latch blocking_started(kBlocking);
  std::vector<Task<void>> jobs;
  for (int i = 0; i < kBlocking; ++i)
    jobs.push_back(runtime.spawn_blocking([&] { blocking_started.arrive_and_wait(); }));
  for (auto& job : jobs) EXPECT_TRUE(job.wait().ok());
}

TEST(TaskRuntime, TheGlobalRuntimeIsCreatedOnceOnFirstUse) {
  TaskRuntime& a = TaskRuntime::global();
  EXPECT_EQ(&a, &TaskRuntime::global());
  EXPECT_EQ(*a.spawn([] { return std::string("ok"); }).wait(), "ok");
}

}  // namespace
}  // namespace qv::host
