// Raw layouts with their bytes built by hand, so a constant shared by the
// writer of the test saves and the reader cannot be wrong on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "gamesave/package.hpp"
#include "gamesave/src/base.hpp"
#include "gamesave/test/test_saves.hpp"

namespace gamesave {
namespace {

using testing::Bytes;

// Pins the byte layouts the readers depend on: packed dates, bounded reads, the person, club,
// stadium and tactics tables, and the finance and sponsor chains. The first tests feed hand-built
// bytes to single functions; the later ones open a small synthetic save, take sections and record
// offsets from its context and call the package's lower-level readers on them, often next to the
// public read of the same data. Options on the synthetic save switch on one irregularity at a
// time, to show which check or reader notices it. Records and spans are borrowed from the context,
// so the save has to stay open while they are used.
std::unique_ptr<Save> open_tiny(const testing::TinyOptions& o = {}) {
  return pkg().save->open_bytes(testing::tiny_save_bytes(o), "a.fm", OpenOptions{});
}

// A person is a year older on the birthday itself, not the day after.
TEST(GamesavePersonAge, GrowsOnTheBirthday) {
  using qv::Date;
  struct Case {
    Date birth, on;
    std::optional<int> age;
  };
  // The age is the difference in years, less one while the birthday is still ahead: 2000-12-31 on
  // 2027-01-01 gives 27 - 1 = 26. A 29 February birthday counts from 1 March in a common year.
  const std::vector<Case> cases = {
      {{2000, 9, 14}, {2026, 9, 13}, 25},
      {{2000, 9, 14}, {2026, 9, 14}, 26},
      {{2000, 9, 14}, {2026, 9, 15}, 26},
      {{2000, 12, 31}, {2027, 1, 1}, 26},
      {{2004, 2, 29}, {2026, 2, 28}, 21},  // no 29 February that year
      {{2004, 2, 29}, {2026, 3, 1}, 22},
      {{2004, 2, 29}, {2028, 2, 29}, 24},
      {{2026, 9, 14}, {2026, 9, 14}, 0},
      {{2026, 9, 15}, {2026, 9, 14}, std::nullopt},  // born after the game date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.birth.iso() + " on " + c.on.iso());
    EXPECT_EQ(detail::age_on(c.birth, c.on), c.age);
  }
  // With either date missing the age is unknown, not zero.
  EXPECT_EQ(detail::age_on(std::nullopt, Date{2026, 9, 14}), std::nullopt);
  EXPECT_EQ(detail::age_on(Date{2000, 1, 1}, std::nullopt), std::nullopt);
}

TEST(GamesavePackedDate, DecodesTheGamesForm) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::optional<qv::Date> date;
  };
  // The word is little-endian: the low 9 bits are the day of the year counted from 1, and the high
  // 16 bits are the year. 6E 01 E8 07 is day 0x16E = 366 of 0x7E8 = 2024. Day 366 is accepted in a
  // common year as well and rolls over to 1 January of the next.
  const std::vector<Case> cases = {
      {{0x01, 0x00, 0x6C, 0x07}, qv::Date{1900, 1, 1}},
      {{0x6E, 0x01, 0xE8, 0x07}, qv::Date{2024, 12, 31}},  // day 366 of 2024
      {{0x6E, 0x01, 0xE9, 0x07}, qv::Date{2026, 1, 1}},    // day 366 of 2025
      {{0x20, 0xFE, 0xEA, 0x07}, qv::Date{2026, 2, 1}},    // bits 9..15 are ignored
      {{0x00, 0x00, 0xEA, 0x07}, std::nullopt},            // day 0
      {{0x6F, 0x01, 0xEA, 0x07}, std::nullopt},            // day 367
      {{0x01, 0x00, 0x6B, 0x07}, std::nullopt},            // 1899
      {{0x01, 0x00, 0x99, 0x08}, std::nullopt},            // 2201
      {{0x00, 0x00, 0x00, 0x00}, std::nullopt},
      {{0x01, 0x00, 0x00, 0x80}, std::nullopt},  // negative
  };
  for (const auto& c : cases) EXPECT_EQ(decode_date(c.bytes, 0), c.date);
  EXPECT_EQ(pack_date(qv::Date{1900, 1, 1}), 0x076C0001u);
  // 1 February is day 32, and the second argument lands just above the nine day bits.
  EXPECT_EQ(pack_date(qv::Date{2026, 2, 1}, 5), 0x07EA0000u | 32u | (5u << 9));
  // The low half is 0x0420 = 2 * 512 + 32, which gives slot 2 above day 32.
  const std::vector<uint8_t> clock = {0x20, 0x04, 0xEA, 0x07};  // day 32, slot 2
  EXPECT_EQ(decode_time_slot(clock, 0), 2);
}

