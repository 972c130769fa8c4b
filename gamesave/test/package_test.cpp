// The replaceable functions: a function installed in a slot is what the
// package's own callers reach.
#include <gtest/gtest.h>

#include <functional>

#include "gamesave/package.hpp"
#include "gamesave/person_table.hpp"
#include "gamesave/test/test_saves.hpp"

// Checks that the package's functions can be swapped at run time: a test puts its own function in
// a slot of pkg(), drives a save through the public readers and sees from the result that the
// replacement ran. Most replacements wrap the original and step in where it fails, which is how a
// changed save layout gets read without touching the reader. The slots are shared by the whole
// process, so a SlotGuard has to exist before a slot is overwritten and restores it at scope end.
// The last test covers the error types and their gates instead.
extern "C" void* quorvane_module_interface();

namespace gamesave {
namespace {

std::unique_ptr<Save> open_tiny(const testing::TinyOptions& o = {}) {
  return pkg().save->open_bytes(testing::tiny_save_bytes(o), "a.fm", OpenOptions{});
}

// Puts a slot's function back when the test ends.
template <class F>
class SlotGuard {
 public:
  // The original is copied here, so the guard must be built before the slot is assigned; built
  // later, it would save and restore the replacement.
  explicit SlotGuard(std::function<F>& slot) : slot_(slot), saved_(slot) {}
  ~SlotGuard() { slot_ = saved_; }
  // Replacements call a copy of this, not the slot: the slot holds the replacement by then, and
  // calling through it would recurse without end.
  const std::function<F>& previous() const { return saved_; }

