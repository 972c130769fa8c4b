// Opening saves: the container's checks, info, model round trips, section
// holds and the cache.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "gamesave/format.hpp"
#include "gamesave/package.hpp"
#include "gamesave/src/container.hpp"
#include "gamesave/test/test_saves.hpp"

namespace gamesave {
namespace {

using testing::tiny_save;
using testing::tiny_save_bytes;
using testing::TinyOptions;

// The default cap is 3 GiB; the uint64_t keeps the shift from overflowing an int. The name "a.fm"
// is just a label, as no file is read.
std::unique_ptr<Save> open_bytes(std::vector<uint8_t> bytes, bool strict = true,
                                 uint64_t cap = uint64_t{3} << 30) {
  OpenOptions o;
  o.strict = strict;
  o.max_section_bytes = cap;
  return pkg().save->open_bytes(std::move(bytes), "a.fm", o);
}

// The process id in the name keeps test runs at the same time from using each other's files.
std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("gamesave_test_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

// Goes straight to zlib, so the tests do not check the package's checksum against itself.
uint32_t crc(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// Rewrites the header checksum after an edit of the header.
void reseal(std::vector<uint8_t>& f) {
  uint32_t h;
  std::memcpy(&h, f.data() + 12, 4);
  // The checksum covers the 16 fixed bytes and the h bytes of the header, and is stored right
  // behind them.
  const uint32_t c = crc(f.data(), 16 + h);
  std::memcpy(f.data() + 16 + h, &c, 4);
}

// Offset of a directory entry's u64 offset field (the directory is the
// header's last part, after the schemas that may name the same section).
size_t directory_field(const std::vector<uint8_t>& f, const std::string& section) {
  uint32_t header;
  std::memcpy(&header, f.data() + 12, 4);
  // A length byte and the name, as both a schema and a directory entry hold them. Taking the last
  // match in the header skips the schema.
  const std::string needle = std::string(1, static_cast<char>(section.size())) + section;
  auto it = std::find_end(f.begin(), f.begin() + 16 + header, needle.begin(), needle.end());
  // Past the length byte, the name and the encoding byte. For "game_db" that is 8 + 1 = 9 bytes
  // after the entry's start.
  return static_cast<size_t>(it - f.begin()) + needle.size() + 1;
}

TEST(GamesaveOpen, WrittenSaveOpensFromAFileWithItsInfo) {
  const std::string path = temp_path("info.fm");
  write_save(path, tiny_save());
  {
    auto save = open(path);
    const SaveInfo& info = save->info();
    EXPECT_EQ(info.build, "27.0.0+2493426");
    EXPECT_TRUE(info.known_build);
    EXPECT_EQ(info.game_date, (qv::Date{2026, 9, 14}));
    EXPECT_EQ(info.time_slot, 2);
    EXPECT_EQ(info.file_name, std::filesystem::path(path).filename().string());
    ASSERT_NE(info.section_schemas.find("game_db"), nullptr);
    EXPECT_EQ(info.section_schemas.find("game_db")->version, 1);
    // No schema is set for this section, and the lookup must say so with a null pointer.
    EXPECT_EQ(info.section_schemas.find("humans"), nullptr);
  }
  std::filesystem::remove(path);
}

// Runs once stored and once compressed, so both encodings have to give back the same records.
TEST(GamesaveOpen, CollectionsDecodeWhatWasWritten) {
  for (bool compress : {false, true}) {
    TinyOptions o;
    o.compress = compress;
    const SaveContents c = tiny_save(o);
    auto save = open_bytes(encode_save(c));
    EXPECT_EQ(save->clubs(), c.clubs);
    EXPECT_EQ(save->competitions(), c.competitions);
    EXPECT_EQ(save->nations(), c.nations);
    EXPECT_EQ(save->league_tables(), c.league_tables);
    EXPECT_EQ(save->fixtures(), c.fixtures);
    EXPECT_EQ(save->player_season_stats().to_vector(), c.season_stats);
    EXPECT_EQ(save->player_season_history().to_vector(), c.season_history);
    EXPECT_EQ(save->injuries(), c.injuries);
    EXPECT_EQ(save->managed_clubs(), c.managed_clubs);
    EXPECT_EQ(save->context().own_club_record_spans(), c.club_records);

    // Players: the model's fields, and the person block's for the rest.
    std::vector<PlayerRecord> players = save->players().to_vector();
    ASSERT_EQ(players.size(), 2u);
    // Starts from the record that was written and adds the fields the person block supplies.
    PlayerRecord expect = c.players[0];
    expect.name = "Ana Silva";
    expect.birth_date = qv::Date{1998, 3, 2};
    // Born on 2 March 1998 and aged at the game date, 14 September 2026, so the birthday of that
    // year has passed: 28.
    expect.age = 28;
    expect.nation_id = 7;
    expect.personality = Personality{10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(players[0], expect);
    EXPECT_EQ(players[1].name, "Z\xC3\xA9");  // a common name wins
    EXPECT_EQ(players[1].age, 17);
    // A negative potential must come through with its sign.
    EXPECT_EQ(players[1].ability->potential, -75);
  }
}

// The seed is fixed, so a failure can be repeated. The short inputs cover no bytes at all, less
// than a magic, and a magic with nothing behind it.
TEST(GamesaveOpen, RandomBytesAreNotASave) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> inputs = {
      {}, {'Q', 'V'}, std::vector<uint8_t>(MAGIC.begin(), MAGIC.end())};
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> r(1 + rng() % 4096);
    for (auto& b : r) b = static_cast<uint8_t>(rng());
    inputs.push_back(r);
  }
  for (const auto& in : inputs) EXPECT_THROW(open_bytes(in), NotAGamesaveError) << in.size();
  EXPECT_THROW(open(temp_path("missing.fm")), NotAGamesaveError);
}

// Each case is a copy of a good save with one kind of damage. Except where the header is resealed,
// the checksums are left as they were.
TEST(GamesaveOpen, DamagedSavesAreCorrupt) {
  const std::vector<uint8_t> good = tiny_save_bytes();
  uint32_t header;
  std::memcpy(&header, good.data() + 12, 4);
  const size_t game_db = directory_field(good, "game_db");
  uint64_t db_offset;
  std::memcpy(&db_offset, good.data() + game_db, 8);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated by a byte", {good.begin(), good.end() - 1}});
  // Forty bytes keep the 16 fixed bytes whole but cut the header that should follow.
  cases.push_back({"truncated inside the header", {good.begin(), good.begin() + 40}});
  auto flipped = good;
  // The header is untouched and still valid, so the section's own checksum has to find this.
  flipped[db_offset + 100] ^= 0x40;
  cases.push_back({"bad section checksum", flipped});
  auto header_flip = good;
  // Byte 20 lies in the variable part of the header, which starts at 16.
  header_flip[20] ^= 1;
  cases.push_back({"bad header checksum", header_flip});
  auto past = good;
  const uint64_t beyond = good.size() - 10;
  std::memcpy(past.data() + game_db, &beyond, 8);
  // Without a new checksum the edit would be refused as header damage before the offset mattered.
  reseal(past);
  cases.push_back({"section past the end", past});
  auto huge = good;
  // Far more than the file holds, so the length has to be refused before it is used to find the
  // checksum.
  const uint32_t big = 0x7FFFFFF0;
  std::memcpy(huge.data() + 12, &big, 4);
  cases.push_back({"header length past the end", huge});
  for (const auto& c : cases) EXPECT_THROW(open_bytes(c.bytes), CorruptSaveError) << c.what;
}

// A save's directory as the file holds it: where each entry's fields are.
struct DirectoryEntry {
  std::string name;
  size_t name_at = 0;      // the name's bytes
  size_t encoding_at = 0;  // then u8 encoding, u64 offset, u64 stored, u64 decoded, u32 crc
  size_t offset_at() const { return encoding_at + 1; }
  // Encoding, offset and stored length come first: 1 + 8 + 8 = 17 bytes.
  size_t decoded_at() const { return encoding_at + 17; }
};
struct Directory {
  size_t crc_at = 0;  // the header CRC
  std::vector<DirectoryEntry> entries;
};
// Walks the header by its own lengths instead of searching for names, so the bytes of a name
// elsewhere cannot mislead it. f.at() throws if a length leads outside the file.
Directory directory_of(const std::vector<uint8_t>& f) {
  const auto u8 = [&](size_t at) { return size_t{f.at(at)}; };
  // Combines bytes with the low one first, as the writer's put_u16 lays them out; u32 does the
  // same with two halves.
  const auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  Directory d;
  d.crc_at = 16 + u32(12);
  size_t at = 16;
  at += 2 + u16(at);  // build
  at += 4 + u32(at);  // summary
  const size_t schemas = u16(at);
  at += 2;
  // A schema is a length byte, the name and a u32 version.
  for (size_t i = 0; i < schemas; ++i) at += 1 + u8(at) + 4;
  const size_t count = u32(at);
  at += 4;
  for (size_t i = 0; i < count; ++i) {
    DirectoryEntry e;
    const size_t n = u8(at);
    e.name_at = at + 1;
    e.name.assign(reinterpret_cast<const char*>(f.data() + e.name_at), n);
    e.encoding_at = e.name_at + n;
    d.entries.push_back(e);
    at = e.encoding_at + 1 + 8 + 8 + 8 + 4;
  }
  // The walk must end exactly at the CRC. If the header's layout changes, this fails here instead
  // of letting the edits below hit the wrong fields.
  EXPECT_EQ(at, d.crc_at) << "the test's directory walk is out of step";
  return d;
}
// Overwrites 8 bytes in place, so the size of the file and the other offsets stay valid.
void put_u64(std::vector<uint8_t>& f, size_t at, uint64_t v) {
  std::memcpy(f.data() + at, &v, 8);
}
uint64_t get_u64(const std::vector<uint8_t>& f, size_t at) {
  uint64_t v;
  std::memcpy(&v, f.data() + at, 8);
  return v;
}

// Each refusal of the container, on a save whose header checksum is right
// again after the edit, so that only the rule under test can refuse it. The
// text names the rule: a later check (a section checksum) must not stand in
// for a weakened one.
TEST(GamesaveOpen, EveryContainerRuleRefusesItsOwnDamage) {
  SaveContents contents = tiny_save();
  // The two names differ in their last character alone, so changing one byte makes them equal
  // without moving anything.
  contents.raw_sections.push_back({"q1", {1, 2, 3, 4}, {}});
  contents.raw_sections.push_back({"q2", {5, 6, 7, 8}, {}});
  const std::vector<uint8_t> good = encode_save(contents);
  const Directory dir = directory_of(good);
  // A missing name is recorded as a failure, and an empty entry is returned because the lambda
  // must return something.
  const auto entry = [&](const std::string& name) {
    for (const DirectoryEntry& e : dir.entries)
      if (e.name == name) return e;
    ADD_FAILURE() << "no section " << name;
    return DirectoryEntry{};
  };
  const DirectoryEntry db = entry("game_db");
  // A copy of the good save in which game_db claims to start at `offset`, with the header
  // resealed.
  const auto moved = [&](uint64_t offset) {
    auto f = good;
    put_u64(f, db.offset_at(), offset);
    reseal(f);
    return f;
  };

  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    std::string refusal;
  };
  std::vector<Case> cases;
  // The four offsets close in on the boundary: the CRC fills crc_at to crc_at + 3, so crc_at + 4
  // is the first place a section may start.
  cases.push_back({"a section at the header's start", moved(0), "overlaps the save header"});
  cases.push_back({"a section inside the header", moved(20), "overlaps the save header"});
  cases.push_back({"a section on the header CRC", moved(dir.crc_at), "overlaps the save header"});
  cases.push_back(
      {"a section on the CRC's last byte", moved(dir.crc_at + 3), "overlaps the save header"});
  {
    auto f = good;
    f[db.encoding_at] = 2;
    reseal(f);
    cases.push_back({"encoding 2", f, "has an unknown encoding"});
  }
  {
    auto f = good;
    // A stored section is not compressed, so its two lengths must be equal; one more decoded byte
    // breaks that.
    put_u64(f, db.decoded_at(), get_u64(f, db.decoded_at()) + 1);
    reseal(f);
    cases.push_back({"stored, decoded longer", f, "has inconsistent lengths"});
  }
  {
    auto f = good;
    // name_at + 1 is the second character, so "q2" becomes "q1".
    f[entry("q2").name_at + 1] = '1';
    reseal(f);
    cases.push_back({"two sections named q1", f, "duplicate section \"q1\""});
  }
  {
    // One byte more in the header before its CRC; every section moves by one.
    std::vector<uint8_t> f(good.begin(), good.begin() + static_cast<ptrdiff_t>(dir.crc_at));
    f.push_back(0);
    f.insert(f.end(), good.begin() + static_cast<ptrdiff_t>(dir.crc_at), good.end());
    uint32_t header;
    std::memcpy(&header, f.data() + 12, 4);
    // The header length has to count the added byte, and the offsets must follow the moved
    // sections; otherwise another rule would refuse the file first.
    ++header;
    std::memcpy(f.data() + 12, &header, 4);
    for (const DirectoryEntry& e : dir.entries)
      put_u64(f, e.offset_at(), get_u64(f, e.offset_at()) + 1);
    reseal(f);
    cases.push_back({"a byte after the directory", f, "save header has trailing bytes"});
  }
  {
    auto f = good;
    // Two bytes before the end, so the start is inside the file and just the section's end is not.
    put_u64(f, db.offset_at(), good.size() - 2);
    reseal(f);
    cases.push_back({"a section past the end", f, "runs past the end of the file"});
  }

  // Shows that the save opens before any edit, so each refusal below comes from its edit.
  ASSERT_NO_THROW(open_bytes(good));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      open_bytes(c.bytes);
      ADD_FAILURE() << "opened";
    } catch (const CorruptSaveError& e) {
      // Matching the text as well as the type shows which rule refused the file, since they all
      // throw the same type.
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.refusal));
    }
  }
}

