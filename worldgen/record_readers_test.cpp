// The importer's record readers over a generated save and its language
// database: the person fallback, contract terms and flags, MLS designations,
// competition and nation names, club leagues, season sums and bans find
// exactly what the world planted.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "worldgen/readers_world.hpp"
#include "importer/modules/gamedb_names/lang_db.hpp"
#include "importer/modules/gamedb_names/name_tables.hpp"
#include "importer/readers/bans.hpp"
#include "importer/readers/club_leagues.hpp"
#include "importer/readers/competition_names.hpp"
#include "importer/readers/contract_flags.hpp"
#include "importer/readers/contract_terms.hpp"
#include "importer/readers/mls_contracts.hpp"
#include "importer/readers/person_fallback.hpp"
#include "importer/readers/season_stats.hpp"
#include "importer/readers/value_coders.hpp"

namespace gamesave::worldgen {
namespace {

namespace imp = qv::importer;
namespace fs = std::filesystem;
using testing::reader_world;

// Decodes the shared save's players once and looks them up by the generated world's index, so it
// relies on the save listing players in the same order as world.players. An unknown uid throws.
// The result refers into a static vector and stays valid for the whole process.
const PlayerRecord& decoded(int64_t uid) {
  static const std::vector<PlayerRecord> players = reader_world().save->players().to_vector();
  return players.at(reader_world().player_at.at(uid));
}

// Applies the fallback to the package first, then decodes a freshly opened save, because decoded()
// may already hold players read before that change. The decoded people are then compared by index
// with the planted ones.
TEST(RecordReaders, PersonFallbackTakesTheFirstOfTwoCandidates) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  imp::person_fallback(pkg());
  const std::vector<PlayerRecord> players = rw.reopen()->players().to_vector();
  // A set, so two players sharing both name and birth date collapse into one entry, just as they
  // must in inferred_persons().
  std::set<imp::InferredPerson> twice;
  for (size_t i = 0; i < players.size(); ++i) {
    const WorldPlayer& p = rw.world.players[i];
    // Every player has his own block's person now.
    EXPECT_EQ(players[i].name, p.record.name);
    EXPECT_EQ(players[i].birth_date, p.record.birth_date);
    if (p.recorded_twice) twice.emplace(*p.record.name, p.record.birth_date);
  }
  ASSERT_EQ(sc.twin_players.size(), 2u);
  EXPECT_EQ(imp::inferred_persons(), twice);
  EXPECT_GE(imp::inferred_persons_count(), 2u);  // several windows, two share their pair
  const PlayerRecord& lookalike = rw.player(sc.twin_lookalike).record;
  const PlayerRecord& twin = rw.player(sc.twin_players[0]).record;
  EXPECT_EQ(lookalike.name, twin.name);
  EXPECT_FALSE(rw.player(sc.twin_lookalike).recorded_twice);
  // The lookalike has one candidate of his own, yet he is reported as inferred: the query takes a
  // name and birth date, not a uid, so he can't be told apart from the twin.
  EXPECT_TRUE(imp::person_inferred(lookalike.name, lookalike.birth_date));
  const PlayerRecord& plain = rw.player(sc.full_contract_player).record;
  EXPECT_FALSE(imp::person_inferred(plain.name, plain.birth_date));
}

TEST(RecordReaders, ContractClausesAndFlags) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  auto contract = [](int64_t uid) { return imp::contract_ptr(decoded(uid).contract); };
  // Gives the value of the first clause with this raw code, or nullopt when the contract has none.
  // Expected fees are thus looked up by code rather than written as literals.
  auto value_of = [&](int64_t uid, int64_t code) {
    for (const Clause& c : decoded(uid).contract->clauses)
      if (c.kind.raw == code) return c.value;
    return std::optional<int64_t>();
  };

