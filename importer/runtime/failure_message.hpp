// The one short line an "error" event carries when a run fails: the first
// line of the error's text without the user's home folder, an anonymous
// reference to where in the code the error arose, and the save's game build.
// The reference names no folder and no file: each source file becomes a
// four-digit hexadecimal tag. Nothing here raises on ordinary input, and the
// result is always valid UTF-8 whatever bytes the error's text held.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace qv::importer {

// A short tag for one source file: the first four lower-case hex digits of
// the SHA-1 of its package-relative path (after "/site-packages/") or, outside
// a package folder, of its bare file name. Backslashes count as "/".
std::string frame_name(std::string_view filename);

// The innermost `frames` code locations of the error, the raise point first,
// each as "tag:line", joined by blanks. Empty for an error without locations
// (every exception that is not a qv::NamedError).
std::string failure_where(const std::exception& error, size_t frames = 4);

// "text", "text (ref where)", "text (ref where; FM build)" or "text (FM build)".
// The text is the error's first line cut to 240 characters (its class name
// when that is empty) with the home folder shown as "~". A build that is
// nullopt or empty is left out.
std::string failure_message(const std::exception& error,
                            const std::optional<std::string>& build = std::nullopt);

}  // namespace qv::importer
