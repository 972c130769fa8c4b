// Names and in-game shortlists through a worker run: with the game's
// language database under the home folder the snapshot names nations and
// leagues and keeps the human manager's shortlists; without it the import
// still succeeds and says which names are missing.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/world_import.hpp"

namespace qv::e2e {
namespace {

RunSpec spec_for(bool lang_db) {
  RunSpec spec;
  spec.world.seed = 23;
  spec.world.players = 1200;
  spec.lang_db = lang_db;
  return spec;
}

bool has_prefix(const std::vector<std::string>& texts, std::string_view prefix) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.starts_with(prefix); });
}

int64_t count(sqlite::Connection& db, const std::string& sql) {
  sqlite::Statement stmt = db.prepare(sql);
  return stmt.step() ? stmt.column_int(0) : -1;
}

TEST(NamesAndShortlists, StoredWithTheLanguageDatabase) {
  const ImportRun& run = imported("names", spec_for(true));
  ASSERT_EQ(run.status, 0) << run.err;
  sqlite::Connection db = run.open();
  EXPECT_FALSE(has_prefix(run.warnings(), "Nation names unavailable: "));
  EXPECT_FALSE(has_prefix(run.warnings(), "Competition names unavailable: "));

  // Nation names: every player with a nation the world names has its name.
  std::map<int64_t, std::string> nation_name;
  for (const auto& n : run.world.nations)
    if (n.name && n.nation_id) nation_name[*n.nation_id] = *n.name;
  size_t named = 0;
  for (const auto& p : run.world.players) {
    if (!p.record.nation_id || !nation_name.count(*p.record.nation_id)) continue;
    EXPECT_EQ(
        text_of(db, "SELECT nation FROM players WHERE uid = ?1", std::to_string(p.record.uid)),
        nation_name.at(*p.record.nation_id))
        << p.record.uid;
    ++named;
  }
  EXPECT_GT(named, 1000u);

  // Competition names reach the clubs' leagues, MLS by its short name.
  EXPECT_GT(count(db, "SELECT count(*) FROM clubs WHERE league IS NOT NULL"), 0);
  EXPECT_GT(count(db, "SELECT count(*) FROM clubs WHERE league = 'MLS'"), 0);

  // The human manager's player shortlists, one row per listed player.
  size_t entries = 0;
  for (const auto& list : run.world.scouting.lists)
    if (list.type == 0) entries += list.entries.size();
  ASSERT_GT(entries, 0u);
  EXPECT_EQ(count(db, "SELECT count(*) FROM fm_shortlist"), static_cast<int64_t>(entries));
  EXPECT_EQ(run.summary()["fm_shortlist"], entries);
}

TEST(NamesAndShortlists, WithoutTheLanguageDatabaseTheImportSaysSo) {
  const ImportRun& run = imported("no-names", spec_for(false));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> warnings = run.warnings();
  const auto comp = std::find_if(warnings.begin(), warnings.end(), [](const std::string& t) {
    return t.starts_with("Competition names unavailable: ");
  });
  const auto nation = std::find_if(warnings.begin(), warnings.end(), [](const std::string& t) {
    return t.starts_with("Nation names unavailable: ");
  });
  ASSERT_NE(comp, warnings.end());
  ASSERT_NE(nation, warnings.end());
  EXPECT_LT(comp, nation);
  sqlite::Connection db = run.open();
  EXPECT_EQ(count(db, "SELECT count(*) FROM players WHERE nation IS NOT NULL"), 0);
  EXPECT_EQ(count(db, "SELECT count(*) FROM players"),
            static_cast<int64_t>(run.world.players.size()));
}

}  // namespace
}  // namespace qv::e2e
