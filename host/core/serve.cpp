/*
 * Turns a URL path into a response built from an asset table. serve() decodes the path, tries a
 * short list of keys and keeps the first asset found. The requested path and the asset's bytes
 * then decide the content type, while the matched key decides whether a policy header is added.
 * That split matters when the index page stands in for a path that has no asset. The helpers keep
 * no state between calls, so everything flows through arguments and return values.
 */
#include "host/core/serve.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace qv::host::assets {
namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.ends_with(tail);
}

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char above 0x7F can be. The size check comes first so that std::equal never reads
// past the end of b.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Gives -1 for anything that is not a hex digit, so callers must test both digits before combining
// them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces each maximal invalid subpart of a UTF-8 sequence with U+FFFD.
std::string valid_utf8(std::string_view in) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // length stays 0 for bytes that cannot start a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF. low
    // and high narrow the second byte only: after 0xE0 and 0xF0 they shut out overlong forms,
    // after 0xED the surrogates, and after 0xF4 anything above U+10FFFF.
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < static_cast<std::size_t>(length) && i + k < in.size(); ++k) {
      unsigned char next = byte(i + k);
      unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (next < lo || next > hi) break;
    }
    if (k == static_cast<std::size_t>(length)) {
      out.append(in.substr(i, k));
    } else {
      out += REPLACEMENT;
    }
    // A byte that broke the sequence is not counted in k, so the next round reads it as a fresh
    // start: E2 41 gives U+FFFD and then "A". k is at least 1, so the loop moves on.
    i += k;
  }
  return out;
}

std::string lower_prefix(std::span<const uint8_t> bytes, std::size_t skip, std::size_t n) {
  std::string out;
  for (std::size_t i = skip; i < bytes.size() && out.size() < n; ++i) {
    out += static_cast<char>(std::tolower(bytes[i]));
  }
  return out;
}

bool starts_with_bytes(std::span<const uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() &&
         std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

// The types recognised from the bytes: HTML documents and the common binary
// formats. Nothing for everything else (text of any other kind included).
std::optional<std::string> sniff(std::span<const uint8_t> bytes) {
  struct Signature {
    std::string_view bytes;
    std::string_view type;
  };
  // The icon signature needs its explicit length: built from the bare literal, the view would end
  // at the first zero byte, be empty and match any input.
  static constexpr std::array<Signature, 12> SIGNATURES{{
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
      {"%PDF-", "application/pdf"},
      {"PK\x03\x04", "application/zip"},
      {"\x1F\x8B\x08", "application/gzip"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {"OggS", "audio/ogg"},
      {"\x1A\x45\xDF\xA3", "video/webm"},
  }};
  for (const Signature& signature : SIGNATURES) {
    if (starts_with_bytes(bytes, signature.bytes)) return std::string(signature.type);
  }
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
    return "image/webp";
  }
  if (bytes.size() >= 12 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0) return "video/mp4";

  std::size_t skip = 0;
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) skip = 3;
  while (skip < bytes.size() && (bytes[skip] == ' ' || bytes[skip] == '\t' || bytes[skip] == '\n' ||
                                 bytes[skip] == '\r' || bytes[skip] == '\f')) {
    ++skip;
  }
  static constexpr std::array<std::string_view, 16> HTML_OPENINGS{
      "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
      "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p"};
  // Sixteen characters are enough for the longest opening, "<!doctype html" with 14, plus the
  // character after it.
  std::string start = lower_prefix(bytes, skip, 16);
  for (std::string_view opening : HTML_OPENINGS) {
    // The tag name must be followed by a space or ">", so "<b" does not claim "<base>" and the
    // order of the openings does not matter. Input that stops right after the name is not
    // recognised.
    if (start.size() > opening.size() && start.starts_with(opening)) {
      char after = start[opening.size()];
      if (after == ' ' || after == '>') return "text/html";
    }
  }
  if (start.starts_with("<!--")) return "text/html";
  return std::nullopt;
}

