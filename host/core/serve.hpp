// Serving a request of the web view from the asset table: the path is
// decoded and looked up with the page as the fallback, the content type
// comes from the requested path (with a sniffer ahead of the extension
// table), HTML pages carry the content-security policy with the script
// hashes added, and every answer names the page's origin for CORS. No
// request ever reaches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/asset_table.hpp"

namespace qv::host::assets {

inline constexpr std::string_view PAGE_ORIGIN = "quorvane://app";

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;

  // The value of the first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

// `policy` is the configured content-security policy (qv::config::POLICY).
Response serve(const AssetTable& table, std::string_view url_path, std::string_view policy);

// The policy of an HTML page: the configured directives with "script-src"
// gaining "'self'" (when missing) and the page's script hashes.
std::string page_policy(std::string_view policy, const std::vector<std::string>& script_hashes);

// The content type for the requested path and the asset's bytes.
std::string content_type(std::string_view path, std::span<const uint8_t> bytes);

// Percent-decoding; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace qv::host::assets
