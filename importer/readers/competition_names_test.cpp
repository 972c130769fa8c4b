/*
 * Checks the name readers against an in-memory names database and a fake save. FakeNames supplies
 * the tables and parsed maps and records how it was asked; the tests then compare the resulting
 * maps and warnings. The failure test reuses one save and one FakeNames through several stages,
 * each altering what the next one sees, so the order of its blocks matters.
 */
#include "importer/readers/competition_names.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/runtime/module_loader.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer {
namespace {

using gamesave::CompetitionRecord;
using gamesave::NationRecord;

// A names database whose file holds `tables`; logs every `want`.
struct FakeNames {
  // The texts serve as markers: the parsers below accept just their own table, so a reader that
  // picks the wrong index ends with a warning instead of names.
  std::vector<std::string> tables = {"nations", "competitions"};
  std::vector<int> wants;
  std::vector<bool> path_given;
  std::unordered_map<int64_t, CompetitionNameSet> comps;
  std::unordered_map<int64_t, NationNameSet> nations;
  GameDbNames db;

  // The lambdas capture this, so a copied FakeNames would still log into and read from the
  // original object.
  FakeNames() {
    db.english_tables = [this](const std::optional<std::filesystem::path>& path, int want) {
      wants.push_back(want);
      path_given.push_back(path.has_value());
      // Returns the full list whatever want says; the reader accepts more tables than it asked
      // for.
      return tables;
    };
    db.parse_comps = [this](std::string_view table) {
      if (table != "competitions") throw std::runtime_error("not the competition table");
      // The reader uses just the map, so the second value can be anything.
      return std::make_pair(comps, size_t{0});
    };
    db.parse_nations = [this](std::string_view table) {
      if (table != "nations") throw std::runtime_error("not the nation table");
      return nations;
    };
  }
  GameDbNamesSource source() {
    // Hands out a reference to db, so a reader replaced on db later is seen by sources made
    // earlier. The FakeNames must outlive the source.
    return [this]() -> const GameDbNames& { return db; };
  }
};

CompetitionRecord comp(int64_t id, std::optional<int64_t> database_id) {
  CompetitionRecord r;
  r.id = id;
  r.database_id = database_id;
  return r;
}

TEST(CompetitionNamesTest, ShortAndFullNames) {
  EXPECT_EQ(competition_name({"Premier League", "Premier", "PL"}),
            (CompetitionName{"Premier", "Premier League"}));
  // An empty text on either side is filled from the other, so both fields are set as long as one
  // name exists.
  EXPECT_EQ(competition_name({"Major League Soccer", "", ""}),
            (CompetitionName{"Major League Soccer", "Major League Soccer"}));
  EXPECT_EQ(competition_name({"", "MLS", ""}), (CompetitionName{"MLS", "MLS"}));
}

TEST(CompetitionNamesTest, MapsTheSavesCompetitionsByTheirId) {
  FakeNames names;
  names.comps = {{500, {"English Premier Division", "Premier Division", ""}},
                 {501, {"Major League Soccer", "MLS", ""}},
                 {502, {"Old Name", "Old", ""}}};
  qv::testing::FakeSave save;
  // Record 1 matches 500, record 2 has no database id and 999 is unknown, so both of the latter
  // drop out. Id 4 comes twice, first as 502 and then as 501, and the later "MLS" must replace
  // "Old".
  save.competition_records = {comp(1, 500), comp(2, std::nullopt), comp(3, 999), comp(4, 502),
                              comp(4, 501)};
  const auto got = competition_names(save, names.source());
  EXPECT_EQ(got.warning, std::nullopt);
  EXPECT_EQ(got.names, (CompetitionNames{{1, {"Premier Division", "English Premier Division"}},
                                         {4, {"MLS", "Major League Soccer"}}}));
  // The competition table has index 1, so two tables are wanted, and no path is passed.
  EXPECT_EQ(names.wants, std::vector<int>{2});
  EXPECT_EQ(names.path_given, std::vector<bool>{false});
}

TEST(NationNamesTest, KeysByNationIdThenIndexThenPosition) {
  FakeNames names;
  names.nations = {{10, {"England", "Eng", "", "English", ""}},
                   {11, {"Brazil", "", "", "", ""}},
                   {12, {"Chile", "", "", "", ""}},
                   {13, {"Peru", "", "", "", ""}}};
  qv::testing::FakeSave save;
  // The first row has both a nation id 70 and an index 5, and 70 is the key. The third has neither
  // and takes its zero-based position 2. The last row repeats 70, so "Peru" replaces "England".
  save.nation_records = {
      {70, 5, 10, std::nullopt},                       // nation_id
      {std::nullopt, 40, 11, std::nullopt},            // index
      {std::nullopt, std::nullopt, 12, std::nullopt},  // position 2
      {std::nullopt, std::nullopt, 99, std::nullopt},  // not in the database
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {70, std::nullopt, 13, std::nullopt},  // replaces the first
  };
  const auto got = nation_names(save, names.source());
  EXPECT_EQ(got.warning, std::nullopt);
  EXPECT_EQ(got.names, (NationNames{{70, "Peru"}, {40, "Brazil"}, {2, "Chile"}}));
  EXPECT_EQ(names.wants, std::vector<int>{1});
}

TEST(NamesTest, FailuresGiveEmptyMapsAndWarnings) {
  qv::testing::FakeSave save;
  save.competition_records = {comp(1, 500)};
  save.nation_records = {{1, std::nullopt, 10, std::nullopt}};

  // No module: every run until the names database lands.
  {
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / "qv_readers_no_modules";
    // Succeeds when the folder is already there, so repeated runs work.
    std::filesystem::create_directories(empty);
    ScopedModuleFolders folders({empty});
    // No source is passed, so the default load_gamedb_names goes through the module loader and its
    // error ends up in the warning.
    const auto comps = competition_names(save);
    const auto nations = nation_names(save);
    EXPECT_TRUE(comps.names.empty());
    EXPECT_TRUE(nations.names.empty());
    // Stops the test here if a warning is missing, since the lines below dereference both.
    ASSERT_TRUE(comps.warning && nations.warning);
    EXPECT_TRUE(comps.warning->starts_with("Competition names unavailable: ")) << *comps.warning;
    EXPECT_NE(comps.warning->find("gamedb_names"), std::string::npos) << *comps.warning;
    EXPECT_TRUE(nations.warning->starts_with("Nation names unavailable: ")) << *nations.warning;
  }

  FakeNames names;
  names.comps = {{500, {"A League", "A", ""}}};
  names.nations = {{10, {"Nation", "", "", "", ""}}};

  // A missing file: both carry the file error's text.
  names.db.english_tables = [](const std::optional<std::filesystem::path>&,
                               int) -> std::vector<std::string> {
    throw std::runtime_error("lang_db.dat: No such file or directory");
  };
  EXPECT_EQ(competition_names(save, names.source()).warning,
            "Competition names unavailable: lang_db.dat: No such file or directory");
  EXPECT_EQ(nation_names(save, names.source()).warning,
            "Nation names unavailable: lang_db.dat: No such file or directory");

  // One complete table: the nations read, the competitions do not.
  names.db.english_tables = [](const std::optional<std::filesystem::path>&, int) {
    // With one table, index 0 is in range for nations, while index 1 fails the size check in
    // table_of.
    return std::vector<std::string>{"nations"};
  };
  const auto nations = nation_names(save, names.source());
  EXPECT_EQ(nations.warning, std::nullopt);
  EXPECT_EQ(nations.names.size(), 1u);
  const auto comps = competition_names(save, names.source());
  EXPECT_TRUE(comps.names.empty());
  ASSERT_TRUE(comps.warning);
  EXPECT_TRUE(comps.warning->starts_with("Competition names unavailable: the language database"));

  // The save's read failing drops what was gathered.
  FakeNames fresh;
  // A new FakeNames is needed because names.db now returns a single table, which would fail before
  // the save is read.
  fresh.comps = names.comps;
  // The database steps succeed here, so the error comes from reading the records and its text
  // follows the prefix unchanged.
  save.failures = {{"competitions", "competitions damaged"}, {"nations", "nations damaged"}};
  const auto broken = competition_names(save, fresh.source());
  EXPECT_TRUE(broken.names.empty());
  EXPECT_EQ(broken.warning, "Competition names unavailable: competitions damaged");
  EXPECT_EQ(nation_names(save, fresh.source()).warning,
            "Nation names unavailable: nations damaged");

  // A source that raises something that is no standard exception.
  const GameDbNamesSource odd = []() -> const GameDbNames& { throw 7; };
  EXPECT_EQ(nation_names(save, odd).warning, "Nation names unavailable: unknown error");
}

}  // namespace
}  // namespace qv::importer
