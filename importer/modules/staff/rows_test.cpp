/*
 * Tests the staff row builder in two ways. The first test runs it with the package's own readers
 * over a small save made in memory, and compares whole rows. The others use a rig that lays out
 * staff records byte by byte, supplies the staff table directly and scripts the person block
 * window and decoder, so each check and each column source can be tried alone. A test fills the
 * rig's bytes, records and decoded persons first and then calls its run, which hands the builder
 * what they hold at that moment.
 */
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gamesave/format.hpp"
#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"
#include "gamesave/writer.hpp"
#include "importer/modules/staff/staff.hpp"
#include "importer/modules/staff_rescue/staff_rescue.hpp"
#include "importer/readers/value_coders.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::staff {
namespace {

using gamesave::PersonEntry;
using gamesave::Staff;

// Positions in a row, which must follow the order in which the builder fills it. CATEGORY is the
// column that holds the club's gender.
constexpr size_t UID = 0, UNIQUE_ID = 1, NAME = 2, NAME_KEY = 3, AGE = 4, BIRTH = 5, NATION_ID = 6,
                 NATION = 7, EMPLOYED = 8, CLUB_UID = 9, CLUB_NAME = 10, CATEGORY = 11,
                 JOB_CODE = 12, JOB = 13, WAGE = 14, CONTRACT_END = 15, CA = 16, PA = 17,
                 ATTRIBUTES = 18, PERSONALITY = 19;

// Wraps the importer's own coders, so the expected rows show the text forms that the import really
// gives.
StaffCoders coders() {
  return {[](std::optional<std::string_view> text) { return name_key(text); },
          [](int64_t value) { return ident(value); }, [](const Date& value) { return iso(value); }};
}

// The defaults pass every check on the block, so a test sets just the value it wants to fail or to
// read back.
struct Block {
  int ca = 100;
  int pa = 120;
  uint8_t marker = STAFF_BLOCK_MARKER;
  uint8_t fill = 50;
};

// Staff persons laid out one after another, each behind the 12 bytes that
// carry its uid (the previous record's closing header), with the person
// table's entries for them.
struct StaffDb {
  gamesave::testing::Bytes out;
  std::vector<PersonEntry> persons;

