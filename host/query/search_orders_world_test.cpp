// The search's orders and totals on an imported, post-processed world,
// against references written here by hand: every sort field both ways (the
// star forms, five attribute keys, three statistics), and a table of plain
// filters. The pages at offset 0, 1,000 and the last come in the reference
// order, and the totals equal hand-written counts, on the snapshot with the
// sort indexes that searches make on first use and on a read-only copy that
// has none and can get none. The sorts those indexes serve read their page
// without a sort of every matching player.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/base/search_key.hpp"
#include "host/core/connection.hpp"
#include "host/import/world_pipeline.hpp"
#include "host/query/kept_pages.hpp"
#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"
#include "host/query/sort_index.hpp"
#include "host/query/sort_order.hpp"
#include "host/stats/stat_defs.hpp"
#include "testing/world_import.hpp"

namespace qv::host::query {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;

const std::string GAME_DATE = "2026-07-15";

// Two copies of the post-processed 5,000-player world: one the searches may
// add their sort indexes to, and one as an older import left it, without
// the gender counts and without any index a search makes.
struct Worlds {
  fs::path indexed;
  fs::path bare;
};

const Worlds& worlds() {
  static const Worlds made = [] {
    const fs::path source = import::test::imported_world("search-orders-5000", 5000, 37);
    Worlds w{source.parent_path() / "orders-indexed.sqlite",
             source.parent_path() / "orders-bare.sqlite"};
    fs::copy_file(source, w.indexed, fs::copy_options::overwrite_existing);
    fs::copy_file(source, w.bare, fs::copy_options::overwrite_existing);
    {
      Connection db(w.bare.string());
      std::vector<std::string> made_later;
      {
        qv::sqlite::Statement names = db.prepare(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND (name LIKE '%_order_%' "
            "OR name LIKE '%stars%')");
        while (names.step()) made_later.push_back(names.column_text(0));
      }
      for (const std::string& name : made_later) db.exec("DROP INDEX \"" + name + "\"");
      db.exec("DROP TABLE gender_counts");
      db.close();
    }
    return w;
  }();
  return made;
}

// The half-star level as a ladder of comparisons from the top step (the
// orders read it from a text of levels, which must give the same), and the
// weaker-foot level, as the orders rate them.
std::string stars_of(std::string_view e) {
  const std::string ability = fmt::format(
      "(CASE WHEN ({0}) < 0 THEN (CASE WHEN -({0}) <= 10 THEN 20 * -({0}) - 15 ELSE 2 * -({0}) - "
      "15 END) ELSE ({0}) END)",
      e);
  std::string parts;
  for (size_t k = stars::HALF_STAR_STEPS.size(); k-- > 0;)
    parts += fmt::format(" WHEN {} >= {} THEN {}", ability, stars::HALF_STAR_STEPS[k], k + 2);
  return fmt::format("(CASE WHEN ({}) IS NULL THEN NULL{} ELSE 1 END)", e, parts);
}
const std::string FOOT_LEVEL =
    "(CASE WHEN (min(left_foot, right_foot)) >= 18 THEN 6 WHEN (min(left_foot, right_foot)) >= 15 "
    "THEN 5 WHEN (min(left_foot, right_foot)) >= 12 THEN 4 WHEN (min(left_foot, right_foot)) >= 9 "
    "THEN 3 WHEN (min(left_foot, right_foot)) >= 5 THEN 2 WHEN (min(left_foot, right_foot)) >= 1 "
    "THEN 1 END)";
const std::string FEE =
    "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN value_state = 'ok' THEN value END)";
const std::string VALUE =
    "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN value_state = 'ok' THEN value ELSE "
    "value_estimate END)";
constexpr std::string_view UID = "CAST(uid AS INTEGER)";

// A plain key: NULLs last either way.
std::string key(std::string_view e, bool asc) {
  return asc ? fmt::format("({0}) IS NULL, ({0}) ASC", e) : fmt::format("({}) DESC", e);
}
std::string money(std::string_view m, bool asc) {
  const std::string_view dir = asc ? "ASC" : "DESC";
  return fmt::format(
      "(CASE WHEN club_state = 'no_registration' THEN 0 WHEN {0} IS NULL THEN 1 ELSE 2 END) {1}, "
      "{0} {1}, {2} {1}",
      m, dir, UID);
}

struct SortCase {
  std::string label;
  Sort sort;
  std::string reference;  // the whole order, tie-break included
};

std::vector<SortCase> sort_cases() {
  std::vector<SortCase> out;
  const auto add = [&](SortField field, bool asc, std::string reference,
                       std::optional<std::string> attribute = std::nullopt, bool stars = false,
                       bool pa_original = false) {
    Sort sort;
    sort.field = field;
    sort.direction = asc ? Direction::asc : Direction::desc;
    sort.attribute = attribute;
    sort.stars = stars;
    sort.pa_original = pa_original;
    out.push_back({fmt::format("{} {}{}{}{}", SORT_FIELD_NAMES[static_cast<size_t>(field)],
                               asc ? "asc" : "desc", attribute ? " " + *attribute : "",
                               stars ? " stars" : "", pa_original ? " original" : ""),
                   sort, std::move(reference)});
  };
  const std::string uid_asc = fmt::format("{} ASC", UID);
  for (const bool asc : {false, true}) {
    const std::string dir = asc ? "ASC" : "DESC";
    const std::string uid_dir = fmt::format("{} {}", UID, dir);
    const auto star_key = [&](std::string_view e) {
      return key(stars_of(e), asc) + ", name_key ASC, " + uid_asc;
    };
    add(SortField::name, asc, fmt::format("name_key {}, {}", dir, uid_asc));
    add(SortField::age, asc, key("age", asc) + ", " + uid_asc);
    add(SortField::ca, asc, key("ca", asc) + ", " + uid_asc);
    add(SortField::ca, asc, star_key("ca"), std::nullopt, true);
    add(SortField::pa, asc, key(reachable_pa_sql(), asc) + ", " + uid_dir);
    add(SortField::pa, asc, key("pa", asc) + ", " + uid_asc, std::nullopt, false, true);
    add(SortField::pa, asc, star_key(reachable_pa_sql()), std::nullopt, true);
    add(SortField::club, asc,
        fmt::format("club_state = 'no_registration' {0}, lower(club_name) {0}, {1}", dir, uid_dir));
    add(SortField::nation, asc, key("nation", asc) + ", " + uid_asc);
    add(SortField::fee, asc, money(FEE, asc));
    add(SortField::wage, asc, key("wage", asc) + ", " + uid_asc);
    add(SortField::contractEnd, asc,
        (asc ? "contract_end IS NOT NULL, contract_end ASC" : "contract_end DESC") +
            std::string(", ") + uid_asc);
    add(SortField::releaseFee, asc, key("release_fee", asc) + ", " + uid_asc);
    add(SortField::value, asc, money(VALUE, asc));
    add(SortField::position, asc, key(position_sort_sql(), asc) + ", " + uid_dir);
    // Without a target club every interest is NULL, so its ability breaks the tie.
    add(SortField::transferInterest, asc, "ca DESC, " + uid_asc);
    add(SortField::loanInterest, asc, "ca DESC, " + uid_asc);
    add(SortField::roleScore, asc, key("ca", asc) + ", " + uid_asc);
    add(SortField::team, asc, fmt::format("coalesce(team_slot, 99) {}, ca DESC, {}", dir, uid_asc));
    add(SortField::caChange, asc, uid_asc);  // no baseline: every change is NULL
    add(SortField::outlook, asc, key("outlook_ca24", asc) + ", " + uid_asc);
    add(SortField::outlook, asc, star_key("outlook_ca24"), std::nullopt, true);
    add(SortField::foot, asc, key(FOOT_LEVEL, asc) + ", name_key ASC, " + uid_asc);
    for (const char* attribute : {"finishing", "decisions", "pace", "reflexes", "consistency"})
      add(SortField::attribute, asc,
          key(fmt::format("json_extract(attributes_json, '$.{}')", attribute), asc) + ", " +
              uid_asc,
          attribute);
    for (const char* stat : {"goals", "pass_accuracy", "fouls"}) {
      const std::string v = stats::row_sql(*stats::stat(stat));
      // Fewer fouls rank higher: the direction turns round, NULLs stay last.
      const bool lower = stats::stat(stat)->lower_is_better;
      add(SortField::stat, asc, key(v, lower ? !asc : asc) + ", " + uid_asc, stat);
    }
  }
  return out;
}

struct FilterCase {
  std::string label;
  PlayerFilters filters;
  std::string where;  // the reference condition
};

std::vector<FilterCase> filter_cases(Connection& db) {
  qv::sqlite::Statement common = db.prepare(
      "SELECT nation FROM players WHERE nation IS NOT NULL GROUP BY nation "
      "ORDER BY count(*) DESC, nation LIMIT 1");
  EXPECT_TRUE(common.step());
  const std::string nation = common.column_text(0);
  std::vector<FilterCase> out;
  const auto add = [&](std::string label, std::string where, auto set) {
    PlayerFilters f;
    set(f);
    out.push_back({std::move(label), std::move(f), std::move(where)});
  };
  add("men", "gender = 'Male'", [](PlayerFilters&) {});
  add("everyone", "1", [](PlayerFilters& f) { f.gender = Gender::All; });
  add("age 18 to 21", "gender = 'Male' AND age >= 18 AND age <= 21", [](PlayerFilters& f) {
    f.age_min = 18;
    f.age_max = 21;
  });
  add("ca at least 120", "gender = 'Male' AND ca >= 120", [](PlayerFilters& f) { f.ca_min = 120; });
  add("pa 130 to 160", "gender = 'Male' AND pa >= 130 AND pa <= 160", [](PlayerFilters& f) {
    f.pa_min = 130;
    f.pa_max = 160;
  });
  add("nation", fmt::format("gender = 'Male' AND nation = '{}'", nation),
      [&](PlayerFilters& f) { f.nations = {nation}; });
  add("free agents", "gender = 'Male' AND club_state = 'no_registration'",
      [](PlayerFilters& f) { f.free_agents_only = true; });
  add("fee known, at most a million",
      fmt::format("gender = 'Male' AND {0} IS NOT NULL AND ({0} IS NULL OR {0} <= 1000000)", FEE),
      [](PlayerFilters& f) {
        f.fee_known_only = true;
        f.fee_max = 1000000;
      });
  add("regens", fmt::format("gender = 'Male' AND {} >= 2002000000", UID),
      [](PlayerFilters& f) { f.regens = RegenMode::only; });
  add("pace and finishing at least 14",
      "gender = 'Male' AND json_extract(attributes_json, '$.pace') >= 14 AND "
      "json_extract(attributes_json, '$.finishing') >= 14",
      [](PlayerFilters& f) {
        f.attributes = {{"pace", 14, std::nullopt}, {"finishing", 14, std::nullopt}};
      });
  add("wonderkids", "gender = 'Male' AND age <= 19 AND pa >= 150", [](PlayerFilters& f) {
    f.wonderkids = WonderkidRule{19, 150};
  });
  // Names: the commonest surname and a word of a club's name, each with an
  // age range too; the players of the clubs the word names come along.
  qv::sqlite::Statement words = db.prepare(
      "SELECT (SELECT substr(name_key, instr(name_key, ' ') + 1) AS last FROM players "
      "WHERE instr(name_key, ' ') > 0 GROUP BY last ORDER BY count(*) DESC, last LIMIT 1), "
      "(SELECT substr(name_key, 1, 4) FROM clubs ORDER BY uid LIMIT 1)");
  EXPECT_TRUE(words.step());
  for (const std::string& word : {words.column_text(0), words.column_text(1)}) {
    EXPECT_EQ(word.find_first_of("'%_\\"), std::string::npos) << word;
    const std::string name = fmt::format(
        "(name_key LIKE '%{}%' ESCAPE '\\' OR club_uid IN (SELECT value FROM json_each('{}')))",
        word, clubs_matching(db, word));
    add("name " + word, "gender = 'Male' AND " + name, [&](PlayerFilters& f) { f.text = word; });
    add("name " + word + ", age 20 to 29",
        "gender = 'Male' AND " + name + " AND age BETWEEN 20 AND 29", [&](PlayerFilters& f) {
          f.text = word;
          f.age_min = 20;
          f.age_max = 29;
        });
  }
  return out;
}

std::vector<std::string> reference_uids(Connection& db, std::string_view where,
                                        std::string_view order, uint32_t limit, uint32_t offset) {
  qv::sqlite::Statement stmt =
      db.prepare(fmt::format("SELECT uid FROM players WHERE {} ORDER BY {} LIMIT {} OFFSET {}",
                             where, order, limit, offset));
  std::vector<std::string> out;
  while (stmt.step()) out.push_back(stmt.column_text(0));
  return out;
}

int64_t reference_count(Connection& db, std::string_view where) {
  qv::sqlite::Statement stmt =
      db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", where));
  stmt.step();
  return stmt.column_int(0);
}

std::vector<std::string> uids_of(const PlayerPage& page) {
  std::vector<std::string> out;
  for (const PlayerRow& row : page.rows) out.push_back(row.uid);
  return out;
}

class SearchOrders : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      Result<Connection> db = open_snapshot_read_only(worlds().indexed);
      ASSERT_TRUE(db.ok()) << db.error().text();
      db_ = std::make_unique<Connection>(std::move(*db));
      return;
    }
    // The bare copy is searched through a name that is gone once the
    // connection is open: the search's writer opens by name and never
    // creates, so no index can be added, whoever runs the test.
    const fs::path name = worlds().bare.parent_path() / "orders-bare-open.sqlite";
    fs::remove(name);
    fs::create_hard_link(worlds().bare, name);
    Result<Connection> db = open_snapshot_read_only(name);
    ASSERT_TRUE(db.ok()) << db.error().text();
    db_ = std::make_unique<Connection>(std::move(*db));
    db_->exec("SELECT count(*) FROM sqlite_master");
    fs::remove(name);
  }

  void TearDown() override {
    if (GetParam() || !db_) return;
    // Nothing was added to the bare copy.
    qv::sqlite::Statement made = db_->prepare(
        "SELECT count(*) FROM sqlite_master WHERE name LIKE '%_order_%' OR name LIKE "
        "'%stars%'");
    ASSERT_TRUE(made.step());
    EXPECT_EQ(made.column_int(0), 0);
  }

  Result<PlayerPage> search(const PlayerFilters& filters, const Sort& sort, uint32_t limit,
                            uint32_t offset) {
    PlayerQuery query;
    query.filters = filters;
    query.sort = sort;
    query.limit = limit;
    query.offset = offset;
    return query_players(*db_, query, GAME_DATE, std::nullopt, userdata::UserSets::empty());
  }

  // The first page, the page at 1,000 and the last page of 100, each against
  // the reference; the totals against the count.
  void check(const PlayerFilters& filters, std::string_view where, const Sort& sort,
             std::string_view order, const std::string& label) {
    SCOPED_TRACE(label);
    const int64_t count = reference_count(*db_, where);
    const uint32_t last = count > 0 ? static_cast<uint32_t>((count - 1) / 100 * 100) : 0;
    for (const uint32_t offset : std::set<uint32_t>{0, 1000, last}) {
      Result<PlayerPage> page = search(filters, sort, 100, offset);
      ASSERT_TRUE(page.ok()) << page.error().text();
      EXPECT_EQ(page->total, count) << "offset " << offset;
      EXPECT_EQ(uids_of(*page), reference_uids(*db_, where, order, 100, offset))
          << "offset " << offset;
    }
  }

  std::unique_ptr<Connection> db_;
};

