// The club table and stadium row corrections: variants of a layout, and the
// binder and stadium reader that retry a failed check with them.
#include <exception>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "gamesave/errors.hpp"
#include "importer/modules/reader_patches/corrections.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"

namespace qv::importer::reader_patches {

namespace {

std::optional<gamesave::ClubTableLayout> longer_finance_tail(
    const gamesave::ClubTableLayout& layout) {
  try {
    if (layout.full_finance.empty()) return std::nullopt;
    const gamesave::FinanceEntry& last = layout.full_finance.back();
    const std::optional<int64_t> lead = look_up(FINANCE_TAIL, last.lead_bytes);
    if (!lead || last.count_bytes != 0) return std::nullopt;
    gamesave::ClubTableLayout variant = layout;
    variant.full_finance.back().lead_bytes = *lead;
    return variant;
  } catch (const std::exception&) {
    // A failed copy ends the sequence after the layout itself.
    return std::nullopt;
  }
}

bool is_moved_offset(std::string_view name) {
  return name.ends_with("_offset") && name != "closing_marker_offset" &&
         name != "closing_uid_offset";
}

std::optional<gamesave::StadiumLayout> grown_stadium_rows(const gamesave::StadiumLayout& layout) {
  const std::optional<int64_t> grow = look_up(STADIUM_ROW_GROWTH, layout.row_bytes);
  if (!grow) return std::nullopt;
  gamesave::StadiumLayout variant = layout;
  bool fits = true;
  std::apply(
      [&](const auto&... field) {
        auto move = [&](const auto& f) {
          using Value = typename std::remove_cvref_t<decltype(f)>::Type;
          if (!is_moved_offset(f.name)) return;
          if constexpr (std::is_same_v<Value, int64_t>) {
            const int64_t value = layout.*(f.member);
            if (value < STADIUM_INSERT_AT) return;
            // An offset that cannot grow gives no variant.
            if (value > std::numeric_limits<int64_t>::max() - *grow)
              fits = false;
            else
              variant.*(f.member) = value + *grow;
          } else {
            fits = false;
          }
        };
        (move(field), ...);
      },
      gamesave::StadiumLayout::fields);
  if (!fits) return std::nullopt;
  variant.row_bytes = layout.row_bytes + *grow;
  return variant;
}

// Calls `call` with the unchanged layout, then with each further variant
// after a check error; every other error passes at once. When every try
// fails its check, the first try's error is raised again.
template <class Layout, class Call>
auto with_variants(LayoutVariants<Layout> variants, Call&& call) {
  std::exception_ptr first;
  auto it = variants.begin();
  try {
    return call(*it);
  } catch (const gamesave::ReaderCheckError&) {
    first = std::current_exception();
  }
  for (++it; it != variants.end(); ++it) {
    try {
      return call(*it);
    } catch (const gamesave::ReaderCheckError&) {
      // Dropped: the caller sees the unchanged layout's error.
    }
  }
  std::rethrow_exception(first);
}

}  // namespace

LayoutVariants<gamesave::ClubTableLayout> club_table_variants(
    const gamesave::ClubTableLayout& layout) {
  return LayoutVariants<gamesave::ClubTableLayout>(layout, &longer_finance_tail);
}

std::vector<gamesave::ClubTableLayout> club_table_variant_list(
    const gamesave::ClubTableLayout& layout) {
  std::vector<gamesave::ClubTableLayout> all;
  for (const gamesave::ClubTableLayout& l : club_table_variants(layout)) all.push_back(l);
  return all;
}

LayoutVariants<gamesave::StadiumLayout> stadium_layout_variants(
    const gamesave::StadiumLayout& layout) {
  return LayoutVariants<gamesave::StadiumLayout>(layout, &grown_stadium_rows);
}

ClubTableBinder make_bind_club_table(ClubTableBinder previous) {
  return [previous = std::move(previous)](
             gamesave::ByteView game_db, const std::vector<gamesave::ClubRecordSpan>& records,
             const gamesave::ClubLayouts& layouts, std::string_view file_name) {
    // The first try passes the caller's layouts themselves, not a copy.
    bool unchanged = true;
    return with_variants(club_table_variants(layouts.table),
                         [&](const gamesave::ClubTableLayout& table) {
                           if (std::exchange(unchanged, false))
                             return previous(game_db, records, layouts, file_name);
                           gamesave::ClubLayouts retry = layouts;
                           retry.table = table;
                           return previous(game_db, records, retry, file_name);
                         });
  };
}

StadiumIndexReader make_read_stadium_index(StadiumIndexReader previous) {
  return [previous = std::move(previous)](gamesave::ByteView game_db,
                                          const gamesave::StadiumLayout& layout,
                                          std::string_view file_name) {
    return with_variants(stadium_layout_variants(layout), [&](const gamesave::StadiumLayout& l) {
      return previous(game_db, l, file_name);
    });
  };
}

}  // namespace qv::importer::reader_patches
