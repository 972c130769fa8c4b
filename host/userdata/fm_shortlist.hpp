// The game's shortlist file ("fmf"), written only: a small container of three
// members (the list by the game's unique ids, a fixed picture, a details
// record) with an index, every member and the index stored as a Zstandard
// frame of raw blocks. The frames are built here (four-byte content size,
// single segment, raw blocks only), a form libzstd's encoder does not make.
// Every number is little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/error.hpp"

namespace qv::host::fm_shortlist {

using Bytes = std::vector<uint8_t>;

inline constexpr std::string_view BLANK_NAME_MESSAGE = "A shortlist needs a name";
inline constexpr std::string_view NO_PLAYERS_MESSAGE = "This list has no players in the open save";
inline constexpr std::string_view NO_FOLDER_MESSAGE =
    "FM27's shortlists folder was not found. Open FM27 once, then try again.";
inline constexpr std::string_view NO_HOME_MESSAGE = "FM27's shortlists folder was not found";
// A raw block holds at most this much.
inline constexpr size_t BLOCK_SIZE = 131072;
// The list number is the time modulo this, plus LIST_NUMBER_BASE.
inline constexpr int64_t LIST_NUMBER_MODULUS = 1879048192;
inline constexpr uint32_t LIST_NUMBER_BASE = 1048576;
// The details member's time: 0001-01-01T00:00:00Z.
inline constexpr int64_t DETAILS_TIME = -62135596800;
// The longest file name the folder's file system takes, in bytes.
inline constexpr size_t NAME_MAX_BYTES = 255;

// The picture every file carries (a 358 x 358 baseline JFIF colour JPEG).
std::span<const uint8_t> picture();

// A Zstandard frame holding `content` in raw blocks.
Bytes zstd_stored(std::span<const uint8_t> content);
// The list record: the name as given, then the ids in order.
Bytes list_data(std::string_view name, std::span<const uint32_t> ids, uint32_t list_number);
Bytes details_data(std::string_view name);
uint32_t list_number(int64_t time);
// The whole container for `ids` (repeats already removed) at `time`.
Bytes encode(std::string_view name, std::span<const uint32_t> ids, int64_t time);

// The file name's base for a list name: control characters and the nine
// characters a file name can't hold become spaces, white space is trimmed,
// leading full stops dropped; "Quorvane shortlist" when nothing is left. It
// is cut, at a character boundary, so that the longest name tried still fits
// the file system's limit.
std::string file_base(std::string_view name);
// The name of try `attempt`: "{base}.fmf", then "{base} 2.fmf" and on.
std::string file_name(const std::string& base, uint32_t attempt);

// Writes the list into `folder` under the first free name and gives the
// path written: INVALID_LIST for a blank name or no ids, NO_FM_FOLDER when
// the folder is missing (it is never created), FILE when the write fails.
Result<std::filesystem::path> write(const std::filesystem::path& folder, std::string_view name,
                                    std::span<const uint32_t> ids);

// The game's unique id of a snapshot text: a decimal number from 0 to
// 4294967295 with at most one leading "+"; nothing for any other text.
std::optional<uint32_t> unique_id(std::string_view text);

}  // namespace qv::host::fm_shortlist
