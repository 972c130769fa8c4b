/*
 * Turns the lists found by a decoder into rows of text. read_lists checks the layout number, maps
 * person indexes to uids, runs the decoder while the section is held and keeps the player lists.
 * Any exception on that path drops the rows gathered so far and becomes the warning.
 */
#include "importer/readers/fm_shortlists.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_map>
#include <utility>

#include "common/date.hpp"
#include "common/error.hpp"
#include "common/utf8.hpp"
#include "importer/readers/packed.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer {
namespace {

// The dates ISO text can show: 0001-01-01 to 9999-12-31.
constexpr int MAX_YEAR = 9999;
const int64_t FIRST_DAY = Date{1, 1, 1}.days_since_epoch();
const int64_t LAST_DAY = Date{MAX_YEAR, 12, 31}.days_since_epoch();

Shortlists read_lists(gamesave::Save& save, const shortlist_decode::Module& decoder) {
  gamesave::SaveContext& context = save.context();
  // Held for the walk instead of copied; the decoder reads the view only
  // while it runs.
  const gamesave::SectionHold hold = context.section("scout_man");
  const gamesave::ByteView data = hold.bytes();
  if (struct_u16(data, SCOUT_MAN_LAYOUT_OFFSET) != SCOUT_MAN_LAYOUT)
    return {{}, std::string(SHORTLIST_LAYOUT_SKIPPED)};

  const gamesave::PlayerRecords& records = context.player_records();
  // The two arrays are paired by position, so entries without a partner are left out.
  const size_t count = std::min(records.pindexes.size(), records.uids.size());
  std::unordered_map<int64_t, int64_t> uid_of;
  uid_of.reserve(count);
  // When an index occurs twice, the later uid wins.
  for (size_t i = 0; i < count; ++i) uid_of[records.pindexes[i]] = records.uids[i];

  if (!decoder.walk_all) throw gamesave::AttributeError("shortlist_decode has no walk_all");
  const shortlist_decode::Walk walk = decoder.walk_all(data);
  Shortlists out;
  for (const shortlist_decode::List& list : walk.lists) {
    if (list.type != PLAYER_SHORTLIST_TYPE || !list.entries) continue;
    const std::string name = utf8::decode_lossy(list.name);
    for (const shortlist_decode::Entry& entry : *list.entries) {
      // Skips the one value for which pid - 1 below would overflow.
      if (entry.pid == std::numeric_limits<int64_t>::min()) continue;
      // An entry's pid is one above the person index: pid 1 is index 0.
      auto player = uid_of.find(entry.pid - 1);
      if (player == uid_of.end()) continue;
      out.rows.push_back(ShortlistRow{name, ident(player->second), shortlist_day(entry.added),
                                      shortlist_day(entry.other)});
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> shortlist_day(const shortlist_decode::DateTriple& date) {
  if (date.year <= 1900) return std::nullopt;
  if (date.year > MAX_YEAR)
    throw ValueError("year " + std::to_string(date.year) + " is out of range");
  const int64_t first = Date{static_cast<int>(date.year), 1, 1}.days_since_epoch();
  // Bounds first, so the sum cannot overflow.
  if (date.day_of_year > LAST_DAY - first + 1 || date.day_of_year < FIRST_DAY - first + 1)
    throw ValueError("date value out of range");
  return Date::from_days_since_epoch(first + date.day_of_year - 1).iso();
}

Shortlists fm_shortlists(gamesave::Save& save) {
  // Outside the try of the other overload, so a load failure reaches the caller.
  const auto& decoder = load_module<shortlist_decode::Module>(shortlist_decode::MODULE_NAME);
  return fm_shortlists(save, decoder);
}

Shortlists fm_shortlists(gamesave::Save& save, const shortlist_decode::Module& decoder) {
  try {
    return read_lists(save, decoder);
  } catch (const std::exception& error) {
    return {{}, std::string(SHORTLIST_UNAVAILABLE) + error.what()};
  } catch (...) {
    return {{}, std::string(SHORTLIST_UNAVAILABLE) + "unknown error"};
  }
}

}  // namespace qv::importer
