// The built worker over generated worlds, for the staff table, the players'
// genders and their traits: every staff person the world plants gets the row
// its records call for (employed from the best staff-table record, else
// unattached from the person block; one row per uid), also when only the
// rescue of unowned human contracts reads the staff table; genders come from
// the person flags on a validated build and from club evidence on a later
// one; trait bits are named, the hidden one left out.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/record.hpp"
#include "common/sqlite.hpp"
#include "gamesave/format.hpp"
#include "gamesave/package.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"
#include "importer/modules/staff/staff.hpp"
#include "importer/modules/staff_rescue/staff_rescue.hpp"
#include "testing/worker_run.hpp"
#include "worldgen/trait_cases.hpp"
#include "worldgen/world.hpp"

namespace qv::importer {
namespace {

namespace fs = std::filesystem;
namespace wg = gamesave::worldgen;
using nlohmann::ordered_json;

const fs::path WORKER = fs::path(QV_IMPORTER_DIR) / "run_import";

// One import of a generated world; its folder goes when the process ends.
struct Import {
  wg::World world;
  fs::path dir;
  int status = -1;
  std::string err;
  std::vector<ordered_json> events;

  ~Import() {
    if (!dir.empty()) fs::remove_all(dir);
  }
  fs::path snapshot() const { return dir / "snapshot.db"; }
  sqlite::Connection open() const {
    return sqlite::Connection(snapshot().string(), sqlite::Connection::Mode::ReadOnly);
  }
  const ordered_json& summary() const {
    static const ordered_json none;
    return events.empty() || !events.back().contains("summary") ? none : events.back()["summary"];
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    if (summary().contains("warnings"))
      for (const auto& w : summary()["warnings"]) out.push_back(w.get<std::string>());
    return out;
  }
};

void run_worker(Import& run) {
  const fs::path save = run.dir / "world.fm";
  wg::write_world(run.world, save.string());
  // A home of the run's own: no language database of the machine's is read.
  qv::testing::WorkerRun worker = qv::testing::run_worker(
      WORKER,
      {"--save", save.string(), "--out", run.snapshot().string(), "--source-sha256",
       "ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12"},
      {{"HOME", (run.dir / "home").string()}});
  run.status = worker.status;
  run.err = std::move(worker.err);
  run.events = std::move(worker.events);
}

// Each named world is built and imported once per test process.
const Import& imported(const std::string& name, const wg::WorldOptions& options) {
  static std::map<std::string, std::unique_ptr<Import>> runs;
  auto& run = runs[name];
  if (!run) {
    run = std::make_unique<Import>();
    run->world = wg::build_world(options);
    std::string pattern = (fs::temp_directory_path() / "qv_staff_e2e_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return *run;
    }
    run->dir = pattern;
    fs::create_directories(run->dir / "home");
    run_worker(*run);
  }
  return *run;
}

wg::WorldOptions options_of(uint64_t seed, size_t players) {
  wg::WorldOptions o;
  o.seed = seed;
  o.players = players;
  return o;
}

// A validated build with a uid held by two staff persons.
const Import& planted() {
  wg::WorldOptions o = options_of(11, 1000);
  o.duplicate_staff_uid = true;
  return imported("planted", o);
}
// Two human managers: the staff table reads only through the rescue.
const Import& two_humans() {
  wg::WorldOptions o = options_of(5, 120);
  o.unowned_staff = true;
  return imported("two_humans", o);
}
// A later build: genders from club evidence.
const Import& unvalidated() {
  wg::WorldOptions o = options_of(12, 1000);
  o.build = std::string(wg::UNVALIDATED_BUILD);
  return imported("unvalidated", o);
}

void expect_success(const Import& run) {
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.events.empty());
  ASSERT_EQ(run.events.back().value("type", ""), "done") << run.events.back().dump();
  for (const std::string& w : run.warnings())
    EXPECT_FALSE(w.starts_with("Staff unavailable: ")) << w;
}

std::optional<std::string> iso(const std::optional<Date>& d) {
  if (!d) return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d->year, d->month, d->day);
  return text;
}

