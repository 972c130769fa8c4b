// Path rules of the saves listing and the save commands, on path text as
// the system gives it. std::filesystem's normal form is not used here: it
// folds "..", and these rules never touch the file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::host::saves {

// The last component of a path, ignoring trailing separators and "."
// components; nothing for a root, an empty path or a trailing "..".
std::optional<std::string> file_name(std::string_view path);

// Equality component by component: repeated and trailing separators and a
// "." anywhere but at the start make no difference; letter case does, and
// links are not resolved.
bool same_path(std::string_view a, std::string_view b);

// The path as UTF-8 text (invalid sequences replaced by U+FFFD).
std::string display_text(const std::filesystem::path& path);

// `text` with the home folder shown as "~": when `home` is valid UTF-8, not
// empty, and `text` begins with it at a component boundary. Otherwise the
// text as it is.
std::string shorten_home(std::string text, const std::optional<std::string>& home);

}  // namespace qv::host::saves
