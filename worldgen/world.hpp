// The world generator: builds a game world from a seed and writes it as a
// save in the package's format. Tests build a world in code, change what
// they need in its plain records, and write it; `quorvane-savegen` does the
// same from the command line.
//
// Promises:
// - the same options give the same world, and the same world and write
//   options give the same bytes (no clock, no address, no std distribution);
// - a world's records are exactly what the package decodes from its save
//   (the player fields that live in person blocks included), apart from the
//   damage the write options ask for and the person fields of a player
//   recorded twice, which only a decoder that takes the first of several
//   candidates finds;
// - the world's raw layouts are those FORMAT.md gives for the package and
//   those the importer's own readers scan: team records, the club in-game
//   data table, the currency table, MLS designation blocks, interest blocks
//   and chain move types in game_db; the transfer, injury, retirement and
//   scout managers' sections. Each comes from the world's plain records
//   below, so a test reads what was laid out from the world itself;
// - every world of 1,000 players or more holds each special case of the
//   importer's readers at least once, planted among the ordinary records
//   and named in World::special;
// - a world built with advance_days N is the same world as it stands N days
//   later (advance.cpp): the same build, nations, competitions, clubs, staff
//   and human manager, the players who are still in the game with the same
//   identities, older; with planted changes named in World::changes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date.hpp"
#include "common/error.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/records.hpp"

