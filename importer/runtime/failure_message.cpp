/*
 * Builds the failure line in a fixed order: decode the text, take its first line, cut it, replace
 * the home folder, then append the code reference and the build. Decoding comes first so that the
 * later steps work on valid UTF-8. The reference comes from failure_where, which walks the error's
 * locations and has frame_name turn each file into a tag.
 */
#include "importer/runtime/failure_message.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/error.hpp"
#include "common/utf8.hpp"

namespace qv::importer {

namespace {

constexpr size_t CUT_LENGTH = 240;
// Four hex digits give 65536 tags, so two files can share one.
constexpr size_t TAG_LENGTH = 4;
constexpr std::string_view PACKAGE_MARKER = "/site-packages/";
constexpr std::string_view HOME_REPLACEMENT = "~";

// Scans left to right and never looks again at text it has inserted. `from` must not be empty:
// find would then hit at `pos` each time and the loop would not end. home_folder keeps that rule
// by returning no empty text.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

// The home folder's text, or nothing when there is none worth hiding. A HOME
// that is not valid UTF-8 could match inside a character, so it is left alone.
std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  std::string_view text = home;
  // Replacing "/" would turn each slash in the message into "~".
  if (text.empty() || text == "/" || !utf8::valid(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::string frame_name(std::string_view filename) {
  std::string name = utf8::decode_lossy(filename);
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string_view kept = name;
  // The first marker decides: "/a/site-packages/b/site-packages/c.py" keeps
  // "b/site-packages/c.py".
  if (size_t marker = kept.find(PACKAGE_MARKER); marker != std::string_view::npos) {
    kept.remove_prefix(marker + PACKAGE_MARKER.size());
  } else if (size_t slash = kept.rfind('/'); slash != std::string_view::npos) {
    kept.remove_prefix(slash + 1);
  }

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(kept.data(), kept.size(), digest, &digest_size, EVP_sha1(), nullptr) != 1)
    return std::string(TAG_LENGTH, '0');  // a tag is only a hint; never fail the report over it

  static constexpr char HEX[] = "0123456789abcdef";
  std::string tag;
  // Each byte gives two digits, high half first, so the first two bytes fill the tag.
  for (unsigned int i = 0; i < digest_size && tag.size() < TAG_LENGTH; ++i) {
    tag += HEX[digest[i] >> 4];
    tag += HEX[digest[i] & 0x0f];
  }
  // Changes nothing for an even length; an odd one would leave a digit too many after the loop.
  tag.resize(TAG_LENGTH);
  return tag;
}

std::string failure_where(const std::exception& error, size_t frames) {
  const auto* named = dynamic_cast<const NamedError*>(&error);
  if (named == nullptr) return {};
  const std::vector<CodeLocation>& locations = named->locations();
  size_t count = std::min(frames, locations.size());
  std::string where;
  for (size_t i = 0; i < count; ++i) {
    // The raise point is the last entry, so the list is read from its back: with six locations and
    // four frames, indexes 5, 4, 3 and 2.
    const CodeLocation& location = locations[locations.size() - 1 - i];
    if (!where.empty()) where += ' ';
    where += frame_name(location.file);
    where += ':';
    where += std::to_string(location.line);
  }
  return where;
}

std::string failure_message(const std::exception& error, const std::optional<std::string>& build) {
  const char* what = error.what();
  // A null what() counts as empty text and so ends up as the class name below.
  std::string text = utf8::decode_lossy(what == nullptr ? std::string_view() : what);
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  line = utf8::cut(line, CUT_LENGTH);
  // Also taken when the text starts with a line feed, because its first line is then empty.
  std::string message = line.empty() ? std::string(class_name_of(error)) : std::string(line);
  // Runs after the cut, so a home path that the cut has shortened no longer matches and stays as
  // it is.
  if (auto home = home_folder()) message = replace_all(message, *home, HOME_REPLACEMENT);

  // Collecting the parts first lets the brackets and the "; " appear only when there is something
  // to enclose or separate.
  std::vector<std::string> parts;
  if (std::string where = failure_where(error); !where.empty()) parts.push_back("ref " + where);
  if (build && !build->empty()) parts.push_back("FM " + utf8::decode_lossy(*build));
  if (parts.empty()) return message;

  message += " (";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) message += "; ";
    message += parts[i];
  }
  message += ')';
  return message;
}

}  // namespace qv::importer
