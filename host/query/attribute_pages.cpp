#include "host/query/attribute_pages.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

#include "host/query/player_search.hpp"
#include "host/query/search_statements.hpp"

namespace qv::host::query {
namespace {

// The matching players' positions, ascending; none when a matching row is
// not in the table.
std::optional<std::vector<uint32_t>> matching_positions(qv::sqlite::Connection& db,
                                                        const Compiled& compiled,
                                                        const KeptAttributes& table) {
  const uint32_t n = static_cast<uint32_t>(table.players());
  std::vector<uint32_t> out;
  if (compiled.where_sql == "1" && compiled.params.empty()) {
    out.resize(n);
    for (uint32_t at = 0; at < n; ++at) out[at] = at;
    return out;
  }
  const bool gender_alone =
      (compiled.where_sql == "gender = ?" || compiled.where_sql == "+gender = ?") &&
      compiled.params.size() == 1 && std::holds_alternative<std::string>(compiled.params[0]);
  if (gender_alone && table.plain_genders) {
    // "gender = ?" holds for the rows whose text is the same bytes.
    const std::string& wanted = std::get<std::string>(compiled.params[0]);
    const auto found = std::find(table.gender_texts.begin(), table.gender_texts.end(), wanted);
    if (found == table.gender_texts.end()) return out;
    const uint8_t id = static_cast<uint8_t>(found - table.gender_texts.begin());
    out.reserve(n);
    for (uint32_t at = 0; at < n; ++at)
      if (table.genders[at] == id) out.push_back(at);
    return out;
  }
  qv::sqlite::Statement stmt =
      db.prepare(fmt::format("SELECT rowid FROM players WHERE {}", compiled.where_sql));
  bind_values(stmt, compiled.params);
  while (stmt.step()) {
    const uint32_t at = table.position(stmt.column_int(0));
    if (at == KeptAttributes::NO_POSITION) return std::nullopt;
    out.push_back(at);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The page of the keys, in their order: only the rows up to the page's end
// are put in order.
template <typename T, typename Before>
std::vector<T> page_in_order(std::vector<T>& items, uint32_t limit, uint32_t offset,
                             const Before& before) {
  const size_t from = std::min<size_t>(offset, items.size());
  const size_t to = std::min<size_t>(from + limit, items.size());
  std::nth_element(items.begin(), items.begin() + static_cast<ptrdiff_t>(from), items.end(),
                   before);
  std::partial_sort(items.begin() + static_cast<ptrdiff_t>(from),
                    items.begin() + static_cast<ptrdiff_t>(to), items.end(), before);
  return std::vector<T>(items.begin() + static_cast<ptrdiff_t>(from),
                        items.begin() + static_cast<ptrdiff_t>(to));
}

// Every value of the key a small integer or NULL: each match falls in the
// band of its value's rank in the direction (NULL last), and the matches
// come in position order, so counting the bands finds the page's, and one
// more pass puts their matches in order without a sort.
std::vector<int64_t> by_small_values(const KeptAttributes& table, size_t key, bool ascending,
                                     const std::vector<uint32_t>& positions, uint32_t limit,
                                     uint32_t offset) {
  constexpr size_t BANDS = 257;
  const int8_t* column = table.values.data() + key * table.players();
  const auto band = [&](uint32_t at) -> size_t {
    const int8_t v = column[at];
    if (v == KeptAttributes::NULL_VALUE) return BANDS - 1;
    return static_cast<size_t>(ascending ? int{v} + 128 : 127 - int{v});
  };
  std::array<size_t, BANDS> count{};
  for (const uint32_t at : positions) ++count[band(at)];
  const size_t from = std::min<size_t>(offset, positions.size());
  const size_t to = std::min<size_t>(from + limit, positions.size());
  std::vector<int64_t> rowids;
  if (from == to) return rowids;
  // The bands that hold the page, and where each begins in the order.
  std::array<size_t, BANDS> start{};
  size_t before = 0, first = BANDS, last = 0;
  for (size_t b = 0; b < BANDS; ++b) {
    start[b] = before;
    if (count[b] && before < to && before + count[b] > from) {
      first = std::min(first, b);
      last = b;
    }
    before += count[b];
  }
  const size_t base = start[first];
  std::vector<uint32_t> held(start[last] + count[last] - base);
  std::array<size_t, BANDS> next{};
  for (size_t b = first; b <= last; ++b) next[b] = start[b] - base;
  for (const uint32_t at : positions) {
    const size_t b = band(at);
    if (b >= first && b <= last) held[next[b]++] = at;
  }
  rowids.reserve(to - from);
  for (size_t i = from; i < to; ++i) rowids.push_back(table.rowids[held[i - base]]);
  return rowids;
}

// Some value of the key is not a small integer: SQLite's comparison of the
// values themselves.
std::vector<int64_t> by_values(const KeptAttributes& table, size_t key, bool ascending,
                               std::vector<uint32_t> positions, uint32_t limit, uint32_t offset) {
  const auto before = [&](uint32_t a, uint32_t b) {
    const KeptValue va = table.value(key, a), vb = table.value(key, b);
    const bool a_null = va.type == qv::sqlite::ValueType::Null;
    const bool b_null = vb.type == qv::sqlite::ValueType::Null;
    if (a_null != b_null) return b_null;
    const int c = compare_values(va, vb);
    if (c != 0) return ascending ? c < 0 : c > 0;
    return a < b;
  };
  const std::vector<uint32_t> page = page_in_order(positions, limit, offset, before);
  std::vector<int64_t> rowids;
  rowids.reserve(page.size());
  for (const uint32_t at : page) rowids.push_back(table.rowids[at]);
  return rowids;
}

}  // namespace

bool kept_attribute_sort(const Sort& sort) {
  return sort.field == SortField::attribute && sort.attribute && attribute_index(*sort.attribute);
}

Result<std::optional<PageIds>> attribute_sort_page(qv::sqlite::Connection& db, const Sort& sort,
                                                   const Compiled& compiled,
                                                   const KeptAttributes& table, uint32_t limit,
                                                   uint32_t offset) {
  if (!kept_attribute_sort(sort)) return std::optional<PageIds>();
  const size_t key = *attribute_index(*sort.attribute);
  return capture([&]() -> std::optional<PageIds> {
    std::optional<std::vector<uint32_t>> positions = matching_positions(db, compiled, table);
    if (!positions) return std::nullopt;
    const bool ascending = sort.direction == Direction::asc;
    PageIds page;
    page.total = static_cast<int64_t>(positions->size());
    page.rowids = table.has_others[key]
                      ? by_values(table, key, ascending, std::move(*positions), limit, offset)
                      : by_small_values(table, key, ascending, *positions, limit, offset);
    return page;
  });
}

}  // namespace qv::host::query
