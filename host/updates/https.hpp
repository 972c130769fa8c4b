// The host's HTTPS client, on libcurl: one GET with the given headers, https
// only, redirects followed only to https, the system's trust store unless a
// CA file is given. The transfer blocks its thread: callers run it on the
// task runtime's blocking pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/expected.hpp"
#include "host/updates/usage.hpp"

namespace qv::host::updates {

struct HttpsRequest {
  std::string url;
  Headers headers;
  std::optional<std::filesystem::path> ca_file;
  // The whole transfer's limit (the manifest's 15 seconds); none: only the
  // connection and stall limits hold (a download, which on a slow line may
  // take longer than any fixed limit).
  std::optional<long> total_seconds;
  long connect_seconds = 15;
  // No byte for this long ends the transfer.
  long stall_seconds = 15;
  std::optional<std::string> proxy;
};

// What the final response announced, before its body.
struct ResponseHead {
  long status = 0;
  // Content-Length as an unsigned decimal number; nothing otherwise.
  std::optional<uint64_t> content_length;
};

// The transfer's steps: `on_head` once the final response's headers are in
// (a text refuses the response before any of its body is read); `on_chunk`
// for each piece of the body (a text ends the transfer with it).
struct HttpsCallbacks {
  std::function<std::optional<std::string>(const ResponseHead&)> on_head;
  std::function<std::optional<std::string>(std::string_view)> on_chunk;
};

// Runs the GET; the final response's head, or the reason it failed.
Expected<ResponseHead, std::string> https_get(const HttpsRequest& request,
                                              const HttpsCallbacks& callbacks);

// "404 Not Found": the status and its standard reason phrase, or the status
// alone when it has none here.
std::string status_text(long status);

}  // namespace qv::host::updates