TEST(GamesaveScan, ReadsAreBoundedAndLengthsLimited) {
  const std::vector<uint8_t> b = {0x34, 0x12, 3, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(read_u16(b, 0), 0x1234);
  // Offset 7 is the last place where two bytes still fit in the nine-byte buffer; offset 8 would
  // need a tenth.
  EXPECT_EQ(read_u16(b, 7), ('c' << 8) | 'b');
  EXPECT_THROW(read_u16(b, 8), ReadPastEndError);
  EXPECT_THROW(read_u32(b, 7), std::out_of_range);
  // Adding 4 to this offset wraps round to 2, so a bounds check written as offset + 4 <= size
  // would let it through.
  EXPECT_THROW(read_u32(b, SIZE_MAX - 1), ReadPastEndError);
  // The limit is inclusive: length 3 passes with limit 3 and fails with limit 2. The returned 9 is
  // the offset behind the text, 2 + 4 + 3.
  EXPECT_EQ(read_length_prefixed_string(b, 2, 3), (std::pair<std::string, size_t>{"abc", 9}));
  EXPECT_THROW(read_length_prefixed_string(b, 2, 2), CorruptSaveError);
  const std::vector<uint8_t> short_text = {5, 0, 0, 0, 'a'};
  // The length 5 is within the limit of 10, but one byte of text follows, so the bounds check
  // fails and not the limit.
  EXPECT_THROW(read_length_prefixed_string(short_text, 0, 10), ReadPastEndError);
  ReadPastEndError e("x");
  EXPECT_EQ(e.class_name(), "ReadPastEndError");
}

// The four-byte search against a plain one, over every window of a buffer
// with near misses: hits at both ends of a window, past a sixteen-byte
// stretch, and none where the needle would cross the window's end.
TEST(GamesaveScan, FindBytesGivesTheFirstWholeHitInsideItsWindow) {
  const std::vector<uint8_t> needle = {0x07, 0x00, 0x00, 0x00};
  std::vector<uint8_t> b(70, 0x00);
  for (size_t i = 0; i < b.size(); i += 3) b[i] = 0x07;  // a first byte without its zeros
  // The hit at 66 ends exactly at the buffer's end, 66 + 4 = 70. Each copy also clears the lone
  // 0x07 that the loop above left in its last three bytes.
  for (size_t at : {0, 20, 41, 66}) std::copy(needle.begin(), needle.end(), b.begin() + at);
  const auto plain = [&](size_t from, size_t to) -> std::optional<size_t> {
    // The whole needle has to fit below both the window's end and the buffer's end; the loops
    // below let the window run up to two bytes past the buffer.
    for (size_t i = from; i + 4 <= std::min(to, b.size()); ++i)
      if (std::equal(needle.begin(), needle.end(), b.begin() + i)) return i;
    return std::nullopt;
  };
  for (size_t from = 0; from <= b.size(); ++from)
    for (size_t to = from; to <= b.size() + 2; ++to)
      ASSERT_EQ(find_bytes(b, needle, from, to), plain(from, to)) << from << ".." << to;
  // Other lengths take the general search.
  const std::vector<uint8_t> three = {0x07, 0x00, 0x00};
  // Offset 3 held a 0x07 until the needle copied to 0 overwrote it with a zero, so the first hit
  // from 1 on is at 6.
  EXPECT_EQ(find_bytes(b, three, 1, b.size()), std::optional<size_t>(6));
  // An empty needle is reported as not found, not as a hit at the start of the window.
  EXPECT_EQ(find_bytes(b, {}, 0, b.size()), std::nullopt);
}

// A person table of one 21-byte record, then one whose second uid differs.
TEST(GamesavePersonTable, FrameIsWalkedByItsClosingHeaders) {
  Bytes b;
  b.zeros(10);
  b.u32(1);  // count
  b.u8(0);   // not read
  b.u8(2);   // tag
  b.u64(0x1000);
  b.u32(0);  // ordinal
  b.u32(77);
  b.u32(77);
  auto entries = pkg().player_scan->walk_person_table(b.b, 10);
  ASSERT_EQ(entries.size(), 1u);
  // The count takes 10 to 13 and the unread byte 14, so the record starts at 15. Tag, u64, ordinal
  // and two uids take 1 + 8 + 4 + 4 + 4 = 21 bytes, and it ends at 36.
  EXPECT_EQ(entries[0], (PersonEntry{15, 36, 0x1000, 2}));

  Bytes zero;
  zero.zeros(10);
  zero.u32(0);
  zero.zeros(30);
  // A count of zero is refused although plenty of bytes follow; an empty table is not a valid one
  // here.
  EXPECT_THROW(pkg().player_scan->walk_person_table(zero.b, 10), CorruptSaveError);
  Bytes uneven = b;
  // The last four bytes are the second uid. It must repeat the first, and this equality is what
  // marks the end of a record.
  uneven.put_u32(uneven.size() - 4, 78);
  EXPECT_THROW(pkg().player_scan->walk_person_table(uneven.b, 10), CorruptSaveError);
  // Only four bytes are left at 32: they are read as a count with no records behind it, and that
  // too is reported as corruption.
  EXPECT_THROW(pkg().player_scan->walk_person_table(b.b, 32), CorruptSaveError);
}

TEST(GamesavePersonTable, PlayerRecordsFollowTheIdentityHeaderConvention) {
  auto save = open_tiny();
  const PlayerRecords& recs = save->context().player_records();
  SectionHold db = save->context().section("game_db");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs.uids, (std::vector<int64_t>{testing::PLAYER_A, testing::PLAYER_B}));
  EXPECT_EQ(recs.pindexes, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(recs.layout.decode_extent, 448);
  for (size_t i = 0; i < recs.size(); ++i) {
    // The record offsets point 7 bytes past the tag byte, so the tag is reached by stepping back.
    const auto start = static_cast<size_t>(recs.record_offsets[i]) - 7;
    EXPECT_EQ(db.bytes()[start], 2) << "tag 2 at the record's start";
    // A record does not start with its own uid: the two copies in the eight bytes before its tag
    // close the record ahead of it.
    EXPECT_EQ(read_u32(db, start - 8), recs.uids[i]) << "uid in the previous trailer";
  }
  EXPECT_LT(recs.record_offsets[0], recs.record_offsets[1]);
  EXPECT_EQ(db.bytes()[recs.record_offsets[0] + 118], 151);
  EXPECT_EQ(db.bytes()[recs.record_offsets[1] + 118], 90);
  // Backwards from the first player: 7 bytes to its tag, 21 for one minimal record ahead of it,
  // then 5 for the count and the unread byte. That leading record is also why the player indexes
  // start at 1.
  EXPECT_EQ(save->context().name_pools().end_offset, recs.record_offsets[0] - 7 - 5 - 21);

  // The closing header of the first player: ordinal 1, then the next person's uid.
  auto header = pkg().player_scan->closing_person_header(
      db, 1, recs.record_offsets[0] + 448, recs.record_offsets[1], recs.uids[0], recs.uids[1]);
  ASSERT_TRUE(header);
  EXPECT_EQ(read_u32(db, static_cast<size_t>(header->offset)), 1u);
  EXPECT_EQ(header->trailer_uid, testing::PLAYER_B);
  // The header's offset is that of the ordinal, so the u64 of the frame lies in the eight bytes
  // before it.
  EXPECT_EQ(read_u64(db, static_cast<size_t>(header->offset) - 8), 0u);
}

TEST(GamesavePersonBlocks, SeveralCandidatesNeedTheFirstTaken) {
  testing::TinyOptions o;
  o.duplicate_person = true;
  auto save = open_tiny(o);
  SaveContext& ctx = save->context();
  const PlayerRecords& recs = ctx.player_records();
  SectionHold db = ctx.section("game_db");
  PersonBlockDecoder d = pkg().persons->build_person_block_decoder(
      PersonBlockLayout{}, &ctx.name_pools(), &ctx.club_index(), save->info().game_date, "save");
  // The window starts behind the decoded part of the record. The 20 bytes left off at its end
  // match the closing u64, ordinal and two uids, 8 + 4 + 4 + 4.
  const int64_t ws = recs.record_offsets[0] + 448, we = recs.record_ends[0] - 20;
  // Two candidates fit, and the strict decoder returns nothing rather than pick one.
  EXPECT_FALSE(d.decode(db, ws, we));
  d.require_unique_candidate = false;
  auto first = d.decode(db, ws, we);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "Ana Silva");
  // The number of candidates is still reported after the first is taken, so a caller can tell that
  // the choice was ambiguous.
  EXPECT_EQ(first->candidates, 2);
  EXPECT_EQ(first->nation_id, 7);
  // A floor above the personality values rejects both candidates.
  EXPECT_FALSE(d.decode(db, ws, we, 18));
  // players() gives the ambiguous player no name of its own.
  EXPECT_FALSE(save->players().to_vector()[0].name);
}

