// The problem report: the maker's report page opened in the user's browser
// with its kind, the version and a message filled in. The host sends
// nothing itself; the user decides whether to send the form.
#pragma once

#include <string>
#include <string_view>

#include "host/core/error.hpp"
#include "host/updates/programs.hpp"
#include "host/updates/settings.hpp"

namespace qv::host::updates::report {

inline constexpr std::string_view KIND = "Bug report";
inline constexpr size_t LONGEST_DETAILS = 2000;

// Percent-encoding of the UTF-8 bytes: A-Z, a-z, 0-9, "-", ".", "_" and "~"
// copied, every other byte "%XX" in upper-case hex.
std::string encode(std::string_view text);

// "Intel" for an x86-64 build, else the machine's name; then ", " and the
// distribution's name when it is known.
std::string system_description(const Settings& settings, const SystemFacts& facts);

// The details cut to 2,000 code points, then trailing White_Space removed,
// two line feeds, "Quorvane <version> on <system description>".
std::string message(std::string_view details, std::string_view version, std::string_view system);

// "https://<site host>/#report?kind=…&version=…&message=…".
std::string address(std::string_view site_host, std::string_view version, std::string_view message);

// Opens the report page (blocking until the opener ends). A build without a
// site host refuses with NO_SITE and starts nothing.
Result<void> report_problem(const Settings& settings, Programs& programs, const SystemFacts& facts,
                            std::string_view version, std::string_view details);

}  // namespace qv::host::updates::report
