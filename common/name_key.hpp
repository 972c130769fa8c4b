// The search key of a name: NFKD, combining marks (canonical combining class
// other than 0) dropped, full case folding. The worker and the host share it,
// so every table's name keys agree.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The key of UTF-8 text; invalid input raises qv::ValueError.
std::string name_key(std::string_view text);

}  // namespace qv
