// The role searches answered from the kept attribute values against SQL's
// own: for each role family, every sort the memory path takes (the score
// both ways, with and without stars, and CA), genders, least scores and
// pages, the total and the rowids equal a reference query written with
// roles::sql_score's text; values the memory path does not reproduce leave
// the search to SQL with the same answers; and the scores follow the
// weights in force.
#include "host/query/role_pages.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/core/connection.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_weight_store.hpp"
#include "host/query/player_search.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/sort_order.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;
using qv::testing::Cell;
using qv::testing::Row;
using qv::testing::SnapshotFixture;

struct StoreGuard {
  ~StoreGuard() { role_weights::clear(); }
};

fs::path role_file(std::string_view name) {
  return fs::path(::testing::TempDir()) /
         fmt::format("qv-role-pages-{}-{}.sqlite", name, ::getpid());
}

// A familiarity of every step and edge: none, 0, the rungs and their
// neighbours, past 18 and below zero.
constexpr std::array<int, 14> FAMILIARITIES = {-3, 0, 1, 4, 5, 8, 9, 11, 12, 14, 15, 17, 18, 25};

// An attributes text with every key, its values spread by the player's
// number, some players sharing theirs (their scores tie), one weighted key
// NULL or missing for a few (their scores are NULL).
std::string attributes_of(int n) {
  const int base = n % 37;  // players 37 apart hold the same values
  std::string out = "{";
  for (size_t k = 0; k < PLAYER_ATTRIBUTES.size(); ++k) {
    if (k) out += ", ";
    const std::string_view key = PLAYER_ATTRIBUTES[k];
    if (key == "finishing" && base == 5) {
      out += fmt::format("\"{}\": null", key);
      continue;
    }
    if (key == "heading" && base == 6) {
      out.resize(out.size() - 2);
      if (k == 0) out = "{";
      continue;
    }
    out += fmt::format("\"{}\": {}", key, 1 + (base * 7 + static_cast<int>(k) * 3) % 20);
  }
  return out + "}";
}

// Positions: each code's familiarity (sometimes missing), its column a copy
// (or NULL where the JSON has none) so that some players are a role's
// candidates and others not.
Row player_row(int n) {
  const int base = n % 37;
  const std::string uid = n % 9 == 0 ? fmt::format("{}b", 500 + n - 1) : std::to_string(500 + n);
  Row row{{"uid", uid},
          {"gender", n % 5 == 0    ? Cell(std::string("Female"))
                     : n % 11 == 0 ? Cell(std::string("Unknown"))
                                   : Cell(std::string("Male"))},
          {"ca", n % 13 == 0 ? Cell(nullptr) : Cell(int64_t{40 + (n * 17) % 120})},
          {"name", fmt::format("Player {}", (n * 7) % 23)},
          {"attributes_json", attributes_of(n)}};
  std::string positions = "{";
  for (size_t c = 0; c < POSITION_CODES.size(); ++c) {
    const int pick = (base + static_cast<int>(c) * 5) % 16;
    const std::string column = fmt::format("pos_{}", POSITION_CODES[c]);
    if (pick >= static_cast<int>(FAMILIARITIES.size())) {
      row.set(column, nullptr);
      continue;
    }
    const int f = FAMILIARITIES[static_cast<size_t>(pick)];
    if (positions.size() > 1) positions += ", ";
    positions += fmt::format("\"{}\": {}", POSITION_CODES[c], f);
    // A candidate by the column alone now and then, whatever the JSON says.
    row.set(column, int64_t{n % 4 == 0 ? 16 : f});
  }
  row.set("positions_json", base == 3 ? Cell(nullptr) : Cell(positions + "}"));
  return row;
}

void fill(SnapshotFixture& fixture, int players, const std::function<void(int, Row&)>& change) {
  for (int n = 1; n <= players; ++n) {
    Row row = player_row(n);
    if (change) change(n, row);
    fixture.player(std::move(row));
  }
  fixture.commit();
}

Connection open(const fs::path& file) {
  Result<Connection> db = open_snapshot_read_only(file);
  EXPECT_TRUE(db.ok()) << db.error().text();
  return std::move(*db);
}

