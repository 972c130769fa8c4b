// The importer's first section readers over a generated save: team records,
// peak ability, club facilities, currencies, tactics and the in-game
// shortlists find exactly what the world laid out, planted cases included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "gamesave/format.hpp"
#include "worldgen/readers_world.hpp"
#include "importer/modules/shortlist_decode/scout_man_builder.hpp"
#include "importer/modules/shortlist_decode/walk.hpp"
#include "importer/readers/currencies.hpp"
#include "importer/readers/facilities.hpp"
#include "importer/readers/fm_shortlists.hpp"
#include "importer/readers/peak_ability.hpp"
#include "importer/readers/tactics.hpp"
#include "importer/readers/team_records.hpp"
#include "importer/readers/value_coders.hpp"

namespace gamesave::worldgen {
namespace {

namespace imp = qv::importer;
using testing::reader_world;

// The expected map is built from the text records the world laid out, while the ids asked for come
// from the clubs' team lists, so the test also proves that the two agree: each id asked for has
// one planted record, and no decoy gets in.
TEST(SectionReaders, TeamRecordsCoverEveryTeamAndRefuseTheDecoys) {
  const auto& rw = reader_world();
  const SpecialCases& sc = rw.world.special;
  std::unordered_set<int64_t> ids;
  // Affiliate entries are left out because they are not the club's own teams; the set folds
  // repeats, which lets the size check below compare it with a map.
  for (const ClubRecord& c : rw.world.clubs)
    for (const Team& t : c.teams)
      if (!t.is_affiliate) ids.insert(t.team_id);

  imp::TeamRecords want;
  std::vector<uint32_t> planted;
  for (const TeamText& t : rw.world.team_texts) {
    if (t.decoy) continue;
    imp::TeamRecord r;
    r.type = t.type;
    // The short name wins over the full one. When both are empty the name stays unset and the
    // record still counts, so its label has to come from the type.
    if (!t.short_name.empty()) {
      r.name = t.short_name;
    } else if (!t.name.empty()) {
      r.name = t.name;
    }
    want[t.team_id] = r;
    planted.push_back(static_cast<uint32_t>(t.team_id));
  }
  const imp::TeamRecords got = imp::team_records(*rw.save, ids);
  EXPECT_EQ(got.size(), ids.size());
  EXPECT_EQ(got, want);

  // Below the person table the scan finds the planted records and nothing else.
  SaveContext& ctx = rw.save->context();
  SectionHold db = ctx.section(SECTION_GAME_DB);
  std::vector<uint32_t> hits;
  // The scan is stopped at the end offset of the name pools and gets no id list, so it has to turn
  // the decoys down by their own bytes.
  for (const imp::TeamHit& h :
       imp::team_hits(db.bytes(), static_cast<size_t>(ctx.name_pools().end_offset)))
    hits.push_back(h.team_id);
  // Both are vectors, so this checks order and repeats too: a team hit twice or out of place fails
  // even though the map above would hide it.
  EXPECT_EQ(hits, planted);
  EXPECT_EQ(std::count_if(rw.world.team_texts.begin(), rw.world.team_texts.end(),
                          [](const TeamText& t) { return t.decoy; }),
            2);

  // The team must have a text that is not a decoy, since the result of the search is dereferenced
  // directly.
  auto text_of = [&](int64_t team) {
    return *std::find_if(rw.world.team_texts.begin(), rw.world.team_texts.end(),
                         [&](const TeamText& t) { return t.team_id == team && !t.decoy; });
  };
  const struct {
    int64_t team;
    std::optional<std::string> label;
  } cases[] = {
      {sc.long_name_team, text_of(sc.long_name_team).short_name},
      {sc.first_text_only_team, text_of(sc.first_text_only_team).name},  // second text empty
      {sc.unnamed_u21_team, std::string("U21")},                         // by its type
      {sc.unlisted_type_team, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.team);
    // A zero id means the world planted no such case. The asserts stop here, before at() would
    // throw on a missing key.
    ASSERT_NE(c.team, 0);
    ASSERT_TRUE(got.count(c.team));
    EXPECT_EQ(imp::team_label(&got.at(c.team)), c.label);
  }
  // The label comparison above would also pass with a short text, so the length is pinned to 120
  // bytes to keep this a long-name case.
  EXPECT_EQ(text_of(sc.long_name_team).short_name.size(), 120u);
  // The record is found and carries its type, so the missing label above comes from the type
  // having none and not from a failed read.
  EXPECT_EQ(got.at(sc.unlisted_type_team).type, 4);
}

TEST(SectionReaders, PeakAbilityIsTheBodyByteAndRarelyOutsideTheRange) {
  const auto& rw = reader_world();
  const auto peaks = imp::peak_cas(*rw.save);
  ASSERT_EQ(peaks.size(), rw.world.players.size());
  size_t outside = 0;
  std::vector<int64_t> outside_uids;
  for (const WorldPlayer& p : rw.world.players) {
    ASSERT_EQ(peaks.at(imp::ident(p.record.uid)), p.peak_ca);
    const Ability& a = *p.record.ability;
    // A potential that is absent, zero or negative gives no upper bound, so such players are
    // skipped. With current 120 and potential 150, a peak of 155 or 115 counts as outside, and 120
    // or 150 does not.
    if (a.potential.value_or(0) > 0 && (p.peak_ca < *a.current || p.peak_ca > *a.potential)) {
      ++outside;
      outside_uids.push_back(p.record.uid);
    }
  }
  // The loop collects uids in the order of world.players, so the planted ones are sorted by
  // player_at before the two vectors are compared.
  EXPECT_EQ(outside_uids, [&] {
    std::vector<int64_t> planted = rw.world.special.peak_outside_players;
    std::sort(planted.begin(), planted.end(),
              [&](int64_t a, int64_t b) { return rw.player_at.at(a) < rw.player_at.at(b); });
    return planted;
  }());
  EXPECT_GT(outside, 0u);
  // The planted outsiders must stay few against the number of players, or the reader's warning
  // would fire on a sound save.
  EXPECT_EQ(imp::peak_outside_warning(outside, rw.world.players.size()), std::nullopt);
}

TEST(SectionReaders, ClubFacilitiesComeFromTheirTableRows) {
  const auto& rw = reader_world();
  // Offers the reader just the one layout it is handed, with no alternatives to try.
  auto variants = [](const ClubTableLayout& l) { return std::vector<ClubTableLayout>{l}; };
  const auto got = imp::club_facilities(*rw.save, pkg(), variants);
  // A raw 255 means the rating is unset and reads as no value; other numbers pass through
  // unchanged, zero included.
  auto rating = [](int raw) { return raw == 255 ? std::nullopt : std::optional<int>(raw); };
  std::unordered_map<int64_t, imp::ClubFacilities> want;
  bool unset = false;
  for (const ClubRatings& r : rw.world.club_ratings) {
    want[r.club_uid] = imp::ClubFacilities{rating(r.training), rating(r.youth_facilities),
                                           rating(r.youth_coaching), rating(r.youth_recruitment)};
    unset = unset || r.training == 255 || r.youth_facilities == 255;
  }
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [club, ratings] : want) {
    ASSERT_TRUE(got.count(club)) << club;
    EXPECT_EQ(got.at(club), ratings) << club;
  }
  // Guards the test itself: without a row holding 255 the unset branch of rating would go unused.
  EXPECT_TRUE(unset);
  EXPECT_TRUE(got.count(rw.world.special.long_form_ratings_club));
  EXPECT_TRUE(got.count(rw.world.special.next_index_entry_club));
}

TEST(SectionReaders, CurrencyTableIsFoundFromThePound) {
  const auto& rw = reader_world();
  const std::vector<imp::CurrencyRow> rows = imp::currency_table(*rw.save);
  ASSERT_EQ(rows.size(), rw.world.currencies.size());
  ASSERT_GE(rows.size(), 50u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Currency& c = rw.world.currencies[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows[i].id, c.id);
    EXPECT_EQ(rows[i].name, c.name);
    EXPECT_EQ(rows[i].short_name, c.short_name);
    EXPECT_EQ(rows[i].symbol, c.symbol);
    // The reader's rates are rounded to six decimals, so they can differ from the world's by up to
    // half a millionth: 0.0078125 reads as 0.007812, which is 0.0000005 off.
    EXPECT_NEAR(rows[i].rate, c.rate, 1e-6);
  }
  std::map<std::string, const imp::CurrencyRow*> by_name;
  for (const auto& r : rows) by_name[r.name] = &r;
  // The Pound is not the first row, so a reader that starts from it must also work backwards to
  // reach the table's beginning.
  EXPECT_NE(rows.front().name, imp::POUND_NAME);
  EXPECT_EQ(by_name.at("United Kingdom Pound")->rate, 1.0);
  EXPECT_EQ(by_name.at("United Kingdom Pound")->symbol, "\u00A3");
  EXPECT_EQ(by_name.at("Euro")->symbol, "\u20AC");
  EXPECT_EQ(by_name.at("Serbian Dinar")->rate, 0.007812);  // 0.0078125 to even
  EXPECT_EQ(by_name.at("Jordanian Dinar")->rate, 1.1);
  EXPECT_TRUE(std::any_of(rw.world.currencies.begin(), rw.world.currencies.end(),
                          [](const Currency& c) { return c.history > 0; }));
}

TEST(SectionReaders, TacticsOfTheHumansFirstTeamWithEverySlotShape) {
  const auto& rw = reader_world();
  const int64_t club = rw.managed_club();
  const auto got = imp::my_tactics(*rw.save, imp::ident(club));
  size_t first_team = 0;
  bool other_slot = false, other_club = false;
  for (const TacticRecord& t : rw.save->tactics()) {
    // Adds one for each record that is both the human's club and slot 0; the two flags below prove
    // that records the reader must leave out are present as well.
    first_team += t.club_uid == club && t.team_slot == 0;
    other_slot = other_slot || (t.club_uid == club && t.team_slot != 0);
    other_club = other_club || t.club_uid == rw.world.special.rival_tactics_club;
  }
  EXPECT_TRUE(other_slot);
  EXPECT_TRUE(other_club);
  ASSERT_EQ(got.size(), first_team);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].mentality.has_value());
  EXPECT_EQ(got[2].mentality, std::nullopt);

  using Phase = imp::SlotPhase;
  const auto& slots = got[0].slots;
  ASSERT_GE(slots.size(), 6u);
  // The role is taken from the result itself, so this line checks just the position and the absent
  // side.
  EXPECT_EQ(slots[0].ip, (Phase{"gk", std::nullopt, slots[0].ip.role}));
  EXPECT_EQ(slots[1].ip.position, "dc");
  EXPECT_EQ(slots[1].ip.side, "L");                // both side bits
  EXPECT_EQ(slots[2].oop.position, std::nullopt);  // two position bits
  EXPECT_EQ(slots[3].ip.role, std::nullopt);       // two role bits
  EXPECT_EQ(slots[3].oop.role, 6);
  EXPECT_EQ(slots[4].ip.role, 7);   // no settings: the role bits' high half
  EXPECT_EQ(slots[4].oop.role, 7);  // a flag bit cleared
  EXPECT_EQ(slots[5].ip.role, 40);  // trail bit, flag cleared
  EXPECT_EQ(slots[5].oop.role, 63);
  size_t with_role = 0, total = 0;
  for (const auto& t : got)
    for (const auto& s : t.slots) {
      with_role += s.ip.role.has_value();
      ++total;
    }
  // Integer form of "more than 80 percent". With 33 slots, 27 roles pass (270 > 264) and 26 do not
  // (260).
  EXPECT_GT(with_role * 10, total * 8);  // ordinary slots name one role
}

