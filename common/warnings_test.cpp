#include "common/warnings.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qv {
namespace {

using Texts = std::vector<std::string>;

TEST(Warnings, InnermostRecorderKeepsEveryOccurrence) {
  warn("dropped: no recorder");
  WarningRecorder outer;
  warn("a");
  {
    WarningRecorder inner;
    warn("b");
    warn("b");
    warn("c");
    EXPECT_EQ(inner.texts(), (Texts{"b", "b", "c"}));
    EXPECT_EQ(inner.distinct_texts(), (Texts{"b", "c"}));
  }
  warn("a");
  warn("d");
  EXPECT_EQ(outer.texts(), (Texts{"a", "a", "d"}));
  EXPECT_EQ(outer.distinct_texts(), (Texts{"a", "d"}));
}

TEST(Warnings, RecordersStartEmpty) {
  warn("before");
  WarningRecorder r;
  EXPECT_TRUE(r.texts().empty());
}

// A helper thread's warnings stay apart from the recorder the other threads
// record into, nested ones in the innermost, until the thread's own end.
TEST(Warnings, AThreadsOwnWarningsStayApart) {
  WarningRecorder recorder;
  Texts helper_texts, inner_texts;
  std::thread helper([&] {
    ThreadWarnings own;
    warn("helper 1");
    {
      ThreadWarnings inner;
      warn("inner");
      inner_texts = inner.texts();
    }
    warn("helper 2");
    helper_texts = own.texts();
  });
  warn("main");
  helper.join();
  warn("main again");
  EXPECT_EQ(helper_texts, (Texts{"helper 1", "helper 2"}));
  EXPECT_EQ(inner_texts, (Texts{"inner"}));
  EXPECT_EQ(recorder.texts(), (Texts{"main", "main again"}));

  // Ended, it no longer holds the thread's warnings.
  { ThreadWarnings gone; }
  warn("after");
  EXPECT_EQ(recorder.texts().back(), "after");
}

}  // namespace
}  // namespace qv
