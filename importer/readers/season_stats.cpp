#include "importer/readers/season_stats.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "common/record.hpp"

namespace qv::importer {

namespace {

using gamesave::SeasonStatsRow;

constexpr int NOT_A_FIGURE = -1;

// The keys of a season record ahead of its figures, as to_value writes them.
constexpr std::array<std::string_view, 4> RECORD_COUNTS = {"apps", "starts", "minutes", "rated"};
constexpr std::string_view RATING = "rating";

std::optional<size_t> stat_index(std::string_view name) {
  auto it = std::find(STAT_FIELDS.begin(), STAT_FIELDS.end(), name);
  if (it == STAT_FIELDS.end()) return std::nullopt;
  return static_cast<size_t>(it - STAT_FIELDS.begin());
}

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

json::Value figure_value(const Figure& f) {
  return std::visit([](auto v) { return json::Value(v); }, f);
}

// A missing count, or one that is zero, is the integer 0.
Figure count_or_zero(const std::optional<Figure>& f) {
  if (!f || as_real(*f) == 0.0) return int64_t{0};
  return *f;
}

int64_t value_int(const json::Map& m, std::string_view key) {
  const json::Value* v = m.find(key);
  if (!v) throw ValueError("season record lacks " + std::string(key));
  return v->as_int();
}

}  // namespace

std::optional<Figure> SeasonRecord::figure(std::string_view name) const {
  const auto i = stat_index(name);
  if (!i) return std::nullopt;
  return figures[*i];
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
      auto& held = r.figures[slot];
      held = add_figure(held.value_or(Figure(int64_t{0})), value, STAT_FIELDS[slot], uid);
    });
  }
  for (size_t i = 0; i < stats.size(); ++i) {
    SeasonRecord& r = stats[i].second;
    if (r.rated != 0) r.rating = round_decimals(rating_sums[i] / static_cast<double>(r.rated), 2);
    for (std::string_view name : THREE_DECIMAL_FIGURES) {
      auto& held = r.figures[*stat_index(name)];
      if (held && std::holds_alternative<double>(*held))
        held = round_decimals(std::get<double>(*held), 3);
    }
  }
  return stats;
}

json::Value to_value(const SeasonStats& stats) {
  json::Map out;
  out.reserve(stats.size());
  for (const auto& [uid, r] : stats) {
    const auto present = static_cast<size_t>(std::count_if(
        r.figures.begin(), r.figures.end(), [](const auto& f) { return f.has_value(); }));
    json::Map m;
    m.reserve(RECORD_COUNTS.size() + 1 + present);
    m.push_back(json::Value(RECORD_COUNTS[0]), json::Value(r.apps));
    m.push_back(json::Value(RECORD_COUNTS[1]), json::Value(r.starts));
    m.push_back(json::Value(RECORD_COUNTS[2]), json::Value(r.minutes));
    m.push_back(json::Value(RECORD_COUNTS[3]), json::Value(r.rated));
    m.push_back(json::Value(RATING), json::Value(r.rating));
    for (size_t i = 0; i < STAT_FIELDS.size(); ++i)
      if (r.figures[i]) m.push_back(json::Value(STAT_FIELDS[i]), figure_value(*r.figures[i]));
    out.push_back(json::Value(uid), json::Value(std::move(m)));
  }
  return out;
}

SeasonStats season_stats_from_value(const json::Value& value) {
  SeasonStats stats;
  const json::Map& all = value.as_map();
  stats.reserve(all.size());
  for (const auto& [key, record] : all.entries()) {
    const json::Map& m = record.as_map();
    SeasonRecord r;
    r.apps = value_int(m, RECORD_COUNTS[0]);
    r.starts = value_int(m, RECORD_COUNTS[1]);
    r.minutes = value_int(m, RECORD_COUNTS[2]);
    r.rated = value_int(m, RECORD_COUNTS[3]);
    // to_value writes the figures in STAT_FIELDS order, so the next name is
    // nearly always the one after the last; any other order still reads.
    size_t next_slot = 0;
    for (const auto& [name_value, v] : m.entries()) {
      const std::string& name = name_value.as_text();
      std::optional<size_t> slot;
      if (next_slot < STAT_FIELDS.size() && STAT_FIELDS[next_slot] == name) {
        slot = next_slot;
      } else {
        if (std::find(RECORD_COUNTS.begin(), RECORD_COUNTS.end(), name) != RECORD_COUNTS.end())
          continue;
        if (name == RATING) {
          if (!v.is_null()) r.rating = v.as_double();
          continue;
        }
        slot = stat_index(name);
      }
      if (!slot) throw ValueError("season record has an unknown figure " + name);
      next_slot = *slot + 1;
      if (v.is_int())
        r.figures[*slot] = v.as_int();
      else if (v.is_double())
        r.figures[*slot] = v.as_double();
      else
        throw TypeError("season figure " + name + " is neither an integer nor a real");
    }
    stats.emplace_back(key.as_int(), std::move(r));
  }
  return stats;
}

std::vector<std::pair<int64_t, SeasonTotals>> season_totals_from(const SeasonStats& stats) {
  static const size_t goals = *stat_index("goals");
  static const size_t assists = *stat_index("assists");
  std::vector<std::pair<int64_t, SeasonTotals>> out;
  out.reserve(stats.size());
  for (const auto& [uid, r] : stats) {
    SeasonTotals t;
    t.apps = r.apps;
    t.starts = r.starts;
    t.minutes = r.minutes;
    t.goals = count_or_zero(r.figures[goals]);
    t.assists = count_or_zero(r.figures[assists]);
    t.rating = r.rating;
    out.emplace_back(uid, t);
  }
  return out;
}

}  // namespace qv::importer
