#include "host/query/role_pages.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/models/roles.hpp"
#include "host/models/roles_rounding.hpp"
#include "host/query/player_search.hpp"

namespace qv::host::query {
namespace {

using qv::sqlite::ValueType;
using RoleMatch = RoleMatches::Match;

// The numbers of a score's SQL text as SQLite reads them.
struct ScoreNumbers {
  double five = 0;
  double total = 0;
  std::vector<double> weights;
  std::array<double, roles::FAMILIARITY_FACTOR_TEXTS.size()> factors{};
};

// Every literal of the text read by SQLite in one statement: the texts
// are the ones the score's SQL is written with (numbers written here only).
std::optional<ScoreNumbers> read_score_numbers(qv::sqlite::Connection& db,
                                               const roles::ScoreTerms& terms) {
  std::string literals = "5.0, " + terms.total;
  for (const roles::ScoreTerms::Term& term : terms.terms) literals += ", " + term.weight;
  for (const std::string_view factor : roles::FAMILIARITY_FACTOR_TEXTS)
    literals += fmt::format(", {}", factor);
  qv::sqlite::Statement stmt = db.prepare("SELECT " + literals);
  if (!stmt.step()) return std::nullopt;
  const auto real_at = [&](int column) -> std::optional<double> {
    if (stmt.column_type(column) != ValueType::Real) return std::nullopt;
    return stmt.column_double(column);
  };
  ScoreNumbers out;
  int column = 0;
  const std::optional<double> five = real_at(column++), total = real_at(column++);
  if (!five || !total) return std::nullopt;
  out.five = *five;
  out.total = *total;
  for (size_t i = 0; i < terms.terms.size(); ++i) {
    const std::optional<double> weight = real_at(column++);
    if (!weight) return std::nullopt;
    out.weights.push_back(*weight);
  }
  for (double& factor : out.factors) {
    const std::optional<double> value = real_at(column++);
    if (!value) return std::nullopt;
    factor = *value;
  }
  return out;
}

// The codes of the role's positions as indexes into POSITION_CODES; none
// when one is not a known code (its familiarity is not kept).
std::optional<std::vector<size_t>> role_position_codes(const roles::Role& role) {
  std::vector<size_t> codes;
  for (const std::string_view code : role.positions) {
    const auto found = std::find(POSITION_CODES.begin(), POSITION_CODES.end(), code);
    if (found == POSITION_CODES.end()) return std::nullopt;
    codes.push_back(static_cast<size_t>(found - POSITION_CODES.begin()));
  }
  if (codes.empty()) return std::nullopt;
  return codes;
}

enum class Scored { null_score, score, other };

// One player's score as SQLite works out roles::sql_score: the weighted
// terms summed left to right, times five, over the total, times the
// familiarity's factor, each step NULL on a NULL or NaN, then round(x, 1).
// `other` when a value read is not NULL or a small integer.
Scored score_of(const KeptAttributes& table, uint32_t at, const roles::ScoreTerms& terms,
                const ScoreNumbers& numbers, const std::vector<size_t>& codes, double& score) {
  const size_t n = table.players();
  // max(coalesce(familiarity, 0), ...), or coalesce(...) for one position.
  int familiarity = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const int8_t v = table.familiarities[size_t{at} * POSITION_CODES.size() + codes[i]];
    if (v == KeptAttributes::OTHER_VALUE) return Scored::other;
    const int value = v == KeptAttributes::NULL_VALUE ? 0 : v;
    familiarity = i == 0 ? value : std::max(familiarity, value);
  }
  const double factor =
      numbers.factors[static_cast<size_t>(roles::familiarity_step(std::clamp(familiarity, 0, 18)))];
  bool null = false;
  double sum = 0;
  for (size_t i = 0; i < terms.terms.size(); ++i) {
    const int8_t v = table.values[terms.terms[i].attribute * n + at];
    if (v == KeptAttributes::OTHER_VALUE) return Scored::other;
    if (v == KeptAttributes::NULL_VALUE) {
      null = true;
      continue;
    }
    if (null) continue;
    const double term = numbers.weights[i] * static_cast<double>(v);
    sum = i == 0 ? term : sum + term;
    if (std::isnan(sum)) null = true;
  }
  if (null) return Scored::null_score;
  double x = numbers.five * sum;
  if (std::isnan(x) || numbers.total == 0.0) return Scored::null_score;
  x /= numbers.total;
  if (std::isnan(x)) return Scored::null_score;
  x *= factor;
  if (std::isnan(x)) return Scored::null_score;
  score = scores::round1(x);
  return Scored::score;
}

// The half-star level SQL's star key gives a role's score (through
// stars::half_stars_of_costly_sql of the score times two): 0 for NULL;
// -1 for a score below zero, whose level is not worked out here.
int role_star_level(const RoleMatch& m) {
  if (!m.has_score) return 0;
  const double doubled = m.score * 2;
  if (std::isnan(doubled)) return 0;
  if (doubled < 0) return -1;
  constexpr int top = stars::HALF_STAR_STEPS.back();
  // substr() reads its position (the clamped ability plus one) truncated.
  int64_t ability = 0;
  if (doubled >= top)
    ability = top;
  else if (doubled > 0)
    ability = static_cast<int64_t>(doubled + 1) - 1;
  int level = 1;
  for (const int step : stars::HALF_STAR_STEPS) level += ability >= step ? 1 : 0;
  return level;
}

template <typename Before>
std::vector<int64_t> role_page_of(std::vector<RoleMatch> items, const KeptAttributes& table,
                                  uint32_t limit, uint32_t offset, const Before& before) {
  const size_t from = std::min<size_t>(offset, items.size());
  const size_t to = std::min<size_t>(from + limit, items.size());
  std::nth_element(items.begin(), items.begin() + static_cast<ptrdiff_t>(from), items.end(),
                   before);
  std::partial_sort(items.begin() + static_cast<ptrdiff_t>(from),
                    items.begin() + static_cast<ptrdiff_t>(to), items.end(), before);
  std::vector<int64_t> rowids;
  rowids.reserve(to - from);
  for (size_t i = from; i < to; ++i) rowids.push_back(table.rowids[items[i].at]);
  return rowids;
}

// The star order: the level high to low (low to high ascending) with NULLs
// last, then the name key, the uid as an integer and the rowid. Only the
// players of the levels the page falls in have their name keys read.
std::optional<std::vector<int64_t>> role_by_stars(qv::sqlite::Connection& db,
                                                  const RoleMatches& matches, bool ascending,
                                                  uint32_t limit, uint32_t offset) {
  constexpr size_t BANDS = stars::HALF_STAR_STEPS.size() + 2;  // levels 1 to 10, then NULL
  const auto band = [&](int level) -> size_t {
    if (level == 0) return BANDS - 1;
    return ascending ? static_cast<size_t>(level - 1) : static_cast<size_t>(BANDS - 1 - level);
  };
  std::vector<uint8_t> bands(matches.matches.size());
  std::array<size_t, BANDS> count{};
  for (size_t i = 0; i < matches.matches.size(); ++i) {
    const int level = role_star_level(matches.matches[i]);
    if (level < 0 || level > static_cast<int>(BANDS - 1)) return std::nullopt;
    bands[i] = static_cast<uint8_t>(band(level));
    ++count[bands[i]];
  }
  const size_t total = matches.matches.size();
  const size_t from = std::min<size_t>(offset, total);
  const size_t to = std::min<size_t>(from + limit, total);
  std::vector<int64_t> rowids;
  if (from == to) return rowids;
  size_t before = 0, skipped = 0;
  std::array<bool, BANDS> wanted{};
  for (size_t b = 0; b < BANDS; ++b) {
    if (count[b] && before < to && before + count[b] > from) {
      wanted[b] = true;
    } else if (before + count[b] <= from) {
      skipped += count[b];
    }
    before += count[b];
  }
  struct Held {
    uint8_t band;
    uint32_t at;
    KeptValue name;
  };
  std::vector<Held> held;
  qv::sqlite::Statement name = db.prepare("SELECT name_key FROM players WHERE rowid = ?1");
  const KeptAttributes& table = *matches.table;
  for (size_t i = 0; i < matches.matches.size(); ++i) {
    if (!wanted[bands[i]]) continue;
    const uint32_t at = matches.matches[i].at;
    name.reset();
    name.bind(1, table.rowids[at]);
    if (!name.step()) return std::nullopt;
    held.push_back({bands[i], at, read_kept_value(name, 0)});
  }
  const size_t first = from - skipped;
  const size_t last = std::min(to - skipped, held.size());
  const auto in_order = [](const Held& a, const Held& b) {
    if (a.band != b.band) return a.band < b.band;
    const int c = compare_values(a.name, b.name);
    if (c != 0) return c < 0;
    return a.at < b.at;
  };
  std::nth_element(held.begin(), held.begin() + static_cast<ptrdiff_t>(first), held.end(),
                   in_order);
  std::partial_sort(held.begin() + static_cast<ptrdiff_t>(first),
                    held.begin() + static_cast<ptrdiff_t>(last), held.end(), in_order);
  for (size_t i = first; i < last; ++i) rowids.push_back(table.rowids[held[i].at]);
  return rowids;
}

}  // namespace

