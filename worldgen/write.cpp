// Writes a world as a save (gamesave/FORMAT.md): game_db laid out byte by
// byte (directory, club table, the importer's tables, stadium index, name
// pools, person table with player bodies and staff records), the humans and
// tactics sections, the raw manager sections, the model sections through
// the package's writer, then the damage the write options ask for.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "common/error.hpp"
#include "gamesave/format.hpp"
#include "gamesave/layouts.hpp"
#include "gamesave/scan.hpp"
#include "worldgen/layout_writers.hpp"
#include "worldgen/memory.hpp"
#include "worldgen/variants.hpp"
#include "worldgen/world.hpp"
#include "gamesave/writer.hpp"

namespace gamesave::worldgen {
namespace {

using detail::Bytes;
using detail::packed;

// A missing id becomes NO_VALUE, and a present one is cut to its low 32 bits, so range checks
// belong before the call.
uint32_t id_or_none(const std::optional<int64_t>& v) {
  return v ? static_cast<uint32_t>(*v) : NO_VALUE;
}

// Accepts 1 to 0xFFFFFFFD. Zero and 0xFFFFFFFF are the two values false_closing_header refuses as
// a repeated uid, so a person carrying one of them could not be announced by the trailer before
// it.
void check_uid(int64_t uid, std::string_view what) {
  if (uid <= 0 || uid >= 0xFFFFFFFEll)
    throw qv::ValueError(std::string(what) + " uid " + std::to_string(uid) +
                         " does not fit the person table");
}

// Deduplicating name pools: first names, surnames, common names.
class Pools {
 public:
  // Returns the name's position in its pool, adding it on first sight. Asking one pool for "Ana",
  // "Bo", "Ana" gives 0, 1, 0: try_emplace leaves the stored index alone when the key is already
  // there. A missing name gets NO_VALUE and takes no slot; an overlong one throws.
  uint32_t index(size_t pool, const std::optional<std::string>& name) {
    if (!name) return NO_VALUE;
    if (name->size() > MAX_NAME_BYTES)
      throw qv::ValueError("name of " + std::to_string(name->size()) + " bytes is too long");
    auto [it, fresh] = maps_[pool].try_emplace(*name, static_cast<uint32_t>(names_[pool].size()));
    // The list points at the map's own keys. This holds while the map grows, because unordered_map
    // keeps its elements in place when it rehashes.
    if (fresh) names_[pool].push_back(&it->first);
    return it->second;
  }
  // Names go out in order of insertion, so a name's place in the written pool equals the number
  // index() handed out. Names added after this call would have an index but no text in the save.
  void write(Bytes& out) const {
    for (uint8_t b : NAME_POOLS_MAGIC) out.u8(b);
    out.u32(3);
    for (const auto& pool : names_) {
      out.u32(pool.size());
      for (const std::string* n : pool) {
        out.u16(n->size());
        out.text(*n);
      }
    }
  }