  const ContractRecord& expiring = *contract(sc.expiring_release_player);
  // The season comes from the decoded start, so the dates below check the shape of the contract. A
  // start year of 2025 would mean 2025-07-01 to 2026-06-30 plus one more year, ending 2027-06-30.
  const int season = expiring.start->year;
  EXPECT_EQ(expiring.start, (qv::Date{season, 7, 1}));
  EXPECT_EQ(expiring.end, (qv::Date{season + 2, 6, 30}));
  const auto listed = imp::contract_clauses(&expiring);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].kind, "release");
  EXPECT_EQ((*listed)[1].kind, "release_continental");
  // The clauses lapse 365 days after the start, not at the contract's end: a start of 2025-07-01
  // gives 2026-07-01. release_clause below reports the same limit as a day count.
  for (const imp::ClauseEntry& e : *listed) EXPECT_EQ(e.until, expiring.start->plus_days(365));
  EXPECT_EQ(imp::release_clause(&expiring),
            (imp::ReleaseClause{value_of(sc.expiring_release_player, 0), 365}));

  // With both code 0 and code 55 present, the fee must be the one under 55. The comparison that
  // follows confirms that 55 really is the lower value, so equal fees can't make this pass by
  // accident.
  EXPECT_EQ(imp::release_clause(contract(sc.cheaper_relegation_release_player)).fee,
            value_of(sc.cheaper_relegation_release_player, 55));
  EXPECT_LT(*value_of(sc.cheaper_relegation_release_player, 55),
            *value_of(sc.cheaper_relegation_release_player, 0));
  const auto visible = imp::contract_clauses(contract(sc.hidden_clauses_player));
  ASSERT_TRUE(visible);
  ASSERT_EQ(visible->size(), 1u);
  // A visible clause whose kind has no name is listed under its raw number.
  EXPECT_EQ((*visible)[0].kind, "code_7");
  // When every clause is hidden the result is nullopt, not an empty list.
  EXPECT_EQ(imp::contract_clauses(contract(sc.only_hidden_clauses_player)), std::nullopt);

  const ContractRecord& full = *contract(sc.full_contract_player);
  const imp::ReleaseTerms terms = imp::release_terms(&full);
  EXPECT_EQ(terms.foreign, value_of(sc.full_contract_player, 16));
  EXPECT_EQ(terms.domestic, value_of(sc.full_contract_player, 18));
  EXPECT_EQ(terms.domestic_until, full.start->plus_days(365));

  const ContractRecord& renewal = *contract(sc.renewal_offer_player);
  const auto running = imp::pending_offer(&renewal, rw.world.options.game_date);
  ASSERT_TRUE(running);
  // The offer is pending at the game date, so the reader must return the terms at the front of the
  // renewal's chain.
  EXPECT_EQ(*running, renewal.chain->front());

  const struct {
    int64_t uid;
    imp::Listing listing;
    std::optional<int> unavailable;
  } flags[] = {
      {sc.full_contract_player, {1, 1}, 0},
      {sc.loanee, {0, 0}, 1},
      {sc.loan_listed_loanee, {0, 1}, 1},
      {sc.loyalty_bonus_player, {0, 0}, 0},
  };
  // Four players are inserted and four distinct values are expected, so no two of the cases may
  // share a raw e39.
  std::set<int64_t> e39;
  for (const auto& f : flags) {
    SCOPED_TRACE(f.uid);
    const ContractRecord* k = contract(f.uid);
    EXPECT_EQ(imp::listing(k), f.listing);
    EXPECT_EQ(imp::loan_unavailable(k), f.unavailable);
    e39.insert(*k->unknown.get("e39"));
  }
  EXPECT_EQ(e39, (std::set<int64_t>{0, 3, 64, 66}));
  EXPECT_EQ(imp::loyalty_weekly(contract(sc.loyalty_bonus_player)), 250);
  // value_or(0) makes a missing weekly amount fail here as well, since 0 is not greater than 0.
  EXPECT_GT(imp::loyalty_weekly(contract(sc.full_contract_player)).value_or(0), 0);
}

// The language database written for the world, read through the module's code.
class NamesDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal. Each test gets its own directory, which TearDown removes with
    // everything in it.
    char pattern[] = "/tmp/worldgen_names.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ / "lang_db.dat";
    write_lang_db(reader_world().world, path_.string());
    // The path argument is ignored and the generated file is always read. The lambda captures the
    // fixture, so names_ must not be used after the fixture is gone.
    names_.english_tables = [this](const std::optional<fs::path>&, int want) {
      return imp::gamedb_names::english_tables(path_, want);
    };
    names_.parse_comps = [](std::string_view t) { return imp::gamedb_names::parse_comps(t); };
    names_.parse_nations = [](std::string_view t) { return imp::gamedb_names::parse_nations(t); };
  }
  void TearDown() override { fs::remove_all(dir_); }
  imp::GameDbNamesSource source() {
    // The explicit return type matters: without it the lambda would return a copy of names_
    // instead of a reference to the fixture's member.
    return [this]() -> const imp::GameDbNames& { return names_; };
  }
  fs::path dir_, path_;
  imp::GameDbNames names_;
};

