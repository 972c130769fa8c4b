#include "common/warnings.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qv
