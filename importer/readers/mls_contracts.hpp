// MLS and A-League contract designations. The decoded contract records do
// not carry them, so `mls_contract_codes` scans the raw game_db bytes once
// per import for designation blocks inside player records, and
// `mls_contract_label` turns a player's code into players.contract_type.
//
// A block is 15 bytes at s: 01 04, the code (00..7F) at s + 2, four bytes,
// then two dates whose year's high byte is 07 or 08. With the anchor
// p = s + 1, the block is taken when p + 60 fits in the section, the dates at
// p + 6, p + 10, p + 29 and p + 33 pass `day_ok`, and p lies 200 to 400 bytes
// into the player record starting at or before it. Matches never overlap:
// the scan resumes after a match's 15 bytes whether it is taken or not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "gamesave/save.hpp"
#include "gamesave/scan.hpp"

namespace qv::importer {

inline constexpr size_t MLS_BLOCK_SIZE = 15;
// The scan's distance rule, in bytes from the owning record's start.
inline constexpr int64_t MLS_MIN_DISTANCE = 200;
inline constexpr int64_t MLS_MAX_DISTANCE = 400;
// Bytes from the anchor that must lie inside the section.
inline constexpr size_t MLS_SPAN_FROM_ANCHOR = 60;

inline constexpr std::string_view MLS_LEAGUE = "MLS";

// Code to label; MLS_ONLY codes are labelled only for players of MLS clubs.
inline constexpr std::array<std::pair<int64_t, std::string_view>, 9> MLS_LABELS = {{
    {7, "mls_generation_adidas"},
    {8, "mls_senior_minimum"},
    {9, "mls_reserve"},
    {11, "mls_designated_player"},
    {13, "mls_designated_player"},
    {16, "guest_player"},
    {18, "mature_age_rookie"},
    {19, "scholarship"},
    {20, "mls_u22_initiative"},
}};
inline constexpr std::array<int64_t, 5> MLS_ONLY = {7, 8, 9, 11, 20};

// Player identifier text (ident of the uid) to contract code, 0..127.
using MlsCodes = std::unordered_map<std::string, int>;

// The date at `o`: day of the year (u16) then year (u16). Accepted when it
// is day 1 of 1900, or a day 1..366 of a year 1950..2150. Nothing past the
// end of `db` is read; a date that does not fit is refused.
bool day_ok(gamesave::ByteView db, size_t o);

// The scan over game_db bytes with the player record index (offsets
// ascending, uids in the same order; qv::ValueError when their lengths
// differ). The first taken block of a player gives its code.
MlsCodes mls_codes_in(gamesave::ByteView db, std::span<const int64_t> record_offsets,
                      std::span<const int64_t> uids);

// The scan over the save's game_db, held while it runs. Errors of the save
// reader pass to the caller.
MlsCodes mls_contract_codes(gamesave::Save& save);

// The label a code gives, or nothing. Codes 7, 8, 9, 11 and 20 are labelled
// only for players of MLS clubs; code 11 below 24 years is a young
// designated player.
std::optional<std::string_view> mls_contract_label(int64_t code, bool plays_in_mls,
                                                   std::optional<int> age);

}  // namespace qv::importer
