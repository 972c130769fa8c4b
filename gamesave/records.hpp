// The records the save-reader package decodes, shared by the package and
// its callers. Plain structs: absent values are std::optional, enumerations
// are Coded or TextCode, dates are qv::Date. Each record lists its fields in a
// static `fields` tuple (common/record.hpp); that order is the order of every
// JSON text written from it and of its encoding in the save's model sections
// (gamesave/FORMAT.md).
//
// Uids are the package's integers (the game's database ids).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/date.hpp"
#include "common/record.hpp"
#include "gamesave/coded.hpp"

// Holds the decoded data of a save as passive structs: nothing here reads bytes, converts values
// or checks ranges, so the limits noted beside members are for the code that fills them to keep.
// GS_FIELD pairs a member's own spelling, as text, with a pointer to it, and each `fields` tuple
// strings these pairs together so that generic code can walk a record without knowing its type.
// Equality is separate from that: it is defaulted over the members themselves. A new member
// therefore takes part in comparison at once, but in the written forms only after it joins the
// tuple. Small records come before the ones that embed them.
#define GS_FIELD(C, m) ::qv::field(#m, &C::m)

namespace gamesave {

// An ordered map of integers by text key, for values the package leaves
// undecoded ("e16", "e39" of a contract; the raw bit fields of a tactic slot).
struct IntFields {
  // Kept as a vector of pairs rather than a map so that the order of first insertion survives.
  // Lookups are linear, which suits the handful of keys a contract or slot carries. Keys stay
  // unique only as long as entries are added through set(); a pair pushed here directly could
  // repeat one, and then get() and set() would both see just the first.
  std::vector<std::pair<std::string, int64_t>> entries;

  // Returns a copy of the value, or nullopt when the key is not there, so a stored 0 and an absent
  // key stay distinct. A caller that treats both alike has to say so, for example with
  // value_or(0).
  std::optional<int64_t> get(std::string_view key) const {
    // The first match wins, which is the sole match while set() is the way entries get in.
    for (const auto& [k, v] : entries)
      if (k == key) return v;
    // Also reached for an empty list, where the loop body never runs.
    return std::nullopt;
  }
  // Inserts or overwrites. An existing key keeps its place in the order: with entries a=1, b=2,
  // set("a", 5) gives a=5, b=2, not b=2, a=5.
  void set(std::string key, int64_t value) {
    for (auto& [k, v] : entries)
      if (k == key) {
        // Leaving right after the overwrite keeps the append below for new keys alone; without the
        // return the key would be stored twice.
        v = value;
        return;
      }
    // The key is moved only here, after the loop has finished comparing against it; moving it
    // earlier would leave the comparisons reading a moved-from string. The append may reallocate,
    // so references and iterators into entries do not survive it.
    entries.emplace_back(std::move(key), value);
  }
  bool empty() const noexcept { return entries.empty(); }
  // Compares the vectors pair by pair, so order counts: a=1, b=2 is not equal to b=2, a=1 although
  // get() answers the same for both.
  bool operator==(const IntFields&) const = default;
};

// Familiarity per position, 1..20, in the order the snapshot's JSON keeps.
struct Positions {
  // From here to wbr the members follow the JSON order, which is not the order of POSITION_LABELS.
  // Index 5 is dm here but WBL there, and DM is at 6 there, so the two must be matched by name and
  // never by index.
  std::optional<int> gk;
  std::optional<int> sw;
  std::optional<int> dl;
  std::optional<int> dc;
  std::optional<int> dr;
  std::optional<int> dm;
  std::optional<int> ml;
  std::optional<int> mc;
  std::optional<int> mr;
  std::optional<int> aml;
  std::optional<int> amc;
  std::optional<int> amr;
  std::optional<int> stc;
  // The two wing-back entries close the list instead of standing beside dm. Moving them next to it
  // would change the position of each field from dm on in the written forms.
  std::optional<int> wbl;
  std::optional<int> wbr;
  // This has to stand below the members: the initializer of a static member sees only names
  // already declared in the class. The tuple holds names and member pointers, not values, so it is
  // one constant shared by all instances and adds nothing to their size.
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Positions, gk), GS_FIELD(Positions, sw), GS_FIELD(Positions, dl),
                      GS_FIELD(Positions, dc), GS_FIELD(Positions, dr), GS_FIELD(Positions, dm),
                      GS_FIELD(Positions, ml), GS_FIELD(Positions, mc), GS_FIELD(Positions, mr),
                      GS_FIELD(Positions, aml), GS_FIELD(Positions, amc), GS_FIELD(Positions, amr),
                      GS_FIELD(Positions, stc), GS_FIELD(Positions, wbl), GS_FIELD(Positions, wbr));
  // An absent value equals another absent value but not a 0, so a position that was not decoded
  // stays different from one decoded as 0.
  bool operator==(const Positions&) const = default;
};

