// Files written whole: the content goes into a temporary file created
// exclusively in the target's own folder (never through a link, never over
// an existing file), is flushed to disk and only then renamed into place. Any
// failure removes the temporary file and leaves the target as it was, so a
// failed export never damages a file the user already has.
//
// Two ways to place the file:
// - replace_chosen: a path the user chose in a save dialog. A link there is
//   followed to its file, which receives the content while the link stays; an
//   existing file is replaced and its permission bits carry over.
// - place_new: a name of our own choosing inside a folder, which never
//   replaces anything; a name that is taken (by anything, a dangling link or a
//   stale "<name>.partial" included) is passed over for the next one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/error.hpp"

namespace qv::host::whole_file {

// Writes all of `bytes` to `fd`; a failure is the File error with the
// system's text. Every write of this unit (and of the CSV writer) goes
// through here, so the test seam sees it.
Result<void> write_all(int fd, std::string_view bytes);

// Fills the open temporary file; an error ends the write.
using Fill = std::function<Result<void>(int fd)>;

// Writes the file at `chosen` (an absolute path) whole. FILE when its folder
// does not exist, when it names a folder, or when a step fails.
Result<void> replace_chosen(const std::filesystem::path& chosen, const Fill& fill);

// The candidate names of place_new, in order: the n-th try (from 0).
using NameFor = std::function<std::string(uint32_t attempt)>;

// Writes the file as `folder / name_for(n)` for the first n whose name and
// whose "<name>.partial" are both free, through "<name>.partial"; a name
// taken between the write and the rename goes on to the next. Gives the
// path written. A name that is not one plain component of `folder` is
// refused with FILE.
Result<std::filesystem::path> place_new(const std::filesystem::path& folder,
                                        const NameFor& name_for, const Fill& fill);

// Tests only: a write that fails after `fail_after` bytes in all (EIO), and
// a step run just before each rename with the temporary and the final path.
struct Seam {
  std::optional<uint64_t> fail_after;
  std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& target)>
      before_rename;
};
void set_seam(std::optional<Seam> seam);

}  // namespace qv::host::whole_file