struct Answer {
  int64_t total = 0;
  std::vector<std::string> uids;
  bool operator==(const Answer&) const = default;
};

// The reference's conditions: the role's own SQL text.
std::string reference_where(const PlayerQuery& query) {
  const roles::Role& role = *roles::by_id(query.filters.role->id);
  std::string where = role_positions_sql(role);
  if (query.filters.gender != Gender::All)
    where = fmt::format("gender = '{}' AND {}", name_of(query.filters.gender), where);
  if (query.filters.role->min_score)
    where +=
        fmt::format(" AND {} >= {:.17g}", roles::sql_score(role), *query.filters.role->min_score);
  return where;
}

// The reference: those conditions, the search's ORDER BY, then the rowid
// where the uid's number ties.
Answer reference(Connection& db, const PlayerQuery& query) {
  const std::string score = roles::sql_score(*roles::by_id(query.filters.role->id));
  const std::string where = reference_where(query);
  const std::string order = order_by(query.sort, score, "release_fee", false, false);
  Answer out;
  qv::sqlite::Statement count =
      db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", where));
  count.step();
  out.total = count.column_int(0);
  qv::sqlite::Statement page = db.prepare(
      fmt::format("SELECT uid FROM players WHERE {} ORDER BY {}, rowid LIMIT {} OFFSET {}", where,
                  order, query.limit, query.offset));
  while (page.step()) out.uids.push_back(page.column_text(0));
  return out;
}

Answer searched(Connection& db, const PlayerQuery& query) {
  Result<PlayerPage> page = query_players(db, query, std::string("2026-07-15"), std::nullopt,
                                          userdata::UserSets::empty());
  EXPECT_TRUE(page.ok()) << page.error().text();
  Answer out;
  if (!page) return out;
  out.total = page->total;
  for (const PlayerRow& row : page->rows) out.uids.push_back(row.uid);
  return out;
}

// Whether the search's matches were scored in memory.
bool in_memory(Connection& db, const PlayerQuery& query) {
  Result<PreparedSearch> prepared = prepare_pages(db, query, std::string("2026-07-15"),
                                                  std::nullopt, userdata::UserSets::empty());
  EXPECT_TRUE(prepared.ok()) << prepared.error().text();
  return prepared && prepared->kept.role.has_value();
}

