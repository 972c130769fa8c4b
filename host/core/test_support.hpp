// Test support for the shell's tests: a fresh, empty folder per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::host::test {

// `prefix` plus the running test's name under the test temporary folder,
// emptied of what an earlier run left there.
inline std::filesystem::path fresh_test_root(std::string_view prefix) {
  const std::filesystem::path root =
      std::filesystem::path(::testing::TempDir()) /
      (std::string(prefix) + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

}  // namespace qv::host::test
