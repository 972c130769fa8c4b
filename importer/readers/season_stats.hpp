// This season's statistics per player: the save's "overall" rows (one per
// team a player played for this season) summed into one record per player,
// and the six season totals of the players table taken from those records.
//
// `season_stats` runs as a background job, so its result packs into one
// string of fixed-layout records and unpacks to the same records.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

// The package's season statistics fields, in the player_stats columns' order.
using gamesave::STAT_FIELDS;

// A sum that leaves the 64-bit integers (a damaged save).
QV_DEFINE_ERROR(OverflowError, qv::Error);

inline constexpr std::string_view SEASON_STATS_UNAVAILABLE = "Season stats unavailable: ";

// Figures stored to 3 decimals once summed.
inline constexpr std::array<std::string_view, 5> THREE_DECIMAL_FIGURES = {
    "expected_goals", "non_penalty_expected_goals", "expected_assists", "distance_km",
    "expected_goals_prevented"};

// A figure keeps the kind the save gives it: integers stay exact.
using Figure = std::variant<int64_t, double>;

// One value per STAT_FIELDS position, each absent, an integer or a real, in
// 8 bytes apiece: a season of 300,000 players stays small.
class FigureSet {
 public:
  static constexpr size_t SIZE = STAT_FIELDS.size();
  static_assert(SIZE <= 64, "the masks are 64 bits");

  std::optional<Figure> get(size_t i) const {
    if (!(present_ >> i & 1)) return std::nullopt;
    if (real_ >> i & 1) return std::bit_cast<double>(bits_[i]);
    return static_cast<int64_t>(bits_[i]);
  }
  void set(size_t i, const std::optional<Figure>& f) {
    const uint64_t bit = uint64_t{1} << i;
    present_ &= ~bit;
    real_ &= ~bit;
    bits_[i] = 0;
    if (!f) return;
    present_ |= bit;
    if (const auto* d = std::get_if<double>(&*f)) {
      real_ |= bit;
      bits_[i] = std::bit_cast<uint64_t>(*d);
    } else {
      bits_[i] = static_cast<uint64_t>(std::get<int64_t>(*f));
    }
  }
  // Adds to figure i as a sum of figures goes: a count plus a count stays an
  // exact count, and anything with a real in it is a real. An absent figure
  // counts as the count 0. False, and nothing changed, when two counts
  // overflow.
  bool add(size_t i, int64_t value) {
    const uint64_t bit = uint64_t{1} << i;
    if (real_ & bit) {
      bits_[i] =
          std::bit_cast<uint64_t>(std::bit_cast<double>(bits_[i]) + static_cast<double>(value));
      return true;
    }
    const int64_t held = (present_ & bit) ? static_cast<int64_t>(bits_[i]) : 0;
    int64_t sum;
    if (__builtin_add_overflow(held, value, &sum)) return false;
    bits_[i] = static_cast<uint64_t>(sum);
    present_ |= bit;
    return true;
  }
  void add(size_t i, double value) {
    const uint64_t bit = uint64_t{1} << i;
    double held = 0.0;
    if (real_ & bit)
      held = std::bit_cast<double>(bits_[i]);
    else if (present_ & bit)
      held = static_cast<double>(static_cast<int64_t>(bits_[i]));
    bits_[i] = std::bit_cast<uint64_t>(held + value);
    present_ |= bit;
    real_ |= bit;
  }
  uint64_t present() const { return present_; }
  uint64_t real() const { return real_; }
  bool operator==(const FigureSet&) const = default;

 private:
  uint64_t present_ = 0;
  uint64_t real_ = 0;
  std::array<uint64_t, SIZE> bits_{};
};

struct SeasonRecord {
  int64_t apps = 0;
  int64_t starts = 0;
  int64_t minutes = 0;
  int64_t rated = 0;             // rated appearances of the rows that carry a rating
  std::optional<double> rating;  // weighted by rated appearances, 2 decimals
  // By STAT_FIELDS position; nothing when every row had none.
  FigureSet figures;

  // The figure named by a STAT_FIELDS name; nothing for an absent figure or
  // an unknown name.
  std::optional<Figure> figure(std::string_view name) const;
  bool operator==(const SeasonRecord&) const = default;
};

// Player uid to record, in the order players first appear in the rows.
using SeasonStats = std::vector<std::pair<int64_t, SeasonRecord>>;

// Reads the save's season rows once. Errors of the save reader pass to the
// caller; OverflowError for a sum out of range.
SeasonStats season_stats(gamesave::Save& save);
SeasonStats season_stats(gamesave::Records<gamesave::SeasonStatsRow> rows);

std::string pack_season_stats(const SeasonStats& stats);

// The STAT_FIELDS position of a figure's name; nothing for another name.
std::optional<size_t> stat_index(std::string_view name);

// Season records kept in their packed form, with a lookup by the player's
// uid as the snapshot writes it (decimal text). A record unpacks when it is
// looked up, so a whole season is held at its packed size. A uid listed
// twice keeps its later record.
class SeasonByPlayer {
 public:
  SeasonByPlayer() = default;
  // qv::ValueError for bytes that are not whole packed records.
  explicit SeasonByPlayer(std::string packed);
  explicit SeasonByPlayer(const SeasonStats& records)
      : SeasonByPlayer(pack_season_stats(records)) {}
  // Nothing for a uid without a record or one that is not a decimal uid.
  std::optional<SeasonRecord> find(std::string_view uid) const;
  size_t size() const { return offsets_.size(); }
  bool empty() const { return offsets_.empty(); }

 private:
  std::string packed_;
  std::unordered_map<int64_t, size_t> offsets_;  // uid to the first byte after it
};

// The players columns season_apps .. season_rating of one player.
struct SeasonTotals {
  int64_t apps = 0;
  int64_t starts = 0;
  int64_t minutes = 0;
  Figure goals = int64_t{0};
  Figure assists = int64_t{0};
  std::optional<double> rating;
  bool operator==(const SeasonTotals&) const = default;
};

SeasonTotals season_totals(const SeasonRecord& record);

// The double nearest to `value` taken to `decimals` places from its exact
// binary value, an exact half going to the even digit (2.675 -> 2.67,
// 0.125 -> 0.12). Not-a-number and the infinities are returned unchanged.
double round_decimals(double value, int decimals);

}  // namespace qv::importer
