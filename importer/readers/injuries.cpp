/*
 * Walks the section's two counted arrays in turn, drops entries that name no known player, have no
 * readable return date or are already over, and keeps one injury per player uid. Misshapen entries
 * are tallied along the way and judged only after both arrays. current_injuries collects the
 * inputs from the open save and passes them to read_current_injuries.
 */
#include "importer/readers/injuries.hpp"

#include <algorithm>
#include <string>

#include "common/error.hpp"
#include "gamesave/scan.hpp"
#include "importer/readers/packed.hpp"

namespace qv::importer {

namespace {

constexpr size_t INJURY_HEADER_BYTES = 12;
constexpr uint8_t INJURY_KIND_PLAYER = 1;

}  // namespace

CurrentInjuries read_current_injuries(gamesave::ByteView section, const PersonMap& persons,
                                      std::optional<Date> game_date) {
  CurrentInjuries out;
  size_t pos = INJURY_HEADER_BYTES;
  uint64_t total = 0;
  uint64_t unfit = 0;
  for (int array = 0; array < 2; ++array) {
    const uint64_t count = struct_u32(section, pos);
    // A count that cannot be read has thrown by now, so pos stays within the section and the
    // subtraction below cannot wrap.
    pos += 4;
    // The count is checked against what remains before any entry is read.
    if (count > (section.size() - pos) / INJURY_STRIDE) {
      throw ValueError("injury array runs past the section");
    }
    total += count;
    for (uint64_t i = 0; i < count; ++i) {
      const size_t e = pos + i * INJURY_STRIDE;
      if (section[e] != INJURY_KIND_PLAYER || section[e + 13] > INJURY_MAX_INDEX) {
        ++unfit;
        continue;
      }
      const uint32_t milestone = gamesave::read_u32(section, e + 1);
      const uint32_t back = gamesave::read_u32(section, e + 5);
      const std::optional<int64_t> uid = persons.player(gamesave::read_u32(section, e + 9));
      if (!uid) continue;
      const std::optional<Date> until = fm_date(back);
      if (!until) continue;
      // Checked only here, so a save without a game date still reads when no entry gets this far.
      if (!game_date) {
        throw ValueError("the save has no game date to compare injury return dates with");
      }
      if (*until <= *game_date) continue;
      const CurrentInjury injury{fm_date(milestone), *until};
      auto [it, added] = out.try_emplace(*uid, injury);
      // The later return date wins; on a tie the injury met first stays.
      if (!added && it->second.until < injury.until) it->second = injury;
    }
    pos += count * INJURY_STRIDE;
  }
  // Ten unfit entries pass at any total; the one percent takes over at 1100, where 11 pass, while
  // 11 of 1099 fail.
  if (unfit > std::max(total / 100, INJURY_UNFIT_LIMIT)) {
    throw ValueError(std::to_string(unfit) + " of " + std::to_string(total) +
                     " injury entries do not fit the expected layout");
  }
  return out;
}

CurrentInjuries current_injuries(gamesave::Save& save) {
  gamesave::SaveContext& context = save.context();
  const PersonMap persons(context.player_records());
  const std::optional<Date> game_date = save.info().game_date;
  // The hold stays open until the read below returns or throws, since its bytes are read
  // throughout.
  const gamesave::SectionHold hold = context.section(INJURY_SECTION);
  return read_current_injuries(hold.bytes(), persons, game_date);
}

}  // namespace qv::importer