// A year up to 1900 means no date was set. The day counts from 1 within the year, hence the minus
// one: day 1 is 1 January and day 32 is 1 February.
std::optional<std::string> shortlist_iso(const ShortlistDay& d) {
  if (d.year <= 1900) return std::nullopt;
  return qv::Date{d.year, 1, 1}.plus_days(d.day - 1).iso();
}

TEST(SectionReaders, ShortlistsOfEveryTailKindAndOnlyTheirAnchors) {
  namespace build = qv::testing::scout_man;
  const auto& rw = reader_world();
  const ScoutManager& s = rw.world.scouting;
  // Wraps the walk in the module form fm_shortlists takes, so the rows come from the same walk_all
  // that is checked directly further down.
  const imp::shortlist_decode::Module decoder{[](ByteView b) {
    using namespace qv::importer::shortlist_decode;
    return importer_walk(walk_all(b));
  }};
  const imp::Shortlists got = imp::fm_shortlists(*rw.save, decoder);
  ASSERT_EQ(got.warning, std::nullopt);
  std::vector<imp::ShortlistRow> want;
  std::set<int> types;
  bool no_date = false;
  for (const Shortlist& l : s.lists) {
    types.insert(l.type);
    // Lists of another type give no rows. Their type is noted before the skip so that the check
    // below can prove they were there to be left out.
    if (l.type != 0) continue;
    for (const ShortlistEntry& e : l.entries) {
      want.push_back(
          {l.name, imp::ident(e.player_uid), shortlist_iso(e.added), shortlist_iso(e.expires)});
      no_date = no_date || !shortlist_iso(e.added) || !shortlist_iso(e.expires);
    }
  }
  // Row order matters: list by list, and entry by entry within each.
  EXPECT_EQ(got.rows, want);
  EXPECT_FALSE(want.empty());
  EXPECT_TRUE(no_date);
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 5}));

  // Every anchor the walk takes is a list written; the walk reads them all.
  SectionHold section = rw.save->context().section(SECTION_SCOUT_MAN);
  const std::vector<uint8_t> bytes(section.bytes().begin(), section.bytes().end());
  EXPECT_EQ(build::anchors(bytes, s.human).size(), s.lists.size());
  const auto scan = imp::shortlist_decode::walk_all(section.bytes());
  ASSERT_EQ(scan.lists.size(), s.lists.size());
  for (size_t i = 0; i < s.lists.size(); ++i) {
    EXPECT_EQ(scan.lists[i].header.name, s.lists[i].name);
    // The walk fills rest for a list with tail c and for no other kind.
    EXPECT_EQ(scan.lists[i].rest.has_value(), s.lists[i].tail == ShortlistTail::c);
  }
  EXPECT_TRUE(s.lists.back().tail == ShortlistTail::c);

  // Another layout number: skipped with the warning.
  for (uint16_t layout : {uint16_t{30}, uint16_t{32}}) {
    // A copy, because reader_world is shared between the tests and open_changed takes its world by
    // move.
    World changed = rw.world;
    changed.scouting.layout = layout;
    auto other = testing::open_changed(std::move(changed));
    const imp::Shortlists skipped = imp::fm_shortlists(*other, decoder);
    EXPECT_EQ(skipped.warning, std::string(imp::SHORTLIST_LAYOUT_SKIPPED));
    EXPECT_TRUE(skipped.rows.empty());
  }
}

}  // namespace
}  // namespace gamesave::worldgen
