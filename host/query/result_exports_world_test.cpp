// End to end in-process: a generated world imported through the real
// pipeline and the built worker into a data folder and a HOME of the test's
// own; a search saved as a list, the list written as the game's shortlist
// file and read back by the test's own reader of the container, and the same
// search written as CSV and read back by the test's own RFC 4180 reader.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "host/core/connection.hpp"
#include "host/core/fakes/scripted_dialogs.hpp"
#include "host/core/platform_paths.hpp"
#include "host/core/services/services.hpp"
#include "host/import/import_test_support.hpp"
#include "host/query/player_search.hpp"
#include "host/query/result_exports.hpp"
#include "host/stats/season.hpp"
#include "host/userdata/commands.hpp"
#include "host/userdata/exports.hpp"
#include "host/userdata/fm_shortlist.hpp"
#include "host/userdata/history.hpp"
#include "host/userdata/user_sets.hpp"
#include "testing/fmf_reader.hpp"
#include "worldgen/world.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
namespace fmf = qv::testing::fmf;
namespace worldgen = gamesave::worldgen;
using import::test::Json;

// RFC 4180: cells split at commas outside quotes, lines at CRLF or LF outside
// quotes, a doubled quote inside quotes is one quote.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  // Walks the text once with a single state, whether it is inside quotes. Commas and line ends
  // count only outside them, so a quoted cell may hold both.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Tested before the closing quote, as both start with the same character: "a""b" in the file
      // reads as a"b, and the second quote is skipped.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      // A moved-from string has no certain content, so it is cleared before the next cell is
      // collected.
      cell.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      // Steps over the carriage return of a CRLF pair; one without a line feed after it is kept as
      // part of the cell.
      if (c == '\r') ++i;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      cell += c;
    }
  }
  // Text that ends inside quotes would have swallowed the line ends after the opening quote, so
  // the rows could not be relied on.
  EXPECT_FALSE(quoted);
  EXPECT_TRUE(cell.empty() && row.empty()) << "the last line ends with a line feed";
  return rows;
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Extends the import fixture with a HOME below the test's root and with the user data commands
// plugged as a service, so the tests call them directly and not through JSON commands.
class ResultExportsWorld : public import::test::ImportTest {
 protected:
  void SetUp() override {
    import::test::ImportTest::SetUp();
    // The same folder is set as the process's HOME and handed to the export commands below, so
    // both resolve their paths inside the test's root.
    home = root / "home";
    ::setenv("HOME", home.string().c_str(), 1);
    config->env = env_from({});
    // The stages that follow the import of a save. The test places no snapshot in a career by
    // hand, and saving a list is refused without an active one.
    config->stages.carry_last_season = stats::carry_last_season;
    config->stages.assign = userdata::assign_stage;
    config->stages.history = qv::host::history::record;
    app.set_resources(fs::path(QV_BUILD_DIR) / "resources");
    wait_limit = std::chrono::minutes(20);
    app.state().manage<DialogFacility>(dialogs);

    // The Services object is local; the shared pointer kept in `commands` holds the whole chain of
    // wrapped services alive after SetUp returns.
    Services services = standin_services();
    exports::plug_commands(services, env_from({{"HOME", home.string()}}));
    plug_result_exports(services);
    commands = services.userdata;
  }

  std::shared_ptr<fakes::ScriptedDialogs> dialogs = std::make_shared<fakes::ScriptedDialogs>();
  std::shared_ptr<UserDataService> commands;
  fs::path home;
};

