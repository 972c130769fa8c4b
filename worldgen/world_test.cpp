// The generator against the package: a generated save opens and decodes to
// the world it came from, the same seed gives the same bytes, the damaged
// shapes fail the way the package promises, and every special case is
// planted whatever the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "gamesave/format.hpp"
#include "gamesave/package.hpp"
#include "worldgen/world.hpp"

namespace gamesave::worldgen {
namespace {

// Encodes the world and opens the bytes straight from memory, so a test exercises writer and
// reader together without a file on disk. With strict left at true a foreign build is refused;
// passing false lets it open, which only the lenient shape test does.
std::unique_ptr<Save> open_world(const World& world, const WriteOptions& write = {},
                                 bool strict = true) {
  OpenOptions options;
  options.strict = strict;
  return pkg().save->open_bytes(encode_world(world, write), "world.fm", options);
}

// What the package's players() gives for a generated player: the record,
// without the person-block fields when the window holds two candidates.
PlayerRecord expected_player(const WorldPlayer& p, bool every_window_doubled = false) {
  // Starts from the generated record and takes away only what an ambiguous window hides. Height,
  // club, contract and the rest stay, so they are still compared for doubled players.
  PlayerRecord r = p.record;
  // One player can be doubled by the world itself (recorded_twice), or all of them by a save
  // written with duplicate_person. The second case is a property of the write, not of the player,
  // so the caller has to pass it in.
  if (p.recorded_twice || every_window_doubled) {
    r.name.reset();
    r.birth_date.reset();
    r.age.reset();
    r.nation_id.reset();
    r.personality.reset();
  }
  return r;
}

// Built on first use and then shared by several tests, which keeps the cost of a 1000-player world
// to one build. It is handed out const because a change made by one test would leak into the
// others; tests that edit a world build their own.
const World& small_world() {
  static const World world = [] {
    WorldOptions o;
    o.seed = 11;
    o.players = 1000;
    return build_world(o);
  }();
  return world;
}

TEST(WorldGenerator, SameSeedGivesSameBytesAndAnotherSeedAnotherWorld) {
  WorldOptions o;
  o.seed = 7;
  o.players = 1000;
  // Both a and b come from their own build_world call, so the comparison covers building as well
  // as encoding. State carried over from the first build to the second would show up here.
  const std::vector<uint8_t> a = encode_world(build_world(o));
  const std::vector<uint8_t> b = encode_world(build_world(o));
  EXPECT_TRUE(a == b);
  o.seed = 8;
  EXPECT_FALSE(a == encode_world(build_world(o)));
}

TEST(WorldGenerator, SavesOfEverySizeOpen) {
  for (size_t players : {size_t{0}, size_t{1}, size_t{5}, size_t{60}, size_t{999}}) {
    SCOPED_TRACE(players);
    WorldOptions o;
    o.seed = 3;
    o.players = players;
    const World world = build_world(o);
    // Checked before the save is opened, so a wrong count is blamed on the builder and not on the
    // reader.
    ASSERT_EQ(world.players.size(), players);
    auto save = open_world(world);
    EXPECT_EQ(save->players().to_vector().size(), players);
    EXPECT_EQ(save->clubs().size(), world.clubs.size());
    // The staff table has no stored list in the world to compare with; staff_table_rows derives
    // the expected rows from it.
    EXPECT_EQ(save->staff().size(), staff_table_rows(world).size());
  }
}

TEST(WorldRoundTrip, InfoAndEveryCollectionDecodeToTheWorld) {
  const World& world = small_world();
  // The same world is written both ways and must decode to the same values, so compression may
  // change only how the bytes are stored.
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    WriteOptions write;
    write.compress = compress;
    auto save = open_world(world, write);

    const SaveInfo& info = save->info();
    EXPECT_EQ(info.build, world.options.build);
    EXPECT_TRUE(info.known_build);
    EXPECT_EQ(info.game_date, world.options.game_date);
    EXPECT_EQ(info.time_slot, world.options.time_slot);
    EXPECT_NE(info.section_schemas.find(SECTION_GAME_DB), nullptr);

    const std::vector<PlayerRecord> players = save->players().to_vector();
    // Has to be an ASSERT: the loop below indexes world.players by the decoded position and would
    // run past its end if the save gave more players.
    ASSERT_EQ(players.size(), world.players.size());
    // Players are compared by position, so the save must keep the order of world.players. The
    // first mismatch ends the test, which keeps one layout error from reporting every player after
    // it.
    for (size_t i = 0; i < players.size(); ++i)
      ASSERT_EQ(players[i], expected_player(world.players[i])) << "player " << i;

    EXPECT_EQ(save->clubs(), world.clubs);
    EXPECT_EQ(save->staff().rows, staff_table_rows(world));
    EXPECT_EQ(save->competitions(), world.competitions);
    EXPECT_EQ(save->nations(), world.nations);
    EXPECT_EQ(save->league_tables(), world.league_tables);
    EXPECT_EQ(save->fixtures(), world.fixtures);
    EXPECT_EQ(save->player_season_stats().to_vector(), world.season_stats);
    EXPECT_EQ(save->player_season_history().to_vector(), world.season_history);
    EXPECT_EQ(save->injuries(), world.injuries);
    EXPECT_EQ(save->managed_clubs(), world.managed_clubs);
    EXPECT_EQ(save->tactics(), world.tactics);
    EXPECT_EQ(save->facilities(), world.facilities);
    EXPECT_EQ(save->finances(), world.finances);
  }
}

TEST(WorldRoundTrip, RawIndexesAndBodiesMatchThePlayers) {
  const World& world = small_world();
  auto save = open_world(world);
  SaveContext& ctx = save->context();
  const PlayerRecords& records = ctx.player_records();
  ASSERT_EQ(records.size(), world.players.size());
  SectionHold db = ctx.section(SECTION_GAME_DB);
  for (size_t i = 0; i < records.size(); ++i) {
    const WorldPlayer& p = world.players[i];
    EXPECT_EQ(records.uids[i], p.record.uid);
    // Record offsets must rise strictly. The lookup in mls_codes does a binary search over them
    // and gives wrong owners if the order breaks.
    if (i > 0) {
      EXPECT_LT(records.record_offsets[i - 1], records.record_offsets[i]);
    }
    const size_t body = static_cast<size_t>(records.record_offsets[i]);
    // A player's body begins with its uid as four bytes, so reading it back proves that the offset
    // points at the start of the record and not merely somewhere inside it.
    EXPECT_EQ(read_u32(db, body), static_cast<uint32_t>(p.record.uid));
    EXPECT_EQ(db.bytes()[body + PEAK_CA_OFFSET], p.peak_ca);
  }
  // Female persons carry the flag; club records span the club table.
  const auto persons = pkg().player_scan->walk_person_table(db, ctx.name_pools().end_offset);
  // Counts player entries only. The person table also holds other persons, so the table index
  // cannot be used for world.players; this counter relies on the table listing players in world
  // order.
  size_t player = 0;
  for (const PersonEntry& e : persons) {
    // Skipped entries must not advance the counter, or every later player would be compared with
    // the wrong entry.
    if (e.tag != TAG_PLAYER && e.tag != TAG_PLAYER_STAFF) continue;
    EXPECT_EQ((e.flags & FEMALE_MASK) != 0, world.players[player].female);
    EXPECT_EQ(e.tag == TAG_PLAYER_STAFF, world.players[player].also_staff);
    ++player;
  }
  EXPECT_EQ(ctx.own_club_record_spans().size(), world.clubs.size());
}

// Each player's person block decodes whole to what the generator wrote:
// names, birth date and age, both nations, height, club and personality. A
// field read from a neighbouring byte fails here even where the players()
// records do not carry it.
TEST(WorldRoundTrip, PersonBlocksDecodeWholeToTheirWrittenFields) {
  const World& world = small_world();
  auto save = open_world(world);
  SaveContext& ctx = save->context();
  // A decoder built with the default layout and the save's own name pools, club index and game
  // date. It is called directly so that fields players() leaves out can be checked too.
  PersonBlockDecoder decoder = pkg().persons->build_person_block_decoder(
      PersonBlockLayout{}, &ctx.name_pools(), &ctx.club_index(), ctx.info().game_date, "save");
  const PlayerRecords& records = ctx.player_records();
  SectionHold db = ctx.section(SECTION_GAME_DB);
  // Maps club uid to name, because a decoded block carries the club's name while the generated
  // player holds only the uid.
  std::map<int64_t, std::string> club_names;
  for (const ClubRecord& c : world.clubs) club_names.emplace(c.uid, c.name);
  size_t compared = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const WorldPlayer& p = world.players[i];
    // A window with two candidates does not give a single decoded block under this decoder's
    // default settings, so these players are left out and the count after the loop guards against
    // skipping too many.
    if (p.recorded_twice) continue;
    SCOPED_TRACE("player " + std::to_string(i));
    // The search window opens where the fixed part of the player record ends and closes before the
    // trailer. Both bounds are absolute offsets into the section, not offsets within the record.
    std::optional<PersonRecord> got =
        decoder.decode(db, records.record_offsets[i] + records.layout.decode_extent,
                       records.record_ends[i] - static_cast<int64_t>(PERSON_TRAILER_BYTES));
    ASSERT_TRUE(got);
    // Everything expected comes from the world except block_offset, which is copied from the
    // result and so is not tested.
    PersonRecord want;
    want.name = p.record.name.value_or("");
    want.first_name = p.person.first_name;
    want.surname = p.person.surname;
    want.common_name = p.person.common_name;
    want.block_offset = got->block_offset;  // where the writer put it is its own affair
    want.candidates = 1;
    want.birth_date = p.record.birth_date;
    want.age = p.record.age;
    want.nation_id = p.record.nation_id;
    want.second_nation_id = p.person.second_nation_id;
    want.height_cm = p.record.height_cm;
    want.club_uid = p.record.club_uid;
    // The club name is expected only when the player's club is in the world's club table. For a
    // free agent it keeps its default value.
    if (p.record.club_uid)
      if (auto it = club_names.find(*p.record.club_uid); it != club_names.end())
        want.club_name = it->second;
    want.personality = p.record.personality;
    // Compares the whole struct, so a field added to PersonRecord must also be filled in above
    // unless its default is the right answer.
    ASSERT_EQ(*got, want);
    ++compared;
  }
  // Most players are written once; the comparison must not be vacuous.
  EXPECT_GT(compared, world.players.size() * 9 / 10);
}

