// Typed text in a LIKE containment match: the text's wildcards are escaped so
// they match only themselves. The player, club and staff name searches share
// it; each writes ESCAPE '\' after its LIKE.
#pragma once

#include <string>
#include <string_view>

namespace qv::host::query {

// Backslash first (doubled), then "%" and "_" each behind a backslash.
std::string like_escape(std::string_view text);

// "%" + the escaped text + "%".
std::string like_contains(std::string_view text);

}  // namespace qv::host::query