TEST_F(ResultExportsWorld, ASearchAsAListAsTheGamesFileAndAsCsv) {
  worldgen::WorldOptions options;
  options.players = 3000;
  options.seed = 58;
  const worldgen::World world = worldgen::build_world(options);
  const fs::path save = root / "world.fm";
  worldgen::write_world(world, save.string(), {});
  // Written before the import starts, at the place platform_paths gives for the test's HOME.
  const fs::path lang_db = platform_paths::language_database(home);
  fs::create_directories(lang_db.parent_path());
  worldgen::write_lang_db(world, lang_db.string());
  const Json last = import_save(save);
  ASSERT_EQ(last["state"], "ready") << last.dump() << diagnostics.str();
  const fs::path shortlists = platform_paths::cloud_shortlists_folder(home);
  fs::create_directories(shortlists);

  // The limit of 50 matters to the paging at the end; saving and exporting take the whole result
  // whatever the page. The two attributes and two stats add columns to the CSV.
  const Json search = {{"filters", {{"ageMax", 21}}},
                       {"sort", {{"field", "ca"}, {"direction", "desc"}}},
                       {"offset", 0},
                       {"limit", 50},
                       {"attributes", {"finishing", "pace"}},
                       {"stats", {"goals", "shots"}}};

  CommandResult saved = commands->save_results_as_list(*state, host::PlayerQuery{search},
                                                       std::string("Young / ones"), std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  const std::string list_id = (*saved)["listId"];
  const int64_t added = (*saved)["added"];
  // Guards against a world so poor in young players that the comparisons below would prove little.
  ASSERT_GT(added, 20);
  // The list is new, so its size is exactly what was added.
  ASSERT_EQ((*saved)["count"], added);

  CommandResult exported = commands->export_fm_shortlist(*state, list_id);
  ASSERT_TRUE(exported) << exported.error();
  // The slash cannot stand in a file name and becomes a space, which makes three spaces in a row;
  // inside the file the name keeps its slash.
  EXPECT_EQ(*exported, "Young   ones.fmf");
  const fs::path file = shortlists / exported->get<std::string>();
  EXPECT_EQ(fs::directory_iterator(shortlists)->path(), file);
  const fmf::File read = fmf::read(read_bytes(file));
  ASSERT_TRUE(read.ok()) << ::testing::PrintToString(read.problems);
  // The first member holds the list itself and the third its details, compared byte for byte with
  // what details_data builds.
  ASSERT_EQ(read.members.size(), 3u);
  EXPECT_EQ(read.root_name, "Young / ones");
  EXPECT_EQ(read.members[0].stem, "Young / ones");
  const fmf::ListRecord list = fmf::read_list(read.members[0].content);
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(list.name, "Young / ones");
  const std::vector<uint8_t> details = fm_shortlist::details_data("Young / ones");
  EXPECT_EQ(read.members[2].content, details);

  // The list's players in the open save, in the order they were added.
  std::vector<uint32_t> expected;
  {
    // A connection of the test's own, read-only, on the snapshot file that the import named.
    qv::sqlite::Connection db(
        (paths.snapshots / (last["snapshotId"].get<std::string>() + ".sqlite")).string(),
        qv::sqlite::Connection::Mode::ReadOnly);
    std::vector<std::string> uids;
    {
      // The inner scope frees the catalog once the uids are copied out; the statement is destroyed
      // before the lock, being declared after it.
      auto catalog = state->catalog.lock();
      auto members = catalog->prepare(
          "SELECT player_uid FROM shortlist_members WHERE shortlist_id = ?1 ORDER BY rowid");
      members.bind(1, list_id);
      while (members.step()) uids.push_back(members.column_text(0));
    }
    // Players without a usable unique id are left out, and an id met twice counts at its first
    // place, since insert reports whether it was new.
    std::set<uint32_t> seen;
    auto unique = db.prepare("SELECT unique_id FROM players WHERE uid = ?1");
    for (const std::string& uid : uids) {
      // The statement is used again for each uid, and SQLite accepts new bindings only after a
      // reset.
      unique.reset();
      unique.bind(1, uid);
      ASSERT_TRUE(unique.step());
      const std::optional<std::string> text = unique.column_opt_text(0);
      if (!text) continue;
      const std::optional<uint32_t> id = fm_shortlist::unique_id(*text);
      if (id && seen.insert(*id).second) expected.push_back(*id);
    }
  }
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(list.ids, expected);

  // The same search as CSV, whose names follow the pages of the search.
  const fs::path csv = root / "players.csv";
  dialogs->then(DialogAnswer::chosen(csv));
  CommandResult written = commands->export_csv(app, *state, *dialogs, host::PlayerQuery{search});
  ASSERT_TRUE(written) << written.error();
  // The same search must give as many CSV lines as it gave list members.
  EXPECT_EQ(*written, added);
  std::ifstream in(csv, std::ios::binary);
  const std::vector<std::vector<std::string>> rows =
      read_csv(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_EQ(rows.size(), static_cast<size_t>(added) + 1);
  // 36 fixed columns, one for each of the two attributes and two for each of the two stats. The
  // attributes therefore start at index 36 and the stats at 38.
  for (const auto& row : rows) ASSERT_EQ(row.size(), 36u + 2 + 4);
  EXPECT_EQ(rows[0][0], "Name");
  EXPECT_EQ(rows[0][36], "Finishing");
  EXPECT_EQ(rows[0][38], "Goals per 90");

  std::vector<std::string> paged;
  Result<userdata::UserSets> sets = userdata::user_sets_for(*state, std::nullopt);
  ASSERT_TRUE(sets);
  records::Read<PlayerQuery> typed = read_player_query(search);
  ASSERT_TRUE(typed);
  Result<void> paged_through = state->with_active([&](ActiveSnapshot& active) -> Result<void> {
    // Steps by the search's own limit until a page comes back empty: 120 matches would be read at
    // 0, 50 and 100, and the page at 150 ends the loop.
    for (uint32_t offset = 0;; offset += 50) {
      PlayerQuery page_query = *typed;
      page_query.offset = offset;
      Result<PlayerPage> page =
          query_players(active.connection, page_query, active.game_date(), std::nullopt, *sets);
      // ASSERT_TRUE returns void and cannot be used in a lambda that returns a Result, so a
      // failure is recorded here and the loop left below.
      EXPECT_TRUE(page) << page.error();
      if (!page || page->rows.empty()) break;
      for (const PlayerRow& row : page->rows) paged.push_back(row.name.value_or(""));
    }
    return {};
  });
  ASSERT_TRUE(paged_through);
  std::vector<std::string> names;
  // Starts at 1 to skip the header. Comparing in order shows that the export keeps the order of
  // the search across its pages.
  for (size_t i = 1; i < rows.size(); ++i) names.push_back(rows[i][0]);
  EXPECT_EQ(names, paged);
}

}  // namespace
}  // namespace qv::host::query