  // Appends one record and its table entry, and returns the record's start. The header is three
  // 32-bit values, the last two both the uid; the builder reads the middle one, 8 bytes before the
  // start.
  int64_t add(uint32_t uid, Block block = {}, unsigned tag = 1, unsigned items = 0) {
    out.u32(static_cast<uint32_t>(persons.size()));
    out.u32(uid);
    out.u32(uid);
    const int64_t start = static_cast<int64_t>(out.size());
    out.u8(tag);
    out.u8(items);
    // Together with the tag and item count these seven bytes make the nine before the items, and
    // each item adds seven more.
    out.zeros(7 + 7 * items);
    const size_t block_at = out.size();
    out.zeros(STAFF_BLOCK_BYTES);
    // The fill begins after the first 14 bytes, which keeps it off the two abilities; the marker
    // is written later, so the fill cannot overwrite it.
    for (size_t i = 14; i < STAFF_BLOCK_BYTES; ++i) out.b[block_at + i] = block.fill;
    out.b[block_at] = static_cast<uint8_t>(block.ca);
    // Low byte first. For a potential of -5 the same split below gives 0xFB and 0xFF, which reads
    // back as -5 when taken as signed.
    out.b[block_at + 1] = static_cast<uint8_t>(block.ca >> 8);
    out.b[block_at + 2] = static_cast<uint8_t>(block.pa);
    out.b[block_at + 3] = static_cast<uint8_t>(block.pa >> 8);
    out.b[block_at + STAFF_BLOCK_MARKER_OFFSET] = block.marker;
    // Padding between the block and the entry's end. The test that cuts the last block short
    // counts on these 20 bytes.
    out.zeros(20);
    persons.push_back({start, static_cast<int64_t>(out.size()), 0, static_cast<int>(tag)});
    return start;
  }
};

// By default an employed member with a contract at club 70, which the rig labels "Athletic". The
// record's own club name differs from that label, so a row shows which of the two was used.
Staff record(int64_t uid, int ca, bool contract = true, std::optional<int64_t> wage = 1000,
             std::optional<int64_t> club = 70) {
  Staff s;
  s.uid = uid;
  s.ability = gamesave::StaffAbility{ca, 150};
  s.has_contract = contract;
  s.wage = wage;
  s.name = "Ann Kerr";
  s.age = 44;
  s.birth_date = Date{1982, 3, 4};
  s.nation_id = 7;
  s.unique_id = 99;
  s.job = gamesave::Coded{gamesave::Label{"HEAD_COACH", 3}, 3};
  s.club_uid = club;
  s.club_name = "Own Name";
  s.contract_end = Date{2028, 6, 30};
  return s;
}

// Name, age, birth date and nation differ from those of `record`, so a row shows whether it came
// from a staff record or from a decoded person. Nation 8 has no name in the rig.
gamesave::PersonRecord person(std::string name) {
  gamesave::PersonRecord p;
  p.name = std::move(name);
  p.birth_date = Date{1990, 1, 2};
  p.age = 36;
  p.nation_id = 8;
  p.personality = gamesave::Personality{5, 6, 7, 8, 9, 10, 11, 12};
  return p;
}

// The builder over a fake save and a package whose person block window and
// decoder are scripted: the window runs from the 12 bytes before the record
// to its end, and the decoder answers by window start.
struct Rig {
  qv::testing::FakeSave save;
  // Copies of the package's modules: the scripted functions replace the copies' own, and the
  // process-wide package keeps its readers for the other tests.
  gamesave::StaffModule staff_module = *gamesave::pkg().staff;
  gamesave::PersonsModule persons_module = *gamesave::pkg().persons;
  gamesave::Package package = gamesave::pkg();
  StaffDb db;
  std::vector<Staff> records;
  std::map<int64_t, gamesave::PersonRecord> decoded;  // by window start
  // Each window request as header offset, minimum and end, so a test can tell which entries got as
  // far as the person block.
  std::vector<std::tuple<int64_t, std::optional<int64_t>, int64_t>> windows;
  NationNames nations{{7, "Avalon"}};
  ClubLabels labels{{70, "Athletic"}};
  // Club 71 alone is "Female", so a test can see that the club's uid reaches this callback.
  ClubGenderByUid gender = [](int64_t uid) { return uid == 71 ? "Female" : "Male"; };
  StaffCoders value_coders = coders();
  std::vector<double> reports;

  // The lambdas capture this rig and the package points at its members, so a rig must stay where
  // it was built and not be copied.
  Rig() {
    save.ctx.info_value = qv::testing::fake_info();
    save.ctx.pools.emplace();
    // Notes the request and gives the range back as asked, so the window's start is also the key
    // under which the decoder looks up its answer.
    staff_module.person_block_window = [this](gamesave::ByteView, int64_t trailer_at,
                                              std::optional<int64_t> minimum, int64_t end,
                                              const gamesave::StaffLayout&) {
      windows.emplace_back(trailer_at, minimum, end);
      return std::make_pair(trailer_at, end);
    };
    // The decoder is given the rig's package, whose persons module carries the scripted decode set
    // below.
    persons_module.build_person_block_decoder =
        [this](const gamesave::PersonBlockLayout& layout, const gamesave::NamePools* pools,
               const gamesave::ClubIndex* clubs, std::optional<Date> date,
               std::string_view source) {
          return gamesave::PersonBlockDecoder(&package, layout, pools, clubs, date,
                                              std::string(source));
        };
    persons_module.decode =
        [this](gamesave::PersonBlockDecoder&, gamesave::ByteView, int64_t window_start, int64_t,
               std::optional<int64_t>) -> std::optional<gamesave::PersonRecord> {
      const auto it = decoded.find(window_start);
      // A start with no entry stands for a person block that cannot be decoded.
      if (it == decoded.end()) return std::nullopt;
      return it->second;
    };
    package.staff = &staff_module;
    package.persons = &persons_module;
  }

