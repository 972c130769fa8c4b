/*
 * Builds one small save in two halves: hand-written bytes for the raw sections, and model records
 * with matching values, gathered in one SaveContents that encode_save turns into the finished
 * save. Small helpers append record parts to a byte buffer, and tiny_save calls them in the order
 * the sections need. Offsets and lengths known only later are left as zeros and patched once the
 * part is written. The two halves are kept in step by hand, so a changed uid, date, wage or team
 * id has to change in the bytes and in the records.
 */
#include "gamesave/test/test_saves.hpp"

#include "gamesave/format.hpp"
#include "gamesave/layouts.hpp"
#include "gamesave/scan.hpp"

namespace gamesave::testing {

namespace {

// Marks an absent reference. Zero cannot serve, since 0 is a real position in a name pool: player
// A passes 0 for two names and NONE for the third.
constexpr uint32_t NONE = 0xFFFFFFFF;

uint32_t packed(int y, int m, int d) {
  return pack_date(qv::Date{y, m, d});
}

// Appends 48 bytes: a 4-byte tag, seven u32 fields, then 16 single bytes. The eight personality
// bytes count up from the base, so a base of 10 gives 10 to 17 and a read that is off by one byte
// shows a wrong value.
void person_block(Bytes& o, uint32_t first, uint32_t sur, uint32_t common, uint32_t birth,
                  uint32_t nation, uint32_t club, int personality_base) {
  o.text("PBK");
  o.u8(1);
  o.u32(first);
  o.u32(sur);
  o.u32(common);
  o.u32(birth);
  o.u32(nation);
  o.u32(NONE);
  o.u32(club);
  o.u8(180);
  o.u8(0);
  for (int i = 0; i < 8; ++i) o.u8(static_cast<unsigned>(personality_base + i));
  o.zeros(6);
}

// The next record's uid is written twice, so each record closes by naming its successor; the
// ordinal must be the record's own index in the person table.
void trailer(Bytes& o, uint64_t flags, uint32_t ordinal, uint32_t next_uid) {
  o.u64(flags);
  o.u32(ordinal);
  o.u32(next_uid);
  o.u32(next_uid);
}

void chain_record(Bytes& o, uint32_t pindex, uint32_t club, uint32_t wage, uint32_t start,
                  uint32_t end, int has_terms, int move_type) {
  const size_t at = o.size();
  o.text("CHN");
  o.u8(1);
  o.u32(pindex);
  o.u32(club);
  o.u32(wage);
  o.u32(start);
  o.u32(end);
  o.u8(static_cast<unsigned>(has_terms));
  o.u8(1);
  o.u8(2);
  o.zeros(3);
  o.u8(static_cast<unsigned>(move_type));
  o.zeros(11);
  o.u8(0);
  o.u8(0);
  o.zeros(4);
  (void)at;
}

// Fields are placed by offset from the block's start, so STAFF_BLOCK_BYTES has to be at least 66.
// Both abilities are stored low byte first: 140 becomes 140, 0.
void staff_block(Bytes& o, unsigned ca, int pa) {
  const size_t at = o.size();
  o.zeros(STAFF_BLOCK_BYTES);
  o.b[at] = static_cast<uint8_t>(ca);
  o.b[at + 1] = static_cast<uint8_t>(ca >> 8);
  o.b[at + 2] = static_cast<uint8_t>(pa);
  o.b[at + 3] = static_cast<uint8_t>(pa >> 8);
  o.b[at + 13] = STAFF_BLOCK_MARKER;
  for (size_t i = 14; i < 66; ++i)
    if (o.b[at + i] == 0 && i != 13) o.b[at + i] = 50;
}

void staff_header(Bytes& o, int kind, uint32_t id, uint32_t uid, uint32_t unique, uint32_t club,
                  unsigned ca, unsigned job) {
  o.text("SHD");
  o.u8(static_cast<unsigned>(kind));
  o.u32(id);
  o.u32(uid);
  o.u32(unique);
  o.u32(club);
  o.u16(ca);
  o.u8(job);
  o.u8(0);
}

void staff_contract(Bytes& o, uint32_t person, uint32_t club, uint32_t wage, uint32_t start,
                    uint32_t end, unsigned kind, unsigned job, bool tailed) {
  o.text("SCT");
  o.u8(1);
  o.u32(person);
  o.u32(club);
  o.u32(wage);
  o.u32(start);
  o.u32(end);
  o.u8(kind);
  o.u8(job);
  o.u8(tailed ? 1 : 0);
  if (tailed) o.zeros(8);
}

struct Club {
  uint32_t uid;
  std::string name;
  std::vector<std::pair<uint16_t, int64_t>> months;  // (months back, balance)
  int64_t balance;
  bool bad_sponsor;
};

// Reports through start and end the half-open byte range the row covers in the buffer, closing CEN
// tag included. Each month entry takes 32 bytes.
void club_row(Bytes& o, uint32_t k, const Club& c, bool long_tail, int64_t& start, int64_t& end) {
  start = static_cast<int64_t>(o.size());
  o.u32(k);
  o.u32(c.uid);
  o.u32(c.uid);
  o.u32(c.uid);
  o.u32(0);
  o.text("FIN");
  o.u8(1);
  o.u32(0);
  o.u32(static_cast<uint32_t>(c.months.size()));
  for (const auto& [back, balance] : c.months) {
    o.u16(back);
    o.u16(0);
    o.i64(balance);
    o.u32(5000000);
    o.u32(6000000);
    o.u32(90000);
    o.u32(80000);
    o.u32(0);
  }
  o.text("SPN");
  o.u8(1);
  o.u16(1);
  const uint32_t sponsor = 400 + k;
  o.u32(sponsor);
  o.u32(250000);
  o.u16(3);
  o.u8(2);
  // The check byte is the low eight bits of the sponsor id plus the two small fields before it: in
  // row 0, 400 + 2 + 3 = 405, stored as 149. Row 1 would store 150, so a 0 there does not match.
  o.u8(c.bad_sponsor ? 0 : static_cast<uint8_t>(sponsor + 2 + 3));
  // The balance fills the last 8 bytes of an entry of 67 or 72 bytes, so the padding is 59 or 64.
  o.zeros((long_tail ? 72 : 67) - 8);
  o.i64(c.balance);
  o.text("CEN");
  o.u8(1);
  end = static_cast<int64_t>(o.size());
}

void stadium_row(Bytes& o, bool long_rows, uint32_t uid, uint32_t owner, uint32_t capacity,
                 unsigned corporate) {
  const size_t at = o.size();
  const size_t len = long_rows ? 184 : 181;
  o.zeros(len);
  auto put32 = [&](size_t off, uint32_t v) { o.put_u32(at + off, v); };
  const size_t shift = long_rows ? 3 : 0;
  // The long form has three more bytes ahead of offset 62, so later fields move and the first four
  // stay: offset 70 becomes 73, and the marker at 176 goes to 179.
  auto moved = [&](size_t off) { return off >= 62 ? off + shift : off; };
  put32(0, uid);
  put32(4, owner);
  put32(8, capacity);
  put32(12, capacity - 1000);
  o.b[at + moved(70)] = static_cast<uint8_t>(corporate);
  put32(moved(100), capacity + 5000);
  o.b[at + moved(120)] = 17;
  put32(moved(176), marker4('S', 'T', 'R', 1));
}

// Stores the same three blocks either under one header counting 3, or under two headers counting 2
// and 1. The u16 in the section head gives the number of groups.
std::vector<uint8_t> tactics_section(bool grouped) {
  Bytes o;
  o.text("TCS");
  o.u8(1);
  o.u32(0);
  o.u16(grouped ? 2 : 1);
  auto group_header = [&](uint32_t count) {
    o.u8(0xA5);
    o.zeros(3);
    o.u32(count);
    o.zeros(2);
  };
  auto block = [&](uint32_t team, const std::string& name, unsigned mentality) {
    const size_t at = o.size();
    o.u32(team);
    o.text("TBK");
    o.u8(1);
    o.u32(0);  // length, set below
    o.u16(static_cast<unsigned>(name.size()));
    o.text(name);
    o.u8(mentality);
    o.u8(1);  // one slot
    o.u32(1u << 4);
    o.u32((1u << 10) | (1u << 20));
    o.u64(uint64_t{1} << 37);
    o.u32(0);
    o.u64(0);
    o.u32(0);
    o.u8(0);
    o.u8(1);
    o.u32(0);
    o.u32(2);
    // The length sits 8 bytes into the block, after team id and tag, and counts the whole block
    // from the team id on: 58 bytes plus the name, so "Reserves" gives 66.
    o.put_u32(at + 8, static_cast<uint32_t>(o.size() - at));
  };
  group_header(grouped ? 2 : 3);
  block(9001, "Main 4-4-2", 5);
  block(9002, "Reserves", 4);
  if (grouped) group_header(1);
  block(9101, "Other club", 3);
  return o.b;
}

}  // namespace

// The sequence of appends fixes the layout of game_db: directory, name pools, persons, clubs,
// stadium index. Persons and clubs have no directory entry, so the person table must start right
// where the pools end.
SaveContents tiny_save(const TinyOptions& opt) {
  SaveContents c;
  c.build = opt.build;
  const qv::Date game_date{2026, 9, 14};
  c.summary.date = game_date;
  c.summary.time_slot = 2;
  if (opt.summary_with_names) {
    c.summary.names = {"First Save"};
    c.summary.managers = {{"Pat Doe", "Athletic", CLUB_A}};
  }
  c.section_schemas = {{"game_db", 1}};

  // ---- clubs (model) ----
  ClubRecord a;
  a.uid = CLUB_A;
  a.name = "Athletic";
  a.short_name = "Ath";
  a.gender = Coded{Label{"MALE", 0}, 0};
  a.nation_id = 7;
  a.reputation = 5000;
  a.last_league_position = 3;
  a.teams = {{9001, false, 0}, {9002, false, 1}};
  ClubRecord b;
  b.uid = CLUB_B;
  b.name = "Rovers";
  b.short_name = "";
  b.gender = Coded{Label{"FEMALE", 1}, 1};
  b.nation_id = 7;
  b.parent_club_uid = CLUB_A;
  b.teams = {{9101, false, 0}, {9102, true, 2}};
  c.clubs = {a, b};

  // ---- game_db ----
  Bytes db;
  db.text("GDB");
  db.u8(1);
  db.u32(2);
  const size_t dir = db.size();
  // Room for two entries of 12 bytes, each a region marker, an offset and a length, patched in
  // when the region has been written.
  db.zeros(24);
  const size_t pools_at = db.size();
  db.text("NPL");
  db.u8(1);
  db.u32(3);
  const std::vector<std::vector<std::string>> pools = {
      {"Ana", "Jon", "Lee"}, {"Silva", "Smith", "M\xC3\xB8ller"}, {"Z\xC3\xA9"}};
  for (const auto& pool : pools) {
    db.u32(static_cast<uint32_t>(pool.size()));
    for (const auto& n : pool) {
      // The length counts bytes, not characters: the third surname has six letters but is stored
      // with length 7, as its second letter takes two UTF-8 bytes.
      db.u16(static_cast<unsigned>(n.size()));
      db.text(n);
    }
  }
  const size_t table_at = db.size();
  db.put_u32(dir, REGION_NAME_POOLS);
  db.put_u32(dir + 4, static_cast<uint32_t>(pools_at));
  db.put_u32(dir + 8, static_cast<uint32_t>(table_at - pools_at));

  const int humans = 1 + opt.extra_humans;
  const uint32_t extra = static_cast<uint32_t>(opt.extra_players);
  // Filler, two players, the copies, one coach and the humans; 5 by default. It must equal the
  // size of uids, which is filled separately below.
  const uint32_t persons = 1 + 2 + extra + 1 + static_cast<uint32_t>(humans);
  db.u32(persons);
  db.u8(0);
  std::vector<uint32_t> uids = {0, PLAYER_A, PLAYER_B};
  for (uint32_t i = 0; i < extra; ++i) uids.push_back(3000000 + i);
  uids.push_back(STAFF_A);
  for (int h = 0; h < humans; ++h) uids.push_back(HUMAN + static_cast<uint32_t>(h));
  // The last record has no successor, so it gets a fixed closing value. By default record 0 names
  // 1001 and record 3 names 5002.
  auto next_uid = [&](uint32_t k) { return k + 1 < uids.size() ? uids[k + 1] : LAST_TRAILER_UID; };

  // record 0: filler
  db.u8(TAG_FILLER);
  trailer(db, FILLER_FLAGS, 0, next_uid(0));

  const uint32_t born_a = packed(1998, 3, 2), born_b = packed(2008, 12, 31);
  // record 1: player A
  db.u8(TAG_PLAYER);
  db.zeros(6);
  {
    const size_t body = db.size();
    db.zeros(448);
    db.put_u32(body, PLAYER_A);
    db.b[body + 4] = 1;
    db.b[body + PEAK_CA_OFFSET] = 151;
  }
  person_block(db, 0, 0, NONE, born_a, 7, CLUB_A, 10);
  // The second block differs in its name positions and nation, so picking the wrong one shows in
  // the result.
  if (opt.duplicate_person) person_block(db, 1, 1, NONE, born_a, 8, CLUB_A, 10);
  chain_record(db, 1, CLUB_A, 30000, packed(2024, 7, 1), packed(2028, 6, 30), 1, 0);
  trailer(db, 0, 1, next_uid(1));
  // record 2: player B (female, a regen with a common name), then the copies
  for (uint32_t k = 2; k < 3 + extra; ++k) {
    db.u8(TAG_PLAYER);
    db.zeros(6);
    const size_t body = db.size();
    db.zeros(448);
    db.put_u32(body, uids[k]);
    db.b[body + 4] = 1;
    db.b[body + PEAK_CA_OFFSET] = 90;
    person_block(db, 2, 2, 0, born_b, 9, CLUB_B, 5);
    trailer(db, FEMALE_MASK, k, next_uid(k));
  }
  const uint32_t s0 = 3 + extra;  // the first staff record
  // staff A, a coach with a tailed contract
  db.u8(TAG_STAFF);
  db.u8(1);
  db.zeros(7);
  db.u32(CLUB_B);
  db.u8(3);
  db.u16(2019);
  staff_block(db, 120, 140);
  person_block(db, 2, 0, NONE, packed(1970, 5, 6), 7, CLUB_A, 3);
  staff_header(db, 1, s0, STAFF_A, 77001, CLUB_A, 120, 3);
  staff_contract(db, s0, CLUB_A, 4000, packed(2025, 7, 1), packed(2027, 6, 30), 2, 3, true);
  trailer(db, 0, s0, next_uid(s0));
  // then the human managers (their tailed contracts are unowned)
  for (int h = 0; h < humans; ++h) {
    const uint32_t k = s0 + 1 + static_cast<uint32_t>(h);
    db.u8(TAG_STAFF);
    db.u8(0);
    db.zeros(7);
    staff_block(db, 100, 0);
    person_block(db, 1, 2, NONE, packed(1980, 1, 1), 7, CLUB_A, 4);
    // The header id is k + 1 here, while staff A's header uses its plain index. The humans section
    // below repeats k + 1 and the two have to agree; the contract that follows carries k.
    staff_header(db, 2, k + 1, HUMAN + static_cast<uint32_t>(h), 88000 + k,
                 h == 0 ? CLUB_A : CLUB_B, 100, 1);
    staff_contract(db, k, h == 0 ? CLUB_A : CLUB_B, 9000, packed(2025, 7, 1), packed(2028, 6, 30),
                   1, 1, true);
    trailer(db, 0, k, next_uid(k));
  }

  // club table
  const std::vector<Club> clubs = {
      {CLUB_A, "Athletic", {{0, 1200000}, {1, 1100000}, {0xFFFF, 7}}, 1250000, false},
      {CLUB_B, "Rovers", {{2, -50000}}, -40000, opt.bad_sponsor_list}};
  db.u32(static_cast<uint32_t>(clubs.size()));
  db.u8(1);
  for (uint32_t k = 0; k < clubs.size(); ++k) {
    int64_t s = 0, e = 0;
    club_row(db, k, clubs[k], opt.long_finance_tail, s, e);
    // The range is counted from the start of game_db, so nothing may be inserted ahead of the club
    // table after this point.
    c.club_records.push_back({clubs[k].uid, s, e});
  }

  // stadium index
  const size_t stadium_at = db.size();
  db.text("STX");
  db.u8(1);
  db.u32(2);
  stadium_row(db, opt.long_stadium_rows, 300, CLUB_A, 40000, 4);
  stadium_row(db, opt.long_stadium_rows, 301, CLUB_B, 12000, 255);
  {
    // Closes the index with 80 bytes that repeat the last row's uid, 301, at offset 72, so adding
    // a row means updating it. The whole index takes 450 bytes, or 456 with long rows.
    const size_t closing = db.size();
    db.zeros(80);
    db.put_u32(closing + 64, marker4('S', 'T', 'E', 1));
    db.put_u32(closing + 72, 301);
  }
  db.put_u32(dir + 12, REGION_STADIUM_INDEX);
  db.put_u32(dir + 16, static_cast<uint32_t>(stadium_at));
  db.put_u32(dir + 20, static_cast<uint32_t>(db.size() - stadium_at));

  SectionOptions so{opt.compress, 3};
  c.raw_sections.push_back({"game_db", db.b, so});

  Bytes hum;
  hum.u32(static_cast<uint32_t>(humans));
  for (int h = 0; h < humans; ++h) {
    hum.u32(s0 + 1 + static_cast<uint32_t>(h) + 1);
    hum.u32(h == 0 ? CLUB_A : CLUB_B);
    hum.u32(HUMAN + static_cast<uint32_t>(h));
    hum.u32(0);
  }
  c.raw_sections.push_back({"humans", hum.b, so});
  c.raw_sections.push_back({"tactics", tactics_section(opt.grouped_tactics), so});
  for (const char* name : {"transfer_man", "scout_man", "retirement_manager", "injury_manager"})
    c.raw_sections.push_back({name, std::vector<uint8_t>(16, 0), so});

  // ---- model records ----
  PlayerRecord pa;
  pa.uid = PLAYER_A;
  pa.unique_id = 1234567;
  pa.height_cm = 183;
  pa.club_uid = CLUB_A;
  pa.club_name = "Athletic";
  pa.on_loan = false;
  pa.transfer_value = 2500000;
  pa.transfer_value_state = Coded{Label{"OK", 1}, 1};
  pa.club_join_date = qv::Date{2024, 7, 1};
  ContractRecord con;
  con.club_uid = CLUB_A;
  con.wage = 30000;
  con.start = qv::Date{2024, 7, 1};
  con.end = qv::Date{2028, 6, 30};
  con.kind = Coded{Label{"FULL_TIME", 1}, 1};
  con.clauses = {{Coded{std::nullopt, 0}, 40000000, 365},
                 {Coded{std::nullopt, 16}, 30000000, std::nullopt}};
  // Mirrors the chain_record call for player A: same club, wage and dates, and the 1 and 2 which
  // that helper writes as single bytes.
  con.chain = std::vector<ChainEntry>{
      {CLUB_A, 30000, 1, 2, qv::Date{2024, 7, 1}, qv::Date{2028, 6, 30}, true}};
  con.unknown.set("e16", 250);
  con.unknown.set("e39", 3);
  pa.contract = con;
  pa.ability = Ability{140, 160, std::nullopt};
  pa.reputation = Reputation{3000, 4000, 2500};
  pa.trait_bits = (uint64_t{1} << 49) | (uint64_t{1} << 53);
  pa.natural_positions = {Coded{Label{"DC", 3}, 3}};
  pa.left_foot = 8;
  pa.right_foot = 20;
  pa.positions = Positions{};
  pa.positions->dc = 20;
  pa.positions->dl = 12;
  pa.attributes = Attributes{};
  pa.attributes->tackling = 16;
  pa.attributes->versatility = 9;
  pa.raw_attributes = RawAttributes{};
  pa.raw_attributes->tackling = 80;
  pa.suspensions = std::vector<Suspension>{
      {TextCode{"competition", 2}, qv::Date{2026, 9, 1}, std::nullopt, 44, 2}};
  pa.team_slot = 0;
  pa.team_id = 9001;
  pa.team_club_uid = CLUB_A;
  pa.home_grown_club_uids = std::vector<int64_t>{CLUB_A};
  PlayerRecord pb;
  pb.uid = PLAYER_B;
  pb.club_uid = CLUB_B;
  pb.club_name = "Rovers";
  pb.transfer_value_state = Coded{Label{"UNKNOWN", 0}, 0};
  pb.ability = Ability{90, -75, 3};
  c.players = {pa, pb};
  for (uint32_t i = 0; i < extra; ++i) {
    // Reuses pb with the uids pushed for the copies above, so records and bytes name the same
    // players.
    pb.uid = 3000000 + i;
    c.players.push_back(pb);
  }

  c.competitions = {{44, 1044, "Premier", "PRE", 7, 1},
                    {45, std::nullopt, "Cup", std::nullopt, 7, std::nullopt}};
  c.nations = {{7, 0, 107, "Avalon"}, {std::nullopt, 1, 108, "Brill"}};
  // The rows add up: 4 wins and 1 draw give 13 points, 3 wins and no draw give 9, each from 5
  // games.
  c.league_tables = {{44, {{CLUB_A, 1, 5, 4, 1, 0, 12, 3, 13}, {CLUB_B, 2, 5, 3, 0, 2, 8, 6, 9}}}};
  c.fixtures = {{44, qv::Date{2026, 9, 20}, CLUB_A, 0, CLUB_B, 0, std::nullopt, std::nullopt}};
  SeasonStatsRow row;
  row.kind = TextCode{"overall", 0};
  row.player_uid = PLAYER_A;
  row.club_uid = CLUB_A;
  row.starts = 5;
  row.substitute_appearances = 1;
  row.minutes = 470;
  row.average_rating = 7.1;
  row.rated_appearances = 6;
  row.goals = 2;
  row.expected_goals = 1.25;
  c.season_stats = {row};
  c.season_history = {{PLAYER_A, CLUB_B, 2025, 44, 30, 3, 1}};
  c.injuries = {{TextCode{"typed", 1}, "Sprained ankle", qv::Date{2026, 10, 1}, PLAYER_A,
                 qv::Date{2026, 9, 10}}};
  c.managed_clubs = {{CLUB_A, "Athletic", "Pat Doe", HUMAN}};
  if (opt.compress)
    for (auto name : {MODEL_PLAYERS, MODEL_CLUBS, MODEL_SEASON_STATS})
      c.model_options[std::string(name)] = so;
  return c;
}

std::vector<uint8_t> tiny_save_bytes(const TinyOptions& options) {
  return encode_save(tiny_save(options));
}

}  // namespace gamesave::testing