// The importer's MLS rule, written out independently: 01 04 code, years'
// high bytes 07 or 08 at +10 and +14, four plausible dates, owner 200..400
// bytes before the anchor; non-overlapping, the first match per player wins.
std::map<int64_t, int> mls_codes(ByteView db, const PlayerRecords& records) {
  // A date is two 16-bit values, day of the year and then year. Day 1 of 1900 is accepted as a
  // special case outside the 1950 to 2150 range. Day 366 passes in any year, since leap years are
  // not checked.
  auto day_ok = [&](size_t o) {
    const int day = read_u16(db, o), year = read_u16(db, o + 2);
    return (day == 1 && year == 1900) || (year >= 1950 && year <= 2150 && day >= 1 && day <= 366);
  };
  std::map<int64_t, int> out;
  // The bound keeps s + 14, the furthest byte the pattern test reads, inside the section. It is
  // written as an addition so that a section shorter than 15 bytes does not wrap around.
  for (size_t s = 0; s + 15 <= db.size();) {
    // The bytes at +10 and +14 are the high bytes of little-endian years: 2024 is 0x07E8 and gives
    // 07, 2048 is 0x0800 and gives 08. This cheap test rejects nearly all positions before any
    // date is read.
    if (!(db[s] == 1 && db[s + 1] == 4 && db[s + 2] < 0x80 &&
          (db[s + 10] == 7 || db[s + 10] == 8) && (db[s + 14] == 7 || db[s + 14] == 8))) {
      ++s;
      continue;
    }
    // The anchor is the 04 byte, one past the match start. The code is therefore at p + 1, and the
    // first date at p + 6 has its year's high byte at s + 10.
    const size_t p = s + 1;
    // The step past the match comes before the date checks, so a match that fails them still uses
    // up its 15 bytes. This is what makes matches non-overlapping.
    s += 15;
    // The length test must come first, because the date checks after it read as far as p + 36.
    if (p + 60 > db.size() || !day_ok(p + 6) || !day_ok(p + 10) || !day_ok(p + 29) ||
        !day_ok(p + 33))
      continue;
    const auto& offs = records.record_offsets;
    // Finds the first record starting after the anchor; the one before it is the owner. With
    // records at 1000 and 2000 and an anchor at 1300, it points at 2000, the owner is index 0 and
    // the distance is 300, which is accepted. An anchor ahead of the first record has no owner.
    const auto it = std::upper_bound(offs.begin(), offs.end(), static_cast<int64_t>(p));
    if (it == offs.begin()) continue;
    const size_t i = static_cast<size_t>(it - offs.begin()) - 1;
    const int64_t into = static_cast<int64_t>(p) - offs[i];
    if (into < 200 || into > 400) continue;
    // Since emplace leaves an existing key alone, a later match for the same player cannot replace
    // the first code.
    out.emplace(records.uids[i], db[p + 1]);
  }
  return out;
}