  // The section is set here and not in the constructor, so a test may cut or extend the bytes up
  // to this call. The hold is a local that lasts through the build, which reads the bytes through
  // it.
  json::List run(bool with_progress = false) {
    save.ctx.set_section("game_db", db.out.b);
    const gamesave::SectionHold hold = save.ctx.section("game_db");
    BuildProgress progress;
    if (with_progress)
      progress = [this](double f, const json::Map& extra) {
        // The builder reports a fraction alone, with no extra fields.
        EXPECT_TRUE(extra.empty());
        reports.push_back(f);
      };
    const StaffBuildInput input{save,   hold,   db.persons,   nations,
                                labels, gender, value_coders, progress};
    return build(
        package, [this](gamesave::Save&) { return gamesave::StaffTable{records}; }, input);
  }
};

TEST(StaffRowsBuildTest, BuildsEmployedAndUnattachedRowsOfASave) {
  gamesave::testing::TinyOptions options;
  // With the extra human record the table does not come straight from the plain reader, so this
  // test also covers the rescue module together with the builder.
  options.extra_humans = 1;  // the staff table is read through the rescue
  const auto save =
      gamesave::pkg().save->open_bytes(gamesave::testing::tiny_save_bytes(options), "tiny.fm", {});
  const gamesave::SectionHold db = save->context().section(gamesave::GAME_DB_SECTION);
  const std::vector<PersonEntry> persons =
      gamesave::pkg().player_scan->walk_person_table(db, save->context().name_pools().end_offset);
  const NationNames nations{{7, "Avalon"}};
  const ClubLabels labels{{gamesave::testing::CLUB_B, "Rovers (Women)"}};
  // The lookup knows club 70 as "Male" and calls any other club "Female", so the coach's "Male"
  // shows that the right uid was passed.
  const ClubGenderByUid gender = [](int64_t uid) { return uid == 70 ? "Male" : "Female"; };
  const StaffCoders value_coders = coders();
  const StaffBuildInput input{*save, db, persons, nations, labels, gender, value_coders, {}};
  const json::List rows = build(
      gamesave::pkg(),
      [](gamesave::Save& s) { return staff_rescue::staff_table(gamesave::pkg(), s); }, input);

  // The expected text is put together by hand, so the comparison also pins the key order and the
  // spacing. The keys of BLOCK come first, each at 10, and adaptability comes last.
  std::string tens;
  for (const BlockAttribute& a : BLOCK) tens += "\"" + std::string(a.key) + "\": 10, ";
  const auto attributes_with = [&](int adaptability) {
    return "{" + tens + "\"working_with_youngsters\": 50, \"determination\": 10, " +
           "\"adaptability\": " + std::to_string(adaptability) + "}";
  };
  // Gives the eight fields rising values: a base of 3 runs from adaptability 3 to temperament 10.
  // Fields that changed places would therefore show.
  const auto personality_from = [](int base) {
    std::string out = "{";
    int v = base;
    for (const char* k : {"adaptability", "ambition", "controversy", "loyalty", "pressure",
                          "professionalism", "sportsmanship", "temperament"})
      out += std::string(out.size() > 1 ? ", " : "") + "\"" + k + "\": " + std::to_string(v++);
    return out + "}";
  };
  // The one label belongs to another club, so the coach keeps the club name from the staff record.
  const json::List coach = {"5001",
                            "77001",
                            "Lee Silva",
                            "lee silva",
                            56,
                            "1970-05-06",
                            7,
                            "Avalon",
                            1,
                            "70",
                            "Athletic",
                            "Male",
                            3,
                            "Coach",
                            4000,
                            "2027-06-30",
                            120,
                            140,
                            attributes_with(3),
                            personality_from(3)};
  // The eight columns from the club's uid on up to the contract's end are null. Adaptability is 4
  // both in the attributes and in the personality, since both take it from the same decoded
  // person.
  const auto unattached_human = [&](const std::string& uid) {
    return json::List{uid,
                      nullptr,
                      "Jon M\xc3\xb8ller",
                      name_key("Jon M\xc3\xb8ller"),
                      46,
                      "1980-01-01",
                      7,
                      "Avalon",
                      0,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      100,
                      nullptr,
                      attributes_with(4),
                      personality_from(4)};
  };
  // The human managers have only human records, so they are unattached.
  EXPECT_EQ(rows, (json::List{coach, unattached_human("5002"), unattached_human("5003")}));
}

// One entry for each reason to skip, among entries at the edges of the accepted range, so a limit
// that moved by one would change the uids that come out.
TEST(StaffRowsBuildTest, EntriesFailingTheirChecksGiveNoRow) {
  Rig rig;
  rig.db.add(1, {});                           // unattached, decoded: a row
  rig.db.add(2, {}, 2);                        // a player
  rig.db.add(3, {.marker = 11});               // not a staff block
  rig.db.add(4, {.ca = 0});                    // no ability
  rig.db.add(5, {.ca = 201});                  // too able
  rig.db.add(6, {.ca = 1, .pa = 0});           // the lowest ability: a row
  // The three items move the block 21 bytes further on, so this row also shows that the item count
  // is used to find it.
  rig.db.add(7, {.ca = 200, .pa = -5}, 1, 3);  // the highest, after three items: a row
  rig.db.add(8, {});                           // decoded to nothing
  rig.db.add(9, {});                           // its block runs past the bytes
  // Takes off the 20 bytes of padding and one more, so the last block ends one byte past the
  // section, the smallest overrun there is.
  rig.db.out.b.resize(rig.db.out.b.size() - 20 - 1);
  // Every entry gets a decodable person at first, so a missing row must come from the entry's own
  // check.
  for (const PersonEntry& e : rig.db.persons) rig.decoded[e.start - 12] = person("P");
  // Uid 8 passes the checks and fails only at decoding, so four windows are asked for though three
  // rows come out.
  rig.decoded.erase(rig.db.persons[7].start - 12);

  const json::List rows = rig.run();
  ASSERT_EQ(rows.size(), 3u);
  std::vector<json::Value> uids, cas, pas;
  for (const json::Value& row : rows) {
    uids.push_back(row.as_list()[UID]);
    cas.push_back(row.as_list()[CA]);
    pas.push_back(row.as_list()[PA]);
  }
  EXPECT_EQ(uids, (std::vector<json::Value>{"1", "6", "7"}));
  EXPECT_EQ(cas, (std::vector<json::Value>{100, 1, 200}));
  // Potentials of 0 and -5 both come out as null.
  EXPECT_EQ(pas, (std::vector<json::Value>{120, nullptr, nullptr}));
  // Windows are asked for only for entries that passed: from the 12 bytes
  // before the record to its end.
  ASSERT_EQ(rig.windows.size(), 4u);
  EXPECT_EQ(rig.windows[0], std::make_tuple(rig.db.persons[0].start - 12, std::optional<int64_t>(),
                                            rig.db.persons[0].end));
}

// Each case puts several records behind a single entry of ability 100 and tells the chosen one by
// its wage.
TEST(StaffRowsBuildTest, TheBestStaffRecordOfAUidIsUsed) {
  struct Case {
    const char* what;
    std::vector<Staff> records;
    // A JSON value and not a number, because the tie case must tell null from 0. Its two wages
    // count as equal, and null shows that the first record stayed.
    json::Value wage;
  };
  const std::vector<Case> cases = {
      {"a contract beats none", {record(1, 100, false, 5000), record(1, 100, true, 10)}, 10},
      {"the higher wage wins", {record(1, 100, true, 10), record(1, 100, true, 20)}, 20},
      {"no wage counts as 0", {record(1, 100, true, std::nullopt), record(1, 100, true, 1)}, 1},
      {"a tie keeps the first",
       {record(1, 100, true, std::nullopt), record(1, 100, true, 0)},
       nullptr},
      {"human and ability-less records are passed over",
       {[] {
          // This record and the next have a contract and a higher wage than the last one, so
          // either would win if it were compared at all.
          Staff s = record(1, 100, true, 900);
          s.is_human_manager = true;
          return s;
        }(),
        [] {
          Staff s = record(1, 100, true, 800);
          s.ability.reset();
          return s;
        }(),
        record(1, 100, false, 7)},
       7},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so no window or record carries over from the case before.
    Rig rig;
    rig.db.add(1, {});
    rig.records = c.records;
    const json::List rows = rig.run();
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0].as_list()[EMPLOYED], json::Value(1)) << c.what;
    EXPECT_EQ(rows[0].as_list()[WAGE], c.wage) << c.what;
    EXPECT_TRUE(rig.windows.empty()) << c.what;  // employed rows decode nothing
  }
}