TEST(GamesaveStaff, HeadersAndTheHumanSelector) {
  auto save = open_tiny();
  SaveContext& ctx = save->context();
  const Package& p = pkg();
  const StaffLayouts layouts =
      p.staff->find_staff_layouts(save->info().section_schemas, save->info().build);
  SectionHold humans = ctx.section("humans");
  auto selector = p.managed->first_human_selector(humans, layouts.humans, "save");
  ASSERT_TRUE(selector);
  // The stored selector is the person id plus one, which leaves zero free to mean that there is no
  // human, as the all-zero section below shows.
  EXPECT_EQ(*selector, 5u);  // person id 4, plus one
  SectionHold db = ctx.section("game_db");
  // The selector is passed on as stored, still one above the person id.
  auto header = p.staff->locate_human_header(db, *selector, layouts.staff);
  ASSERT_TRUE(header);
  EXPECT_EQ(
      p.staff->header_values(db, *header, p.staff->header_reader(layouts.staff), layouts.staff)[0],
      testing::HUMAN);

  const StaffTable table = save->staff();
  ASSERT_EQ(table.size(), 2u);
  const Staff& coach = table.rows[0];
  EXPECT_EQ(coach.uid, testing::STAFF_A);
  EXPECT_TRUE(coach.has_contract);
  EXPECT_EQ(coach.wage, 4000);
  EXPECT_EQ(coach.job.label->name, "COACH");
  EXPECT_EQ(coach.club_name, "Athletic");
  EXPECT_EQ(coach.ability->current, 120);
  EXPECT_EQ(coach.ability->potential, 140);
  EXPECT_EQ(coach.name, "Lee Silva");
  EXPECT_EQ(coach.contract_end, (qv::Date{2027, 6, 30}));
  const Staff& human = table.rows[1];
  EXPECT_TRUE(human.is_human_manager);
  EXPECT_EQ(human.uid, testing::HUMAN);
  // The name is compared as UTF-8 bytes; C3 B8 is one letter.
  EXPECT_EQ(human.name, "Jon M\xC3\xB8ller");

  const std::vector<uint8_t> none = {0, 0, 0, 0};
  EXPECT_FALSE(p.managed->first_human_selector(none, layouts.humans, "save"));
  EXPECT_FALSE(p.managed->first_human(ByteView{}, layouts.humans, "a.fm"));
}

