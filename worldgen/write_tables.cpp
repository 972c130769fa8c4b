// The layouts of game_db that the importer finds by search rather than by
// the package's indexes: the club in-game data table, the currency table,
// the team records and each player's interest block. Their shapes are the
// importer's readers' (importer/readers/facilities, currencies,
// team_records, interest_blocks).
#include <algorithm>
#include <array>
#include <string>

#include "common/error.hpp"
#include "worldgen/layout_writers.hpp"

namespace gamesave::worldgen::detail {
namespace {

constexpr size_t TEAM_TEXT_LIMIT = 120;
constexpr size_t CURRENCY_TEXT_LIMIT = 200;
constexpr size_t MAX_RATING_ENTRIES = 2000;
constexpr size_t MAX_INTEREST = 299;
constexpr std::array<uint8_t, 8> INTEREST_TAIL = {0x01, 0x00, 0x6C, 0x07, 0x01, 0x00, 0x6C, 0x07};

uint8_t rating_byte(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// One row: the index, the training rating, the entries, the 01 .. 01 block
// with its flag (01: 19 more bytes), then the blocks opening 03, 03 and 02
// and the three youth ratings. `broken` puts a wrong byte where the last
// of those blocks opens.
void ratings_row(Bytes& db, uint32_t index, const ClubRatings& r, bool broken) {
  if (r.entries.size() > MAX_RATING_ENTRIES)
    throw qv::ValueError("a club ratings row holds at most 2000 entries");
  // Bytes the importer does not read are FF: no run of zeros in them can
  // pass for a team record, nor a small row index.
  constexpr uint8_t FREE = 0xFF;
  db.u32(index);
  db.u8(rating_byte(r.training));
  db.fill(2, FREE);
  db.u16(r.entries.size());
  for (uint32_t e : r.entries) db.u32(e);
  db.u8(1);
  db.fill(33, FREE);
  db.u8(1);
  db.fill(39, FREE);
  db.u8(r.long_form ? 1 : 0);
  if (r.long_form) db.fill(19, FREE);
  db.fill(5, FREE);
  db.u8(3);
  db.fill(20, FREE);
  db.u8(3);
  db.fill(20, FREE);
  db.u8(broken ? 9 : 2);
  db.fill(23 + 12, FREE);
  db.u8(rating_byte(r.youth_facilities));
  db.u8(rating_byte(r.youth_coaching));
  db.u8(rating_byte(r.youth_recruitment));
}

void length_text(Bytes& db, std::string_view text, size_t limit, std::string_view what) {
  if (text.size() > limit)
    throw qv::ValueError(std::string(what) + " of " + std::to_string(text.size()) +
                         " bytes is too long");
  db.u32(text.size());
  db.text(text);
}

}  // namespace

void write_club_ratings(Bytes& db, const World& world) {
  const size_t n = world.clubs.size();
  if (world.club_ratings.size() != n)
    throw qv::ValueError("the club ratings table needs one row per club");
  // The table's signature (its count, then row 0's index) once before it,
  // followed by a row the search must refuse.
  if (n > 0) {
    db.u32(n);
    ratings_row(db, 0, world.club_ratings[0], true);
  }
  db.u32(n);
  for (size_t k = 0; k < n; ++k)
    ratings_row(db, static_cast<uint32_t>(k), world.club_ratings[k], false);
}

void write_currencies(Bytes& db, const World& world) {
  db.u32(world.currencies.size());
  db.u16(0);
  const qv::Date& today = world.options.game_date;
  for (size_t i = 0; i < world.currencies.size(); ++i) {
    const Currency& c = world.currencies[i];
    length_text(db, c.name, CURRENCY_TEXT_LIMIT, "currency name");
    length_text(db, c.short_name, CURRENCY_TEXT_LIMIT, "currency short name");
    length_text(db, c.plural, CURRENCY_TEXT_LIMIT, "currency plural");
    length_text(db, c.symbol, CURRENCY_TEXT_LIMIT, "currency symbol");
    db.f32(c.rate);
    db.u32(c.history);
    // Rate history: month by month back from the game date.
    for (size_t h = 0; h < c.history; ++h) {
      db.u32(pack_date(today.plus_days(-30 * static_cast<int64_t>(c.history - h))));
      db.u16(static_cast<uint16_t>(std::clamp(c.rate * 1000.0f, 0.0f, 65535.0f)));
      db.u8(1);
    }
    db.u32(i);
    db.u32(static_cast<uint32_t>(c.id));
    db.u32(static_cast<uint32_t>(c.id));
    db.u8(0);
  }
}

void write_team_texts(Bytes& db, const World& world) {
  for (const TeamText& t : world.team_texts) {
    const size_t limit = t.decoy ? 1024 : TEAM_TEXT_LIMIT;
    db.u8(0);
    db.u8(static_cast<uint64_t>(t.type));
    db.u8(0);
    db.u8(t.flag ? 1 : 0);
    db.fill(7, 0xFF);
    length_text(db, t.name, limit, "team name");
    db.u8(0);
    length_text(db, t.short_name, limit, "team short name");
    db.u8(0);
    db.u32(static_cast<uint32_t>(t.team_id));
    db.fill(8, 0xFF);
    db.u8(0x0A);
  }
}

void write_interest_block(Bytes& db, const InterestBlock& block, uint64_t seed) {
  if (block.club_indexes.size() > MAX_INTEREST)
    throw qv::ValueError("an interest block lists at most 299 clubs");
  if (block.rated_run || block.decoy == InterestDecoy::bad_run) {
    db.u8(1);
    uint64_t x = seed | 1;
    for (int j = 0; j < 15; ++j) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      db.u8(1 + (x >> 33) % 20);
    }
    if (block.decoy == InterestDecoy::bad_run) db.data[db.size() - 7] = 21;
  } else {
    db.u8(0);
  }
  db.u16(block.club_indexes.size());
  for (uint32_t index : block.club_indexes) db.u32(index);
  db.u16(0xFFFF);
  uint32_t date = pack_date(block.date);
  if (block.decoy == InterestDecoy::dated_1900) date = pack_date(qv::Date{1900, 1, 1});
  if (block.decoy == InterestDecoy::bad_date) date = static_cast<uint32_t>(block.date.year) << 16;
  db.u32(date);
  db.u8(0x5A);
  for (uint8_t b : INTEREST_TAIL) db.u8(b);
}

}  // namespace gamesave::worldgen::detail
