// Opens arbitrary bytes as a save and decodes every collection and raw index;
// any failure must be one of the package's error kinds, never a crash, a leak
// or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "gamesave/package.hpp"

namespace {

// Keeps a reader that throws from ending the whole run, so the later groups still see the same
// save. Only std::exception is caught: anything else thrown passes through here and through the
// handler in LLVMFuzzerTestOneInput.
template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

// Runs the public collections first, then the raw indexes and decoders beneath them. Each group
// has its own guarded call, so a save that breaks one collection can still reach the others.
// Results are thrown away, as only the way a call ends matters.
void exercise(gamesave::Save& save) {
  using namespace gamesave;
  const Package& p = pkg();
  SaveContext& ctx = save.context();
  // The loop visits every element, so work that is done only while iterating is run too.
  guarded([&] {
    for (const auto& r : save.players()) (void)r;
  });
  guarded([&] {
    for (const auto& r : save.players_to_contract()) (void)r;
  });
  guarded([&] { (void)save.clubs(); });
  guarded([&] { (void)save.staff(); });
  guarded([&] { (void)save.competitions(); });
  guarded([&] { (void)save.nations(); });
  guarded([&] { (void)save.league_tables(); });
  guarded([&] { (void)save.fixtures(); });
  guarded([&] {
    for (const auto& r : save.player_season_stats()) (void)r;
  });
  guarded([&] {
    for (const auto& r : save.player_season_history()) (void)r;
  });
  guarded([&] { (void)save.injuries(); });
  guarded([&] { (void)save.tactics(); });
  guarded([&] { (void)save.managed_clubs(); });
  guarded([&] { (void)save.facilities(); });
  guarded([&] { (void)save.finances(); });
  guarded([&] {
    const PlayerRecords& recs = ctx.player_records();
    SectionHold db = ctx.section(GAME_DB_SECTION);
    ContractDecoder contracts = p.contracts->build_contract_decoder(
        ContractLayout{}, &ctx.club_index(), save.info().game_date, "save");
    PersonBlockDecoder persons = p.persons->build_person_block_decoder(
        PersonBlockLayout{}, &ctx.name_pools(), &ctx.club_index(), save.info().game_date, "save");
    persons.require_unique_candidate = false;
    for (size_t i = 0; i < recs.size(); ++i) {
      // A record ends where the next one starts, and the last ends with the section. With offsets
      // 100 and 250 in a section of 400 bytes, the stops are 250 and 400. A throw inside the loop
      // leaves the remaining records unvisited.
      const bool last = i + 1 == recs.size();
      const int64_t stop = last ? static_cast<int64_t>(db.size()) : recs.record_offsets[i + 1];
      (void)p.player_scan->closing_person_header(db, recs.pindexes[i],
                                                 recs.record_offsets[i] + recs.layout.decode_extent,
                                                 stop, recs.uids[i], std::nullopt);
      (void)contracts.find_chain_records(db, recs.record_offsets[i], stop, last, recs.pindexes[i]);
      (void)persons.decode(db, recs.record_offsets[i] + recs.layout.decode_extent,
                           recs.record_ends[i]);
    }
  });
  guarded([&] {
    SectionHold humans = ctx.section("humans");
    SectionHold db = ctx.section(GAME_DB_SECTION);
    const StaffLayouts layouts =
        p.staff->find_staff_layouts(save.info().section_schemas, save.info().build);
    // Each step needs the result of the one before: the selector from the humans section finds the
    // header in the game database, and the header gives the values. A missing result ends the
    // chain quietly.
    if (auto selector = p.managed->first_human_selector(humans, layouts.humans, "save"))
      if (auto header = p.staff->locate_human_header(db, *selector, layouts.staff))
        (void)p.staff->header_values(db, *header, p.staff->header_reader(layouts.staff),
                                     layouts.staff);
  });
  guarded([&] {
    const auto& spans = ctx.own_club_record_spans();
    SectionHold db = ctx.section(GAME_DB_SECTION);
    const FinanceLayouts layouts = p.finances->find_finance_layouts(nullptr, save.info().build);
    for (const auto& span : spans) {
      (void)p.finances->read_current_balance(db, span, layouts);
      // The sponsor data is looked for right after the finance rows: a chain at offset 1000 with 3
      // rows of 20 bytes would put it at 1060, bounded by the end of the club's record.
      if (auto chain = p.finances->locate_finance_chain(db, span, layouts.chains))
        (void)p.finances->inspect_sponsor_chain(
            db, chain->offset + chain->rows * layouts.chains.row_bytes, span.record_end,
            layouts.sponsors);
    }
    // front() needs at least one element, and a save may yield no spans.
    if (!spans.empty())
      (void)p.club_table->walk_club_table(db, spans.front().record_start - 5,
                                          p.club_table->CLUB_TABLE);
  });
  guarded([&] {
    auto cached = ctx.cached<int>("fuzz", [] { return 1; });
    (void)cached;
    ctx.drop_cached("fuzz");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both modes meet the same bytes, each with a freshly opened save, so nothing cached in the
  // first pass reaches the second.
  for (bool strict : {true, false}) {
    gamesave::OpenOptions options;
    options.strict = strict;
    options.max_section_bytes = 4u << 20;  // inputs are small; larger claims are refused
    try {
      // open_bytes gets a copy of the input, because libFuzzer does not allow its buffer to be
      // changed. If opening throws, exercise is skipped and the loop goes on to the next mode.
      auto save = gamesave::pkg().save->open_bytes(std::vector<uint8_t>(data, data + size),
                                                   "fuzz.fm", options);
      exercise(*save);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
