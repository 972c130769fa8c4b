/*
 * Checks the last columns of a row, from the team slot to the position familiarities, and the
 * fill-ins for team, peak CA and season totals. Fixture prepares a row as the earlier groups would
 * leave it, and build() runs the two steps in their required order: the group first clears the
 * late columns, then the fill-ins write those whose data is at hand. A test therefore changes the
 * run, the player or the row before it calls build().
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/rows/columns/columns.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::rows {
namespace {

using gamesave::PlayerRecord;
using json::Value;

constexpr int64_t UID = 6001;
constexpr size_t TEAM = col("team_type");
constexpr size_t LABEL = col("team_label");
constexpr size_t PEAK = col("peak_ca");
constexpr size_t SEASON = col("season_apps");

// The short name may be empty, in which case the full name serves as the team label.
gamesave::ClubRecord club(int64_t uid, std::string name, std::string short_name) {
  gamesave::ClubRecord c;
  c.uid = uid;
  c.name = std::move(name);
  c.short_name = std::move(short_name);
  return c;
}

// A finished row as the earlier groups leave it: uid, CA and PA in place.
struct Fixture {
  testing::FakeSave save;
  // The run state is constructed from the save, so save must be declared before it: members are
  // initialised in the order of their declaration.
  RunState run{save};
  PlayerRecord p;
  PlayerRow row;

  Fixture() {
    p.uid = UID;
    p.positions = gamesave::Positions{};
    // Every cell starts with a text no column would hold, so a NULL found later was really written
    // and an untouched cell can be recognised.
    row.fill(Value("stale"));
    // The fill-ins read the uid from the row as text and use it as the key for peaks and season
    // totals, so it must be in place, as text, before they run.
    row[col("uid")] = std::to_string(UID);
    row[col("ca")] = nullptr;
    row[col("pa")] = nullptr;
    run.team_ok = true;
    run.clubs[800] = club(800, "Borussia Neustadt", "Neustadt");
    run.clubs[801] = club(801, "Athletic Club Norte", "");
  }
  void build() {
    // This step sets the team, peak and season columns to NULL. Run after the fill-ins, it would
    // wipe their values.
    fill_team_columns(run, p, row);
    run_fill_ins(run, p, row);
  }
};

TEST(TeamColumnsTest, TailStartsNullAndCopiesFamiliarities) {
  Fixture f;
  f.p.team_slot = 2;
  f.p.positions->gk = 1;
  f.p.positions->dc = 20;
  f.p.positions->wbr = 14;
  // With this off and no peaks or season totals loaded, no fill-in writes anything, so the NULLs
  // below come from the group itself.
  f.run.team_ok = false;
  f.build();
  EXPECT_EQ(f.row[col("team_slot")], Value(2));
  for (size_t i = TEAM; i < col("pos_gk"); ++i) {
    SCOPED_TRACE(PLAYER_COLUMNS[i]);
    EXPECT_TRUE(f.row[i].is_null());
  }
  EXPECT_EQ(f.row[col("pos_gk")], Value(1));
  EXPECT_EQ(f.row[col("pos_dc")], Value(20));
  EXPECT_EQ(f.row[col("pos_wbr")], Value(14));
  // An absent familiarity stays NULL: nothing is made up.
  EXPECT_TRUE(f.row[col("pos_wbl")].is_null());
  EXPECT_TRUE(f.row[col("pos_sw")].is_null());
  // contract_type belongs to another group and must keep what it held.
  EXPECT_EQ(f.row[col("contract_type")], Value("stale"));
}

TEST(TeamColumnsTest, MissingPositionsRecordGivesNullFamiliaritiesNotAnError) {
  Fixture f;
  f.p.positions.reset();
  f.p.team_slot.reset();
  EXPECT_NO_THROW(f.build());
  EXPECT_TRUE(f.row[col("team_slot")].is_null());
  for (size_t i = col("pos_gk"); i < PLAYER_COLUMNS.size(); ++i) {
    SCOPED_TRACE(PLAYER_COLUMNS[i]);
    EXPECT_TRUE(f.row[i].is_null());
  }
}

TEST(TeamColumnsTest, TeamTypeAndLabel) {
  struct Case {
    const char* what;
    std::optional<TeamRecord> record;
    std::optional<int64_t> team_id;
    std::optional<int64_t> owner;
    Value type, label;
  };
  // A known owner's name comes first, then the record's stored name, then a name derived from its
  // type. Owner 999 is not among the clubs, so TeamRecord{11, ""} is labelled "U19". The type is
  // filled only when the team id finds a record: with no id and owner 800 it stays NULL beside the
  // label "Neustadt".
  const std::vector<Case> cases = {
      {"U21 without a name", TeamRecord{10, ""}, 70, std::nullopt, 10, "U21"},
      {"no stored name", TeamRecord{0, std::nullopt}, 70, std::nullopt, 0, "First Team"},
      {"stored name wins over the type", TeamRecord{12, "Neustadt II"}, 70, std::nullopt, 12,
       "Neustadt II"},
      {"unknown type, no name", TeamRecord{99, ""}, 70, std::nullopt, 99, {}},
      {"owner's short name over the record's name", TeamRecord{1, "Reserves X"}, 70, 800, 1,
       "Neustadt"},
      {"owner without a short name, no record", std::nullopt, 70, 801, {}, "Athletic Club Norte"},
      {"owner unknown: the record's label", TeamRecord{11, ""}, 70, 999, 11, "U19"},
      {"no record, no known owner", std::nullopt, 70, 999, {}, {}},
      {"no team id, known owner", TeamRecord{10, ""}, std::nullopt, 800, {}, "Neustadt"},
      {"no team id, no owner", TeamRecord{10, ""}, std::nullopt, std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.record) f.run.teams[70] = *c.record;
    // A second team makes sure that the record is chosen by id and not merely because it is there.
    f.run.teams[71] = TeamRecord{0, "Someone else's"};
    f.p.team_id = c.team_id;
    f.p.team_club_uid = c.owner;
    f.build();
    EXPECT_EQ(f.row[TEAM], c.type);
    EXPECT_EQ(f.row[LABEL], c.label);
  }
}

TEST(TeamColumnsTest, UnreadTeamRecordsLeaveTypeAndLabelNull) {
  Fixture f;
  // Both the team and the owner below could be resolved; this flag alone keeps the columns NULL.
  f.run.team_ok = false;
  f.run.teams[70] = TeamRecord{10, ""};
  f.p.team_id = 70;
  f.p.team_club_uid = 800;
  f.build();
  EXPECT_TRUE(f.row[TEAM].is_null());
  EXPECT_TRUE(f.row[LABEL].is_null());
}

TEST(TeamColumnsTest, PeakIsKeptOnlyBetweenCaAndAPositivePa) {
  struct Case {
    const char* what;
    std::optional<int> peak;
    Value ca, pa;
    Value want;
    int64_t counted;
  };
  // Both bounds are inclusive: with CA 110 and PA 140, the peaks 110 and 140 are kept, while 105
  // and 150 are refused and counted. A PA of 0 or less sets no upper bound. If the peak or the CA
  // is missing there is nothing to judge, so nothing is counted.
  const std::vector<Case> cases = {
      {"inside", 120, 110, 140, 120, 0},
      {"below CA", 105, 110, 140, {}, 1},
      {"above PA", 150, 110, 140, {}, 1},
      {"range-code PA is no ceiling", 150, 110, -85, 150, 0},
      {"PA 0 is no ceiling", 150, 110, 0, 150, 0},
      {"equal to CA", 110, 110, 140, 110, 0},
      {"equal to PA", 140, 110, 140, 140, 0},
      {"no PA", 200, 110, {}, 200, 0},
      {"no CA", 120, {}, 140, {}, 0},
      {"no peak for the player", std::nullopt, 110, 140, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.run.peaks["1"] = 90;  // the map is read, just not for this player
    if (c.peak) f.run.peaks[std::to_string(UID)] = *c.peak;
    f.row[col("ca")] = c.ca;
    f.row[col("pa")] = c.pa;
    // Starting from 3 shows that a refusal adds to the run's count and does not reset it.
    f.run.bad_peaks = 3;
    f.build();
    EXPECT_EQ(f.row[PEAK], c.want);
    EXPECT_EQ(f.run.bad_peaks, 3 + c.counted);
  }
}

TEST(TeamColumnsTest, SeasonTotalsOnceTaken) {
  SeasonRecord record;
  record.apps = 30;
  record.starts = 28;
  record.minutes = 2450;
  // One figure is an integer and the other a double, as both kinds can be stored; each must reach
  // the row as a number of its own kind.
  record.figures.set(*stat_index("goals"), int64_t{12});
  record.figures.set(*stat_index("assists"), 4.0);
  struct Case {
    const char* what;
    bool taken;
    bool has_totals;
    std::optional<double> rating;
  };
  for (const Case& c : std::vector<Case>{{"with totals", true, true, 7.12},
                                         {"no rating", true, true, std::nullopt},
                                         {"without totals", true, false, 7.12},
                                         {"totals not yet taken", false, true, 7.12}}) {
    SCOPED_TRACE(c.what);
    Fixture f;
    record.rating = c.rating;
    // Another player's totals are always included, so the case without totals tests a failed
    // lookup in a filled map, not an empty map.
    SeasonStats season = {{2, record}};
    if (c.has_totals) season.emplace_back(UID, record);
    // When the totals are not taken, run.season stays empty and the season fill-in is skipped,
    // leaving the six columns NULL.
    if (c.taken) f.run.season = SeasonByPlayer(season);
    f.build();
    if (!c.taken || !c.has_totals) {
      for (size_t i = SEASON; i < SEASON + 6; ++i) EXPECT_TRUE(f.row[i].is_null());
      continue;
    }
    EXPECT_EQ(f.row[SEASON], Value(30));
    EXPECT_EQ(f.row[SEASON + 1], Value(28));
    EXPECT_EQ(f.row[SEASON + 2], Value(2450));
    EXPECT_EQ(f.row[SEASON + 3], Value(12));
    EXPECT_EQ(f.row[SEASON + 4], Value(4.0));
    // A missing rating makes only this column NULL; the other five totals are still written.
    EXPECT_EQ(f.row[SEASON + 5], Value(c.rating));
  }
}

}  // namespace
}  // namespace qv::importer::rows
