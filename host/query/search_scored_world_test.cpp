// The scored searches on an imported, post-processed world against
// references written here with the models' own SQL: a target club's
// interest (its filters and sorts, the target's own players kept or left
// out), a role's least score and its score sorts with and without stars,
// value for money on wages and on values, the change in ability over a
// loaded baseline, and the release fee as a target's nation pays it. Each
// search's total and its first, middle and last pages equal the reference's,
// on the snapshot with the import's model-inputs index and the role indexes
// searches make, and on a read-only copy that has none and can get none. An
// interest filter keeps exactly the players the model scores past its bound
// in memory; new role weights reach the next search; a baseline never
// outlives the search it belongs to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/core/connection.hpp"
#include "host/import/world_pipeline.hpp"
#include "host/models/interest.hpp"
#include "host/models/interest_kept.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_commands.hpp"
#include "host/models/staff_commands.hpp"
#include "host/query/approach.hpp"
#include "host/query/building_blocks.hpp"
#include "host/query/player_search.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/search_statements.hpp"
#include "host/stats/vfm.hpp"
#include "testing/command_harness.hpp"

namespace qv::host::query::scored_test {
namespace {

namespace fs = std::filesystem;
using qv::sqlite::Connection;

const std::string GAME_DATE = "2026-07-15";
constexpr std::string_view UID = "CAST(uid AS INTEGER)";
const std::string INPUTS(interest::INPUT_COLUMNS);

struct Worlds {
  fs::path indexed;
  fs::path bare;
};

// The post-processed 5,000-player world twice: as the import leaves it, and
// as an older import left it, without the model-inputs index, the gender
// counts or any index a search makes.
const Worlds& worlds() {
  static const Worlds made = [] {
    const fs::path source = import::test::imported_world("search-orders-5000", 5000, 37);
    Worlds w{source.parent_path() / "scored-indexed.sqlite",
             source.parent_path() / "scored-bare.sqlite"};
    fs::copy_file(source, w.indexed, fs::copy_options::overwrite_existing);
    fs::copy_file(source, w.bare, fs::copy_options::overwrite_existing);
    Connection db(w.bare.string());
    std::vector<std::string> later;
    {
      qv::sqlite::Statement names = db.prepare(
          "SELECT name FROM sqlite_master WHERE type = 'index' AND (name LIKE '%_order_%' OR "
          "name LIKE '%stars%' OR name LIKE 'players_role_%' OR name = 'players_model_inputs')");
      while (names.step()) later.push_back(names.column_text(0));
    }
    for (const std::string& name : later) db.exec("DROP INDEX \"" + name + "\"");
    db.exec("DROP TABLE IF EXISTS gender_counts");
    db.close();
    return w;
  }();
  return made;
}

std::string text_of(Connection& db, const std::string& sql) {
  qv::sqlite::Statement stmt = db.prepare(sql);
  EXPECT_TRUE(stmt.step()) << sql;
  return stmt.column_text(0);
}

std::string key(std::string_view e, bool asc) {
  return asc ? fmt::format("({0}) IS NULL, ({0}) ASC", e) : fmt::format("({}) DESC", e);
}

// The condition that leaves out the target's own players (those out on
// loan elsewhere kept).
std::string not_own(std::string_view club) {
  return fmt::format(
      "NOT ((club_uid IS NOT NULL AND club_uid = '{0}') OR (loan_parent_uid IS NOT NULL AND "
      "loan_parent_uid = '{0}') AND NOT (loan_parent_uid = '{0}' AND on_loan = 1 AND (club_uid "
      "IS NULL OR club_uid <> '{0}')))",
      club);
}

// The release fee a buyer of that nation pays, as the least of the clauses
// that apply, written as a set.
std::string release_by_subquery(int64_t nation) {
  return fmt::format(
      "(SELECT min(v) FROM (SELECT release_fee AS v UNION ALL SELECT CASE WHEN "
      "contract_nation_id IS NOT NULL AND contract_nation_id <> {0} THEN release_fee_foreign END "
      "UNION ALL SELECT CASE WHEN contract_nation_id = {0} AND (release_domestic_until IS NULL OR "
      "release_domestic_until >= '{1}') THEN release_fee_domestic END))",
      nation, GAME_DATE);
}

std::string interest_sql(char mode) {
  return fmt::format("vm_interest('{}', {})", mode, INPUTS);
}

// One search of the scored group and its reference.
struct ScoredCase {
  std::string label;
  PlayerFilters filters;
  Sort sort;
  std::string where;
  std::string order;  // tie-break included
  std::optional<std::string> baseline;
};

Sort sort_of(SortField field, bool asc, bool stars = false) {
  Sort sort;
  sort.field = field;
  sort.direction = asc ? Direction::asc : Direction::desc;
  sort.stars = stars;
  return sort;
}

// A baseline for most players: each CA a few points off by uid; every tenth
// player has none, so his change is NULL.
std::string baseline_of(Connection& db, int shift) {
  return text_of(db, fmt::format("SELECT json_group_array(json_array(uid, max(1, ca - ({} % 13) + "
                                 "{}))) FROM players WHERE ca IS NOT NULL AND {} % 10 <> 0",
                                 UID, shift, UID));
}

class ScoredSearches : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      Result<Connection> db = open_snapshot_read_only(worlds().indexed);
      ASSERT_TRUE(db.ok()) << db.error().text();
      db_ = std::make_unique<Connection>(std::move(*db));
    } else {
      // Opened through a name that is gone at once: the search's writer opens
      // by name and never creates, so nothing can be added to this copy.
      const fs::path name = worlds().bare.parent_path() / "scored-bare-open.sqlite";
      fs::remove(name);
      fs::create_hard_link(worlds().bare, name);
      Result<Connection> db = open_snapshot_read_only(name);
      ASSERT_TRUE(db.ok()) << db.error().text();
      db_ = std::make_unique<Connection>(std::move(*db));
      db_->exec("SELECT count(*) FROM sqlite_master");
      fs::remove(name);
    }
    big_ = text_of(*db_,
                   "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender "
                   "= 'Male' GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1");
    mid_ = text_of(*db_,
                   "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender "
                   "= 'Male' GROUP BY c.uid HAVING count(*) >= 12 ORDER BY c.reputation, c.uid "
                   "LIMIT 1 OFFSET 20");
    // The club with the most players out on loan elsewhere, whom leaving
    // out its own players keeps unless asked otherwise.
    lender_ = text_of(*db_,
                      "SELECT loan_parent_uid FROM players WHERE on_loan = 1 AND loan_parent_uid "
                      "IS NOT NULL AND (club_uid IS NULL OR club_uid <> loan_parent_uid) GROUP BY "
                      "loan_parent_uid ORDER BY count(*) DESC, loan_parent_uid LIMIT 1");
  }

  void TearDown() override {
    if (GetParam() || !db_) return;
    qv::sqlite::Statement made = db_->prepare(
        "SELECT count(*) FROM sqlite_master WHERE name LIKE 'players_role_%' OR name = "
        "'players_model_inputs'");
    ASSERT_TRUE(made.step());
    EXPECT_EQ(made.column_int(0), 0);
  }

  interest::Target target(const std::string& club) {
    Result<interest::Target> t = interest::profile(*db_, club);
    EXPECT_TRUE(t.ok()) << t.error().text();
    return *t;
  }

  Result<PlayerPage> search(const ScoredCase& c, uint32_t limit, uint32_t offset) {
    PlayerQuery query;
    query.filters = c.filters;
    query.sort = c.sort;
    query.limit = limit;
    query.offset = offset;
    userdata::UserSets sets = userdata::UserSets::empty();
    sets.ca_baseline = c.baseline;
    std::optional<interest::Target> t;
    if (c.filters.target_club_uid) t = target(*c.filters.target_club_uid);
    return query_players(*db_, query, GAME_DATE, t, sets);
  }

  // Puts on the connection what the reference reads, as the models define
  // it: the target's vm_interest, the baseline in temp.ref_base, and for
  // value for money the scores of the reference's own match set.
  void prepare_reference(const ScoredCase& c) {
    std::optional<interest::Target> t;
    if (c.filters.target_club_uid) t = target(*c.filters.target_club_uid);
    ASSERT_TRUE(interest::register_function(*db_, t, GAME_DATE).ok());
    db_->exec(
        "CREATE TEMP TABLE IF NOT EXISTS ref_base (uid TEXT PRIMARY KEY, ca INTEGER) WITHOUT "
        "ROWID; DELETE FROM temp.ref_base;");
    if (c.baseline) {
      qv::sqlite::Statement fill = db_->prepare(
          "INSERT OR REPLACE INTO temp.ref_base SELECT json_extract(value, '$[0]'), "
          "json_extract(value, '$[1]') FROM json_each(?1)");
      fill.bind(1, *c.baseline);
      fill.run();
    }
    if (c.filters.value_for_money) {
      // The filter's own fragment reads the overall table first.
      ASSERT_TRUE(vfm::register_function(*db_).ok());
      Result<vfm::SearchScores> scored =
          vfm::prepare_search(*db_, c.where, {}, c.filters.value_for_money->basis == "value");
      ASSERT_TRUE(scored.ok()) << scored.error().text();
    }
  }

  std::vector<std::string> reference(const ScoredCase& c, uint32_t limit, uint32_t offset) {
    prepare_reference(c);
    qv::sqlite::Statement stmt =
        db_->prepare(fmt::format("SELECT uid FROM players WHERE {} ORDER BY {} LIMIT {} OFFSET {}",
                                 c.where, c.order, limit, offset));
    std::vector<std::string> out;
    while (stmt.step()) out.push_back(stmt.column_text(0));
    return out;
  }

  int64_t reference_count(const ScoredCase& c) {
    prepare_reference(c);
    qv::sqlite::Statement stmt =
        db_->prepare(fmt::format("SELECT count(*) FROM players WHERE {}", c.where));
    stmt.step();
    return stmt.column_int(0);
  }

  // The first page, the page at 1,000 and the last page of 100.
  void check(const ScoredCase& c) {
    SCOPED_TRACE(c.label);
    const int64_t count = reference_count(c);
    EXPECT_GT(count, 0) << "a reference that matches nobody proves little";
    const uint32_t last = count > 0 ? static_cast<uint32_t>((count - 1) / 100 * 100) : 0;
    for (const uint32_t offset : std::set<uint32_t>{0, 1000, last}) {
      Result<PlayerPage> page = search(c, 100, offset);
      ASSERT_TRUE(page.ok()) << page.error().text();
      EXPECT_EQ(page->total, count) << "offset " << offset;
      std::vector<std::string> got;
      for (const PlayerRow& row : page->rows) got.push_back(row.uid);
      EXPECT_EQ(got, reference(c, 100, offset)) << "offset " << offset;
    }
  }

  std::vector<ScoredCase> cases() {
    std::vector<ScoredCase> out;
    const auto add = [&](std::string label, std::string where, std::string order, auto set,
                         Sort sort = Sort{}) {
      ScoredCase c;
      c.label = std::move(label);
      c.where = std::move(where);
      c.order = std::move(order);
      c.sort = sort;
      set(c);
      out.push_back(std::move(c));
    };
    const std::string by_ca = fmt::format("ca DESC, {} ASC", UID);
    const std::string men = "gender = 'Male'";
    const auto targeted = [](const std::string& club, bool keep_own = false) {
      return [club, keep_own](ScoredCase& c) {
        c.filters.target_club_uid = club;
        c.filters.exclude_target_players = !keep_own;
      };
    };
    add("the default search for the largest club", men + " AND " + not_own(big_), by_ca,
        targeted(big_));
    add("the default search for a mid-table club", men + " AND " + not_own(mid_), by_ca,
        targeted(mid_));
    add("transfer likely",
        fmt::format("{} AND {} AND {} >= 2", men, not_own(big_), interest_sql('t')), by_ca,
        [&](ScoredCase& c) {
          targeted(big_)(c);
          c.filters.interest = InterestFilter{InterestMode::transfer, InterestLevel::likely};
        });
    add("loan possible, own players kept",
        fmt::format("{} AND ({} > -2 AND coalesce(loan_unavailable, 0) = 0)", men,
                    interest_sql('l')),
        by_ca, [&](ScoredCase& c) {
          targeted(mid_, true)(c);
          c.filters.interest = InterestFilter{InterestMode::loan, InterestLevel::possible};
        });
    // Every interest mode, with the target's players out on loan elsewhere
    // left out too, and beside a filter the kept inputs do not hold.
    add("transfer or loan possible, every own player left out",
        fmt::format("{} AND NOT ((club_uid IS NOT NULL AND club_uid = '{}') OR (loan_parent_uid IS "
                    "NOT NULL AND loan_parent_uid = '{}')) AND ({} > -2 OR ({} > -2 AND "
                    "coalesce(loan_unavailable, 0) = 0))",
                    men, big_, big_, interest_sql('t'), interest_sql('l')),
        by_ca, [&](ScoredCase& c) {
          targeted(big_)(c);
          c.filters.include_target_loaned_out = false;
          c.filters.interest = InterestFilter{InterestMode::both, InterestLevel::possible};
        });
    add("loan likely, aged at most 23",
        fmt::format("{} AND age <= 23 AND {} AND ({} >= 2 AND coalesce(loan_unavailable, 0) = 0)",
                    men, not_own(mid_), interest_sql('l')),
        by_ca, [&](ScoredCase& c) {
          targeted(mid_)(c);
          c.filters.age_max = 23;
          c.filters.interest = InterestFilter{InterestMode::loan, InterestLevel::likely};
        });
    add(
        "transfer interest desc, transfer possible, all genders",
        fmt::format("{} AND {} > -2", not_own(mid_), interest_sql('t')),
        fmt::format("{}, ca DESC, {} ASC", key(interest_sql('t'), false), UID),
        [&](ScoredCase& c) {
          targeted(mid_)(c);
          c.filters.gender = Gender::All;
          c.filters.interest = InterestFilter{InterestMode::transfer, InterestLevel::possible};
        },
        sort_of(SortField::transferInterest, false));
    add("the default search for a club with players out on loan", not_own(lender_), by_ca,
        [&](ScoredCase& c) {
          targeted(lender_)(c);
          c.filters.gender = Gender::All;
        });
    add(
        "loan interest asc for a club with players out on loan", not_own(lender_),
        fmt::format("{}, ca DESC, {} ASC", key(interest_sql('l'), true), UID),
        [&](ScoredCase& c) {
          targeted(lender_)(c);
          c.filters.gender = Gender::All;
        },
        sort_of(SortField::loanInterest, true));
    for (const bool asc : {false, true}) {
      const std::string dir = asc ? "asc" : "desc";
      add("transfer interest " + dir, men + " AND " + not_own(big_),
          fmt::format("{}, ca DESC, {} ASC", key(interest_sql('t'), asc), UID), targeted(big_),
          sort_of(SortField::transferInterest, asc));
      add("loan interest " + dir, men + " AND " + not_own(mid_),
          fmt::format("{}, ca DESC, {} ASC", key(interest_sql('l'), asc), UID), targeted(mid_),
          sort_of(SortField::loanInterest, asc));
      add("release fee for the largest club " + dir, men + " AND " + not_own(big_),
          fmt::format("{}, {} ASC", key(release_by_subquery(*buyer_nation(*db_, big_)), asc), UID),
          targeted(big_), sort_of(SortField::releaseFee, asc));
    }

    for (const auto& [id, least] : std::vector<std::pair<std::string, double>>{
             {"CentreForward", 55}, {"CentralMidfielder", 55}, {"Goalkeeper", 50}}) {
      const roles::Role& role = *roles::by_id(id);
      const std::string score = roles::sql_score(role);
      const std::string at = role_positions_sql(role);
      add(fmt::format("{} at least {}", id, least),
          fmt::format("{} AND {} AND {} >= {}", men, at, score, least), by_ca, [&](ScoredCase& c) {
            c.filters.role = RoleFilter{id, least};
          });
      add(
          fmt::format("{} at least {} by score", id, least),
          fmt::format("{} AND {} AND {} >= {}", men, at, score, least),
          fmt::format("{}, {} ASC", key(score, false), UID),
          [&](ScoredCase& c) {
            c.filters.role = RoleFilter{id, least};
          },
          sort_of(SortField::roleScore, false));
    }
    const roles::Role& forward = *roles::by_id("CentreForward");
    const std::string score = roles::sql_score(forward);
    const std::string forwards = men + " AND " + role_positions_sql(forward);
    for (const bool asc : {false, true}) {
      add(
          fmt::format("forwards by score {}", asc ? "asc" : "desc"), forwards,
          fmt::format("{}, {} ASC", key(score, asc), UID),
          [](ScoredCase& c) {
            c.filters.role = RoleFilter{"CentreForward", std::nullopt};
          },
          sort_of(SortField::roleScore, asc));
      add(
          fmt::format("forwards by score stars {}", asc ? "asc" : "desc"), forwards,
          fmt::format("{}, name_key ASC, {} ASC",
                      key(stars::half_stars_sql(fmt::format("({}) * 2", score)), asc), UID),
          [](ScoredCase& c) {
            c.filters.role = RoleFilter{"CentreForward", std::nullopt};
          },
          sort_of(SortField::roleScore, asc, true));
    }

    const std::string wage = men + " AND vm_vfm(uid, 'o') IS NOT NULL AND wage >= 500";
    const std::string value =
        men +
        " AND vm_vfm(uid, 'o') IS NOT NULL AND (CASE WHEN value_state = 'ok' THEN value "
        "END) >= 50000";
    const auto vfm_on = [](std::string basis) {
      return [basis](ScoredCase& c) { c.filters.value_for_money = VfmFilter{basis}; };
    };
    add("value for money on wages", wage, by_ca, vfm_on("wage"));
    add("value for money on values", value, by_ca, vfm_on("value"));
    add("value for money on wages by score", wage,
        fmt::format("vm_vfm(uid, 's') DESC, {} ASC", UID), vfm_on("wage"),
        sort_of(SortField::roleScore, false));
    add("value for money on values by score asc", value,
        fmt::format("{}, {} ASC", key("vm_vfm(uid, 's')", true), UID), vfm_on("value"),
        sort_of(SortField::roleScore, true));
    add("value for money on values, midfielders aged 18 to 26",
        value + " AND (pos_mc >= 15) AND age >= 18 AND age <= 26", by_ca, [&](ScoredCase& c) {
          vfm_on("value")(c);
          c.filters.positions = {"mc"};
          c.filters.age_min = 18;
          c.filters.age_max = 26;
        });

    const std::string change =
        "(SELECT players.ca - b.ca FROM temp.ref_base b WHERE b.uid = "
        "players.uid)";
    const std::string baseline = baseline_of(*db_, 3);
    const auto window = [&](std::optional<int64_t> least) {
      return [&baseline, least](ScoredCase& c) {
        c.filters.ca_change = CaChange{12, least};
        c.baseline = baseline;
      };
    };
    add("ca change at least 5", fmt::format("{} AND {} >= 5", men, change), by_ca, window(5));
    for (const bool asc : {false, true}) {
      add(fmt::format("ca change {}", asc ? "asc" : "desc"), men,
          fmt::format("{}, {} ASC", key(change, asc), UID), window(std::nullopt),
          sort_of(SortField::caChange, asc));
      add(fmt::format("ca change at least 5, {}", asc ? "asc" : "desc"),
          fmt::format("{} AND {} >= 5", men, change),
          fmt::format("{}, {} ASC", key(change, asc), UID), window(5),
          sort_of(SortField::caChange, asc));
      // Another filter beside the change: its matches are read by SQL and
      // ordered in memory.
      add(
          fmt::format("ca change {}, aged 20 to 28", asc ? "asc" : "desc"),
          men + " AND age >= 20 AND age <= 28", fmt::format("{}, {} ASC", key(change, asc), UID),
          [&](ScoredCase& c) {
            window(std::nullopt)(c);
            c.filters.age_min = 20;
            c.filters.age_max = 28;
          },
          sort_of(SortField::caChange, asc));
      add(
          fmt::format("ca change at least -3, all genders, {}", asc ? "asc" : "desc"),
          fmt::format("{} >= -3", change), fmt::format("{}, {} ASC", key(change, asc), UID),
          [&](ScoredCase& c) {
            window(-3)(c);
            c.filters.gender = Gender::All;
          },
          sort_of(SortField::caChange, asc));
    }
    add("ca change at least 0, all genders", fmt::format("{} >= 0", change), by_ca,
        [&](ScoredCase& c) {
          window(0)(c);
          c.filters.gender = Gender::All;
        });
    add("ca change at least 2, aged at most 23",
        fmt::format("{} AND age <= 23 AND {} >= 2", men, change), by_ca, [&](ScoredCase& c) {
          window(2)(c);
          c.filters.age_max = 23;
        });

    // The approach filter for a target, with the game date's julianday
    // worked out for each player as the filter's own text has it.
    for (const auto& approach_case : std::vector<std::pair<std::string, ApproachFilter>>{
             {big_, ApproachFilter{true, false, false, true}},
             {mid_, ApproachFilter{true, true, true, true}}}) {
      const std::string club = approach_case.first;
      const ApproachFilter flags = approach_case.second;
      interest::Target t = target(club);
      Result<Condition> approach = approach_sql(*db_, flags, GAME_DATE, t);
      EXPECT_TRUE(approach.ok());
      std::string text = approach->sql;
      const std::string number = "julianday(contract_end) - ? BETWEEN";
      const size_t at = text.find(number);
      if (at != std::string::npos)
        text.replace(at, number.size(),
                     fmt::format("julianday(contract_end) - julianday('{}') BETWEEN", GAME_DATE));
      add("approach for " + club, fmt::format("{} AND {} AND {}", men, not_own(club), text), by_ca,
          [club, flags](ScoredCase& c) {
            c.filters.target_club_uid = club;
            c.filters.approach = flags;
          });
    }
    return out;
  }

  std::unique_ptr<Connection> db_;
  std::string big_, mid_, lender_;
};