// The records to the contract read the model records no further: damage
// behind it is found by players() alone, damage before it (and the checks
// of the walk) by both, with the same error.
TEST(GamesaveOpen, RecordsToTheContractReadNoFurther) {
  const std::vector<uint8_t> good = tiny_save_bytes();
  const Directory dir = directory_of(good);
  DirectoryEntry players;
  for (const DirectoryEntry& e : dir.entries)
    if (e.name == "model/players") players = e;
  ASSERT_FALSE(players.name.empty());
  const size_t section = get_u64(good, players.offset_at());
  // The stored length follows the encoding byte and the u64 offset: 1 + 8 = 9.
  const size_t stored = get_u64(good, players.encoding_at + 9);
  // Edits the section's bytes at `at` (from its start), then seals it again.
  const auto edited = [&](size_t at, uint8_t value) {
    auto f = good;
    f.at(section + at) = value;
    // The section's CRC is the last field of its entry, at 1 + 8 + 8 + 8 = 25. It must be written
    // before reseal(), because it lies inside the header that reseal() sums.
    const uint32_t c = crc(f.data() + section, stored);
    std::memcpy(f.data() + players.encoding_at + 25, &c, 4);
    reseal(f);
    return f;
  };
  // The model header's 12 bytes, then the first record's length and fields.
  uint32_t first_length;
  std::memcpy(&first_length, good.data() + section + 12, 4);
  // The record's u32 length sits at 12 and its body starts at 16, so the body ends at 16 +
  // first_length.
  const size_t first_end = 16 + first_length;
  // Flips bits of the original byte, so the result is sure to differ from it whatever the byte
  // was.
  const auto changed = [&](size_t at, int flip) {
    return static_cast<uint8_t>(good.at(section + at) ^ flip);
  };

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string players_error;  // empty: no error
    std::string heads_error;
  };
  // Offsets count from the section's start. Byte 8 is the low byte of the record count, where 2 ^
  // 1 gives 3. Byte 15 is the top byte of the first record's length, so 0x7F there makes the
  // length huge. Byte 16 is the first byte of that record's body.
  const std::vector<Case> cases = {
      {"undamaged", good, "", ""},
      {"the first record's last byte runs past it", edited(first_end - 1, 0x80),
       "model record: runs past its length", ""},
      {"the first uid changed", edited(16, changed(16, 0x02)), "is not the person table's player",
       "is not the person table's player"},
      {"the first length past the section", edited(15, 0x7F),
       "model record: length runs past its section", "model record: length runs past its section"},
      {"one player more listed", edited(8, changed(8, 0x01)), "the save lists 3 players",
       "the save lists 3 players"},
  };
  // Gives the message of a CorruptSaveError, or an empty string if none was thrown. Another
  // exception type passes through and fails the test.
  const auto error_of = [](auto&& walk) -> std::string {
    try {
      walk();
    } catch (const CorruptSaveError& e) {
      return e.what();
    }
    return "";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlayerRecord> records;
    // Opening is part of the walk here, so an error counts whether the open or the reading of
    // records finds it.
    const std::string players_error =
        error_of([&] { records = open_bytes(c.bytes)->players().to_vector(); });
    std::vector<PlayerRecord> heads;
    const std::string heads_error =
        error_of([&] { heads = open_bytes(c.bytes)->players_to_contract().to_vector(); });
    if (c.players_error.empty()) {
      EXPECT_EQ(players_error, "");
    } else {
      EXPECT_THAT(players_error, ::testing::HasSubstr(c.players_error));
    }
    if (c.heads_error.empty()) {
      EXPECT_EQ(heads_error, "");
      // Checked even when players() failed on the same save: damage behind the contract must leave
      // the shorter read complete.
      ASSERT_EQ(heads.size(), 2u);
      EXPECT_EQ(heads[0].uid, testing::PLAYER_A);
      EXPECT_EQ(heads[0].club_uid, testing::CLUB_A);
    } else {
      EXPECT_EQ(heads_error, players_error);
    }
    // With both reads successful, the short records are compared field by field with the full
    // ones.
    if (players_error.empty()) {
      ASSERT_EQ(heads.size(), records.size());
      size_t contracts = 0;  // so that the contract's own decode is compared
      for (size_t i = 0; i < records.size(); ++i) {
        // The model's fields to the contract, nothing after it or of the person.
        PlayerRecord head;
        head.uid = records[i].uid;
        head.unique_id = records[i].unique_id;
        head.height_cm = records[i].height_cm;
        head.club_reputation = records[i].club_reputation;
        head.club_uid = records[i].club_uid;
        head.club_name = records[i].club_name;
        head.on_loan = records[i].on_loan;
        head.loan_parent_club_uid = records[i].loan_parent_club_uid;
        head.loan_parent_club_name = records[i].loan_parent_club_name;
        head.loan_end = records[i].loan_end;
        head.transfer_value = records[i].transfer_value;
        head.transfer_value_state = records[i].transfer_value_state;
        head.club_join_date = records[i].club_join_date;
        head.contract = records[i].contract;
        EXPECT_EQ(heads[i], head);
        contracts += records[i].contract.has_value();
      }
      EXPECT_GT(contracts, 0u);
    }
  }
}

