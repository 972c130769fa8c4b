/*
 * Answers one page of a player search, with its total, by walking a table of players held in
 * memory in the default sort order. The caller's query must keep that order and filter by text or
 * by age or ca bounds. ranges_in_memory reduces the filters to the few tests the table can make,
 * and range_page applies them player by player. An empty optional from either means this path
 * cannot give the answer, which differs from a page with no matches.
 */
#include "host/query/range_pages.hpp"

#include <algorithm>

#include "host/query/player_search.hpp"

namespace qv::host::query {
namespace {

bool default_sort(const Sort& sort) {
  return sort.field == SortField::ca && sort.direction == Direction::desc && !sort.stars;
}

bool has_text(const PlayerFilters& f) {
  return f.text && !f.text->empty();
}

bool has_bound(const PlayerFilters& f) {
  return f.age_min || f.age_max || f.ca_min || f.ca_max;
}

// What SQLite gives for "column >= min AND column <= max" on an integer
// column, NULL (absent) failing every bound.
bool within(bool present, int32_t value, const std::optional<uint32_t>& min,
            const std::optional<uint32_t>& max) {
  if (!min && !max) return true;
  // An absent value passes only when no bound is set, so this check must follow the one above.
  if (!present) return false;
  // Both sides are widened because comparing int32_t with uint32_t directly would turn -1 into
  // 4294967295, which would pass a minimum of 20.
  if (min && int64_t{value} < int64_t{*min}) return false;
  if (max && int64_t{value} > int64_t{*max}) return false;
  return true;
}

// The default-order positions of the name's players, ascending; none when
// one is not in the table.
std::optional<std::vector<uint32_t>> name_positions(qv::sqlite::Connection& db,
                                                    const Compiled::NameMatches& name,
                                                    const interest::KeptInputs& table) {
  std::vector<uint32_t> positions;
  positions.reserve(name.rowids.size());
  const auto add = [&](int64_t rowid) {
    const uint32_t at = table.position(rowid);
    // One unknown player voids the whole list, since skipping it would make the total too low.
    if (at == interest::KeptInputs::NO_POSITION) return false;
    positions.push_back(at);
    return true;
  };
  for (const int64_t rowid : name.rowids)
    if (!add(rowid)) return std::nullopt;
  if (name.club_uids != "[]") {
    qv::sqlite::Statement clubs =
        db.prepare("SELECT rowid FROM players WHERE club_uid IN (SELECT value FROM json_each(?1))");
    clubs.bind(1, name.club_uids);
    while (clubs.step())
      if (!add(clubs.column_int(0))) return std::nullopt;
  }
  // Ascending positions give the page its order, and std::unique needs them sorted to drop a
  // player found both by name and by club.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

}  // namespace

bool wants_range_table(const PlayerQuery& query) {
  return default_sort(query.sort) && (has_text(query.filters) || has_bound(query.filters));
}

bool range_reads_table(const RangesInMemory& ranges) {
  // Each of a name's players costs SQL a read of its row, some microseconds:
  // past this many the table's one read pays.
  constexpr size_t MANY_NAMES = 20000;
  // Gender alone doesn't count here, nor do players matched through club_uids.
  return ranges.age_min || ranges.age_max || ranges.ca_min || ranges.ca_max ||
         (ranges.name && ranges.name->rowids.size() >= MANY_NAMES);
}

std::optional<RangesInMemory> ranges_in_memory(
    const PlayerFilters& filters, const Compiled& compiled,
    const std::function<Result<Compiled>(const PlayerFilters&)>& compile) {
  // Text needs its name matches, while without text at least one bound must be set.
  if (has_text(filters) ? !compiled.name_matches : !has_bound(filters)) return std::nullopt;
  PlayerFilters alone;
  alone.gender = filters.gender;
  alone.text = filters.text;
  alone.age_min = filters.age_min;
  alone.age_max = filters.age_max;
  alone.ca_min = filters.ca_min;
  alone.ca_max = filters.ca_max;
  // Recompiling just these filters and comparing with the full result shows whether some other
  // filter also shaped the query, which the table walk would ignore.
  if (!compiles_to(compile, alone, compiled)) return std::nullopt;
  RangesInMemory out;
  if (filters.gender != Gender::All) out.gender = std::string(name_of(filters.gender));
  out.name = compiled.name_matches;
  out.age_min = filters.age_min;
  out.age_max = filters.age_max;
  out.ca_min = filters.ca_min;
  out.ca_max = filters.ca_max;
  return out;
}

Result<std::optional<PageIds>> range_page(qv::sqlite::Connection& db, const RangesInMemory& ranges,
                                          const interest::KeptInputs& table, uint32_t limit,
                                          uint32_t offset) {
  return capture([&]() -> std::optional<PageIds> {
    int32_t gender = interest::NO_TEXT;
    if (ranges.gender) {
      // Finding the text's index once lets each player be tested by an integer comparison.
      const auto found = std::find(table.texts.begin(), table.texts.end(), *ranges.gender);
      if (found == table.texts.end()) return PageIds{};  // nobody holds it
      gender = static_cast<int32_t>(found - table.texts.begin());
    }
    PageIds page;
    const auto visit = [&](uint32_t at) {
      const interest::KeptPlayer& p = table.players[at];
      if (ranges.gender && p.gender != gender) return;
      if (!within(p.present & interest::AGE, p.age, ranges.age_min, ranges.age_max)) return;
      if (!within(p.present & interest::CA, p.ca, ranges.ca_min, ranges.ca_max)) return;
      // Here total counts the earlier matches: with offset 20 and limit 10, the 21st match sees 20
      // and is the first kept. Counting goes on after the page is full, so the walk can't stop
      // early.
      if (page.total >= offset && page.rowids.size() < limit) page.rowids.push_back(p.rowid);
      ++page.total;
    };
    if (ranges.name) {
      std::optional<std::vector<uint32_t>> positions = name_positions(db, *ranges.name, table);
      if (!positions) return std::nullopt;
      for (const uint32_t at : *positions) visit(at);
    } else {
      const auto n = static_cast<uint32_t>(table.players.size());
      for (uint32_t at = 0; at < n; ++at) visit(at);
    }
    return page;
  });
}

}  // namespace qv::host::query