TEST(GamesaveStaff, SeveralHumansFailTheUnownedContractsGate) {
  testing::TinyOptions o;
  o.extra_humans = 2;
  auto save = open_tiny(o);
  try {
    save->staff();
    // Reached when nothing is thrown; it marks the test as failed and leaves it.
    FAIL() << "expected a check error";
  } catch (const ReaderCheckError& e) {
    // One contract without an owner is normal, since the human manager has one. More humans push
    // the number past what the gate accepts, and no other gate fails with it.
    EXPECT_EQ(e.failed_gates(), std::vector<std::string>{"staff_unowned_tailed_contracts"});
    EXPECT_EQ(e.class_name(), "ReaderCheckError");
  }
}

TEST(GamesaveChainRecords, DecodeInsideThePlayersSpan) {
  auto save = open_tiny();
  SaveContext& ctx = save->context();
  const PlayerRecords& recs = ctx.player_records();
  SectionHold db = ctx.section("game_db");
  ContractDecoder d = pkg().contracts->build_contract_decoder(
      pkg().layouts->find_contract_layout("game_db", nullptr, save->info().build).layout,
      &ctx.club_index(), save->info().game_date, "save");
  // The span runs from the player's record to the next player's, so a hit cannot come from a
  // neighbour. The last argument is the player's index, 1 here and 2 for the second.
  auto found = d.find_chain_records(db, recs.record_offsets[0], recs.record_offsets[1], false, 1);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->positions.size(), 1u);
  const size_t at = static_cast<size_t>(found->positions[0]);
  EXPECT_EQ(db.bytes()[at + 30], 0);  // move type
  EXPECT_EQ(found->entries[0].club_uid, testing::CLUB_A);
  EXPECT_EQ(found->entries[0].start, (qv::Date{2024, 7, 1}));
  EXPECT_TRUE(found->entries[0].has_terms);
  // The second player has no record behind it, so its span runs to the end of the section; no
  // chain is found there.
  EXPECT_FALSE(
      d.find_chain_records(db, recs.record_offsets[1], static_cast<int64_t>(db.size()), true, 2));
}

