/*
 * Folds free text into search keys and finds clubs by them. The typed text is trimmed and folded
 * once, then looked up as a substring in each club row during a full walk of the table.
 */
#include "host/base/search_key.hpp"

#include <nlohmann/json.hpp>

#include "common/name_key.hpp"
#include "common/utf8.hpp"

namespace qv::host::query {
namespace {

constexpr std::string_view WHITE_SPACE = " \t\n\r\v\f";

std::string_view trim(std::string_view text) {
  const size_t start = text.find_first_not_of(WHITE_SPACE);
  // Text of nothing but white space has no first character to keep; it trims to empty.
  if (start == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(WHITE_SPACE);
  return text.substr(start, end - start + 1);
}

}  // namespace

std::string search_key(std::string_view text) {
  if (qv::utf8::valid(text)) return qv::name_key(text);
  return qv::name_key(qv::utf8::decode_lossy(text));
}

std::string clubs_matching(qv::sqlite::Connection& db, std::string_view text) {
  const std::string key = search_key(trim(text));
  // An empty key is found in every string, so without this each club with a name key would match.
  if (key.empty()) return "[]";
  // Made an array explicitly, so that no matches dump as "[]" and not as "null".
  nlohmann::ordered_json uids = nlohmann::ordered_json::array();
  try {
    qv::sqlite::Statement stmt = db.prepare("SELECT uid, name_key, short_name FROM clubs");
    while (true) {
      try {
        if (!stmt.step()) break;
        const std::optional<std::string> uid = stmt.column_opt_text(0);
        if (!uid) continue;
        const std::optional<std::string> name_key = stmt.column_opt_text(1);
        bool found = name_key && name_key->find(key) != std::string::npos;
        // The short name is folded row by row, so it is read only when the stored key misses or is
        // NULL.
        if (!found) {
          const std::optional<std::string> short_name = stmt.column_opt_text(2);
          found = short_name && search_key(*short_name).find(key) != std::string::npos;
        }
        if (found) uids.push_back(*uid);
      } catch (const qv::sqlite::SqliteError&) {
        break;  // a failing step ends the walk with what was found so far
      }
    }
  } catch (const qv::sqlite::SqliteError&) {
    return "[]";
  }
  return uids.dump();
}

}  // namespace qv::host::query
