// game_db's directory, name pools and person table, and the person block
// decoder (FORMAT.md 4.1 to 4.4).
#include <algorithm>
#include <cstring>

#include "common/utf8.hpp"
#include "gamesave/format.hpp"
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

// Looks up an id in the directory: a count at byte 4, then 12-byte entries of id, offset and
// length from byte 8, so entry 2 starts at 32. A missing id gives nullopt, while damage throws.
// The first entry with the id wins.
std::optional<std::pair<int64_t, int64_t>> find_region(ByteView db, uint32_t id) {
  if (!fits(db, 0, 8) || !std::equal(GAME_DB_MAGIC.begin(), GAME_DB_MAGIC.end(), db.begin()))
    throw CorruptSaveError("game_db has no directory");
  const uint32_t count = read_u32(db, 4);
  // The cap and the fit are both checked before the loop, so each entry can be read without a test
  // of its own.
  if (count > MAX_GAME_DB_REGIONS || !fits(db, 8, size_t{count} * 12))
    throw CorruptSaveError("game_db directory is damaged");
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 8 + size_t{i} * 12;
    if (read_u32(db, at) != id) continue;
    const uint32_t offset = read_u32(db, at + 4);
    const uint32_t length = read_u32(db, at + 8);
    // Only the entry asked for has its bounds checked. Callers may take a subspan of the returned
    // range without checking again.
    if (!fits(db, offset, length)) throw CorruptSaveError("game_db region runs past its end");
    return std::make_pair(int64_t{offset}, int64_t{length});
  }
  return std::nullopt;
}

// The person table has no directory entry in use here: it is taken to start where the name pools
// end. That may be the very end of `db`, and walk_person_table checks for room.
int64_t person_table_offset(ByteView db) {
  auto pools = find_region(db, REGION_NAME_POOLS);
  if (!pools) throw CorruptSaveError("game_db has no name pools");
  return pools->first + pools->second;
}

// Copies the names of each pool into one text buffer with an offset list. The region must be
// filled exactly, since person blocks refer to names by index and a misread length would shift
// every name after it.
NamePools parse_name_pools(ByteView db) {
  auto region = find_region(db, REGION_NAME_POOLS);
  if (!region) throw CorruptSaveError("game_db has no name pools");
  NamePools out;
  out.offset = region->first;
  out.end_offset = region->first + region->second;
  ByteView r = db.subspan(static_cast<size_t>(region->first), static_cast<size_t>(region->second));
  // The bounded readers throw ReadPastEndError when a length leads out of the region. It is turned
  // into CorruptSaveError below, so callers meet one kind of error for a damaged file.
  try {
    if (!std::equal(NAME_POOLS_MAGIC.begin(), NAME_POOLS_MAGIC.end(), r.begin()) || r.size() < 8)
      throw CorruptSaveError("name pools have no header");
    const uint32_t pools = read_u32(r, 4);
    if (pools > 16) throw CorruptSaveError("bad name pool count");
    size_t pos = 8;
    for (uint32_t p = 0; p < pools; ++p) {
      const uint32_t names = read_u32(r, pos);
      pos += 4;
      // Each name needs at least its two length bytes, so 100 remaining bytes can hold no more
      // than 50 names. The test comes before the reserve, which keeps a false count from claiming
      // memory.
      if (names > (r.size() - pos) / 2) throw CorruptSaveError("bad name count");
      NamePool pool;
      pool.starts.reserve(size_t{names} + 1);
      for (uint32_t i = 0; i < names; ++i) {
        const uint16_t len = read_u16(r, pos);
        if (len > MAX_NAME_BYTES) throw CorruptSaveError("name too long");
        std::string_view name = as_text(slice(r, pos + 2, len));
        if (!qv::utf8::valid(name)) throw CorruptSaveError("name is not valid UTF-8");
        pool.starts.push_back(static_cast<uint32_t>(pool.text.size()));
        pool.text.append(name);
        pos += 2 + len;
      }
      // One closing offset after the last name, so that name i spans starts[i] to starts[i + 1]
      // for the last one too. The names "Al" and "Bo" give 0, 2, 4, and an empty pool gives just
      // 0.
      pool.starts.push_back(static_cast<uint32_t>(pool.text.size()));
      out.pools.push_back(std::move(pool));
    }
    if (pos != r.size()) throw CorruptSaveError("name pools do not fill their region");
  } catch (const ReadPastEndError&) {
    throw CorruptSaveError("name pools run past their region");
  }
  return out;
}

