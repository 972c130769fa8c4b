/*
 * Exercises the staging functions against a real file system, each test in a fresh temporary
 * folder that is deleted afterwards. The cases cover testing a path, creating a file there, and
 * checking or removing it after something else has taken its place.
 */
#include "importer/snapshot/staging.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace qv::importer {
namespace {

namespace fs = std::filesystem;

class StagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in this buffer, so the text must be writable and is
    // copied to dir_ only after the call.
    std::string pattern = (fs::temp_directory_path() / "qv_staging_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path dir_;
};

TEST_F(StagingTest, AnythingAtThePathCountsLinksNotFollowed) {
  EXPECT_FALSE(staging_path_taken(dir_ / "free.db"));
  EXPECT_FALSE(staging_path_taken(dir_ / "no-folder" / "free.db"));
  write(dir_ / "file", "");
  EXPECT_TRUE(staging_path_taken(dir_ / "file"));
  EXPECT_TRUE(staging_path_taken(dir_));
  // Following this link would end in ENOENT and make the path look free; lstat finds the link
  // itself.
  fs::create_symlink(dir_ / "missing-target", dir_ / "dangling");
  EXPECT_TRUE(staging_path_taken(dir_ / "dangling"));
  // The parent here is a regular file, so lstat fails with ENOTDIR, which counts as free.
  EXPECT_FALSE(staging_path_taken(dir_ / "file" / "below"));
  // A test that cannot be answered is an error, not a free path.
  EXPECT_THROW(staging_path_taken(dir_ / std::string(300, 'x')), StagingFileError);
}

TEST_F(StagingTest, CreatesExclusivelyAndNeverThroughALink) {
  const fs::path out = dir_ / "snapshot.db";
  create_staging_file(out);
  EXPECT_TRUE(fs::is_regular_file(out));
  EXPECT_EQ(fs::file_size(out), 0u);
  EXPECT_THROW(create_staging_file(out), StagingFileError);

  fs::create_symlink(dir_ / "target.db", dir_ / "link.db");
  EXPECT_THROW(create_staging_file(dir_ / "link.db"), StagingFileError);
  // Had the open followed the link, O_CREAT would have made the target.
  EXPECT_FALSE(fs::exists(dir_ / "target.db"));
}

TEST_F(StagingTest, RemovesOnlyTheFileItCreated) {
  // A file that was there before is never this process's own.
  write(dir_ / "theirs.db", "keep");
  EXPECT_FALSE(remove_own_staging_file(dir_ / "theirs.db"));
  EXPECT_TRUE(fs::exists(dir_ / "theirs.db"));
  EXPECT_FALSE(remove_own_staging_file(dir_ / "never.db"));

  const fs::path out = dir_ / "mine.db";
  create_staging_file(out);
  check_own_staging_file(out);
  EXPECT_TRUE(remove_own_staging_file(out));
  EXPECT_FALSE(fs::exists(out));
  // The path is empty by now, so lstat fails and the answer is false before any unlink.
  EXPECT_FALSE(remove_own_staging_file(out));

  // Replaced after creation (the old file kept alive, so its inode is not
  // reused): the newcomer stays.
  const fs::path replaced = dir_ / "replaced.db";
  create_staging_file(replaced);
  // A rename keeps the inode but frees the name, so the write below makes a new file whose inode
  // does not match the record.
  fs::rename(replaced, dir_ / "moved-away.db");
  write(replaced, "someone else's");
  EXPECT_THROW(check_own_staging_file(replaced), StagingFileError);
  EXPECT_FALSE(remove_own_staging_file(replaced));
  EXPECT_TRUE(fs::exists(replaced));

  // A link put in its place is not followed.
  const fs::path linked = dir_ / "linked.db";
  create_staging_file(linked);
  fs::rename(linked, dir_ / "linked-away.db");
  // The link leads to the very inode that was recorded, so a test that followed it would match;
  // lstat reports a link, not a regular file, and the removal is refused.
  fs::create_symlink(dir_ / "linked-away.db", linked);
  EXPECT_FALSE(remove_own_staging_file(linked));
  EXPECT_TRUE(fs::exists(dir_ / "linked-away.db"));
}

}  // namespace
}  // namespace qv::importer