namespace gamesave::worldgen {

inline constexpr size_t MAX_PLAYERS = 500000;
inline constexpr size_t SPECIAL_CASES_FROM = 1000;  // players
inline constexpr int64_t FIRST_REGEN_UID = 2002000000;
inline constexpr int MAX_ADVANCE_DAYS = 3650;
inline constexpr std::string_view DEFAULT_BUILD = "27.0.0+2493426";
// A build outside the supported family, for the foreign-build shape.
inline constexpr std::string_view FOREIGN_BUILD = "31.4.0+9900001";
// A later update of the supported family that nobody has checked the person
// records of: the importer then takes players' genders from club evidence.
inline constexpr std::string_view UNVALIDATED_BUILD = "27.3.0+2561404";

struct WorldOptions {
  uint64_t seed = 1;
  size_t players = 1000;  // 0 .. MAX_PLAYERS
  std::string build = std::string(DEFAULT_BUILD);
  qv::Date game_date{2026, 11, 14};
  int time_slot = 2;  // 0..127
  // Plant the special cases; by default from SPECIAL_CASES_FROM players.
  std::optional<bool> special_cases;
  // A second human manager at another club. Human managers' contracts are
  // tied to no staff header, and two of them fail the package's gate on
  // unowned staff contracts: only the importer's rescue reads the staff.
  bool unowned_staff = false;
  // An unattached staff person who carries the uid of an employed one.
  bool duplicate_staff_uid = false;
  // 0..MAX_ADVANCE_DAYS: the world these options give as it stands that many
  // days later (0: the plain world itself). game_date is the plain world's;
  // the advanced world's own options hold the later date.
  int advance_days = 0;
};

// What a person block holds beside the fields the decoded records carry.
// The decoded name is the common name when there is one, else first name,
// a blank and surname.
struct PersonNames {
  std::optional<std::string> first_name;
  std::optional<std::string> surname;
  std::optional<std::string> common_name;
  std::optional<int64_t> second_nation_id;
};
std::string display_name(const PersonNames& names);

// The bytes of a contract chain record the decoded entry does not carry.
struct ChainMove {
  int move_type = 0;     // +30: 1 an agreed transfer
  int block_kind = 0;    // +42
  int block_marker = 0;  // +43: 1 with a kind of 1..8 blocks the move
};

// One interest block inside a player's record: an optional run of 15
// ratings, the count and the interested clubs' indexes, then the 13-byte
// tail that dates the list. The importer takes the first block whose tail
// and count check out, so a decoy must fail one of those checks.
enum class InterestDecoy {
  none,
  dated_1900,  // the tail's date is 1 January 1900
  bad_date,    // the tail's date does not decode
  bad_run,     // a rating of 21 inside the run before the count
};
struct InterestBlock {
  std::vector<uint32_t> club_indexes;  // ascending club-table positions
  bool rated_run = false;              // 01 and 15 ratings before the count, else one 00
  qv::Date date;                       // when the list was last changed
  InterestDecoy decoy = InterestDecoy::none;
};

// A player: the record the package decodes, and what only the raw layouts
// carry. record.name, birth_date, age, nation_id and personality are what
// the person block decodes to; the writer lays the block out from `person`,
// birth_date, nation_id, personality, height_cm and club_uid.
struct WorldPlayer {
  PlayerRecord record;
  PersonNames person;
  bool female = false;
  bool also_staff = false;      // person tag 3: a player who is also on the staff
  int peak_ca = 0;              // body byte +118
  std::optional<int> mls_code;  // MLS designation block in the body
  // A designation block 199 or 401 bytes into the body (the anchor's
  // distance), just outside the range the importer takes.
  std::optional<int> mls_near_miss;
  // The game recorded this person twice: a second person block follows the
  // first in the window, so a decoder that wants a unique candidate finds none.
  bool recorded_twice = false;
  // Per entry of record.contract->chain (missing ones are all zero).
  std::vector<ChainMove> chain_moves;
  // In window order after the chain records: decoys first, the real block last.
  std::vector<InterestBlock> interest;
};

// One item of a staff member's job history (before the staff block).
struct StaffHistoryItem {
  int64_t club_uid = 0;
  int job = 0;
  int year = 0;
};

enum class StaffHeader { none, staff, human };

// A staff contract as the person record stores it.
struct StaffContract {
  int64_t club_uid = 0;
  int64_t wage = 0;
  qv::Date start;
  qv::Date end;
  int kind = 1;  // 1..8 staff kinds, 9 a playing contract
  int job = 0;
  bool tailed = true;  // only tailed contracts are staff contracts
};

// A staff member's person record. The staff-table rows the package decodes
// from it are staff_table_rows() below.
struct WorldStaff {
  int64_t uid = 0;  // as the identity header holds it
  int64_t unique_id = 0;
  PersonNames person;
  bool female = false;
  std::optional<qv::Date> birth_date;
  std::optional<int64_t> nation_id;
  Personality personality;
  StaffHeader header = StaffHeader::staff;
  std::optional<int64_t> club_uid;        // the header's club and the person block's
  int job = 0;                            // the header's job code
  int current_ability = 1;                // 1..200, in the block and the header
  int potential_ability = 0;              // stored in the block; 0 or less means none
  std::array<uint8_t, 14> preferences{};  // block bytes 14..27
  std::array<uint8_t, 19> attributes{};   // block bytes 41..53, 56, 58, 61, 63, 64, 65 (1..100)
  std::vector<StaffHistoryItem> history;
  std::vector<StaffContract> contracts;
};

// A club's money as its club-table row stores it beside the month rows.
struct ClubAccounts {
  int64_t club_uid = 0;
  int64_t current_balance = 0;
  std::vector<SponsorEntry> sponsors;
  bool bad_sponsor_check = false;  // the last sponsor's check byte is wrong
};

// A team record of game_db (between the directory and the name pools): the
// team's type and its two texts (the importer names a team by the second,
// else the first). A decoy is written among the records but fails the
// importer's checks (a 121-byte text, invalid UTF-8).
struct TeamText {
  int64_t team_id = 0;
  int type = 0;
  bool flag = false;       // byte 3 of the record
  std::string name;        // the first text
  std::string short_name;  // the second text, may be empty
  bool decoy = false;
};

// A club's row of the club in-game data table, in club-table order.
struct ClubRatings {
  int64_t club_uid = 0;
  int training = 0;  // 1..20, 255 unset
  int youth_facilities = 0;
  int youth_coaching = 0;
  int youth_recruitment = 0;
  std::vector<uint32_t> entries;  // the row's 4-byte entries (at most 2000)
  bool long_form = false;         // the flag byte 01: 19 more bytes
};

// One row of the currency table; rate is the value in pounds.
struct Currency {
  int64_t id = 0;
  std::string name, short_name, plural, symbol;
  float rate = 1.0f;
  size_t history = 0;  // 7-byte rate history entries
};

// A 64-byte transfer record of transfer_man: an offer or agreed move (deal
// 1 agreed, 2 and 8 offers) for a player, by a team, dated.
struct TransferOffer {
  std::optional<int64_t> player_uid;  // nothing: a person who is no player
  int64_t team_id = 0;
  int deal = 2;    // byte +44
  int state = 19;  // byte +29: 19 open
  qv::Date date;
};

// One entry of a club-interest record: the player ranked and the deal the
// club has in mind (7 free, 4 or 2 transfer, others unnamed).
struct InterestEntry {
  std::optional<int64_t> player_uid;  // nothing: a person who is no player
  int deal = 4;
  bool marked = true;  // false: the entry lacks its 11 00 (a decoy record)
};
enum class InterestRecordForm {
  short_form,  // 00 80 BF at +26
  long_form,   // FF 02 at +36 and FF 63 at +42
  none,        // neither: a decoy
};
// A club-interest record of transfer_man: a team's ranked targets.
struct ClubInterest {
  int64_t team_id = 0;
  InterestRecordForm form = InterestRecordForm::short_form;
  std::vector<InterestEntry> entries;
  std::optional<uint32_t> stated_count;  // a count other than the entries' (0 or 65: a decoy)
};

struct TransferManager {
  std::vector<ClubInterest> interest;  // written first
  std::vector<TransferOffer> offers;
  // A record cut short by the section's end: the scan must stop before it.
  std::optional<TransferOffer> cut_short;
};

// One entry of injury_manager.
struct InjuryEntry {
  int kind = 1;                       // 1 a player's injury
  std::optional<qv::Date> milestone;  // nothing: 0
  qv::Date back;                      // the expected return
  std::optional<int64_t> player_uid;  // nothing: a person who is no player
  int index = 0;                      // 0..7; 8 does not fit
};
struct InjuryManager {
  std::vector<InjuryEntry> first, second;  // the section's two arrays
};

// One plan of retirement_manager; the date is the raw packed value, so a
// value that does not decode can be planted.
struct RetirementEntry {
  std::optional<int64_t> player_uid;  // nothing: a person who is no player
  uint32_t date = 0;
};
struct RetirementManager {
  size_t lead = 0;  // 10-byte lead entries
  std::vector<RetirementEntry> unannounced, announced;
};

// The human manager's lists in scout_man, laid out as the importer's
// shortlist walk expects (importer/modules/shortlist_decode).
struct ShortlistDay {
  int day = 0;   // of the year, 1..366; 0 with year 0 for none
  int slot = 0;  // 0..127
  int year = 0;  // 1900 or earlier reads as no date
};
struct ShortlistEntry {
  int64_t player_uid = 0;
  ShortlistDay added, expires;
};
enum class ShortlistTail { a, b, c };
struct Shortlist {
  std::string name;
  int type = 0;    // 0 a player shortlist; 1, 2 and 5 have no entry block
  int marker = 6;  // 6 or 7 (two more bytes after a kind-C tail)
  ShortlistTail tail = ShortlistTail::c;
  size_t spare = 0;                // kind C: filler before the next list (0 or 4)
  bool decoy_tail_before = false;  // a kind-A or kind-B candidate in the gap
  ShortlistDay made;
  std::vector<ShortlistEntry> entries;
};
struct ScoutManager {
  uint32_t human = 0;    // the id at offset 15 that keys every list
  uint16_t layout = 31;  // 30 or 32: a layout the importer skips
  std::vector<Shortlist> lists;
};

// Uids of the planted special cases (0 when absent), so tests can find them.
struct SpecialCases {
  int64_t full_contract_player = 0;  // every contract field, clauses 0 16 18 57 54
  int64_t renewal_offer_player = 0;
  int64_t loanee = 0;
  int64_t free_agent = 0;
  int64_t womens_club_player = 0;
  int64_t unknown_gender_club_player = 0;
  int64_t injured_player = 0;
  int64_t banned_player = 0;                   // four bans: undated, non-ASCII, ids nobody names
  int64_t young_designated_player = 0;         // MLS code 11, age 23, MLS club
  int64_t guest_player = 0;                    // code 16 outside MLS
  int64_t generation_outside_mls_player = 0;   // code 7 outside MLS
  std::vector<int64_t> mls_near_miss_players;  // blocks at 199 and 401 bytes
  int64_t affiliate_team_player = 0;
  int64_t recorded_twice_player = 0;
  // Two more recorded twice, sharing name and birth date; and a player of a
  // single person block with that same name and birth date.
  std::vector<int64_t> twin_players;
  int64_t twin_lookalike = 0;
  int64_t regen = 0;
  int64_t coded_potential_player = 0;
  int64_t accented_player = 0;
  int64_t non_latin_player = 0;
  int64_t player_staff = 0;                   // person tag 3
  std::vector<int64_t> peak_outside_players;  // peak above potential (at most 1 %)

