// The version list on the maker's site (the feed): fetched with curl, read
// strictly, its download link chosen by the build's architecture and vetted,
// its version compared with the running one. The result is the update
// check's reply before the self-update facility has had its say.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/core/error.hpp"
#include "host/updates/programs.hpp"
#include "host/updates/settings.hpp"

namespace qv::host::updates {

struct Feed {
  std::string version;
  std::string notes;
  std::string url;
  std::map<std::string, std::string> urls;
};

// The reply of check_for_update, written in this key order.
struct UpdateCheck {
  std::string current;
  std::optional<std::string> latest;
  bool newer = false;
  std::optional<std::string> url;
  std::optional<std::string> notes;
  bool can_install = false;
};

nlohmann::ordered_json to_json(const UpdateCheck& check);

// The reply of a build whose check is not set up, or of a check that found
// nothing anywhere: latest = `latest`, nothing newer.
UpdateCheck no_update_reply(const std::string& current, std::optional<std::string> latest);

// The largest output of curl the host keeps; more counts as curl failing
// (Debian's curl lets a body without a length through --max-filesize).
inline constexpr size_t FEED_OUTPUT_CAP = 65536;

// One feed document: "version" and "url" texts required, "notes" text and
// "urls" an object of texts optional, other keys ignored; nothing for
// anything else, a repeated key or trailing text included.
std::optional<Feed> read_feed(std::string_view text);

// The first `count` code points of release notes; nothing when they are
// empty or white space only.
std::optional<std::string> cut_notes(std::string_view notes, size_t count = 500);

// The reply for a feed that was read (steps after the fetch).
UpdateCheck check_from_feed(const Settings& settings, const Feed& feed, const std::string& current);

// Runs curl for the feed (blocking) and reads it.
Result<UpdateCheck> fetch_feed(const Settings& settings, Programs& programs,
                               const std::string& current);

}  // namespace qv::host::updates
