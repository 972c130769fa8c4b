#include "importer/readers/season_stats.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "common/record.hpp"

namespace qv::importer {

namespace {

using gamesave::SeasonStatsRow;

constexpr int NOT_A_FIGURE = -1;

// Packed record: uid, apps, starts, minutes, rated (8 bytes each), a rating
// flag byte and the rating, the masks of present and of real figures, then
// each present figure in STAT_FIELDS order; words are in this machine's
// order, since both ends are one worker run on one machine.
static_assert(STAT_FIELDS.size() <= 64, "figure masks are 64 bits");
constexpr size_t FIXED_BYTES = 5 * 8 + 1 + 8 + 2 * 8;

template <class T>
void put_word(std::string& out, T value) {
  static_assert(sizeof(T) == 8);
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  out.append(bytes, 8);
}

void check_masks(uint64_t present, uint64_t real) {
  if ((present >> STAT_FIELDS.size()) != 0 || (real & ~present) != 0)
    throw ValueError("packed season statistics are damaged: figure masks");
}

struct PackedReader {
  std::string_view bytes;
  size_t at = 0;

  bool done() const { return at == bytes.size(); }
  void need(size_t n) const {
    if (n > bytes.size() - at) throw ValueError("packed season statistics are damaged: cut short");
  }
  void skip(size_t n) {
    need(n);
    at += n;
  }
  uint8_t byte() {
    need(1);
    return static_cast<uint8_t>(bytes[at++]);
  }
  template <class T>
  T word() {
    static_assert(sizeof(T) == 8);
    need(8);
    T value;
    std::memcpy(&value, bytes.data() + at, 8);
    at += 8;
    return value;
  }
};

// STAT_FIELDS position of each field of the row type, by declaration order.
const std::vector<int>& figure_slots() {
  static const std::vector<int> slots = [] {
    std::vector<int> out;
    for_each_field(SeasonStatsRow{}, [&](std::string_view name, const auto&) {
      const auto i = stat_index(name);
      out.push_back(i ? static_cast<int>(*i) : NOT_A_FIGURE);
    });
    return out;
  }();
  return slots;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The row's figure values as (STAT_FIELDS position, value), skipping nulls.
template <class F>
void for_each_figure(const SeasonStatsRow& row, F&& f) {
  const std::vector<int>& slots = figure_slots();
  size_t ordinal = 0;
  for_each_field(row, [&](std::string_view, const auto& value) {
    const int slot = slots[ordinal++];
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (is_optional<T>::value) {
      using V = typename T::value_type;
      if constexpr (std::is_floating_point_v<V>) {
        if (slot != NOT_A_FIGURE && value) f(static_cast<size_t>(slot), Figure(double{*value}));
      } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (slot != NOT_A_FIGURE && value) f(static_cast<size_t>(slot), Figure(int64_t{*value}));
      }
    }
  });
}

int64_t checked_add(int64_t a, int64_t b, std::string_view what, int64_t uid) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum))
    throw OverflowError("season " + std::string(what) + " of player " + std::to_string(uid) +
                        " is out of range");
  return sum;
}

double as_real(const Figure& f) {
  return std::holds_alternative<double>(f) ? std::get<double>(f)
                                           : static_cast<double>(std::get<int64_t>(f));
}

Figure add_figure(const Figure& a, const Figure& b, std::string_view name, int64_t uid) {
  if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b))
    return checked_add(std::get<int64_t>(a), std::get<int64_t>(b), name, uid);
  return as_real(a) + as_real(b);
}

// A missing count, or one that is zero, is the integer 0.
Figure count_or_zero(const std::optional<Figure>& f) {
  if (!f || as_real(*f) == 0.0) return int64_t{0};
  return *f;
}

}  // namespace

std::optional<size_t> stat_index(std::string_view name) {
  auto it = std::find(STAT_FIELDS.begin(), STAT_FIELDS.end(), name);
  if (it == STAT_FIELDS.end()) return std::nullopt;
  return static_cast<size_t>(it - STAT_FIELDS.begin());
}

std::optional<Figure> SeasonRecord::figure(std::string_view name) const {
  const auto i = stat_index(name);
  if (!i) return std::nullopt;
  return figures.get(*i);
}

double round_decimals(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  char buf[400];  // the longest double in fixed notation with a few decimals
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return value;
  double out = value;
  std::from_chars(buf, res.ptr, out);
  return out;
}

SeasonStats season_stats(gamesave::Save& save) {
  return season_stats(save.player_season_stats());
}