// The 52 attributes on the game's 1..20 scale: technical, mental, physical,
// goalkeeping, hidden.
struct Attributes {
  // Technical attributes run from here to technique, 14 of them, at indices 0 to 13 of the tuple.
  std::optional<int> corners;
  std::optional<int> crossing;
  std::optional<int> dribbling;
  std::optional<int> finishing;
  std::optional<int> first_touch;
  std::optional<int> free_kick_taking;
  std::optional<int> heading;
  std::optional<int> long_shots;
  std::optional<int> long_throws;
  std::optional<int> marking;
  std::optional<int> passing;
  std::optional<int> penalty_taking;
  std::optional<int> tackling;
  std::optional<int> technique;
  // Mental attributes, 14 of them, at indices 14 to 27.
  std::optional<int> aggression;
  std::optional<int> anticipation;
  std::optional<int> bravery;
  std::optional<int> composure;
  std::optional<int> concentration;
  std::optional<int> decisions;
  std::optional<int> determination;
  std::optional<int> flair;
  std::optional<int> leadership;
  std::optional<int> off_the_ball;
  std::optional<int> positioning;
  std::optional<int> teamwork;
  std::optional<int> vision;
  std::optional<int> work_rate;
  // Physical attributes, 8 of them, at indices 28 to 35.
  std::optional<int> acceleration;
  std::optional<int> agility;
  std::optional<int> balance;
  std::optional<int> jumping_reach;
  std::optional<int> natural_fitness;
  std::optional<int> pace;
  std::optional<int> stamina;
  std::optional<int> strength;
  // Goalkeeping attributes, 11 of them, at indices 36 to 46. They are members for outfield players
  // as well, since one struct serves both.
  std::optional<int> aerial_reach;
  std::optional<int> command_of_area;
  std::optional<int> communication;
  std::optional<int> eccentricity;
  std::optional<int> handling;
  std::optional<int> kicking;
  std::optional<int> one_on_ones;
  std::optional<int> punching;
  std::optional<int> reflexes;
  std::optional<int> rushing_out;
  std::optional<int> throwing;
  // Hidden attributes, the last 5, at indices 47 to 51. With 14, 14, 8 and 11 before them they
  // make up the 52.
  std::optional<int> consistency;
  std::optional<int> dirtiness;
  std::optional<int> important_matches;
  std::optional<int> injury_proneness;
  std::optional<int> versatility;
  // The names and their order match RawAttributes::fields one for one, so index i means the same
  // attribute in both tuples; finishing, for instance, is index 3 in each. An attribute added or
  // moved here needs the same change there to keep that true.
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Attributes, corners), GS_FIELD(Attributes, crossing),
                      GS_FIELD(Attributes, dribbling), GS_FIELD(Attributes, finishing),
                      GS_FIELD(Attributes, first_touch), GS_FIELD(Attributes, free_kick_taking),
                      GS_FIELD(Attributes, heading), GS_FIELD(Attributes, long_shots),
                      GS_FIELD(Attributes, long_throws), GS_FIELD(Attributes, marking),
                      GS_FIELD(Attributes, passing), GS_FIELD(Attributes, penalty_taking),
                      GS_FIELD(Attributes, tackling), GS_FIELD(Attributes, technique),
                      GS_FIELD(Attributes, aggression), GS_FIELD(Attributes, anticipation),
                      GS_FIELD(Attributes, bravery), GS_FIELD(Attributes, composure),
                      GS_FIELD(Attributes, concentration), GS_FIELD(Attributes, decisions),
                      GS_FIELD(Attributes, determination), GS_FIELD(Attributes, flair),
                      GS_FIELD(Attributes, leadership), GS_FIELD(Attributes, off_the_ball),
                      GS_FIELD(Attributes, positioning), GS_FIELD(Attributes, teamwork),
                      GS_FIELD(Attributes, vision), GS_FIELD(Attributes, work_rate),
                      GS_FIELD(Attributes, acceleration), GS_FIELD(Attributes, agility),
                      GS_FIELD(Attributes, balance), GS_FIELD(Attributes, jumping_reach),
                      GS_FIELD(Attributes, natural_fitness), GS_FIELD(Attributes, pace),
                      GS_FIELD(Attributes, stamina), GS_FIELD(Attributes, strength),
                      GS_FIELD(Attributes, aerial_reach), GS_FIELD(Attributes, command_of_area),
                      GS_FIELD(Attributes, communication), GS_FIELD(Attributes, eccentricity),
                      GS_FIELD(Attributes, handling), GS_FIELD(Attributes, kicking),
                      GS_FIELD(Attributes, one_on_ones), GS_FIELD(Attributes, punching),
                      GS_FIELD(Attributes, reflexes), GS_FIELD(Attributes, rushing_out),
                      GS_FIELD(Attributes, throwing), GS_FIELD(Attributes, consistency),
                      GS_FIELD(Attributes, dirtiness), GS_FIELD(Attributes, important_matches),
                      GS_FIELD(Attributes, injury_proneness), GS_FIELD(Attributes, versatility));
  bool operator==(const Attributes&) const = default;
};

// The same 52 attributes as the save stores them (0..100), passed through.
struct RawAttributes {
  // A type of its own, although the members look the same as those of Attributes, so that the
  // compiler refuses to assign one scale to the other. The single ints carry no such protection: a
  // 15 copied out of here is low on 0..100 but high on 1..20.
  std::optional<int> corners;
  std::optional<int> crossing;
  std::optional<int> dribbling;
  std::optional<int> finishing;
  std::optional<int> first_touch;
  std::optional<int> free_kick_taking;
  std::optional<int> heading;
  std::optional<int> long_shots;
  std::optional<int> long_throws;
  std::optional<int> marking;
  std::optional<int> passing;
  std::optional<int> penalty_taking;
  std::optional<int> tackling;
  std::optional<int> technique;
  std::optional<int> aggression;
  std::optional<int> anticipation;
  std::optional<int> bravery;
  std::optional<int> composure;
  std::optional<int> concentration;
  std::optional<int> decisions;
  std::optional<int> determination;
  std::optional<int> flair;
  std::optional<int> leadership;
  std::optional<int> off_the_ball;
  std::optional<int> positioning;
  std::optional<int> teamwork;
  std::optional<int> vision;
  std::optional<int> work_rate;
  std::optional<int> acceleration;
  std::optional<int> agility;
  std::optional<int> balance;
  std::optional<int> jumping_reach;
  std::optional<int> natural_fitness;
  std::optional<int> pace;
  std::optional<int> stamina;
  std::optional<int> strength;
  std::optional<int> aerial_reach;
  std::optional<int> command_of_area;
  std::optional<int> communication;
  std::optional<int> eccentricity;
  std::optional<int> handling;
  std::optional<int> kicking;
  std::optional<int> one_on_ones;
  std::optional<int> punching;
  std::optional<int> reflexes;
  std::optional<int> rushing_out;
  std::optional<int> throwing;
  std::optional<int> consistency;
  std::optional<int> dirtiness;
  std::optional<int> important_matches;
  std::optional<int> injury_proneness;
  std::optional<int> versatility;
  // Kept in step with Attributes::fields, index by index.
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(RawAttributes, corners), GS_FIELD(RawAttributes, crossing),
      GS_FIELD(RawAttributes, dribbling), GS_FIELD(RawAttributes, finishing),
      GS_FIELD(RawAttributes, first_touch), GS_FIELD(RawAttributes, free_kick_taking),
      GS_FIELD(RawAttributes, heading), GS_FIELD(RawAttributes, long_shots),
      GS_FIELD(RawAttributes, long_throws), GS_FIELD(RawAttributes, marking),
      GS_FIELD(RawAttributes, passing), GS_FIELD(RawAttributes, penalty_taking),
      GS_FIELD(RawAttributes, tackling), GS_FIELD(RawAttributes, technique),
      GS_FIELD(RawAttributes, aggression), GS_FIELD(RawAttributes, anticipation),
      GS_FIELD(RawAttributes, bravery), GS_FIELD(RawAttributes, composure),
      GS_FIELD(RawAttributes, concentration), GS_FIELD(RawAttributes, decisions),
      GS_FIELD(RawAttributes, determination), GS_FIELD(RawAttributes, flair),
      GS_FIELD(RawAttributes, leadership), GS_FIELD(RawAttributes, off_the_ball),
      GS_FIELD(RawAttributes, positioning), GS_FIELD(RawAttributes, teamwork),
      GS_FIELD(RawAttributes, vision), GS_FIELD(RawAttributes, work_rate),
      GS_FIELD(RawAttributes, acceleration), GS_FIELD(RawAttributes, agility),
      GS_FIELD(RawAttributes, balance), GS_FIELD(RawAttributes, jumping_reach),
      GS_FIELD(RawAttributes, natural_fitness), GS_FIELD(RawAttributes, pace),
      GS_FIELD(RawAttributes, stamina), GS_FIELD(RawAttributes, strength),
      GS_FIELD(RawAttributes, aerial_reach), GS_FIELD(RawAttributes, command_of_area),
      GS_FIELD(RawAttributes, communication), GS_FIELD(RawAttributes, eccentricity),
      GS_FIELD(RawAttributes, handling), GS_FIELD(RawAttributes, kicking),
      GS_FIELD(RawAttributes, one_on_ones), GS_FIELD(RawAttributes, punching),
      GS_FIELD(RawAttributes, reflexes), GS_FIELD(RawAttributes, rushing_out),
      GS_FIELD(RawAttributes, throwing), GS_FIELD(RawAttributes, consistency),
      GS_FIELD(RawAttributes, dirtiness), GS_FIELD(RawAttributes, important_matches),
      GS_FIELD(RawAttributes, injury_proneness), GS_FIELD(RawAttributes, versatility));
  bool operator==(const RawAttributes&) const = default;
};

