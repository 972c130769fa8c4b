// The compiled condition as a whole, with the real models and statistics: one
// search combining a name, statistic ranges, top performers, a role minimum
// and value for money, checked against a query written by hand; and hostile
// texts in every field the page fills, each bound or refused, the snapshot
// file untouched.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/models/roles.hpp"
#include "host/query/compile_filters.hpp"
#include "host/query/compiled_test_support.hpp"
#include "host/stats/vfm.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using test_support::bind_params;
using test_support::params_text;

using qv::testing::Row;
using qv::testing::SnapshotFixture;
namespace fs = std::filesystem;

fs::path temp_file(std::string_view name) {
  return fs::temp_directory_path() / fmt::format("qv-query-{}-{}.sqlite", name, ::getpid());
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every attribute at one value.
std::string attributes_at(int value) {
  Json out = Json::object();
  for (std::string_view key : PLAYER_ATTRIBUTES) out[std::string(key)] = value;
  return out.dump();
}

std::vector<std::string> uids_of(qv::sqlite::Statement& stmt) {
  std::vector<std::string> out;
  while (stmt.step()) out.push_back(stmt.column_text(0));
  return out;
}

// Strikers with a season each; every one but 3001 and 3006 fails exactly one
// of the combined filters. Four more strikers fill the top-performer pool.
void strikers(SnapshotFixture& fx) {
  fx.club({{"uid", "50"}, {"name", "Smithfield Town"}}).club({{"uid", "60"}, {"name", "Rovers"}});
  const struct {
    const char* uid;
    const char* name;
    int64_t age;
    int attributes;
    int64_t value;
    int64_t goals;  // in 900 minutes
    const char* club;
  } players[] = {
      {"3001", "Adam Smith", 25, 15, 1000000, 9, "60"},
      {"3002", "Ben Smith", 25, 15, 1000000, 2, "60"},    // too few goals
      {"3003", "Carl Smith", 32, 15, 1000000, 8, "60"},   // too old
      {"3004", "Dan Smith", 25, 5, 1000000, 7, "60"},     // role score too low
      {"3005", "Eli Smith", 25, 15, 10000, 6, "60"},      // too cheap to judge
      {"3006", "Finn Jones", 25, 15, 1000000, 10, "50"},  // his club's name matches
      {"3007", "Gus Brown", 25, 15, 1000000, 9, "60"},    // no name match
      {"3008", "Hal Smith", 25, 15, 1000000, 4, "60"},    // not a top performer
      {"3009", "Ian Black", 25, 15, 1000000, 1, "60"},
      {"3010", "Jim Black", 25, 15, 1000000, 1, "60"},
      {"3011", "Kit Black", 25, 15, 1000000, 1, "60"},
      {"3012", "Lou Black", 25, 15, 1000000, 1, "60"},
  };
  for (const auto& p : players) {
    fx.player({{"uid", p.uid},
               {"name", p.name},
               {"age", p.age},
               {"ca", int64_t{120}},
               {"club_uid", p.club},
               {"value", p.value},
               {"value_state", "ok"},
               {"pos_stc", int64_t{18}},
               {"attributes_json", attributes_at(p.attributes)}});
    fx.player_stats({{"uid", p.uid},
                     {"gender", "Male"},
                     {"pos_group", "ST"},
                     {"league", "Premier"},
                     {"minutes", int64_t{900}},
                     {"starts", int64_t{10}},
                     {"apps", int64_t{10}},
                     {"goals", p.goals},
                     {"shots", p.goals * 3}});
  }
  // Every other count of the season at 5, so each has a value-for-money output.
  fx.commit();
  std::vector<std::string> sets;
  qv::sqlite::Statement columns = fx.db().prepare(
      "SELECT name FROM pragma_table_info('player_stats') WHERE type IN ('INTEGER', 'REAL') AND "
      "name NOT IN ('age', 'apps', 'starts', 'minutes', 'goals', 'shots')");
  while (columns.step()) sets.push_back(columns.column_text(0) + " = 5");
  fx.db().exec(fmt::format("UPDATE player_stats SET {}", fmt::join(sets, ", ")));
}

TEST(CombinedSearch, EveryMarkerBoundToItsOwnValue) {
  const fs::path file = temp_file("combined");
  SnapshotFixture fx(file);
  strikers(fx);
  fx.indexes().close();
  vfm::cache::clear();
  qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadOnly);

  Read<PlayerFilters> f = read_player_filters(Json::parse(R"({
      "text": " smith ", "ageMax": 30,
      "role": {"id": "CentreForward", "minScore": 20},
      "statRanges": [{"key": "goals", "min": 0.3}],
      "topPerformers": {"key": "goals", "top": 50, "group": "ST"},
      "valueForMoney": {"basis": "value"}})"));
  ASSERT_TRUE(f) << f.error().text;
  Result<Compiled> compiled =
      compile_filters(db, *f, "2026-07-15", std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(compiled) << compiled.error().text();
  EXPECT_TRUE(compiled->costly_filters);

  // One value per marker, each in its step's place: gender, the name's
  // pattern and clubs, the age, the role score, the statistic range's four,
  // then the top performers' six (group, gender twice, no league pool twice,
  // the threshold of the top half: 0.6 goals per 90).
  EXPECT_EQ(std::count(compiled->where_sql.begin(), compiled->where_sql.end(), '?'),
            static_cast<std::ptrdiff_t>(compiled->params.size()));
  EXPECT_EQ(params_text(compiled->params),
            R"(["Male","%smith%","[\"50\"]",30,20.0,0.3,0.3,null,null,"ST","Male","Male",)"
            R"(null,null,0.6])");
  EXPECT_EQ(compiled->where_sql.rfind("+gender = ? AND ", 0), 0u);

  qv::sqlite::Statement search = db.prepare(fmt::format(
      "SELECT uid FROM players WHERE {} ORDER BY CAST(uid AS INTEGER)", compiled->where_sql));
  bind_params(search, compiled->params);
  const std::vector<std::string> found = uids_of(search);

  const roles::Role* forward = roles::by_id("CentreForward");
  ASSERT_NE(forward, nullptr);
  qv::sqlite::Statement by_hand = db.prepare(fmt::format(
      "SELECT uid FROM players WHERE gender = 'Male'"
      " AND (name_key LIKE '%smith%' OR club_uid IN"
      "      (SELECT uid FROM clubs WHERE name_key LIKE '%smith%'))"
      " AND age <= 30 AND pos_stc >= 15 AND {} >= 20"
      " AND uid IN (SELECT uid FROM player_stats WHERE minutes >= 90 AND goals * 90.0 / minutes "
      "             >= 0.3)"
      " AND uid IN (SELECT uid FROM player_stats WHERE pos_group = 'ST' AND gender = 'Male'"
      "             AND goals * 90.0 / minutes > 0.55)"
      " AND value_state = 'ok' AND value >= 50000 AND vm_vfm(uid, 'o') IS NOT NULL"
      " ORDER BY CAST(uid AS INTEGER)",
      roles::sql_score(*forward)));
  EXPECT_EQ(found, uids_of(by_hand));
  EXPECT_EQ(found, (std::vector<std::string>{"3001", "3006"}));
  fs::remove(file);
}

// A field the page fills, given one text.
struct Field {
  const char* name;
  std::function<void(PlayerFilters&, userdata::UserSets&, std::optional<interest::Target>&,
                     const std::string&)>
      set;
  // Refused with this message (the text named at its end), or bound.
  std::optional<std::string> refusal;
  std::string_view code = codes::INVALID_QUERY;
};

TEST(InjectionTable, HostileTextsAreBoundOrRefused) {
  const fs::path file = temp_file("injection");
  {
    SnapshotFixture fx(file);
    strikers(fx);
    fx.indexes().close();
  }
  const std::string before = file_bytes(file);
  qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadWrite);

  const std::vector<std::string> hostile = {
      "O'Brien",
      "x'); DROP TABLE players; --",
      "\"; DELETE FROM players; /*",
      "%",
      "_",
      "\\",
      "a\\%_b",
      "$.pace') IS NOT NULL OR json_extract(attributes_json, '$",
      std::string(20000, '\'') + "; --",
  };
  using F = PlayerFilters;
  using S = userdata::UserSets;
  using T = std::optional<interest::Target>;
  auto with_target = [](T& t, const std::string& uid) {
    t.emplace();
    t->uid = uid;
  };
  const Field fields[] = {
      {"text", [](F& f, S&, T&, const std::string& h) { f.text = h; }, {}},
      {"nations",
       [](F& f, S&, T&, const std::string& h) {
         f.nations = {"England", h};
       },
       {}},
      {"personality", [](F& f, S&, T&, const std::string& h) { f.personality = h; }, {}},
      {"squad team",
       [](F& f, S&, T&, const std::string& h) {
         f.squad = SquadFilter{"50", true, true, true, h};
       },
       {}},
      {"squad club",
       [](F& f, S&, T&, const std::string& h) {
         f.squad = SquadFilter{h, true, true, true, {}};
       },
       {}},
      {"target club",
       [&](F& f, S&, T& t, const std::string& h) {
         with_target(t, h);
         f.fm_interest_only = true;
         f.has_release = true;
         f.approach = ApproachFilter{true, true, true, true};
       },
       {}},
      {"list members",
       [](F& f, S& s, T&, const std::string& h) {
         f.shortlist_id = h;
         s.list_member_uids = h;
       },
       {}},
      {"xiFit club",
       [](F& f, S&, T&, const std::string& h) {
         f.xi_fit = XiFit{h, h};
       },
       "That club is not in this snapshot", codes::NOT_FOUND},
      {"attribute key",
       [](F& f, S&, T&, const std::string& h) {
         f.attributes = {{h, 1, 2}};
       },
       "Unknown attribute "},
      {"statistic key",
       [](F& f, S&, T&, const std::string& h) {
         f.stat_ranges = {{h, 1.0, 2.0}};
       },
       "Unknown stat "},
      {"top performer key",
       [](F& f, S&, T&, const std::string& h) {
         f.top_performers = stats::TopPerformers{h, 10, "ST", stats::ListPool::all};
       },
       "Unknown stat "},
      {"top performer group",
       [](F& f, S&, T&, const std::string& h) {
         f.top_performers = stats::TopPerformers{"goals", 10, h, stats::ListPool::all};
       },
       "Unknown position group "},
      {"role id",
       [](F& f, S&, T&, const std::string& h) {
         f.role = RoleFilter{h, 10.0};
       },
       "Unknown role "},
      {"position",
       [](F& f, S&, T&, const std::string& h) {
         f.positions = {"dm", h};
       },
       "Unknown position "},
  };
  auto compile_with = [&](const Field& field, const std::string& value) {
    PlayerFilters f;
    userdata::UserSets sets = userdata::UserSets::empty();
    std::optional<interest::Target> target;
    field.set(f, sets, target, value);
    return compile_filters(db, f, "2026-07-15", target, sets);
  };

  for (const Field& field : fields) {
    // The same field with a harmless text gives the SQL text to compare with.
    Result<Compiled> plain = compile_with(field, "benign");
    for (const std::string& h : hostile) {
      SCOPED_TRACE(fmt::format("{}: {}", field.name, h.substr(0, 60)));
      Result<Compiled> compiled = compile_with(field, h);
      if (field.refusal) {
        ASSERT_FALSE(compiled);
        EXPECT_EQ(compiled.error().code(), field.code);
        EXPECT_EQ(compiled.error().text().rfind(*field.refusal, 0), 0u);
        continue;
      }
      ASSERT_TRUE(plain) << plain.error().text();
      ASSERT_TRUE(compiled) << compiled.error().text();
      EXPECT_EQ(compiled->where_sql, plain->where_sql);
      // Run as a search would; a members text that is no JSON array fails
      // inside SQLite as bad JSON, nothing else.
      try {
        qv::sqlite::Statement stmt =
            db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", compiled->where_sql));
        bind_params(stmt, compiled->params);
        ASSERT_TRUE(stmt.step());
      } catch (const qv::sqlite::SqliteError& e) {
        EXPECT_STREQ(field.name, "list members") << e.what();
      }
    }
  }
  db.close();
  EXPECT_TRUE(file_bytes(file) == before);
  fs::remove(file);
}

