/*
 * Checks the rounding of stored bytes, the keys and values of the attribute map, and the labels
 * made from job names. Blocks are built in memory with one default value and a few bytes set by
 * offset, so each expected number can be traced to a single byte.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/errors.hpp"
#include "importer/modules/staff/staff.hpp"

namespace qv::importer::staff {
namespace {

TEST(StaffAttributesTest, ScaleMapsStoredBytesOntoTwenty) {
  // The pairs sit on both sides of each rounding step: 7 and 8, 12 and 13, 97 and 98, 102 and 103.
  const std::vector<std::pair<int64_t, int64_t>> cases = {
      {0, 1},   {2, 1},   {7, 1},    {8, 2},    {12, 2},   {13, 3},
      {97, 19}, {98, 20}, {100, 20}, {102, 20}, {103, 21}, {255, 51}};
  for (const auto& [raw, want] : cases) EXPECT_EQ(scale(raw), want) << raw;
}

// A staff block at offset 3 of the bytes, every byte 50 unless set.
std::vector<uint8_t> block(std::initializer_list<std::pair<int, uint8_t>> set) {
  // The three leading bytes catch a read that ignores block_at. The vector ends with the block, so
  // reading it from 4 runs past the end. Untouched bytes scale to (50 + 2) / 5 = 10.
  std::vector<uint8_t> db(3 + STAFF_BLOCK_BYTES, 50);
  for (const auto& [offset, value] : set) db[3 + static_cast<size_t>(offset)] = value;
  return db;
}

std::vector<std::string> keys(const json::Map& map) {
  std::vector<std::string> out;
  for (const auto& [key, value] : map.entries()) out.push_back(key.as_text());
  return out;
}

TEST(StaffAttributesTest, TheMapFollowsTheBlock) {
  const json::Map full =
      attributes(block({{41, 100}, {65, 7}, {26, 55}, {27, 98}, {18, 20}}), 3, 14);
  std::vector<std::string> want;
  for (const BlockAttribute& a : BLOCK) want.emplace_back(a.key);
  for (const char* k : {"working_with_youngsters", "determination", "authority", "adaptability"})
    want.emplace_back(k);
  EXPECT_EQ(keys(full), want);
  EXPECT_EQ(*full.find("goalkeeping"), json::Value(20));
  EXPECT_EQ(*full.find("set_pieces"), json::Value(1));
  EXPECT_EQ(*full.find("tactical"), json::Value(10));
  EXPECT_EQ(*full.find("working_with_youngsters"), json::Value(55));  // stored as read
  EXPECT_EQ(*full.find("determination"), json::Value(20));
  EXPECT_EQ(*full.find("authority"), json::Value(20));
  EXPECT_EQ(*full.find("adaptability"), json::Value(14));

  struct Case {
    const char* what;
    uint8_t authority;
    uint8_t youngsters;
    std::optional<int> adaptability;
    size_t size;
  };
  // The 21 keys that are always present are those of BLOCK plus working_with_youngsters and
  // determination; authority or adaptability makes it 22.
  const std::vector<Case> cases = {
      {"authority 0 is left out", 0, 0, std::nullopt, 21},
      {"authority 21 is left out", 21, 0, std::nullopt, 21},
      {"authority 1 is kept", 1, 0, std::nullopt, 22},
      {"adaptability 0 is kept", 0, 0, 0, 22},
  };
  for (const Case& c : cases) {
    const json::Map map =
        attributes(block({{18, c.authority}, {26, c.youngsters}}), 3, c.adaptability);
    EXPECT_EQ(map.size(), c.size) << c.what;
    // The stored 0 stays 0; passing it through scale would give 1.
    EXPECT_EQ(*map.find("working_with_youngsters"), json::Value(0)) << c.what;
    const json::Value* authority = map.find("authority");
    EXPECT_EQ(authority != nullptr, c.authority >= 1 && c.authority <= 20) << c.what;
    if (authority) {
      EXPECT_EQ(*authority, json::Value(int64_t{c.authority})) << c.what;
    }
  }
  // Without authority, adaptability is the 22nd key.
  EXPECT_EQ(keys(attributes(block({{18, 0}}), 3, 0)).back(), "adaptability");

  // The block must lie inside the bytes.
  EXPECT_THROW(attributes(block({}), 4, std::nullopt), gamesave::ReadPastEndError);
}

TEST(StaffAttributesTest, JobLabels) {
  // Code and name can each be missing on their own, so a job with a code but no label can be built
  // too.
  const auto coded = [](std::optional<int64_t> raw, std::optional<std::string> name) {
    gamesave::Coded c;
    c.raw = raw;
    if (name) c.label = gamesave::Label{*name, raw.value_or(0)};
    return c;
  };
  struct Case {
    const char* what;
    gamesave::Coded job;
    JobPair want;
  };
  // Where the name is missing, empty or UNKNOWN the code is still returned and only the label is
  // absent. The mixed-case row shows that letters inside a word are lowered, not just the first
  // one raised.
  const std::vector<Case> cases = {
      {"two words", coded(3, "HEAD_COACH"), {3, "Head Coach"}},
      {"one word", coded(8, "PHYSIO"), {8, "Physio"}},
      {"letters after a digit", coded(4, "U21_MANAGER"), {4, "U21 Manager"}},
      {"already mixed", coded(5, "dIRECTOR_of_fOOTBALL"), {5, "Director Of Football"}},
      {"unknown", coded(0, "UNKNOWN"), {0, std::nullopt}},
      {"empty name", coded(6, ""), {6, std::nullopt}},
      {"no label", coded(99, std::nullopt), {99, std::nullopt}},
      {"no code either", coded(std::nullopt, std::nullopt), {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(job_label(&c.job), c.want) << c.what;
  EXPECT_EQ(job_label(nullptr), (JobPair{}));
}

}  // namespace
}  // namespace qv::importer::staff