namespace {

// The strict closing header of record `ordinal` in [begin, limit): the
// ordinal, three zero bytes before it, a uid that is neither 0 nor FFFFFFFF,
// repeated after it.
std::optional<size_t> locate_strict(ByteView data, uint32_t ordinal, size_t begin, size_t limit,
                                    uint64_t& scanned, uint64_t budget) {
  // The search key is the ordinal's four bytes as they lie in memory. Small ordinals are common
  // byte patterns, so most of the work below is telling a real header from a chance match.
  uint8_t key[4];
  std::memcpy(key, &ordinal, 4);
  size_t pos = begin;
  while (pos < limit) {
    auto probe = find_bytes(data, ByteView(key, 4), pos, limit);
    // Counts the bytes covered by each search. The total is passed by reference and runs on across
    // all records of the table, so data full of false matches ends in an error instead of a very
    // long walk.
    scanned += (probe ? *probe + 4 : limit) - pos;
    if (scanned > budget) throw CorruptSaveError("person table search budget exceeded");
    if (!probe) return std::nullopt;
    const size_t p = *probe;
    pos = p + 1;
    // At least the tag byte and the flags word lie before the ordinal.
    if (p < begin + 9 || !fits(data, p, 12)) continue;
    // These three bytes are also the last three of the eight-byte flags word that
    // walk_person_table reads just before the ordinal, so a record with any of them set is not
    // recognised.
    if (data[p - 1] || data[p - 2] || data[p - 3]) continue;
    const uint32_t uid = read_u32(data, p + 4);
    if (uid == 0 || uid == 0xFFFFFFFFu || read_u32(data, p + 8) != uid) continue;
    return p;
  }
  return std::nullopt;
}

}  // namespace

// Records carry no length, so each is delimited by finding its closing header, with ordinals
// counting up from 0. If a record starts at 1000 and its ordinal is found at 1040, its flags lie
// at 1032, it ends at 1052, and the next one starts there.
std::vector<PersonEntry> walk_person_table(ByteView data, int64_t table_offset) {
  const int64_t n = static_cast<int64_t>(data.size());
  if (table_offset < 0 || table_offset + 5 > n)
    throw CorruptSaveError("person table header is out of bounds");
  const uint32_t count = read_u32(data, static_cast<size_t>(table_offset));
  // The most records that could fit at the minimum size. Checking the count against it first keeps
  // the reserve in proportion to the file.
  const int64_t room = (n - table_offset) / static_cast<int64_t>(MIN_PERSON_RECORD_BYTES);
  if (count < 1 || count > room || count > MAX_PERSONS)
    throw CorruptSaveError("invalid person table count");
  std::vector<PersonEntry> out;
  out.reserve(count);
  size_t cursor = static_cast<size_t>(table_offset) + PERSON_TABLE_HEADER_BYTES;
  uint64_t scanned = 0;
  // Eight times the table's bytes plus 65,536: a table of 1,000,000 bytes may cost 8,065,536
  // searched bytes. A walk without false matches covers each byte about once.
  const uint64_t budget = static_cast<uint64_t>(n - table_offset) * 8 + 65536;
  for (uint32_t k = 0; k < count; ++k) {
    auto trailer = locate_strict(data, k, cursor, data.size(), scanned, budget);
    // There is no way to skip a record, because the start of the next one is known only from the
    // end of this one.
    if (!trailer) throw CorruptSaveError("could not delimit person record " + std::to_string(k));
    PersonEntry e;
    e.start = static_cast<int64_t>(cursor);
    e.end = static_cast<int64_t>(*trailer + 12);
    e.flags = read_u64(data, *trailer - 8);
    e.tag = data[cursor];
    out.push_back(e);
    cursor = *trailer + 12;
  }
  return out;
}