bool role_page_sort(const Sort& sort) {
  return sort.field == SortField::roleScore || (sort.field == SortField::ca && !sort.stars);
}

Result<std::optional<RoleMatches>> role_matches(
    qv::sqlite::Connection& db, const PlayerFilters& filters, const Sort& sort,
    const Compiled& compiled, const KeptAttributesPtr& table, const FilterSources& sources,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile) {
  using None = std::optional<RoleMatches>;
  if (!filters.role || filters.xi_fit || filters.value_for_money || !table ||
      !table->positions_kept || !role_page_sort(sort))
    return None();
  if (sort.field == SortField::ca && !table->plain_ca) return None();
  const roles::Role* role = sources.role_by_id(filters.role->id);
  if (!role) return None();
  const std::optional<std::vector<size_t>> codes = role_position_codes(*role);
  if (!codes) return None();
  // One reading of the weights gives the numbers and the text; the search's
  // own text must be that text.
  const std::optional<roles::ScoreTerms> terms = roles::score_terms(*role);
  if (!terms) return None();
  std::string score_sql = roles::sql_score_of(*role, terms);
  if (sources.role_score_sql(*role) != score_sql) return None();
  PlayerFilters alone;
  alone.gender = filters.gender;
  alone.role = filters.role;
  if (!compiles_to(compile, alone, compiled)) return None();
  if (filters.gender != Gender::All && !table->plain_genders) return None();

  return capture([&]() -> None {
    const std::optional<ScoreNumbers> numbers = read_score_numbers(db, *terms);
    if (!numbers) return std::nullopt;
    const KeptAttributes& kept = *table;
    const size_t n = kept.players();
    // The gender's place among the kept texts ("gender = ?" holds for the
    // same bytes); a text none holds matches nobody.
    constexpr uint16_t ANY = 0x100, NOBODY = 0x200;
    uint16_t gender = ANY;
    if (filters.gender != Gender::All) {
      const auto found =
          std::find(kept.gender_texts.begin(), kept.gender_texts.end(), name_of(filters.gender));
      gender = found == kept.gender_texts.end()
                   ? NOBODY
                   : static_cast<uint16_t>(found - kept.gender_texts.begin());
    }
    RoleMatches out;
    out.table = table;
    out.score_sql = std::move(score_sql);
    if (gender == NOBODY) return out;
    const std::optional<double>& least = filters.role->min_score;
    for (uint32_t at = 0; at < n; ++at) {
      if (gender != ANY && kept.genders[at] != gender) continue;
      // (+pos_a >= 15 OR ...): a NULL column is no match.
      bool candidate = false;
      for (const size_t code : *codes) {
        const int8_t v = kept.position_columns[size_t{at} * POSITION_CODES.size() + code];
        if (v == KeptAttributes::OTHER_VALUE) return std::nullopt;
        if (v != KeptAttributes::NULL_VALUE && v >= 15) candidate = true;
      }
      if (!candidate) continue;
      RoleMatch m;
      m.at = at;
      const Scored scored = score_of(kept, at, *terms, *numbers, *codes, m.score);
      if (scored == Scored::other) return std::nullopt;
      m.has_score = scored == Scored::score;
      if (least && !(m.has_score && m.score >= *least)) continue;
      // The star level of a score below zero is not worked out here.
      if (sort.stars && m.has_score && m.score < 0) return std::nullopt;
      out.matches.push_back(m);
    }
    return out;
  });
}