// A file that gives fewer bytes than its status promised (another program
// cut it while it was read) is refused; what a read hands out is exactly the
// file's bytes, also for a large file read in pieces on several threads.
TEST(GamesaveOpen, AFileThatEndsEarlyIsCutShort) {
  const std::vector<uint8_t> save = tiny_save_bytes();
  // Five bytes, fewer than the eight of a whole magic.
  const std::vector<uint8_t> magic_start(save.begin(), save.begin() + 5);
  constexpr size_t PIECE = size_t{8} << 20;
  std::vector<uint8_t> large = save;
  std::mt19937 random(3);
  while (large.size() < 3 * PIECE + 7) large.push_back(static_cast<uint8_t>(random()));
  struct Case {
    const char* what;
    // A reference, so the large file is not copied for each case; the vectors above must outlive
    // the list.
    const std::vector<uint8_t>& file;
    size_t claimed;  // the size the read is told the file has
    bool cut_short;
  };
  // The five-byte file is claimed to have 8 bytes and still does not count as cut short: the read
  // hands out the five bytes it found. The large cases are 3 * 8 MiB + 7 bytes, so they end in a
  // partial piece.
  const std::vector<Case> cases = {
      {"a whole save", save, save.size(), false},
      {"a save one byte short", save, save.size() + 1, true},
      {"a save half its size", save, save.size() * 2, true},
      {"the start of a magic", magic_start, 8, false},
      {"a large save", large, large.size(), false},
      {"a large save one byte short", large, large.size() + 1, true},
      {"a large save a piece short", large, large.size() + PIECE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = temp_path("short.fm");
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is opened for reading.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()),
               static_cast<std::streamsize>(c.file.size()));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
      const auto bytes = detail::read_open_file(fd, c.claimed, path);
      // Reaching this line means the read did not throw, which is right just for the cases that
      // are not cut short.
      EXPECT_FALSE(c.cut_short);
      const ByteView got = bytes->bytes();
      // The form with four iterators also compares the lengths, so a missing or extra byte fails.
      EXPECT_TRUE(std::equal(got.begin(), got.end(), c.file.begin(), c.file.end()));
    } catch (const CorruptSaveError& e) {
      EXPECT_TRUE(c.cut_short);
      EXPECT_THAT(e.what(), ::testing::HasSubstr("cut short"));
    }
    ::close(fd);
    std::filesystem::remove(path);
  }
}