TEST(GamesaveClubTable, TheLongerFinanceTailNeedsItsLayout) {
  testing::TinyOptions o;
  o.long_finance_tail = true;
  auto save = open_tiny(o);
  SaveContext& ctx = save->context();
  SectionHold db = ctx.section("game_db");
  // The walk starts five bytes before the first club record, not at the record itself.
  const int64_t start = ctx.own_club_record_spans().front().record_start - 5;
  ClubTableLayout base = pkg().club_table->CLUB_TABLE;
  EXPECT_EQ(base.full_finance.back(), (FinanceEntry{67, 0, 0}));
  // A layout that does not fit makes the walk return no rows instead of throwing; clubs() is what
  // turns the mismatch into a check error.
  EXPECT_TRUE(pkg().club_table->walk_club_table(db, start, base).empty());
  EXPECT_THROW(save->clubs(), ReaderCheckError);
  ClubTableLayout longer = base;
  // Five more bytes, 67 to 72, are the whole difference. The change is made on a copy, so the
  // package's own layout stays as it was.
  longer.full_finance.back().lead_bytes = 72;
  auto rows = pkg().club_table->walk_club_table(db, start, longer);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].club_uid, testing::CLUB_B);
  EXPECT_EQ(rows[0].body_start - 12, ctx.own_club_record_spans()[0].record_start);
  // Without the variant the table binds with the base layout.
  auto plain = open_tiny();
  EXPECT_EQ(plain->clubs().size(), 2u);
}

TEST(GamesaveFinances, MonthRowsBalancesAndSponsorLists) {
  testing::TinyOptions o;
  o.bad_sponsor_list = true;
  auto save = open_tiny(o);
  const std::vector<FinanceRow> rows = save->finances();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].month, (qv::Date{2026, 9, 1}));
  EXPECT_EQ(rows[1].month, (qv::Date{2026, 8, 1}));
  // A row without a usable date is kept with an empty month, so a caller must not assume that one
  // is set.
  EXPECT_FALSE(rows[2].month);  // undated
  EXPECT_EQ(rows[3].month, (qv::Date{2026, 7, 1}));
  EXPECT_EQ(rows[3].balance, -50000);

  SaveContext& ctx = save->context();
  SectionHold db = ctx.section("game_db");
  const FinanceLayouts layouts = pkg().finances->find_finance_layouts(nullptr, save->info().build);
  const ClubLedger ledger = pkg().finances->read_club_ledger(
      db, ctx.club_index(), ctx.own_club_record_spans(), save->info().game_date, layouts, true);
  // The list that is turned down shows up in the statistics and does not stop the ledger from
  // being read.
  EXPECT_EQ(ledger.stats.sponsor_lists, 2);
  EXPECT_EQ(ledger.stats.sponsor_lists_rejected, 1);
  const ClubRecordSpan& rovers = ctx.own_club_record_spans()[1];
  auto chain = pkg().finances->locate_finance_chain(db, rovers, layouts.chains);
  ASSERT_TRUE(chain);
  // The second club has one month row, so the first three of the four rows above belong to the
  // first club.
  EXPECT_EQ(chain->rows, 1);
  auto sponsors = pkg().finances->inspect_sponsor_chain(
      db, chain->offset + chain->rows * layouts.chains.row_bytes, rovers.record_end,
      layouts.sponsors);
  ASSERT_TRUE(sponsors);
  // The chain is found but marked invalid, which is a different answer from finding none.
  EXPECT_FALSE(sponsors->valid);
  // The current balance is read separately from the month rows: -40000 here, against -50000 in the
  // club's latest row.
  EXPECT_EQ(pkg().finances->read_current_balance(db, rovers, layouts), -40000);
}

