// Unicode's White_Space property, from ICU, and the trimming of user-typed
// names and notes by it. The host's one test of white space: the UI settings,
// the statistics and the user data all use it. It lives in the host's core,
// not in common/, so the worker never loads ICU.
#pragma once

#include <string_view>

namespace qv::host::text {

bool is_white_space(char32_t code_point) noexcept;

// `text` without its leading and trailing White_Space code points. Bytes that
// are not UTF-8 count as text, so they are never trimmed away.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace qv::host::text
