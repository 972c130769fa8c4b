#include "host/query/kept_pages.hpp"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "host/query/attribute_pages.hpp"
#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"

namespace qv::host::query {
namespace {

bool interest_sort(const Sort& sort) {
  return (sort.field == SortField::transferInterest || sort.field == SortField::loanInterest) &&
         !sort.stars;
}

bool default_sort(const Sort& sort) {
  return sort.field == SortField::ca && sort.direction == Direction::desc && !sort.stars;
}

bool costly_to_test(const PlayerFilters& f) {
  return f.interest || (f.ca_change && f.ca_change->min) || f.value_for_money || f.approach;
}

// A match's key in the interest order: the score high to low (low to high
// when ascending), NULLs last either way, then the default order, which is
// the SQL order's own tie-break (CA high to low, the uid).
uint64_t interest_key(int32_t score, bool ascending, uint32_t position) {
  uint64_t band;
  if (score == interest::NO_SCORE)
    band = uint64_t{1} << 32;
  else if (ascending)
    band = static_cast<uint64_t>(int64_t{score} - int64_t{INT32_MIN});
  else
    band = static_cast<uint64_t>(int64_t{INT32_MAX} - int64_t{score});
  return (band << 31) | position;
}

// The kept table's answer to `filter` for the player at `at`: SQLite's own
// reading of each condition, NULLs included.
class InMemoryTest {
 public:
  InMemoryTest(const KeptForSearch::InMemory& filter, const interest::KeptInputs& table,
               const interest::KeptScores* scores)
      : filter_(filter), table_(table), scores_(scores) {
    gender_ = filter.gender ? id_of(*filter.gender) : interest::NO_TEXT;
    club_ = filter.left_out_club ? id_of(*filter.left_out_club) : interest::NO_TEXT;
    if (filter.approach) {
      for (std::string_view type : filter.approach->types) types_.push_back(id_of(type));
      youth_ = id_of("youth");
    }
  }

  bool passes(uint32_t at) const {
    const interest::KeptPlayer& p = table_.players[at];
    if (filter_.gender && (gender_ == interest::NO_TEXT || p.gender != gender_)) return false;
    if (filter_.left_out_club && club_ != interest::NO_TEXT) {
      const bool at_club = p.club == club_;
      const bool from_club = p.loan_parent == club_;
      // "loaned out elsewhere" holds only when every part is true.
      const bool loaned_out = from_club && p.on_loan_is_one == 1 && p.club != club_;
      if (at_club || (from_club && !(filter_.keep_loaned_out && loaned_out))) return false;
    }
    if (filter_.approach && !approachable(p)) return false;
    if (filter_.interest) {
      const bool likely = filter_.interest->level == InterestLevel::likely;
      const auto meets = [&](int32_t score) {
        return score != interest::NO_SCORE && (likely ? score >= 2 : score > -2);
      };
      const bool transfer = meets(scores_->transfer[at]);
      const bool loan = meets(scores_->loan[at]) && p.loan_available;
      switch (filter_.interest->mode) {
        case InterestMode::transfer:
          return transfer;
        case InterestMode::loan:
          return loan;
        case InterestMode::both:
          return transfer || loan;
      }
    }
    return true;
  }

 private:
  // A text's id in the table; NO_TEXT when no player holds it.
  int32_t id_of(std::string_view text) const {
    for (size_t i = 0; i < table_.texts.size(); ++i)
      if (table_.texts[i] == text) return static_cast<int32_t>(i);
    return interest::NO_TEXT;
  }

  // The approach condition's truth: "club_state = 'resolved' AND
  // coalesce(future_move, 0) = 0 AND (types OR pre-contract window)".
  bool approachable(const interest::KeptPlayer& p) const {
    const ApproachRule& rule = *filter_.approach;
    if ((!rule.by_type && !rule.pre_contract) || !p.approach_open) return false;
    if (rule.by_type && p.contract_type != interest::NO_TEXT &&
        std::find(types_.begin(), types_.end(), p.contract_type) != types_.end()) {
      // NOT (contract_type = 'youth' AND contract_nation_id = buyer) holds
      // for another type, or a nation that is there and is not the buyer's.
      if (!rule.youth_nation_left_out || p.contract_type != youth_) return true;
      if (p.contract_nation_kind == 2 ||
          (p.contract_nation_kind == 1 && p.contract_nation != *rule.youth_nation_left_out))
        return true;
    }
    if (!rule.pre_contract || !p.pre_contract_type || !p.has_contract_day || !rule.today)
      return false;
    const double days = p.contract_end_day - *rule.today;
    const std::optional<int64_t> nation =
        p.contract_nation_kind == 1 ? std::optional<int64_t>(p.contract_nation) : std::nullopt;
    return days >= 0 && days <= static_cast<double>(rule.window_days(nation));
  }

