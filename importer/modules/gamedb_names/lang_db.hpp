// Reading the game's language database: a file of Zstandard frames, with
// other bytes allowed before and between them, whose decoded content is a run
// of tables, each opening with the block marker TAD and ending where the next
// begins. Only the leading frames that hold the wanted tables are decoded, so
// damage further on is never seen.
//
// Memory stays bounded on a hostile file: the compressed input handed to one
// frame's decoder is cut to a window, and the decoded content as a whole may
// not grow past a limit (an error, not a silent cut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/game_paths.hpp"

namespace qv::importer::gamedb_names {

// The file cannot be found, opened or read whole, has no default place, or
// decodes to more than the limit.
QV_DEFINE_ERROR(LangDbError, qv::Error);
// A found frame is not a valid or undamaged Zstandard frame.
QV_DEFINE_ERROR(ZstdError, qv::Error);
// A read inside a table runs past its end.
QV_DEFINE_ERROR(TableReadError, qv::Error);

inline constexpr uint8_t MAGIC[] = {0x28, 0xB5, 0x2F, 0xFD};
inline constexpr uint8_t TAD[] = {0x03, 0x01, 0x74, 0x61, 0x64, 0x2E};

// The game's own file, below the home folder.
inline constexpr std::string_view DEFAULT_UNDER_HOME = qv::game_paths::LANG_DB_UNDER_HOME;
inline constexpr int DEFAULT_WANT = 3;

struct DecodeLimits {
  // Compressed bytes from a frame's start handed to its decoder (a decimal
  // count, not 64 MiB); output of a frame that runs past it is kept.
  size_t window = 64000000;
  // The whole decoded content; the game's leading tables are far smaller.
  size_t max_decoded = size_t{256} << 20;
};

// The default file for a home folder: nothing when `home` is unset or empty.
std::optional<std::filesystem::path> default_path_for(const char* home);
// The default file of this process, fixed the first time it is asked for
// (the module's start-up does so, from HOME).
const std::optional<std::filesystem::path>& default_path();

// The first min(want, markers - 1) tables of the content, each from its
// marker up to the next; decoding stops once more than `want` markers are
// out or no further frame is found. `path` nothing: default_path(), and
// LangDbError when there is none.
std::vector<std::string> english_tables(const std::optional<std::filesystem::path>& path,
                                        int want = DEFAULT_WANT, const DecodeLimits& limits = {});
// The same over the file's bytes.
std::vector<std::string> tables_of(std::span<const uint8_t> raw, int want,
                                   const DecodeLimits& limits = {});

// The u16 at offset 6 of a table (TableReadError when it is shorter).
uint16_t table_version(std::string_view table);

}  // namespace qv::importer::gamedb_names