SeasonStats season_stats(gamesave::Records<SeasonStatsRow> rows) {
  SeasonStats stats;
  std::vector<double> rating_sums;
  std::unordered_map<int64_t, size_t> at;
  SeasonStatsRow row;
  while (rows.next(row)) {
    if (row.kind.value != "overall") continue;
    const int64_t uid = row.player_uid;
    auto [it, added] = at.try_emplace(uid, stats.size());
    if (added) {
      stats.emplace_back(uid, SeasonRecord{});
      rating_sums.push_back(0.0);
    }
    SeasonRecord& r = stats[it->second].second;
    const int64_t starts = row.starts.value_or(0);
    const int64_t subs = row.substitute_appearances.value_or(0);
    r.apps = checked_add(r.apps, checked_add(starts, subs, "apps", uid), "apps", uid);
    r.starts = checked_add(r.starts, starts, "starts", uid);
    r.minutes = checked_add(r.minutes, row.minutes.value_or(0), "minutes", uid);
    if (row.average_rating && row.rated_appearances && *row.rated_appearances != 0) {
      rating_sums[it->second] += *row.average_rating * *row.rated_appearances;
      r.rated = checked_add(r.rated, *row.rated_appearances, "rated appearances", uid);
    }
    for_each_figure(row, [&](size_t slot, const Figure& value) {
      const Figure held = r.figures.get(slot).value_or(Figure(int64_t{0}));
      r.figures.set(slot, add_figure(held, value, STAT_FIELDS[slot], uid));
    });
  }
  for (size_t i = 0; i < stats.size(); ++i) {
    SeasonRecord& r = stats[i].second;
    if (r.rated != 0) r.rating = round_decimals(rating_sums[i] / static_cast<double>(r.rated), 2);
    for (std::string_view name : THREE_DECIMAL_FIGURES) {
      const size_t slot = *stat_index(name);
      const std::optional<Figure> held = r.figures.get(slot);
      if (held && std::holds_alternative<double>(*held))
        r.figures.set(slot, round_decimals(std::get<double>(*held), 3));
    }
  }
  return stats;
}

std::string pack_season_stats(const SeasonStats& stats) {
  std::string out;
  out.reserve(stats.size() * (FIXED_BYTES + 8 * 8));
  for (const auto& [uid, r] : stats) {
    const uint64_t present = r.figures.present(), real = r.figures.real();
    put_word(out, uid);
    put_word(out, r.apps);
    put_word(out, r.starts);
    put_word(out, r.minutes);
    put_word(out, r.rated);
    out += static_cast<char>(r.rating.has_value());
    put_word(out, r.rating.value_or(0.0));
    put_word(out, present);
    put_word(out, real);
    for (size_t i = 0; i < STAT_FIELDS.size(); ++i)
      if (const std::optional<Figure> f = r.figures.get(i))
        std::visit([&](auto v) { put_word(out, v); }, *f);
  }
  return out;
}

SeasonByPlayer::SeasonByPlayer(std::string packed) : packed_(std::move(packed)) {
  // Checks each record's layout without unpacking its figures.
  PackedReader in{packed_};
  while (!in.done()) {
    const size_t start = in.at;
    const auto uid = in.word<int64_t>();
    in.skip(4 * 8);
    if (in.byte() > 1) throw ValueError("packed season statistics are damaged: rating flag");
    in.skip(8);
    const auto present = in.word<uint64_t>();
    const auto real = in.word<uint64_t>();
    check_masks(present, real);
    in.skip(8 * static_cast<size_t>(std::popcount(present)));
    offsets_.insert_or_assign(uid, start);
  }
}

std::optional<SeasonRecord> SeasonByPlayer::find(std::string_view uid) const {
  int64_t key = 0;
  const char* end = uid.data() + uid.size();
  const auto [at, ec] = std::from_chars(uid.data(), end, key);
  if (ec != std::errc() || at != end || uid.empty()) return std::nullopt;
  const auto found = offsets_.find(key);
  if (found == offsets_.end()) return std::nullopt;

  PackedReader in{packed_, found->second + 8};
  SeasonRecord r;
  r.apps = in.word<int64_t>();
  r.starts = in.word<int64_t>();
  r.minutes = in.word<int64_t>();
  r.rated = in.word<int64_t>();
  const bool has_rating = in.byte() != 0;
  const auto rating = in.word<double>();
  if (has_rating) r.rating = rating;
  const auto present = in.word<uint64_t>();
  const auto real = in.word<uint64_t>();
  for (size_t i = 0; i < STAT_FIELDS.size(); ++i) {
    if (!(present >> i & 1)) continue;
    if (real >> i & 1)
      r.figures.set(i, in.word<double>());
    else
      r.figures.set(i, in.word<int64_t>());
  }
  return r;
}

SeasonTotals season_totals(const SeasonRecord& r) {
  static const size_t goals = *stat_index("goals");
  static const size_t assists = *stat_index("assists");
  SeasonTotals t;
  t.apps = r.apps;
  t.starts = r.starts;
  t.minutes = r.minutes;
  t.goals = count_or_zero(r.figures.get(goals));
  t.assists = count_or_zero(r.figures.get(assists));
  t.rating = r.rating;
  return t;
}

}  // namespace qv::importer
