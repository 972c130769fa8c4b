// The saves listing over folder trees in a temporary home folder.
#include "host/saves/saves.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/catalog/test_support.hpp"
#include "host/core/platform_paths.hpp"
#include "host/saves/path_rules.hpp"

namespace qv::host::saves {
namespace {

namespace fs = std::filesystem;
using catalog::test::TempDir;

// Sets the modification time explicitly, to whole seconds, because the listing sorts by it and the
// time of the write would make the order unpredictable. Negative values give times before 1970.
void write_file(const fs::path& path, const std::string& bytes, int64_t mtime) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Stores `source` exactly as given, doubled separators included, since the comparison with
// differently written paths is what the tests need. The id also serves as the hash, which keeps
// the rows distinct.
void add_snapshot(qv::sqlite::Connection& db, const std::string& id, const std::string& source) {
  catalog::NewSnapshot row;
  row.id = id;
  row.file = id + ".db";
  row.source_name = fs::path(source).filename().string();
  row.source_sha256 = id;
  row.source_path = source;
  row.summary = nlohmann::ordered_json::object();
  ASSERT_TRUE(catalog::insert(db, row));
}

// The part of a listed save that the folder cases compare. Time and size are left out; the time
// still shows through the order.
struct Listed {
  std::string name;
  bool loaded;
  bool cloud;
  bool operator==(const Listed&) const = default;
};

// One folder tree with the listing expected from it. `saves` is compared in order, so a case also
// states how its files are sorted.
struct Case {
  std::string title;
  // Builds the tree below home and the catalog; returns the setting, if any.
  std::function<std::optional<std::string>(const fs::path& home, qv::sqlite::Connection& db)> build;
  std::function<std::optional<std::string>(const fs::path& home)> path;
  bool custom;
  bool exists;
  std::vector<Listed> saves;
};

// The default folder as the listing shows it, with home shortened to "~". It is the same text in
// every run, although the temporary home differs.
std::string games_text = "~/" + std::string(platform_paths::GAME_FOLDER_UNDER_HOME) + "/games";

// Each case builds its tree and catalog, may name a folder for the setting, and is then listed
// with HOME as the only variable.
TEST(SavesList, FolderTrees) {
  // A fixed second that the cases shift by small offsets to force an order or a tie.
  const int64_t T = 1'800'000'000;
  std::vector<Case> cases = {
      {"no setting, both default folders present",
       [&](const fs::path& home, qv::sqlite::Connection&) -> std::optional<std::string> {
         write_file(platform_paths::saves_folder(home) / "Career.fm", "abc", T);
         // Five seconds newer, so the cloud save comes first although its folder is scanned
         // second.
         write_file(platform_paths::cloud_saves_folder(home) / "Cloud.fm", "abcd", T + 5);
         return std::nullopt;
       },
       [](const fs::path&) { return std::optional<std::string>(games_text); },
       false,
       true,
       {{"Cloud.fm", false, true}, {"Career.fm", false, false}}},
      {"a setting naming an existing folder",
       [&](const fs::path& home, qv::sqlite::Connection&) -> std::optional<std::string> {
         write_file(platform_paths::saves_folder(home) / "Career.fm", "abc", T);
         write_file(platform_paths::cloud_saves_folder(home) / "Cloud.fm", "abcd", T);
         write_file(home / "mine" / "Mine.fm", "x", T);
         // While this setting holds, neither the default folder nor the cloud folder contributes,
         // though both contain a save.
         return (home / "mine").string();
       },
       [](const fs::path&) { return std::optional<std::string>("~/mine"); },
       true,
       true,
       {{"Mine.fm", false, false}}},
      {"a setting naming the default folder itself",
       [&](const fs::path& home, qv::sqlite::Connection&) -> std::optional<std::string> {
         write_file(platform_paths::saves_folder(home) / "Career.fm", "abc", T);
         write_file(platform_paths::cloud_saves_folder(home) / "Cloud.fm", "abcd", T);
         // Same folder and same displayed path as without a setting, but custom is true and the
         // cloud save is gone.
         return platform_paths::saves_folder(home).string();
       },
       [](const fs::path&) { return std::optional<std::string>(games_text); },
       true,
       true,
       {{"Career.fm", false, false}}},
      {"a setting naming a vanished folder",
       [&](const fs::path& home, qv::sqlite::Connection&) -> std::optional<std::string> {
         write_file(platform_paths::saves_folder(home) / "Career.fm", "abc", T);
         write_file(platform_paths::cloud_saves_folder(home) / "Cloud.fm", "abcd", T);
         // "gone" is never created, so the listing falls back to the default folder, reports
         // custom = false and includes the cloud saves again. The equal times are settled by name,
         // "Career.fm" before "Cloud.fm".
         return (home / "gone").string();
       },
       [](const fs::path&) { return std::optional<std::string>(games_text); },
       false,
       true,
       {{"Career.fm", false, false}, {"Cloud.fm", false, true}}},
      {"default folder missing, cloud folder present",
       [&](const fs::path& home, qv::sqlite::Connection&) -> std::optional<std::string> {
         // Only the cloud folder is created. The default path is still reported, with exists =
         // false, and the cloud save is listed all the same.
         write_file(platform_paths::cloud_saves_folder(home) / "Cloud.fm", "abcd", T);
         return std::nullopt;
       },
       [](const fs::path&) { return std::optional<std::string>(games_text); },
       false,
       false,
       {{"Cloud.fm", false, true}}},
      {"which entries are saves",
       [&](const fs::path& home, qv::sqlite::Connection&) -> std::optional<std::string> {
         fs::path games = platform_paths::saves_folder(home);
         write_file(games / "Career.fm", "a", T);
         // Counts as a save, because its last dot isn't its first character; ".fm" below has only
         // the leading dot and doesn't. It sorts ahead of "Career.fm" since "." is a smaller byte
         // than "C".
         write_file(games / ".backup.fm", "a", T);
         write_file(games / "Career.FM", "a", T);
         write_file(games / ".fm", "a", T);
         write_file(games / "notes.txt", "a", T);
         write_file(games / "sub" / "Deep.fm", "a", T);
         // A folder and a link that bear the right extension: neither is a regular file itself, so
         // both are left out even though the link leads to a real save.
         fs::create_directories(games / "Old.fm");
         fs::create_symlink(games / "Career.fm", games / "Link.fm");
         return std::nullopt;
       },
       [](const fs::path&) { return std::optional<std::string>(games_text); },
       false,
       true,
       {{".backup.fm", false, false}, {"Career.fm", false, false}}},
      {"one second ordered by name bytes, saves folder first on a tie",
       [&](const fs::path& home, qv::sqlite::Connection&) -> std::optional<std::string> {
         fs::path games = platform_paths::saves_folder(home);
         write_file(games / "B.fm", "a", T);
         // "Club 2.fm" comes before "Club.fm": the names differ first after "Club", where a space
         // (0x20) is smaller than a dot (0x2E).
         write_file(games / "Club.fm", "a", T);
         write_file(games / "A.fm", "a", T);
         write_file(games / "Club 2.fm", "a", T);
         // Equal in time and name to the cloud file below, so only the scan order decides, and the
         // one from the saves folder comes first.
         write_file(games / "Same.fm", "a", T - 1);
         write_file(platform_paths::cloud_saves_folder(home) / "Same.fm", "a", T - 1);
         // A time before 1970 is listed as 0 and therefore sorts last.
         write_file(games / "Old.fm", "a", -100);
         return std::nullopt;
       },
       [](const fs::path&) { return std::optional<std::string>(games_text); },
       false,
       true,
       {{"A.fm", false, false},
        {"B.fm", false, false},
        {"Club 2.fm", false, false},
        {"Club.fm", false, false},
        {"Same.fm", false, false},
        {"Same.fm", false, true},
        {"Old.fm", false, false}}},
      {"loaded despite doubled or trailing separators, not despite case",
       [&](const fs::path& home, qv::sqlite::Connection& db) -> std::optional<std::string> {
         fs::path games = platform_paths::saves_folder(home);
         write_file(games / "A.fm", "a", T);
         write_file(games / "B.fm", "a", T);
         write_file(games / "C.fm", "a", T);
         write_file(games / "D.fm", "a", T);
         // The first two paths differ from the listed file only in doubled or trailing separators
         // and a "." in the middle, so they match. The third differs in case. The fourth would
         // lead to D.fm, but ".." isn't resolved, so it doesn't match.
         add_snapshot(db, "a", games.string() + "//A.fm");
         add_snapshot(db, "b", games.string() + "/./B.fm/");
         add_snapshot(db, "c", games.string() + "/c.fm");
         add_snapshot(db, "d", games.string() + "/x/../D.fm");
         return std::nullopt;
       },
       [](const fs::path&) { return std::optional<std::string>(games_text); },
       false,
       true,
       {{"A.fm", true, false},
        {"B.fm", true, false},
        {"C.fm", false, false},
        {"D.fm", false, false}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new folder and catalog for each case, so no files, settings or snapshots carry over.
    TempDir dir;
    fs::path home = dir / "home";
    fs::create_directories(home);
    auto db = catalog::test::open_ok(dir / "catalog.db");
    std::optional<std::string> setting = c.build(home, db);
    // No row is written when the case returns nothing, which keeps an absent setting distinct from
    // an empty one.
    if (setting) {
      ASSERT_TRUE(catalog::set_setting(db, SETTING, *setting));
    }

    Result<SavesFolder> listed = list(db, env_from({{"HOME", home.string()}}));
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(listed->path, c.path(home));
    EXPECT_EQ(listed->custom, c.custom);
    EXPECT_EQ(listed->exists, c.exists);
    std::vector<Listed> got;
    for (const FolderSave& save : listed->saves)
      got.push_back({save.name, save.loaded, save.cloud});
    EXPECT_EQ(got, c.saves);
  }
}

// Checks the numbers that the folder cases leave out: five bytes written give 5, and a time of -5
// is reported as 0.
TEST(SavesList, RecordsSizeTimeAndJsonKeys) {
  TempDir dir;
  fs::path home = dir / "home";
  write_file(platform_paths::saves_folder(home) / "Career.fm", "12345", 1'799'999'999);
  write_file(platform_paths::saves_folder(home) / "Past.fm", "1", -5);
  auto db = catalog::test::open_ok(dir / "catalog.db");
  Result<SavesFolder> listed = list(db, env_from({{"HOME", home.string()}}));
  ASSERT_TRUE(listed);
  // The conversion goes through the to_json overloads of the saves namespace; comparing the dump
  // also fixes the order of the keys.
  nlohmann::ordered_json json = *listed;
  EXPECT_EQ(
      json.dump(),
      R"({"path":")" + games_text +
          R"(","custom":false,"exists":true,"saves":[)"
          R"({"name":"Career.fm","modified":1799999999,"bytes":5,"loaded":false,"cloud":false},)"
          R"({"name":"Past.fm","modified":0,"bytes":1,"loaded":false,"cloud":false}]})");
}

// The listing returns before its snapshot query when there is no folder to scan, so it succeeds
// here although the table is gone.
TEST(SavesList, NoHomeAndNoSettingReadsNoSnapshots) {
  TempDir dir;
  auto db = catalog::test::open_ok(dir / "catalog.db");
  db.exec("DROP TABLE snapshots");  // a read of it would fail the listing
  Result<SavesFolder> listed = list(db, env_from({}));
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(listed->path, std::nullopt);
  EXPECT_FALSE(listed->custom);
  EXPECT_FALSE(listed->exists);
  EXPECT_TRUE(listed->saves.empty());
  EXPECT_EQ(folder(db, env_from({})), std::nullopt);
  EXPECT_EQ(cloud_folder(db, env_from({})), std::nullopt);
}

// The counterpart with HOME set: a default path is now known, so the query runs even though the
// home folder was never created, and its failure ends the listing instead of leaving the saves
// marked as not loaded.
TEST(SavesList, FailedSnapshotReadIsTheDatabaseError) {
  TempDir dir;
  auto db = catalog::test::open_ok(dir / "catalog.db");
  db.exec("DROP TABLE snapshots");
  Result<SavesFolder> listed = list(db, env_from({{"HOME", (dir / "home").string()}}));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code(), "DATABASE");
}

// The three path rules on plain text; none of these paths has to exist.
TEST(PathRules, FileNameEqualityAndHome) {
  EXPECT_EQ(file_name("/a/b.fm"), "b.fm");
  EXPECT_EQ(file_name("/a/b.fm//"), "b.fm");
  // A trailing "." is dropped, so the name is the component before it, while a trailing ".." gives
  // no name.
  EXPECT_EQ(file_name("/a/b/."), "b");
  EXPECT_EQ(file_name("/a/.."), std::nullopt);
  EXPECT_EQ(file_name("/"), std::nullopt);
  EXPECT_EQ(file_name(""), std::nullopt);

  EXPECT_TRUE(same_path("/a//b/", "/a/b"));
  EXPECT_TRUE(same_path("/a/./b", "/a/b"));
  // A "." at the start is kept as a component, which makes "./a" longer than "a".
  EXPECT_FALSE(same_path("./a", "a"));
  EXPECT_FALSE(same_path("/a/B", "/a/b"));
  // ".." stays a component of its own, so these differ even where the file system would lead to
  // the same place.
  EXPECT_FALSE(same_path("/a/x/../b", "/a/b"));
  EXPECT_FALSE(same_path("a/b", "/a/b"));

  EXPECT_EQ(shorten_home("/home/al/games", std::string("/home/al")), "~/games");
  // The home folder itself becomes a bare "~", with no separator after it.
  EXPECT_EQ(shorten_home("/home/al", std::string("/home/al")), "~");
  EXPECT_EQ(shorten_home("/home/alice/games", std::string("/home/al")), "/home/alice/games");
  EXPECT_EQ(shorten_home("/home/al/games", std::string("")), "/home/al/games");
  EXPECT_EQ(shorten_home("/home/al/games", std::nullopt), "/home/al/games");
}

}  // namespace
}  // namespace qv::host::saves