// Personality values, 1..20.
struct Personality {
  // Used both for players and for staff, and as part of a decoded person block. Each value is
  // optional on its own, so a Personality that is present may still have gaps.
  std::optional<int> adaptability;
  std::optional<int> ambition;
  std::optional<int> controversy;
  std::optional<int> loyalty;
  std::optional<int> pressure;
  std::optional<int> professionalism;
  std::optional<int> sportsmanship;
  std::optional<int> temperament;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Personality, adaptability), GS_FIELD(Personality, ambition),
                      GS_FIELD(Personality, controversy), GS_FIELD(Personality, loyalty),
                      GS_FIELD(Personality, pressure), GS_FIELD(Personality, professionalism),
                      GS_FIELD(Personality, sportsmanship), GS_FIELD(Personality, temperament));
  bool operator==(const Personality&) const = default;
};

// Current and potential ability.
struct Ability {
  std::optional<int> current;    // 1..200
  // Look at the sign before comparing this with current or doing arithmetic on it. A negative
  // number stands for a range, so a player with current 120 and a negative potential has not
  // passed his potential.
  std::optional<int> potential;  // 1..200, or a negative range code
  // Separate from potential, so a reader of ranges has a field that does not mix codes with
  // ordinary ability values.
  std::optional<int> potential_range_code;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Ability, current), GS_FIELD(Ability, potential),
                      GS_FIELD(Ability, potential_range_code));
  bool operator==(const Ability&) const = default;
};

// Three reputation figures of one player, each of which can be absent by itself. The reputation of
// the player's club is not among them; PlayerRecord keeps that in club_reputation.
struct Reputation {
  std::optional<int> current;
  std::optional<int> home;
  std::optional<int> world;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(Reputation, current), GS_FIELD(Reputation, home), GS_FIELD(Reputation, world));
  bool operator==(const Reputation&) const = default;
};

// A ban.
struct Suspension {
  // Read this before the ids below. Both ids are optional and nothing in the struct ties either
  // one to a scope, so code that filters by competition has to allow for a ban that names none.
  TextCode scope;  // value "nation", "competition", "club", ...
  std::optional<qv::Date> issued_date;
  std::optional<int64_t> nation_id;
  std::optional<int64_t> competition_id;
  // Absent means the count is not known, which is not the same as 0 matches left.
  std::optional<int> matches;  // matches still to serve
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Suspension, scope), GS_FIELD(Suspension, issued_date),
                      GS_FIELD(Suspension, nation_id), GS_FIELD(Suspension, competition_id),
                      GS_FIELD(Suspension, matches));
  bool operator==(const Suspension&) const = default;
};

// One clause of a contract.
struct Clause {
  Coded kind;  // raw is the clause code
  // How this number is to be read depends on the clause code in kind, so it has no meaning when
  // taken out of its clause.
  std::optional<int64_t> value;
  // A day count needs the start date of the ContractRecord that holds the clause, and that date is
  // itself optional. With a start on 1 July, a parameter of 30 means 31 July. For other codes the
  // number must not be turned into a date.
  std::optional<int64_t> parameter;  // for codes 0, 18 and 31: days from the contract's start
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Clause, kind), GS_FIELD(Clause, value), GS_FIELD(Clause, parameter));
  bool operator==(const Clause&) const = default;
};

// One contract term of a player's contract chain. Its field positions are
// part of the interface: [0] club uid, [4] start, [6] has_terms.
struct ChainEntry {
  // Index 0 in the tuple. Readers that use positions depend on the declaration order below as well
  // as the tuple, so new members belong at the end, after has_terms at index 6; one put before
  // start would push start from 4 to 5.
  std::optional<int64_t> club_uid;
  std::optional<int64_t> wage;
  // A bare integer here, as is squad_status, while ContractRecord holds the same two as Coded
  // values with a label. Compare the two records through the raw code.
  std::optional<int64_t> kind;          // contract kind code
  std::optional<int64_t> squad_status;  // squad status code
  std::optional<qv::Date> start;
  std::optional<qv::Date> end;
  // A plain bool that starts as false, so an entry that nobody filled in reads as one without
  // terms. Being false says nothing about whether the optional members above are set.
  bool has_terms{};
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(ChainEntry, club_uid), GS_FIELD(ChainEntry, wage), GS_FIELD(ChainEntry, kind),
      GS_FIELD(ChainEntry, squad_status), GS_FIELD(ChainEntry, start), GS_FIELD(ChainEntry, end),
      GS_FIELD(ChainEntry, has_terms));
  bool operator==(const ChainEntry&) const = default;
};

// A player's running contract.
struct ContractRecord {
  std::optional<int64_t> club_uid;
  std::optional<int64_t> wage;  // weekly
  std::optional<qv::Date> start;
  std::optional<qv::Date> end;
  // Coded and not optional, so the source of the end date has a value even when end is absent.
  // Test end itself to learn whether there is a date.
  Coded end_source;
  Coded squad_status;
  // The presence of this value carries meaning of its own. Code that wants running contracts only
  // should check has_value() first rather than compare the code straight away.
  std::optional<Coded> kind;  // absent: the record may be a renewal offer
  // Not optional, unlike chain: an empty list is all a reader gets when there are no clauses, with
  // no way to tell "none" from "not decoded".
  std::vector<Clause> clauses;
  // Has two distinct empty states. Nullopt means there is no chain to speak of, while an engaged
  // but empty vector is a chain of no entries; operator== treats them as different.
  std::optional<std::vector<ChainEntry>> chain;
  // The keys are looked up as text, so a misspelt one gives nullopt instead of an error. An absent
  // "e39" means that the flags are unknown, not that none is set.
  IntFields unknown;  // "e16" loyalty bonus per week, "e39" listing flags (1, 2, 64)
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(ContractRecord, club_uid), GS_FIELD(ContractRecord, wage),
                      GS_FIELD(ContractRecord, start), GS_FIELD(ContractRecord, end),
                      GS_FIELD(ContractRecord, end_source), GS_FIELD(ContractRecord, squad_status),
                      GS_FIELD(ContractRecord, kind), GS_FIELD(ContractRecord, clauses),
                      GS_FIELD(ContractRecord, chain), GS_FIELD(ContractRecord, unknown));
  bool operator==(const ContractRecord&) const = default;
};