TEST_P(ScoredSearches, EveryScoredSearchFollowsItsReference) {
  for (const ScoredCase& c : cases()) check(c);
}

// The players list with Recruiting for set (a gender, the target's own
// players left out, an interest filter or order) is answered from the kept
// inputs alone, read once for the file (the copy whose name is gone reads
// them for each search); another filter beside them sends
// the search to SQL; the results of both are checked above.
TEST_P(ScoredSearches, TheListForATargetIsAnsweredFromTheKeptInputs) {
  const interest::Target big = target(big_);
  const auto prepared = [&](const PlayerFilters& filters, const Sort& sort) {
    PlayerQuery query;
    query.filters = filters;
    query.sort = sort;
    query.limit = 50;
    Result<PreparedSearch> p =
        prepare_pages(*db_, query, GAME_DATE, big, userdata::UserSets::empty());
    EXPECT_TRUE(p.ok()) << p.error().text();
    return std::move(*p);
  };
  PlayerFilters filters;
  filters.target_club_uid = big_;
  EXPECT_TRUE(prepared(filters, Sort{}).kept.in_memory);
  const size_t read = interest::kept_tables_read();
  EXPECT_TRUE(prepared(filters, sort_of(SortField::loanInterest, true)).kept.in_memory);
  filters.interest = InterestFilter{InterestMode::both, InterestLevel::likely};
  PreparedSearch with_interest = prepared(filters, Sort{});
  EXPECT_TRUE(with_interest.kept.in_memory);
  EXPECT_NE(with_interest.compiled.where_sql.find("vm_interest_kept('t', rowid)"),
            std::string::npos);
  // The copy opened through a name that is gone reads it for each search.
  if (GetParam()) {
    EXPECT_EQ(interest::kept_tables_read(), read);
  }
  filters.age_max = 23;
  EXPECT_FALSE(prepared(filters, Sort{}).kept.in_memory);
}