// The walk of the players to their contracts gives the full walk's uids,
// clubs and contracts, and makes the same person decodes through the decode
// slot, in the same order.
TEST(WorldRoundTrip, RecordsToTheContractAgreeWithTheFullWalk) {
  const World& world = small_world();
  using Call = std::pair<int64_t, int64_t>;  // the decode's window
  std::vector<Call> calls;
  // A reference into the package, not a copy: assigning to it redirects the person decodes of
  // every save opened while the test runs.
  auto& slot = pkg().persons->decode;
  auto kept = slot;
  // Notes the window and then forwards to the kept decoder, so results are unchanged. The lambda
  // refers to locals of this test and must not stay in the slot after they are gone.
  slot = [&](PersonBlockDecoder& self, ByteView db, int64_t ws, int64_t we,
             std::optional<int64_t> floor) {
    calls.emplace_back(ws, we);
    return kept(self, db, ws, we, floor);
  };
  // Puts the original decoder back even when an ASSERT returns early. Being declared after calls
  // and kept, it is destroyed before them, so the slot never holds a wrapper with dangling
  // references.
  struct Restore {
    decltype(kept)& slot;
    decltype(kept) saved;
    ~Restore() { slot = saved; }
  } restore{slot, kept};

  // Runs once with ordinary windows and once with every person block doubled, as the two walks
  // must agree on ambiguous windows as well.
  for (const bool duplicate_person : {false, true}) {
    SCOPED_TRACE(duplicate_person);
    WriteOptions write;
    write.duplicate_person = duplicate_person;
    calls.clear();
    const std::vector<PlayerRecord> players = open_world(world, write)->players().to_vector();
    // Takes the windows of the full walk and leaves calls empty, so the second walk is recorded
    // from zero. Each walk also opens its own save and cannot reuse what the other decoded.
    const std::vector<Call> full_calls = std::exchange(calls, {});
    const std::vector<PlayerRecord> heads =
        open_world(world, write)->players_to_contract().to_vector();
    ASSERT_EQ(heads.size(), world.players.size());
    ASSERT_EQ(players.size(), heads.size());
    for (size_t i = 0; i < heads.size(); ++i) {
      ASSERT_EQ(heads[i].uid, players[i].uid) << "player " << i;
      ASSERT_EQ(heads[i].club_uid, players[i].club_uid) << "player " << i;
      ASSERT_EQ(heads[i].contract, players[i].contract) << "player " << i;
    }
    // Vector equality checks the windows and their order, not just how many decodes there were.
    EXPECT_EQ(calls, full_calls);
    // One decode for each player, also when the window holds two candidates.
    EXPECT_EQ(calls.size(), heads.size());
  }
}