 private:
  std::function<F>& slot_;
  std::function<F> saved_;
};

TEST(GamesavePackage, IsTheModulesInterfaceAndCarriesItsVersion) {
  // Both routes lead to one object, so a slot set through pkg() is also changed for code that got
  // the package from the module's entry point.
  EXPECT_EQ(quorvane_module_interface(), &pkg());
  EXPECT_EQ(pkg().version_text, VERSION);
  EXPECT_EQ(pkg().distribution, "gamesave");
  EXPECT_FALSE(VERSION.empty());
}

TEST(GamesaveSlots, PersonDecodeInterceptionReachesThePlayers) {
  testing::TinyOptions o;
  o.duplicate_person = true;
  auto save = open_tiny(o);
  SlotGuard guard(pkg().persons->decode);
  auto kept = guard.previous();
  int calls = 0;
  pkg().persons->decode = [&](PersonBlockDecoder& self, ByteView db, int64_t ws, int64_t we,
                              std::optional<int64_t> floor) {
    ++calls;
    auto got = kept(self, db, ws, we, floor);
    // A hit needs no second try, and a decoder that already accepts several candidates has nothing
    // left to relax.
    if (got || !self.require_unique_candidate) return got;
    self.require_unique_candidate = false;
    got = kept(self, db, ws, we, floor);
    // The decoder belongs to the caller and comes in by reference, so the strict setting must be
    // back before it is used again.
    self.require_unique_candidate = true;
    return got;
  };
  const auto players = save->players().to_vector();
  // One call for each of the two players. The retry goes to the kept function directly and so is
  // not counted.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(players[0].name, "Ana Silva");
}

TEST(GamesaveSlots, StaffReadCallsTheContractedHeaderLocator) {
  auto save = open_tiny();
  SlotGuard guard(pkg().staff->locate_contracted_header);
  auto kept = guard.previous();
  std::vector<std::pair<int64_t, int64_t>> misses;
  pkg().staff->locate_contracted_header = [&](ByteView db, int64_t person, int64_t tag,
                                              const StaffLayout& layout) {
    auto header = kept(db, person, tag, layout);
    // The miss is noted and the empty result still passed on, so the staff read behaves as it
    // would without the wrapper.
    if (!header) misses.emplace_back(person, tag);
    return header;
  };
  save->staff();
  ASSERT_EQ(misses.size(), 1u);  // the human manager's contract
  EXPECT_EQ(misses[0].first, 4);
}

// The person table is walked once per save: the staff read, first or after
// the players, takes the context's walk, the one cached for other readers.
TEST(GamesaveSlots, PlayersAndStaffShareOnePersonTableWalk) {
  SlotGuard guard(pkg().player_scan->walk_person_table);
  auto kept = guard.previous();
  int walks = 0;
  pkg().player_scan->walk_person_table = [&](ByteView db, int64_t offset) {
    ++walks;
    return kept(db, offset);
  };
  for (const bool staff_first : {false, true}) {
    SCOPED_TRACE(staff_first ? "staff first" : "players first");
    // One wrapper serves both passes, so the count restarts for each order and its newly opened
    // save.
    walks = 0;
    auto save = open_tiny();
    size_t players = 0;
    if (!staff_first) players = save->players().to_vector().size();
    const StaffTable staff = save->staff();
    if (staff_first) players = save->players().to_vector().size();
    EXPECT_EQ(players, 2u);
    EXPECT_EQ(staff.rows.size(), 2u);
    EXPECT_EQ(walks, 1);
    EXPECT_TRUE(save->context().is_cached(PERSON_TABLE_CACHE_KEY));
  }
}

TEST(GamesaveSlots, ClubTableBinderAndStadiumReaderAreReachedThroughTheirSlots) {
  testing::TinyOptions o;
  o.long_finance_tail = true;
  o.long_stadium_rows = true;
  auto save = open_tiny(o);
  // Both reads fail with the original functions. The same save is read again below, so a failed
  // attempt must not be remembered.
  EXPECT_THROW(save->clubs(), ReaderCheckError);
  EXPECT_THROW(save->facilities(), ReaderCheckError);

  SlotGuard bind_guard(pkg().clubs->bind_club_table);
  auto bind = bind_guard.previous();
  pkg().clubs->bind_club_table = [&](ByteView db, const std::vector<ClubRecordSpan>& records,
                                     const ClubLayouts& layouts, std::string_view file) {
    try {
      return bind(db, records, layouts, file);
    } catch (const ReaderCheckError&) {
      ClubLayouts longer = layouts;
      // The layout arrives const, so a copy is changed. The last finance entry goes from 67 lead
      // bytes to 72, for a tail five bytes longer.
      longer.table.full_finance.back().lead_bytes = 72;
      return bind(db, records, longer, file);
    }
  };
  SlotGuard stadium_guard(pkg().context->read_stadium_index);
  auto read = stadium_guard.previous();
  pkg().context->read_stadium_index = [&](ByteView db, const StadiumLayout& layout,
                                          std::string_view file) {
    try {
      return read(db, layout, file);
    } catch (const ReaderCheckError&) {
      StadiumLayout grown = layout;
      grown.row_bytes += 3;
      // The fields at these four offsets lie behind the three added bytes and move with them; the
      // other offsets stay as they are.
      for (int64_t* f : {&grown.corporate_facilities_offset, &grown.expansion_capacity_offset,
                         &grown.pitch_condition_offset, &grown.row_marker_offset})
        *f += 3;
      return read(db, grown, file);
    }
  };
  EXPECT_EQ(save->clubs().size(), 2u);
  EXPECT_EQ(save->facilities().size(), 2u);
}

TEST(GamesaveSlots, TacticWalkerReplacementSettlesTheCounts) {
  testing::TinyOptions o;
  o.grouped_tactics = true;
  auto save = open_tiny(o);
  SlotGuard guard(pkg().save->walk_tactic_blocks);
  auto walk = guard.previous();
  pkg().save->walk_tactic_blocks = [&](ByteView s, const std::vector<int64_t>& ids,
                                       const TacticsLayout& l, std::string_view f) {
    TacticWalk w = walk(s, ids, l, f);
    // With grouped tactics the two counts disagree and the check on them fails; setting one to the
    // other lets the read finish.
    w.counts.header_blocks = w.counts.stored_blocks;
    return w;
  };
  EXPECT_EQ(save->tactics().size(), 2u);
}

TEST(GamesaveSlots, SummaryClockReplacementIsReachedWhenASaveOpens) {
  testing::TinyOptions o;
  o.summary_with_names = true;
  // The clock is read while the save opens, so the slot has to be replaced before open_tiny,
  // unlike in the tests above.
  SlotGuard guard(pkg().version->read_summary_clock);
  auto kept = guard.previous();
  pkg().version->read_summary_clock = [&](ByteView summary, const SummaryLayout& layout,
                                          std::string_view version) -> std::optional<Clock> {
    if (auto got = kept(summary, layout, version)) return got;
    // The full walk: strings, names, the manager header and the managers.
    const Package& p = pkg();
    // Each string read returns the text and the offset just behind it, and that offset carries the
    // walk forward.
    size_t off = p.scan->read_length_prefixed_string(summary, 8, 256).second;
    off = p.scan->read_length_prefixed_string(summary, off, 64).second;
    const uint32_t n = p.scan->read_u32(summary, off);
    off += 4;
    for (uint32_t i = 0; i < n; ++i)
      off = p.scan->read_length_prefixed_string(summary, off, 128).second;
    // The manager header is six bytes long, and its last byte is the number of managers.
    const uint8_t managers = read_u8(summary, off + 5);
    off += 6;
    for (uint8_t i = 0; i < managers; ++i) {
      off = p.scan->read_length_prefixed_string(summary, off, 128).second;
      // A manager is two strings followed by four more bytes.
      off = p.scan->read_length_prefixed_string(summary, off, 128).second + 4;
    }
    auto day = p.scan->decode_date(summary, off);
    if (!day) return std::nullopt;
    // The slot sits in the same packed word as the date, so both are decoded from one offset.
    return Clock{*day, p.version->decode_time_slot(summary, off)};
  };
  auto save = open_tiny(o);
  EXPECT_EQ(save->info().game_date, (qv::Date{2026, 9, 14}));
  EXPECT_EQ(save->info().time_slot, 2);
}

TEST(GamesaveErrors, CheckErrorsCarryGatesAndDerivedKindsCountAsThem) {
  struct StricterError : ReaderCheckError {
    using ReaderCheckError::ReaderCheckError;
  };
  try {
    throw StricterError("plain message");
  } catch (const ReaderCheckError& e) {
    EXPECT_STREQ(e.what(), "plain message");
    EXPECT_TRUE(e.checks().empty());
    EXPECT_TRUE(e.failed_gates().empty());
  }
  // A gate counts as failed when its first flag is true and its second false. So "a" is listed,
  // "b" is not because its first flag is off, and "c" is not because it passed.
  ReaderCheckError e(
      "m", {CheckResult{"staff", {{"a", true, false}, {"b", false, false}, {"c", true, true}}}});
  EXPECT_EQ(e.failed_gates(), std::vector<std::string>{"a"});
  EXPECT_EQ(NotAGamesaveError("x").class_name(), "NotAGamesaveError");
  EXPECT_EQ(CorruptSaveError("x").class_name(), "CorruptSaveError");
  EXPECT_EQ(UnsupportedGameError("x").class_name(), "UnsupportedGameError");
  // The same failing gate is tolerated or thrown, depending on the last argument alone.
  EXPECT_NO_THROW(pkg().checks->enforce_checks({CheckResult{"x", {{"g", true, false}}}}, false));
  EXPECT_THROW(pkg().checks->enforce_checks({CheckResult{"x", {{"g", true, false}}}}, true),
               ReaderCheckError);
}

}  // namespace
}  // namespace gamesave