Result<std::optional<PageIds>> role_page(qv::sqlite::Connection& db, const Sort& sort,
                                         const RoleMatches& matches, uint32_t limit,
                                         uint32_t offset) {
  if (!role_page_sort(sort)) return std::optional<PageIds>();
  const bool ascending = sort.direction == Direction::asc;
  const KeptAttributes& table = *matches.table;
  return capture([&]() -> std::optional<PageIds> {
    PageIds page;
    page.total = static_cast<int64_t>(matches.matches.size());
    if (sort.field == SortField::roleScore && sort.stars) {
      std::optional<std::vector<int64_t>> rowids =
          role_by_stars(db, matches, ascending, limit, offset);
      if (!rowids) return std::nullopt;
      page.rowids = std::move(*rowids);
    } else if (sort.field == SortField::roleScore) {
      page.rowids = role_page_of(matches.matches, table, limit, offset,
                                 [&](const RoleMatch& a, const RoleMatch& b) {
                                   if (a.has_score != b.has_score) return a.has_score;
                                   if (a.has_score && a.score != b.score)
                                     return ascending ? a.score < b.score : a.score > b.score;
                                   return a.at < b.at;
                                 });
    } else {
      constexpr int16_t NONE = KeptAttributes::NULL_CA;
      page.rowids = role_page_of(matches.matches, table, limit, offset,
                                 [&](const RoleMatch& a, const RoleMatch& b) {
                                   const int16_t ca = table.ca[a.at], cb = table.ca[b.at];
                                   if ((ca == NONE) != (cb == NONE)) return cb == NONE;
                                   if (ca != cb) return ascending ? ca < cb : ca > cb;
                                   return a.at < b.at;
                                 });
    }
    return page;
  });
}

}  // namespace qv::host::query