TEST_P(SearchOrders, EverySortBothWaysFollowsItsExpressions) {
  for (const bool everyone : {false, true}) {
    PlayerFilters filters;
    if (everyone) filters.gender = Gender::All;
    for (const SortCase& c : sort_cases())
      check(filters, everyone ? "1" : "gender = 'Male'", c.sort, c.reference,
            c.label + (everyone ? ", everyone" : ", men"));
  }
}

TEST_P(SearchOrders, PlainFiltersCountAndOrderAsWrittenByHand) {
  Sort by_pace;
  by_pace.field = SortField::attribute;
  by_pace.attribute = "pace";
  const std::string pace_order =
      fmt::format("json_extract(attributes_json, '$.pace') DESC, {} ASC", UID);
  for (const FilterCase& c : filter_cases(*db_)) {
    check(c.filters, c.where, Sort{}, fmt::format("ca DESC, {} ASC", UID), c.label + ", by ca");
    check(c.filters, c.where, by_pace, pace_order, c.label + ", by pace");
  }
}

TEST_P(SearchOrders, PagingAWholeResultNeverRepeatsOrSkips) {
  PlayerFilters filters;
  filters.ca_min = 120;
  for (const SortField field : {SortField::nation, SortField::attribute, SortField::foot}) {
    Sort sort;
    sort.field = field;
    sort.direction = Direction::asc;
    if (field == SortField::attribute) sort.attribute = "pace";
    std::vector<std::string> seen;
    int64_t total = -1;
    for (uint32_t offset = 0;; offset += 7) {
      Result<PlayerPage> page = search(filters, sort, 7, offset);
      ASSERT_TRUE(page.ok()) << page.error().text();
      total = page->total;
      if (page->rows.empty()) break;
      for (const PlayerRow& row : page->rows) seen.push_back(row.uid);
    }
    EXPECT_EQ(static_cast<int64_t>(seen.size()), total);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
    EXPECT_GT(total, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Snapshots, SearchOrders, ::testing::Values(true, false),
                         [](const auto& param_info) {
                           return param_info.param ? std::string("WithSortIndexes")
                                                   : std::string("WithoutThem");
                         });

// With its index made, a sort that an expression index can hold reads its
// page in order, with and without the gender condition. The scores (interest,
// CA change, a role's) are left to their own searches, and the attribute
// orders to the kept values.
TEST(SearchSortIndexes, IndexableSortsReadTheirPageWithoutASort) {
  Result<Connection> opened = open_snapshot_read_only(worlds().indexed);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  Connection& db = *opened;
  int checked = 0;
  for (const Gender gender : {Gender::Male, Gender::All}) {
    for (const SortCase& c : sort_cases()) {
      if (c.sort.field == SortField::stat || c.sort.field == SortField::caChange ||
          c.sort.field == SortField::transferInterest || c.sort.field == SortField::loanInterest ||
          c.sort.field == SortField::roleScore || c.sort.field == SortField::attribute)
        continue;
      PlayerQuery query;
      query.filters.gender = gender;
      query.sort = c.sort;
      query.limit = 200;
      query.offset = 1000;
      const userdata::UserSets sets = userdata::UserSets::empty();
      Result<PreparedSearch> prepared = prepare_pages(db, query, GAME_DATE, std::nullopt, sets);
      ASSERT_TRUE(prepared.ok()) << prepared.error().text();
      db.exec("SELECT count(*) FROM sqlite_master");  // the schema as it now stands
      qv::sqlite::Statement plan = db.prepare(
          "EXPLAIN QUERY PLAN " +
          page_statement_sql(prepared->compiled.where_sql, prepared->order.page_order, 200, 1000));
      bind_values(plan, prepared->compiled.params);
      std::string details;
      while (plan.step()) details += plan.column_text(3) + "\n";
      EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos)
          << c.label << (gender == Gender::All ? ", everyone\n" : ", men\n") << details;
      ++checked;
    }
  }
  EXPECT_GT(checked, 70);
}

// An attribute order is picked from the kept values, read once for the
// file: the search makes no index for it and asks SQL for no sorted page.
TEST(SearchSortIndexes, AttributeOrdersComeFromTheKeptValues) {
  Result<Connection> opened = open_snapshot_read_only(worlds().indexed);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  Connection& db = *opened;
  for (const Gender gender : {Gender::Male, Gender::All}) {
    for (const SortCase& c : sort_cases()) {
      if (c.sort.field != SortField::attribute) continue;
      PlayerQuery query;
      query.filters.gender = gender;
      query.sort = c.sort;
      query.limit = 200;
      query.offset = 1000;
      Result<PreparedSearch> prepared =
          prepare_pages(db, query, GAME_DATE, std::nullopt, userdata::UserSets::empty());
      ASSERT_TRUE(prepared.ok()) << prepared.error().text();
      ASSERT_TRUE(prepared->kept.attributes) << c.label;
      Result<std::optional<PageIds>> page =
          kept_page(db, query, c.sort, prepared->compiled, prepared->kept);
      ASSERT_TRUE(page.ok()) << page.error().text();
      ASSERT_TRUE(*page) << c.label;
      EXPECT_EQ((*page)->rowids.size(), 200u) << c.label;
      const std::optional<SortIndex> index = sort_index_for(
          prepared->order.page_order, leads_with_gender(prepared->compiled.where_sql));
      ASSERT_TRUE(index);
      qv::sqlite::Statement found =
          db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?1");
      found.bind(1, index->name);
      ASSERT_TRUE(found.step());
      EXPECT_EQ(found.column_int(0), 0) << c.label;
    }
  }
}

// The list opens in the default order, so the import makes its indexes.
TEST(SearchSortIndexes, TheDefaultOrdersIndexesComeWithTheImport) {
  EXPECT_EQ(order_by(Sort{}, std::nullopt, "release_fee", false, false), DEFAULT_ORDER_SQL);
  EXPECT_EQ(order_by(Sort{}, std::nullopt, "release_fee", false, true), DEFAULT_ORDER_SQL);
  Connection db(import::test::imported_world("search-orders-5000", 5000, 37).string(),
                Connection::Mode::ReadOnly);
  for (const bool by_gender : {true, false}) {
    qv::sqlite::Statement found =
        db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?1");
    found.bind(1, sort_index_for(DEFAULT_ORDER_SQL, by_gender)->name);
    ASSERT_TRUE(found.step());
    EXPECT_EQ(found.column_int(0), 1) << (by_gender ? "by gender" : "everyone");
  }
}

TEST(SearchSortIndexes, OnlyOrdersAnIndexCanHoldGetOne) {
  EXPECT_TRUE(sort_index_for("nation DESC, CAST(uid AS INTEGER) ASC", true));
  const auto all = sort_index_for("nation DESC, CAST(uid AS INTEGER) ASC", false);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->create_sql.find("players(nation DESC"), all->create_sql.find("players("));
  EXPECT_NE(sort_index_for("nation DESC, CAST(uid AS INTEGER) ASC", true)->name, all->name);
  // Subqueries, the host's functions and the bypass form stay unindexed.
  EXPECT_FALSE(sort_index_for(stats::row_sql(*stats::stat("goals")) + " DESC", true));
  EXPECT_FALSE(sort_index_for("vm_interest('t', ca) DESC", true));
  EXPECT_FALSE(sort_index_for("+(nation) DESC, CAST(uid AS INTEGER) ASC", true));

  EXPECT_TRUE(leads_with_gender("gender = ?"));
  EXPECT_TRUE(leads_with_gender("gender = ? AND ca >= ?"));
  EXPECT_FALSE(leads_with_gender("+gender = ? AND ca >= ?"));
  EXPECT_FALSE(leads_with_gender("gender = ?x"));
  EXPECT_FALSE(leads_with_gender("1"));
}

}  // namespace
}  // namespace qv::host::query