// The abilities differ between uids and match the records, apart from uid 4, so each entry takes a
// known path. Six entries give four rows.
TEST(StaffRowsBuildTest, EmployedAndUnattachedColumns) {
  Rig rig;
  rig.db.add(1, {.ca = 100});  // employed, labelled club
  rig.db.add(2, {.ca = 90});   // employed, club without a label
  rig.db.add(3, {.ca = 80});   // employed, no club
  // The record below says 71 where the block says 70. The entry must give no row even though its
  // person could be decoded.
  rig.db.add(4, {.ca = 70});   // its record's ability differs: dropped
  rig.db.add(5, {.ca = 60});   // human records only: unattached
  rig.db.add(1, {.ca = 100});  // a second person with uid 1: dropped
  Staff no_club = record(3, 80, false, std::nullopt, std::nullopt);
  no_club.club_name.reset();
  // A personality that is present but has no values, which must be written as an object of eight
  // nulls and not as plain "null".
  no_club.personality = gamesave::Personality{};
  no_club.unique_id.reset();
  Staff human = record(5, 60);
  human.is_human_manager = true;
  Staff women = record(2, 90, true, 3000, 71);
  // Covers a job that keeps its code 0 in the row but has no label to show.
  women.job = gamesave::Coded{gamesave::Label{"UNKNOWN", 0}, 0};
  women.personality = gamesave::Personality{15, 1, 2, 3, 4, 5, 6, 7};
  rig.records = {record(1, 100), women, no_club, record(4, 71), human};
  // Entries with a staff record are decodable as well, so "Bo Dee" would show up in their rows if
  // the builder took the wrong path.
  for (const PersonEntry& e : rig.db.persons) rig.decoded[e.start - 12] = person("Bo Dee");

  const json::List rows = rig.run();
  ASSERT_EQ(rows.size(), 4u);
  const std::string personality_15 =
      "{\"adaptability\": 15, \"ambition\": 1, \"controversy\": 2, \"loyalty\": 3, "
      "\"pressure\": 4, \"professionalism\": 5, \"sportsmanship\": 6, \"temperament\": 7}";
  const json::List& first = rows[0].as_list();
  EXPECT_EQ(json::List(first.begin(), first.begin() + 16),
            (json::List{"1", "99", "Ann Kerr", "ann kerr", 44, "1982-03-04", 7, "Avalon", 1, "70",
                        "Athletic", "Male", 3, "Head Coach", 1000, "2028-06-30"}));
  EXPECT_EQ(first[PERSONALITY], json::Value("null"));
  const json::List& second = rows[1].as_list();
  // Club 71 has no label in the rig, so the record's own name stays.
  EXPECT_EQ(second[CLUB_NAME], json::Value("Own Name"));
  EXPECT_EQ(second[CATEGORY], json::Value("Female"));
  EXPECT_EQ(second[JOB_CODE], json::Value(0));
  EXPECT_EQ(second[JOB], json::Value());
  EXPECT_EQ(second[PERSONALITY], json::Value(personality_15));
  // The 15 comes from the personality; the block's fill is 50.
  EXPECT_TRUE(second[ATTRIBUTES].as_text().ends_with(", \"adaptability\": 15}"));
  const json::List& third = rows[2].as_list();
  EXPECT_EQ(json::List(third.begin(), third.begin() + 16),
            (json::List{"3", nullptr, "Ann Kerr", "ann kerr", 44, "1982-03-04", 7, "Avalon", 1,
                        nullptr, nullptr, nullptr, 3, "Head Coach", nullptr, "2028-06-30"}));
  EXPECT_EQ(third[PERSONALITY],
            json::Value("{\"adaptability\": null, \"ambition\": null, \"controversy\": null, "
                        "\"loyalty\": null, \"pressure\": null, \"professionalism\": null, "
                        "\"sportsmanship\": null, \"temperament\": null}"));
  // Without a value adaptability is left out of the attributes, so the text ends at determination;
  // the personality above still lists it as null.
  EXPECT_TRUE(third[ATTRIBUTES].as_text().ends_with("\"determination\": 10}"));
  const json::List& fourth = rows[3].as_list();
  // Nation 8 keeps its id, but its name is null because the rig knows nation 7 alone.
  EXPECT_EQ(json::List(fourth.begin(), fourth.begin() + 18),
            (json::List{"5", nullptr, "Bo Dee", "bo dee", 36, "1990-01-02", 8, nullptr, 0, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 60, 120}));
  EXPECT_TRUE(fourth[PERSONALITY].as_text().starts_with("{\"adaptability\": 5, "));
  // Only the unattached member's window was asked for.
  ASSERT_EQ(rig.windows.size(), 1u);
  // Index 4 is the entry of uid 5, whose human record was passed over and so left it unattached.
  EXPECT_EQ(std::get<0>(rig.windows[0]), rig.db.persons[4].start - 12);
}