ordered_json personality_of(const gamesave::Personality& p) {
  ordered_json out = ordered_json::object();
  qv::for_each_field(p, [&](std::string_view name, const std::optional<int>& v) {
    out[std::string(name)] = v ? ordered_json(*v) : ordered_json();
  });
  return out;
}

// The attribute map of a planted staff block: each attribute byte on the
// 1..20 scale ((raw + 2) / 5, at least 1), working with youngsters as
// stored, determination scaled, authority only when 1..20, adaptability.
ordered_json attributes_of(const wg::WorldStaff& m) {
  const auto scaled = [](int raw) { return std::max(1, (raw + 2) / 5); };
  ordered_json out = ordered_json::object();
  for (size_t b = 0; b < staff::BLOCK.size(); ++b)
    out[std::string(staff::BLOCK[b].key)] = scaled(m.attributes[b]);
  out["working_with_youngsters"] = m.preferences[12];
  out["determination"] = scaled(m.preferences[13]);
  if (m.preferences[4] >= 1 && m.preferences[4] <= 20) out["authority"] = m.preferences[4];
  if (m.personality.adaptability) out["adaptability"] = *m.personality.adaptability;
  return out;
}

struct StaffRow {
  std::optional<std::string> unique_id, name, birth_date, club_uid, club_name, category, job,
      contract_end;
  std::optional<int64_t> nation_id, job_code, wage, ca, pa;
  int64_t employed = -1;
  ordered_json attributes, personality;
};

std::map<std::string, StaffRow> staff_rows(const Import& run) {
  sqlite::Connection db = run.open();
  sqlite::Statement s = db.prepare(
      "SELECT uid, unique_id, name, birth_date, nation_id, employed, club_uid, club_name, "
      "category, job_code, job, wage, contract_end, ca, pa, attributes_json, personality_json "
      "FROM staff");
  std::map<std::string, StaffRow> rows;
  while (s.step()) {
    StaffRow& r = rows[s.column_text(0)];
    r.unique_id = s.column_opt_text(1);
    r.name = s.column_opt_text(2);
    r.birth_date = s.column_opt_text(3);
    r.nation_id = s.column_opt_int(4);
    r.employed = s.column_int(5);
    r.club_uid = s.column_opt_text(6);
    r.club_name = s.column_opt_text(7);
    r.category = s.column_opt_text(8);
    r.job_code = s.column_opt_int(9);
    r.job = s.column_opt_text(10);
    r.wage = s.column_opt_int(11);
    r.contract_end = s.column_opt_text(12);
    r.ca = s.column_opt_int(13);
    r.pa = s.column_opt_int(14);
    r.attributes = ordered_json::parse(s.column_text(15));
    r.personality = ordered_json::parse(s.column_text(16));
  }
  return rows;
}

std::string gender_text(const gamesave::ClubRecord& club) {
  const auto raw = club.gender.raw;
  return raw == 0 ? "Male" : raw == 1 ? "Female" : "Unknown";
}

