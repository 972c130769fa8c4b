// The approach filter run on fixture contracts: contract types with the
// United States rule, the pre-contract windows per buyer and contract nation,
// and the players no approach ever keeps.
#include "host/query/approach.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "host/core/error_codes.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::query {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

constexpr std::string_view GAME_DATE = "2026-07-15";

std::string run(qv::sqlite::Connection& db, const Condition& condition) {
  qv::sqlite::Statement stmt = db.prepare(
      fmt::format("SELECT uid FROM players WHERE {} ORDER BY CAST(uid AS INTEGER)", condition.sql));
  for (size_t i = 0; i < condition.values.size(); ++i)
    std::visit(
        [&](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
            stmt.bind_null(static_cast<int>(i + 1));
          else
            stmt.bind(static_cast<int>(i + 1), v);
        },
        condition.values[i]);
  std::string uids;
  while (stmt.step()) uids += (uids.empty() ? "" : " ") + stmt.column_text(0);
  return uids;
}

std::optional<interest::Target> target_club(std::optional<std::string> uid) {
  if (!uid) return std::nullopt;
  interest::Target t;
  t.uid = *uid;
  return t;
}

// Nations: England 1, Russia 7, the United States 9, another nation 3.
class ApproachFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.club({{"uid", "e"}, {"nation_id", int64_t{1}}})
        .club({{"uid", "r"}, {"nation_id", int64_t{7}}})
        .club({{"uid", "u"}, {"nation_id", int64_t{9}}})
        .club({{"uid", "x"}, {"nation_id", int64_t{3}}})
        .club({{"uid", "n"}});
    auto contract = [&](std::string uid, std::string type, int64_t nation, const char* end,
                        std::string_view nation_name = "Elsewhere") {
      fx.player(
          {{"uid", std::move(uid)},
           {"contract_type", std::move(type)},
           {"contract_nation_id", nation},
           {"contract_end", end ? qv::testing::Cell(std::string(end)) : qv::testing::Cell(nullptr)},
           {"nation", std::string(nation_name)},
           {"nation_id", nation}});
    };
    contract("1", "youth", 9, nullptr, "United States");
    contract("2", "youth", 1, nullptr, "England");
    contract("3", "non_contract", 1, nullptr);
    contract("4", "amateur", 3, nullptr);
    contract("5", "full_time", 1, "2026-08-15");            // 31 days on
    contract("6", "full_time", 1, "2026-08-16");            // 32 days on
    contract("7", "full_time", 7, "2026-10-23", "Russia");  // 100 days on
    contract("8", "full_time", 7, "2026-08-04");            // 20 days on
    contract("9", "full_time", 3, "2026-07-05");            // ended 10 days ago
    contract("12", "full_time", 3, "2026-12-12");           // 150 days on
    contract("13", "youth", 3, "2026-08-01");
    fx.player({{"uid", "10"}, {"contract_type", "youth"}, {"future_move", int64_t{1}}});
    fx.player({{"uid", "11"}, {"contract_type", "youth"}, {"club_state", "unresolved"}});
    fx.commit();
  }

  Result<Condition> approach(std::string_view flags, std::optional<std::string> target = {},
                             std::optional<std::string_view> date = GAME_DATE) {
    Read<ApproachFilter> filter = read_approach_filter(Json::parse(flags));
    EXPECT_TRUE(filter) << filter.error().text;
    return approach_sql(fx.db(), *filter, date, target_club(std::move(target)));
  }

  SnapshotFixture fx{":memory:"};
};

TEST_F(ApproachFilterTest, NoKindMatchesNobody) {
  Result<Condition> c = approach("[false, false, false, false]");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->sql, "0");
  EXPECT_TRUE(c->values.empty());
}

TEST_F(ApproachFilterTest, ContractTypesInTheirOrder) {
  Result<Condition> c = approach("[true, false, true, false]");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->sql,
            "(club_state = 'resolved' AND coalesce(future_move, 0) = 0 AND ((contract_type IN "
            "('youth', 'non_contract'))))");
  EXPECT_TRUE(c->values.empty());
  // The agreed move and the unresolved club are never kept.
  EXPECT_EQ(run(fx.db(), *c), "1 2 3 13");
  c = approach("[false, true, false, false]");
  ASSERT_TRUE(c);
  EXPECT_EQ(run(fx.db(), *c), "4");
}

// A United States buyer cannot approach youth players under that nation's
// contracts; without a target the human manager's club is the buyer.
TEST_F(ApproachFilterTest, UnitedStatesYouthRule) {
  Result<Condition> c = approach("[true, false, false, false]", "u");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->sql,
            "(club_state = 'resolved' AND coalesce(future_move, 0) = 0 AND ((contract_type IN "
            "('youth') AND NOT (contract_type = 'youth' AND contract_nation_id = 9))))");
  EXPECT_EQ(run(fx.db(), *c), "2 13");
  c = approach("[true, false, false, false]", "e");
  ASSERT_TRUE(c);
  EXPECT_EQ(run(fx.db(), *c), "1 2 13");

  fx.manager("u").commit();
  c = approach("[true, false, false, false]");
  ASSERT_TRUE(c);
  EXPECT_EQ(run(fx.db(), *c), "2 13");
  // A target whose club has no nation leaves the buyer unknown; the
  // manager's club is not tried.
  c = approach("[true, false, false, false]", "n");
  ASSERT_TRUE(c);
  EXPECT_EQ(run(fx.db(), *c), "1 2 13");
}

