/*
 * Checks how players' genders are read from a save's person table: a full walk of the table
 * compared with separate local reads around each indexed player. World builds a small table and
 * matching player index, FinderPackage can replace the closing-header search for chosen players,
 * and read returns the genders together with the warnings raised. The tests cover agreement,
 * fallback to the local reads with one warning, errors that must reach the caller, rejected
 * headers, and finally whole generated saves.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/warnings.hpp"
#include "gamesave/errors.hpp"
#include "gamesave/package.hpp"
#include "gamesave/test/test_saves.hpp"
#include "gamesave/writer.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"
#include "importer/modules/gender_probe/person_bytes.hpp"
#include "testing/fake_save.hpp"

namespace qv::importer::gender_probe {
namespace {

using test_bytes::PersonTableBytes;

constexpr uint32_t UID_P = 0x01000101;
constexpr uint32_t UID_Q = 0x01000202;
constexpr uint32_t UID_S = 0x01000303;
// Counted from the uid, so it covers the uid's 4 bytes and the 12 zeros that body() writes after
// it.
constexpr int64_t EXTENT = 16;

// The uid stands 6 bytes into the body, 7 after the record's tag, which is why World indexes
// players at p + 7 and q + 7. The closing 0x09 bytes keep the planted flags word from being
// followed by an ordinal.
std::vector<uint8_t> body(uint32_t uid, bool plant) {
  gamesave::testing::Bytes b;
  b.zeros(6);
  b.u32(uid);
  b.zeros(EXTENT - 4);
  if (plant) b.u64(0x1000);
  b.u32(0x09090909);
  return b.b;
}

// A game_db whose person table (at 0, where the save's name pools end)
// holds a filler, players P (tag 2) and Q (tag 3, female) and a staff
// member S. P's window holds a female flags word that is no closing header.
struct World {
  qv::testing::FakeSave save;
  int64_t planted = 0;  // just past that flags word

  using Edit = std::function<void(World&, PersonTableBytes&)>;
  // The edit runs after the index is filled and before the bytes are stored, so it can put the
  // table and the index at odds.
  explicit World(const Edit& edit = {}, unsigned s_tag = 1) {
    save.ctx.info_value.build = "27.2.0+2531741";
    save.ctx.pools.emplace();
    PersonTableBytes t(4);
    // The filler's flags put a 1 at byte 10. Four zero bytes also start at 13, one before the real
    // ordinal at 14, but the walk rejects 13 because bytes 10 to 12 are not all zero.
    t.record(0, {}, 1ull << 32, 0, UID_P);
    // A record's trailer carries the uid of the person after it: the filler's names P, and P's
    // names Q.
    const int64_t p = static_cast<int64_t>(t.record(2, body(UID_P, true), 0, 1, UID_Q));
    const int64_t q = static_cast<int64_t>(t.record(3, body(UID_Q, false), 0x1000, 2, UID_S));
    t.record(s_tag, std::vector<uint8_t>(6 + EXTENT, 0), 0, 3, 0xFFFFFFFE);
    // With P at 26, its uid is at 33, its extent ends at 49 and the planted word fills 49 to 56,
    // so this is 57. P's real flags word, 0, starts at 61.
    planted = p + 7 + EXTENT + 8;
    save.add_record(p + 7, UID_P, 1);
    save.add_record(q + 7, UID_Q, 2);
    save.ctx.players.layout.decode_extent = EXTENT;
    if (edit) edit(*this, t);
    save.ctx.set_section("game_db", t.bytes());
  }
  gamesave::ByteView db() const { return save.ctx.sections.at("game_db").view(); }
};

// The package with its closing-header finder scripted per person index: an
// empty answer defers to the real finder.
using Answer = std::optional<std::optional<gamesave::ClosingHeader>>;
// The package points into this object's own scan, so a copy would still point at the scan of the
// object it was copied from; build it in place. The shared package is left unchanged.
struct FinderPackage {
  gamesave::PlayerScanModule scan = *gamesave::pkg().player_scan;
  gamesave::Package package = gamesave::pkg();
  explicit FinderPackage(const std::function<Answer(int64_t pindex)>& answer) {
    // Taken before the slot is overwritten, so deferring reaches the package's finder and not this
    // lambda again.
    const auto real = scan.closing_person_header;
    scan.closing_person_header = [real, answer](gamesave::ByteView data, int64_t pindex,
                                                int64_t minimum, int64_t stop, int64_t uid,
                                                std::optional<int64_t> upper) {
      if (const Answer a = answer(pindex)) return *a;
      return real(data, pindex, minimum, stop, uid, upper);
    };
    package.player_scan = &scan;
  }
};
Answer at(int64_t offset) {
  return std::optional<gamesave::ClosingHeader>(gamesave::ClosingHeader{offset, 0});
}
// The outer optional is set and the inner one empty, which means "searched, found nothing". A
// plain Answer() would defer to the real finder instead.
const Answer NOT_FOUND = std::optional<gamesave::ClosingHeader>();

const PersonGenders BOTH = {{UID_P, "Male"}, {UID_Q, "Female"}};

struct Outcome {
  PersonGenders genders;
  std::vector<std::string> warnings;
};

// The recorder is created before the read so that it is in place when warnings are raised.
Outcome read(World& w, const gamesave::Package& package = gamesave::pkg()) {
  WarningRecorder recorder;
  PersonGenders genders = read_person_genders(package, w.save);
  return {std::move(genders), recorder.texts()};
}

std::string unavailable(const std::string& why) {
  return std::string(FULL_READ_UNAVAILABLE) + why;
}

TEST(PersonGendersTest, TheFullReadAnswersWhenItAgrees) {
  World w;
  const Outcome o = read(w);
  EXPECT_EQ(o.genders, BOTH);
  EXPECT_TRUE(o.warnings.empty());
  EXPECT_EQ(read_local_genders(gamesave::pkg(), w.save), BOTH);
  EXPECT_TRUE(w.save.ctx.is_cached(PERSON_TABLE_KEY));  // for the staff read

  // Another build: nothing is read, nothing is said.
  World later([](World& x, PersonTableBytes& t) {
    x.save.ctx.info_value.build = "27.3.0+2600000";
    // A count of 0 would make the table walk fail, so the lack of a warning shows that the build
    // is checked before the table is walked.
    t.out.put_u32(0, 0);
  });
  const Outcome none = read(later);
  EXPECT_TRUE(none.genders.empty());
  EXPECT_TRUE(none.warnings.empty());
  EXPECT_TRUE(read_local_genders(gamesave::pkg(), later.save).empty());
}

TEST(PersonGendersTest, FailuresOfTheFullReadKeepTheLocalReads) {
  struct Case {
    const char* what;
    World::Edit edit;
    unsigned s_tag;
    PersonGenders want;
    std::string why;  // the warning's text after the fixed part begins with it
  };
  // The first case gives three records a player's tag against two indexed players. The second
  // moves P's offset from 33 to 34. The last leaves two offsets but one pindex, so even the local
  // reads give nothing; its empty text means only the warning's fixed part is compared.
  const std::vector<Case> cases = {
      {"a staff person with a player's tag", {}, 2, BOTH, "Person/player table counts disagree"},
      {"a body off its record",
       [](World& x, PersonTableBytes&) { ++x.save.ctx.players.record_offsets[0]; }, 1, BOTH,
       "Player body does not match a person-table boundary"},
      {"an unwalkable table", [](World&, PersonTableBytes& t) { t.out.put_u32(0, 0); }, 1, BOTH,
       "Invalid person table count"},
      {"records that do not line up",
       [](World& x, PersonTableBytes&) { x.save.ctx.players.pindexes.pop_back(); },
       1,
       {},
       ""},
  };
  for (const Case& c : cases) {
    World w(c.edit, c.s_tag);
    const Outcome o = read(w);
    EXPECT_EQ(o.genders, c.want) << c.what;
    ASSERT_EQ(o.warnings.size(), 1u) << c.what;
    EXPECT_TRUE(o.warnings[0].starts_with(unavailable(c.why))) << c.what << ": " << o.warnings[0];
  }

  // The local read of P finds the planted female flags word.
  World planted_world;
  // Offset 57 has the planted 0x1000 just before it, so the local read says Female while the
  // table's flags for P say Male. The local answer is the one kept.
  const FinderPackage planted(
      [&](int64_t pindex) { return pindex == 1 ? at(planted_world.planted) : Answer(); });
  const Outcome disagree = read(planted_world, planted.package);
  EXPECT_EQ(disagree.genders, (PersonGenders{{UID_P, "Female"}, {UID_Q, "Female"}}));
  EXPECT_EQ(disagree.warnings,
            std::vector{unavailable("Person table disagrees with validated local records")});

  // Without the finder nothing can be read at all.
  gamesave::Package bare = gamesave::pkg();
  bare.player_scan = nullptr;
  World w;
  const Outcome none = read(w, bare);
  EXPECT_TRUE(none.genders.empty());
  EXPECT_EQ(none.warnings, std::vector{unavailable("the package has no closing_person_header")});
  EXPECT_THROW(start(bare), gamesave::AttributeError);
}

TEST(PersonGendersTest, OtherErrorsReachTheCaller) {
  World w;
  // A failure to load the player index is not turned into a warning like the full read's own
  // failures; it leaves as an exception.
  w.save.failures["player_records"] = "no players";
  WarningRecorder recorder;
  EXPECT_THROW(read_person_genders(gamesave::pkg(), w.save), gamesave::CorruptSaveError);
  EXPECT_TRUE(recorder.texts().empty());
}

TEST(PersonGendersTest, LocalReadsSkipImplausibleHeaders) {
  World w;
  const gamesave::PlayerRecords& index = w.save.ctx.players;
  // Q's uid is at 88, so this is 104; its flags word starts at 108 and its real closing header at
  // 116.
  const int64_t q_min = index.record_offsets[1] + EXTENT;
  const PersonGenders only_p = {{UID_P, "Male"}};
  struct Case {
    const char* what;
    Answer q_answer;
    PersonGenders want;
  };
  // An offset of q_min + 7 leaves 7 bytes for the 8-byte flags word. The third scripted offset is
  // 160 of 171, leaving 11 bytes for a 12-byte header. At q_min + 8, or 112, the three bytes
  // before are 0x10, 0 and 0, the first being part of Q's real flags.
  const std::vector<Case> cases = {
      {"the real finder", Answer(), BOTH},
      {"none found", NOT_FOUND, only_p},
      {"no room for the flags", at(q_min + 7), only_p},
      {"past the next body", at(static_cast<int64_t>(w.db().size()) - 11), only_p},
      {"bytes before it not zero", at(q_min + 8), only_p},
  };
  for (const Case& c : cases) {
    const FinderPackage package(
        [&](int64_t pindex) { return pindex == 2 ? c.q_answer : Answer(); });
    EXPECT_EQ(local_genders(package.package, w.db(), index), c.want) << c.what;
  }

  // A player the local read misses still gets the full read's gender.
  const FinderPackage missing([](int64_t pindex) { return pindex == 2 ? NOT_FOUND : Answer(); });
  // A player absent from the local result does not count as a disagreement, so no warning is
  // raised.
  const Outcome o = read(w, missing.package);
  EXPECT_EQ(o.genders, BOTH);
  EXPECT_TRUE(o.warnings.empty());
}

TEST(PersonGendersTest, ReadsASavesPlayers) {
  // The second build is there for the unvalidated path, which must give no genders and no warning
  // even on a well-formed save.
  for (const std::string build : {"27.0.0+2493426", "27.9.9+9999999"}) {
    gamesave::testing::TinyOptions options;
    options.build = build;
    const auto save =
        gamesave::pkg().save->open_bytes(gamesave::testing::tiny_save_bytes(options), "t.fm", {});
    WarningRecorder recorder;
    const PersonGenders genders = read_person_genders(gamesave::pkg(), *save);
    EXPECT_TRUE(recorder.texts().empty());
    if (validated_build(build)) {
      EXPECT_EQ(genders, (PersonGenders{{gamesave::testing::PLAYER_A, "Male"},
                                        {gamesave::testing::PLAYER_B, "Female"}}));
    } else {
      EXPECT_TRUE(genders.empty());
    }
  }
}

}  // namespace
}  // namespace qv::importer::gender_probe
