// The save-reader package's version text. The worker stores it in the
// snapshot's meta record and reports it in its self-test, so it is fixed when
// the package is compiled.
#pragma once

#include <string_view>

namespace gamesave {

inline constexpr std::string_view DISTRIBUTION = "gamesave";
inline constexpr std::string_view VERSION = "1.0.0";

}  // namespace gamesave
