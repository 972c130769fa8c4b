/*
 * Exercises the rescue at two levels. Tiny generated saves run through the process-wide package's
 * own reader, while a scripted Rig runs the same entry point over a copied package whose locator,
 * reader and header lookups replay what a test lists. A Rig's own read fails the unowned gate by
 * default, so error() drives the second read, and the test then looks at the message, the
 * statistics handed to the check and last_forgiven(). Those ids are process-wide, so several
 * expectations depend on reads made earlier in the same test.
 */
#include "importer/modules/staff_rescue/staff_rescue.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/package.hpp"
#include "gamesave/person_table.hpp"
#include "gamesave/test/test_saves.hpp"
#include "gamesave/writer.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::staff_rescue {
namespace {

using gamesave::CheckResult;
using gamesave::Gate;
using gamesave::ReaderCheckError;
using LocatorFn = std::optional<int64_t> (*)(gamesave::ByteView, int64_t, int64_t,
                                             const gamesave::StaffLayout&);

ReaderCheckError gate_error(std::vector<Gate> gates) {
  return ReaderCheckError("checks failed", {CheckResult{"staff", std::move(gates)}});
}
// The flags are applied, then passed: true and false is a failure, true and true a pass, and false
// and false a gate that did not apply.
const Gate UNOWNED_FAILED{std::string(UNOWNED_GATE), true, false};

std::unique_ptr<gamesave::Save> tiny(int extra_humans) {
  gamesave::testing::TinyOptions options;
  options.extra_humans = extra_humans;
  return gamesave::pkg().save->open_bytes(gamesave::testing::tiny_save_bytes(options), "tiny.fm",
                                          {});
}

TEST(StaffRescueTest, ForgivesTheHumansAfterTheFirst) {
  // target gives null unless the slot holds a plain function pointer of exactly this signature.
  // That makes the locator's identity comparable before and after a rescue.
  const LocatorFn* own = gamesave::pkg().staff->locate_contracted_header.target<LocatorFn>();
  ASSERT_NE(own, nullptr);
  // Copies the pointer itself, since `own` points into the slot that the rescue overwrites.
  const LocatorFn own_locator = *own;

  struct Case {
    int extra_humans;
    size_t rows;
    std::vector<int64_t> forgiven;  // the later humans' person ids
  };
  // One row is no human manager, so one extra human gives 3 rows with 2 humans and forgives person
  // 5; two give 4 rows with 3 humans and forgive 5 and 6.
  for (const Case& c : {Case{1, 3, {5}}, Case{2, 4, {5, 6}}}) {
    const auto save = tiny(c.extra_humans);
    // Proves that the save's own read fails, so the table below can only come from the second
    // read.
    EXPECT_THROW(save->staff(), ReaderCheckError);
    const gamesave::StaffTable table = staff_table(gamesave::pkg(), *save);
    EXPECT_EQ(table.size(), c.rows);
    size_t humans = 0;
    for (const gamesave::Staff& s : table) humans += s.is_human_manager ? 1 : 0;
    EXPECT_EQ(humans, c.rows - 1);
    EXPECT_EQ(last_forgiven(), c.forgiven);
    // Fetched afresh, because the earlier target went away when the slot was reassigned.
    const LocatorFn* back = gamesave::pkg().staff->locate_contracted_header.target<LocatorFn>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, own_locator);
  }

  // A save whose own read passes is answered by that read alone.
  const auto one_human = tiny(0);
  EXPECT_EQ(staff_table(gamesave::pkg(), *one_human).rows, one_human->staff().rows);
  // Still the ids of the two-extra-humans case: no second read ran for this save.
  EXPECT_EQ(last_forgiven(), (std::vector<int64_t>{5, 6}));
}

