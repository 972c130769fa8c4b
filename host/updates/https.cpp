/*
 * Performs one blocking GET with libcurl and returns the response's head, or a text saying why
 * there is none. https_get fills a handle and a Transfer, and during curl_easy_perform libcurl
 * passes that Transfer to on_header and on_body. on_header sets the head at the blank line that
 * ends a response's headers, unless the response is interim or a redirect being followed, and
 * on_body drops bytes that come before a head is set. A refusal from a callback ends the transfer
 * and wins over libcurl's own error. A status such as 404 is no failure here.
 */
#include "host/updates/https.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "host/core/app_config.hpp"

namespace qv::host::updates {

namespace {

// The state one https_get call shares with its libcurl callbacks. The handle and the callbacks are
// borrowed and must outlive the transfer. content_length_text belongs to the response whose
// headers are being read.
struct Transfer {
  CURL* curl = nullptr;
  const HttpsCallbacks* callbacks = nullptr;
  std::optional<ResponseHead> head;
  std::optional<std::string> content_length_text;
  std::optional<std::string> refusal;
};

// The whole text must be one decimal number once the blanks and line end are gone: " 42\r\n" gives
// 42, while "", "-1", "+5", "12a" and a value too large for 64 bits give nothing.
std::optional<uint64_t> unsigned_number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 300 and 304 are left out, so a response with either is handled as final.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl passes one header line per call, without a terminating NUL, and ends the transfer if the
// return value differs from the length it passed.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {  // a new response begins
    // Without this, the Content-Length of a redirect could be taken for that of the response after
    // it.
    transfer->content_length_text.reset();
    return length;
  }
  constexpr std::string_view LENGTH = "content-length:";
  if (line.size() >= LENGTH.size()) {
    std::string name(line.substr(0, LENGTH.size()));
    // Header names ignore case. The cast to unsigned char is needed because tolower is undefined
    // for negative values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == LENGTH) transfer->content_length_text = std::string(line.substr(LENGTH.size()));
  }
  if (line == "\r\n" || line == "\n") {  // the end of this response's headers
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    char* next = nullptr;
    curl_easy_getinfo(transfer->curl, CURLINFO_REDIRECT_URL, &next);
    // A redirect status without a target can't be followed, so it falls through and is reported as
    // the final response.
    if (is_redirect(status) && next != nullptr) return length;  // followed by libcurl
    // An interim response such as 100 is followed by the real one, whose headers arrive in later
    // calls.
    if (status >= 100 && status < 200) return length;
    ResponseHead head;
    head.status = status;
    if (transfer->content_length_text)
      head.content_length = unsigned_number(*transfer->content_length_text);
    transfer->head = head;
    if (transfer->callbacks->on_head) {
      if (auto refused = transfer->callbacks->on_head(head)) {
        transfer->refusal = std::move(refused);
        // 0 differs from the line's length, so libcurl stops before the body; the refusal is
        // already stored for https_get.
        return 0;
      }
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer->head) return length;  // a redirect's body
  if (transfer->callbacks->on_chunk) {
    if (auto refused = transfer->callbacks->on_chunk(std::string_view(data, length))) {
      transfer->refusal = std::move(refused);
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return length;
}

// call_once also makes threads that arrive together wait until the first has finished the set-up.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Expected<ResponseHead, std::string> https_get(const HttpsRequest& request,
                                              const HttpsCallbacks& callbacks) {
  if (!request.url.starts_with("https://")) return std::string("only https addresses are used");
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::string("the HTTPS client could not start");
  struct curl_slist* list = nullptr;
  // curl_slist_append copies the text, so the joined temporary may go. With no headers the list
  // stays null.
  for (const auto& [name, value] : request.headers)
    list = curl_slist_append(list, (name + ": " + value).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.callbacks = &callbacks;
  const std::string agent = "Quorvane/" + std::string(config::VERSION);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // curl_easy_setopt is variadic and reads number options as long, hence the L suffixes and the
  // long fields of the request.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which are unsuitable when transfers run on
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connect_seconds);
  // Together with the next option: a speed below 1 byte a second for stall_seconds ends the
  // transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.stall_seconds);
  if (request.total_seconds) curl_easy_setopt(c, CURLOPT_TIMEOUT, *request.total_seconds);
  if (request.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
  if (request.proxy) curl_easy_setopt(c, CURLOPT_PROXY, request.proxy->c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Zeroed so that an empty first character below means libcurl left no details, and its general
  // text for the code is used.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode code = curl_easy_perform(c);
  // Checked first, because a refusal also makes curl_easy_perform fail, and that general write
  // error would hide the real reason.
  if (transfer.refusal) return *transfer.refusal;
  if (code != CURLE_OK) return std::string(error[0] ? error : curl_easy_strerror(code));
  if (!transfer.head) return std::string("the server sent no response");
  return *transfer.head;
}

std::string status_text(long status) {
  static const std::map<long, std::string_view> PHRASES = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  auto found = PHRASES.find(status);
  // A status outside the table, say 599, gives "599" with no trailing space.
  if (found == PHRASES.end()) return std::to_string(status);
  return std::to_string(status) + " " + std::string(found->second);
}

}  // namespace qv::host::updates