TEST(WorldRoundTrip, MlsBlocksAreFoundWhereThePlayersHaveThem) {
  const World& world = small_world();
  auto save = open_world(world);
  SectionHold db = save->context().section(SECTION_GAME_DB);
  const auto found = mls_codes(db, save->context().player_records());
  // A code is expected only for players who also have a contract; a code on a player without one
  // leaves no block to find.
  std::map<int64_t, int> expected;
  for (const WorldPlayer& p : world.players)
    if (p.mls_code && p.record.contract) expected.emplace(p.record.uid, *p.mls_code);
  // Comparing whole maps catches both a block that was missed and stray bytes elsewhere that
  // happen to satisfy the scan.
  EXPECT_EQ(found, expected);
  EXPECT_EQ(found.count(world.special.young_designated_player), 1u);
  EXPECT_EQ(found.count(world.special.guest_player), 1u);
}

TEST(WorldShapes, BrokenShapesGiveThePackagesErrors) {
  WorldOptions o;
  o.seed = 5;
  o.players = 200;
  const World world = build_world(o);
  // Turns a setter into a fresh set of write options, so each expectation below switches on one
  // kind of damage and nothing carries over to the next.
  auto shape = [](auto set) {
    WriteOptions w;
    set(w);
    return w;
  };
  EXPECT_THROW(open_world(world, shape([](WriteOptions& w) { w.truncate = true; })),
               CorruptSaveError);
  EXPECT_THROW(open_world(world, shape([](WriteOptions& w) { w.bad_checksum = true; })),
               CorruptSaveError);
  EXPECT_THROW(open_world(world, shape([](WriteOptions& w) { w.foreign_build = true; })),
               UnsupportedGameError);
  // The same foreign build that was just refused now opens with strict off. It is reported as
  // unknown, but its players must still decode.
  auto lenient = open_world(world, shape([](WriteOptions& w) { w.foreign_build = true; }), false);
  EXPECT_EQ(lenient->info().build, FOREIGN_BUILD);
  EXPECT_FALSE(lenient->info().known_build);
  EXPECT_EQ(lenient->players().to_vector().size(), world.players.size());
}

TEST(WorldShapes, DuplicatePersonCandidatesNeedTheFirstCandidateDecoder) {
  WorldOptions o;
  o.seed = 5;
  o.players = 120;
  const World world = build_world(o);
  WriteOptions w;
  // Every person window now holds two candidates, so the expectation below drops the person fields
  // for all players and not only those with recorded_twice.
  w.duplicate_person = true;
  auto save = open_world(world, w);
  const std::vector<PlayerRecord> players = save->players().to_vector();
  ASSERT_EQ(players.size(), world.players.size());
  for (size_t i = 0; i < players.size(); ++i)
    EXPECT_EQ(players[i], expected_player(world.players[i], true));

  // A decoder that takes the first candidate finds each player's own block.
  SaveContext& ctx = save->context();
  PersonBlockDecoder decoder = pkg().persons->build_person_block_decoder(
      PersonBlockLayout{}, &ctx.name_pools(), &ctx.club_index(), ctx.info().game_date, "save");
  // Without this the decoder would not settle on one of two candidates. It still counts them,
  // hence candidates is 2 below even though the first one's fields are returned.
  decoder.require_unique_candidate = false;
  const PlayerRecords& records = ctx.player_records();
  SectionHold db = ctx.section(SECTION_GAME_DB);
  for (size_t i = 0; i < records.size(); ++i) {
    auto person = decoder.decode(db, records.record_offsets[i] + records.layout.decode_extent,
                                 records.record_ends[i] - 20);
    ASSERT_TRUE(person);
    EXPECT_EQ(person->candidates, 2);
    EXPECT_EQ(person->name, world.players[i].record.name);
    EXPECT_EQ(person->birth_date, world.players[i].record.birth_date);
  }
}

