/*
 * Finds a league label for clubs by letting competitions vote for the clubs they list.
 * club_leagues builds groups from the league tables, then from the fixtures, and runs vote on
 * each; the second result only adds clubs the first left out. vote discards competitions by name
 * and by nation share, then keeps the heaviest one per club. An error in either step is held as
 * text, so that the other step can still deliver. The winning ids become names only at the end,
 * because whether a short name is ambiguous depends on all the winners together.
 */
#include "importer/readers/club_leagues.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <unordered_set>

#include <utf8proc.h>

#include "common/utf8.hpp"

namespace qv::importer {

namespace {

// ---- NOT_A_LEAGUE ---------------------------------------------------------

struct NameText {
  // Both texts have the same length, one code point for one, so a position in one is valid in the
  // other. Letters are matched on `folded`, digits and word boundaries on `original`.
  std::u32string original;
  std::u32string folded;  // simple lower case, dotless i and long s folded too
};

NameText fold(std::string_view utf8) {
  NameText t;
  const std::string clean = utf8::decode_lossy(utf8);
  // A failed decode leaves both texts empty, and empty text matches no pattern.
  t.original = utf8::decode(clean).value_or(std::u32string{});
  t.folded.reserve(t.original.size());
  for (char32_t c : t.original) {
    char32_t lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    // Both letters are lower case already, so utf8proc_tolower leaves them alone. Mapping them by
    // hand lets a name spelt with a dotless i still match "friendl".
    if (lower == U'\u0131') lower = U'i';
    if (lower == U'\u017f') lower = U's';
    t.folded.push_back(lower);
  }
  return t;
}

utf8proc_category_t category(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}
bool is_digit(char32_t c) {
  return category(c) == UTF8PROC_CATEGORY_ND;
}
// Wider than is_digit on purpose of the boundary test: a superscript two is a word character here
// but no decimal digit there.
bool is_word(char32_t c) {
  if (c == U'_') return true;
  switch (category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// A cursor matching pattern pieces from position `at` of the folded text.
class Match {
 public:
  // `at` must not lie past the end, because lit subtracts it from an unsigned size. The text is
  // held by reference and has to outlive the match.
  Match(const NameText& t, size_t at) : t_(t), at_(at) {}
  // After a failed piece ok_ stays false and the later pieces do nothing, so a whole pattern can
  // be chained and tested once at the end.
  Match& lit(std::u32string_view s) {
    if (ok_ && t_.folded.size() - at_ >= s.size() && t_.folded.compare(at_, s.size(), s) == 0)
      at_ += s.size();
    else
      ok_ = false;
    return *this;
  }
  // Takes the character whenever it is there and never gives it back. That is enough as long as
  // the next piece does not start with the same character, as with "-" before "off".
  Match& optional(char32_t c) {
    if (ok_ && at_ < t_.folded.size() && t_.folded[at_] == c) ++at_;
    return *this;
  }
  Match& one_of(std::u32string_view set) {
    if (ok_ && at_ < t_.folded.size() && set.find(t_.folded[at_]) != std::u32string_view::npos)
      ++at_;
    else
      ok_ = false;
    return *this;
  }
  Match& digit() {
    if (ok_ && at_ < t_.original.size() && is_digit(t_.original[at_]))
      ++at_;
    else
      ok_ = false;
    return *this;
  }
  Match& boundary() {
    // The other pieces only ever clear ok_, but this one assigns it, so without the early return a
    // failed match could turn good again.
    if (!ok_) return *this;
    // Either end of the text counts as a non-word neighbour, so "u21" may open or close a name.
    const bool before = at_ > 0 && is_word(t_.original[at_ - 1]);
    const bool after = at_ < t_.original.size() && is_word(t_.original[at_]);
    ok_ = before != after;
    return *this;
  }
  explicit operator bool() const { return ok_; }

 private:
  const NameText& t_;
  size_t at_;
  bool ok_ = true;
};

// These match anywhere, even inside a word: "qualif" finds "Qualification". They are compared with
// folded text, so an entry with a capital letter would never match.
constexpr std::array<std::u32string_view, 23> PLAIN_WORDS = {
    U"cup",
    U"trophy",
    U"shield",
    U"qualif",
    U"champions league",
    U"europa",
    U"conference league",
    U"libertadores",
    U"sudamericana",
    U"club world",
    U"friendl",
    U"pokal",
    U"coupe",
    U"copa",
    U"coppa",
    U"beker",
    U"kupa",
    U"trofeo",
    U"youth",
    U"reserve",
    U"development",
    U"academy",
    U"premier league 2",
};
constexpr std::u32string_view CANADIAN = U"canadian championship";

// Tests the patterns at position `i` alone; not_a_league supplies the positions. For the age
// pattern, "menu21" fails at its first boundary because n and u are both word characters, and
// "u210" fails at the last one because 1 and 0 are.
bool not_a_league_at(const NameText& t, size_t i) {
  for (std::u32string_view w : PLAIN_WORDS)
    if (Match(t, i).lit(w)) return true;
  return Match(t, i).lit(CANADIAN) || Match(t, i).lit(U"play").optional(U'-').lit(U"off") ||
         Match(t, i).lit(U"super").optional(U' ').lit(U"cup") ||
         Match(t, i).lit(U"ta").one_of(U"c\u00e7").lit(U"a") ||
         Match(t, i).boundary().lit(U"u").digit().digit().boundary() ||
         Match(t, i).lit(U"under").one_of(U"- ").digit().digit();
}

// ---- the vote -------------------------------------------------------------

std::string error_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Folding ASCII bytes is enough, since bytes of multi-byte UTF-8 characters are above 0x7F and
// cannot equal a letter of the search word.
bool is_women(std::string_view full) {
  static constexpr std::string_view WOMEN = "women";
  if (full.size() < WOMEN.size()) return false;
  for (size_t i = 0; i + WOMEN.size() <= full.size(); ++i) {
    size_t k = 0;
    while (k < WOMEN.size()) {
      char c = full[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != WOMEN[k]) break;
      ++k;
    }
    if (k == WOMEN.size()) return true;
  }
  return false;
}

}  // namespace

bool not_a_league(std::string_view full_name) {
  const NameText t = fold(full_name);
  for (size_t i = 0; i <= t.folded.size(); ++i)
    if (not_a_league_at(t, i)) return true;
  return false;
}

std::map<int64_t, int64_t> vote(const std::vector<VoteGroup>& groups, const ClubLookup& clubs,
                                const CompetitionNames& competitions,
                                const ClubGender& club_gender) {
  struct Entry {
    size_t count;
    int64_t competition_id;
  };
  std::map<int64_t, Entry> entries;
  std::vector<const gamesave::ClubRecord*> members;
  std::vector<std::pair<std::optional<int64_t>, size_t>> nations;
  for (const VoteGroup& group : groups) {
    auto name = competitions.find(group.competition_id);
    // Any competition that wins therefore has an entry and a short name, which is why club_leagues
    // can call at() on the winners unchecked.
    if (name == competitions.end() || name->second.text.empty()) continue;
    if (not_a_league(name->second.full)) continue;
    members.clear();
    for (int64_t uid : group.club_uids)
      if (const gamesave::ClubRecord* club = clubs(uid)) members.push_back(club);
    if (members.empty()) continue;

    nations.clear();
    for (const gamesave::ClubRecord* club : members) {
      // An absent nation compares equal to another absent one, so clubs without a nation form a
      // group of their own.
      auto it = std::find_if(nations.begin(), nations.end(),
                             [&](const auto& n) { return n.first == club->nation_id; });
      if (it == nations.end())
        nations.emplace_back(club->nation_id, 1);
      else
        ++it->second;
    }
    auto top = nations.begin();
    for (auto it = nations.begin(); it != nations.end(); ++it)
      if (it->second > top->second) top = it;
    const size_t n = members.size();
    // Integer form of top / n < 0.8: 4 of 5 gives 20 < 20, so the competition stays; 4 of 6 gives
    // 20 < 24 and it drops out.
    if (top->second * 5 < n * 4) continue;  // fewer than 80 per cent share a nation

    const bool women = is_women(name->second.full);
    for (const gamesave::ClubRecord* club : members) {
      if (club->nation_id != top->first) continue;
      // Anything other than "Female", "Unknown" included, goes with the competitions not named for
      // women.
      if ((club_gender(*club) == "Female") != women) continue;
      auto [it, inserted] = entries.try_emplace(club->uid, Entry{n, group.competition_id});
      // The weight is `n`, all known clubs of the competition, not just those that pass the two
      // checks above. Only a strictly larger one replaces, so group order settles ties.
      if (!inserted && n > it->second.count) it->second = Entry{n, group.competition_id};
    }
  }
  std::map<int64_t, int64_t> result;
  for (const auto& [uid, entry] : entries) result.emplace(uid, entry.competition_id);
  return result;
}

ClubLeagues club_leagues(gamesave::Save& save, const ClubLookup& clubs,
                         const CompetitionNames& competitions, const ClubGender& club_gender) {
  std::vector<std::string> failures;
  std::map<int64_t, int64_t> leagues;
  try {
    std::vector<VoteGroup> groups;
    for (const gamesave::LeagueTable& table : save.league_tables()) {
      VoteGroup g{table.competition_id, {}};
      for (const gamesave::LeagueTableRow& row : table.rows)
        if (row.club_uid) g.club_uids.push_back(*row.club_uid);
      groups.push_back(std::move(g));
    }
    leagues = vote(groups, clubs, competitions, club_gender);
  } catch (...) {
    leagues.clear();
    failures.push_back("tables: " + error_text(std::current_exception()));
  }

  try {
    std::vector<VoteGroup> groups;
    std::unordered_map<int64_t, size_t> group_of;
    std::vector<std::unordered_set<int64_t>> seen;
    auto side = [&](const std::optional<int64_t>& competition, const std::optional<int64_t>& club,
                    int slot) {
      if (!competition || !club || slot != 0) return;
      // groups.size() is the index the new group is about to get. `groups` and `seen` must grow
      // together, as that one index serves both.
      auto [it, added] = group_of.try_emplace(*competition, groups.size());
      if (added) {
        groups.push_back({*competition, {}});
        seen.emplace_back();
      }
      if (seen[it->second].insert(*club).second) groups[it->second].club_uids.push_back(*club);
    };
    for (const gamesave::Fixture& f : save.fixtures()) {
      side(f.competition_id, f.home_club_uid, f.home_team_slot);
      side(f.competition_id, f.away_club_uid, f.away_team_slot);
    }
    // Weights of the two steps are not compared: a club placed by a table stays there however many
    // clubs the fixtures give another competition.
    for (const auto& [uid, competition] : vote(groups, clubs, competitions, club_gender))
      leagues.try_emplace(uid, competition);  // the tables win
  } catch (...) {
    failures.push_back("fixtures: " + error_text(std::current_exception()));
  }

  if (leagues.empty() && !failures.empty()) {
    std::string message = failures.front();
    for (size_t i = 1; i < failures.size(); ++i) message += "; " + failures[i];
    throw RuntimeError(message);
  }

  std::unordered_map<std::string, std::unordered_set<int64_t>> ids_by_short_name;
  // Sets of ids, so a league won by twenty clubs still counts once and only a second competition
  // makes the short name ambiguous.
  for (const auto& [uid, competition] : leagues)
    ids_by_short_name[competitions.at(competition).text].insert(competition);
  ClubLeagues labels;
  for (const auto& [uid, competition] : leagues) {
    const CompetitionName& name = competitions.at(competition);
    labels.emplace(uid, ids_by_short_name[name.text].size() >= 2 ? name.full : name.text);
  }
  return labels;
}

ClubLeagues club_leagues(gamesave::Save& save,
                         const std::unordered_map<int64_t, gamesave::ClubRecord>& clubs,
                         const CompetitionNames& competitions, const ClubGender& club_gender) {
  // The lambda refers to `clubs` without copying it, which holds because it is used only during
  // this call. Its ClubLookup type selects the other overload below.
  const ClubLookup lookup = [&clubs](int64_t uid) -> const gamesave::ClubRecord* {
    auto it = clubs.find(uid);
    return it == clubs.end() ? nullptr : &it->second;
  };
  return club_leagues(save, lookup, competitions, club_gender);
}

json::Value to_value(const ClubLeagues& leagues) {
  json::Map m;
  for (const auto& [uid, label] : leagues) m.push_back(json::Value(uid), json::Value(label));
  return m;
}

ClubLeagues club_leagues_from_value(const json::Value& value) {
  ClubLeagues out;
  // as_int and as_text reject other types, so a text key "5" raises instead of being converted.
  for (const auto& [key, label] : value.as_map().entries())
    out.insert_or_assign(key.as_int(), label.as_text());
  return out;
}

}  // namespace qv::importer