// Each staff person's row as the world calls for it, checked column by
// column; returns the uids of the employed and the unattached rows.
std::pair<std::set<int64_t>, std::set<int64_t>> check_staff_rows(const Import& run) {
  const wg::World& w = run.world;
  const std::map<std::string, StaffRow> rows = staff_rows(run);
  std::unordered_map<int64_t, const gamesave::ClubRecord*> clubs;
  for (const auto& c : w.clubs) clubs.emplace(c.uid, &c);
  // The staff table as the package decodes it; the best record per uid.
  const std::vector<gamesave::Staff> table = wg::staff_table_rows(w);
  std::unordered_map<int64_t, const gamesave::Staff*> best;
  for (const gamesave::Staff& s : table) {
    if (s.is_human_manager || !s.ability) continue;
    auto [kept, fresh] = best.try_emplace(s.uid, &s);
    const auto rank = [](const gamesave::Staff* r) {
      return std::pair(r->has_contract, r->wage.value_or(0));
    };
    if (!fresh && rank(&s) > rank(kept->second)) kept->second = &s;
  }

  std::set<int64_t> employed, unattached, seen;
  for (const wg::WorldStaff& m : w.staff) {
    if (!seen.insert(m.uid).second) continue;  // the first person of a uid has the row
    SCOPED_TRACE(m.uid);
    const auto found = rows.find(std::to_string(m.uid));
    const auto record = best.find(m.uid);
    if (record != best.end() && record->second->ability->current != m.current_ability) {
      EXPECT_EQ(found, rows.end());
      continue;
    }
    if (found == rows.end()) {
      ADD_FAILURE() << "no staff row";
      continue;
    }
    const StaffRow& r = found->second;
    EXPECT_EQ(r.name, wg::display_name(m.person));
    EXPECT_EQ(r.birth_date, iso(m.birth_date));
    EXPECT_EQ(r.nation_id, m.nation_id);
    EXPECT_EQ(r.ca, m.current_ability);
    EXPECT_EQ(r.pa,
              m.potential_ability > 0 ? std::optional<int64_t>(m.potential_ability) : std::nullopt);
    EXPECT_EQ(r.attributes, attributes_of(m));
    EXPECT_EQ(r.personality, personality_of(m.personality));
    if (record != best.end()) {
      const gamesave::Staff& s = *record->second;
      employed.insert(m.uid);
      EXPECT_EQ(r.employed, 1);
      EXPECT_EQ(r.unique_id, std::to_string(m.unique_id));
      EXPECT_EQ(r.job_code, s.job.raw);
      EXPECT_EQ(r.wage, s.wage);
      EXPECT_EQ(r.contract_end, iso(s.contract_end));
      if (s.club_uid) {
        EXPECT_EQ(r.club_uid, std::to_string(*s.club_uid));
        const gamesave::ClubRecord& club = *clubs.at(*s.club_uid);
        EXPECT_EQ(r.category, gender_text(club));
        EXPECT_TRUE(r.club_name && r.club_name->starts_with(club.name)) << r.club_name.value_or("");
      } else {
        EXPECT_EQ(r.club_uid, std::nullopt);
        EXPECT_EQ(r.category, std::nullopt);
      }
    } else {
      unattached.insert(m.uid);
      EXPECT_EQ(r.employed, 0);
      for (const auto* empty :
           {&r.unique_id, &r.club_uid, &r.club_name, &r.category, &r.job, &r.contract_end})
        EXPECT_EQ(*empty, std::nullopt);
      EXPECT_EQ(r.job_code, std::nullopt);
      EXPECT_EQ(r.wage, std::nullopt);
    }
  }
  EXPECT_EQ(rows.size(), employed.size() + unattached.size());
  EXPECT_EQ(run.summary()["staff"], rows.size());
  EXPECT_EQ(run.summary()["staff_employed"], employed.size());
  return {employed, unattached};
}

TEST(StaffImport, EveryPlantedStaffPersonGetsItsRow) {
  const Import& run = planted();
  expect_success(run);
  const auto [employed, unattached] = check_staff_rows(run);
  const wg::SpecialCases& sc = run.world.special;
  // Employed with and without a contract; unattached with no staff record,
  // and the human, whose only record is a human manager's.
  EXPECT_TRUE(employed.contains(sc.headed_idle_staff));
  EXPECT_TRUE(unattached.contains(sc.human_manager_staff_uid));
  EXPECT_GT(employed.size(), 100u);
  EXPECT_GE(unattached.size(), 2u);
}