TEST(StaffRescueTest, OnlyTheUnownedGateAloneIsRescued) {
  const Gate other_failed{"staff_blocks_decoded", true, false};
  const Gate unowned_passed{std::string(UNOWNED_GATE), true, true};
  const Gate unowned_unapplied{std::string(UNOWNED_GATE), false, false};
  struct Case {
    const char* what;
    ReaderCheckError error;
    bool rescued;
  };
  // The first case also carries a passed gate of the same name, which must not count as a second
  // failure. An error without any check results has no failed gates and is not rescued either.
  const std::vector<Case> cases = {
      {"the gate alone", gate_error({UNOWNED_FAILED, unowned_passed}), true},
      {"with another gate", gate_error({UNOWNED_FAILED, other_failed}), false},
      {"another gate", gate_error({other_failed}), false},
      {"none failed", gate_error({unowned_passed}), false},
      {"not applied", gate_error({unowned_unapplied}), false},
      {"no checks", ReaderCheckError("staff read failed"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(only_unowned_failed(c.error), c.rescued) << c.what;

  // A second check's gate counts too, in order.
  const ReaderCheckError two_checks(
      "x", {CheckResult{"staff", {unowned_passed}}, CheckResult{"staff_lists", {UNOWNED_FAILED}}});
  EXPECT_TRUE(only_unowned_failed(two_checks));
}

// A save whose own staff read raises what a test chooses, over a package
// whose staff reader replays scripted locator calls.
struct Rig {
  class Save : public qv::testing::FakeSave {
   public:
    std::function<gamesave::StaffTable()> own_read;
    gamesave::StaffTable staff() override { return own_read(); }
  };

  // One locator call of the scripted staff read: its arguments and whether
  // the package's locator finds a header.
  struct Call {
    int64_t person_id;
    int64_t tag_offset;
    bool found = false;
  };

  Save save;
  // Copies, so that the scripted functions stay out of the process-wide package. The constructor
  // points `package` at them, and a test may still replace a function afterwards.
  gamesave::StaffModule staff = *gamesave::pkg().staff;
  gamesave::ManagedModule managed = *gamesave::pkg().managed;
  gamesave::ChecksModule checks = *gamesave::pkg().checks;
  gamesave::Package package = gamesave::pkg();

  std::vector<Call> calls;
  // Set independently of `calls`, so a test can stage a disagreement between the recorded misses
  // and the package's count.
  int64_t counted = 0;  // the package's unowned count
  std::optional<std::string> read_error;
  bool read_ran = false;
  // The context's walk of the person table, and the table the read was given.
  std::shared_ptr<const std::vector<gamesave::PersonEntry>> persons;
  const std::vector<gamesave::PersonEntry>* given = nullptr;
  std::optional<gamesave::HumanInfo> first;
  std::map<uint32_t, int64_t> human_headers;  // selector -> header offset
  std::vector<int64_t> playing_contracts;     // tag offsets of non-staff kinds
  // Empty until check_staff runs; it then holds the statistics after the forgiven records were
  // subtracted.
  std::optional<gamesave::StaffStats> checked;

  Rig() {
    save.ctx.info_value = qv::testing::fake_info();
    save.ctx.pools.emplace();
    // The scripted functions do not look into these bytes; offsets such as 40 are merely compared
    // with one another.
    save.ctx.set_section("game_db", std::vector<uint8_t>(64, 0));
    // Names selector 5 alone, so by default person 5, whose selector is 6, is not forgiven.
    humans({5});
    persons =
        save.ctx.cached<std::vector<gamesave::PersonEntry>>(gamesave::PERSON_TABLE_CACHE_KEY, [] {
          return std::vector<gamesave::PersonEntry>{{5, 60, 0, 1}};
        });
    save.own_read = []() -> gamesave::StaffTable { throw gate_error({UNOWNED_FAILED}); };
    // The rescue tests only whether a header was found, so the value returned for a scripted hit
    // does not affect it.
    staff.locate_contracted_header = [this](
                                         gamesave::ByteView, int64_t person_id, int64_t tag_offset,
                                         const gamesave::StaffLayout&) -> std::optional<int64_t> {
      for (const Call& c : calls)
        if (c.person_id == person_id && c.tag_offset == tag_offset && c.found)
          return tag_offset - 24;
      return std::nullopt;
    };
    staff.read_staff = [this](gamesave::ByteView db, gamesave::ByteView, const gamesave::ClubIndex&,
                              const std::vector<gamesave::PersonEntry>& table,
                              const gamesave::NamePools&, std::optional<Date>,
                              const gamesave::StaffLayouts& layouts, std::string_view) {
      read_ran = true;
      given = &table;
      // Goes through the package's slot on each call, because that is where the rescue has put its
      // recorder. Calling the Rig's lambda directly would record no misses.
      for (const Call& c : calls)
        package.staff->locate_contracted_header(db, c.person_id, c.tag_offset, layouts.staff);
      // Raised after the calls were replayed, while the replacement locator is still installed.
      if (read_error) throw gamesave::CorruptSaveError(*read_error);
      gamesave::StaffRead read;
      read.rows.resize(2);
      read.stats.tailed_contracts = static_cast<int64_t>(calls.size());
      read.stats.unowned_tailed_hits = counted;
      return read;
    };
    staff.contract_header_with_kind =
        [this](gamesave::ByteView, int64_t, int64_t tag_offset, const gamesave::StaffLayout&,
               const std::vector<int64_t>&) -> std::optional<int64_t> {
      for (int64_t t : playing_contracts)
        if (t == tag_offset) return tag_offset;
      return std::nullopt;
    };
    staff.locate_human_header = [this](gamesave::ByteView, uint32_t selector,
                                       const gamesave::StaffLayout&) -> std::optional<int64_t> {
      const auto it = human_headers.find(selector);
      if (it == human_headers.end()) return std::nullopt;
      return it->second;
    };
    managed.first_human = [this](gamesave::ByteView, const gamesave::HumansLayout&,
                                 std::string_view) { return first; };
    // Copied before the slot is overwritten; the wrapper would otherwise call itself.
    const auto real_check = checks.check_staff;
    checks.check_staff = [this, real_check](const gamesave::StaffStats& stats,
                                            const gamesave::GateBounds& bounds, int64_t length) {
      checked = stats;
      return real_check(stats, bounds, length);
    };
    package.staff = &staff;
    package.managed = &managed;
    package.checks = &checks;
  }
  // The lambdas capture `this` and `package` points at this object's own modules, so a copy would
  // go on acting on the original.
  Rig(const Rig&) = delete;

  // The humans section: its count, then 16-byte entries led by the selectors.
  void humans(const std::vector<uint32_t>& selectors) {
    // Selectors 9 and 6 give 4 + 2 * 16 = 36 bytes. The rescue's search covers the count as well,
    // so a selector equal to the number of entries would be found without being listed.
    gamesave::testing::Bytes b;
    b.u32(static_cast<uint32_t>(selectors.size()));
    for (uint32_t s : selectors) {
      b.u32(s);
      b.zeros(12);
    }
    save.ctx.set_section("humans", b.b);
  }

  // Drops the table and returns the message, so success and failure can both be compared as text.
  std::string error() {
    try {
      staff_table(package, save);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST(StaffRescueTest, OtherErrorsOfTheOwnReadPassUnchanged) {
  const std::vector<std::pair<const char*, std::function<gamesave::StaffTable()>>> own = {
      {"another gate",
       []() -> gamesave::StaffTable {
         throw gate_error({{"staff_history_years", true, false}});
       }},
      {"no checks", []() -> gamesave::StaffTable { throw ReaderCheckError("no staff"); }},
      {"another kind", []() -> gamesave::StaffTable { throw gamesave::CorruptSaveError("bad"); }},
  };
  for (const auto& [what, read] : own) {
    Rig rig;
    rig.save.own_read = read;
    try {
      // Run once directly to learn the expected error, then again through staff_table.
      read();
    } catch (const std::exception& expected) {
      try {
        staff_table(rig.package, rig.save);
        ADD_FAILURE() << what;
      } catch (const std::exception& got) {
        EXPECT_EQ(std::string(got.what()), expected.what()) << what;
        // typeid on a reference gives the dynamic type, so an error that was sliced or wrapped on
        // the way would show here.
        EXPECT_EQ(typeid(got), typeid(expected)) << what;
      }
    }
    EXPECT_FALSE(rig.read_ran) << what;
  }
}

TEST(StaffRescueTest, TheSecondReadFailsLoudly) {
  // No in-game date: nothing is read and the locator is never replaced.
  Rig undated;
  undated.save.ctx.info_value.game_date.reset();
  EXPECT_EQ(undated.error(),
            "fake.fm: the in-game date is unreadable, so no staff contract can be dated");
  EXPECT_FALSE(undated.read_ran);

  // The read raises: the previous locator is back before the error leaves.
  Rig raising;
  raising.read_error = "staff contract past the end";
  raising.calls = {{3, 40}};
  // The scripted locator and the recorder are different lambda types, so their type names tell
  // which one is in the slot.
  const auto own = raising.staff.locate_contracted_header.target_type().name();
  EXPECT_EQ(raising.error(), "staff contract past the end");
  EXPECT_STREQ(raising.staff.locate_contracted_header.target_type().name(), own);

  // A miss recorded twice where the package counted it once.
  Rig twice;
  // Both calls are misses, so 2 are recorded against a count of 1.
  twice.calls = {{5, 40}, {5, 40}};
  twice.counted = 1;
  EXPECT_EQ(twice.error(),
            "fake.fm: staff rescue saw 2 unowned contract records, gamesave counted 1");

  // The corrected count still fails its gate.
  Rig still;
  // Selectors 6 and 7 are not in the humans section, so nothing is forgiven and the check receives
  // the full 2.
  still.calls = {{5, 40}, {6, 44}};
  still.counted = 2;
  EXPECT_EQ(still.error(), "checks failed: staff_unowned_tailed_contracts");
  EXPECT_EQ(still.checked->unowned_tailed_hits, 2);
}

// The second read walks no person table of its own: it is handed the walk
// cached on the context.
TEST(StaffRescueTest, TheSecondReadTakesTheContextsPersonTable) {
  Rig rig;
  // A found header leaves no miss, which matches the default count of 0.
  rig.calls = {{5, 40, true}};
  EXPECT_EQ(rig.error(), "no error");
  ASSERT_TRUE(rig.read_ran);
  // Compares addresses: an equal but separately walked table would fail.
  EXPECT_EQ(rig.given, rig.persons.get());
}

TEST(StaffRescueTest, CountsOnlyContractsOfStaffKinds) {
  // Found headers are no misses; a playing contract is no staff contract,
  // unless the layout names no such kinds.
  Rig rig;
  // Offset 40 has a header and 48 is a playing contract, which leaves the miss at 44 to match the
  // count of 1.
  rig.calls = {{5, 40, true}, {6, 44}, {7, 48}};
  rig.playing_contracts = {48};
  rig.counted = 1;
  EXPECT_EQ(rig.error(), "no error");
  EXPECT_EQ(rig.checked->unowned_tailed_hits, 1);

  Rig all_kinds;
  all_kinds.calls = rig.calls;
  all_kinds.playing_contracts = {48};
  // With no kinds named, the contract at 48 is not looked up by kind and stays a miss, so 44 and
  // 48 make 2.
  all_kinds.staff.find_staff_layouts = [](const gamesave::SectionSchemas&, std::string_view) {
    gamesave::StaffLayouts layouts;
    layouts.staff.non_staff_contract_kinds.clear();
    return layouts;
  };
  all_kinds.counted = 1;
  EXPECT_EQ(all_kinds.error(),
            "fake.fm: staff rescue saw 2 unowned contract records, gamesave counted 1");
}

TEST(StaffRescueTest, ForgivesOnlyLaterHumansHeadedBeforeTheirContracts) {
  struct Case {
    const char* what;
    std::vector<Rig::Call> calls;
    std::optional<gamesave::HumanInfo> first;
    std::vector<uint32_t> selectors;  // in the humans section
    std::map<uint32_t, int64_t> headers;
    int64_t forgiven;
    std::vector<int64_t> ids;  // last_forgiven after the read, when it passed
  };
  // Two humans, the first with selector 9, so at most one person can be forgiven.
  const gamesave::HumanInfo two{2, 9};
  // In the first case person 5 has selector 6, which is listed, and its header at 30 precedes both
  // 40 and 48: two records, one person. Person 8 has selector 9, the first human, and is passed
  // over. Three matching people exceed the limit of 3 - 1 = 2, so nothing is subtracted; in the
  // last case person 8 is again the first human, which leaves two.
  const std::vector<Case> cases = {
      {"two records of one person", {{5, 40}, {5, 48}}, two, {9, 6}, {{6, 30}}, 2, {5}},
      {"the first human", {{8, 40}}, two, {9}, {{9, 30}}, 0, {}},
      {"header at the contract", {{5, 40}}, two, {9, 6}, {{6, 40}}, 0, {}},
      {"header after the contract", {{5, 40}}, two, {9, 6}, {{6, 41}}, 0, {}},
      {"selector not in humans", {{5, 40}}, two, {9, 7}, {{6, 30}}, 0, {}},
      {"no human header", {{5, 40}}, two, {9, 6}, {}, 0, {}},
      {"one human", {{5, 40}}, gamesave::HumanInfo{1, 9}, {9, 6}, {{6, 30}}, 0, {5}},
      {"no human found", {{5, 40}}, std::nullopt, {9, 6}, {{6, 30}}, 0, {5}},
      {"three humans, three people",
       {{5, 40}, {6, 44}, {7, 48}},
       gamesave::HumanInfo{3, 9},
       {9, 6, 7, 8},
       {{6, 1}, {7, 2}, {8, 3}},
       0,
       {5, 6, 7}},
      {"three humans, two people",
       {{5, 40}, {6, 44}, {8, 48}},
       gamesave::HumanInfo{3, 9},
       {9, 6, 7},
       {{6, 1}, {7, 2}, {9, 3}},
       2,
       {5, 6}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.calls = c.calls;
    // Every scripted call here is a miss, so the count equals the number of calls.
    rig.counted = static_cast<int64_t>(c.calls.size());
    rig.first = c.first;
    rig.humans(c.selectors);
    rig.human_headers = c.headers;
    // Replaced by a check without gates, so cases that forgive nothing also get through and their
    // statistics can be compared.
    rig.checks.check_staff = [&rig](const gamesave::StaffStats& stats, const gamesave::GateBounds&,
                                    int64_t) {
      rig.checked = stats;
      return CheckResult{"staff", {}};
    };
    EXPECT_EQ(rig.error(), "no error") << c.what;
    ASSERT_TRUE(rig.checked) << c.what;
    EXPECT_EQ(rig.checked->unowned_tailed_hits, rig.counted - c.forgiven) << c.what;
    EXPECT_EQ(last_forgiven(), c.ids) << c.what;
  }

  // A read that fails its checks leaves the last ids in place.
  Rig failing;
  // Only person 5 has a listed selector and a header, so 3 - 1 = 2 records remain and the gate
  // fails. Storing the ids before the checks would leave 5 alone instead of 5 and 6.
  failing.calls = {{5, 40}, {6, 44}, {7, 48}};
  failing.counted = 3;
  failing.first = gamesave::HumanInfo{3, 9};
  failing.humans({9, 6});
  failing.human_headers = {{6, 1}};
  EXPECT_EQ(failing.error(), "checks failed: staff_unowned_tailed_contracts");
  EXPECT_EQ(last_forgiven(), (std::vector<int64_t>{5, 6}));
}

}  // namespace
}  // namespace qv::importer::staff_rescue
