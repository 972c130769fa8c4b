// The market-value model. At every import it learns the players' market
// value from the new snapshot (the players whose value the game shows),
// checks itself on a held-out tenth of them and estimates a value for every
// player with a resolved club and a known current ability.
//
// The model is 400 gradient-boosted regression trees over 15 numeric
// features, fitted to ln(value) on byte-sized histogram bins. Every step is
// fixed down to its summation order and its tie rules, so the same snapshot
// always gives the same model, report and estimates, whatever the number of
// threads; the module is compiled without floating-point contraction for the
// same reason. Nothing is written through the connection: the caller stores
// the estimates and the report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/sqlite.hpp"
#include "host/core/error.hpp"

namespace qv::host::valuation {

inline constexpr size_t FEATURES = 15;
inline constexpr size_t TREES = 400;
inline constexpr int MAX_DEPTH = 6;
inline constexpr double LEARNING_RATE = 0.08;
// A node needs twice this many rows to split, and each side this many.
inline constexpr int64_t MIN_SIDE_ROWS = 20;
inline constexpr double MIN_GAIN = 1e-9;
// Categories are pulled towards the mean as if it had this many more rows.
inline constexpr double ENCODING_WEIGHT = 20;
inline constexpr size_t MIN_TRAINING_ROWS = 500;
inline constexpr size_t MIN_HOLDOUT_ROWS = 50;
// Up to this many distinct values each is an edge; more get 62 spread edges.
inline constexpr size_t MAX_EDGES = 63;
inline constexpr size_t SPREAD_EDGES = 62;
inline constexpr size_t BINS = 65;
inline constexpr std::string_view MODEL_VERSION = "value-gbm-1";

// The feature indexes; the order is that of the bin matrix and breaks ties.
enum Feature : uint8_t {
  CURRENT_ABILITY,
  POTENTIAL_ABILITY,
  HEADROOM,
  AGE,
  CURRENT_REPUTATION,
  HOME_REPUTATION,
  WORLD_REPUTATION,
  CLUB_REPUTATION,
  WAGE,
  CONTRACT_YEARS,
  SQUAD_STATUS,
  GENDER,
  ON_LOAN,
  GOALKEEPER,
  CLUB_NATION,
};

using Features = std::array<double, FEATURES>;  // NaN: missing

// One players row as the model sees it, in the load query's order.
struct Row {
  std::string uid;
  int64_t rowid = 0;
  std::optional<double> target;  // ln(value), only for a known value at a resolved club
  bool club_resolved = false;
  std::string squad_status;  // empty for NULL
  std::optional<int64_t> club_nation;
  Features features{};  // SQUAD_STATUS and CLUB_NATION filled by target encoding
};

// One tree node, stored flat: a split sends bins up to `threshold` to `left`
// and the others to `right`; a leaf holds its value.
struct Node {
  bool leaf = true;
  uint8_t feature = 0;
  uint8_t threshold = 0;
  uint32_t left = 0;
  uint32_t right = 0;
  double value = 0;
  bool operator==(const Node&) const = default;
};
// The root is node 0.
using Tree = std::vector<Node>;

// The holdout report, stored as meta value_model in this field order.
struct Report {
  std::string version;
  uint64_t trained_on = 0;
  uint64_t holdout = 0;
  double median_factor = 0;
  double within2x = 0;
  double range_low = 0;
  double range_high = 0;
  uint64_t estimated = 0;
  bool operator==(const Report&) const = default;
};

struct Estimates {
  // (rowid, value in pounds), ascending by rowid, one per estimated player.
  std::vector<std::pair<int64_t, int64_t>> values;
  Report report;
};

// Receives the model's progress, fractions from 0 to at most 0.7.
using Progress = std::function<void(double)>;

// How much the training may run at once; the result never depends on it.
struct Threads {
  // Nodes of at least this many rows find their features' splits on
  // several threads, a few features each, and smaller nodes grow their
  // subtrees several at once; none: the whole training on one thread.
  std::optional<size_t> per_feature_from = 20000;
  // Workers that predict the rows not trained on, each over one run of rows
  // (1 to 8). The training rows' predictions come from the training itself.
  size_t prediction_workers = 8;
};

// The bins of training rows: FEATURES bytes per row, row after row.
struct BinMatrix {
  std::vector<uint8_t> bins;
  size_t rows() const { return bins.size() / FEATURES; }
  const uint8_t* row(size_t i) const { return bins.data() + i * FEATURES; }
};

struct Model {
  double base = 0;
  std::vector<Tree> trees;