// ---- special cases -----------------------------------------------------------

bool non_ascii(const std::string& s) {
  // The cast matters where char is signed: the byte 0xC3 would be -61 there and never reach 0x80.
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Every case, checked on the records themselves rather than on the list of
// planted uids, so a case the generator only claims to have fails.
std::vector<std::string> missing_cases(const World& w) {
  // Collects descriptions instead of failing at the first gap, so one run names every absent case.
  // An empty result means the world is complete.
  std::vector<std::string> missing;
  auto need = [&](bool ok, const char* what) {
    if (!ok) missing.push_back(what);
  };
  // These maps point into the world passed in. The clubs named in MLS and women's league tables
  // must be in the club list, because their entries are dereferenced without a check.
  std::map<int64_t, const ClubRecord*> clubs;
  for (const auto& c : w.clubs) clubs[c.uid] = &c;
  std::map<int64_t, const CompetitionRecord*> comps;
  for (const auto& c : w.competitions) comps[c.id] = &c;
  auto club_of = [&](const PlayerRecord& r) -> const ClubRecord* {
    // The count test comes before operator[], which would otherwise insert a null entry for an
    // unknown uid. No club and an unknown club both give nullptr.
    return r.club_uid && clubs.count(*r.club_uid) ? clubs[*r.club_uid] : nullptr;
  };
  const qv::Date today = w.options.game_date;

  // Competitions: MLS with 80 % of its clubs in one nation; a women's league.
  const CompetitionRecord* mls = nullptr;
  for (const auto& c : w.competitions)
    if (c.short_name == "MLS") mls = &c;
  std::set<int64_t> mls_clubs;
  if (mls)
    for (const auto& t : w.league_tables)
      if (t.competition_id == mls->id)
        for (const auto& r : t.rows) mls_clubs.insert(*r.club_uid);
  std::map<int64_t, int> mls_nations;
  for (int64_t uid : mls_clubs) ++mls_nations[*clubs[uid]->nation_id];
  int top = 0;
  for (auto& [n, count] : mls_nations) top = std::max(top, count);
  // Tests top / size >= 4 / 5 in whole numbers. Four of 5 clubs pass (20 >= 20), four of 6 do not
  // (20 < 24).
  need(mls && !mls_clubs.empty() && top * 5 >= static_cast<int>(mls_clubs.size()) * 4,
       "MLS with 80% of its clubs in one nation");
  bool women_league = false;
  for (const auto& t : w.league_tables) {
    const auto* c = comps[t.competition_id];
    if (!c->name || c->name->find("Women") == std::string::npos) continue;
    // Women's clubs, and the one men's club planted among them.
    women_league =
        !t.rows.empty() && std::all_of(t.rows.begin(), t.rows.end(), [&](const LeagueTableRow& r) {
          return clubs[*r.club_uid]->gender.raw == 1 ||
                 *r.club_uid == w.special.womens_league_male_club;
        });
  }
  // A uid of 0 means no men's club was planted, so a league made up only of women's clubs is not
  // enough.
  need(women_league && w.special.womens_league_male_club != 0,
       "women's league of women's clubs and one men's club");

  // Most flags start false and one matching player sets them. The last two start true, because
  // they are rules that every player must keep and one breach clears them.
  bool full = false, renewal = false, loanee = false, free_agent = false, womens = false,
       unknown_gender = false, banned = false, young_dp = false, guest = false, affiliate = false,
       twice = false, regen = false, coded = false, accented = false, non_latin = false,
       player_staff = false, injured = false, pa_ok = true, ages_ok = true;
  std::set<int64_t> injured_uids;
  // An injury counts only if it is typed, names a player and has a date later than the game date.
  for (const auto& i : w.injuries)
    if (i.kind.value == "typed" && i.player_uid && i.date && *i.date > today)
      injured_uids.insert(*i.player_uid);
  for (const WorldPlayer& p : w.players) {
    const PlayerRecord& r = p.record;
    const ClubRecord* club = club_of(r);
    const int age = r.age.value_or(0);
    // A player without an age counts as 0 and so breaks the range.
    ages_ok = ages_ok && age >= 15 && age <= 40;
    // Negative potentials are coded values and not ability points, so they are left out here and
    // looked for separately further down.
    if (r.ability && r.ability->potential.value_or(0) > 0)
      pa_ok = pa_ok && *r.ability->potential >= *r.ability->current;
    if (r.contract) {
      const ContractRecord& k = *r.contract;
      std::set<int64_t> codes;
      for (const auto& c : k.clauses) codes.insert(c.kind.raw.value_or(-1));
      const bool clauses = codes.count(0) && codes.count(16) && codes.count(18) &&
                           codes.count(57) && codes.count(54);
      const bool peak_between = r.ability && p.peak_ca > r.ability->current.value_or(0) &&
                                p.peak_ca < r.ability->potential.value_or(0);
      // All of these conditions must hold for one and the same player; fields spread over several
      // players do not make the case.
      full =
          full || (clauses && k.kind && k.kind->raw == 1 && k.unknown.get("e16").value_or(0) > 0 &&
                   k.unknown.get("e39") == 3 && r.transfer_value_state.label &&
                   r.transfer_value_state.label->name == "OK" && r.home_grown_club_uids &&
                   !r.home_grown_club_uids->empty() && r.home_grown_nation_ids &&
                   !r.home_grown_nation_ids->empty() && r.trait_bits && (*r.trait_bits >> 49 & 1) &&
                   (*r.trait_bits >> 53 & 1) && r.team_id && peak_between);
      // Renewal offer: no kind, two or more dated terms with one club, the
      // earliest running past the game date, the contract's dates the latest's.
      if (!k.kind && k.chain && k.chain->size() >= 2) {
        const auto& ch = *k.chain;
        const bool same = std::all_of(ch.begin(), ch.end(), [&](const ChainEntry& e) {
          return e.has_terms && e.start && e.club_uid == ch.front().club_uid;
        });
        // Orders the terms by start date. With terms 2022 to 2026 and 2026 to 2030 and a game date
        // in 2025, the first has not run out yet and the contract must show 2026 to 2030.
        auto [lo, hi] = std::minmax_element(
            ch.begin(), ch.end(), [](const auto& a, const auto& b) { return *a.start < *b.start; });
        renewal = renewal || (same && lo->end && *lo->end >= today && k.start == hi->start &&
                              k.end == hi->end);
      }
      loanee =
          loanee || (r.on_loan == true && r.loan_parent_club_uid && k.unknown.get("e39") == 64);
    }
    free_agent = free_agent || (!r.club_uid && !r.contract);
    womens = womens || (club && club->gender.raw == 1 && p.female);
    unknown_gender = unknown_gender || (club && club->gender.raw != 0 && club->gender.raw != 1);
    if (r.suspensions && r.suspensions->size() >= 3) {
      // Both properties must be found in one player's list, though they may sit on different bans.
      bool undated = false, foreign_name = false;
      for (const auto& s : *r.suspensions) {
        undated = undated || !s.issued_date;
        if (s.competition_id && comps.count(*s.competition_id))
          foreign_name = foreign_name || non_ascii(comps[*s.competition_id]->name.value_or(""));
      }
      banned = banned || (undated && foreign_name);
    }
    young_dp = young_dp || (p.mls_code == 11 && age == 23 && club && mls_clubs.count(club->uid));
    guest = guest || (p.mls_code == 16 && club && !mls_clubs.count(club->uid));
    // The player's team belongs to a club other than his own, yet his own club lists that same
    // team as an affiliate.
    if (club && r.team_club_uid && *r.team_club_uid != club->uid)
      for (const auto& t : club->teams)
        affiliate = affiliate || (t.is_affiliate && r.team_id == t.team_id);
    twice = twice || p.recorded_twice;
    regen = regen || r.uid >= FIRST_REGEN_UID;
    coded = coded || (r.ability && r.ability->potential.value_or(0) < 0);
    const std::string name = r.name.value_or("");
    // 0xC3 is the UTF-8 lead byte for U+00C0 to U+00FF, the accented Latin letters.
    accented = accented || (non_ascii(name) && name.find("\xc3") != std::string::npos);
    // 0xD0 leads Cyrillic letters, 0xE4 and 0xE5 lead mostly Chinese characters. None of them can
    // be a continuation byte, as those stay within 0x80 to 0xBF.
    non_latin = non_latin || name.find("\xd0") != std::string::npos ||
                name.find("\xe4") != std::string::npos || name.find("\xe5") != std::string::npos;
    player_staff = player_staff || p.also_staff;
    injured = injured || injured_uids.count(r.uid);
  }
  need(full, "ordinary contracted player with every contract field");
  need(renewal, "renewal offer");
  need(loanee, "loanee with e39 64");
  need(free_agent, "free agent");
  need(womens, "women's club player");
  need(unknown_gender, "player at a club of unknown gender");
  need(injured, "injured player with a typed injury");
  need(banned, "three bans, one undated, one in a non-ASCII competition");
  need(young_dp, "MLS code 11 aged 23 at an MLS club");
  need(guest, "code 16 outside MLS");
  need(affiliate, "player in an affiliate's team");
  need(twice, "ambiguous person window");
  need(regen, "regen");
  need(coded, "coded negative potential");
  need(accented, "accented name");
  need(non_latin, "non-Latin name");
  need(player_staff, "player who is also staff");
  need(pa_ok, "potential at least current ability");
  need(ages_ok, "ages 15 to 40");

  bool holding = false, parent = false, last_position = false;
  for (const auto& c : w.clubs) {
    // The emptiness test is needed because all_of is true for a club with no teams at all.
    holding =
        holding || (!c.teams.empty() && std::all_of(c.teams.begin(), c.teams.end(),
                                                    [](const Team& t) { return t.is_affiliate; }));
    parent = parent || c.parent_club_uid.has_value();
    last_position = last_position || c.last_league_position.has_value();
  }
  need(holding, "club with only affiliate teams");
  need(parent, "club with a parent");
  need(last_position, "club with a last league position");
  need(std::any_of(w.facilities.begin(), w.facilities.end(),
                   [](const FacilityRecord& f) { return f.corporate_facilities.raw == 255; }),
       "unset corporate facilities");
  need(
      std::any_of(w.facilities.begin(), w.facilities.end(),
                  [](const FacilityRecord& f) { return f.corporate_facilities.label.has_value(); }),
      "corporate facilities");
  // Undated rows are let through here, and the next check requires at least one of them.
  need(!w.finances.empty() &&
           std::all_of(w.finances.begin(), w.finances.end(),
                       [&](const FinanceRow& f) { return !f.month || *f.month <= today; }),
       "finances up to the game date");
  need(std::any_of(w.finances.begin(), w.finances.end(),
                   [](const FinanceRow& f) { return !f.month; }),
       "undated finance row");
  need(!w.special.rejected_sponsor_clubs.empty(), "sponsor list failing its check");
  const auto staff = staff_table_rows(w);
  need(std::any_of(staff.begin(), staff.end(), [](const Staff& s) { return s.is_human_manager; }),
       "human manager staff record");
  need(!w.managed_clubs.empty(), "managed club");
  need(!w.tactics.empty(), "tactics");
  return missing;
}

// The cases of the raw layouts, by the names the world gives them (the
// reader tests check what the readers find there).
std::vector<std::string> unnamed_cases(const World& w) {
  const SpecialCases& sc = w.special;
  std::vector<std::string> missing;
  // Pairs each id the world records for a planted case with the text to report. A new single-id
  // case is covered by adding a row.
  const std::pair<int64_t, const char*> named[] = {
      {sc.generation_outside_mls_player, "MLS code 7 outside MLS"},
      {sc.twin_lookalike, "single block sharing a twin's name"},
      {sc.expiring_release_player, "release clauses with parameter 365"},
      {sc.cheaper_relegation_release_player, "code 55 below code 0"},
      {sc.hidden_clauses_player, "hidden clauses"},
      {sc.only_hidden_clauses_player, "only hidden clauses"},
      {sc.loan_listed_loanee, "e39 66"},
      {sc.loyalty_bonus_player, "e16 250"},
      {sc.loan_obligation_player, "loan obligation"},
      {sc.mls_foreign_club, "MLS club of another nation"},
      {sc.boundary_league_id, "5-club table, 4 of one nation"},
      {sc.mixed_league_id, "6-club table, 4 of one nation"},
      {sc.two_table_club, "club in two tables"},
      {sc.fixtures_only_league_id, "league with fixtures only"},
      {sc.womens_league_male_club, "men's club in the women's league"},
      {sc.rival_tactics_club, "another club's tactic"},
      {sc.two_overall_rows_player, "two overall rows"},
      {sc.unrated_row_player, "row rated 0"},
      {sc.unknown_rated_row_player, "row without a rated count"},
      {sc.long_name_team, "team text of 120 bytes"},
      {sc.first_text_only_team, "team without a second text"},
      {sc.unnamed_u21_team, "U21 team without texts"},
      {sc.unlisted_type_team, "team of an unlisted type"},
      {sc.long_form_ratings_club, "ratings row with the flag"},
      {sc.next_index_entry_club, "ratings entry holding the next index"},
      {sc.double_injury_player, "two injuries"},
      {sc.milestone_free_player, "injury milestone 0"},
      {sc.back_today_player, "injury back on the game date"},
      {sc.back_yesterday_player, "injury back before the game date"},
      {sc.retirement_both_lists_player, "retirement in both lists"},
      {sc.retirement_two_plans_player, "two retirement plans"},
      {sc.retirement_past_player, "retirement date past"},
      {sc.retirement_bad_date_player, "retirement date that does not decode"},
      {sc.july_offer_september_move_player, "offer in July, move in September"},
      {sc.same_day_offers_player, "two offers on one day"},
      {sc.affiliate_offer_player, "offer by an affiliate team"},
      {sc.interest_empty_player, "empty interest list"},
      {sc.interest_small_player, "interest indexes below 256"},
      {sc.interest_decoy_player, "interest decoys"},
      {sc.interest_ranked_player, "rank behind an unknown person"},
      {sc.interest_human_club_player, "unlisted pair with the human's club"},
      {sc.interest_deal_player, "deal codes 9 then 7"},
  };
  // The ids stay 0 when a case was not planted, so 0 is the only value reported.
  for (const auto& [id, what] : named)
    if (id == 0) missing.push_back(what);
  if (sc.twin_players.size() != 2) missing.push_back("two twins");
  if (sc.mls_near_miss_players.size() != 2) missing.push_back("MLS near misses");
  if (sc.loan_obligation_decoys.size() != 6) missing.push_back("loan obligation decoys");
  if (sc.offer_decoy_players.size() != 5) missing.push_back("offer decoys");
  if (sc.peak_outside_players.empty()) missing.push_back("peaks outside the range");
  // A list that long needs at least 299 clubs, so smaller worlds are not held to this case.
  if (w.clubs.size() >= 299 && !sc.interest_wide_player) missing.push_back("299-club list");
  return missing;
}

TEST(WorldSpecialCases, PresentInEveryWorldOfAThousandPlayers) {
  // The seeds run from small values up to the largest 64-bit one, since planting must not depend
  // on a lucky draw.
  for (uint64_t seed : {1ull, 2ull, 99ull, 123456789ull, 0xFFFFFFFFFFFFFFFFull}) {
    WorldOptions o;
    o.seed = seed;
    o.players = SPECIAL_CASES_FROM;
    const World world = build_world(o);
    // Compared with an empty list instead of calling empty(), so a failure prints the names of the
    // missing cases.
    EXPECT_EQ(missing_cases(world), std::vector<std::string>{}) << "seed " << seed;
    EXPECT_EQ(unnamed_cases(world), std::vector<std::string>{}) << "seed " << seed;
  }
  // The checker is no formality: a world without planting misses cases.
  WorldOptions plain;
  // Keeps the same player count and switches off only the planting, so any missing case is due to
  // that switch.
  plain.players = SPECIAL_CASES_FROM;
  plain.special_cases = false;
  EXPECT_FALSE(missing_cases(build_world(plain)).empty());
  // The planted players survive the trip through a save.
  const World& world = small_world();
  auto save = open_world(world);
  std::set<int64_t> uids;
  for (const auto& p : save->players().to_vector()) uids.insert(p.uid);
  for (int64_t uid : {world.special.full_contract_player, world.special.loanee,
                      world.special.young_designated_player, world.special.recorded_twice_player})
    EXPECT_TRUE(uids.count(uid)) << uid;
}

TEST(WorldBuilder, TweakedRecordsAreWhatTheSaveHolds) {
  WorldOptions o;
  o.seed = 21;
  o.players = 50;
  World world = build_world(o);
  // The edits come after building and before encoding. They reach the save only if encode_world
  // writes the records as they stand and does not generate them again from the seed.
  world.players[3].record.ability->current = 150;
  world.players[3].person.common_name = "Zoë Ünal";
  // The display name is derived from the person's names, so it has to be refreshed by hand after
  // common_name changes or record and person block would disagree.
  world.players[3].record.name = display_name(world.players[3].person);
  world.clubs[0].name = "Renamed Athletic";
  WorldPlayer extra = world.players.back();
  // The copied player needs a uid of its own. This one still fits the 32 bits a uid takes in the
  // record.
  extra.record.uid = 2100000000;
  world.players.push_back(extra);
  auto save = open_world(world);
  const auto players = save->players().to_vector();
  ASSERT_EQ(players.size(), 51u);
  EXPECT_EQ(players[3].ability->current, 150);
  EXPECT_EQ(players[3].name, "Zoë Ünal");
  EXPECT_EQ(players.back().uid, extra.record.uid);
  EXPECT_EQ(save->clubs()[0].name, "Renamed Athletic");
}

TEST(WorldBuilder, RejectsOptionsOutsideItsRange) {
  WorldOptions o;
  o.players = MAX_PLAYERS + 1;
  EXPECT_THROW(build_world(o), std::invalid_argument);
  // Brings the player count back into range, so the second throw can only come from the time slot.
  o.players = 10;
  o.time_slot = 128;
  EXPECT_THROW(build_world(o), std::invalid_argument);
}

}  // namespace
}  // namespace gamesave::worldgen