TEST(GamesaveStadium, LongerRowsFailTheClosingMarkerOfTheBaseLayout) {
  testing::TinyOptions o;
  o.long_stadium_rows = true;
  auto save = open_tiny(o);
  EXPECT_THROW(save->facilities(), ReaderCheckError);
  SectionHold db = save->context().section("game_db");
  StadiumLayout longer;
  longer.row_bytes = 184;
  // The row width alone is not enough: the fields behind the added bytes, the closing marker among
  // them, must move by the same 3.
  for (int64_t* f : {&longer.corporate_facilities_offset, &longer.expansion_capacity_offset,
                     &longer.pitch_condition_offset, &longer.row_marker_offset})
    *f += 3;
  const StadiumIndex index = pkg().context->read_stadium_index(db, longer, "a.fm");
  ASSERT_EQ(index.rows.size(), 2u);
  EXPECT_EQ(index.rows[0].corporate_facilities, 4);
  EXPECT_EQ(index.rows[1].corporate_facilities, 255);

  auto plain = open_tiny();
  const auto f = plain->facilities();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].corporate_facilities.label->name, "EXCELLENT");
  EXPECT_FALSE(f[1].corporate_facilities.label);
  // A value without a label keeps its raw number, so 255 reaches the caller instead of being
  // dropped or failing the read.
  EXPECT_EQ(f[1].corporate_facilities.raw, 255);
}

TEST(GamesaveTactics, BlocksDecodeAndGroupedSectionsAreChecked) {
  auto save = open_tiny();
  const auto tactics = save->tactics();
  ASSERT_EQ(tactics.size(), 2u);  // the managed club's blocks
  EXPECT_EQ(tactics[0].name, "Main 4-4-2");
  EXPECT_EQ(tactics[0].club_uid, testing::CLUB_A);
  EXPECT_EQ(tactics[0].team_slot, 0);
  EXPECT_EQ(tactics[1].team_slot, 1);
  EXPECT_EQ(tactics[0].mentality->label->name, "POSITIVE");
  ASSERT_EQ(tactics[0].slots.size(), 1u);
  const TacticSlot& slot = tactics[0].slots[0];
  EXPECT_EQ(slot.in_possession_mask, 1 << 4);
  // The bit lies above 32, so the shifted one has to be 64 bits wide.
  EXPECT_EQ(slot.raw.get("in_possession_role_bits"), int64_t{1} << 37);
  ASSERT_EQ(slot.out_of_possession_settings.size(), 1u);
  EXPECT_EQ(slot.out_of_possession_settings[0].second_bits_high, 2);

  testing::TinyOptions o;
  o.grouped_tactics = true;
  auto grouped = open_tiny(o);
  EXPECT_THROW(grouped->tactics(), ReaderCheckError);
  SectionHold section = grouped->context().section("tactics");
  const auto starts = pkg().tactics->stored_block_starts(section, TacticsLayout{}, "a.fm");
  // Three blocks are stored, while the number at offset 8 is 2; the tactics read refuses the
  // section, but the block starts can still be listed.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0], 20);
  EXPECT_EQ(read_u16(section, 8), 2);
  EXPECT_EQ(section.bytes()[static_cast<size_t>(starts[2]) - 10], 0xA5);
}

TEST(GamesaveSummary, TheOwnReaderMissesAClockBehindNames) {
  testing::TinyOptions o;
  o.summary_with_names = true;
  // Opening succeeds even though the clock is not found: date and slot stay empty, and code that
  // uses them has to cope with that.
  auto save = open_tiny(o);
  EXPECT_FALSE(save->info().game_date);
  EXPECT_FALSE(save->info().time_slot);
}

}  // namespace
}  // namespace gamesave