TEST(StaffImport, AUidHeldByTwoPersonsKeepsTheRowOfTheFirst) {
  const Import& run = planted();
  expect_success(run);
  const int64_t uid = run.world.special.duplicate_staff_uid;
  ASSERT_NE(uid, 0);
  const auto holders = std::count_if(run.world.staff.begin(), run.world.staff.end(),
                                     [&](const wg::WorldStaff& m) { return m.uid == uid; });
  EXPECT_EQ(holders, 2);
  const auto first = std::find_if(run.world.staff.begin(), run.world.staff.end(),
                                  [&](const wg::WorldStaff& m) { return m.uid == uid; });
  const std::map<std::string, StaffRow> rows = staff_rows(run);
  ASSERT_TRUE(rows.contains(std::to_string(uid)));
  const StaffRow& row = rows.at(std::to_string(uid));
  EXPECT_EQ(row.employed, 1);
  EXPECT_EQ(row.name, wg::display_name(first->person));
  // One row fewer than there are staff persons, all others kept.
  EXPECT_EQ(rows.size() + 1, run.world.staff.size());
}

TEST(StaffImport, JobLabelsScalesAndAuthority) {
  const Import& run = planted();
  expect_success(run);
  const std::map<std::string, StaffRow> rows = staff_rows(run);
  const std::map<int64_t, std::optional<std::string>> labels = {
      {0, std::nullopt},
      {1, "Manager"},
      {2, "Assistant Manager"},
      {3, "Coach"},
      {4, "Fitness Coach"},
      {5, "Goalkeeping Coach"},
      {6, "Scout"},
      {7, "Chief Scout"},
      {8, "Physio"},
      {9, "Sports Scientist"},
      {10, "Performance Analyst"},
      {11, "Director Of Football"},
      {12, "Head Of Youth Development"},
      {13, "Technical Director"},
      {14, "Loan Manager"},
      {15, "Data Analyst"},
      {16, "Recruitment Analyst"},
      {17, "Chairman"},
      {19, std::nullopt},
  };
  std::map<int64_t, std::set<std::optional<std::string>>> seen;
  for (const auto& [uid, r] : rows)
    if (r.job_code) seen[*r.job_code].insert(r.job);
  for (const auto& [code, label] : labels) {
    SCOPED_TRACE(code);
    EXPECT_EQ(seen[code], std::set<std::optional<std::string>>{label});
  }

  // Bytes of 0 and 100 on the 1..20 scale; authority left out when 0.
  const auto extreme = rows.find(std::to_string(run.world.special.extreme_staff));
  ASSERT_NE(extreme, rows.end());
  const ordered_json& a = extreme->second.attributes;
  EXPECT_EQ(a["goalkeeping"], 1);              // byte 0
  EXPECT_EQ(a["judging_player_ability"], 20);  // byte 100
  EXPECT_FALSE(a.contains("authority"));
  size_t with_authority = 0, without = 0;
  for (const auto& [uid, r] : rows)
    (r.attributes.contains("authority") ? with_authority : without)++;
  EXPECT_GT(with_authority, 0u);
  EXPECT_GT(without, 1u);
}

TEST(StaffImport, TwoHumansUnownedContractsAreRescued) {
  const Import& run = two_humans();
  const wg::SpecialCases& sc = run.world.special;
  ASSERT_NE(sc.second_human_staff_uid, 0);

  // The package alone refuses the staff table; the rescue forgives the
  // second human's contract and reads it whole.
  auto save = gamesave::pkg().save->open_bytes(wg::encode_world(run.world), "two.fm",
                                               gamesave::OpenOptions{});
  EXPECT_THROW(save->staff(), gamesave::ReaderCheckError);
  EXPECT_EQ(staff_rescue::staff_table(gamesave::pkg(), *save).rows,
            wg::staff_table_rows(run.world));
  const auto second = std::find_if(run.world.staff.begin(), run.world.staff.end(),
                                   [&](auto& m) { return m.uid == sc.second_human_staff_uid; });
  const int64_t person_id =
      1 + static_cast<int64_t>(run.world.players.size() + (second - run.world.staff.begin()));
  EXPECT_EQ(staff_rescue::last_forgiven(), std::vector<int64_t>{person_id});

  expect_success(run);
  const auto [employed, unattached] = check_staff_rows(run);
  EXPECT_TRUE(unattached.contains(sc.human_manager_staff_uid));
  EXPECT_TRUE(unattached.contains(sc.second_human_staff_uid));
  EXPECT_GT(employed.size(), 10u);
  // The save's own human is the meta record's.
  EXPECT_EQ(run.summary()["human"]["uid"], std::to_string(sc.human_manager_staff_uid));
}

