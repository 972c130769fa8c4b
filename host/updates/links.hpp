// The download links the host opens: only https links on the maker's own
// site host, with no white space or control character anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::host::updates {

// The url unchanged when it begins with "https://", its host part (up to the
// first "/", "?" or "#") is the site host byte for byte, and no code point of
// it is White_Space or a control character; nothing otherwise, and nothing
// at all when the build has no site host.
std::optional<std::string> safe_url(std::string_view site_host, std::string_view url);

}  // namespace qv::host::updates
