/*
 * Reads the two home-grown marks of a player out of column text and builds the home-grown summary
 * of a club from members that already carry the resulting flags. The marks are read first, one by
 * a substring test and one by a strict list parser; home_grown then works on the flags alone and
 * does not look at the text again. The JSON conversions at the end write the summary, with absent
 * values as null.
 */
#include "host/clubs/home_grown.hpp"

#include <algorithm>
#include <limits>

#include "host/core/or_null.hpp"

namespace qv::host::squad {
namespace {

using Json = nlohmann::ordered_json;

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One JSON whole number at `at` (no fraction, no exponent, no leading zero),
// within the signed 64-bit range; `at` moves past it.
std::optional<int64_t> whole_number(std::string_view text, size_t& at) {
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  const size_t digits = at;
  // Gathered as a negative number, whose range holds the least value.
  int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    const int digit = text[at] - '0';
    // Tests before multiplying, since signed overflow is undefined. With -922337203685477580
    // gathered, a digit 8 still fits and gives the least value, while a 9 moves the bound to
    // -922337203685477579 and is refused.
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
    ++at;
  }
  // Refuses a lone minus and "007", but lets a single "0" through.
  if (at == digits || (text[digits] == '0' && at - digits > 1)) return std::nullopt;
  if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E'))
    return std::nullopt;
  if (negative) return value;
  // The least value has no positive counterpart, so negating it would overflow.
  if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
  return -value;
}

HgPlayer hg_player(const Member& m) { return HgPlayer{m.uid, m.name, m.age, m.ca, m.pa, m.team}; }

}  // namespace

bool trained_at_club(std::optional<std::string_view> club_uids, std::string_view quoted_uid) {
  // The quotes inside the needle keep uid 12 from matching within "123".
  return club_uids && club_uids->find(quoted_uid) != std::string_view::npos;
}

bool trained_in_nation(std::optional<std::string_view> nation_ids,
                       std::optional<int64_t> nation_id) {
  if (!nation_ids || !nation_id) return false;
  const std::string_view text = *nation_ids;
  size_t at = 0;
  const auto skip = [&] {
    while (at < text.size() && json_space(text[at])) ++at;
  };
  skip();
  if (at == text.size() || text[at] != '[') return false;
  ++at;
  skip();
  bool found = false;
  if (at < text.size() && text[at] == ']') {
    ++at;
  } else {
    for (;;) {
      const std::optional<int64_t> value = whole_number(text, at);
      // A match found earlier does not survive a bad element: "[5, 5.5]" gives false for nation 5.
      if (!value) return false;
      found = found || *value == *nation_id;
      skip();
      if (at == text.size()) return false;
      if (text[at] == ']') {
        ++at;
        break;
      }
      if (text[at] != ',') return false;
      ++at;
      // The loop now demands a number, so "[1,]" is refused.
      skip();
    }
  }
  skip();
  return at == text.size() && found;
}

HomeGrown home_grown(const std::vector<Member>& members, const std::vector<const Member*>& senior,
                     std::optional<std::string> nation) {
  HomeGrown out;
  out.nation = std::move(nation);
  out.senior = static_cast<int64_t>(senior.size());
  for (const Member* m : senior) {
    if (m->trained_at_club) out.club_trained.push_back(hg_player(*m));
    if (m->trained_in_nation) out.nation_trained.push_back(hg_player(*m));
  }
  std::vector<const Member*> young;
  for (const Member& m : members)
    if (!m.loaned_in && !m.trained_at_club && !m.trained_in_nation && m.age && *m.age <= 20)
      young.push_back(&m);
  // An unknown pa sorts as 0, and ties keep member order. The cut comes after the sort, so the
  // highest pa stay.
  std::stable_sort(young.begin(), young.end(), [](const Member* a, const Member* b) {
    return a->pa.value_or(0) > b->pa.value_or(0);
  });
  if (young.size() > ON_THE_WAY_LIMIT) young.resize(ON_THE_WAY_LIMIT);
  for (const Member* m : young) out.on_the_way.push_back(hg_player(*m));
  return out;
}

void to_json(Json& out, const HgPlayer& p) {
  out = Json::object();
  out["uid"] = p.uid;
  out["name"] = or_null(p.name);
  out["age"] = or_null(p.age);
  out["ca"] = or_null(p.ca);
  out["pa"] = or_null(p.pa);
  out["team"] = or_null(p.team);
}

void to_json(Json& out, const HomeGrown& h) {
  out = Json::object();
  out["nation"] = or_null(h.nation);
  out["senior"] = h.senior;
  out["clubTrained"] = h.club_trained;
  out["nationTrained"] = h.nation_trained;
  out["onTheWay"] = h.on_the_way;
}

}  // namespace qv::host::squad