  const KeptForSearch::InMemory& filter_;
  const interest::KeptInputs& table_;
  const interest::KeptScores* scores_;
  int32_t gender_ = interest::NO_TEXT;
  int32_t club_ = interest::NO_TEXT;
  std::vector<int32_t> types_;
  int32_t youth_ = interest::NO_TEXT;
};

PageIds page_of_keys(std::vector<uint64_t>& keys, const PlayerQuery& query,
                     const interest::KeptInputs& table) {
  PageIds page;
  page.total = static_cast<int64_t>(keys.size());
  const size_t from = std::min<size_t>(query.offset, keys.size());
  const size_t to = std::min<size_t>(from + query.limit, keys.size());
  std::nth_element(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(from), keys.end());
  std::partial_sort(keys.begin() + static_cast<ptrdiff_t>(from),
                    keys.begin() + static_cast<ptrdiff_t>(to), keys.end());
  page.rowids.reserve(to - from);
  constexpr uint64_t POSITION_BITS = (uint64_t{1} << 31) - 1;
  for (size_t i = from; i < to; ++i)
    page.rowids.push_back(table.players[static_cast<size_t>(keys[i] & POSITION_BITS)].rowid);
  return page;
}

// The query's page of the matches in the order `before` gives, with the
// total: only the rows up to the page's end are put in order.
template <typename Before>
PageIds page_of_matches(std::vector<vfm::Match>& matches, const Before& before,
                        const PlayerQuery& query) {
  PageIds page;
  page.total = static_cast<int64_t>(matches.size());
  const size_t from = std::min<size_t>(query.offset, matches.size());
  const size_t to = std::min<size_t>(from + query.limit, matches.size());
  std::nth_element(matches.begin(), matches.begin() + static_cast<ptrdiff_t>(from), matches.end(),
                   before);
  std::partial_sort(matches.begin() + static_cast<ptrdiff_t>(from),
                    matches.begin() + static_cast<ptrdiff_t>(to), matches.end(), before);
  for (size_t i = from; i < to; ++i) page.rowids.push_back(matches[i].rowid);
  return page;
}

// The value-for-money score's order: high to low (low to high when
// ascending) with NULLs last, then the uid as an integer.
PageIds by_vfm_score(std::vector<vfm::Match> matches, const Sort& sort, const PlayerQuery& query) {
  const bool ascending = sort.direction == Direction::asc;
  const auto before = [&](const vfm::Match& a, const vfm::Match& b) {
    if (a.score.has_value() != b.score.has_value()) return a.score.has_value();
    if (a.score && *a.score != *b.score)
      return ascending ? *a.score < *b.score : *a.score > *b.score;
    if (a.uid_number != b.uid_number) return a.uid_number < b.uid_number;
    return a.rowid < b.rowid;
  };
  return page_of_matches(matches, before, query);
}

// The default order over matches that carry their keys: CA high to low
// with NULLs last, then the uid as an integer (the rowid settles the rest).
PageIds by_default_order(std::vector<vfm::Match> matches, const PlayerQuery& query) {
  const auto before = [](const vfm::Match& a, const vfm::Match& b) {
    if (a.ca.has_value() != b.ca.has_value()) return a.ca.has_value();
    if (a.ca && *a.ca != *b.ca) return *a.ca > *b.ca;
    if (a.uid_number != b.uid_number) return a.uid_number < b.uid_number;
    return a.rowid < b.rowid;
  };
  return page_of_matches(matches, before, query);
}

// The matches read in one pass with their default-order keys; none (the
// usual plan answers) when a CA is not an integer, whose place in SQLite's
// order this does not follow.
Result<std::optional<PageIds>> scanned_by_default_order(qv::sqlite::Connection& db,
                                                        const Compiled& compiled,
                                                        const PlayerQuery& query) {
  return capture([&]() -> std::optional<PageIds> {
    qv::sqlite::Statement stmt = db.prepare(fmt::format(
        "SELECT rowid, ca, CAST(uid AS INTEGER) FROM players WHERE {}", compiled.where_sql));
    bind_values(stmt, compiled.params);
    std::vector<vfm::Match> matches;
    while (stmt.step()) {
      const qv::sqlite::ValueType ca = stmt.column_type(1);
      if (ca != qv::sqlite::ValueType::Integer && ca != qv::sqlite::ValueType::Null)
        return std::nullopt;
      std::optional<int64_t> value;
      if (ca == qv::sqlite::ValueType::Integer) value = stmt.column_int(1);
      matches.push_back(vfm::Match{stmt.column_int(0), stmt.column_int(2), value, std::nullopt});
    }
    return by_default_order(std::move(matches), query);
  });
}

}  // namespace

bool wants_kept_scores(const PlayerQuery& query) {
  return query.filters.interest || interest_sort(query.sort);
}

bool wants_kept_table(const PlayerQuery& query) {
  // Without a target or the approach filter the kept table answers nothing
  // the matches' own keys do not.
  return wants_kept_scores(query) ||
         (default_sort(query.sort) && (query.filters.approach || query.filters.target_club_uid));
}

std::optional<KeptForSearch::InMemory> in_memory_filters(
    const PlayerFilters& filters, const Compiled& compiled,
    const std::optional<ApproachRule>& approach,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile) {
  if (filters.approach.has_value() != approach.has_value()) return std::nullopt;
  PlayerFilters alone;
  alone.approach = filters.approach;
  alone.gender = filters.gender;
  alone.target_club_uid = filters.target_club_uid;
  alone.exclude_target_players = filters.exclude_target_players;
  alone.include_target_loaned_out = filters.include_target_loaned_out;
  alone.interest = filters.interest;
  if (!compiles_to(compile, alone, compiled)) return std::nullopt;
  KeptForSearch::InMemory out;
  if (filters.gender != Gender::All) out.gender = std::string(name_of(filters.gender));
  if (filters.exclude_target_players && filters.target_club_uid)
    out.left_out_club = *filters.target_club_uid;
  out.keep_loaned_out = filters.include_target_loaned_out;
  out.interest = filters.interest;
  out.approach = approach;
  return out;
}

Result<std::optional<PageIds>> kept_page(qv::sqlite::Connection& db, const PlayerQuery& query,
                                         const Sort& sort, const Compiled& compiled,
                                         const KeptForSearch& kept) {
  if (kept.role) return role_page(db, sort, *kept.role, query.limit, query.offset);
  if (kept.attributes && kept_attribute_sort(sort))
    return attribute_sort_page(db, sort, compiled, *kept.attributes, query.limit, query.offset);
  if (sort.field == SortField::roleScore && query.filters.value_for_money && kept.vfm_matches &&
      !query.filters.xi_fit)
    return std::optional<PageIds>(by_vfm_score(*kept.vfm_matches, sort, query));
  const bool by_interest = interest_sort(sort) && kept.scores;
  const bool in_memory = kept.in_memory && kept.table && (!kept.in_memory->interest || kept.scores);

  if (!by_interest) {
    if (!default_sort(sort)) return std::optional<PageIds>();
    if (in_memory) {
      // The default order is the table's own: the page is read on the way.
      const interest::KeptInputs& table = **kept.table;
      const InMemoryTest test(*kept.in_memory, table, kept.scores.get());
      const uint32_t n = static_cast<uint32_t>(table.players.size());
      PageIds page;
      for (uint32_t at = 0; at < n; ++at) {
        if (!test.passes(at)) continue;
        if (page.total >= query.offset && page.rowids.size() < query.limit)
          page.rowids.push_back(table.players[at].rowid);
        ++page.total;
      }
      return std::optional<PageIds>(std::move(page));
    }
    if (kept.vfm_matches) return std::optional<PageIds>(by_default_order(*kept.vfm_matches, query));
    if (std::optional<PageIds> page =
            ca_change_default_page(db, kept.ca_change_in_memory, query.limit, query.offset))
      return page;
    if (costly_to_test(query.filters)) return scanned_by_default_order(db, compiled, query);
    return std::optional<PageIds>();
  }

  const interest::KeptInputs& table = *kept.scores->table;
  const bool ascending = sort.direction == Direction::asc;
  const std::vector<int32_t>& scores =
      sort.field == SortField::transferInterest ? kept.scores->transfer : kept.scores->loan;
  if (in_memory) {
    const InMemoryTest test(*kept.in_memory, table, kept.scores.get());
    const uint32_t n = static_cast<uint32_t>(table.players.size());
    std::vector<uint64_t> keys;
    for (uint32_t at = 0; at < n; ++at)
      if (test.passes(at)) keys.push_back(interest_key(scores[at], ascending, at));
    return std::optional<PageIds>(page_of_keys(keys, query, table));
  }
  return capture([&]() -> std::optional<PageIds> {
    std::vector<uint64_t> keys;
    qv::sqlite::Statement stmt =
        db.prepare(fmt::format("SELECT rowid FROM players WHERE {}", compiled.where_sql));
    bind_values(stmt, compiled.params);
    while (stmt.step()) {
      const uint32_t at = table.position(stmt.column_int(0));
      // A row the table does not hold: the file is not the one it was read
      // from, so the usual plan answers.
      if (at == interest::KeptInputs::NO_POSITION) return std::nullopt;
      keys.push_back(interest_key(scores[at], ascending, at));
    }
    return page_of_keys(keys, query, table);
  });
}

}  // namespace qv::host::query
