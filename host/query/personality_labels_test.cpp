// personality_labels through the dispatcher: the 39 labels in their order,
// with no snapshot at all, as the command fixtures show them.
#include "host/query/personality_labels.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/command_harness.hpp"

namespace qv::host::query {
namespace {

TEST(PersonalityLabels, TheFixedListWithoutASnapshot) {
  qv::testing::CommandHarness harness;
  plug_personality_labels(harness.services());
  const qv::testing::CommandOutcome reply = harness.call("personality_labels");
  ASSERT_TRUE(reply.ok()) << reply;
  const Json labels = reply.reply_json();
  ASSERT_EQ(labels.size(), 39u);
  EXPECT_EQ(labels.front(), "Model Citizen");
  EXPECT_EQ(labels.back(), "Mercenary");
  EXPECT_EQ(labels[5], "Natural Leader");
  EXPECT_EQ(labels[6], "Leader");

  std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) /
                   "testing/ipc/examples/personality_labels.json");
  const Json example = Json::parse(in);
  EXPECT_EQ(reply.reply, example["reply"].dump());
}

}  // namespace
}  // namespace qv::host::query
