// Golden rows: the full players and player_details rows of named players of
// a generated world, as the worker writes them. A change to any column's
// rule shows up here as a diff to review. QV_UPDATE_GOLDEN=1 rewrites the
// file after such a review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/world_import.hpp"

namespace qv::e2e {
namespace {

// Lies in the source tree, so an update run rewrites the file the next run compares against.
const fs::path GOLDEN = fs::path(QV_SOURCE_DIR) / "importer/e2e/golden/players.json";

// One row as an object of column name to value, in column order, each value
// in its own SQL type.
ordered_json row_of(sqlite::Connection& db, const std::string& table, const std::string& uid) {
  // The columns come from the snapshot itself, so a new column enters the rows without a change
  // here.
  sqlite::Statement info = db.prepare("SELECT name FROM pragma_table_info('" + table + "')");
  std::vector<std::string> names;
  std::string select;
  while (info.step()) {
    names.push_back(info.column_text(0));
    // Each column is selected twice, first its type and then its value. For uid and ca the results
    // are typeof(uid), uid, typeof(ca), ca, so column 1 has its type at 2 and its value at 3.
    select += (select.empty() ? "" : ", ") + ("typeof(" + names.back() + "), " + names.back());
  }
  sqlite::Statement stmt = db.prepare("SELECT " + select + " FROM " + table + " WHERE uid = ?1");
  stmt.bind(1, uid);
  // A missing row becomes JSON null, which the comparison can tell from an object.
  if (!stmt.step()) return nullptr;
  ordered_json row = ordered_json::object();
  for (size_t c = 0; c < names.size(); ++c) {
    const int at = static_cast<int>(2 * c + 1);
    const std::string type = stmt.column_text(at - 1);
    if (type == "integer")
      row[names[c]] = stmt.column_int(at);
    else if (type == "real")
      row[names[c]] = stmt.column_double(at);
    else if (type == "null")
      row[names[c]] = nullptr;
    else
      row[names[c]] = stmt.column_text(at);
  }
  return row;
}

TEST(GoldenRows, NamedPlayersMatchTheirRows) {
  RunSpec spec;
  spec.world.seed = 11;
  spec.world.players = 1500;
  // A run is cached by name, so any other test using "standard" in the same process must ask for
  // the same seed and player count.
  const ImportRun& run = imported("standard", spec);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto& sc = run.world.special;
  const std::vector<std::pair<std::string, int64_t>> named = {
      {"full contract", sc.full_contract_player},
      {"renewal offer", sc.renewal_offer_player},
      {"loanee", sc.loanee},
      {"free agent", sc.free_agent},
      {"women's club", sc.womens_club_player},
      {"injured", sc.injured_player},
      {"banned", sc.banned_player},
      {"young designated", sc.young_designated_player},
      {"affiliate team", sc.affiliate_team_player},
      {"accented", sc.accented_player},
      {"expiring release", sc.expiring_release_player},
      {"announced retirement", sc.retirement_both_lists_player},
      {"agreed move", sc.july_offer_september_move_player},
      {"interest", sc.interest_ranked_player},
  };
  sqlite::Connection db = run.open();
  ordered_json got = ordered_json::object();
  for (const auto& [what, uid] : named) {
    // Stops before an update could write null rows for a player the world did not plant.
    ASSERT_NE(uid, 0) << what;
    const std::string text = std::to_string(uid);
    got[what] = {{"players", row_of(db, "players", text)},
                 {"player_details", row_of(db, "player_details", text)}};
  }
  if (const char* update = std::getenv("QV_UPDATE_GOLDEN"); update && *update == '1') {
    fs::create_directories(GOLDEN.parent_path());
    std::ofstream(GOLDEN) << got.dump(1) << "\n";
    // Reported as skipped, since a run that has just written the file has compared nothing.
    GTEST_SKIP() << "rewrote " << GOLDEN;
  }
  std::ifstream in(GOLDEN);
  ASSERT_TRUE(in) << GOLDEN;
  const ordered_json want = ordered_json::parse(in);
  for (const auto& [what, uid] : named) {
    ASSERT_TRUE(want.contains(what)) << what;
    for (const char* table : {"players", "player_details"}) {
      const ordered_json& w = want[what][table];
      const ordered_json& g = got[what][table];
      // Two objects are compared column by column, so a failure names the column instead of
      // printing whole rows.
      if (w.is_object() && g.is_object()) {
        for (const auto& [column, value] : w.items())
          EXPECT_EQ(g.value(column, ordered_json()), value)
              << what << ": " << table << "." << column;
        // Catches columns the golden row does not have, and a missing column whose golden value is
        // null, which the loop above reads as equal.
        EXPECT_EQ(g.size(), w.size()) << what << ": " << table;
      } else {
        // Reached when at least one side is not an object; equal only if both are the same, such
        // as two nulls.
        EXPECT_EQ(g, w) << what << ": " << table;
      }
    }
  }
}

}  // namespace
}  // namespace qv::e2e