// Contract tail flags held under "e39".
inline constexpr int64_t TRANSFER_LISTED_BIT = 1;
// The flags combine, so test each with a bitwise and, never with ==. A value of 3 is transfer
// listed and loan listed (1 + 2), and comparing it with 2 would miss the loan listing.
inline constexpr int64_t LOAN_LISTED_BIT = 2;
// A bit apart from the loan listing rather than its opposite: 65 is transfer listed and
// unavailable for loan (64 + 1), and a value without this bit is not loan listed for that reason
// alone.
inline constexpr int64_t LOAN_UNAVAILABLE_BIT = 64;

// A player of the save, in save order (the order of the context's player
// records). Name, birth date, age, nation and personality come from the
// player's person block; they are absent when that block does not decode.
struct PlayerRecord {
  // One of the few members that is not optional. It starts at 0 and has to be set by whoever fills
  // the record, since 0 would otherwise pass for a uid.
  int64_t uid{};  // regens from 2002000000
  std::optional<int64_t> unique_id;
  // Nullopt here is expected for some players, because the record is still kept when the person
  // block fails to decode. Code that prints or sorts by name needs a fallback such as the uid.
  std::optional<std::string> name;     // from the person block
  std::optional<qv::Date> birth_date;  // from the person block
  // Fixed at the time of decoding, relative to the date in the game and not to today. It does not
  // follow later changes to birth_date.
  std::optional<int> age;              // from the person block and the game date
  std::optional<int64_t> nation_id;    // from the person block
  std::optional<int> height_cm;
  std::optional<int> club_reputation;
  std::optional<int64_t> club_uid;
  std::optional<std::string> club_name;
  // Three states: on loan, not on loan, unknown. Writing if (player.on_loan) asks whether the
  // state is known and is true for a known "no" as well; use value_or(false) or compare with true
  // to ask for the loan itself.
  std::optional<bool> on_loan;
  std::optional<int64_t> loan_parent_club_uid;
  std::optional<std::string> loan_parent_club_name;
  std::optional<qv::Date> loan_end;
  // Being present does not make this number usable. Check transfer_value_state first, or a figure
  // that goes with another state would be taken for a real value.
  std::optional<int64_t> transfer_value;
  Coded transfer_value_state;  // label "OK" when the value is usable
  std::optional<qv::Date> club_join_date;
  // Holds a club_uid of its own beside the player's. The struct does not force the two to agree,
  // so pick the one that fits the question: the player's club or the club of the contract.
  std::optional<ContractRecord> contract;
  std::optional<Ability> ability;
  std::optional<Reputation> reputation;
  // The stored 0..100 values, held side by side with the 1..20 ones in attributes. Each of the two
  // is optional separately, so having one does not promise the other.
  std::optional<RawAttributes> raw_attributes;
  // Unsigned so that all 64 bits can be used as flags. Copied into an int64_t, a set with bit 63
  // would turn negative, and a right shift would then bring in ones from the left.
  std::optional<uint64_t> trait_bits;
  // Can be empty, so check before taking front() as the main position; front() on an empty vector
  // is undefined behaviour. The order carries the meaning of main position, so sorting this list
  // loses it.
  std::vector<Coded> natural_positions;  // main first; labels GK, SW, DL, ... STC
  std::vector<Coded> accomplished_positions;
  std::optional<int> left_foot;   // 1..20
  std::optional<int> right_foot;  // 1..20
  // Two layers of absence: the whole set may be absent, or it may be present with single positions
  // unset. Both have to be checked before a familiarity is read.
  std::optional<Positions> positions;
  std::optional<Attributes> attributes;
  std::optional<Personality> personality;  // from the person block
  // An engaged empty list says that the player has no bans; nullopt says that it is not known.
  std::optional<std::vector<Suspension>> suspensions;
  std::optional<int> team_slot;
  std::optional<int64_t> team_id;
  // Kept apart from club_uid above because it is reached through the team. Do not replace one with
  // the other without comparing them.
  std::optional<int64_t> team_club_uid;  // the club owning the team
  std::optional<std::vector<int64_t>> home_grown_nation_ids;
  std::optional<std::vector<int64_t>> home_grown_club_uids;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(PlayerRecord, uid), GS_FIELD(PlayerRecord, unique_id), GS_FIELD(PlayerRecord, name),
      GS_FIELD(PlayerRecord, birth_date), GS_FIELD(PlayerRecord, age),
      GS_FIELD(PlayerRecord, nation_id), GS_FIELD(PlayerRecord, height_cm),
      GS_FIELD(PlayerRecord, club_reputation), GS_FIELD(PlayerRecord, club_uid),
      GS_FIELD(PlayerRecord, club_name), GS_FIELD(PlayerRecord, on_loan),
      GS_FIELD(PlayerRecord, loan_parent_club_uid), GS_FIELD(PlayerRecord, loan_parent_club_name),
      GS_FIELD(PlayerRecord, loan_end), GS_FIELD(PlayerRecord, transfer_value),
      GS_FIELD(PlayerRecord, transfer_value_state), GS_FIELD(PlayerRecord, club_join_date),
      GS_FIELD(PlayerRecord, contract), GS_FIELD(PlayerRecord, ability),
      GS_FIELD(PlayerRecord, reputation), GS_FIELD(PlayerRecord, raw_attributes),
      GS_FIELD(PlayerRecord, trait_bits), GS_FIELD(PlayerRecord, natural_positions),
      GS_FIELD(PlayerRecord, accomplished_positions), GS_FIELD(PlayerRecord, left_foot),
      GS_FIELD(PlayerRecord, right_foot), GS_FIELD(PlayerRecord, positions),
      GS_FIELD(PlayerRecord, attributes), GS_FIELD(PlayerRecord, personality),
      GS_FIELD(PlayerRecord, suspensions), GS_FIELD(PlayerRecord, team_slot),
      GS_FIELD(PlayerRecord, team_id), GS_FIELD(PlayerRecord, team_club_uid),
      GS_FIELD(PlayerRecord, home_grown_nation_ids), GS_FIELD(PlayerRecord, home_grown_club_uids));
  bool operator==(const PlayerRecord&) const = default;
};