// Finds the first closing header for one ordinal inside a window. It applies the same tests as
// locate_strict, but has no search budget and no minimum distance from the start, and reports a
// failure as nullopt instead of throwing.
std::optional<ClosingHeader> closing_person_header(ByteView data, int64_t pindex, int64_t minimum,
                                                   int64_t stop, int64_t /*uid*/,
                                                   std::optional<int64_t> /*upper_uid*/) {
  // By the identity-header convention the trailer carries the next person's
  // uid, so neither uid is required to match: the ordinal key, the zero
  // bytes and the repeated uid identify the header.
  if (pindex < 0 || pindex > 0xFFFFFFFFll) return std::nullopt;
  auto [lo, hi] = clamp_window(data, minimum, stop);
  const uint32_t key32 = static_cast<uint32_t>(pindex);
  uint8_t key[4];
  std::memcpy(key, &key32, 4);
  size_t pos = lo;
  while (pos < hi) {
    auto probe = find_bytes(data, ByteView(key, 4), pos, hi);
    if (!probe) return std::nullopt;
    const size_t p = *probe;
    pos = p + 1;
    // The test for zero bytes looks back three places, which may reach before `lo` but must not
    // pass the start of the data. The 12 bytes of the header itself must all lie before `hi`.
    if (p < 3 || p + 12 > hi) continue;
    if (data[p - 1] || data[p - 2] || data[p - 3]) continue;
    const uint32_t t = read_u32(data, p + 4);
    if (t == 0 || t == 0xFFFFFFFFu || read_u32(data, p + 8) != t) continue;
    return ClosingHeader{static_cast<int64_t>(p), t};
  }
  return std::nullopt;
}

PersonBlockDecoder build_person_block_decoder(const PersonBlockLayout& layout,
                                              const NamePools* name_pools,
                                              const ClubIndex* club_index,
                                              std::optional<qv::Date> game_date,
                                              std::string_view source) {
  return PersonBlockDecoder(&pkg(), layout, name_pools, club_index, game_date, std::string(source));
}

// Whole years, less one if the birthday has not come yet that year: born 10 May 2000, the age on 9
// May 2020 is 19. Someone born on 29 February turns a year older on 1 March in a common year. A
// birth after `on` gives no age.
std::optional<int> age_on(const std::optional<qv::Date>& birth, const std::optional<qv::Date>& on) {
  if (!birth || !on || *on < *birth) return std::nullopt;
  int age = on->year - birth->year;
  if (std::make_pair(on->month, on->day) < std::make_pair(birth->month, birth->day)) --age;
  return age;
}

namespace {

// FFFFFFFF means no name. An index or pool out of range is treated the same way, so a chance
// marker with random bytes after it is turned down quietly.
std::optional<std::string_view> pool_name(const NamePools& pools, size_t pool, uint32_t index) {
  if (index == 0xFFFFFFFFu || pool >= pools.pools.size()) return std::nullopt;
  const NamePool& p = pools.pools[pool];
  if (index >= p.size()) return std::nullopt;
  return p.at(index);
}

// Tells a person block from marker bytes that occur by chance. It does no bounds checks of its
// own: the caller must have shown that the whole block fits and that the personality bytes lie
// inside it.
bool plausible(ByteView db, size_t at, const PersonBlockLayout& layout, const NamePools& pools,
               int64_t floor) {
  const uint32_t first = read_u32(db, at + 4), sur = read_u32(db, at + 8),
                 common = read_u32(db, at + 12);
  // A common name is enough by itself, even an empty one; otherwise both first name and surname
  // must resolve.
  const bool named =
      pool_name(pools, COMMON_NAME_POOL, common).has_value() ||
      (pool_name(pools, FIRST_NAME_POOL, first) && pool_name(pools, SURNAME_POOL, sur));
  if (!named) return false;
  const uint32_t birth = read_u32(db, at + 16);
  // Zero is accepted as an unknown birth date, while any other value must unpack.
  if (birth != 0 && !unpack_date(birth)) return false;
  const size_t p = at + static_cast<size_t>(layout.personality_offset);
  for (size_t i = 0; i < 8; ++i) {
    const int v = db[p + i];
    // All eight personality bytes must lie between the floor and 20.
    if (v < floor || v > 20) return false;
  }
  return true;
}

}  // namespace