// Takes what follows the last dot and compares it with case intact, so "CSS" misses the table and
// falls back to text/html, as does a path without a dot.
std::string by_extension(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  std::string_view ext = path.substr(dot + 1);
  struct Mapping {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr std::array<Mapping, 18> TYPES{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"png", "image/png"},
      {"woff2", "font/woff2"},
  }};
  for (const Mapping& mapping : TYPES) {
    if (ext == mapping.ext) return std::string(mapping.type);
  }
  return "text/html";
}

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Collects raw bytes first and checks UTF-8 only at the end, because one character may span
// several escapes: %C3%A9 is a single letter, yet neither byte is valid alone. An incomplete or
// non-hex escape such as %4 or %zz is kept as written.
std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        raw += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  return valid_utf8(raw);
}

// The svg test must come first: an SVG path keeps its type even when the bytes served are those of
// the index page, which the sniffer would call HTML.
std::string content_type(std::string_view path, std::span<const uint8_t> bytes) {
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (auto sniffed = sniff(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  return by_extension(path);
}

std::string page_policy(std::string_view policy, const std::vector<std::string>& script_hashes) {
  struct Directive {
    std::string name;
    std::string sources;
  };
  std::vector<Directive> directives;
  std::size_t start = 0;
  // The bound includes policy.size(), which is still a valid substr position; start then becomes
  // size + 1 and ends the loop. Empty pieces, as after a trailing semicolon, are dropped.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = trim(policy.substr(start, end - start));
    if (!directive.empty()) {
      std::size_t blank = directive.find_first_of(" \t");
      Directive d;
      d.name = std::string(directive.substr(0, blank));
      if (blank != std::string_view::npos) d.sources = std::string(trim(directive.substr(blank)));
      directives.push_back(std::move(d));
    }
    start = end + 1;
  }
  if (!script_hashes.empty()) {
    auto script_src = std::find_if(directives.begin(), directives.end(),
                                   [](const Directive& d) { return d.name == "script-src"; });
    if (script_src == directives.end()) {
      directives.push_back({"script-src", ""});
      // push_back may have moved the vector's storage, so the iterator is taken again.
      script_src = directives.end() - 1;
    }
    std::vector<std::string> added;
    bool has_self = false;
    for (std::size_t at = 0; at < script_src->sources.size();) {
      std::size_t next = script_src->sources.find(' ', at);
      if (next == std::string::npos) next = script_src->sources.size();
      if (script_src->sources.compare(at, next - at, "'self'") == 0) has_self = true;
      at = next + 1;
    }
    if (!has_self) added.emplace_back("'self'");
    added.insert(added.end(), script_hashes.begin(), script_hashes.end());
    for (const std::string& source : added) {
      if (!script_src->sources.empty()) script_src->sources += ' ';
      script_src->sources += source;
    }
  }
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    if (!d.sources.empty()) out += ' ' + d.sources;
  }
  return out;
}

Response serve(const AssetTable& table, std::string_view url_path, std::string_view policy) {
  std::string_view trimmed = url_path;
  // Only one trailing slash goes, and before decoding, so an encoded %2F at the end stays part of
  // the path.
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  std::string key;
  std::optional<std::vector<uint8_t>> bytes;
  // For "players" the keys are /players, /players.html, /players/index.html and finally
  // /index.html, so an unknown path still gets the index page. key keeps the one that matched.
  for (const std::string& candidate :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    key = "/" + candidate;
    bytes = table.get(key);
    if (bytes) break;
  }

  Response response;
  if (!bytes) {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    std::string text = "asset not found: " + path;
    response.body.assign(text.begin(), text.end());
    return response;
  }
  // Must run before the bytes are moved into the body below.
  response.headers.emplace_back("Content-Type", content_type(path, *bytes));
  // The matched key counts here, not the requested path: "players" answered with /index.html still
  // needs that page's policy and script hashes.
  if (ends_with(key, ".html")) {
    response.headers.emplace_back("Content-Security-Policy",
                                  page_policy(policy, table.script_hashes_for(key)));
  }
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(PAGE_ORIGIN));
  response.body = std::move(*bytes);
  return response;
}

}  // namespace qv::host::assets