// A large span's checksum, summed in pieces on several threads, is zlib's
// checksum of the whole, whatever the pieces' count and a last piece longer
// than the others; a changed byte anywhere changes it.
TEST(GamesaveChecksum, PiecesJoinToTheChecksumOfTheWhole) {
  constexpr size_t PIECE = size_t{8} << 20;
  std::mt19937 random(7);
  // Nine pieces of 8 MiB and 5 bytes more, so the size does not divide evenly.
  std::vector<uint8_t> bytes(9 * PIECE + 5);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  // An empty span, a single byte, one byte short of a piece, a few pieces with a remainder, and
  // the whole.
  for (const size_t size : {size_t{0}, size_t{1}, PIECE - 1, 3 * PIECE + 12345, bytes.size()}) {
    SCOPED_TRACE(size);
    const ByteView span(bytes.data(), size);
    EXPECT_EQ(detail::crc32_of(span), crc(bytes.data(), size));
  }
  // The first byte, one in the middle and the last. The flips are not undone, so `before` is taken
  // anew for each.
  for (const size_t at : {size_t{0}, 4 * PIECE + 3, bytes.size() - 1}) {
    const uint32_t before = detail::crc32_of(bytes);
    bytes[at] ^= 0x10;
    EXPECT_NE(detail::crc32_of(bytes), before) << at;
    EXPECT_EQ(detail::crc32_of(bytes), crc(bytes.data(), bytes.size())) << at;
  }
}
// Whatever is not a regular file is refused at once; a FIFO without a writer
// would otherwise block the open for ever.
TEST(GamesaveOpen, OnlyARegularFileIsASave) {
  const std::string fifo = temp_path("fifo.fm");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(open(fifo), NotAGamesaveError);
  std::filesystem::remove(fifo);
  const std::string folder = temp_path("folder.fm");
  std::filesystem::create_directory(folder);
  EXPECT_THROW(open(folder), NotAGamesaveError);
  std::filesystem::remove(folder);
  // A character device, the third kind of path that is not a regular file, after the FIFO and the
  // folder.
  EXPECT_THROW(open("/dev/null"), NotAGamesaveError);
}

