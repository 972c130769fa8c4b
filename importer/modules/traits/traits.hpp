// The trait module's interface: the worker loads traits.so by name
// (MODULE_NAME) and names a player's trait bits with `decode`.
//
// Every bit 0..63 that is set, in ascending order, gives one TraitEntry:
// its name from TRAITS and a source label saying how sure that name is.
// HIDDEN bits are never reported; a set bit without a TRAITS entry is
// reported as unknown, never dropped. Bits above 63 do not exist in the
// package's 64-bit field. The names and labels are views of the module's
// own constant texts, which live as long as the process.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/record.hpp"

namespace qv::importer::traits {

inline constexpr std::string_view MODULE_NAME = "traits";

// Source labels.
inline constexpr std::string_view CONFIRMED = "confirmed";  // confirmed in the game
inline constexpr std::string_view GAME_TEXT = "game_text";  // as the game's text gives it
inline constexpr std::string_view INFERRED = "inferred";    // from player data, not confirmed
inline constexpr std::string_view UNKNOWN = "unknown";      // a set bit without a TRAITS entry

// Bits never reported.
inline constexpr std::array<int, 1> HIDDEN = {49};

struct Trait {
  int bit;
  std::string_view name;
  std::string_view source;
};

// Bits 0..62 except 49 (hidden) and 53; 53 and 63 decode as unknown.
inline constexpr std::array<Trait, 61> TRAITS = {{
    {0, "Runs With Ball Down Left", CONFIRMED},
    {1, "Runs With Ball Down Right", CONFIRMED},
    {2, "Runs With Ball Through Centre", CONFIRMED},
    {3, "Gets Into Opposition Area", GAME_TEXT},
    {4, "Moves Into Channels", CONFIRMED},
    {5, "Gets Forward Whenever Possible", CONFIRMED},
    {6, "Plays Short Simple Passes", GAME_TEXT},
    {7, "Tries Killer Balls Often", CONFIRMED},
    {8, "Shoots From Distance", CONFIRMED},
    {9, "Shoots With Power", GAME_TEXT},
    {10, "Places Shots", GAME_TEXT},
    {11, "Curls Ball", GAME_TEXT},
    {12, "Likes To Round Keeper", GAME_TEXT},
    {13, "Likes To Try To Beat Offside Trap", CONFIRMED},
    {14, "Uses Outside Of Foot", GAME_TEXT},
    {15, "Marks Opponent Tightly", GAME_TEXT},
    {16, "Winds Up Opponents", GAME_TEXT},
    {17, "Argues With Officials", GAME_TEXT},
    {18, "Plays With Back To Goal", GAME_TEXT},
    {19, "Comes Deep To Get Ball", CONFIRMED},
    {20, "Plays One-Twos", GAME_TEXT},
    {21, "Likes To Lob Keeper", GAME_TEXT},
    {22, "Dictates Tempo", CONFIRMED},
    {23, "Attempts Overhead Kicks", GAME_TEXT},
    {24, "Looks For Pass Rather Than Attempting To Score", GAME_TEXT},
    {25, "Plays No Through Balls", GAME_TEXT},
    {26, "Stops Play", GAME_TEXT},
    {27, "Knocks Ball Past Opponent", CONFIRMED},
    {28, "Moves Ball To Right Foot Before Dribble Attempt", GAME_TEXT},
    {29, "Moves Ball To Left Foot Before Dribble Attempt", GAME_TEXT},
    {30, "Dwells On Ball", GAME_TEXT},
    {31, "Arrives Late In Opponents' Area", GAME_TEXT},
    {32, "Tries To Play Way Out Of Trouble", GAME_TEXT},
    {33, "Stays Back At All Times", GAME_TEXT},
    {34, "Avoids Using Weaker Foot", CONFIRMED},
    {35, "Tries Tricks", GAME_TEXT},
    {36, "Tries Long Range Free Kicks", GAME_TEXT},
    {37, "Dives Into Tackles", CONFIRMED},
    {38, "Does Not Dive Into Tackles", GAME_TEXT},
    {39, "Cuts Inside From Both Wings", GAME_TEXT},
    {40, "Hugs Line", GAME_TEXT},
    {41, "Gets Crowd Going", GAME_TEXT},
    {42, "Tries First Time Shots", GAME_TEXT},
    {43, "Tries Long Range Passes", CONFIRMED},
    {44, "Likes Ball Played Into Feet", GAME_TEXT},
    {45, "Hits Free Kicks With Power", GAME_TEXT},
    {46, "Likes To Beat Opponent Repeatedly", INFERRED},
    {47, "Likes To Switch Ball To Wide Areas", INFERRED},
    {48, "Plays Ball With Feet", INFERRED},
    {50, "Possesses Long Flat Throw", INFERRED},
    {51, "Runs With Ball Often", CONFIRMED},
    {52, "Runs With Ball Rarely", CONFIRMED},
    {54, "Does Not Move Into Channels", INFERRED},
    {55, "Uses Long Throw To Start Counter Attacks", INFERRED},
    {56, "Refrains From Taking Long Shots", INFERRED},
    {57, "Cuts Inside From Left Wing", INFERRED},
    {58, "Cuts Inside From Right Wing", INFERRED},
    {59, "Crosses Early", CONFIRMED},
    {60, "Brings Ball Out Of Defence", INFERRED},
    {61, "Demands To Take Free Kicks", INFERRED},
    {62, "Demands To Take Penalties", INFERRED},
}};

// One reported trait; its JSON text has the keys bit, name and source in
// this order. `name` of a bit without an entry is "Unknown trait (bit N)".
struct TraitEntry {
  int64_t bit = 0;
  std::string_view name;
  std::string_view source;
  static constexpr auto fields =
      std::make_tuple(qv::field("bit", &TraitEntry::bit), qv::field("name", &TraitEntry::name),
                      qv::field("source", &TraitEntry::source));
  bool operator==(const TraitEntry&) const = default;
};

// The traits of `bits` in ascending bit order; nothing for absent bits.
std::vector<TraitEntry> decode(std::optional<uint64_t> bits);

// Builds the per-bit lookup (names of unknown bits included); decode builds
// it on first use when start-up did not.
void start();

struct Module {
  std::vector<TraitEntry> (*decode)(std::optional<uint64_t> bits);
};

}  // namespace qv::importer::traits