// Every kept match's score is the one SQL gives that player, to the bit
// (NULL where SQL's is NULL), and the matches are exactly SQL's.
void expect_scores_equal(Connection& db, const PlayerQuery& query) {
  Result<PreparedSearch> prepared = prepare_pages(db, query, std::string("2026-07-15"),
                                                  std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(prepared.ok()) << prepared.error().text();
  ASSERT_TRUE(prepared->kept.role);
  const RoleMatches& kept = *prepared->kept.role;
  qv::sqlite::Statement sql = db.prepare(
      fmt::format("SELECT rowid, {} FROM players WHERE {} ORDER BY CAST(uid AS INTEGER), rowid",
                  roles::sql_score(*roles::by_id(query.filters.role->id)), reference_where(query)));
  size_t i = 0;
  for (; sql.step(); ++i) {
    ASSERT_LT(i, kept.matches.size());
    const RoleMatches::Match& m = kept.matches[i];
    EXPECT_EQ(kept.table->rowids[m.at], sql.column_int(0));
    ASSERT_EQ(m.has_score, !sql.is_null(1)) << "rowid " << sql.column_int(0);
    if (m.has_score) {
      EXPECT_EQ(sql.column_type(1), qv::sqlite::ValueType::Real);
      EXPECT_EQ(std::bit_cast<uint64_t>(m.score), std::bit_cast<uint64_t>(sql.column_double(1)))
          << "rowid " << sql.column_int(0) << ": " << m.score << " against "
          << sql.column_double(1);
    }
  }
  EXPECT_EQ(i, kept.matches.size());
}

Sort sort_of(SortField field, bool asc, bool stars = false) {
  Sort sort;
  sort.field = field;
  sort.direction = asc ? Direction::asc : Direction::desc;
  sort.stars = stars;
  return sort;
}

std::vector<std::pair<std::string, Sort>> role_sorts() {
  return {{"score desc", sort_of(SortField::roleScore, false)},
          {"score asc", sort_of(SortField::roleScore, true)},
          {"score desc stars", sort_of(SortField::roleScore, false, true)},
          {"score asc stars", sort_of(SortField::roleScore, true, true)},
          {"ca desc", sort_of(SortField::ca, false)},
          {"ca asc", sort_of(SortField::ca, true)}};
}

// Every role family's case (one position, several, the keeper) over the
// sorts, genders, least scores and pages: each answer equals the reference,
// and `expect_memory` says whether the memory path took it.
using ExpectMemory = std::function<bool(Connection&, const PlayerQuery&)>;

// `narrow`: fewer genders, least scores and pages (the cases that change
// one player's values). Returns how many searches SQL answered.
int compare_all(Connection& db, const ExpectMemory& expect_memory, bool narrow = false) {
  int compared = 0, by_sql = 0;
  const std::vector<Gender> genders =
      narrow ? std::vector<Gender>{Gender::Male, Gender::Female}
             : std::vector<Gender>{Gender::Male, Gender::All, Gender::Female, Gender::Unknown};
  std::vector<std::optional<double>> leasts = {std::nullopt, 37.5};
  if (!narrow) leasts = {std::nullopt, 0.0, 55.0};
  std::vector<std::pair<uint32_t, uint32_t>> pages = {{200, 0}};
  if (!narrow) pages = {{200, 0}, {9, 13}, {5, 400}};
  for (const char* id : {"CentreForward", "WingBack", "Goalkeeper", "CentralMidfielder"}) {
    for (const Gender gender : genders) {
      PlayerQuery scored;
      scored.filters.gender = gender;
      scored.filters.role = RoleFilter{id, std::nullopt};
      scored.sort = sort_of(SortField::roleScore, false);
      scored.limit = 10;
      if (expect_memory(db, scored)) expect_scores_equal(db, scored);
    }
    for (const auto& [sort_label, sort] : role_sorts()) {
      for (const Gender gender : genders) {
        for (const std::optional<double> least : leasts) {
          for (const auto& [limit, offset] : pages) {
            PlayerQuery query;
            query.filters.gender = gender;
            query.filters.role = RoleFilter{id, least};
            query.sort = sort;
            query.limit = limit;
            query.offset = offset;
            SCOPED_TRACE(fmt::format("{} {} gender {} least {} {} at {}", id, sort_label,
                                     name_of(gender), least ? *least : -1.0, limit, offset));
            const bool memory = expect_memory(db, query);
            EXPECT_EQ(in_memory(db, query), memory);
            by_sql += memory ? 0 : 1;
            const Answer expected = reference(db, query);
            EXPECT_EQ(searched(db, query), expected);
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, static_cast<int>(4 * role_sorts().size() * genders.size() * leasts.size() *
                                       pages.size()));
  return by_sql;
}

TEST(RolePages, EveryRoleSortAnswersAsTheScoreSqlDoes) {
  StoreGuard guard;
  const fs::path file = role_file("plain");
  {
    SnapshotFixture fixture(file);
    fill(fixture, 260, nullptr);
  }
  Connection db = open(file);
  // The table holds scores of every kind this test means to compare.
  {
    const std::string score = roles::sql_score(*roles::by_id("CentreForward"));
    qv::sqlite::Statement kinds = db.prepare(fmt::format(
        "SELECT count(*) FILTER (WHERE s IS NULL), count(DISTINCT s), count(*) - count(DISTINCT s) "
        "FROM (SELECT {} AS s FROM players WHERE {})",
        score, role_positions_sql(*roles::by_id("CentreForward"))));
    ASSERT_TRUE(kinds.step());
    EXPECT_GT(kinds.column_int(0), 0) << "NULL scores";
    EXPECT_GT(kinds.column_int(1), 10) << "distinct scores";
    EXPECT_GT(kinds.column_int(2), 10) << "tied scores";
  }

  EXPECT_EQ(compare_all(db, [](Connection&, const PlayerQuery&) { return true; }), 0);
  // No role index was made for any of them.
  qv::sqlite::Statement made =
      db.prepare("SELECT count(*) FROM sqlite_master WHERE name LIKE 'players_role_%'");
  ASSERT_TRUE(made.step());
  EXPECT_EQ(made.column_int(0), 0);
}

// Values the memory path does not reproduce: the search keeps SQL's path
// (and its answers) wherever a role's candidate holds one.
TEST(RolePages, ValuesOutsideSmallIntegersLeaveTheSearchToSql) {
  StoreGuard guard;
  struct Case {
    std::string label;
    std::function<void(int, Row&)> change;
    // Whether the memory path still answers a role's search in that sort.
    ExpectMemory memory;
  };
  // Player 17, a man, holds the value: a search of the women or of the
  // unknown gender never meets him.
  const auto never = [](Connection&, const PlayerQuery& query) {
    return query.filters.gender == Gender::Female || query.filters.gender == Gender::Unknown;
  };
  // The same for an attribute, which counts only where the role weighs it.
  const auto unless_weighed = [never](std::string_view key) {
    return [never, key](Connection& db, const PlayerQuery& query) {
      const std::optional<roles::ScoreTerms> terms =
          roles::score_terms(*roles::by_id(query.filters.role->id));
      const bool weighed = std::any_of(
          terms->terms.begin(), terms->terms.end(),
          [&](const roles::ScoreTerms::Term& t) { return PLAYER_ATTRIBUTES[t.attribute] == key; });
      return !weighed || never(db, query);
    };
  };
  const auto with_attribute = [](std::string text) {
    return [text](int n, Row& row) {
      if (n == 17) row.set("attributes_json", text);
    };
  };
  std::string all_keys = "{";
  for (size_t k = 0; k < PLAYER_ATTRIBUTES.size(); ++k)
    all_keys += fmt::format("{}\"{}\": {}", k ? ", " : "", PLAYER_ATTRIBUTES[k], 10);
  const auto keyed = [&](std::string_view key, std::string_view value) {
    std::string text = all_keys;
    const std::string from = fmt::format("\"{}\": 10", key);
    text.replace(text.find(from), from.size(), fmt::format("\"{}\": {}", key, value));
    return text + "}";
  };
  // Player 17 is a candidate of every role (every column 16).
  const auto everywhere = [](int n, Row& row) {
    if (n != 17) return;
    for (const std::string_view code : POSITION_CODES)
      row.set(fmt::format("pos_{}", code), int64_t{16});
  };
  const std::vector<Case> cases = {
      {"a real attribute", with_attribute(keyed("finishing", "12.5")), unless_weighed("finishing")},
      {"a text attribute", with_attribute(keyed("pace", "\"12\"")), unless_weighed("pace")},
      {"an attribute past the kept range", with_attribute(keyed("heading", "300")),
       unless_weighed("heading")},
      {"a text position column",
       [](int n, Row& row) {
         if (n != 17) return;
         for (const std::string_view code : POSITION_CODES)
           row.set(fmt::format("pos_{}", code), std::string("x"));
       },
       never},
      {"a real familiarity",
       [](int n, Row& row) {
         if (n != 17) return;
         std::string positions = "{";
         for (const std::string_view code : POSITION_CODES)
           positions += fmt::format("{}\"{}\": 15.5", positions.size() > 1 ? ", " : "", code);
         row.set("positions_json", positions + "}");
       },
       never},
      {"a score below zero, which only the star order leaves to SQL",
       with_attribute(keyed("finishing", "-126")),
       [](Connection& db, const PlayerQuery& query) {
         if (!query.sort.stars) return true;
         const std::string score = roles::sql_score(*roles::by_id(query.filters.role->id));
         qv::sqlite::Statement below = db.prepare(fmt::format(
             "SELECT count(*) FROM players WHERE {} AND {} < 0", reference_where(query), score));
         below.step();
         return below.column_int(0) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = role_file("other");
    {
      SnapshotFixture fixture(file);
      fill(fixture, 120, [&](int n, Row& row) {
        everywhere(n, row);
        c.change(n, row);
      });
    }
    Connection db = open(file);
    EXPECT_GT(compare_all(db, c.memory, true), 0) << "the value should meet some search";
  }
}

// Weights set and reset between searches: each search scores with the
// weights in force, as SQL's text of them does (odd decimals written to one
// place, a total of zero giving every player a NULL score).
TEST(RolePages, ScoresFollowTheWeightsInForce) {
  StoreGuard guard;
  const fs::path file = role_file("weights");
  {
    SnapshotFixture fixture(file);
    fill(fixture, 200, nullptr);
  }
  Connection db = open(file);
  const roles::Role& forward = *roles::by_id("CentreForward");
  PlayerQuery query;
  query.filters.role = RoleFilter{"CentreForward", 40};
  query.sort = sort_of(SortField::roleScore, false);
  query.limit = 30;
  const Answer defaults = searched(db, query);
  EXPECT_EQ(defaults, reference(db, query));

  const auto weights = [](std::vector<std::pair<std::string, double>> list) {
    return std::make_shared<const role_weights::WeightList>(std::move(list));
  };
  const std::vector<role_weights::SharedWeights> lists = {
      weights({{"heading", 5}, {"strength", 4}, {"pace", 1}}),
      weights({{"finishing", 2.25}, {"pace", 0.05}, {"heading", 1.0 / 3}, {"composure", 7.75}}),
      // One weight: five times the value times a factor such as 0.95 lands
      // just below a half (33.249999999999996), which SQLite rounds up.
      weights({{"finishing", 1}}),
      weights({{"finishing", 1}, {"pace", -1}}),
      weights({{"finishing", 1e300}, {"pace", 1e300}}),
  };
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(fmt::format("weights {}", i));
    role_weights::put(role_weights::Kind::player, "CentreForward", lists[i]);
    for (const auto& [label, sort] : role_sorts()) {
      SCOPED_TRACE(label);
      for (const std::optional<double> least :
           {std::optional<double>(), std::optional<double>(40)}) {
        PlayerQuery q = query;
        q.sort = sort;
        q.filters.role->min_score = least;
        EXPECT_TRUE(in_memory(db, q));
        EXPECT_EQ(searched(db, q), reference(db, q));
      }
    }
    Result<PreparedSearch> prepared = prepare_pages(db, query, std::string("2026-07-15"),
                                                    std::nullopt, userdata::UserSets::empty());
    ASSERT_TRUE(prepared.ok());
    ASSERT_TRUE(prepared->kept.role);
    EXPECT_EQ(prepared->kept.role->score_sql, roles::sql_score(forward));
    PlayerQuery every = query;
    every.filters.gender = Gender::All;
    every.filters.role->min_score.reset();
    expect_scores_equal(db, every);
  }
  EXPECT_NE(searched(db, query), defaults) << "the weights should change the answer";
  role_weights::clear();
  EXPECT_EQ(searched(db, query), defaults);
}

// Other conditions, or a source that writes the score otherwise, keep the
// SQL path and its role index.
TEST(RolePages, OtherConditionsKeepTheSqlPath) {
  StoreGuard guard;
  const fs::path file = role_file("others");
  {
    SnapshotFixture fixture(file);
    fill(fixture, 120, nullptr);
  }
  Connection db = open(file);
  PlayerQuery query;
  query.filters.role = RoleFilter{"CentreForward", 30};
  query.sort = sort_of(SortField::roleScore, false);
  query.limit = 50;
  EXPECT_TRUE(in_memory(db, query));

  PlayerQuery aged = query;
  aged.filters.age_max = 30;
  EXPECT_FALSE(in_memory(db, aged));
  PlayerQuery by_name = query;
  by_name.sort = sort_of(SortField::name, false);
  EXPECT_FALSE(in_memory(db, by_name));
  PlayerQuery ca_stars = query;
  ca_stars.sort = sort_of(SortField::ca, false, true);
  EXPECT_FALSE(in_memory(db, ca_stars));

  FilterSources fake;
  fake.role_score_sql = [](const roles::Role&) { return std::string("(ca / 2.0)"); };
  Result<PreparedSearch> prepared = prepare_pages(db, query, std::string("2026-07-15"),
                                                  std::nullopt, userdata::UserSets::empty(), fake);
  ASSERT_TRUE(prepared.ok()) << prepared.error().text();
  EXPECT_FALSE(prepared->kept.role);
}

}  // namespace
}  // namespace qv::host::query
