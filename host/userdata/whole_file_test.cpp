/*
 * Runs the two ways of placing a file against real folders and compares everything on disk
 * afterwards. Each table case gets its own subfolder, arranges what is already there, sets the
 * seam if it needs a failure or a clash, writes, and then checks the result with tree, so a
 * leftover temporary file shows up as an extra entry. replace_chosen is called directly, while the
 * no-replace rules are tested through fm_shortlist::write. The seam is shared by the whole process
 * and has to be cleared after each write.
 */
#include "host/userdata/whole_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <stdlib.h>
#include <sys/stat.h>

#include "host/core/error_codes.hpp"
#include "host/userdata/fm_shortlist.hpp"

namespace qv::host::whole_file {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read straight after.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry below the folder with its content ("<dir>", "-> target" for links).
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // Links are tested first because is_directory and read_text follow them: a link to a folder
    // would be listed as "<dir>" and a dangling one as an empty file.
    if (entry.is_symlink()) {
      out[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      out[name] = "<dir>";
    } else {
      out[name] = read_text(entry.path());
    }
  }
  return out;
}

// The text is moved into the closure, so the Fill can outlive the call that made it. Writing
// through write_all is what lets the seam's byte limit apply.
Fill content(std::string text) {
  return [text = std::move(text)](int fd) { return write_all(fd, text); };
}