  // Contracts.
  int64_t expiring_release_player = 0;            // codes 0 and 31, parameter 365, two years' term
  int64_t cheaper_relegation_release_player = 0;  // code 55 below code 0
  int64_t hidden_clauses_player = 0;              // 54 58 63 and a code 7
  int64_t only_hidden_clauses_player = 0;
  int64_t loan_listed_loanee = 0;    // e39 66
  int64_t loyalty_bonus_player = 0;  // e16 250

  // Loan obligations: the planted one and players that must give none
  // (move type 0, move type 2, blocked, starting on the game date, another
  // club, not on loan).
  int64_t loan_obligation_player = 0;
  std::vector<int64_t> loan_obligation_decoys;

  // Competitions and clubs.
  int64_t mls_competition_id = 0;
  int64_t womens_competition_id = 0;
  int64_t mls_foreign_club = 0;         // the one club of another nation in MLS
  int64_t boundary_league_id = 0;       // 5 clubs, 4 of one nation
  int64_t mixed_league_id = 0;          // 6 clubs, 4 of one nation
  int64_t two_table_club = 0;           // in a larger and a smaller table
  int64_t small_league_id = 0;          // the smaller one
  int64_t fixtures_only_league_id = 0;  // no table, only fixtures
  int64_t womens_league_male_club = 0;
  int64_t unknown_gender_club = 0;
  int64_t affiliate_only_club = 0;
  int64_t parent_club = 0;
  int64_t unset_facilities_club = 0;
  int64_t human_manager_staff_uid = 0;
  int64_t rival_tactics_club = 0;  // another club's tactics, left out by the importer

