// The post-processing tests' fixture: a snapshot file in a fresh temporary
// folder, removed after each test, and the fake application handle the
// import events go to.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/sqlite.hpp"
#include "host/core/fakes/fake_app_handle.hpp"
#include "host/import/import_event.hpp"

namespace qv::host::import {

class SnapshotFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_snapshot_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    file = dir / "snapshot.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  qv::sqlite::Connection open() {
    return qv::sqlite::Connection(file.string(), qv::sqlite::Connection::Mode::ReadWrite);
  }

  std::filesystem::path dir, file;
  fakes::FakeAppHandle app;
  EventContext context{"job", &app, false};
};

}  // namespace qv::host::import