TEST(StaffRowsBuildTest, RecordsTooNearTheStartAreSkipped) {
  // An entry whose start leaves no room for the 12 bytes before it, and one
  // whose tag byte is the last byte of the section.
  Rig rig;
  rig.db.add(1, {});
  // Start 4 is below the 12 bytes needed, and reading the uid 8 bytes back would land before the
  // section.
  rig.db.persons.insert(rig.db.persons.begin(), PersonEntry{4, 30, 0, 1});
  // Here the start plus two is one more than the section's length, so the item count would lie
  // outside it.
  rig.db.persons.push_back(PersonEntry{static_cast<int64_t>(rig.db.out.size()) - 1, 0, 0, 1});
  // Both bad entries are decodable too, so a single row shows that the bounds check stopped them.
  for (const PersonEntry& e : rig.db.persons) rig.decoded[e.start - 12] = person("P");
  EXPECT_EQ(rig.run().size(), 1u);
}

// The reports come from the entries counted, not from rows: these entries give no row at all.
TEST(StaffRowsBuildTest, ProgressEveryTwentyThousandAndAtTheEnd) {
  struct Case {
    size_t entries;
    bool callback;
    std::vector<double> reports;
  };
  // No entries means no report, and so no division by zero. With 20000 entries the step and the
  // end fall together and report once; with 45000 there are two steps and then the end.
  const std::vector<Case> cases = {{0, true, {}},
                                   {45000, true, {20000.0 / 45000, 40000.0 / 45000, 1.0}},
                                   {20000, true, {1.0}},
                                   {45000, false, {}},
                                   {3, true, {1.0}}};
  for (const Case& c : cases) {
    Rig rig;
    rig.db.out.zeros(16);
    // One entry repeated, with tag 0, so each is counted and then skipped before its bytes are
    // read; 16 bytes are enough for any number of them.
    rig.db.persons.assign(c.entries, PersonEntry{12, 14, 0, 0});
    EXPECT_TRUE(rig.run(c.callback).empty());
    // The fractions are compared exactly, which holds because the expected values are made by the
    // same division.
    EXPECT_EQ(rig.reports, c.reports) << c.entries;
  }
}

}  // namespace
}  // namespace qv::importer::staff
