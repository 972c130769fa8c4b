/*
 * Turns a slot search into a PlayerQuery, runs it through query_players and moves the rows it gets
 * into squad::FoundPlayer values. The page search does the filtering and sorting, so the list
 * keeps the page's order. An error from it is returned unchanged, and a page without rows gives an
 * empty list.
 */
#include "host/query/needs_search.hpp"

#include "host/query/player_search.hpp"
#include "host/userdata/user_sets.hpp"

namespace qv::host::query {

Result<std::vector<squad::FoundPlayer>> needs_search(qv::sqlite::Connection& db,
                                                     const squad::SlotSearch& search,
                                                     const std::optional<std::string>& game_date,
                                                     const interest::Target& target) {
  PlayerQuery query;
  PlayerFilters& f = query.filters;
  f.fee_max = search.fee_max;
  f.role = RoleFilter{search.role_id, search.min_score};
  f.positions = {search.position};
  f.position_min_rating = static_cast<uint32_t>(squad::NEED_POSITION_RATING);
  f.target_club_uid = search.club_uid;
  f.ca_min = search.ca_min;
  f.gender = search.female ? Gender::Female : Gender::Male;
  // Without an interest in the search the filter stays unset. Possible maps to possible, and every
  // other value maps to likely.
  if (search.interest)
    f.interest = InterestFilter{InterestMode::transfer,
                                *search.interest == squad::SlotSearch::Interest::possible
                                    ? InterestLevel::possible
                                    : InterestLevel::likely};
  query.sort.field = SortField::roleScore;
  query.sort.direction = Direction::desc;
  query.offset = 0;
  query.limit = squad::NEED_ROWS;

  Result<PlayerPage> page =
      query_players(db, query, game_date, target.clone(), userdata::UserSets::empty());
  if (!page) return std::move(page).error();
  std::vector<squad::FoundPlayer> out;
  out.reserve(page->rows.size());
  // The strings are moved out of the page, so its rows must not be read after this loop.
  for (PlayerRow& row : page->rows)
    out.push_back(squad::FoundPlayer{std::move(row.uid), std::move(row.name), row.age, row.ca,
                                     row.pa, row.role_score, std::move(row.club_name), row.fee,
                                     row.release_fee, row.wage, std::move(row.transfer_interest)});
  return out;
}

}  // namespace qv::host::query