  // Season rows.
  int64_t two_overall_rows_player = 0;   // 6.80 over 10 and 7.40 over 5
  int64_t unrated_row_player = 0;        // a row of 0 rated appearances
  int64_t unknown_rated_row_player = 0;  // a row without a rated count

  // Team records.
  int64_t long_name_team = 0;        // a second text of 120 bytes
  int64_t first_text_only_team = 0;  // an empty second text
  int64_t unnamed_u21_team = 0;      // both texts empty, type 10
  int64_t unlisted_type_team = 0;    // both texts empty, type 4

  // Club in-game data.
  int64_t long_form_ratings_club = 0;
  int64_t next_index_entry_club = 0;  // a row entry holding the next row's index

  // Injuries.
  int64_t double_injury_player = 0;   // two current injuries
  int64_t milestone_free_player = 0;  // milestone 0
  int64_t back_today_player = 0;
  int64_t back_yesterday_player = 0;

  // Retirements.
  int64_t retirement_both_lists_player = 0;  // announced later than planned
  int64_t retirement_two_plans_player = 0;
  int64_t retirement_past_player = 0;
  int64_t retirement_bad_date_player = 0;

  // Transfer offers.
  int64_t july_offer_september_move_player = 0;
  int64_t same_day_offers_player = 0;        // two clubs on the earliest date
  int64_t affiliate_offer_player = 0;        // by a team a parent club lists
  std::vector<int64_t> offer_decoy_players;  // kind 3, state 18, past date, own club, cut short