// The cap of 1024 bytes goes in as max_section_bytes. The save is compressed, so the limit has to
// hold for the decoded size and not just for the stored one.
TEST(GamesaveOpen, DecodedSizeIsCapped) {
  TinyOptions o;
  o.compress = true;
  EXPECT_THROW(open_bytes(tiny_save_bytes(o), true, 1024), CorruptSaveError);
}

// Strict opening depends on the build's family, while known_build depends on the exact build:
// 27.9.9+1 opens strictly and is still reported as not known.
TEST(GamesaveOpen, BuildsOutsideTheFamilyNeedLenientOpening) {
  TinyOptions o;
  o.build = "28.0.0+1";
  EXPECT_THROW(open_bytes(tiny_save_bytes(o)), UnsupportedGameError);
  auto lenient = open_bytes(tiny_save_bytes(o), false);
  EXPECT_FALSE(lenient->info().known_build);
  EXPECT_EQ(lenient->players().to_vector().size(), 2u);

  o.build = "27.9.9+1";  // in the family, never tested
  auto untested = open_bytes(tiny_save_bytes(o));
  EXPECT_FALSE(untested->info().known_build);

  // A later format version, sealed as its writer would; the same byte
  // changed in a sealed save is damage.
  auto newer = tiny_save_bytes();
  // Byte 8 is the low byte of the format version, right behind the 8-byte magic.
  newer[8] = 2;
  EXPECT_THROW(open_bytes(newer), CorruptSaveError);
  // With the checksum right again, the version itself is what gets refused, and the error type
  // changes from damage to an unsupported game.
  reseal(newer);
  EXPECT_THROW(open_bytes(newer), UnsupportedGameError);
}

