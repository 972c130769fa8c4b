/*
 * Runs nlohmann's callback parser and keeps beside it a stack of key sets that follows the open
 * containers. A repeated key only sets a flag and parsing goes on to the end; a syntax error or a
 * set flag then gives nullopt.
 */
#include "host/core/strict_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace qv::host {

std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text,
                                                        const RepeatCounts& counts) {
  using Json = nlohmann::ordered_json;
  // The open containers, innermost last; an object's keys so far (a list's
  // set stays empty).
  std::vector<std::set<std::string>> open;
  bool repeated = false;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        open.emplace_back();
        break;
      case Json::parse_event_t::key: {
        std::string key = parsed.get<std::string>();
        // In [{"a":1,"a":2}] the list and the object are both open, so the second "a" fails to
        // insert at depth 2; `counts`, when given, then decides.
        if (!open.back().insert(key).second && (!counts || counts(open.size(), key)))
          repeated = true;
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        open.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  Json doc = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (doc.is_discarded() || repeated) return std::nullopt;
  return doc;
}

}  // namespace qv::host