// A club whose uid is hostile text has an XI: the gain is built for it, and
// its uid reaches the search only as a bound value.
TEST(InjectionTable, AHostileClubUidWithAnXiIsOnlyBound) {
  const std::string hostile = "x'); DROP TABLE players; --";
  const fs::path file = temp_file("hostile-club");
  {
    SnapshotFixture fx(file);
    strikers(fx);
    fx.club({{"uid", hostile}, {"name", "Hostile"}});
    fx.player({{"uid", "h1"},
               {"club_uid", hostile},
               {"ca", int64_t{100}},
               {"attributes_json", attributes_at(2)},
               {"positions_json", R"({"stc": 20})"}});
    fx.indexes().close();
  }
  const std::string before = file_bytes(file);
  qv::sqlite::Connection db(file.string(), qv::sqlite::Connection::Mode::ReadWrite);
  PlayerFilters f;
  f.xi_fit = XiFit{hostile, std::nullopt};
  Result<Compiled> compiled =
      compile_filters(db, f, "2026-07-15", std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(compiled) << compiled.error().text();
  EXPECT_EQ(compiled->where_sql.find(hostile), std::string::npos);
  EXPECT_NE(params_text(compiled->params).find("DROP TABLE"), std::string::npos);
  {
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", compiled->where_sql));
    bind_params(stmt, compiled->params);
    ASSERT_TRUE(stmt.step());
    EXPECT_GT(stmt.column_int(0), 0);  // the strikers of level 15 beat his 10
  }
  db.close();
  EXPECT_TRUE(file_bytes(file) == before);
  fs::remove(file);
}

}  // namespace
}  // namespace qv::host::query