TEST_F(NamesDatabase, CompetitionAndNationNamesByDatabaseId) {
  const auto& rw = reader_world();
  const imp::CompetitionNamesResult comps = imp::competition_names(*rw.save, source());
  ASSERT_EQ(comps.warning, std::nullopt);
  // Equal sizes, together with the at() lookup for each planted id below, rule out both missing
  // and surplus names. The nations are checked the same way.
  ASSERT_EQ(comps.names.size(), rw.world.competitions.size());
  std::map<std::string, std::set<int64_t>> nations_by_short;
  // These record that the world really contains each kind of competition; otherwise the loop could
  // pass without having met one.
  bool women = false, cup = false, u21 = false, reserve = false;
  for (const CompetitionRecord& c : rw.world.competitions) {
    const imp::CompetitionName& n = comps.names.at(c.id);
    EXPECT_EQ(n.full, *c.name);
    EXPECT_EQ(n.text, *c.short_name);
    nations_by_short[n.text].insert(*c.nation_id);
    women = women || n.full.find("Women") != std::string::npos;
    cup = cup || n.full.find("Cup") != std::string::npos;
    u21 = u21 || n.full.find("U21") != std::string::npos;
    reserve = reserve || n.full.find("Reserve") != std::string::npos;
  }
  EXPECT_EQ(comps.names.at(rw.world.special.mls_competition_id).text, "MLS");
  // The sets hold nation ids, so a size of 2 means the short name is used in two nations, not
  // merely by two competitions.
  EXPECT_EQ(nations_by_short["Premier League"].size(), 2u);
  EXPECT_TRUE(women && cup && u21 && reserve);

  const imp::NationNamesResult nations = imp::nation_names(*rw.save, source());
  ASSERT_EQ(nations.warning, std::nullopt);
  ASSERT_EQ(nations.names.size(), rw.world.nations.size());
  for (const NationRecord& n : rw.world.nations) EXPECT_EQ(nations.names.at(*n.nation_id), *n.name);

  // The file never holds the table marker inside a text, and the older
  // nation records read as well.
  const std::string old_db = encode_lang_db(rw.world, LANG_DB_OLD_NATION_VERSION);
  // Two tables are requested and the nations table is expected first. Its version is checked
  // before parsing, to show that the older layout was really the one read.
  const auto tables = imp::gamedb_names::tables_of(
      {reinterpret_cast<const uint8_t*>(old_db.data()), old_db.size()}, 2);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(imp::gamedb_names::table_version(tables[0]), LANG_DB_OLD_NATION_VERSION);
  EXPECT_EQ(imp::gamedb_names::parse_nations(tables[0]).size(), rw.world.nations.size());
}

// Handed to club_leagues as the gender lookup. Raw values other than 0 and 1 become "Unknown"
// instead of falling into either gender.
std::string gender_of(const ClubRecord& c) {
  if (c.gender.raw == 0) return "Male";
  if (c.gender.raw == 1) return "Female";
  return "Unknown";
}

