// quorvane-savegen: its argument rules, and the built command itself (same
// seed, same file; bad arguments exit 2; a written save opens).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "gamesave/package.hpp"
#include "importer/modules/gamedb_names/lang_db.hpp"
#include "importer/modules/gamedb_names/name_tables.hpp"
#include "testing/run_tool.hpp"
#include "worldgen/tools/savegen_args.hpp"
#include "worldgen/variants.hpp"

namespace gamesave::tools {
namespace {

namespace fs = std::filesystem;

// Options take a value either as the next argument or after an equals sign, and this call mixes
// both forms with bare switches.
TEST(SavegenArgs, AcceptsTheDocumentedForms) {
  auto a = parse_savegen_args({"--players", "1000", "--seed=7", "--out", "a.fm", "--truncate",
                               "--bad-checksum", "--foreign-build", "--duplicate-person"});
  // Parsing gives either args or an error. The ASSERT ends the test on a refusal, because the
  // checks below read through the optional.
  ASSERT_TRUE(a.args) << a.error;
  EXPECT_EQ(a.args->world.players, 1000u);
  EXPECT_EQ(a.args->world.seed, 7u);
  EXPECT_EQ(a.args->out, "a.fm");
  EXPECT_TRUE(a.args->write.truncate && a.args->write.bad_checksum && a.args->write.foreign_build &&
              a.args->write.duplicate_person);
  // With nothing but an output path given, each other field holds its default. The later checks on
  // `defaults` pin those too: the newer nation records, the base layout and zero days advanced.
  auto defaults = parse_savegen_args({"--out=b.fm"});
  ASSERT_TRUE(defaults.args);
  EXPECT_EQ(defaults.args->world.players, 1000u);
  EXPECT_FALSE(defaults.args->write.truncate);
  // Both values sit exactly on their upper bound: 500000 is MAX_PLAYERS and the seed is 2^64 - 1.
  // The refusal test below takes one more of each, so the two tests together fix where the range
  // ends.
  auto limits =
      parse_savegen_args({"--out", "c", "--players", "500000", "--seed", "18446744073709551615"});
  ASSERT_TRUE(limits.args) << limits.error;
  EXPECT_EQ(limits.args->world.seed, 18446744073709551615ull);
  EXPECT_TRUE(parse_savegen_args({"--help"}).args->help);
  // A language database alone is a complete request. `out` must stay empty here, since the command
  // decides by that whether to write a save.
  auto names = parse_savegen_args({"--lang-db", "lang_db.dat", "--old-nation-records"});
  ASSERT_TRUE(names.args) << names.error;
  EXPECT_EQ(names.args->lang_db, "lang_db.dat");
  EXPECT_TRUE(names.args->out.empty());
  EXPECT_EQ(names.args->nation_version, worldgen::LANG_DB_OLD_NATION_VERSION);
  EXPECT_EQ(defaults.args->nation_version, worldgen::LANG_DB_NATION_VERSION);
  EXPECT_EQ(defaults.args->write.variants, worldgen::VariantShapes{});
  EXPECT_EQ(defaults.args->world.advance_days, 0);
  // 3650 is MAX_ADVANCE_DAYS and still accepted; 3651 is refused in the test below.
  auto later = parse_savegen_args({"--out", "a.fm", "--advance-days", "3650"});
  ASSERT_TRUE(later.args) << later.error;
  EXPECT_EQ(later.args->world.advance_days, 3650);
}

TEST(SavegenArgs, EachVariantNameSetsItsShapes) {
  using worldgen::VariantShapes;
  // The four flags follow the field order of VariantShapes: clock, tactic_groups, finance_tail,
  // stadium_rows. Reordering those fields would silently pair names with the wrong shapes in this
  // table.
  const std::pair<const char*, VariantShapes> cases[] = {
      {"clock", {true, false, false, false}},
      {"tactic-groups", {false, true, false, false}},
      {"finance-tail", {false, false, true, false}},
      {"stadium-rows", {false, false, false, true}},
      {"all", {true, true, true, true}},
  };
  for (const auto& [name, shapes] : cases) {
    const ParsedArgs p = parse_savegen_args({"--out", "a.fm", "--variant", name});
    ASSERT_TRUE(p.args) << p.error;
    // The comparison covers all four fields, so a name that sets one shape too many fails just
    // like one that sets too few.
    EXPECT_EQ(p.args->write.variants, shapes) << name;
  }
}

// A refusal leaves `args` empty and puts the reason in `error`. Among the cases are values one
// past a limit, trailing characters after a number, empty values, repeated options and two
// spellings of one output path.
TEST(SavegenArgs, RefusesBadArgumentsWithAReason) {
  const struct {
    std::vector<std::string> argv;
    const char* message;
  } cases[] = {
      {{}, "--out PATH or --lang-db PATH is required"},
      {{"--players", "10"}, "--out PATH or --lang-db PATH is required"},
      {{"--out", "a", "--old-nation-records"}, "--old-nation-records needs --lang-db PATH"},
      {{"--out", "a.fm", "--lang-db", "./a.fm"}, "--out and --lang-db name the same file"},
      {{"--lang-db", ""}, "--lang-db needs a path"},
      {{"--out"}, "option --out needs a value"},
      {{"--out", ""}, "--out needs a path"},
      {{"--out", "a", "--players", "500001"}, "--players must be a whole number"},
      {{"--out", "a", "--players", "-1"}, "--players must be a whole number"},
      {{"--out", "a", "--players", "12x"}, "--players must be a whole number"},
      {{"--out", "a", "--seed", "18446744073709551616"}, "--seed must be a whole number"},
      {{"--out", "a", "--seed", ""}, "--seed must be a whole number"},
      {{"--out", "a", "--size", "3"}, "unknown option --size"},
      {{"--out", "a", "stray"}, "unexpected argument \"stray\""},
      {{"--out", "a", "--out", "b"}, "option --out given twice"},
      {{"--out", "a", "--truncate=yes"}, "option --truncate takes no value"},
      {{"--out", "a", "--variant", "Clock"},
       "--variant must be one of clock, tactic-groups, finance-tail, stadium-rows, all, not "
       "\"Clock\""},
      {{"--out", "a", "--variant"}, "option --variant needs a value"},
      {{"--out", "a", "--variant=all", "--variant=clock"}, "option --variant given twice"},
      {{"--out", "a", "--advance-days", "-1"},
       "--advance-days must be a whole number from 0 to 3650"},
      {{"--out", "a", "--advance-days", "3651"}, "--advance-days must be a whole number"},
      {{"--out", "a", "--advance-days", "soon"}, "--advance-days must be a whole number"},
  };
  for (const auto& c : cases) {
    const ParsedArgs p = parse_savegen_args(c.argv);
    EXPECT_FALSE(p.args) << c.message;
    // The expected text is searched for inside the error, so a case may hold just the part that
    // matters and the wording around it can change.
    EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
  }
}

// Runs the real binary instead of the parser, with a fresh temporary directory for each test, so
// files from one test can't satisfy or upset another.
class SavegenCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/savegen_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the built command; `err` gets what it wrote to stderr.
  int run(const std::vector<std::string>& args, std::string* err = nullptr) {
    // The path is fixed at compile time through QV_BUILD_DIR, so the command must have been built
    // there before these tests run.
    const qv::testing::ToolRun r =
        qv::testing::run_tool(std::string(QV_BUILD_DIR) + "/bin/quorvane-savegen", args);
    if (err) *err = r.err;
    return r.status;
  }
  static std::string read(const fs::path& p) {
    // Binary mode keeps the bytes untranslated. A file that can't be opened reads as an empty
    // string, which is why the tests assert the exit status before they compare contents.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

TEST_F(SavegenCommand, SameSeedTwiceGivesIdenticalFilesThatOpen) {
  const std::string a = (dir_ / "a.fm").string(), b = (dir_ / "b.fm").string();
  ASSERT_EQ(run({"--players", "1000", "--seed", "7", "--out", a}), 0);
  ASSERT_EQ(run({"--players", "1000", "--seed", "7", "--out", b}), 0);
  const std::string bytes = read(a);
  // The size floor also rules out two empty reads comparing equal on the next line.
  EXPECT_GT(bytes.size(), 100000u);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary saves, as
  // EXPECT_EQ would.
  EXPECT_TRUE(bytes == read(b));
  auto save = open(a);
  EXPECT_EQ(save->players().to_vector().size(), 1000u);
  // An existing file is replaced, and nothing is left beside it.
  ASSERT_EQ(run({"--players", "10", "--seed", "7", "--out", a}), 0);
  // Ten players need far fewer bytes than a thousand, so a shorter file shows that the old
  // contents did not survive as a tail behind the new ones.
  EXPECT_LT(read(a).size(), bytes.size());
  EXPECT_FALSE(fs::exists(a + ".partial"));
}

TEST_F(SavegenCommand, AdvanceDaysWritesTheLaterWorldAndZeroThePlainOne) {
  const std::string plain = (dir_ / "plain.fm").string(), zero = (dir_ / "zero.fm").string();
  const std::string a = (dir_ / "a.fm").string(), b = (dir_ / "b.fm").string();
  ASSERT_EQ(run({"--players", "1000", "--seed", "3", "--out", plain}), 0);
  ASSERT_EQ(run({"--players", "1000", "--seed", "3", "--out", zero, "--advance-days", "0"}), 0);
  ASSERT_EQ(run({"--players", "1000", "--seed", "3", "--out", a, "--advance-days=400"}), 0);
  ASSERT_EQ(run({"--players", "1000", "--seed", "3", "--out", b, "--advance-days", "400"}), 0);
  // Zero days must match leaving the option out, byte for byte. The next two checks show that 400
  // days is repeatable and really changes the save.
  EXPECT_TRUE(read(plain) == read(zero));
  EXPECT_TRUE(read(a) == read(b));
  EXPECT_FALSE(read(a) == read(plain));
  // The player count is not set because WorldOptions already defaults to the 1000 passed on the
  // command line. Changing that default would break the comparison below.
  worldgen::WorldOptions world;
  world.seed = 3;
  world.advance_days = 400;
  const std::vector<uint8_t> expected = worldgen::encode_world(worldgen::build_world(world));
  EXPECT_TRUE(read(a) == std::string(expected.begin(), expected.end()));
  // The plain world stands at 14 November 2026. 365 days lead to 14 November 2027, and the other
  // 35 (16 to the end of November, 19 more) to 19 December.
  EXPECT_EQ(open(a)->info().game_date, std::optional<qv::Date>(qv::Date{2027, 12, 19}));
  // One value below the range, one above it and one that is no number. Each must be refused before
  // any output exists.
  for (const char* bad : {"-1", "3651", "later"}) {
    std::string err;
    EXPECT_EQ(run({"--out", (dir_ / "x.fm").string(), "--advance-days", bad}, &err), 2) << bad;
    EXPECT_NE(err.find("usage:"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir_ / "x.fm"));
  }
}

TEST_F(SavegenCommand, WritesTheLanguageDatabaseOfTheSavesWorld) {
  namespace names = qv::importer::gamedb_names;
  const std::string save_path = (dir_ / "w.fm").string();
  const std::string db = (dir_ / "lang_db.dat").string();
  const std::string old_db = (dir_ / "old.dat").string();
  ASSERT_EQ(run({"--players", "1000", "--seed", "4", "--out", save_path, "--lang-db", db}), 0);
  // This run writes no save. Its database can still be checked against the save of the first run,
  // because the same seed and player count give the same world.
  ASSERT_EQ(run({"--players", "1000", "--seed", "4", "--lang-db", old_db, "--old-nation-records"}),
            0);
  auto save = open(save_path);
  // Each row pairs a database with the nation record version it should state and whether that
  // version carries nicknames.
  for (const auto& [file, version, nicknames] :
       {std::tuple{db, 3758, true}, std::tuple{old_db, 3757, false}}) {
    SCOPED_TRACE(file);
    // Asks for the two leading tables, nations first and competitions second. The database ends in
    // a damaged frame, so a reader has to stop once it has these.
    const std::vector<std::string> tables = names::english_tables(file, 2);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(names::table_version(tables[0]), version);
    const auto nations = names::parse_nations(tables[0]);
    const auto comps = names::parse_comps(tables[1]).first;
    // Keyed by the save's database ids.
    for (const NationRecord& n : save->nations()) {
      // The ASSERT comes before `at`, which would throw for a missing id and hide which nation was
      // absent.
      ASSERT_TRUE(nations.count(*n.database_id)) << *n.name;
      EXPECT_EQ(nations.at(*n.database_id).name, *n.name);
      // With 3758 every nation must have a nickname, and with 3757 none may: the two sides are
      // equal just when presence matches the version.
      EXPECT_EQ(nations.at(*n.database_id).nickname.empty(), !nicknames);
    }
    for (const CompetitionRecord& c : save->competitions()) {
      ASSERT_TRUE(comps.count(*c.database_id)) << *c.name;
      EXPECT_EQ(comps.at(*c.database_id).name, *c.name);
      EXPECT_EQ(comps.at(*c.database_id).short_name, *c.short_name);
    }
  }
}

TEST_F(SavegenCommand, BadArgumentsExitTwoAndWriteFailuresOne) {
  std::string err;
  // Parsing fails before a world is built, so the status is 2, the usage text follows the reason
  // and no file appears.
  EXPECT_EQ(run({"--players", "many", "--out", (dir_ / "x.fm").string()}, &err), 2);
  EXPECT_NE(err.find("--players must be a whole number"), std::string::npos) << err;
  EXPECT_NE(err.find("usage:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "x.fm"));
  // A seed is a valid option, but the command names nothing to write.
  EXPECT_EQ(run({"--seed", "1"}, &err), 2);
  EXPECT_EQ(run({"--help"}), 0);
  // The arguments are fine here, but the parent directory does not exist. The failure therefore
  // arises in the write and ends with status 1 instead of 2.
  EXPECT_EQ(run({"--players", "5", "--out", (dir_ / "missing" / "y.fm").string()}, &err), 1);
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
}

TEST_F(SavegenCommand, AVariantWritesTheWorldInThatShape) {
  const std::string path = (dir_ / "variant.fm").string();
  ASSERT_EQ(run({"--players", "60", "--seed", "5", "--out", path, "--variant", "all"}), 0);
  worldgen::WorldOptions world;
  world.players = 60;
  world.seed = 5;
  worldgen::WriteOptions write;
  // Dereferencing without a check is fine because "all" is one of the listed names; an unknown
  // name would give an empty optional.
  write.variants = *worldgen::variant_shapes("all");
  const worldgen::World built = worldgen::build_world(world);
  const std::vector<uint8_t> expected = worldgen::encode_world(built, write);
  // Guards the comparison below: if the shapes changed no bytes, a command that ignored --variant
  // would pass it.
  EXPECT_NE(expected, worldgen::encode_world(built));
  const std::string bytes = read(path);
  EXPECT_TRUE(bytes == std::string(expected.begin(), expected.end()));
}

TEST_F(SavegenCommand, BrokenShapeSwitchesGiveThePackagesErrors) {
  // The flag tells which error a strict open gives. Truncation and a wrong checksum count as
  // corruption, while a foreign build is an intact save that opens once strictness is dropped.
  const struct {
    const char* flag;
    bool strict_fails_unsupported;
  } shapes[] = {{"--truncate", false}, {"--bad-checksum", false}, {"--foreign-build", true}};
  for (const auto& s : shapes) {
    const std::string path = (dir_ / "shape.fm").string();
    ASSERT_EQ(run({"--players", "50", "--out", path, s.flag}), 0) << s.flag;
    if (s.strict_fails_unsupported) {
      EXPECT_THROW(open(path, true), UnsupportedGameError);
      EXPECT_NO_THROW(open(path, false));
    } else {
      EXPECT_THROW(open(path, true), CorruptSaveError) << s.flag;
    }
  }
}

TEST_F(SavegenCommand, StaffAndBuildSwitchesWriteTheWorldsTheyName) {
  const struct {
    const char* flag;
    // A plain function pointer is enough because the lambdas below capture nothing. Each sets the
    // same option in code that its switch sets on the command line.
    void (*set)(worldgen::WorldOptions&);
  } switches[] = {
      {"--unowned-staff", [](worldgen::WorldOptions& o) { o.unowned_staff = true; }},
      {"--duplicate-staff-uid", [](worldgen::WorldOptions& o) { o.duplicate_staff_uid = true; }},
      {"--unvalidated-build",
       [](worldgen::WorldOptions& o) { o.build = std::string(worldgen::UNVALIDATED_BUILD); }},
  };
  // Every pass overwrites this one path, and the strict open after the loop reads what the last
  // pass left. --unvalidated-build therefore has to stay the last row of the table.
  const std::string path = (dir_ / "staff.fm").string();
  for (const auto& s : switches) {
    SCOPED_TRACE(s.flag);
    ASSERT_EQ(run({"--players", "60", "--seed", "5", "--out", path, s.flag}), 0);
    worldgen::WorldOptions world;
    world.players = 60;
    world.seed = 5;
    s.set(world);
    const std::vector<uint8_t> expected = worldgen::encode_world(worldgen::build_world(world));
    const std::string bytes = read(path);
    EXPECT_TRUE(bytes == std::string(expected.begin(), expected.end()));
  }
  // The unvalidated build is one of the supported family: a strict open takes it.
  const SaveInfo info = open(path, true)->info();
  EXPECT_EQ(info.build, worldgen::UNVALIDATED_BUILD);
  // Accepted and known are separate answers: the strict open succeeds although this exact build is
  // not a known one.
  EXPECT_FALSE(info.known_build);
  std::string err;
  // Each switch picks a build for the same header, so giving both is refused as a bad argument
  // instead of letting one win.
  EXPECT_EQ(run({"--out", path, "--foreign-build", "--unvalidated-build"}, &err), 2);
  EXPECT_NE(err.find("--foreign-build and --unvalidated-build name two builds"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace gamesave::tools
