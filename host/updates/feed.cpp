/*
 * Turns the text of a version list into the reply of an update check. fetch_feed runs curl and
 * hands its output to read_feed, and check_from_feed then picks the link and compares the
 * versions. A program that can't start, a failed run and an unreadable document come back as
 * errors, while a refused link still gives a reply, with no url and newer false.
 */
#include "host/updates/feed.hpp"

#include "common/utf8.hpp"
#include "host/core/or_null.hpp"
#include "host/core/strict_json.hpp"
#include "host/core/white_space.hpp"
#include "host/updates/links.hpp"
#include "host/updates/versions.hpp"

namespace qv::host::updates {

using Json = nlohmann::ordered_json;

Json to_json(const UpdateCheck& check) {
  Json out = Json::object();
  // ordered_json keeps insertion order, so the order of these assignments is the key order of the
  // reply.
  out["current"] = check.current;
  out["latest"] = or_null(check.latest);
  out["newer"] = check.newer;
  out["url"] = or_null(check.url);
  out["notes"] = or_null(check.notes);
  out["canInstall"] = check.can_install;
  return out;
}

UpdateCheck no_update_reply(const std::string& current, std::optional<std::string> latest) {
  UpdateCheck check;
  check.current = current;
  check.latest = std::move(latest);
  return check;
}

std::optional<Feed> read_feed(std::string_view text) {
  auto doc = parse_strict_json(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  Feed feed;
  auto version = doc->find("version");
  auto url = doc->find("url");
  if (version == doc->end() || !version->is_string()) return std::nullopt;
  if (url == doc->end() || !url->is_string()) return std::nullopt;
  feed.version = version->get<std::string>();
  feed.url = url->get<std::string>();
  // Missing notes stay an empty string, which cut_notes later turns into nothing; a present null
  // is refused.
  if (auto notes = doc->find("notes"); notes != doc->end()) {
    if (!notes->is_string()) return std::nullopt;
    feed.notes = notes->get<std::string>();
  }
  if (auto urls = doc->find("urls"); urls != doc->end()) {
    if (!urls->is_object()) return std::nullopt;
    for (auto& [key, value] : urls->items()) {
      if (!value.is_string()) return std::nullopt;
      feed.urls[key] = value.get<std::string>();
    }
  }
  return feed;
}

std::optional<std::string> cut_notes(std::string_view notes, size_t count) {
  std::string_view cut = qv::utf8::cut(notes, count);
  if (text::trim_white_space(cut).empty()) return std::nullopt;
  return std::string(cut);
}

UpdateCheck check_from_feed(const Settings& settings, const Feed& feed,
                            const std::string& current) {
  std::string link = feed.url;
  // An entry for this architecture replaces "url" outright: if it is refused below, the general
  // link is not tried again.
  if (auto found = feed.urls.find(settings.arch); found != feed.urls.end()) link = found->second;
  // "/downloads/app.zip" gains the scheme and site host. "//host/x" names a host of its own, so it
  // is left alone and safe_url refuses it.
  if (link.starts_with("/") && !link.starts_with("//"))
    link = "https://" + settings.site_host + link;

  UpdateCheck check;
  check.current = current;
  check.latest = feed.version;
  check.url = safe_url(settings.site_host, link);
  // A higher version without an accepted link is not reported as newer, as there would be nothing
  // to open.
  check.newer = check.url.has_value() && is_newer(feed.version, current);
  check.notes = cut_notes(feed.notes);
  return check;
}

Result<UpdateCheck> fetch_feed(const Settings& settings, Programs& programs,
                               const std::string& current) {
  auto run =
      programs.capture({CURL_PROGRAM, "--fail", "--silent", "--show-error", "--location", "--proto",
                        "=https", "--max-time", "10", "--max-filesize", "65536", settings.feed_url},
                       FEED_OUTPUT_CAP);
  if (!run) return std::move(run).error();
  if (!run->succeeded())
    return AppError::coded(codes::UPDATE_CHECK, "Couldn't reach the Quorvane website");
  auto feed = read_feed(qv::utf8::decode_lossy(run->output));
  if (!feed) return AppError::coded(codes::UPDATE_CHECK, "The version list couldn't be read");
  return check_from_feed(settings, *feed, current);
}

}  // namespace qv::host::updates