// Position codes, as the labels of natural and accomplished positions.
inline constexpr std::array<std::string_view, 15> POSITION_LABELS = {
    "GK", "SW", "DL", "DC", "DR", "WBL", "DM", "WBR", "ML", "MC", "MR", "AML", "AMC", "AMR", "STC"};

// One team of a club.
struct Team {
  // Identifies the team itself; several teams can hang under one ClubRecord, so a club uid alone
  // does not say which team is meant.
  int64_t team_id{};
  bool is_affiliate{};
  std::optional<int> type;  // team type byte
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Team, team_id), GS_FIELD(Team, is_affiliate), GS_FIELD(Team, type));
  bool operator==(const Team&) const = default;
};

// A club, in club-table order (its position is its club index).
struct ClubRecord {
  // The record does not store its own club index: that is only its place in the list. Sorting or
  // filtering a list of clubs therefore breaks lookups by index, while lookups by uid go on
  // working.
  int64_t uid{};
  std::string name;
  // Empty text rather than nullopt marks the lack of a short name, so display code should test
  // empty() and fall back to name.
  std::string short_name;  // may be empty
  Coded gender;            // raw 0 male, 1 female
  std::optional<int64_t> nation_id;
  std::optional<int> reputation;
  std::optional<int64_t> parent_club_uid;
  std::optional<int> last_league_position;
  std::vector<Team> teams;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(ClubRecord, uid), GS_FIELD(ClubRecord, name), GS_FIELD(ClubRecord, short_name),
      GS_FIELD(ClubRecord, gender), GS_FIELD(ClubRecord, nation_id),
      GS_FIELD(ClubRecord, reputation), GS_FIELD(ClubRecord, parent_club_uid),
      GS_FIELD(ClubRecord, last_league_position), GS_FIELD(ClubRecord, teams));
  bool operator==(const ClubRecord&) const = default;
};

// Where one club's own record lies in game_db.
struct ClubRecordSpan {
  // Joins the span to its ClubRecord by uid. The span has no copy of the bytes, so its offsets
  // mean something only together with the game_db they were taken from.
  int64_t club_uid{};
  int64_t record_start{};  // offset in game_db of the club's record
  int64_t record_end{};
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(ClubRecordSpan, club_uid), GS_FIELD(ClubRecordSpan, record_start),
                      GS_FIELD(ClubRecordSpan, record_end));
  bool operator==(const ClubRecordSpan&) const = default;
};

// Carries two numbers for one competition. The id is always there and belongs to the save's own
// records; database_id is optional and is the one to use with the names database. Looking up names
// by id instead would find the wrong entry or none.
struct CompetitionRecord {
  int64_t id{};
  std::optional<int64_t> database_id;  // game database id, the names database's key
  std::optional<std::string> name;
  std::optional<std::string> short_name;
  std::optional<int64_t> nation_id;
  std::optional<int> level;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(CompetitionRecord, id), GS_FIELD(CompetitionRecord, database_id),
                      GS_FIELD(CompetitionRecord, name), GS_FIELD(CompetitionRecord, short_name),
                      GS_FIELD(CompetitionRecord, nation_id), GS_FIELD(CompetitionRecord, level));
  bool operator==(const CompetitionRecord&) const = default;
};

// All four members are optional, the ids included, so code that builds a map from nation_id has to
// skip or otherwise handle records without one. The three numbers are separate numberings and
// cannot stand in for each other, even where their values happen to be equal.
struct NationRecord {
  std::optional<int64_t> nation_id;
  std::optional<int64_t> index;
  std::optional<int64_t> database_id;
  std::optional<std::string> name;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(NationRecord, nation_id), GS_FIELD(NationRecord, index),
                      GS_FIELD(NationRecord, database_id), GS_FIELD(NationRecord, name));
  bool operator==(const NationRecord&) const = default;
};

// Each figure is stored on its own and nothing here checks that they agree, for example that won,
// drawn and lost add up to played. Goal difference is not stored: it is goals_for minus
// goals_against, so 40 and 25 give 15, and it can be worked out only when both are present.
struct LeagueTableRow {
  std::optional<int64_t> club_uid;
  std::optional<int> position;
  std::optional<int> played;
  std::optional<int> won;
  std::optional<int> drawn;
  std::optional<int> lost;
  std::optional<int> goals_for;
  std::optional<int> goals_against;
  std::optional<int> points;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(LeagueTableRow, club_uid), GS_FIELD(LeagueTableRow, position),
                      GS_FIELD(LeagueTableRow, played), GS_FIELD(LeagueTableRow, won),
                      GS_FIELD(LeagueTableRow, drawn), GS_FIELD(LeagueTableRow, lost),
                      GS_FIELD(LeagueTableRow, goals_for), GS_FIELD(LeagueTableRow, goals_against),
                      GS_FIELD(LeagueTableRow, points));
  bool operator==(const LeagueTableRow&) const = default;
};

// The rows belong to one competition. The struct does not sort them, so use each row's position,
// where present, rather than its index in the vector to learn a club's place.
struct LeagueTable {
  int64_t competition_id{};
  std::vector<LeagueTableRow> rows;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(LeagueTable, competition_id), GS_FIELD(LeagueTable, rows));
  bool operator==(const LeagueTable&) const = default;
};

// A side is a club uid together with a team slot, because two teams of one club share the uid.
// Matching on the uid alone would mix a club's first team with its other teams.
struct Fixture {
  std::optional<int64_t> competition_id;
  std::optional<qv::Date> date;
  std::optional<int64_t> home_club_uid;
  // Not optional: it reads 0 until set, even when the club uid beside it is absent, so the slot
  // should be used only with a known club.
  int home_team_slot{};
  std::optional<int64_t> away_club_uid;
  int away_team_slot{};
  // Absent goals are not a 0. Turning them into 0 with value_or would make a match without a known
  // score look like a goalless draw.
  std::optional<int> home_goals;
  std::optional<int> away_goals;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(Fixture, competition_id), GS_FIELD(Fixture, date),
                      GS_FIELD(Fixture, home_club_uid), GS_FIELD(Fixture, home_team_slot),
                      GS_FIELD(Fixture, away_club_uid), GS_FIELD(Fixture, away_team_slot),
                      GS_FIELD(Fixture, home_goals), GS_FIELD(Fixture, away_goals));
  bool operator==(const Fixture&) const = default;
};