// Scans the window for plausible blocks and decodes the first. Later ones are only counted, so
// `candidates` tells the caller how ambiguous the match was. No usable block gives nullopt, not an
// exception.
std::optional<PersonRecord> decode_person_block(PersonBlockDecoder& self, ByteView db,
                                                int64_t window_start, int64_t window_end,
                                                std::optional<int64_t> personality_floor) {
  const PersonBlockLayout& layout = self.layout();
  const NamePools* pools = self.name_pools();
  // With at least 48 bytes per block and the personality bytes inside it, the one fit test in the
  // loop covers every fixed offset read afterwards.
  if (!pools || layout.block_bytes < 48 || layout.personality_offset < 0 ||
      layout.personality_offset + 8 > layout.block_bytes)
    return std::nullopt;
  auto [ws, we] = clamp_window(db, window_start, window_end);
  const int64_t floor = personality_floor.value_or(layout.default_personality_floor);
  const auto marker = marker_bytes(layout.marker);
  const size_t block = static_cast<size_t>(layout.block_bytes);

  std::optional<size_t> first;
  int count = 0;
  size_t pos = ws;
  while (pos < we && count < layout.max_candidates) {
    auto hit = find_bytes(db, ByteView(marker.data(), 4), pos, we);
    if (!hit) break;
    // Moves one byte past the hit whether or not it is accepted, so a false marker cannot hide a
    // real block that begins inside it.
    pos = *hit + 1;
    if (*hit + block > we || !plausible(db, *hit, layout, *pools, floor)) continue;
    if (!first) first = *hit;
    ++count;
    // When a unique match is required, a second plausible block ends the search with no result
    // rather than a guess between the two.
    if (count > 1 && self.require_unique_candidate) return std::nullopt;
  }
  if (!first) return std::nullopt;

  const size_t at = *first;
  PersonRecord r;
  auto first_name = pool_name(*pools, FIRST_NAME_POOL, read_u32(db, at + 4));
  auto surname = pool_name(*pools, SURNAME_POOL, read_u32(db, at + 8));
  auto common = pool_name(*pools, COMMON_NAME_POOL, read_u32(db, at + 12));
  if (first_name) r.first_name = std::string(*first_name);
  if (surname) r.surname = std::string(*surname);
  if (common) r.common_name = std::string(*common);
  // A common name that is not empty comes first, then first name and surname together. An empty
  // common name is used only when that pair is incomplete, so `name` is then set but empty.
  if (common && !common->empty())
    r.name = std::string(*common);
  else if (first_name && surname)
    r.name = std::string(*first_name) + " " + std::string(*surname);
  else if (common)
    r.name = std::string(*common);
  r.block_offset = static_cast<int64_t>(at);
  r.candidates = count;
  const uint32_t birth = read_u32(db, at + 16);
  if (birth != 0) r.birth_date = unpack_date(birth);
  r.age = age_on(r.birth_date, self.game_date());
  r.nation_id = id_or_none(read_u32(db, at + 20));
  r.second_nation_id = id_or_none(read_u32(db, at + 24));
  // Zero means no height was recorded, so the field stays unset.
  if (const uint8_t h = db[at + 32]; h != 0) r.height_cm = h;
  r.club_uid = id_or_none(read_u32(db, at + 28));
  // The club name is filled in only if an index was supplied and knows the uid. The uid itself is
  // kept either way.
  if (r.club_uid && self.club_index())
    if (const ClubRecord* c = self.club_index()->club(*r.club_uid)) r.club_name = c->name;
  const size_t p = at + static_cast<size_t>(layout.personality_offset);
  Personality pers;
  pers.adaptability = db[p + 0];
  pers.ambition = db[p + 1];
  pers.controversy = db[p + 2];
  pers.loyalty = db[p + 3];
  pers.pressure = db[p + 4];
  pers.professionalism = db[p + 5];
  pers.sportsmanship = db[p + 6];
  pers.temperament = db[p + 7];
  r.personality = pers;
  return r;
}

}  // namespace gamesave::detail
