// Corrections of the save-reader package, installed once per process before
// any save is opened, so that saves the package's own layouts do not fit
// still read. Each correction takes the place of one package function in its
// slot, keeps the function it replaced and calls it first; it steps in only
// where that function gives nothing, reports counts that disagree, or fails
// its layout check:
//
//   1. the summary clock: walks the summary's strings to the clock;
//   2. tactic blocks stored in headed groups: declares the groups' total;
//   3. the club table: retries with the longer finance tail (lead 67 -> 72);
//   4. stadium rows: retries with rows 3 bytes longer, the extra bytes at 62.
//
// The two layout corrections try the unchanged layout first and at most one
// variant, raise the first check error again when every try fails, and never
// retry other errors. A correction whose package module is missing is
// skipped without a message; a module that lacks the function to replace
// raises gamesave::AttributeError. Nothing here writes a message or warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "gamesave/package.hpp"

namespace qv::importer {

// The interface of reader_patches.so, which the worker loads by name.
struct ReaderPatchesModule {
  // Installs the corrections into the process-wide package; only the first
  // call of the process does anything.
  void (*apply)();
  // Every element of club_table_variants, in order, for callers that take
  // the layouts as a list (the club in-game data reader).
  std::vector<gamesave::ClubTableLayout> (*club_table_variants)(
      const gamesave::ClubTableLayout& layout);
};

namespace reader_patches {

inline constexpr std::string_view MODULE_NAME = "reader_patches";

// A fixed mapping of one integer to another.
struct IntMapping {
  int64_t key;
  int64_t value;
};
template <size_t N>
constexpr std::optional<int64_t> look_up(const std::array<IntMapping, N>& mapping, int64_t key) {
  for (const IntMapping& m : mapping)
    if (m.key == key) return m.value;
  return std::nullopt;
}

// The last finance entry's lead_bytes -> the lead of the longer tail.
inline constexpr std::array<IntMapping, 1> FINANCE_TAIL = {{{67, 72}}};
// A stadium row's row_bytes -> the bytes by which the longer row grows.
inline constexpr std::array<IntMapping, 1> STADIUM_ROW_GROWTH = {{{181, 3}}};
// Row offsets from this one on move by the growth; those below stay.
inline constexpr int64_t STADIUM_INSERT_AT = 62;

// The layouts to try for one layout, in order: the layout itself (the same
// object, not a copy), then at most one variant, made only when the consumer
// steps past the first. The sequence refers to the layout, which must
// outlive it; consuming it never fails.
template <class L>
class LayoutVariants {
 public:
  using MakeVariant = std::optional<L> (*)(const L& layout);

  LayoutVariants(const L& layout, MakeVariant make) : layout_(&layout), make_(make) {}

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = L;
    using difference_type = std::ptrdiff_t;
    using pointer = const L*;
    using reference = const L&;
    iterator() = default;
    iterator(LayoutVariants* seq, size_t at) : seq_(seq), at_(at) {}
    const L& operator*() const { return *seq_->element(at_); }
    const L* operator->() const { return seq_->element(at_); }
    iterator& operator++() {
      if (!seq_->element(++at_)) *this = iterator();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& o) const { return seq_ == o.seq_ && at_ == o.at_; }

   private:
    LayoutVariants* seq_ = nullptr;
    size_t at_ = 0;
  };

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(); }

 private:
  const L* element(size_t at) {
    if (at == 0) return layout_;
    if (at != 1) return nullptr;
    if (!made_) {
      made_ = true;
      variant_ = make_(*layout_);
    }
    return variant_ ? &*variant_ : nullptr;
  }

  const L* layout_;
  MakeVariant make_;
  bool made_ = false;
  std::optional<L> variant_;
};

// The club-table layouts to try: `layout`, then, when the last finance entry
// has a lead in FINANCE_TAIL and no count, a copy whose last entry has the
// mapped lead.
LayoutVariants<gamesave::ClubTableLayout> club_table_variants(
    const gamesave::ClubTableLayout& layout);
// The same layouts as a list (the module interface's club_table_variants).
std::vector<gamesave::ClubTableLayout> club_table_variant_list(
    const gamesave::ClubTableLayout& layout);

// The stadium layouts to try: `layout`, then, when its row_bytes is in
// STADIUM_ROW_GROWTH, a copy with the grown row_bytes and every "_offset"
// field of STADIUM_INSERT_AT or more moved by the growth, the two closing
// offsets excepted (they locate fields of the closing record, not the row).
LayoutVariants<gamesave::StadiumLayout> stadium_layout_variants(
    const gamesave::StadiumLayout& layout);

// The total block count of every group of a tactics section stored in two or
// more headed groups, with every block of the club's teams in the first
// group; nothing when the section does not have that shape. Raises
// gamesave::ReadPastEndError for a field outside the section, and what the
// package's block-start finder raises.
std::optional<int64_t> group_total(const gamesave::TacticsModule& tactics_reader,
                                   gamesave::ByteView section,
                                   const gamesave::TacticsLayout& layout,
                                   const gamesave::TacticCounts& counts,
                                   const std::vector<int64_t>& club_team_ids,
                                   std::string_view file_name);

// Whether the corrections were applied in this process: set by the first
// call, before anything else, and never cleared.
struct ApplyState {
  bool applied = false;
};
ApplyState& process_apply_state();

// Installs the four corrections into gamesave::pkg() once per process.
void apply();
// The same for `package`, with `state` as the once-only flag.
void apply_to(gamesave::Package& package, ApplyState& state);

// The installers of corrections 2 to 4; `apply_to` calls them in this order.
void apply_tactics_groups(gamesave::Package& package);
void apply_club_table_finance(gamesave::Package& package);
void apply_stadium_rows(gamesave::Package& package);

}  // namespace reader_patches
}  // namespace qv::importer