// The 52 season figures, in the snapshot's column order.
inline constexpr std::array<std::string_view, 52> STAT_FIELDS = {"player_of_the_match",
                                                                 "goals",
                                                                 "assists",
                                                                 "expected_goals",
                                                                 "non_penalty_expected_goals",
                                                                 "expected_assists",
                                                                 "shots",
                                                                 "shots_on_target",
                                                                 "shots_outside_box",
                                                                 "free_kick_shots",
                                                                 "penalties_taken",
                                                                 "penalties_scored",
                                                                 "passes_attempted",
                                                                 "passes_completed",
                                                                 "progressive_passes",
                                                                 "key_passes",
                                                                 "open_play_key_passes",
                                                                 "clear_cut_chances_created",
                                                                 "crosses_attempted",
                                                                 "crosses_completed",
                                                                 "open_play_crosses_attempted",
                                                                 "open_play_crosses_completed",
                                                                 "dribbles",
                                                                 "offsides",
                                                                 "distance_km",
                                                                 "high_intensity_sprints",
                                                                 "aerial_challenges_attempted",
                                                                 "headers_won",
                                                                 "key_headers",
                                                                 "tackles_attempted",
                                                                 "tackles_completed",
                                                                 "key_tackles",
                                                                 "interceptions",
                                                                 "possession_won",
                                                                 "possession_lost",
                                                                 "pressures_attempted",
                                                                 "pressures_completed",
                                                                 "blocks",
                                                                 "shots_blocked",
                                                                 "clearances",
                                                                 "fouls_made",
                                                                 "fouls_against",
                                                                 "yellow_cards",
                                                                 "red_cards",
                                                                 "mistakes_leading_to_goal",
                                                                 "clean_sheets",
                                                                 "goals_allowed",
                                                                 "saves_held",
                                                                 "saves_parried",
                                                                 "saves_tipped",
                                                                 "shots_on_target_faced",
                                                                 "expected_goals_prevented"};

// One of this season's statistics rows of a player. The figures are the
// names of STAT_FIELDS; the five distances and expected values are reals.
struct SeasonStatsRow {
  // Check this before adding rows up: the club-overall row stands beside the rows for single
  // competitions, and a sum over both kinds mixes two levels of detail.
  TextCode kind;  // value "overall" for the club-overall row
  int64_t player_uid{};
  std::optional<int64_t> club_uid;
  std::optional<int64_t> competition_id;
  std::optional<int> starts;
  std::optional<int> substitute_appearances;
  std::optional<int> minutes;
  // An average belongs with rated_appearances below, so joining two rows needs weights: 7.0 over
  // 10 matches and 6.0 over 5 give (70 + 30) / 15, about 6.67, not 6.5. It is a real number but
  // not one of the STAT_FIELDS figures.
  std::optional<double> average_rating;
  std::optional<int> rated_appearances;
  // The STAT_FIELDS figures start here, at index 9 of the tuple, after nine members that describe
  // the row. Figure i is thus field 9 + i: expected_goals is 3 in STAT_FIELDS and 12 in the tuple,
  // and the last, 51, is field 60. A member added above this line shifts that offset; a figure
  // added below needs its name at the same place in STAT_FIELDS.
  std::optional<int64_t> player_of_the_match;
  std::optional<int64_t> goals;
  std::optional<int64_t> assists;
  // A double among integer figures, like the next two, distance_km and expected_goals_prevented.
  // Code that loops over the figures has to handle both types; forcing them all into int64_t would
  // cut 0.76 down to 0.
  std::optional<double> expected_goals;
  std::optional<double> non_penalty_expected_goals;
  std::optional<double> expected_assists;
  std::optional<int64_t> shots;
  std::optional<int64_t> shots_on_target;
  std::optional<int64_t> shots_outside_box;
  std::optional<int64_t> free_kick_shots;
  std::optional<int64_t> penalties_taken;
  std::optional<int64_t> penalties_scored;
  std::optional<int64_t> passes_attempted;
  std::optional<int64_t> passes_completed;
  std::optional<int64_t> progressive_passes;
  std::optional<int64_t> key_passes;
  std::optional<int64_t> open_play_key_passes;
  std::optional<int64_t> clear_cut_chances_created;
  std::optional<int64_t> crosses_attempted;
  std::optional<int64_t> crosses_completed;
  std::optional<int64_t> open_play_crosses_attempted;
  std::optional<int64_t> open_play_crosses_completed;
  std::optional<int64_t> dribbles;
  std::optional<int64_t> offsides;
  std::optional<double> distance_km;
  std::optional<int64_t> high_intensity_sprints;
  std::optional<int64_t> aerial_challenges_attempted;
  std::optional<int64_t> headers_won;
  std::optional<int64_t> key_headers;
  std::optional<int64_t> tackles_attempted;
  std::optional<int64_t> tackles_completed;
  std::optional<int64_t> key_tackles;
  std::optional<int64_t> interceptions;
  std::optional<int64_t> possession_won;
  std::optional<int64_t> possession_lost;
  std::optional<int64_t> pressures_attempted;
  std::optional<int64_t> pressures_completed;
  std::optional<int64_t> blocks;
  std::optional<int64_t> shots_blocked;
  std::optional<int64_t> clearances;
  std::optional<int64_t> fouls_made;
  std::optional<int64_t> fouls_against;
  std::optional<int64_t> yellow_cards;
  std::optional<int64_t> red_cards;
  std::optional<int64_t> mistakes_leading_to_goal;
  std::optional<int64_t> clean_sheets;
  std::optional<int64_t> goals_allowed;
  std::optional<int64_t> saves_held;
  std::optional<int64_t> saves_parried;
  std::optional<int64_t> saves_tipped;
  std::optional<int64_t> shots_on_target_faced;
  // Signed by nature, since it is a difference from an expectation: a goalkeeper can be below it
  // as well as above.
  std::optional<double> expected_goals_prevented;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(SeasonStatsRow, kind), GS_FIELD(SeasonStatsRow, player_uid),
      GS_FIELD(SeasonStatsRow, club_uid), GS_FIELD(SeasonStatsRow, competition_id),
      GS_FIELD(SeasonStatsRow, starts), GS_FIELD(SeasonStatsRow, substitute_appearances),
      GS_FIELD(SeasonStatsRow, minutes), GS_FIELD(SeasonStatsRow, average_rating),
      GS_FIELD(SeasonStatsRow, rated_appearances), GS_FIELD(SeasonStatsRow, player_of_the_match),
      GS_FIELD(SeasonStatsRow, goals), GS_FIELD(SeasonStatsRow, assists),
      GS_FIELD(SeasonStatsRow, expected_goals),
      GS_FIELD(SeasonStatsRow, non_penalty_expected_goals),
      GS_FIELD(SeasonStatsRow, expected_assists), GS_FIELD(SeasonStatsRow, shots),
      GS_FIELD(SeasonStatsRow, shots_on_target), GS_FIELD(SeasonStatsRow, shots_outside_box),
      GS_FIELD(SeasonStatsRow, free_kick_shots), GS_FIELD(SeasonStatsRow, penalties_taken),
      GS_FIELD(SeasonStatsRow, penalties_scored), GS_FIELD(SeasonStatsRow, passes_attempted),
      GS_FIELD(SeasonStatsRow, passes_completed), GS_FIELD(SeasonStatsRow, progressive_passes),
      GS_FIELD(SeasonStatsRow, key_passes), GS_FIELD(SeasonStatsRow, open_play_key_passes),
      GS_FIELD(SeasonStatsRow, clear_cut_chances_created),
      GS_FIELD(SeasonStatsRow, crosses_attempted), GS_FIELD(SeasonStatsRow, crosses_completed),
      GS_FIELD(SeasonStatsRow, open_play_crosses_attempted),
      GS_FIELD(SeasonStatsRow, open_play_crosses_completed), GS_FIELD(SeasonStatsRow, dribbles),
      GS_FIELD(SeasonStatsRow, offsides), GS_FIELD(SeasonStatsRow, distance_km),
      GS_FIELD(SeasonStatsRow, high_intensity_sprints),
      GS_FIELD(SeasonStatsRow, aerial_challenges_attempted), GS_FIELD(SeasonStatsRow, headers_won),
      GS_FIELD(SeasonStatsRow, key_headers), GS_FIELD(SeasonStatsRow, tackles_attempted),
      GS_FIELD(SeasonStatsRow, tackles_completed), GS_FIELD(SeasonStatsRow, key_tackles),
      GS_FIELD(SeasonStatsRow, interceptions), GS_FIELD(SeasonStatsRow, possession_won),
      GS_FIELD(SeasonStatsRow, possession_lost), GS_FIELD(SeasonStatsRow, pressures_attempted),
      GS_FIELD(SeasonStatsRow, pressures_completed), GS_FIELD(SeasonStatsRow, blocks),
      GS_FIELD(SeasonStatsRow, shots_blocked), GS_FIELD(SeasonStatsRow, clearances),
      GS_FIELD(SeasonStatsRow, fouls_made), GS_FIELD(SeasonStatsRow, fouls_against),
      GS_FIELD(SeasonStatsRow, yellow_cards), GS_FIELD(SeasonStatsRow, red_cards),
      GS_FIELD(SeasonStatsRow, mistakes_leading_to_goal), GS_FIELD(SeasonStatsRow, clean_sheets),
      GS_FIELD(SeasonStatsRow, goals_allowed), GS_FIELD(SeasonStatsRow, saves_held),
      GS_FIELD(SeasonStatsRow, saves_parried), GS_FIELD(SeasonStatsRow, saves_tipped),
      GS_FIELD(SeasonStatsRow, shots_on_target_faced),
      GS_FIELD(SeasonStatsRow, expected_goals_prevented));
  // The real figures are compared exactly, with no tolerance, and a NaN in one of them makes a row
  // unequal even to its own copy.
  bool operator==(const SeasonStatsRow&) const = default;
};

