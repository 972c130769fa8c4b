/*
 * Decides whether a url may be opened: the prefix and host comparisons run first, then the whole
 * url is decoded so that every code point can be tested.
 */
#include "host/updates/links.hpp"

#include "common/utf8.hpp"
#include "host/core/white_space.hpp"

namespace qv::host::updates {

namespace {

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::optional<std::string> safe_url(std::string_view site_host, std::string_view url) {
  constexpr std::string_view PREFIX = "https://";
  if (site_host.empty() || !url.starts_with(PREFIX)) return std::nullopt;
  const std::string_view rest = url.substr(PREFIX.size());
  // Without a delimiter the whole rest is the host, and a port or user part stays in it, so
  // "a.example:8443" does not match "a.example".
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty() || host != site_host) return std::nullopt;
  // A url that is not UTF-8 is refused too.
  auto code_points = qv::utf8::decode(url);
  if (!code_points) return std::nullopt;
  for (char32_t c : *code_points) {
    if (is_control(c) || text::is_white_space(c)) return std::nullopt;
  }
  return std::string(url);
}

}  // namespace qv::host::updates