TEST_F(ApproachFilterTest, PreContractNeedsAGameDate) {
  for (const char* flags : {"[false, false, false, true]", "[true, false, false, true]"}) {
    Result<Condition> c = approach(flags, "e", std::nullopt);
    ASSERT_FALSE(c) << flags;
    EXPECT_EQ(c.error().code(), codes::INSUFFICIENT_DATA);
    EXPECT_EQ(c.error().text(),
              "This save has no game date, so pre-contract windows cannot be worked out");
  }
}

TEST_F(ApproachFilterTest, PreContractWindowsByBuyerAndContractNation) {
  Result<Condition> c = approach("[false, false, false, true]", "e");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->sql,
            "(club_state = 'resolved' AND coalesce(future_move, 0) = 0 AND ((contract_type IS NOT "
            "NULL AND contract_type NOT IN ('youth', 'amateur', 'non_contract', 'scholarship') "
            "AND contract_end IS NOT NULL\n"
            "       AND julianday(contract_end) - ? BETWEEN 0 AND (CASE "
            "contract_nation_id WHEN 1 THEN CASE WHEN 1 = 1 THEN 31 ELSE 183 END WHEN 7 THEN CASE "
            "WHEN 1 = 7 THEN 183 ELSE 31 END ELSE 183 END))))");
  // The game date's julianday, worked out once.
  ASSERT_EQ(c->values.size(), 1u);
  EXPECT_EQ(std::get<double>(c->values[0]), 2461236.5);

  const struct {
    std::optional<std::string> buyer;
    std::string uids;
  } cases[] = {
      // English: 31 days at home, Russian contracts 31 days from abroad.
      {"e", "5 8 12"},
      // Another nation: 183 days for English contracts, 31 for Russian.
      {"x", "5 6 8 12"},
      // Russian: 183 days at home and for English contracts.
      {"r", "5 6 7 8 12"},
      // Unknown buyer: the general window everywhere.
      {"n", "5 6 7 8 12"},
  };
  for (const auto& w : cases) {
    c = approach("[false, false, false, true]", w.buyer);
    ASSERT_TRUE(c) << *w.buyer;
    EXPECT_EQ(run(fx.db(), *c), w.uids) << *w.buyer;
  }
  // Both parts, joined with OR, the game date still the one value.
  c = approach("[false, true, false, true]", "e");
  ASSERT_TRUE(c);
  EXPECT_EQ(run(fx.db(), *c), "4 5 8 12");
  EXPECT_EQ(c->values.size(), 1u);
}

TEST(ApproachWithoutSpecialNations, GeneralWindowOnly) {
  SnapshotFixture fx(":memory:");
  fx.player({{"uid", "1"}, {"contract_type", "full_time"}, {"contract_end", "2026-12-12"}})
      .player({{"uid", "2"}, {"contract_type", "full_time"}, {"contract_end", "2027-02-12"}})
      .commit();
  Result<Condition> c =
      approach_sql(fx.db(), ApproachFilter{false, false, false, true}, GAME_DATE, std::nullopt);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_NE(c->sql.find("BETWEEN 0 AND 183))"), std::string::npos) << c->sql;
  EXPECT_EQ(c->sql.find("CASE contract_nation_id"), std::string::npos) << c->sql;
  EXPECT_EQ(run(fx.db(), *c), "1");
}

// The game date bound as its julianday keeps exactly the players that
// julianday of the date's text, worked out for each of them, keeps: over
// ends on and beside each window's edges, ends with a time of day or in
// other forms julianday reads, ends it cannot read, and game dates of every
// such kind, an unreadable one included.
TEST_F(ApproachFilterTest, TheGameDateAsANumberKeepsWhatItsTextKeeps) {
  int64_t uid = 100;
  for (const char* end :
       {"2026-07-14", "2026-07-15", "2026-07-15 23:59:59", "2026-08-14T12:00", "2026-08-15",
        "2026-08-15 00:00:01", "2026-08-16", "2027-01-13", "2027-01-14", "2027-01-15", "2026-7-15",
        "2461300.5", "now", "tomorrow", "", "2026-02-30", "2026-08-15Z", "2026-08-15 +01:00"}) {
    for (int64_t nation : {1, 3, 7}) {
      fx.player({{"uid", std::to_string(uid++)},
                 {"contract_type", "full_time"},
                 {"contract_nation_id", nation},
                 {"contract_end", std::string(end)}});
    }
  }
  fx.commit();
  for (const char* date : {"2026-07-15", "2026-07-15 12:30:00", "2026-07-14T23:59", "2026-7-15",
                           "garbage", "2461236.5"}) {
    for (const char* buyer : {"e", "r", "x", "n"}) {
      SCOPED_TRACE(fmt::format("{} {}", date, buyer));
      Result<Condition> c = approach("[false, false, false, true]", std::string(buyer), date);
      ASSERT_TRUE(c) << c.error().text();
      Condition as_text = *c;
      const std::string number = "julianday(contract_end) - ? BETWEEN";
      const size_t at = as_text.sql.find(number);
      ASSERT_NE(at, std::string::npos);
      as_text.sql.replace(at, number.size(), "julianday(contract_end) - julianday(?) BETWEEN");
      as_text.values = {std::string(date)};
      const std::string kept = run(fx.db(), *c);
      EXPECT_EQ(kept, run(fx.db(), as_text));
      if (std::string_view(date) == "garbage") {
        EXPECT_EQ(kept, "");
      }
    }
  }
}

}  // namespace
}  // namespace qv::host::query
