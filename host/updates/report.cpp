/*
 * Builds the address of a filled-in report page and passes it to the link opener. report_problem
 * first checks that there is a site, then gathers the system description, joins it to the details
 * as the message, and has address percent-encode the values. Only the last step starts a program.
 */
#include "host/updates/report.hpp"

#include "common/utf8.hpp"
#include "host/core/white_space.hpp"

namespace qv::host::updates::report {

std::string encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Bytes are read as unsigned so that the high half of one from 0x80 up is an index from 8 to 15,
  // not a negative number: 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0xF]);
    }
  }
  return out;
}

std::string system_description(const Settings& settings, const SystemFacts& facts) {
  std::string arch;
  if (settings.arch == "x86_64") {
    arch = "Intel";
  } else {
    arch = facts.machine().value_or(settings.arch);
  }
  if (auto name = facts.distribution()) return arch + ", " + *name;
  return arch;
}

std::string message(std::string_view details, std::string_view version, std::string_view system) {
  // Details that are not UTF-8 are read with U+FFFD in place of bad bytes.
  const std::string whole = qv::utf8::decode_lossy(details);
  // The cut comes before the trim, so white space that the cut leaves at the end goes too, and the
  // result may be shorter than the limit but not longer.
  std::string_view kept = qv::utf8::cut(whole, LONGEST_DETAILS);
  // Trailing white space only: what leads the details stays.
  std::u32string code_points = qv::utf8::decode(kept).value_or(std::u32string());
  while (!code_points.empty() && text::is_white_space(code_points.back())) code_points.pop_back();
  std::string out = qv::utf8::encode(code_points);
  out += "\n\nQuorvane ";
  out += version;
  out += " on ";
  out += system;
  return out;
}

std::string address(std::string_view site_host, std::string_view version,
                    std::string_view message) {
  // Encoding turns "&" and "=" inside a value into escapes, so they cannot start another field.
  // Everything after "#" is a fragment, which a browser does not send in its page request.
  return "https://" + std::string(site_host) + "/#report?kind=" + encode(KIND) +
         "&version=" + encode(version) + "&message=" + encode(message);
}

Result<void> report_problem(const Settings& settings, Programs& programs, const SystemFacts& facts,
                            std::string_view version, std::string_view details) {
  if (!settings.has_site())
    return AppError::coded(codes::NO_SITE, "This build has no problem report address");
  const std::string text = message(details, version, system_description(settings, facts));
  return programs.open_link(address(settings.site_host, version, text));
}

}  // namespace qv::host::updates::report