 private:
  std::unordered_map<std::string, uint32_t> maps_[3];
  std::vector<const std::string*> names_[3];
};

// What a person block needs, with names already turned into pool indexes. The fields are gathered
// ahead of the person table because the pools are written before it.
struct PersonBlockFields {
  uint32_t first = NO_VALUE, surname = NO_VALUE, common = NO_VALUE;
  std::optional<qv::Date> birth;
  std::optional<int64_t> nation, second_nation, club;
  int height = 0;
  Personality personality;
};

// Appends one person block. Missing ids and names go out as NO_VALUE, and height is forced into
// one byte: 0 stands for a height that was not given.
void person_block(Bytes& out, const PersonBlockFields& f) {
  out.marker(PersonBlockLayout{}.marker);
  out.u32(f.first);
  out.u32(f.surname);
  out.u32(f.common);
  out.u32(packed(f.birth));
  out.u32(id_or_none(f.nation));
  out.u32(id_or_none(f.second_nation));
  out.u32(id_or_none(f.club));
  out.u8(static_cast<uint8_t>(std::clamp(f.height, 0, 255)));
  out.u8(0);
  // The bytes follow the order in which for_each_field visits the personality fields, so
  // reordering those fields changes the save. A missing value is written as 1, the bottom of the 1
  // to 20 range.
  qv::for_each_field(f.personality, [&](std::string_view, const std::optional<int>& v) {
    out.u8(static_cast<uint8_t>(std::clamp(v.value_or(1), 1, 20)));
  });
  out.zeros(6);
}

// A person record's closing part: flags, ordinal, the next person's uid twice.
void trailer(Bytes& out, uint64_t flags, uint32_t ordinal, uint32_t next_uid) {
  // The upper flag bytes are zero for small flags, and they supply the three zero bytes that a
  // closing header has in front of its ordinal. The trailer is 20 bytes long, with the ordinal 8
  // bytes in.
  out.u64(flags);
  out.u32(ordinal);
  out.u32(next_uid);
  out.u32(next_uid);
}

// The first position in [start, stop) that passes for the closing header
// of person record `key` (three zero bytes, the ordinal, a repeated uid).
std::optional<size_t> false_closing_header(const std::vector<uint8_t>& db, size_t start,
                                           size_t stop, uint32_t key) {
  uint8_t k[4];
  std::memcpy(k, &key, 4);
  size_t pos = start;
  // Only the four key bytes have to end by `stop`. The two uids after them may be read from beyond
  // it, which is how a hit overlapping the real trailer is noticed.
  while (pos + 4 <= stop) {
    const void* hit = memmem(db.data() + pos, stop - pos, k, 4);
    if (!hit) break;
    const size_t p = static_cast<size_t>(static_cast<const uint8_t*>(hit) - db.data());
    // The search resumes one byte after the hit, not four, so overlapping matches are seen too.
    pos = p + 1;
    // The three zero bytes must lie inside the range and both uids inside the buffer; a hit too
    // near either end cannot be a header.
    if (p < start + 3 || p + 12 > db.size()) continue;
    if (db[p - 1] || db[p - 2] || db[p - 3]) continue;
    uint32_t a, b;
    std::memcpy(&a, db.data() + p + 4, 4);
    std::memcpy(&b, db.data() + p + 8, 4);
    // Zero and all ones are not person uids, so even a matching pair of them does not make a
    // header.
    if (a == 0 || a == 0xFFFFFFFFu || a != b) continue;
    return p;
  }
  return std::nullopt;
}

// No byte of a person record before its trailer may pass for the closing
// header of this record or the next: the table walk would stop there.
void check_record(const std::vector<uint8_t>& db, size_t start, size_t trailer_at,
                  uint32_t ordinal) {
  // Both the record's own ordinal and the following one are tried. A hit is an error in the
  // layout, not in the world's values, hence logic_error instead of ValueError.
  for (uint32_t key : {ordinal, ordinal + 1})
    if (const auto p = false_closing_header(db, start, trailer_at, key))
      throw std::logic_error("person record " + std::to_string(ordinal) +
                             " holds a false closing header at " + std::to_string(*p));
}

// Ends a person record with its trailer. A woman's flags (0x1000) after two
// zero bytes, in record 15 before a person whose uid ends in 0x0F, read as
// the strict closing header of record 16 (FORMAT.md 4.3); one filler byte
// before the flags breaks that run of zeros. Only headers that reach into
// the flags are looked for here; check_record searches the whole record.
void close_record(Bytes& db, size_t start, uint64_t flags, uint32_t ordinal, uint32_t next_uid) {
  // The trailer is written first and inspected afterwards, because a false header can borrow its
  // uid bytes from the ordinal and next uid. In the case above, key 10 00 00 00 starts at the
  // second flag byte; the next eight bytes read 00 00 00 0F twice, the first 0F from ordinal 15
  // and the second from the uid.
  size_t trailer_at = db.size();
  trailer(db, flags, ordinal, next_uid);
  // A closing header spans 15 bytes: three zeros, the key and two uids. One starting 14 bytes
  // before the trailer just touches the first flag byte, so nothing earlier needs a look. Short
  // records start from their own beginning.
  const size_t near = trailer_at >= start + 14 ? trailer_at - 14 : start;
  if (false_closing_header(db.data, near, trailer_at + 8, ordinal + 1)) {
    // Drops the trailer just written, puts in the filler and writes the trailer again one byte
    // later. trailer_at has to be taken anew, or the final check would stop in the wrong place.
    db.data.resize(trailer_at);
    db.u8(0xFF);
    trailer_at = db.size();
    trailer(db, flags, ordinal, next_uid);
  }
  // The stop lies at the trailer's ordinal, 8 bytes past the flags' start, so the genuine header
  // is not reported as a false one.
  check_record(db.data, start, trailer_at + 8, ordinal);
}

// The finished game_db bytes with what else came out of laying them out. The spans are offsets
// into game_db and stay valid when the vector is moved, but not if bytes are inserted before a
// club row.
struct Layout {
  std::vector<uint8_t> game_db;
  std::vector<ClubRecordSpan> spans;
  std::vector<uint8_t> humans;
};

// Builds game_db front to back in one growing buffer. Sections whose place or size is known only
// later get zeros first and are patched by offset. Positions are kept as offsets and not as
// pointers, since any append may move the buffer.
Layout lay_out_game_db(const World& world, const WriteOptions& options) {
  const qv::Date& today = world.options.game_date;
  Layout out;
  Bytes db;
  // An estimate that spares regrowth; a world that exceeds it still gets written, as the buffer
  // can grow.
  detail::reserve_large(db.data, world.players.size() * 730 + world.staff.size() * 320 +
                                     world.clubs.size() * 700 + world.team_texts.size() * 80 +
                                     8192);

  // Directory: name pools and stadium index, offsets filled in below.
  for (uint8_t b : GAME_DB_MAGIC) db.u8(b);
  db.u32(2);
  // Room for two directory entries of three u32 each: region id, offset and length. They are
  // filled once the name pools are written.
  const size_t dir = db.size();
  db.zeros(24);

  // Club table: the rows back to back, the count five bytes before the first.
  std::unordered_map<int64_t, std::vector<const FinanceRow*>> months;
  // Groups the finance rows by club and keeps their order in the world. The pointers refer to the
  // caller's world, which must stay unchanged during the layout.
  for (const FinanceRow& f : world.finances) months[f.club_uid].push_back(&f);
  std::unordered_map<int64_t, const ClubAccounts*> accounts;
  // emplace keeps the first entry, so a second accounts record for the same club is ignored.
  for (const ClubAccounts& a : world.accounts) accounts.emplace(a.club_uid, &a);
  const ClubTableLayout table;
  const FinanceChainLayout chain;
  const SponsorLayout sponsor;
  db.u32(world.clubs.size());
  db.u8(1);
  out.spans.reserve(world.clubs.size());
  for (size_t k = 0; k < world.clubs.size(); ++k) {
    const ClubRecord& c = world.clubs[k];
    const size_t start = db.size();
    // A row opens with its position in the table, then the club uid three times.
    db.u32(k);
    db.u32(static_cast<uint32_t>(c.uid));
    db.u32(static_cast<uint32_t>(c.uid));
    db.u32(static_cast<uint32_t>(c.uid));
    db.u32(0);
    db.marker(chain.marker);
    db.u32(0);
    // operator[] creates an empty list for a club without finance rows, which is then written as a
    // count of zero.
    const auto& rows = months[c.uid];
    db.u32(rows.size());
    for (const FinanceRow* f : rows) {
      // The row's month is stored as months before the game date. For a game date in March 2030, a
      // row of December 2029 gives (2030 - 2029) * 12 + 3 - 12 = 3. A month in the future is
      // clamped to 0, and a row without a month keeps 0xFFFF.
      int back = 0xFFFF;
      if (f->month) back = (today.year - f->month->year) * 12 + today.month - f->month->month;
      db.u16(std::clamp(back, 0, 0xFFFF));
      db.u16(0);
      db.i64(f->balance.value_or(0));
      db.i32(f->transfer_budget_remaining.value_or(0));
      db.i32(f->transfer_budget_allocated.value_or(0));
      db.i32(f->wage_budget_weekly.value_or(0));
      db.i32(f->wage_payroll_weekly.value_or(0));
      db.u32(0);
    }
    // A club without accounts gets null here, and below an empty sponsor list and a balance of 0.
    const ClubAccounts* acc = accounts.count(c.uid) ? accounts[c.uid] : nullptr;
    db.marker(sponsor.marker);
    db.u16(acc ? acc->sponsors.size() : 0);
    if (acc)
      for (const SponsorEntry& e : acc->sponsors) {
        db.u32(static_cast<uint32_t>(e.sponsor_id));
        db.i32(e.amount);
        db.u16(e.years);
        db.u8(e.kind);
        // The check byte is the low byte of id + kind + years: sponsor 300 of kind 2 for 3 years
        // sums to 305 and stores 49.
        uint8_t check = static_cast<uint8_t>(e.sponsor_id + e.kind + e.years);
        // A planted rejected list: its last check byte is one off.
        if (acc->bad_sponsor_check && &e == &acc->sponsors.back()) ++check;
        db.u8(check);
      }
    // Bytes nobody reads: no zeros, so that no run of them can pass for a
    // team record's header.
    db.fill(static_cast<size_t>(detail::finance_tail_lead(options, table)) - 8, 0xFF);
    db.i64(acc ? acc->current_balance : 0);
    db.marker(table.row_end_marker);
    // The span is half open: from the row's first byte to one past its end marker, where the next
    // club's row begins.
    out.spans.push_back(
        ClubRecordSpan{c.uid, static_cast<int64_t>(start), static_cast<int64_t>(db.size())});
  }

  // The tables the importer finds by search, below the name pools.
  detail::write_club_ratings(db, world);
  detail::write_currencies(db, world);
  detail::write_team_texts(db, world);

  // Stadium index.
  const StadiumLayout stadium = detail::stadium_row_layout(options);
  const size_t stx = db.size();
  db.marker(stadium.index_marker);
  db.u32(world.facilities.size());
  for (const FacilityRecord& f : world.facilities) {
    // Bytes no reader takes are FF, as in the club rows.
    const size_t row = db.size();
    db.fill(static_cast<size_t>(stadium.row_bytes), 0xFF);
    // Patches a field inside the row just filled; the offset counts from the row's first byte, and
    // the value is cut to 32 bits.
    auto put32 = [&](int64_t off, uint64_t v) {
      db.set_u32(row + static_cast<size_t>(off), static_cast<uint32_t>(v));
    };
    // Two further figures are derived from the capacity by whole-number division: 42,005 gives
    // 37,804 seats and an expansion of 4,200. An unknown capacity makes all three 0.
    const int64_t capacity = f.capacity.value_or(0);
    put32(stadium.uid_offset, static_cast<uint64_t>(f.stadium_uid.value_or(0)));
    put32(stadium.owner_club_offset, static_cast<uint64_t>(f.club_uid));
    put32(stadium.capacity_offset, static_cast<uint64_t>(capacity));
    put32(stadium.seated_capacity_offset, static_cast<uint64_t>(capacity * 9 / 10));
    db.data[row + static_cast<size_t>(stadium.corporate_facilities_offset)] =
        static_cast<uint8_t>(f.corporate_facilities.raw.value_or(255));
    put32(stadium.expansion_capacity_offset, static_cast<uint64_t>(capacity / 10));
    db.data[row + static_cast<size_t>(stadium.pitch_condition_offset)] = 15;
    put32(stadium.row_marker_offset, static_cast<uint64_t>(stadium.row_marker));
  }
  {
    // The closing part repeats the last row's stadium uid, or 0 when there are no rows. It counts
    // towards the region's length.
    const size_t closing = db.size();
    db.fill(static_cast<size_t>(stadium.closing_bytes), 0xFF);
    db.set_u32(closing + static_cast<size_t>(stadium.closing_marker_offset),
               static_cast<uint32_t>(stadium.closing_marker));
    db.set_u32(closing + static_cast<size_t>(stadium.closing_uid_offset),
               world.facilities.empty()
                   ? 0
                   : static_cast<uint32_t>(world.facilities.back().stadium_uid.value_or(0)));
  }
  const size_t stx_len = db.size() - stx;

  // Name pools.
  Pools pools;
  // Entry i belongs to world.players[i]; the person loop relies on that match. Players are entered
  // before staff, and both share the same three pools.
  std::vector<PersonBlockFields> player_blocks;
  player_blocks.reserve(world.players.size());
  for (const WorldPlayer& p : world.players) {
    PersonBlockFields f;
    f.first = pools.index(FIRST_NAME_POOL, p.person.first_name);
    f.surname = pools.index(SURNAME_POOL, p.person.surname);
    f.common = pools.index(COMMON_NAME_POOL, p.person.common_name);
    f.birth = p.record.birth_date;
    f.nation = p.record.nation_id;
    f.second_nation = p.person.second_nation_id;
    f.club = p.record.club_uid;
    f.height = p.record.height_cm.value_or(0);
    f.personality = p.record.personality.value_or(Personality{});
    player_blocks.push_back(f);
  }
  std::vector<PersonBlockFields> staff_blocks;
  staff_blocks.reserve(world.staff.size());
  for (const WorldStaff& m : world.staff) {
    // Staff carry no height here, so the block keeps the default 0.
    PersonBlockFields f;
    f.first = pools.index(FIRST_NAME_POOL, m.person.first_name);
    f.surname = pools.index(SURNAME_POOL, m.person.surname);
    f.common = pools.index(COMMON_NAME_POOL, m.person.common_name);
    f.birth = m.birth_date;
    f.nation = m.nation_id;
    f.second_nation = m.person.second_nation_id;
    f.club = m.club_uid;
    f.personality = m.personality;
    staff_blocks.push_back(f);
  }
  // All names must be in the pools by now, because the person table written below refers to them
  // by index.
  const size_t npl = db.size();
  pools.write(db);
  const size_t npl_len = db.size() - npl;
  // The directory's two entries can be completed now that both offsets and lengths are known.
  db.set_u32(dir + 0, REGION_NAME_POOLS);
  db.set_u32(dir + 4, static_cast<uint32_t>(npl));
  db.set_u32(dir + 8, static_cast<uint32_t>(npl_len));
  db.set_u32(dir + 12, REGION_STADIUM_INDEX);
  db.set_u32(dir + 16, static_cast<uint32_t>(stx));
  db.set_u32(dir + 20, static_cast<uint32_t>(stx_len));

  // Person table: a filler, the players, the staff. Each trailer carries the
  // next person's uid (the last one LAST_TRAILER_UID).
  const size_t persons = 1 + world.players.size() + world.staff.size();
  if (persons > MAX_PERSONS) throw qv::ValueError("too many persons for one person table");
  // Maps an ordinal to a uid, players first. With 3 players and 2 staff, ordinal 3 is the last
  // player, 4 the first staff member, and 6 lies past the end and gives LAST_TRAILER_UID. Ordinal
  // 0 must not be asked for, as k - 1 would wrap around.
  auto uid_of = [&](size_t k) -> uint32_t {
    if (k >= persons) return LAST_TRAILER_UID;
    if (k <= world.players.size()) return static_cast<uint32_t>(world.players[k - 1].record.uid);
    return static_cast<uint32_t>(world.staff[k - 1 - world.players.size()].uid);
  };
  db.u32(persons);
  db.u8(0);
  db.u8(TAG_FILLER);
  // The filler's trailer announces the first real person, just as each later trailer announces its
  // successor.
  trailer(db, FILLER_FLAGS, 0, uid_of(1));

  // Runs on through the player and staff loops without a reset, and has to stay in step with
  // uid_of.
  uint32_t ordinal = 1;
  const size_t mls_at = 219;  // s: the anchor p = s + 1 lies 220 bytes into the body
  for (size_t i = 0; i < world.players.size(); ++i, ++ordinal) {
    const WorldPlayer& p = world.players[i];
    check_uid(p.record.uid, "player");
    const size_t start = db.size();
    db.u8(p.also_staff ? TAG_PLAYER_STAFF : TAG_PLAYER);
    db.zeros(6);
    const size_t body = db.size();
    // The whole body is zeroed first and single fields are then set by offset, so whatever is not
    // set below stays 0.
    db.zeros(PlayerLayout{}.decode_extent);
    db.set_u32(body, static_cast<uint32_t>(p.record.uid));
    db.set_u16(body + 4, 1);
    db.data[body + PEAK_CA_OFFSET] = static_cast<uint8_t>(std::clamp(p.peak_ca, 0, 255));
    // Writes contract dates into the body that already exists, without appending, so the raw
    // pointer stays good for the whole call. Callers must have checked that the player has a
    // contract. s_at is one less than the anchor's distance, and date offsets count from the
    // anchor s + 1.
    auto mls_block = [&](size_t s_at, int code) {
      const ContractRecord& k = *p.record.contract;
      uint8_t* s = db.data.data() + body + s_at;
      auto date = [&](size_t off, const std::optional<qv::Date>& d) {
        // u16 day of the year, u16 year; 1 January 1900 when there is none.
        uint16_t day = 1, year = 1900;
        if (d) {
          // Days since 1 January plus one: 1 January is day 1, and 1 March is day 60, or 61 in a
          // leap year.
          day = static_cast<uint16_t>(qv::days_between(qv::Date{d->year, 1, 1}, *d) + 1);
          year = static_cast<uint16_t>(d->year);
        }
        std::memcpy(s + 1 + off, &day, 2);
        std::memcpy(s + 1 + off + 2, &year, 2);
      };
      s[0] = 0x01;
      s[1] = 0x04;
      s[2] = static_cast<uint8_t>(code & 0x7F);
      s[3] = 0x20;  // keeps the block's first bytes from reading as a small ordinal
      date(6, k.start);
      date(10, k.end);
      date(29, p.record.club_join_date);
      date(33, std::nullopt);
    };
    if (p.mls_code && p.record.contract) mls_block(mls_at, *p.mls_code);
    // Just outside the distances the importer takes: 199 or 401 bytes in.
    if (p.mls_near_miss && p.record.contract)
      mls_block(static_cast<size_t>(std::clamp(*p.mls_near_miss, 1, 410) - 1), 8);
    person_block(db, player_blocks[i]);
    // A second block follows directly for a person recorded twice. Its birth date is moved on by
    // one day, so the two differ when a birth date is known.
    if (p.recorded_twice || options.duplicate_person) {
      PersonBlockFields again = player_blocks[i];
      if (again.birth) again.birth = again.birth->plus_days(1);
      person_block(db, again);
    }
    if (p.record.contract && p.record.contract->chain)
      for (size_t c = 0; c < p.record.contract->chain->size(); ++c) {
        const ChainEntry& e = (*p.record.contract->chain)[c];
        // chain_moves may be shorter than the contract chain; entries beyond its end use a default
        // ChainMove.
        const ChainMove move = c < p.chain_moves.size() ? p.chain_moves[c] : ChainMove{};
        db.marker(ContractLayout{}.chain_marker);
        // The ordinal ties the entry to the person record around it. A negative or missing wage is
        // written as 0, since the field is unsigned.
        db.u32(ordinal);
        db.u32(id_or_none(e.club_uid));
        db.u32(static_cast<uint64_t>(std::max<int64_t>(0, e.wage.value_or(0))));
        db.u32(packed(e.start));
        db.u32(packed(e.end));
        db.u8(e.has_terms ? 1 : 0);
        db.u8(static_cast<uint64_t>(e.kind.value_or(0)));
        db.u8(static_cast<uint64_t>(e.squad_status.value_or(0)));
        db.zeros(3);
        db.u8(static_cast<uint64_t>(move.move_type));
        db.zeros(11);
        db.u8(static_cast<uint64_t>(move.block_kind));
        db.u8(static_cast<uint64_t>(move.block_marker));
        db.zeros(4);
      }
    for (const InterestBlock& b : p.interest)
      detail::write_interest_block(db, b, static_cast<uint64_t>(p.record.uid));
    // The last player's trailer names the first staff member, or carries LAST_TRAILER_UID when
    // there is no staff.
    close_record(db, start, p.female ? FEMALE_MASK : 0, ordinal, uid_of(ordinal + 1));
  }

  const StaffLayout staff_layout;
  struct Human {
    uint32_t selector = 0;
    int64_t club_uid = 0, staff_uid = 0;
  };
  std::vector<Human> humans_found;
  for (size_t j = 0; j < world.staff.size(); ++j, ++ordinal) {
    const WorldStaff& m = world.staff[j];
    check_uid(m.uid, "staff");
    // Checked before any byte of the record is written; the count goes into a single byte.
    if (m.history.size() > 32) throw qv::ValueError("a staff history holds at most 32 items");
    const size_t start = db.size();
    db.u8(TAG_STAFF);
    db.u8(m.history.size());
    db.zeros(7);
    for (const StaffHistoryItem& h : m.history) {
      db.u32(static_cast<uint32_t>(h.club_uid));
      db.u8(h.job);
      db.u16(h.year);
    }
    const size_t block = db.size();
    // As with the player body, the block is zeroed and then filled by offset.
    db.zeros(STAFF_BLOCK_BYTES);
    // The clamped ability is kept in a variable because the staff header below repeats it.
    // Potential is signed, so negative values survive.
    const uint16_t ca = static_cast<uint16_t>(std::clamp(m.current_ability, 0, 0xFFFF));
    const int16_t pa = static_cast<int16_t>(std::clamp(m.potential_ability, -32768, 32767));
    std::memcpy(db.data.data() + block, &ca, 2);
    std::memcpy(db.data.data() + block + 2, &pa, 2);
    db.data[block + 13] = STAFF_BLOCK_MARKER;
    // Preferences start at byte 14 and attributes at byte 41, so there is room for 27 preference
    // bytes before the two would overlap.
    for (size_t b = 0; b < m.preferences.size(); ++b) db.data[block + 14 + b] = m.preferences[b];
    // Where each attribute goes in the block. The positions are not contiguous: bytes 54, 55, 57,
    // 59, 60 and 62 are skipped and stay 0. The table has 19 entries, so a longer attribute list
    // needs more of them.
    static constexpr size_t ATTRIBUTE_AT[19] = {41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                                                51, 52, 53, 56, 58, 61, 63, 64, 65};
    for (size_t b = 0; b < m.attributes.size(); ++b)
      db.data[block + ATTRIBUTE_AT[b]] = m.attributes[b];
    person_block(db, staff_blocks[j]);
    if (m.header != StaffHeader::none) {
      const bool human = m.header == StaffHeader::human;
      db.marker(human ? staff_layout.human_header_marker : staff_layout.staff_header_marker);
      // A human's header carries ordinal + 1 where other staff carry their own ordinal. The same
      // number goes into the humans section as the selector, so both places must change together.
      db.u32(human ? ordinal + 1 : ordinal);
      db.u32(static_cast<uint32_t>(m.uid));
      db.u32(static_cast<uint32_t>(m.unique_id));
      db.u32(id_or_none(m.club_uid));
      db.u16(ca);
      db.u8(m.job);
      db.u8(0);
      // A human without a club is listed with club 0 in the humans section, while the header above
      // uses NO_VALUE.
      if (human) humans_found.push_back({ordinal + 1, m.club_uid.value_or(0), m.uid});
    }
    for (const StaffContract& c : m.contracts) {
      db.marker(staff_layout.contract_marker);
      db.u32(ordinal);
      db.u32(static_cast<uint32_t>(c.club_uid));
      db.u32(static_cast<uint64_t>(std::max<int64_t>(0, c.wage)));
      db.u32(pack_date(c.start));
      db.u32(pack_date(c.end));
      db.u8(c.kind);
      db.u8(c.job);
      db.u8(c.tailed ? 1 : 0);
      if (c.tailed) db.zeros(static_cast<size_t>(staff_layout.tail_bytes));
    }
    close_record(db, start, m.female ? FEMALE_MASK : 0, ordinal, uid_of(ordinal + 1));
  }
  out.game_db = std::move(db.data);

  // Every human, the save's own (the first managed club's) first.
  if (humans_found.size() > static_cast<size_t>(HumansLayout{}.max_humans))
    throw qv::ValueError("a save holds at most 64 human managers");
  // Moves the save's own manager to the front and leaves the others in person table order.
  std::stable_partition(humans_found.begin(), humans_found.end(), [&](const Human& h) {
    return h.staff_uid == world.special.human_manager_staff_uid;
  });
  Bytes humans;
  humans.u32(humans_found.size());
  for (const Human& h : humans_found) {
    humans.u32(h.selector);
    humans.u32(static_cast<uint32_t>(h.club_uid));
    humans.u32(static_cast<uint32_t>(h.staff_uid));
    humans.u32(0);
  }
  out.humans = std::move(humans.data);
  return out;
}

// Writes one group holding every tactic. Text and list lengths are checked before they are
// narrowed into their count fields, so exceeding a limit throws instead of giving a wrong count.
std::vector<uint8_t> lay_out_tactics(const World& world) {
  const TacticsLayout layout;
  Bytes t;
  t.text("TCS");
  t.u8(1);
  t.u32(0);
  t.u16(1);  // one group
  t.u8(static_cast<uint64_t>(layout.header_marker));
  t.zeros(3);
  t.u32(world.tactics.size());
  t.zeros(2);
  for (const TacticRecord& r : world.tactics) {
    const size_t start = t.size();
    t.u32(static_cast<uint32_t>(r.team_id));
    t.marker(layout.block_marker);
    t.u32(0);  // length, set below
    if (r.name.size() > 256) throw qv::ValueError("tactic name is longer than 256 bytes");
    t.u16(r.name.size());
    t.text(r.name);
    t.u8(r.mentality ? static_cast<uint64_t>(r.mentality->raw.value_or(0)) : 0);
    if (r.slots.size() > static_cast<size_t>(layout.max_slots))
      throw qv::ValueError("a tactic holds at most 32 slots");
    t.u8(r.slots.size());
    for (const TacticSlot& s : r.slots) {
      t.u32(static_cast<uint64_t>(s.in_possession_mask));
      t.u32(static_cast<uint64_t>(s.out_of_possession_mask));
      // Role and trail bits come from the slot's raw values; one that is absent is written as 0.
      t.u64(static_cast<uint64_t>(s.raw.get("in_possession_role_bits").value_or(0)));
      t.u32(static_cast<uint64_t>(s.raw.get("in_possession_trail_bits").value_or(0)));
      t.u64(static_cast<uint64_t>(s.raw.get("out_of_possession_role_bits").value_or(0)));
      t.u32(static_cast<uint64_t>(s.raw.get("out_of_possession_trail_bits").value_or(0)));
      // The in-possession list goes first, then the other, each with its own count byte.
      for (const auto* list : {&s.in_possession_settings, &s.out_of_possession_settings}) {
        if (list->size() > static_cast<size_t>(layout.max_settings))
          throw qv::ValueError("a tactic slot holds at most 16 settings per phase");
        t.u8(list->size());
        for (const SlotSetting& set : *list) {
          t.u32(static_cast<uint64_t>(set.first_bits));
          t.u32(static_cast<uint64_t>(set.second_bits_high));
        }
      }
    }
    // The length covers the whole block from the team id on, including the length field itself,
    // and is known only after the last slot.
    t.set_u32(start + 8, static_cast<uint32_t>(t.size() - start));
  }
  return std::move(t.data);
}

// Offsets of the header's end and of every section's stored bytes, read back
// from a container this writer made.
struct Directory {
  size_t header_end = 0;
  std::vector<std::pair<uint64_t, uint64_t>> sections;  // offset, stored length
};

// Walks the header just far enough to reach the section list. It skips a text with a u16 length, a
// block with a u32 length and the schema entries, relying on the writer's exact field order.
Directory read_directory(const std::vector<uint8_t>& f) {
  ByteView b(f);
  Directory d;
  const size_t h = read_u32(b, 12);
  // The header's body starts at byte 16 and is followed by four more bytes, so a body of 100 bytes
  // ends at 120.
  d.header_end = 16 + h + 4;
  size_t pos = 16;
  pos += 2 + read_u16(b, pos);
  pos += 4 + read_u32(b, pos);
  const uint16_t schemas = read_u16(b, pos);
  pos += 2;
  for (uint16_t i = 0; i < schemas; ++i) pos += 1 + read_u8(b, pos) + 4;
  const uint32_t count = read_u32(b, pos);
  pos += 4;
  for (uint32_t i = 0; i < count; ++i) {
    pos += 1 + read_u8(b, pos);
    pos += 1;
    const uint64_t offset = read_u64(b, pos);
    const uint64_t stored = read_u64(b, pos + 8);
    // Steps over offset, stored length, another u64 and a u32; the last two are not needed here.
    pos += 8 + 8 + 8 + 4;
    d.sections.emplace_back(offset, stored);
  }
  return d;
}

// Does nothing unless asked. The checksum damage comes first because it uses offsets into the
// whole file; truncating afterwards may cut off the changed byte.
void damage(std::vector<uint8_t>& file, const WriteOptions& options) {
  if (!options.bad_checksum && !options.truncate) return;
  const Directory d = read_directory(file);
  if (options.bad_checksum) {
    // One byte inside the largest section changes; its CRC no longer matches.
    auto largest =
        std::max_element(d.sections.begin(), d.sections.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // XOR with a nonzero value is certain to change the byte, here the middle one of the section.
    if (largest != d.sections.end() && largest->second > 0)
      file[largest->first + largest->second / 2] ^= 0x5A;
    else
      file[16] ^= 0x5A;  // no section bytes: the header's CRC fails instead
  }
  if (options.truncate) {
    // The file stops a quarter before its end, inside its last sections.
    const size_t keep = std::max(d.header_end, file.size() - std::max<size_t>(1, file.size() / 4));
    // A 1000-byte file whose header ends at 200 keeps 750 bytes. The header is spared where
    // possible, but at least one byte is dropped even when the header reaches to the end of the
    // file.
    file.resize(std::min(keep, file.size() - 1));
  }
}

}  // namespace

// Lays out the raw sections, hands them and the model records to SaveWriter, and damages the
// finished file last. An invalid world throws before any bytes are returned.
std::vector<uint8_t> encode_world(const World& world, const WriteOptions& options) {
  const std::string build =
      options.foreign_build ? std::string(FOREIGN_BUILD) : world.options.build;
  Layout layout = lay_out_game_db(world, options);
  std::vector<uint8_t> tactics = detail::group_tactics(lay_out_tactics(world), world, options);

  SaveWriter writer(build);
  SummaryContents summary;
  summary.date = world.options.game_date;
  summary.time_slot = world.options.time_slot;
  detail::add_summary_names(summary, world, options);
  writer.set_summary(std::move(summary));
  writer.set_section_schema(std::string(SECTION_GAME_DB), 1);
  const SectionOptions section{options.compress, 3};
  writer.add_raw_section(std::string(SECTION_GAME_DB), std::move(layout.game_db), section);
  writer.add_raw_section(std::string(SECTION_HUMANS), std::move(layout.humans), section);
  writer.add_raw_section(std::string(SECTION_TACTICS), std::move(tactics), section);
  {
    // The manager sections refer to persons in the table, so they get the player uids in table
    // order and the same total as there, filler included.
    std::vector<int64_t> uids;
    uids.reserve(world.players.size());
    for (const WorldPlayer& p : world.players) uids.push_back(p.record.uid);
    const detail::PersonReferences persons(uids, 1 + world.players.size() + world.staff.size());
    writer.add_raw_section(std::string(SECTION_TRANSFER_MAN),
                           detail::transfer_man_bytes(world, persons), section);
    writer.add_raw_section(std::string(SECTION_INJURY_MANAGER),
                           detail::injury_manager_bytes(world, persons), section);
    writer.add_raw_section(std::string(SECTION_RETIREMENT_MANAGER),
                           detail::retirement_manager_bytes(world, persons), section);
    writer.add_raw_section(std::string(SECTION_SCOUT_MAN), detail::scout_man_bytes(world, persons),
                           section);
  }
  // Without compression the model sections keep the writer's default options. The raw sections
  // received theirs when they were added.
  if (options.compress)
    for (std::string_view m :
         {MODEL_PLAYERS, MODEL_CLUBS, MODEL_CLUB_RECORDS, MODEL_COMPETITIONS, MODEL_NATIONS,
          MODEL_LEAGUE_TABLES, MODEL_FIXTURES, MODEL_SEASON_STATS, MODEL_SEASON_HISTORY,
          MODEL_INJURIES, MODEL_MANAGED_CLUBS})
      writer.set_model_options(m, section);

  // The model sections take the same records that filled game_db, so both views of the world
  // agree.
  for (const WorldPlayer& p : world.players) writer.add(p.record);
  for (const ClubRecord& c : world.clubs) writer.add(c);
  // Only the layout knows where each club row ended up, so the spans come from there and not from
  // the world.
  for (const ClubRecordSpan& s : layout.spans) writer.add(s);
  for (const CompetitionRecord& c : world.competitions) writer.add(c);
  for (const NationRecord& n : world.nations) writer.add(n);
  for (const LeagueTable& t : world.league_tables) writer.add(t);
  for (const Fixture& f : world.fixtures) writer.add(f);
  for (const SeasonStatsRow& s : world.season_stats) writer.add(s);
  for (const SeasonHistoryRow& h : world.season_history) writer.add(h);
  for (const InjuryRecord& i : world.injuries) writer.add(i);
  for (const ManagedClub& m : world.managed_clubs) writer.add(m);

  std::vector<uint8_t> file = writer.finish();
  // Must follow finish(): damage done earlier would be covered by the checksums and go unnoticed.
  damage(file, options);
  return file;
}

}  // namespace gamesave::worldgen

namespace gamesave::worldgen {

namespace {

// Written beside the target and renamed, so a failed write leaves no half file.
template <class Buffer>
void write_file(const Buffer& bytes, const std::string& path) {
  // The partial file sits in the target's own directory, so the rename stays within one file
  // system.
  const std::string partial = path + ".partial";
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) throw WriteError("cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write. A failing close counts as a failed write too,
  // since buffered bytes may reach the disk only then.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    // errno is saved first, because remove() may overwrite it before the message is built.
    const int err = errno;
    std::remove(partial.c_str());
    throw WriteError("cannot write " + path + ": " + std::strerror(err));
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    const int err = errno;
    std::remove(partial.c_str());
    throw WriteError("cannot write " + path + ": " + std::strerror(err));
  }
}

}  // namespace

// The world is encoded completely before the file is opened, so an invalid world leaves the path
// untouched.
void write_world(const World& world, const std::string& path, const WriteOptions& options) {
  write_file(encode_world(world, options), path);
}

// Takes the same route as write_world: encode in memory, write beside the target, rename.
void write_lang_db(const World& world, const std::string& path, uint16_t nation_version) {
  write_file(encode_lang_db(world, nation_version), path);
}

}  // namespace gamesave::worldgen
