/*
 * Tests the gate from its parts to the whole: the parser and the memory test on tables of fixed
 * input, then the thread count and fork_allowed on the running process. The live tests first wait
 * until the process has one thread, because a leftover thread would change their answers.
 */
#include "importer/modules/background/gate.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <latch>
#include <optional>
#include <thread>

#include "importer/modules/background/background.hpp"
#include "importer/modules/background/test_support.hpp"

namespace qv::importer::background {
namespace {

TEST(Gate, ThreadCountIsReadFromTheStatusText) {
  const struct {
    const char* text;
    std::optional<unsigned> count;
  } cases[] = {
      {"Name:\tx\nThreads:\t1\nSigQ:\t0/1\n", 1u},
      {"Threads:  12", 12u},
      {"Name:\tThreads:\t3\n", std::nullopt},  // only at the start of a line
      {"Threads:\t\n", std::nullopt},
      {"Threads:\t-1\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_thread_count(c.text), c.count) << c.text;
}

TEST(Gate, OsThreadsCountsEveryThreadOfTheProcess) {
  ASSERT_TRUE(testing::wait_for_single_thread());
  // The first latch proves that the thread runs before the count is read, the second keeps it
  // alive until afterwards.
  std::latch started(1), stop(1);
  std::thread other([&] {
    started.count_down();
    stop.wait();
  });
  started.wait();
  EXPECT_EQ(os_threads(), 2u);
  stop.count_down();
  other.join();
}

TEST(Gate, MemoryTestIsExactAtItsEdges) {
  const struct {
    int64_t peak;
    std::optional<long> pages, page_size;
    bool fits;
  } cases[] = {
      {0, 1, 4096, true},
      {2048, 1, 4096, true},  // 2 × peak equals physical memory
      {2049, 1, 4096, false},
      {0, -1, 4096, false},  // a -1 without an error is used as a value
      {0, std::nullopt, 4096, false},
      {0, 1, std::nullopt, false},
      {INT64_MAX, LONG_MAX, LONG_MAX, true},  // no overflow either side
      {-5, 0, 4096, true},
  };
  // In the largest row 2^64 - 2 is compared with roughly 2^126; in the last, -10 with 0.
  for (const auto& c : cases)
    EXPECT_EQ(memory_fits(c.peak, c.pages, c.page_size), c.fits) << c.peak;
  EXPECT_EQ(memory_pressure(), 1u);
  EXPECT_TRUE(room_for(0));
  // Twice INT64_MAX is about 1.8e19 bytes, more than a machine's physical memory.
  EXPECT_FALSE(room_for(INT64_MAX));
}

TEST(Gate, ForksOnlyWithoutTheSwitchAndWithOneThread) {
  ASSERT_TRUE(testing::wait_for_single_thread());
  {
    testing::ScopedEnv unset(NO_FORK_VARIABLE, std::nullopt);
    EXPECT_TRUE(fork_allowed(0));
    // The switch is unset and one thread runs, so this refusal comes from the memory test.
    EXPECT_FALSE(fork_allowed(INT64_MAX));
  }
  {
    testing::ScopedEnv empty(NO_FORK_VARIABLE, "");
    EXPECT_TRUE(fork_allowed(0));  // empty counts as unset
  }
  {
    testing::ScopedEnv set(NO_FORK_VARIABLE, "0");
    EXPECT_FALSE(fork_allowed(0));  // any non-empty text
  }
  // With the switch unset and a peak of 0, the second thread is what remains to refuse the fork
  // below.
  testing::ScopedEnv unset(NO_FORK_VARIABLE, std::nullopt);

  std::latch started(1), stop(1);
  std::thread other([&] {
    started.count_down();
    stop.wait();
  });
  started.wait();
  EXPECT_FALSE(fork_allowed(0));
  stop.count_down();
  other.join();
}

}  // namespace
}  // namespace qv::importer::background
