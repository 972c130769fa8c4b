// Layout choice. The package knows one build family; every build, known or
// not, reads with its layouts.
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

// Pairs a layout with the default name. The finders leave their parameters unnamed because build,
// schema and source have no effect on the choice.
template <class L>
static LayoutChoice<L> family(L layout) {
  return LayoutChoice<L>{std::move(layout), std::string(DEFAULT_LAYOUT_NAME)};
}

LayoutChoice<SummaryLayout> find_summary_layout(std::string_view) {
  return family(SummaryLayout{});
}
LayoutChoice<ContractLayout> find_contract_layout(std::string_view, const SectionSchema*,
                                                  std::string_view) {
  return family(ContractLayout{});
}
LayoutChoice<PlayerLayout> find_player_layout(const SectionSchema*, std::string_view) {
  return family(PlayerLayout{});
}
LayoutChoice<TacticsLayout> find_tactics_layout(const SectionSchema*, std::string_view) {
  return family(TacticsLayout{});
}
// The club table layout is read from the package's slot on each call, not built fresh here, so
// this finder and other users of that slot share one definition.
LayoutChoice<ClubLayouts> find_club_layouts(const SectionSchema*, std::string_view) {
  return family(ClubLayouts{pkg().club_table->CLUB_TABLE});
}
LayoutChoice<StadiumLayout> find_stadium_layout(const SectionSchema*, std::string_view) {
  return family(StadiumLayout{});
}
// Finance layouts are returned bare, without the LayoutChoice wrapper and its name.
FinanceLayouts find_finance_layouts(const SectionSchema*, std::string_view) {
  return FinanceLayouts{};
}

}  // namespace gamesave::detail