TEST_F(NamesDatabase, ClubLeaguesAndMlsDesignations) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  const auto comps = imp::competition_names(*rw.save, source()).names;
  std::unordered_map<int64_t, ClubRecord> clubs;
  for (const ClubRecord& c : rw.world.clubs) clubs.emplace(c.uid, c);
  const imp::ClubLeagues leagues = imp::club_leagues(*rw.save, clubs, comps, gender_of);
  // Turns a club absent from the result into nullopt, so that having no label can be compared like
  // any other outcome.
  auto label = [&](int64_t club) {
    auto it = leagues.find(club);
    return it == leagues.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  // Collects the clubs from every table of the competition, in table order. A competition without
  // tables gives an empty vector.
  auto members = [&](int64_t competition) {
    std::vector<int64_t> out;
    for (const LeagueTable& t : rw.world.league_tables)
      if (t.competition_id == competition)
        for (const LeagueTableRow& r : t.rows) out.push_back(*r.club_uid);
    return out;
  };
  auto name_of = [&](int64_t competition) {
    for (const CompetitionRecord& c : rw.world.competitions)
      if (c.id == competition) return *c.name;
    return std::string();
  };

  // MLS holds a club of another nation, which takes no label from it.
  const std::vector<int64_t> mls = members(sc.mls_competition_id);
  // Fatal, because front() on an empty list would be undefined. The first club's nation then
  // stands for the league's home nation.
  ASSERT_GE(mls.size(), 5u);
  const int64_t home = *rw.club(mls.front()).nation_id;
  EXPECT_NE(*rw.club(sc.mls_foreign_club).nation_id, home);
  for (int64_t c : mls)
    EXPECT_EQ(label(c),
              rw.club(c).nation_id == home ? std::optional<std::string>("MLS") : std::nullopt);
  // Four clubs of one nation in five make a league; four in six do not.
  const std::vector<int64_t> boundary = members(sc.boundary_league_id);
  ASSERT_EQ(boundary.size(), 5u);
  std::map<int64_t, int> nations;
  for (int64_t c : boundary) ++nations[*rw.club(c).nation_id];
  // Five clubs split between two nations can't tie, so the largest count below belongs to exactly
  // one nation. Four of five is 80 percent and earns the label; four of six is about 67 percent
  // and does not.
  ASSERT_EQ(nations.size(), 2u);
  // The comparison is on the counts; the default pair ordering would pick the highest nation id
  // instead.
  const int64_t most = std::max_element(nations.begin(), nations.end(), [](auto& a, auto& b) {
                         return a.second < b.second;
                       })->first;
  for (int64_t c : boundary)
    EXPECT_EQ(label(c),
              rw.club(c).nation_id == most ? std::optional<std::string>("PCL") : std::nullopt);
  ASSERT_EQ(members(sc.mixed_league_id).size(), 6u);
  for (int64_t c : members(sc.mixed_league_id)) EXPECT_EQ(label(c), std::nullopt);
  // Two leagues share the short name "Premier League": their full names show.
  EXPECT_EQ(label(sc.two_table_club), "English Premier League");
  // The club that is in two tables is left out because its label, checked just above, comes from
  // the other league.
  for (int64_t c : members(sc.small_league_id))
    if (c != sc.two_table_club) {
      EXPECT_EQ(label(c), "Northern League");
    }
  EXPECT_TRUE(members(sc.fixtures_only_league_id).empty());
  // Counts fixtures rather than clubs. With no table rows for this league, a home club carrying
  // its full or short name can only have got it from the fixtures.
  size_t from_fixtures = 0;
  for (const Fixture& f : rw.world.fixtures)
    if (f.competition_id == sc.fixtures_only_league_id)
      from_fixtures += label(*f.home_club_uid) == name_of(sc.fixtures_only_league_id) ||
                       label(*f.home_club_uid) == comps.at(sc.fixtures_only_league_id).text;
  EXPECT_GT(from_fixtures, 0u);
  // The male club in the women's league must stay unlabelled, which depends on the gender lookup
  // passed in above.
  for (int64_t c : members(sc.womens_competition_id))
    EXPECT_EQ(label(c),
              c == sc.womens_league_male_club ? std::nullopt : std::optional<std::string>("WSL"));

  // Designations: taken 200..400 bytes into a record only, labelled by league.
  const imp::MlsCodes codes = imp::mls_contract_codes(*rw.save);
  imp::MlsCodes want;
  // Planted codes are expected just for players who have a contract. Comparing whole maps then
  // catches surplus codes as well as missing ones.
  for (const WorldPlayer& p : rw.world.players)
    if (p.mls_code && p.record.contract) want.emplace(imp::ident(p.record.uid), *p.mls_code);
  EXPECT_EQ(codes, want);
  ASSERT_EQ(sc.mls_near_miss_players.size(), 2u);
  for (int64_t uid : sc.mls_near_miss_players) EXPECT_FALSE(codes.count(imp::ident(uid)));
  const struct {
    int64_t uid;
    int code;
    std::optional<std::string_view> label;
  } cases[] = {
      {sc.young_designated_player, 11, "mls_young_designated_player"},
      {sc.guest_player, 16, "guest_player"},
      {sc.generation_outside_mls_player, 7, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const PlayerRecord& r = decoded(c.uid);
    EXPECT_EQ(codes.at(imp::ident(c.uid)), c.code);
    // A club without a label gives false, since an empty optional never equals a string.
    const bool plays_in_mls = label(*r.club_uid) == "MLS";
    EXPECT_EQ(imp::mls_contract_label(c.code, plays_in_mls, r.age), c.label);
  }
  // The age is an input to the label, so it is pinned separately for this player.
  EXPECT_EQ(decoded(sc.young_designated_player).age, 23);
}

TEST(RecordReaders, SeasonSumsWeighRatingsByRatedAppearances) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  const imp::SeasonStats stats = imp::season_stats(*rw.save);
  std::unordered_map<int64_t, const imp::SeasonRecord*> by_player;
  // Stores pointers into stats, which must therefore outlive by_player and stay unmodified.
  for (const auto& [uid, record] : stats) by_player[uid] = &record;
  const imp::SeasonRecord& two = *by_player.at(sc.two_overall_rows_player);
  // The rating is weighted by rated appearances. For instance, 10 at 6.5 and 5 at 8.0 give (65 +
  // 40) / 15 = 7.0, where a plain mean of the two rows would give 7.25.
  EXPECT_EQ(two.rated, 15);
  EXPECT_EQ(two.rating, 7.0);
  EXPECT_EQ(by_player.at(sc.unrated_row_player)->rated, 0);
  // With nothing rated there is no divisor, so the rating must be absent rather than zero.
  EXPECT_EQ(by_player.at(sc.unrated_row_player)->rating, std::nullopt);
  EXPECT_EQ(by_player.at(sc.unknown_rated_row_player)->rating, std::nullopt);

  // Only overall rows count; other kinds exist beside them.
  std::unordered_map<int64_t, int64_t> overall_apps;
  size_t other_kinds = 0;
  for (const SeasonStatsRow& r : rw.world.season_stats) {
    if (r.kind.value != "overall") {
      ++other_kinds;
      continue;
    }
    // Missing counts add nothing: rows of 20 starts with 5 substitute appearances and 8 starts
    // with none recorded sum to 33.
    overall_apps[r.player_uid] += r.starts.value_or(0) + r.substitute_appearances.value_or(0);
  }
  EXPECT_GT(other_kinds, 0u);
  ASSERT_EQ(stats.size(), overall_apps.size());
  // Both must end up true, or the keeper comparison below would have been tried on one kind of
  // player only.
  bool keeper = false, outfield = false;
  for (const auto& [uid, record] : stats) {
    EXPECT_EQ(record.apps, overall_apps.at(uid)) << uid;
    // Saves must be present exactly for players whose goalkeeping rating is 20, and absent, not
    // zero, for the others.
    const bool saves = record.figure("saves_held").has_value();
    const bool is_keeper = decoded(uid).positions->gk == 20;
    EXPECT_EQ(saves, is_keeper) << uid;
    (is_keeper ? keeper : outfield) = true;
    EXPECT_TRUE(std::holds_alternative<double>(*record.figure("expected_goals")));
  }
  EXPECT_TRUE(keeper && outfield);
}