// One line of a player's career history.
struct SeasonHistoryRow {
  int64_t player_uid{};
  std::optional<int64_t> club_uid;
  // Nullable like the club and the competition, so the three cannot be used together as a key
  // without deciding what an absent part means.
  std::optional<int> year;  // season year
  std::optional<int64_t> competition_id;
  std::optional<int> appearances;
  std::optional<int> goals;
  std::optional<int> assists;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(SeasonHistoryRow, player_uid), GS_FIELD(SeasonHistoryRow, club_uid),
                      GS_FIELD(SeasonHistoryRow, year), GS_FIELD(SeasonHistoryRow, competition_id),
                      GS_FIELD(SeasonHistoryRow, appearances), GS_FIELD(SeasonHistoryRow, goals),
                      GS_FIELD(SeasonHistoryRow, assists));
  bool operator==(const SeasonHistoryRow&) const = default;
};

// Ties an injury to a player through an optional uid, so a record can exist that points to nobody.
// Such records have to be passed over when injuries are grouped by player.
struct InjuryRecord {
  // Decides how far type_name can be relied on. For kinds other than "typed", be ready for an
  // injury without a name.
  TextCode kind;  // value "typed" when the injury type is known
  std::optional<std::string> type_name;
  // The plain name hides that this lies at the end of the injury; the beginning is in start. Time
  // out is date minus start and needs both to be present.
  std::optional<qv::Date> date;  // expected return
  std::optional<int64_t> player_uid;
  std::optional<qv::Date> start;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(InjuryRecord, kind), GS_FIELD(InjuryRecord, type_name), GS_FIELD(InjuryRecord, date),
      GS_FIELD(InjuryRecord, player_uid), GS_FIELD(InjuryRecord, start));
  bool operator==(const InjuryRecord&) const = default;
};

// A club a human manages; the first is the one the importer uses.
struct ManagedClub {
  // Since the first entry of the list is the one used, reordering a list of these changes which
  // club gets imported.
  int64_t club_uid{};
  std::string club_name;
  std::optional<std::string> manager_name;
  std::optional<int64_t> manager_staff_uid;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(ManagedClub, club_uid), GS_FIELD(ManagedClub, club_name),
      GS_FIELD(ManagedClub, manager_name), GS_FIELD(ManagedClub, manager_staff_uid));
  bool operator==(const ManagedClub&) const = default;
};

// A club's stadium facilities, from the stadium index.
struct FacilityRecord {
  int64_t club_uid{};
  // The member is not optional, so the unset state travels as the raw code. Test for 255 before
  // using the number as a level, or an unset club would rank above the others.
  Coded corporate_facilities;  // raw 255 means unset
  std::optional<int64_t> stadium_uid;
  std::optional<int64_t> capacity;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(FacilityRecord, club_uid), GS_FIELD(FacilityRecord, corporate_facilities),
      GS_FIELD(FacilityRecord, stadium_uid), GS_FIELD(FacilityRecord, capacity));
  bool operator==(const FacilityRecord&) const = default;
};

// One club's finances for one month.
struct FinanceRow {
  int64_t club_uid{};
  // Together with club_uid this tells rows apart. Undated rows lack half of that key, so more than
  // one of them for a club cannot be distinguished by it. Being set to the first of the month, two
  // dated rows can be matched by plain equality of dates.
  std::optional<qv::Date> month;  // first day of the month; absent when undated
  std::optional<int64_t> balance;
  std::optional<int64_t> transfer_budget_remaining;
  std::optional<int64_t> transfer_budget_allocated;
  // Per week, although the row covers a month, and so on the same basis as ContractRecord::wage.
  // Do not set it against monthly amounts without converting.
  std::optional<int64_t> wage_budget_weekly;
  std::optional<int64_t> wage_payroll_weekly;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(FinanceRow, club_uid), GS_FIELD(FinanceRow, month), GS_FIELD(FinanceRow, balance),
      GS_FIELD(FinanceRow, transfer_budget_remaining),
      GS_FIELD(FinanceRow, transfer_budget_allocated), GS_FIELD(FinanceRow, wage_budget_weekly),
      GS_FIELD(FinanceRow, wage_payroll_weekly));
  bool operator==(const FinanceRow&) const = default;
};