  // Trains on `training` against the targets `y` (one per training row);
  // answers the training rows' predictions, base plus every tree in order.
  std::vector<double> fit_with(const BinMatrix& training, std::span<const double> y,
                               const Threads& threads, const Progress& progress);
};

// The steps, in the order compute_with runs them.

// Reads every players row with its club's nation; `game_date` dates the
// contract years.
std::vector<Row> load(qv::sqlite::Connection& db, const std::optional<std::string>& game_date);
// The same rows in the same order, read in `parts` runs of rowids at once,
// each through a read-only connection of its own to the snapshot's file; a
// connection without a file, or a single part, reads them as load does.
std::vector<Row> load_in_parts(qv::sqlite::Connection& db,
                               const std::optional<std::string>& game_date, size_t parts);
// The parts compute_with reads the snapshot in: the reading comes before the
// training, whose time it adds to.
inline constexpr size_t LOAD_PARTS = 4;
// 32-bit FNV-1a of the uid's bytes; a labelled row whose hash divides by 10
// is held out.
uint32_t uid_hash(std::string_view uid);
// The value of every row's category: the training rows' mean target pulled
// towards `mean`, or `mean` itself for a category no training row has.
// `training` lists the training rows' indexes, `targets` their targets.
std::vector<double> target_encode(std::span<const std::string> categories,
                                  std::span<const size_t> training, std::span<const double> targets,
                                  double mean);
// The edges of one feature from its training values (NaN ignored).
std::vector<double> cut_points(std::vector<double> values);
// NaN: 0; no edges: 1; else 1 + the number of edges below the value.
uint8_t bin_of(double value, std::span<const double> edges);
// One tree node (recursive) over `slice`, rows of `bins` reordered in place;
// appends the node and its children to `tree` and answers its index.
uint32_t grow(const BinMatrix& bins, std::span<const double> residuals, std::span<uint32_t> slice,
              int depth, Tree& tree, const Threads& threads);
Tree scale(const Tree& tree, double factor);
// The output of one tree for one row of bins.
double output_of(const Tree& tree, const uint8_t* bins);
// base plus every tree's output, in tree order, per row of `bins`.
std::vector<double> predict_all(const Model& model, const BinMatrix& bins, size_t workers = 8);
// e^prediction as a whole amount: halves away from zero, saturating, NaN 0.
int64_t to_estimate(double value);

// Everything the model works out from the loaded rows, for tests to compare.
struct Fitted {
  Model model;
  std::vector<double> predictions;  // one per row
  Estimates estimates;
};
// None when there are too few training or holdout rows.
std::optional<Fitted> fit_rows(std::vector<Row> rows, const Threads& threads,
                               const Progress& progress);

// The whole model on a snapshot: none when it has too few known values.
Result<std::optional<Estimates>> compute_with(qv::sqlite::Connection& db, const Progress& progress);
// Called once the model has read everything it needs from the snapshot (or
// failed to): from then on it works in memory, and the file may be written.
using RowsRead = std::function<void()>;
// The same, telling `rows_read` when the snapshot is no longer read.
Result<std::optional<Estimates>> compute_with(qv::sqlite::Connection& db, const Progress& progress,
                                              const RowsRead& rows_read);
// The same with the threads a test or the benchmark chooses.
Result<std::optional<Estimates>> compute_with_threads(qv::sqlite::Connection& db,
                                                      const Progress& progress,
                                                      const Threads& threads,
                                                      const RowsRead& rows_read = {});

// meta value_model's text: the report's eight fields, compact, in order.
std::string value_model_json(const Report& report);

}  // namespace qv::host::valuation
