/*
 * Raises warnings directly and through rewarn, then compares the recorder's full list with its
 * list without repeats.
 */
#include "importer/readers/rewarn.hpp"

#include <gtest/gtest.h>

#include "common/warnings.hpp"

namespace qv::importer {
namespace {

TEST(RewarnTest, RaisesEveryTextInOrderUnchanged) {
  WarningRecorder recorder;
  warn("raised here first");
  rewarn({});
  // Repeats a text inside the list and one already warned directly, so filtering either would
  // show.
  rewarn({"job text", "raised here first", "job text", "  spaced  "});
  EXPECT_EQ(recorder.texts(),
            (std::vector<std::string>{"raised here first", "job text", "raised here first",
                                      "job text", "  spaced  "}));
  EXPECT_EQ(recorder.distinct_texts(),
            (std::vector<std::string>{"raised here first", "job text", "  spaced  "}));
}

}  // namespace
}  // namespace qv::importer