// One entry of a tactic slot's settings list.
struct SlotSetting {
  // Both numbers are plain integers without an absent state, so an entry of two zeros cannot be
  // told from one never filled in.
  int64_t first_bits{};
  int64_t second_bits_high{};
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(SlotSetting, first_bits), GS_FIELD(SlotSetting, second_bits_high));
  bool operator==(const SlotSetting&) const = default;
};

// One slot of a tactic. `raw` holds in_possession_role_bits,
// in_possession_trail_bits, out_of_possession_role_bits and
// out_of_possession_trail_bits (role bits are u64 bit patterns).
struct TacticSlot {
  // A set of flags, not a position number: test bits with a mask. Bit 3 on the left side, for
  // example, is 8 + 1048576 = 1048584, so the side bits have to be masked off before the rest is
  // compared with a single position.
  int64_t in_possession_mask{};  // position bits 0..14, sides 20 (L) and 21 (R)
  int64_t out_of_possession_mask{};
  // This list and the one for out of possession are independent and may differ in length, so they
  // should not be walked in parallel with one index.
  std::vector<SlotSetting> in_possession_settings;
  std::vector<SlotSetting> out_of_possession_settings;
  // IntFields stores int64_t, so a role pattern with its top bit set shows up as a negative
  // number. Cast it back to uint64_t before shifting or printing; the cast restores the same 64
  // bits.
  IntFields raw;  // in/out_of_possession role and trail bits
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(TacticSlot, in_possession_mask), GS_FIELD(TacticSlot, out_of_possession_mask),
      GS_FIELD(TacticSlot, in_possession_settings),
      GS_FIELD(TacticSlot, out_of_possession_settings), GS_FIELD(TacticSlot, raw));
  bool operator==(const TacticSlot&) const = default;
};

// The club, the team slot and the team id place the tactic, while name is only text and need not
// be unique. The number of slots is whatever the vector holds; the type does not promise eleven.
struct TacticRecord {
  int64_t club_uid{};
  int team_slot{};  // 0 is the club's first team
  int64_t team_id{};
  std::string name;
  // Absent when there is no mentality to report, so check it before reading the label or the
  // number.
  std::optional<Coded> mentality;  // label name and numeric value
  std::vector<TacticSlot> slots;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(TacticRecord, club_uid), GS_FIELD(TacticRecord, team_slot),
                      GS_FIELD(TacticRecord, team_id), GS_FIELD(TacticRecord, name),
                      GS_FIELD(TacticRecord, mentality), GS_FIELD(TacticRecord, slots));
  bool operator==(const TacticRecord&) const = default;
};

// Apart from Ability, which players use, because it has no range code. Code written for one does
// not accept the other.
struct StaffAbility {
  std::optional<int> current;
  std::optional<int> potential;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(StaffAbility, current), GS_FIELD(StaffAbility, potential));
  bool operator==(const StaffAbility&) const = default;
};

// One record of the staff table (a member may have several: one per job).
struct Staff {
  bool is_human_manager{};
  std::optional<StaffAbility> ability;
  // Not unique within a StaffTable, since a member with two jobs has two records with the same
  // uid. A map keyed by uid alone would keep just one of the jobs.
  int64_t uid{};
  // Independent of wage and contract_end, which stay optional: a true value here does not mean
  // that they are filled in.
  bool has_contract{};
  std::optional<int64_t> wage;
  std::optional<Personality> personality;
  std::optional<std::string> name;
  std::optional<int> age;
  std::optional<qv::Date> birth_date;
  std::optional<int64_t> nation_id;
  std::optional<int64_t> unique_id;
  Coded job;  // raw code, label name such as HEAD_COACH
  std::optional<int64_t> club_uid;
  std::optional<std::string> club_name;
  std::optional<qv::Date> contract_end;
  static constexpr auto fields = std::make_tuple(
      GS_FIELD(Staff, is_human_manager), GS_FIELD(Staff, ability), GS_FIELD(Staff, uid),
      GS_FIELD(Staff, has_contract), GS_FIELD(Staff, wage), GS_FIELD(Staff, personality),
      GS_FIELD(Staff, name), GS_FIELD(Staff, age), GS_FIELD(Staff, birth_date),
      GS_FIELD(Staff, nation_id), GS_FIELD(Staff, unique_id), GS_FIELD(Staff, job),
      GS_FIELD(Staff, club_uid), GS_FIELD(Staff, club_name), GS_FIELD(Staff, contract_end));
  bool operator==(const Staff&) const = default;
};

// A decoded person block. Its field positions are part of the interface:
// [0] name, [6] birth date, [7] age, [8] nation id, [13] personality.
struct PersonRecord {
  // Index 0, and the one name that is not optional; the parts below it may each be absent. Since
  // callers rely on positions up to personality at index 13, a new field can go only after
  // personality.
  std::string name;
  std::optional<std::string> first_name;
  std::optional<std::string> surname;
  std::optional<std::string> common_name;
  int64_t block_offset{};  // offset of the decoded block in game_db
  // A count above 1 means that the window held rival blocks and this record is the outcome of a
  // choice among them, which is worth knowing when a decoded person looks wrong.
  int candidates{};        // plausible blocks in the window
  std::optional<qv::Date> birth_date;
  std::optional<int> age;
  std::optional<int64_t> nation_id;
  std::optional<int64_t> second_nation_id;
  std::optional<int> height_cm;
  std::optional<int64_t> club_uid;
  std::optional<std::string> club_name;
  std::optional<Personality> personality;
  static constexpr auto fields =
      std::make_tuple(GS_FIELD(PersonRecord, name), GS_FIELD(PersonRecord, first_name),
                      GS_FIELD(PersonRecord, surname), GS_FIELD(PersonRecord, common_name),
                      GS_FIELD(PersonRecord, block_offset), GS_FIELD(PersonRecord, candidates),
                      GS_FIELD(PersonRecord, birth_date), GS_FIELD(PersonRecord, age),
                      GS_FIELD(PersonRecord, nation_id), GS_FIELD(PersonRecord, second_nation_id),
                      GS_FIELD(PersonRecord, height_cm), GS_FIELD(PersonRecord, club_uid),
                      GS_FIELD(PersonRecord, club_name), GS_FIELD(PersonRecord, personality));
  bool operator==(const PersonRecord&) const = default;
};

// A table of records (the staff table).
template <class T>
struct Table {
  // Public, and the one way to change the contents, because the iterators below give read-only
  // access.
  std::vector<T> rows;
  size_t size() const noexcept { return rows.size(); }
  // Being const, it returns a const iterator even for a table that can be changed, so a range-for
  // over the table sees const rows. The iterators stop being valid once rows grows and
  // reallocates.
  auto begin() const { return rows.begin(); }
  auto end() const { return rows.end(); }
};
using StaffTable = Table<Staff>;

}  // namespace gamesave

#undef GS_FIELD