struct PlayerGender {
  std::string gender, source;
};
std::map<std::string, PlayerGender> genders(const Import& run) {
  sqlite::Connection db = run.open();
  sqlite::Statement s = db.prepare("SELECT uid, gender, gender_source FROM players");
  std::map<std::string, PlayerGender> out;
  while (s.step()) out[s.column_text(0)] = {s.column_text(1), s.column_text(2)};
  return out;
}

TEST(GenderImport, AValidatedBuildTakesEveryPlayersPersonFlag) {
  const Import& run = planted();
  expect_success(run);
  const auto stored = genders(run);
  ASSERT_EQ(stored.size(), run.world.players.size());
  size_t women = 0;
  for (const wg::WorldPlayer& p : run.world.players) {
    SCOPED_TRACE(p.record.uid);
    const PlayerGender& g = stored.at(std::to_string(p.record.uid));
    EXPECT_EQ(g.gender, p.female ? "Female" : "Male");
    EXPECT_EQ(g.source, "Direct person record flag");
    women += p.female;
  }
  EXPECT_GT(women, 10u);
  for (const std::string& w : run.warnings())
    EXPECT_FALSE(w.starts_with(gender_probe::FULL_READ_UNAVAILABLE)) << w;
}

TEST(GenderImport, ALaterBuildTakesClubEvidence) {
  const Import& run = unvalidated();
  expect_success(run);
  const auto stored = genders(run);
  ASSERT_EQ(stored.size(), run.world.players.size());
  std::unordered_map<int64_t, const gamesave::ClubRecord*> clubs;
  for (const auto& c : run.world.clubs) clubs.emplace(c.uid, &c);
  size_t by_club = 0;
  for (const wg::WorldPlayer& p : run.world.players) {
    SCOPED_TRACE(p.record.uid);
    const PlayerGender& g = stored.at(std::to_string(p.record.uid));
    EXPECT_NE(g.source, "Direct person record flag");
    if (!p.record.club_uid || !clubs.contains(*p.record.club_uid)) continue;
    const std::string club = gender_text(*clubs.at(*p.record.club_uid));
    if (club == "Unknown") continue;
    EXPECT_EQ(g.gender, club);
    EXPECT_EQ(g.gender, p.female ? "Female" : "Male");
    EXPECT_EQ(g.source, "Current club record");
    ++by_club;
  }
  EXPECT_GT(by_club, run.world.players.size() / 2);
  // The woman at a club of no recorded gender (her contract, chain and
  // home-grown clubs are that club): her season history decides, and when
  // it holds men's clubs as well as a women's one, nothing does.
  const int64_t woman = run.world.special.unknown_gender_club_player;
  ASSERT_NE(woman, 0);
  std::set<std::string> history;
  for (const gamesave::SeasonHistoryRow& h : run.world.season_history)
    if (h.player_uid == woman && h.club_uid && clubs.contains(*h.club_uid))
      if (const std::string g = gender_text(*clubs.at(*h.club_uid)); g != "Unknown")
        history.insert(g);
  ASSERT_TRUE(history.contains("Female"));
  const PlayerGender& g = stored.at(std::to_string(woman));
  if (history.size() == 1) {
    EXPECT_EQ(g.gender, "Female");
    EXPECT_EQ(g.source, "Saved season history");
  } else {
    EXPECT_EQ(g.gender, "Unknown");
    EXPECT_EQ(g.source, "Conflicting club evidence");
  }
}