TEST_F(NamesDatabase, BansNameWhatTheMapsHold) {
  const auto& rw = reader_world();
  const PlayerRecord& banned = decoded(rw.world.special.banned_player);
  imp::IdNames nations;
  // Copies the names into the map type bans() takes; the competition names are passed by pointer
  // instead, so comps has to live through the call.
  for (const auto& [id, name] : imp::nation_names(*rw.save, source()).names) nations[id] = name;
  const auto comps = imp::competition_names(*rw.save, source()).names;
  const auto entries = imp::bans(banned, nations, &comps);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  // Latest first, the undated one last.
  EXPECT_TRUE((*entries)[0].issued && (*entries)[1].issued && (*entries)[2].issued);
  EXPECT_GE(*(*entries)[0].issued, *(*entries)[1].issued);
  EXPECT_EQ((*entries)[3].issued, std::nullopt);
  EXPECT_TRUE((*entries)[3].nation.has_value());
  size_t unnamed = 0, non_ascii = 0;
  for (const imp::BanEntry& e : *entries) {
    // Each matching entry adds 1: a club ban for which neither a nation nor a competition could be
    // named.
    unnamed += e.scope == "club" && !e.nation && !e.competition;
    // Checks that names beyond ASCII survive. The cast is needed where char is signed: the byte
    // 0xC3 would be -61 there and never reach 0x80.
    non_ascii +=
        e.competition && std::any_of(e.competition->begin(), e.competition->end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }
  EXPECT_EQ(unnamed, 1u);
  EXPECT_GE(non_ascii, 1u);
}

}  // namespace
}  // namespace gamesave::worldgen
