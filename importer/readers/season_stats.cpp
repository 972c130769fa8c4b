#include "importer/readers/season_stats.hpp"

#include <algorithm>
#include <array>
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

// Packed record: uid, apps, starts, minutes and rated as variable-length
// integers, a flags byte (bit 0: a rating follows) and the rating, the masks
// of present and of real figures, then each present figure in STAT_FIELDS
// order, a count as a variable-length integer and a real as its 8 bytes in
// this machine's order (both ends are one worker run on one machine). Most
// counts of a season fit a byte: a season of 300,000 players packs to about
// a third of its size in whole words, which is what crosses from the
// background child and what the pass holds.
static_assert(STAT_FIELDS.size() <= 64, "figure masks are 64 bits");
constexpr uint8_t HAS_RATING = 1;

// Little-endian base-128 digits, the low seven bits first; a set high bit
// means another digit follows.
void put_unsigned(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(static_cast<uint8_t>(value) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Signed values go zigzag first, so small negative ones stay short.
void put_signed(std::string& out, int64_t value) {
  put_unsigned(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void put_real(std::string& out, double value) {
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
  uint8_t byte() {
    need(1);
    return static_cast<uint8_t>(bytes[at++]);
  }
  uint64_t unsigned_number() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t digit = byte();
      // The tenth digit holds the 64th bit alone.
      if (shift == 63 && digit > 1)
        throw ValueError("packed season statistics are damaged: a number is too long");
      value |= static_cast<uint64_t>(digit & 0x7f) << shift;
      if ((digit & 0x80) == 0) return value;
    }
  }
  int64_t signed_number() {
    const uint64_t zigzag = unsigned_number();
    return static_cast<int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
  }
  double real() {
    need(8);
    double value;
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

// The row's figure values as (STAT_FIELDS position, value), skipping nulls;
// a value is an int64_t or a double, as the field holds it.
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
        if (slot != NOT_A_FIGURE && value) f(static_cast<size_t>(slot), double{*value});
      } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        if (slot != NOT_A_FIGURE && value) f(static_cast<size_t>(slot), int64_t{*value});
      }
    }
  });
}

[[noreturn]] void out_of_range(std::string_view what, int64_t uid) {
  throw OverflowError("season " + std::string(what) + " of player " + std::to_string(uid) +
                      " is out of range");
}

int64_t checked_add(int64_t a, int64_t b, std::string_view what, int64_t uid) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) out_of_range(what, uid);
  return sum;
}

double as_real(const Figure& f) {
  return std::holds_alternative<double>(f) ? std::get<double>(f)
                                           : static_cast<double>(std::get<int64_t>(f));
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
  // At most one record a row: reserved once, the records are never moved to
  // fresh memory as they grow. The count is the save's word, so a damaged
  // one reserves no more than a large save's worth (reserved, not touched).
  constexpr size_t MOST_RESERVED = size_t{1} << 20;
  const size_t rows_left = std::min(rows.remaining(), MOST_RESERVED);
  stats.reserve(rows_left);
  rating_sums.reserve(rows_left);
  at.reserve(rows_left);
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
    for_each_figure(row, [&](size_t slot, auto value) {
      if constexpr (std::is_same_v<decltype(value), double>)
        r.figures.add(slot, value);
      else if (!r.figures.add(slot, value))
        out_of_range(STAT_FIELDS[slot], uid);
    });
  }
  static const std::array<size_t, THREE_DECIMAL_FIGURES.size()> three_decimal_slots = [] {
    std::array<size_t, THREE_DECIMAL_FIGURES.size()> slots{};
    for (size_t k = 0; k < slots.size(); ++k) slots[k] = *stat_index(THREE_DECIMAL_FIGURES[k]);
    return slots;
  }();
  for (size_t i = 0; i < stats.size(); ++i) {
    SeasonRecord& r = stats[i].second;
    if (r.rated != 0) r.rating = round_decimals(rating_sums[i] / static_cast<double>(r.rated), 2);
    for (const size_t slot : three_decimal_slots) {
      const std::optional<Figure> held = r.figures.get(slot);
      if (held && std::holds_alternative<double>(*held))
        r.figures.set(slot, round_decimals(std::get<double>(*held), 3));
    }
  }
  return stats;
}

std::string pack_season_stats(const SeasonStats& stats) {
  std::string out;
  out.reserve(stats.size() * 96);
  for (const auto& [uid, r] : stats) {
    const uint64_t present = r.figures.present(), real = r.figures.real();
    put_signed(out, uid);
    for (int64_t count : {r.apps, r.starts, r.minutes, r.rated}) put_signed(out, count);
    out += static_cast<char>(r.rating ? HAS_RATING : 0);
    if (r.rating) put_real(out, *r.rating);
    put_unsigned(out, present);
    put_unsigned(out, real);
    for (size_t i = 0; i < STAT_FIELDS.size(); ++i) {
      const std::optional<Figure> f = r.figures.get(i);
      if (!f) continue;
      if (const auto* d = std::get_if<double>(&*f))
        put_real(out, *d);
      else
        put_signed(out, std::get<int64_t>(*f));
    }
  }
  return out;
}

namespace {

// The record at `in`, which ends past it; its uid is the caller's.
SeasonRecord read_record(PackedReader& in) {
  SeasonRecord r;
  r.apps = in.signed_number();
  r.starts = in.signed_number();
  r.minutes = in.signed_number();
  r.rated = in.signed_number();
  const uint8_t flags = in.byte();
  if ((flags & ~HAS_RATING) != 0)
    throw ValueError("packed season statistics are damaged: rating flag");
  if (flags & HAS_RATING) r.rating = in.real();
  const uint64_t present = in.unsigned_number();
  const uint64_t real = in.unsigned_number();
  check_masks(present, real);
  for (size_t i = 0; i < STAT_FIELDS.size(); ++i) {
    if (!(present >> i & 1)) continue;
    if (real >> i & 1)
      r.figures.set(i, in.real());
    else
      r.figures.set(i, in.signed_number());
  }
  return r;
}

}  // namespace

SeasonByPlayer::SeasonByPlayer(std::string packed) : packed_(std::move(packed)) {
  // Reads every record once, so damage shows here rather than at a lookup.
  PackedReader in{packed_};
  while (!in.done()) {
    const int64_t uid = in.signed_number();
    const size_t start = in.at;
    read_record(in);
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
  PackedReader in{packed_, found->second};
  return read_record(in);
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