TEST_P(ScoredSearches, TheInterestColumnsAreTheModelsLevels) {
  const interest::Target big = target(big_);
  ScoredCase c;
  c.filters.target_club_uid = big_;
  c.filters.gender = Gender::All;
  c.filters.exclude_target_players = false;
  c.sort = sort_of(SortField::transferInterest, false);
  for (const uint32_t offset : {0u, 2000u}) {
    Result<PlayerPage> page = search(c, 200, offset);
    ASSERT_TRUE(page.ok()) << page.error().text();
    for (const PlayerRow& row : page->rows) {
      Result<interest::Inputs> inputs = interest::inputs_for(*db_, row.uid);
      ASSERT_TRUE(inputs.ok());
      const interest::Assessment a = interest::assess_with(*inputs, big, GAME_DATE, false);
      if (a.transfer) {
        EXPECT_EQ(row.transfer_interest, interest::level(*a.transfer)) << row.uid;
      }
      if (a.loan) {
        EXPECT_EQ(row.loan_interest, interest::level(*a.loan)) << row.uid;
      }
    }
  }
}

// Every player the filter keeps passes the model's bound in memory, and
// every player who passes it (and is not the target's) is kept.
TEST_P(ScoredSearches, AnInterestFilterKeepsExactlyThePlayersTheModelPasses) {
  for (const auto& [club, mode] : std::vector<std::pair<std::string, InterestMode>>{
           {big_, InterestMode::transfer}, {mid_, InterestMode::loan}}) {
    const interest::Target t = target(club);
    ScoredCase c;
    c.filters.target_club_uid = club;
    c.filters.gender = Gender::All;
    c.filters.interest = InterestFilter{
        mode, mode == InterestMode::transfer ? InterestLevel::likely : InterestLevel::possible};
    std::set<std::string> kept;
    for (uint32_t offset = 0;; offset += 500) {
      Result<PlayerPage> page = search(c, 500, offset);
      ASSERT_TRUE(page.ok()) << page.error().text();
      if (page->rows.empty()) break;
      for (const PlayerRow& row : page->rows) kept.insert(row.uid);
    }
    std::set<std::string> expected;
    qv::sqlite::Statement all = db_->prepare(
        "SELECT uid, coalesce(loan_unavailable, 0), club_uid, loan_parent_uid, on_loan FROM "
        "players");
    while (all.step()) {
      const std::string uid = all.column_text(0);
      Result<interest::Inputs> inputs = interest::inputs_for(*db_, uid);
      ASSERT_TRUE(inputs.ok());
      const interest::Assessment a = interest::assess_with(*inputs, t, GAME_DATE, false);
      const bool own =
          (all.column_opt_text(2) == club) ||
          (all.column_opt_text(3) == club &&
           !(all.column_int_or_null(4).value_or(0) == 1 && all.column_opt_text(2) != club));
      const bool passes = mode == InterestMode::transfer
                              ? a.transfer && *a.transfer >= 2
                              : a.loan && *a.loan > -2 && all.column_int(1) == 0;
      if (passes && !own) expected.insert(uid);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(kept, expected) << club;
  }
}

// A search with the approach filter for a target club answers alike with
// and without the import's additions.
TEST(ScoredSearchCopies, TheApproachFilterForATargetAnswersAlikeOnBothCopies) {
  std::vector<std::vector<std::string>> answers;
  std::vector<int64_t> totals;
  for (const fs::path& file : {worlds().indexed, worlds().bare}) {
    Result<Connection> db = open_snapshot_read_only(file);
    ASSERT_TRUE(db.ok());
    const std::string club =
        text_of(*db,
                "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender = "
                "'Male' GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1");
    Result<interest::Target> t = interest::profile(*db, club);
    ASSERT_TRUE(t.ok());
    PlayerQuery query;
    query.filters.target_club_uid = club;
    query.filters.approach = ApproachFilter{true, true, true, true};
    query.limit = 500;
    Result<PlayerPage> page = query_players(*db, query, GAME_DATE, *t, userdata::UserSets::empty());
    ASSERT_TRUE(page.ok()) << page.error().text();
    std::vector<std::string> uids;
    for (const PlayerRow& row : page->rows) uids.push_back(row.uid);
    answers.push_back(uids);
    totals.push_back(page->total);
  }
  EXPECT_GT(totals[0], 0);
  EXPECT_EQ(totals[0], totals[1]);
  EXPECT_EQ(answers[0], answers[1]);
}

// A gender and a least change are answered from the kept changes in
// memory; any other filter beside them, or value for money, is not (their
// results are checked above).
TEST_P(ScoredSearches, OnlyAGenderAndALeastChangeAreAnsweredInMemory) {
  const auto in_memory = [&](const PlayerFilters& filters, const Sort& sort) {
    PlayerQuery query;
    query.filters = filters;
    query.sort = sort;
    query.limit = 50;
    userdata::UserSets sets = userdata::UserSets::empty();
    sets.ca_baseline = baseline_of(*db_, 3);
    Result<PreparedSearch> p = prepare_pages(*db_, query, GAME_DATE, std::nullopt, sets);
    EXPECT_TRUE(p.ok()) << p.error().text();
    return p->kept.ca_change_in_memory.has_value();
  };
  PlayerFilters filters;
  filters.ca_change = CaChange{12, 5};
  EXPECT_TRUE(in_memory(filters, Sort{}));
  EXPECT_TRUE(in_memory(filters, sort_of(SortField::caChange, true)));
  filters.gender = Gender::All;
  EXPECT_TRUE(in_memory(filters, Sort{}));
  filters.ca_change->min.reset();
  EXPECT_TRUE(in_memory(filters, sort_of(SortField::caChange, false)));
  filters.age_max = 23;
  EXPECT_FALSE(in_memory(filters, sort_of(SortField::caChange, false)));
  filters.age_max.reset();
  filters.positions = {"stc"};
  EXPECT_FALSE(in_memory(filters, Sort{}));
  filters.positions.clear();
  filters.value_for_money = VfmFilter{"wage"};
  EXPECT_FALSE(in_memory(filters, Sort{}));
}

// Each search uses its own baseline: one without a baseline that reads the
// change finds the table empty, another window's baseline replaces the
// first, and a search that reads no change leaves the loaded one unread.
TEST_P(ScoredSearches, EachSearchUsesItsOwnBaselineAndLeavesNoneBehind) {
  const std::string first = baseline_of(*db_, 3);
  const std::string second = baseline_of(*db_, -6);
  const std::string change =
      "(SELECT players.ca - b.ca FROM temp.ref_base b WHERE b.uid = "
      "players.uid)";
  ScoredCase twelve;
  twelve.filters.ca_change = CaChange{12, 5};
  twelve.baseline = first;
  twelve.where = fmt::format("gender = 'Male' AND {} >= 5", change);
  twelve.order = fmt::format("{}, {} ASC", key(change, false), UID);
  twelve.sort = sort_of(SortField::caChange, false);
  ScoredCase none;  // sorted by a change it has no baseline for
  none.sort = sort_of(SortField::caChange, false);
  none.where = "gender = 'Male'";
  none.order = fmt::format("{} ASC", UID);
  ScoredCase six = twelve;
  six.filters.ca_change = CaChange{6, 5};
  six.baseline = second;
  ScoredCase plain;  // reads no change at all
  plain.where = "gender = 'Male'";
  plain.order = fmt::format("ca DESC, {} ASC", UID);

  for (const ScoredCase* c :
       {&twelve, &twelve, &plain, &twelve, &none, &six, &plain, &none, &twelve, &six}) {
    SCOPED_TRACE(c->baseline ? (c->baseline == first ? "first" : "second")
                             : (c == &none ? "none" : "plain"));
    Result<PlayerPage> page = search(*c, 100, 0);
    ASSERT_TRUE(page.ok()) << page.error().text();
    EXPECT_EQ(page->total, reference_count(*c));
    std::vector<std::string> got;
    for (const PlayerRow& row : page->rows) got.push_back(row.uid);
    EXPECT_EQ(got, reference(*c, 100, 0));
    const int64_t loaded = std::stoll(text_of(*db_, "SELECT count(*) FROM temp.ca_base"));
    if (c == &none) {
      EXPECT_EQ(loaded, 0);
    }
    if (c->baseline) {
      EXPECT_GT(loaded, 0);
    }
  }
  EXPECT_NE(reference_count(twelve), reference_count(six));
}

INSTANTIATE_TEST_SUITE_P(Snapshots, ScoredSearches, ::testing::Values(true, false),
                         [](const auto& param_info) {
                           return param_info.param ? std::string("WithTheirIndexes")
                                                   : std::string("WithoutThem");
                         });

// A role search, new weights for that role through the dispatcher, the same
// search again: the second follows the new weights (and reads its own index).
TEST(ScoredSearchWeights, ARoleSearchFollowsTheWeightsSetThroughTheDispatcher) {
  qv::testing::CommandHarness harness;
  auto models = std::make_shared<roles::RoleCommands>(harness.services().models);
  harness.use(std::make_shared<role_weights::WeightCommands>(
      std::make_shared<staff::StaffCommands>(std::move(models))));
  Result<Connection> opened = open_snapshot_read_only(worlds().indexed);
  ASSERT_TRUE(opened.ok());
  Connection& db = *opened;
  const roles::Role& forward = *roles::by_id("CentreForward");

  PlayerQuery query;
  query.filters.role = RoleFilter{"CentreForward", 50};
  query.sort = sort_of(SortField::roleScore, false);
  query.limit = 100;
  const auto answer = [&] {
    Result<PlayerPage> page =
        query_players(db, query, GAME_DATE, std::nullopt, userdata::UserSets::empty());
    EXPECT_TRUE(page.ok()) << page.error().text();
    std::vector<std::string> uids;
    for (const PlayerRow& row : page->rows) uids.push_back(row.uid);
    return std::make_pair(page->total, uids);
  };
  const auto expected = [&] {
    const std::string score = roles::sql_score(forward);
    const std::string where =
        fmt::format("gender = 'Male' AND {} AND {} >= 50", role_positions_sql(forward), score);
    qv::sqlite::Statement count =
        db.prepare(fmt::format("SELECT count(*) FROM players WHERE {}", where));
    count.step();
    qv::sqlite::Statement page = db.prepare(
        fmt::format("SELECT uid FROM players WHERE {} ORDER BY ({}) DESC, {} ASC LIMIT 100", where,
                    score, UID));
    std::vector<std::string> uids;
    while (page.step()) uids.push_back(page.column_text(0));
    return std::make_pair(count.column_int(0), uids);
  };

  const auto before = answer();
  EXPECT_EQ(before, expected());
  const auto set = harness.call(
      "set_role_weights",
      R"({"kind": "player", "roleId": "CentreForward", "weights": [["heading", 5], ["strength", 4], ["pace", 1]]})");
  ASSERT_TRUE(set.ok()) << set;
  const auto after = answer();
  EXPECT_EQ(after, expected());
  EXPECT_NE(after, before) << "the new weights should change the answer";
  // The scores in memory are the new weights' own.
  Result<PreparedSearch> prepared =
      prepare_pages(db, query, GAME_DATE, std::nullopt, userdata::UserSets::empty());
  ASSERT_TRUE(prepared.ok()) << prepared.error().text();
  ASSERT_TRUE(prepared->kept.role);
  EXPECT_EQ(prepared->kept.role->score_sql, roles::sql_score(forward));

  ASSERT_TRUE(harness.call("reset_role_weights").ok());
  EXPECT_EQ(answer(), before);
}

// A role search of a gender and a least score takes its matches from the
// kept attribute values, with no index over its score; with another
// condition it reads its page and total from the role's index.
TEST(ScoredSearchIndexes, RoleSearchesReadTheKeptValuesOrTheRoleIndex) {
  Result<Connection> opened = open_snapshot_read_only(worlds().indexed);
  ASSERT_TRUE(opened.ok());
  Connection& db = *opened;
  for (const bool stars : {false, true}) {
    for (const bool aged : {false, true}) {
      SCOPED_TRACE(fmt::format("stars {} aged {}", stars, aged));
      PlayerQuery query;
      query.filters.role = RoleFilter{"Goalkeeper", 40};
      if (aged) query.filters.age_max = 40;
      query.sort = sort_of(SortField::roleScore, false, stars);
      query.limit = 200;
      Result<PreparedSearch> prepared =
          prepare_pages(db, query, GAME_DATE, std::nullopt, userdata::UserSets::empty());
      ASSERT_TRUE(prepared.ok()) << prepared.error().text();
      EXPECT_EQ(prepared->kept.role.has_value(), !aged);
      db.exec("SELECT count(*) FROM sqlite_master");
      const std::optional<RoleIndex> index = role_index_for(
          prepared->order.page_order, role_positions_sql(*roles::by_id("Goalkeeper")), true);
      ASSERT_TRUE(index);
      if (!aged) {
        // No index of this order was made for it (an earlier search may
        // have made the aged one's).
        Result<PlayerPage> page =
            query_players(db, query, GAME_DATE, std::nullopt, userdata::UserSets::empty());
        ASSERT_TRUE(page.ok()) << page.error().text();
        EXPECT_GT(page->total, 0);
        continue;
      }
      EXPECT_EQ(text_of(db, fmt::format("SELECT count(*) FROM sqlite_master WHERE name = '{}'",
                                        index->name)),
                "1");
      for (const std::string& sql :
           {page_statement_sql(prepared->compiled.where_sql, prepared->order.page_order, 200, 0),
            "SELECT count(*) FROM players WHERE " + prepared->compiled.where_sql}) {
        qv::sqlite::Statement plan = db.prepare("EXPLAIN QUERY PLAN " + sql);
        bind_values(plan, prepared->compiled.params);
        std::string details;
        while (plan.step()) details += plan.column_text(3) + "\n";
        EXPECT_NE(details.find("players_role_"), std::string::npos) << details;
        if (sql.starts_with("SELECT rowid")) {
          EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
        }
      }
    }
  }
}

// The import makes the model-inputs index, and a count that scores every
// player for a target club (its own players left out) reads it alone.
TEST(ScoredSearchIndexes, TargetCountsReadTheModelInputsIndexAlone) {
  Result<Connection> opened = open_snapshot_read_only(worlds().indexed);
  ASSERT_TRUE(opened.ok());
  Connection& db = *opened;
  const std::string club =
      text_of(db,
              "SELECT c.uid FROM clubs c JOIN players p ON p.club_uid = c.uid WHERE c.gender = "
              "'Male' GROUP BY c.uid ORDER BY count(*) DESC, c.uid LIMIT 1");
  Result<interest::Target> t = interest::profile(db, club);
  ASSERT_TRUE(t.ok());
  for (const bool with_interest : {false, true}) {
    PlayerQuery query;
    query.filters.target_club_uid = club;
    if (with_interest) query.filters.interest = InterestFilter{};
    query.filters.approach = ApproachFilter{true, false, false, true};
    query.limit = 200;
    Result<PreparedSearch> prepared =
        prepare_pages(db, query, GAME_DATE, *t, userdata::UserSets::empty());
    ASSERT_TRUE(prepared.ok()) << prepared.error().text();
    qv::sqlite::Statement plan = db.prepare(
        "EXPLAIN QUERY PLAN SELECT count(*) FROM players WHERE " + prepared->compiled.where_sql);
    bind_values(plan, prepared->compiled.params);
    std::string details;
    while (plan.step()) details += plan.column_text(3) + "\n";
    EXPECT_NE(details.find(std::string("COVERING INDEX ") + std::string(MODEL_INPUTS_INDEX)),
              std::string::npos)
        << details;
  }
}

TEST(ScoredSearchIndexes, OnlyRoleOrdersAnIndexCanHoldGetOne) {
  const roles::Role& keeper = *roles::by_id("Goalkeeper");
  const roles::Role& wing_back = *roles::by_id("WingBack");
  EXPECT_EQ(role_positions_sql(keeper), "(+pos_gk >= 15)");
  EXPECT_EQ(role_positions_sql(wing_back),
            "(+pos_dl >= 15 OR +pos_dr >= 15 OR +pos_wbl >= 15 OR +pos_wbr >= 15)");
  const auto index = role_index_for("x DESC", "(pos_gk >= 15)", true);
  ASSERT_TRUE(index);
  EXPECT_NE(index->create_sql.find("ON players(gender, x DESC) WHERE (pos_gk >= 15)"),
            std::string::npos);
  EXPECT_NE(index->name, role_index_for("x DESC", "(pos_dc >= 15)", true)->name);
  EXPECT_NE(index->name, role_index_for("x DESC", "(pos_gk >= 15)", false)->name);
  EXPECT_FALSE(role_index_for("+(x) DESC", "(pos_gk >= 15)", true));
  EXPECT_FALSE(role_index_for("vm_vfm(uid, 's') DESC", "(pos_gk >= 15)", true));
  EXPECT_FALSE(role_index_for("x DESC", "", true));
}

}  // namespace
}  // namespace qv::host::query::scored_test