TEST(TraitImport, PlantedBitsAreNamedAndTheHiddenOneLeftOut) {
  const Import& run = planted();
  expect_success(run);
  sqlite::Connection db = run.open();
  sqlite::Statement s = db.prepare(
      "SELECT p.uid, p.traits, d.traits_json FROM players p JOIN player_details d USING (uid)");
  std::map<std::string, std::pair<std::string, std::string>> stored;
  while (s.step()) stored[s.column_text(0)] = {s.column_text(1), s.column_text(2)};
  ASSERT_EQ(stored.size(), run.world.players.size());

  const wg::SpecialCases& sc = run.world.special;
  const std::string named_json =
      R"j([{"bit": 7, "name": "Tries Killer Balls Often", "source": "confirmed"}, )j"
      R"j({"bit": 47, "name": "Likes To Switch Ball To Wide Areas", "source": "inferred"}, )j"
      R"j({"bit": 53, "name": "Unknown trait (bit 53)", "source": "unknown"}, )j"
      R"j({"bit": 63, "name": "Unknown trait (bit 63)", "source": "unknown"}])j";
  EXPECT_EQ(stored.at(std::to_string(sc.named_traits_player)),
            std::make_pair(std::string("Tries Killer Balls Often, Likes To Switch Ball To Wide "
                                       "Areas, Unknown trait (bit 53), Unknown trait (bit 63)"),
                           named_json));
  EXPECT_EQ(stored.at(std::to_string(sc.hidden_trait_player)),
            std::make_pair(std::string(), std::string("[]")));

  // Every player: one entry per set bit but the hidden one, in bit order,
  // and the names joined in the same order.
  for (const wg::WorldPlayer& p : run.world.players) {
    SCOPED_TRACE(p.record.uid);
    const auto& [text, json_text] = stored.at(std::to_string(p.record.uid));
    const uint64_t bits = p.record.trait_bits.value_or(0) & ~wg::detail::HIDDEN_TRAIT_BITS;
    const ordered_json entries = ordered_json::parse(json_text);
    ASSERT_EQ(entries.size(), static_cast<size_t>(std::popcount(bits)));
    std::string names;
    int last = -1;
    for (const ordered_json& e : entries) {
      const int bit = e["bit"];
      EXPECT_GT(bit, last);
      EXPECT_TRUE((bits >> bit) & 1);
      last = bit;
      names += (names.empty() ? "" : ", ") + e["name"].get<std::string>();
    }
    EXPECT_EQ(text, names);
  }
}

// Record 15 of a woman, ending in zero bytes, before a person whose uid ends
// in 0x0F: the importer's walk, which bounds each record by the next one's
// strict closing header, still delimits every record.
TEST(PersonTableImport, AWomanAtRecord15BeforeAUidEndingIn0x0FIsDelimited) {
  wg::World world = wg::build_world(options_of(6, 40));
  wg::WorldPlayer& p = world.players[14];
  p.female = true;
  p.interest.clear();
  p.record.contract.reset();
  int64_t& next = world.players[15].record.uid;
  next = (next & ~int64_t{0xFF}) | 0x0F;
  auto save =
      gamesave::pkg().save->open_bytes(wg::encode_world(world), "w.fm", gamesave::OpenOptions{});
  gamesave::SaveContext& ctx = save->context();
  gamesave::SectionHold db = ctx.section(gamesave::SECTION_GAME_DB);
  const gender_probe::PersonTable persons =
      gender_probe::walk_person_table(db.bytes(), ctx.name_pools().end_offset);
  ASSERT_EQ(persons.size(), 1 + world.players.size() + world.staff.size());
  EXPECT_EQ(persons[15].flags, gender_probe::FEMALE_MASK);
  EXPECT_EQ(persons[16].start, persons[15].end);
  EXPECT_EQ(persons[16].start + 7, ctx.player_records().record_offsets[15]);
}

}  // namespace
}  // namespace qv::importer
