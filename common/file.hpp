// Reading a whole file. A read that ends before the size the file had when
// it was opened is an error, never a silently shorter buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/error.hpp"

namespace qv {

QV_DEFINE_ERROR(FileReadError, Error);

// The bytes of a regular file; FileReadError ("<path>: <reason>") otherwise.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

}  // namespace qv