class WholeFile : public ::testing::Test {
 protected:
  WholeFile() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string that ends in
    // them.
    std::string pattern = (fs::temp_directory_path() / "qv-whole-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
  }
  ~WholeFile() override {
    // Clears the seam even when a failed ASSERT leaves a test early; otherwise the next test would
    // inherit it.
    set_seam(std::nullopt);
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(WholeFile, AChosenPathGetsTheWholeContentOrNothingChanges) {
  struct Case {
    std::string what;
    std::function<fs::path(const fs::path&)> arrange;  // gives the chosen path
    std::optional<Seam> seam;
    Fill fill;
    bool ok;
    std::map<std::string, std::string> after;
  };
  // Far above the 5000 bytes the seam lets through: the first write is cut to 5000, the next is
  // allowed 0 and fails with EIO, with only the temporary file touched.
  const std::string big(100000, 'n');
  const Case cases[] = {
      {"a new file",
       [](const fs::path& f) { return f / "out.csv"; },
       std::nullopt,
       content("new"),
       true,
       {{"out.csv", "new"}}},
      {"an existing file is replaced whole",
       [](const fs::path& f) {
         // The old text is longer so that writing over it in place without truncating would leave
         // a visible tail.
         write_text(f / "out.csv", "old content, longer than the new");
         return f / "out.csv";
       },
       std::nullopt,
       content("new"),
       true,
       {{"out.csv", "new"}}},
      {"a write failing part-way",
       [](const fs::path& f) {
         write_text(f / "out.csv", "old");
         return f / "out.csv";
       },
       Seam{5000, {}},
       content(big),
       false,
       {{"out.csv", "old"}}},
      {"a failing fill leaves no file",
       [](const fs::path& f) { return f / "out.csv"; },
       std::nullopt,
       [](int) -> Result<void> { return AppError::coded(codes::INVALID_QUERY, "x"); },
       false,
       {}},
      {"a folder",
       [](const fs::path& f) {
         // The parent folder is fine and the name is plain, so the refusal comes from the check of
         // the target itself, before a temporary file is made.
         fs::create_directory(f / "out.csv");
         return f / "out.csv";
       },
       std::nullopt,
       content("new"),
       false,
       {{"out.csv", "<dir>"}}},
      {"a missing folder",
       [](const fs::path& f) { return f / "missing" / "out.csv"; },
       std::nullopt,
       content("new"),
       false,
       {}},
      {"dot-dot components land in the folder named",
       [](const fs::path& f) {
         // The folder must exist because the system walks "through/.." step by step; the canonical
         // parent is then the case's own folder.
         fs::create_directory(f / "through");
         return f / "through" / ".." / "out.csv";
       },
       std::nullopt,
       content("new"),
       true,
       {{"through", "<dir>"}, {"out.csv", "new"}}},
      {"a link is followed and stays",
       [](const fs::path& f) {
         // The link's text is relative, so it is resolved against the folder that holds the link.
         // The temporary file is then made in "real", and the rename replaces file.csv there, not
         // the link.
         fs::create_directory(f / "real");
         write_text(f / "real" / "file.csv", "old");
         fs::create_symlink("real/file.csv", f / "link.csv");
         return f / "link.csv";
       },
       std::nullopt,
       content("new"),
       true,
       {{"real", "<dir>"}, {"real/file.csv", "new"}, {"link.csv", "-> real/file.csv"}}},
      {"a dangling link is followed to its new file",
       [](const fs::path& f) {
         // Following the link ends at a name that does not exist, which counts as a new file and
         // not as an error.
         fs::create_symlink("made.csv", f / "link.csv");
         return f / "link.csv";
       },
       std::nullopt,
       content("new"),
       true,
       {{"made.csv", "new"}, {"link.csv", "-> made.csv"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's description doubles as its folder name, so it must be unique in the table and
    // free of slashes.
    const fs::path here = folder / c.what;
    fs::create_directory(here);
    const fs::path chosen = c.arrange(here);
    // Setting the seam also resets its byte count, so each limit starts from zero.
    set_seam(c.seam);
    Result<void> written = replace_chosen(chosen, c.fill);
    set_seam(std::nullopt);
    EXPECT_EQ(bool(written), c.ok) << (written ? "" : written.error().text());
    // An error returned by the fill itself passes through with its own code, here INVALID_QUERY,
    // so that case is left out by name; renaming it means changing this line too.
    if (!written && c.what != "a failing fill leaves no file") {
      EXPECT_EQ(written.error().code(), "FILE");
    }
    EXPECT_EQ(tree(here), c.after);
  }
}

TEST_F(WholeFile, AReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheMask) {
  write_text(folder / "kept.png", "old");
  // The temporary file starts out as 0600, so finding 0640 afterwards shows that the old bits were
  // copied onto it.
  fs::permissions(folder / "kept.png", fs::perms(0640));
  ASSERT_TRUE(replace_chosen(folder / "kept.png", content("new")));
  EXPECT_EQ(fs::status(folder / "kept.png").permissions(), fs::perms(0640));
  // A new file gets 0666 without the mask's bits: 0666 & ~027 is 0640. The mask belongs to the
  // whole process, so it is put back before the assertion that could end the test.
  const mode_t mask = ::umask(027);
  Result<void> fresh = replace_chosen(folder / "new.png", content("new"));
  ::umask(mask);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fs::status(folder / "new.png").permissions(), fs::perms(0640));
}

TEST_F(WholeFile, ShortlistFilesNeverReplaceAnything) {
  const std::vector<uint32_t> ids{11, 12};
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> arrange;
    std::optional<Seam> seam;
    std::string written;  // "" for a failure
  };
  // A name counts as taken whatever holds it, the dangling link and the stale partial included,
  // and the numbering goes on from 2. The last case relies on the file for two ids being longer
  // than 100 bytes.
  const Case cases[] = {
      {"two names taken",
       [](const fs::path& f) {
         write_text(f / "Targets.fmf", "one");
         write_text(f / "Targets 2.fmf", "two");
       },
       std::nullopt, "Targets 3.fmf"},
      {"a dangling link", [](const fs::path& f) { fs::create_symlink("gone", f / "Targets.fmf"); },
       std::nullopt, "Targets 2.fmf"},
      {"a folder", [](const fs::path& f) { fs::create_directory(f / "Targets.fmf"); }, std::nullopt,
       "Targets 2.fmf"},
      {"a stale partial", [](const fs::path& f) { write_text(f / "Targets.fmf.partial", "stale"); },
       std::nullopt, "Targets 2.fmf"},
      {"a clash just before the rename", [](const fs::path&) {},
       Seam{std::nullopt,
            [](const fs::path&, const fs::path& target) {
              // Takes the first name after it was found free, so the no-replace rename must refuse
              // it and the next try must use another name. The test on the name lets that second
              // try through.
              if (target.filename() == "Targets.fmf") write_text(target, "theirs");
            }},
       "Targets 2.fmf"},
      {"a write failing part-way", [](const fs::path& f) { write_text(f / "Targets.fmf", "one"); },
       Seam{100, {}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path here = folder / c.what;
    fs::create_directory(here);
    c.arrange(here);
    // Taken after arrange, so it holds just what the write must leave alone.
    std::map<std::string, std::string> before = tree(here);
    set_seam(c.seam);
    Result<fs::path> written = fm_shortlist::write(here, "Targets", ids);
    set_seam(std::nullopt);
    if (c.written.empty()) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().code(), "FILE");
      EXPECT_EQ(tree(here), before);
      continue;
    }
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, here / c.written);
    std::map<std::string, std::string> after = tree(here);
    // symlink_status does not follow links, so a link at the written path would fail here even if
    // it led to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*written)));
    after.erase(c.written);
    // The failing case has already left through continue, so a seam here means the clash, whose
    // own file must survive with its content.
    if (c.seam) before["Targets.fmf"] = "theirs";
    EXPECT_EQ(after, before);
    // Writing through the dangling link would have created "gone".
    EXPECT_FALSE(fs::exists(fs::symlink_status(here / "gone")));
  }
}

}  // namespace
}  // namespace qv::host::whole_file
