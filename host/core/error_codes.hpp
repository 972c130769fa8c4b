// Every code of the coded AppError, in one place. A code is always one of
// these constants, never text built at run time; any code the host adds goes
// here too.
#pragma once

#include <string_view>

namespace qv::host::codes {

// The three wrapped kinds.
inline constexpr std::string_view DATABASE = "DATABASE";
inline constexpr std::string_view FILE = "FILE";
inline constexpr std::string_view DATA = "DATA";

// Coded errors.
inline constexpr std::string_view NO_SNAPSHOT = "NO_SNAPSHOT";
inline constexpr std::string_view STALE_SNAPSHOT = "STALE_SNAPSHOT";
inline constexpr std::string_view NOT_FOUND = "NOT_FOUND";
inline constexpr std::string_view MISSING = "MISSING";
inline constexpr std::string_view DIALOG = "DIALOG";
inline constexpr std::string_view INVALID_SETTING = "INVALID_SETTING";
inline constexpr std::string_view INVALID_INPUT = "INVALID_INPUT";
inline constexpr std::string_view INVALID_QUERY = "INVALID_QUERY";
inline constexpr std::string_view INVALID_LIST = "INVALID_LIST";
inline constexpr std::string_view BUSY = "BUSY";
inline constexpr std::string_view SOURCE_CHANGED = "SOURCE_CHANGED";
inline constexpr std::string_view CANCELLED = "CANCELLED";
inline constexpr std::string_view RUNTIME_MISSING = "RUNTIME_MISSING";
inline constexpr std::string_view NOT_A_SAVE = "NOT_A_SAVE";
inline constexpr std::string_view CORRUPT_SAVE = "CORRUPT_SAVE";
inline constexpr std::string_view UNSUPPORTED_BUILD = "UNSUPPORTED_BUILD";
inline constexpr std::string_view READ_FAILED = "READ_FAILED";
inline constexpr std::string_view UPDATE_CHECK = "UPDATE_CHECK";
inline constexpr std::string_view UPDATE_INSTALL = "UPDATE_INSTALL";
inline constexpr std::string_view UPDATE_BUSY = "UPDATE_BUSY";
inline constexpr std::string_view NO_FM_FOLDER = "NO_FM_FOLDER";
inline constexpr std::string_view NO_CAREER = "NO_CAREER";
inline constexpr std::string_view CLIPBOARD = "CLIPBOARD";
inline constexpr std::string_view IMAGE = "IMAGE";
inline constexpr std::string_view INSUFFICIENT_MODEL_DATA = "INSUFFICIENT_MODEL_DATA";
inline constexpr std::string_view INSUFFICIENT_DATA = "INSUFFICIENT_DATA";
inline constexpr std::string_view NO_LEAGUE = "NO_LEAGUE";
inline constexpr std::string_view NO_CLUB = "NO_CLUB";
inline constexpr std::string_view STATS_NEED_RELOAD = "STATS_NEED_RELOAD";
inline constexpr std::string_view TOO_MANY = "TOO_MANY";
// A build without a site host has no problem-report address.
inline constexpr std::string_view NO_SITE = "NO_SITE";

}  // namespace qv::host::codes