// The save is compressed, so a hold has to refer to decoded bytes.
TEST(GamesaveSections, HoldsNestAndEndWhenAnExceptionLeaves) {
  TinyOptions o;
  o.compress = true;
  auto save = open_bytes(tiny_save_bytes(o));
  SaveContext& ctx = save->context();
  try {
    SectionHold outer = ctx.section("game_db");
    {
      SectionHold inner = ctx.section("game_db");
      EXPECT_EQ(ctx.active_holds("game_db"), 2);
      // The same address shows that the inner hold shares the outer one's bytes and does not
      // decode the section again.
      EXPECT_EQ(inner.bytes().data(), outer.bytes().data());
      EXPECT_EQ(inner.bytes()[0], 'G');
    }
    EXPECT_EQ(ctx.active_holds("game_db"), 1);
    EXPECT_EQ(outer.bytes()[0], 'G');
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  // The outer hold was still active at the throw, so the count can reach 0 only through its
  // destructor.
  EXPECT_EQ(ctx.active_holds("game_db"), 0);
  EXPECT_THROW(ctx.section("no_such_section"), CorruptSaveError);
}

TEST(GamesaveSections, AHoldKeepsItsBytesAfterTheSaveCloses) {
  auto save = open_bytes(tiny_save_bytes());
  SectionHold hold = save->context().section("humans");
  // Destroys the save while the hold lives; the read below works because the hold keeps the bytes
  // alive.
  save.reset();
  EXPECT_EQ(read_u32(hold, 0), 1u);
}

// Here the save object still exists after close(), so the refusal comes from its closed state.
TEST(GamesaveSections, AClosedSaveRefusesNewHolds) {
  auto save = open_bytes(tiny_save_bytes());
  save->close();
  EXPECT_THROW(save->context().section("game_db"), CorruptSaveError);
}

TEST(GamesaveCache, ReturnsTheStoredValueOnTheSecondCall) {
  auto save = open_bytes(tiny_save_bytes());
  SaveContext& ctx = save->context();
  int calls = 0;
  auto factory = [&] {
    ++calls;
    return std::vector<int>{1, 2, 3};
  };
  auto first = ctx.cached<std::vector<int>>("quorvane.person_table", factory);
  auto second = ctx.cached<std::vector<int>>("quorvane.person_table", factory);
  EXPECT_EQ(calls, 1);
  // The same pointer, not just an equal value: the second call shares the stored object.
  EXPECT_EQ(first.get(), second.get());
  // A key stays tied to the type it was stored with, so asking for another type throws instead of
  // replacing the value or misreading it.
  EXPECT_THROW(ctx.cached<int>("quorvane.person_table", [] { return 1; }), qv::TypeError);

  ctx.drop_cached("quorvane.person_table");
  EXPECT_FALSE(ctx.is_cached("quorvane.person_table"));
  ctx.cached<std::vector<int>>("quorvane.person_table", factory);
  // Dropping the entry makes the next call run the factory again, hence two calls in all.
  EXPECT_EQ(calls, 2);

  EXPECT_THROW(ctx.cached<int>("failing", []() -> int { throw std::runtime_error("no"); }),
               std::runtime_error);
  // A factory that throws leaves no entry behind, so a later call with this key can try again.
  EXPECT_FALSE(ctx.is_cached("failing"));
}

// Two separate encodings must agree byte for byte, with and without compression, so nothing in the
// output may depend on time or addresses.
TEST(GamesaveWriter, SameContentsGiveTheSameBytes) {
  EXPECT_EQ(tiny_save_bytes(), tiny_save_bytes());
  TinyOptions o;
  o.compress = true;
  EXPECT_EQ(tiny_save_bytes(o), tiny_save_bytes(o));
}

TEST(GamesaveWriter, RefusesWhatTheFormatCannotHold) {
  SaveWriter w("27.0.0+2493426");
  EXPECT_THROW(w.add_raw_section("", {}), qv::ValueError);
  // The model names are reserved from construction on, so this is refused although no player has
  // been added.
  EXPECT_THROW(w.add_raw_section("model/players", {}), qv::ValueError);
  // A section without bytes is allowed, but it takes the name, so the second one is a duplicate.
  w.add_raw_section("game_db", {});
  EXPECT_THROW(w.add_raw_section("game_db", {}), qv::ValueError);
  ClubRecord bad;
  // The byte 0xFF cannot occur in valid UTF-8.
  bad.name = "\xFF";
  EXPECT_THROW(w.add(bad), qv::ValueError);
}

}  // namespace
}  // namespace gamesave