  // Interest.
  int64_t interest_empty_player = 0;
  int64_t interest_wide_player = 0;        // 299 clubs (worlds of 299 clubs or more)
  int64_t interest_small_player = 0;       // indexes below 256
  int64_t interest_decoy_player = 0;       // three decoy blocks before the real one
  int64_t interest_ranked_player = 0;      // rank 3 behind an unknown person at rank 0
  int64_t interest_human_club_player = 0;  // listed by no record of the human's club
  int64_t interest_deal_player = 0;        // first deal code 9, a later one 7

  // Staff and traits (every world with the clubs or players they need).
  int64_t headed_idle_staff = 0;       // a staff header and no contract
  int64_t extreme_staff = 0;           // attribute bytes of 0 and 100
  int64_t second_human_staff_uid = 0;  // with unowned_staff
  int64_t duplicate_staff_uid = 0;     // with duplicate_staff_uid: held by two persons
  int64_t named_traits_player = 0;     // trait bits 7, 47, 49 (hidden), 53 and 63 (unknown)
  int64_t hidden_trait_player = 0;     // only bit 49

  // Club finances (every world): clubs whose sponsor list fails its check,
  // in club order, and clubs with an undated month row in their chain.
  std::vector<int64_t> rejected_sponsor_clubs;
  std::vector<int64_t> undated_finance_clubs;
};

// Uids of the changes planted in a world advanced by one day or more (every
// world of SPECIAL_CASES_FROM players or more), 0 where the plain world has
// no player to plant the change on. Each planted player differs between the
// two worlds only as his case says: his contract end, injury, listing,
// ability and value give no change of their own otherwise.
struct PlantedChanges {
  // At the human manager's club, in both worlds unless said otherwise.
  int64_t ca_rise_3 = 0;            // CA up by 3
  int64_t ca_rise_within_band = 0;  // CA up by 2, the half-star rating unchanged
  int64_t ca_rise_across_band = 0;  // CA up by 1 onto a half-star boundary
  // At most 21 in the later world; his CA rises from more than 15 below the
  // lowest of the club's best eleven to the best CA of his position group.
  int64_t ready_player = 0;
  int64_t youth_player = 0;     // only in the later world: a regen aged 15 or 16
  int64_t signed_player = 0;    // at another club before, his contract's end kept
  int64_t sold_player = 0;      // at another club after, his contract's end kept
  int64_t released_player = 0;  // a free agent after, without a contract
  int64_t retired_player = 0;   // only in the plain world
  int64_t renewed_player = 0;   // his contract ends later
  // His contract ends more than six months after the plain game date and at
  // most six months after the later one (brought forward where no end fits both).
  int64_t expiring_player = 0;
  int64_t new_injury_player = 0;         // fit before, injured after
  int64_t continuing_injury_player = 0;  // injured in both, the same injury (name)
  int64_t healed_player = 0;             // injured before, fit after
  int64_t listed_player = 0;             // transfer listed after, not before
  int64_t loaned_out_player = 0;         // on loan at another club after
  // Players of the human's in-game shortlists at other clubs.
  int64_t shortlist_value_player = 0;   // value up by at least a fifth, CA unchanged
  int64_t shortlist_moved_player = 0;   // at another club after (not the human's)
  int64_t shortlist_listed_player = 0;  // transfer listed after, not before
};

struct World {
  WorldOptions options;
  std::vector<NationRecord> nations;
  std::vector<CompetitionRecord> competitions;
  std::vector<ClubRecord> clubs;     // club-table order
  std::vector<WorldPlayer> players;  // save order
  std::vector<WorldStaff> staff;
  std::vector<LeagueTable> league_tables;
  std::vector<Fixture> fixtures;
  std::vector<SeasonStatsRow> season_stats;
  std::vector<SeasonHistoryRow> season_history;
  std::vector<InjuryRecord> injuries;
  std::vector<ManagedClub> managed_clubs;
  std::vector<FacilityRecord> facilities;  // one stadium per row, in index order
  std::vector<FinanceRow> finances;        // grouped by club, in club order
  std::vector<ClubAccounts> accounts;      // one per club, in club order
  std::vector<TacticRecord> tactics;
  std::vector<TeamText> team_texts;       // ascending team id, decoys among them
  std::vector<ClubRatings> club_ratings;  // club-table order
  std::vector<Currency> currencies;
  TransferManager transfers;
  InjuryManager injury_manager;
  RetirementManager retirements;
  ScoutManager scouting;
  // The plain world's special cases. In an advanced world their players are
  // still there, only older; cases tied to the game date (injuries, offers,
  // retirement plans, season rows) hold in the plain world only.
  SpecialCases special;
  PlantedChanges changes;  // all 0 in a plain world
};

// The plain world of `options`, then, when options.advance_days is above 0,
// the same world that many days later (std::invalid_argument for bad options).
World build_world(const WorldOptions& options);

// Gives the world's own human manager the staff uid `uid` in every record
// that carries it (his staff person, the managed clubs, the humans section,
// the shortlists' key, `special`). std::invalid_argument when another person
// of the world (player or staff) has that uid, or it is 0 or above 32 bits.
void set_human_manager_uid(World& world, int64_t uid);

// The staff table as the package decodes it from the world's staff persons:
// per staff header one row per owned contract (or one without a contract),
// one row per human header; person table order.
std::vector<Staff> staff_table_rows(const World& world);

// Labels of the staff job codes, "" for a code without one.
std::string_view staff_job_label(int code);

// Layout variants that the package's own readers reject and the importer's
// reader corrections read (worldgen/variants.hpp names them).
struct VariantShapes {
  bool clock = false;          // the summary clock behind a save name and the manager
  bool tactic_groups = false;  // tactics in two headed groups, the human's in the first
  bool finance_tail = false;   // every club row's last finance entry 72 bytes, not 67
  bool stadium_rows = false;   // stadium rows of 184 bytes, 3 inserted at row offset 62
  bool operator==(const VariantShapes&) const = default;
};

// Shapes of damaged or unusual saves.
struct WriteOptions {
  bool truncate = false;          // the file stops inside its last section
  bool bad_checksum = false;      // one byte of a section changed after its CRC
  bool foreign_build = false;     // FOREIGN_BUILD in the header
  bool duplicate_person = false;  // every player's window holds a second candidate
  bool compress = false;          // Zstandard sections
  VariantShapes variants;
};

std::vector<uint8_t> encode_world(const World& world, const WriteOptions& options = {});
// A save that could not be written to its path.
QV_DEFINE_ERROR(WriteError, qv::Error);

// Writes to `path`, replacing a file that is there; WriteError on failure.
void write_world(const World& world, const std::string& path, const WriteOptions& options = {});

// The game's language database for a world (the importer's names database):
// the nation table (records of `nation_version`: 3758 with nicknames, 3757
// without) and the competition table keyed by the save's database ids, in
// Zstandard frames with bytes around them and a damaged frame at the end
// that a reader of the leading tables never reaches.
inline constexpr uint16_t LANG_DB_NATION_VERSION = 3758;
inline constexpr uint16_t LANG_DB_OLD_NATION_VERSION = 3757;
std::string encode_lang_db(const World& world, uint16_t nation_version = LANG_DB_NATION_VERSION);
void write_lang_db(const World& world, const std::string& path,
                   uint16_t nation_version = LANG_DB_NATION_VERSION);

}  // namespace gamesave::worldgen
