// The market-value model: its steps on hand-built arrays, the whole training
// against a plain reference trainer written here, and compute_with on
// snapshots made by hand.
#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host/stats/valuation.hpp"
#include "testing/run_tool.hpp"
#include "testing/snapshot_fixture.hpp"

namespace qv::host::valuation {
namespace {

using qv::testing::Row;
using qv::testing::SnapshotFixture;

// Stands for a missing feature value throughout. It compares unequal even to itself, so the code
// below tests for it with std::isnan and never with ==.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- the steps

TEST(ValuationSteps, CutPointsTakeEveryValueUpTo63AndSpread62Beyond) {
  // A NaN, then 62 down to 0 with each number twice: 63 distinct values out of order. The expected
  // edges therefore need cut_points to sort, drop duplicates and leave the NaN out.
  std::vector<double> values = {NaN};
  for (int i = 62; i >= 0; --i) values.insert(values.end(), {double(i), double(i)});
  std::vector<double> expected;
  for (int i = 0; i < 63; ++i) expected.push_back(i);
  EXPECT_EQ(cut_points(values), expected);

  // One value more crosses the limit, and single values give way to positions in the sorted list.
  values.push_back(63);  // 64 distinct values
  const std::vector<double> edges = cut_points(values);
  ASSERT_EQ(edges.size(), 62u);
  // The sorted list holds i at position i, so each edge shows which position was picked: k = 1
  // gives 64 / 63 = 1 and k = 62 gives 3968 / 63 = 62 in whole-number division. Neither 0 nor 63
  // becomes an edge.
  for (size_t k = 1; k <= 62; ++k) EXPECT_EQ(edges[k - 1], double(k * 64 / 63)) << k;
  EXPECT_EQ(edges.front(), 1);
  EXPECT_EQ(edges.back(), 62);

  // With nothing but missing values there is no edge at all, which is a valid result and the case
  // bin_of meets with an empty list below.
  EXPECT_TRUE(cut_points({NaN, NaN}).empty());
}

// A bin is 1 plus the number of edges strictly below the value, so a value equal to an edge stays
// in that edge's bin: 1.5 has one edge below it and gets 2, and so does 2 itself. Bin 0 is kept
// for NaN, and whatever lies above the last edge shares the top bin.
TEST(ValuationSteps, BinsCloseAtTheirEdge) {
  const std::vector<double> edges = {1, 2, 3};
  struct Case {
    double value;
    uint8_t bin;
  };
  for (const Case& c : std::vector<Case>{
           {-5, 1}, {1, 1}, {1.5, 2}, {2, 2}, {3, 3}, {3.0001, 4}, {1e300, 4}, {NaN, 0}})
    EXPECT_EQ(bin_of(c.value, edges), c.bin) << c.value;
  // Without edges every present value lands in bin 1, while a missing one still gets 0, so the two
  // stay apart.
  EXPECT_EQ(bin_of(7, {}), 1);
  EXPECT_EQ(bin_of(NaN, {}), 0);
}

// Training bins from one column per feature (others 1).
BinMatrix matrix(const std::map<size_t, std::vector<uint8_t>>& columns, size_t rows) {
  // The bytes lie row by row, FEATURES of them to a row. A column left at 1 holds all rows in one
  // bin, so any threshold on it leaves one side empty and it can't be chosen for a split.
  BinMatrix m;
  m.bins.assign(rows * FEATURES, 1);
  for (const auto& [feature, column] : columns)
    for (size_t i = 0; i < rows; ++i) m.bins[i * FEATURES + feature] = column[i];
  return m;
}

// Grows one tree over all rows, starting from an index in row order. Leaf values come back as
// plain means of the residuals, without the factor 0.08 that the training applies later.
Tree grown(const BinMatrix& bins, const std::vector<double>& residuals,
           const Threads& threads = {}) {
  std::vector<uint32_t> index(bins.rows());
  std::iota(index.begin(), index.end(), 0u);
  Tree tree;
  grow(bins, residuals, index, 0, tree, threads);
  return tree;
}

// Rows in bin 1 with residual +1, then rows in bin 2 with residual -1.
struct TwoBlocks {
  BinMatrix bins;
  std::vector<double> residuals;
};
// The only threshold with rows on both sides is 1, which puts `low` rows left and `high` rows
// right. Each resize fills only the entries it adds, so the first block keeps its values.
TwoBlocks two_blocks(size_t low, size_t high, size_t feature = 0) {
  std::vector<uint8_t> column(low, 1);
  column.resize(low + high, 2);
  TwoBlocks out{matrix({{feature, column}}, low + high), std::vector<double>(low, 1.0)};
  out.residuals.resize(low + high, -1.0);
  return out;
}

TEST(ValuationSteps, NodesNeedFortyRowsAndTwentyOnEachSide) {
  {
    // The residuals sum to 20 - 19 = 1, hence a mean of 1 / 39.
    TwoBlocks b = two_blocks(20, 19);  // 39 rows: a leaf
    const Tree tree = grown(b.bins, b.residuals);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_DOUBLE_EQ(tree[0].value, 1.0 / 39);
  }
  {
    // 49 rows are enough for the node itself, so it is the minimum per side that stops this split.
    TwoBlocks b = two_blocks(19, 30);  // the only useful split leaves 19 on the left
    EXPECT_EQ(grown(b.bins, b.residuals).size(), 1u);
  }
  {
    // Both limits are met exactly, 40 rows in all and 20 on each side, so the node must split. The
    // two means, 1 and -1, are exact in floating point and can be compared with EXPECT_EQ.
    TwoBlocks b = two_blocks(20, 20, 4);
    const Tree tree = grown(b.bins, b.residuals);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_FALSE(tree[0].leaf);
    EXPECT_EQ(tree[0].feature, 4);
    EXPECT_EQ(tree[0].threshold, 1);
    EXPECT_EQ(tree[tree[0].left].value, 1);
    EXPECT_EQ(tree[tree[0].right].value, -1);
  }
}

// Counts the splits on the longest way down, so a lone leaf has depth 0. The children are
// positions in the same vector, not pointers.
int depth_of(const Tree& tree, uint32_t node = 0) {
  if (tree[node].leaf) return 0;
  return 1 + std::max(depth_of(tree, tree[node].left), depth_of(tree, tree[node].right));
}

// Even halving would separate 64 blocks in exactly six levels, but the squares grow faster at the
// top, so the best first cut falls near block 41. More than 32 blocks are left on one side, too
// many for five further levels, and only the depth limit can end the tree at 6.
TEST(ValuationSteps, TreesStopAtDepthSix) {
  // 64 blocks of rows, each worth splitting off: the tree still ends at depth 6.
  std::vector<uint8_t> column;
  std::vector<double> residuals;
  // Block numbers serve as bins 1 to 64, the whole range above the bin for missing values. With 40
  // rows to a block, any node holding two blocks or more has enough rows to split between them.
  for (int b = 1; b <= 64; ++b)
    for (int k = 0; k < 40; ++k) {
      column.push_back(uint8_t(b));
      residuals.push_back(b * b);
    }
  const Tree tree = grown(matrix({{2, column}}, column.size()), residuals);
  EXPECT_EQ(depth_of(tree), MAX_DEPTH);
}

TEST(ValuationSteps, EqualGainsKeepTheLowerFeatureAndThreshold) {
  // Features 3 and 7 split the rows alike; bin 2 is empty, so thresholds 1
  // and 2 give the same split.
  std::vector<uint8_t> column(20, 1);
  column.resize(40, 3);
  // The sums are 40 and -20, so the shared gain is 1600 / 20 + 400 / 20 - 400 / 40 = 90 for both
  // features and both thresholds. Nothing but the tie rule decides between them.
  std::vector<double> residuals(20, 2.0);
  residuals.resize(40, -1.0);
  // The second setting lets features be scanned on threads of their own from 0 rows on, so the
  // order in which the scans finish must not decide the tie.
  for (const Threads& threads : {Threads{}, Threads{0, 1}}) {
    const Tree tree = grown(matrix({{7, column}, {3, column}}, 40), residuals, threads);
    ASSERT_FALSE(tree[0].leaf);
    EXPECT_EQ(tree[0].feature, 3);
    EXPECT_EQ(tree[0].threshold, 1);
  }
}

TEST(ValuationSteps, GainsOfAtMostOneBillionthAreNoSplit) {
  // Left 20 rows of 0, right 20 of e: the gain is 10 e^2.
  for (const auto& [e, splits] : std::vector<std::pair<double, bool>>{
           {std::sqrt(0.5e-10), false}, {std::sqrt(2e-10), true}, {0, false}}) {
    std::vector<uint8_t> column(20, 1);
    column.resize(40, 2);
    std::vector<double> residuals(20, 0.0);
    residuals.resize(40, e);
    EXPECT_EQ(!grown(matrix({{0, column}}, 40), residuals)[0].leaf, splits) << e;
  }
}

TEST(ValuationSteps, MissingValuesGoLeft) {
  // The fields are leaf, feature, threshold, left, right and value. Threshold 0 on feature 5 sends
  // only bin 0 to the left, so this root separates missing values from all present ones.
  Tree tree = {Node{false, 5, 0, 1, 2, 0}, Node{true, 0, 0, 0, 0, -1}, Node{true, 0, 0, 0, 0, 1}};
  std::array<uint8_t, FEATURES> bins{};
  bins.fill(1);
  bins[5] = 0;
  EXPECT_EQ(output_of(tree, bins.data()), -1);
  bins[5] = 1;
  EXPECT_EQ(output_of(tree, bins.data()), 1);
  // With a higher threshold a missing value still goes left, now together with bins 1 to 3, and
  // bin 4 is the first to go right.
  tree[0].threshold = 3;
  bins[5] = 0;
  EXPECT_EQ(output_of(tree, bins.data()), -1);
  bins[5] = 4;
  EXPECT_EQ(output_of(tree, bins.data()), 1);
}

// Each category gets (sum + 20 * mean) / (count + 20) over its training rows, as if 20 more rows
// at the overall mean belonged to it. For "a" that is (22 + 160) / 22, about 8.27, although its
// own two targets average 11. Small categories therefore stay close to the mean.
TEST(ValuationSteps, UnseenCategoriesTakeTheTrainingMean) {
  const std::vector<std::string> categories = {"a", "b", "a", "c", "", "b"};
  // Positions into `categories`. The targets below run parallel to this list and not to the rows,
  // so 6 belongs to row 4.
  const std::vector<size_t> training = {0, 1, 2, 4};
  const std::vector<double> targets = {10, 4, 12, 6};
  const double mean = 8;
  const std::vector<double> values = target_encode(categories, training, targets, mean);
  EXPECT_DOUBLE_EQ(values[0], (22 + 20 * mean) / 22);
  EXPECT_DOUBLE_EQ(values[1], (4 + 20 * mean) / 21);
  EXPECT_EQ(values[2], values[0]);
  EXPECT_EQ(values[3], mean) << "seen only outside training";
  EXPECT_DOUBLE_EQ(values[4], (6 + 20 * mean) / 21);
  EXPECT_EQ(values[5], values[1]) << "the same category outside training";
}

// The hash is 32-bit FNV-1a, and its last decimal digit decides whether a uid trains or is held
// out, so a change to it would move players between the two sets. Estimates round halves up, as
// 2.5 does to 3, and stop at the largest int64_t.
TEST(ValuationSteps, UidHashAndEstimates) {
  EXPECT_EQ(uid_hash(""), 2166136261u);
  EXPECT_NE(uid_hash("") % 10, 0u);
  EXPECT_EQ(uid_hash("a"), 0xe40c292cu);
  EXPECT_EQ(to_estimate(2.5), 3);
  EXPECT_EQ(to_estimate(2.4999), 2);
  EXPECT_EQ(to_estimate(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(to_estimate(std::exp(1000.0)), std::numeric_limits<int64_t>::max());
  // This is 2 to the 63rd, one more than int64_t can hold. Converting it directly would be
  // undefined behaviour, so the limit has to be checked on the double first.
  EXPECT_EQ(to_estimate(9223372036854775808.0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(to_estimate(NaN), 0);
}

// ------------------------------------------------------ a reference trainer

// The training as a plain reading of the model's rules: one thread, direct
// loops, a histogram per feature and node, a tree as nested nodes.
namespace reference {

// An inner node has both children and a leaf has neither. Feature and threshold stay 0 on a leaf,
// and that matters because expect_same compares these fields on leaves too.
struct RefNode {
  bool leaf = true;
  size_t feature = 0;
  size_t threshold = 0;
  double value = 0;
  std::unique_ptr<RefNode> left, right;
};

// Grows the subtree for the rows in index[begin, end) and reorders that range in place, so each
// child owns a contiguous part of it. The range must not be empty, since the mean divides by its
// length. The callers keep to this: training starts from at least 500 rows and a split leaves at
// least 20 on each side.
std::unique_ptr<RefNode> grow_ref(const std::vector<std::array<uint8_t, FEATURES>>& bins,
                                  const std::vector<double>& residuals,
                                  std::vector<uint32_t>& index, size_t begin, size_t end,
                                  int depth) {
  auto node = std::make_unique<RefNode>();
  double s = 0;
  // Floating-point sums depend on the order of their terms. The results are compared bit by bit,
  // so the rows must be added in index order, here and in the histograms.
  for (size_t k = begin; k < end; ++k) s += residuals[index[k]];
  const int64_t c = int64_t(end - begin);
  node->value = s / double(c);
  // The limits are written out as numbers instead of taken from MAX_DEPTH, so a change to that
  // constant does not carry over to this side and shows up as a difference.
  if (depth == 6 || c < 40) return node;
  bool found = false;
  double best_gain = 0;
  size_t best_feature = 0, best_threshold = 0;
  for (size_t f = 0; f < FEATURES; ++f) {
    // Slot 0 is for missing values and slots 1 to 64 for the bins. 64 is reached when a feature
    // has 63 edges and a row outside the training set lies above the last one.
    std::vector<int64_t> counts(65, 0);
    std::vector<double> sums(65, 0.0);
    for (size_t k = begin; k < end; ++k) {
      counts[bins[index[k]][f]] += 1;
      sums[bins[index[k]][f]] += residuals[index[k]];
    }
    bool feature_found = false;
    double feature_gain = 0;
    size_t feature_threshold = 0;
    int64_t nl = 0;
    double l = 0;
    // Threshold 0 parts missing from present values. Threshold 64 would put every row on the left,
    // so the loop ends at 63.
    for (size_t t = 0; t <= 63; ++t) {
      nl += counts[t];
      l += sums[t];
      const int64_t nr = c - nl;
      // A side that is too small rules out this threshold only. The left side grows with t, so a
      // later threshold may still pass, and the loop must go on.
      if (nl < 20 || nr < 20) continue;
      const double r = s - l;
      // The drop in squared error when each side gets its own mean instead of a shared one. For 20
      // rows of +1 against 20 of -1 it is 400 / 20 + 400 / 20 - 0 = 40.
      const double gain = l * l / double(nl) + r * r / double(nr) - s * s / double(c);
      // The strict comparison keeps the lowest threshold among equal gains, and the one across
      // features below keeps the lowest feature. Either one turned into >= would pick the last tie
      // instead.
      if (gain > 1e-9 && (!feature_found || gain > feature_gain)) {
        feature_found = true;
        feature_gain = gain;
        feature_threshold = t;
      }
    }
    if (feature_found && (!found || feature_gain > best_gain)) {
      found = true;
      best_gain = feature_gain;
      best_feature = f;
      best_threshold = feature_threshold;
    }
  }
  // The node stays a leaf and keeps the mean set at the start.
  if (!found) return node;
  // Moves the left rows to the front by swapping. They keep their order, but the right rows may
  // not: if only c goes left, a, b, c becomes c, b, a. The children add their residuals in this
  // order, so a stable partition could change the last bits of the sums.
  size_t taken = begin;
  for (size_t k = begin; k < end; ++k)
    if (bins[index[k]][best_feature] <= best_threshold) {
      std::swap(index[taken], index[k]);
      ++taken;
    }
  node->leaf = false;
  node->feature = best_feature;
  node->threshold = best_threshold;
  node->value = 0;
  node->left = grow_ref(bins, residuals, index, begin, taken, depth + 1);
  node->right = grow_ref(bins, residuals, index, taken, end, depth + 1);
  return node;
}

// Only a bin above the threshold goes right. Bin 0 is never above one, so a missing value goes
// left at every split.
double walk(const RefNode& node, const std::array<uint8_t, FEATURES>& bins) {
  if (node.leaf) return node.value;
  return walk(bins[node.feature] > node.threshold ? *node.right : *node.left, bins);
}

// Shrinks the leaves once, after the tree is complete. It has to run before walk is used for
// predictions, since the residuals of the next round depend on the shrunken values.
void scale_ref(RefNode& node) {
  if (node.leaf) {
    node.value *= 0.08;
    return;
  }
  scale_ref(*node.left);
  scale_ref(*node.right);
}

// The module's flat form: a node, then its left subtree, then its right.
void flatten(const RefNode& node, Tree& out) {
  // Keeps a position and not a reference, because the recursive calls append to `out` and may move
  // its storage.
  const auto at = uint32_t(out.size());
  out.push_back(Node{node.leaf, uint8_t(node.feature), uint8_t(node.threshold), 0, 0, node.value});
  if (node.leaf) return;
  out[at].value = 0;
  // The next free position is where the subtree is about to start, so it must be read just before
  // each recursive call. A root with two leaves gets left = 1 and right = 2.
  out[at].left = uint32_t(out.size());
  flatten(*node.left, out);
  out[at].right = uint32_t(out.size());
  flatten(*node.right, out);
}

// When `trained` is false the rest keeps its defaults. `predictions` has one entry per input row,
// in input order, while `values` holds pairs of rowid and estimate for the eligible rows only,
// sorted by rowid.
struct Result {
  bool trained = false;
  double base = 0;
  std::vector<Tree> trees;
  std::vector<double> predictions;
  std::vector<std::pair<int64_t, int64_t>> values;
  Report report;
};

// Rounds to the nearest whole position with halves going up, so 24.5 becomes 25.
size_t nearest(double x) {
  return size_t(std::floor(x + 0.5));
}

// Takes the rows by value because the encoding below writes two feature columns into them, and the
// caller uses the same rows for fit_rows afterwards.
Result train(std::vector<valuation::Row> rows) {
  Result out;
  std::vector<size_t> train, hold;
  for (size_t i = 0; i < rows.size(); ++i) {
    // A row without a target is in neither set, but it is still encoded, binned and predicted
    // further down.
    if (!rows[i].target) continue;
    // The side depends on the uid alone, so a player stays on it whatever the order or number of
    // the rows. About one uid in ten is held out.
    uint32_t h = 2166136261u;
    for (unsigned char ch : rows[i].uid) h = (h ^ ch) * 16777619u;
    if (h % 10 == 0)
      hold.push_back(i);
    else
      train.push_back(i);
  }
  if (train.size() < 500 || hold.size() < 50) return out;
  out.trained = true;
  double total = 0;
  for (size_t i : train) total += *rows[i].target;
  const double mean = total / double(train.size());

  // Collects sums and counts from training rows only, then writes the smoothed mean into every
  // row, so the targets of held-out rows don't leak into their own features. A category that no
  // training row has gets the plain mean. Both calls must come before the binning, which reads
  // these columns like the others.
  auto encode = [&](auto key_of, size_t feature) {
    std::map<std::string, std::pair<double, double>> seen;
    for (size_t i : train) {
      auto& [sum, count] = seen[key_of(rows[i])];
      sum += *rows[i].target;
      count += 1;
    }
    for (valuation::Row& row : rows) {
      auto found = seen.find(key_of(row));
      row.features[feature] = found == seen.end()
                                  ? mean
                                  : (found->second.first + 20 * mean) / (found->second.second + 20);
    }
  };
  encode([](const valuation::Row& r) { return r.squad_status; }, SQUAD_STATUS);
  encode(
      [](const valuation::Row& r) {
        // The prefix keeps numbers apart from "none", the one category shared by all rows without
        // a nation.
        return r.club_nation ? "n" + std::to_string(*r.club_nation) : std::string("none");
      },
      CLUB_NATION);

  std::vector<std::array<uint8_t, FEATURES>> all(rows.size());
  // The edges come from training rows alone, but every row is binned with them. Values outside the
  // training range fall into the first or last bin.
  for (size_t f = 0; f < FEATURES; ++f) {
    std::set<double> distinct;
    for (size_t i : train)
      if (!std::isnan(rows[i].features[f])) distinct.insert(rows[i].features[f]);
    std::vector<double> sorted(distinct.begin(), distinct.end()), edges;
    if (sorted.size() < 64)
      edges = sorted;
    else
      for (size_t k = 1; k <= 62; ++k) edges.push_back(sorted[k * sorted.size() / 63]);
    for (size_t i = 0; i < rows.size(); ++i) {
      const double v = rows[i].features[f];
      size_t bin = 0;
      if (!std::isnan(v)) {
        bin = 1;
        for (double e : edges)
          if (e < v) ++bin;
      }
      all[i][f] = uint8_t(bin);
    }
  }
  std::vector<std::array<uint8_t, FEATURES>> bins;
  std::vector<double> y;
  for (size_t i : train) {
    bins.push_back(all[i]);
    y.push_back(*rows[i].target);
  }
  // Adds the same targets in the same order as the mean above, so the base has the same bits.
  double ysum = 0;
  for (double v : y) ysum += v;
  out.base = ysum / double(y.size());
  std::vector<double> prediction(y.size(), out.base), residuals(y.size());
  std::vector<uint32_t> index(y.size());
  std::vector<std::unique_ptr<RefNode>> trees;
  for (int r = 0; r < 400; ++r) {
    // Each tree is fitted to what the trees before it left unexplained, which is why the rounds
    // can't be reordered or run side by side.
    for (size_t i = 0; i < y.size(); ++i) residuals[i] = y[i] - prediction[i];
    // grow_ref leaves the index shuffled. Without this reset the next tree would add its residuals
    // in another order and could differ in the last bits.
    for (size_t i = 0; i < index.size(); ++i) index[i] = uint32_t(i);
    std::unique_ptr<RefNode> tree = grow_ref(bins, residuals, index, 0, index.size(), 0);
    scale_ref(*tree);
    for (size_t i = 0; i < y.size(); ++i) prediction[i] += walk(*tree, bins[i]);
    trees.push_back(std::move(tree));
  }
  for (const auto& tree : trees) {
    Tree flat;
    flatten(*tree, flat);
    out.trees.push_back(std::move(flat));
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // Adds the trees in training order, starting from the base. For a training row this repeats
    // the sums made during training.
    double p = out.base;
    for (const auto& tree : trees) p += walk(*tree, all[i]);
    out.predictions.push_back(p);
    // Every row has a prediction, but only one with a resolved club and a known current ability
    // gets an estimate.
    if (rows[i].club_resolved && !std::isnan(rows[i].features[CURRENT_ABILITY])) {
      // The model works on logarithms, so exp leads back to a value. The branches below handle NaN
      // and anything from 2 to the 63rd up before the cast, which is undefined for both.
      const double e = std::exp(p);
      int64_t v = 0;
      if (std::isnan(e))
        v = 0;
      else if (std::round(e) >= 9223372036854775808.0)
        v = std::numeric_limits<int64_t>::max();
      else
        v = int64_t(std::round(e));
      out.values.emplace_back(rows[i].rowid, v);
    }
  }
  std::sort(out.values.begin(), out.values.end());

  std::vector<double> residual, absolute;
  size_t within = 0;
  for (size_t i : hold) {
    // A difference of logarithms is the logarithm of a ratio, so exp(d) tells by what factor the
    // true value exceeds the predicted one. The signed list gives the range and the absolute one
    // the median factor.
    const double d = *rows[i].target - out.predictions[i];
    residual.push_back(d);
    absolute.push_back(std::fabs(d));
    // The constant is the natural logarithm of 2, so this counts predictions off by a factor of
    // two at most, in either direction.
    if (std::fabs(d) <= 0.6931471805599453) ++within;
  }
  std::sort(residual.begin(), residual.end());
  std::sort(absolute.begin(), absolute.end());
  const double n = double(hold.size());
  out.report = Report{"value-gbm-1",
                      train.size(),
                      hold.size(),
                      std::exp(absolute[nearest(0.5 * (n - 1))]),
                      double(within) / n,
                      std::exp(residual[nearest(0.1 * (n - 1))]),
                      std::exp(residual[nearest(0.9 * (n - 1))]),
                      out.values.size()};
  return out;
}

}  // namespace reference

// Random rows with missing values and many ties.
std::vector<valuation::Row> random_rows(size_t count, double labelled, uint32_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  auto chance = [&](double p) { return unit(random) < p; };
  auto small = [&](int n) { return double(random() % uint64_t(n)); };
  const std::vector<std::string> statuses = {"", "Key Player", "Rotation", "Backup", "Youngster"};
  std::vector<valuation::Row> rows(count);
  std::vector<int64_t> rowids(count);
  std::iota(rowids.begin(), rowids.end(), 1);
  // With rowids out of step with the row order, estimates left in input order would fail the
  // comparison with the sorted reference.
  std::shuffle(rowids.begin(), rowids.end(), random);
  for (size_t i = 0; i < count; ++i) {
    valuation::Row& row = rows[i];
    row.uid = i % 997 == 5 ? "" : std::to_string(random() % 100000000);
    row.rowid = rowids[i];
    row.club_resolved = chance(0.9);
    row.squad_status = statuses[random() % statuses.size()];
    if (chance(0.8)) row.club_nation = int64_t(random() % 9);
    Features& f = row.features;
    // The lines below read the two abilities back as f[0] and f[1], so they rely on these being
    // the first two features.
    f[CURRENT_ABILITY] = chance(0.05) ? NaN : 40 + small(150);
    f[POTENTIAL_ABILITY] = std::isnan(f[0]) ? NaN : f[0] + small(40);
    // A missing ability makes this NaN as well, since NaN carries through the subtraction.
    f[HEADROOM] = chance(0.1) ? NaN : f[1] - f[0];
    f[AGE] = 15 + small(25);
    f[CURRENT_REPUTATION] = chance(0.1) ? NaN : std::log(1 + small(10000));
    f[HOME_REPUTATION] = std::log(1 + small(30));  // few distinct values
    f[WORLD_REPUTATION] = unit(random) * 9;        // all distinct
    f[CLUB_REPUTATION] = chance(0.2) ? NaN : std::log(1 + small(5000));
    f[WAGE] = chance(0.1) ? NaN : std::log(1 + small(200000));
    f[CONTRACT_YEARS] = chance(0.15) ? NaN : std::min(6.0, unit(random) * 7);
    // Left missing here and for the club's nation, because training fills both columns from
    // squad_status and club_nation.
    f[SQUAD_STATUS] = NaN;
    f[GENDER] = chance(0.02) ? NaN : small(2);
    f[ON_LOAN] = chance(0.3) ? NaN : small(2);
    f[GOALKEEPER] = small(2);
    f[CLUB_NATION] = NaN;
    if (chance(labelled)) {
      // The target follows ability, wage, age and one squad status, with some noise on top, so the
      // trees find real splits. A missing ability counts as 90 and a missing wage as 0.
      const double ca = std::isnan(f[0]) ? 90 : f[0];
      row.target = 8 + ca * 0.04 + (std::isnan(f[WAGE]) ? 0 : f[WAGE] * 0.3) - 0.05 * f[AGE] +
                   unit(random) * 0.8 + (row.squad_status == "Backup" ? -0.4 : 0);
      if (chance(0.3)) row.target = std::round(*row.target);  // ties in the targets
    }
  }
  return rows;
}

// Stricter than ==, since it tells 0.0 from -0.0, and it also accepts two NaNs with the same bits.
bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper and the
// caller goes on. The sizes are checked before the loops, which index both sides together.
void expect_same(const Fitted& fitted, const reference::Result& ref) {
  ASSERT_TRUE(ref.trained);
  EXPECT_TRUE(same_bits(fitted.model.base, ref.base));
  ASSERT_EQ(fitted.model.trees.size(), ref.trees.size());
  // Trees are compared in training order, so the first failure names the earliest round that
  // differs. Later trees would differ as a consequence of it.
  for (size_t t = 0; t < ref.trees.size(); ++t) {
    ASSERT_EQ(fitted.model.trees[t].size(), ref.trees[t].size()) << "tree " << t;
    for (size_t k = 0; k < ref.trees[t].size(); ++k) {
      const Node& a = fitted.model.trees[t][k];
      const Node& b = ref.trees[t][k];
      ASSERT_TRUE(a.leaf == b.leaf && a.feature == b.feature && a.threshold == b.threshold &&
                  a.left == b.left && a.right == b.right && same_bits(a.value, b.value))
          << "tree " << t << " node " << k;
    }
  }
  ASSERT_EQ(fitted.predictions.size(), ref.predictions.size());
  for (size_t i = 0; i < ref.predictions.size(); ++i)
    ASSERT_TRUE(same_bits(fitted.predictions[i], ref.predictions[i])) << "row " << i;
  EXPECT_EQ(fitted.estimates.values, ref.values);
  EXPECT_EQ(fitted.estimates.report, ref.report);
  EXPECT_EQ(value_model_json(fitted.estimates.report), value_model_json(ref.report));
}

TEST(ValuationTraining, EqualsTheReferenceWithAnyThreads) {
  struct Set {
    size_t rows;
    double labelled;
    uint32_t seed;
  };
  // The last set holds few labelled rows, so its 50,000 rows are mostly
  // predicted, not trained on.
  for (const Set& set : {Set{1000, 0.9, 1}, Set{6000, 0.5, 2}, Set{50000, 0.03, 3}}) {
    SCOPED_TRACE(set.rows);
    const std::vector<valuation::Row> rows = random_rows(set.rows, set.labelled, set.seed);
    // Trained once per set and then compared with every thread setting, which also shows that the
    // settings agree with each other.
    const reference::Result ref = reference::train(rows);
    // Per-feature threads from 64 rows, so the small sets use them too.
    for (const Threads& threads :
         {Threads{}, Threads{64, 1}, Threads{std::nullopt, 2}, Threads{64, 8}}) {
      SCOPED_TRACE(fmt::format("{} workers, feature threads {}", threads.prediction_workers,
                               threads.per_feature_from.value_or(0)));
      std::optional<Fitted> fitted = fit_rows(rows, threads, {});
      ASSERT_TRUE(fitted);
      expect_same(*fitted, ref);
    }
  }
}

TEST(ValuationTraining, EqualsTheReferenceWithManyFlags) {
  // Seven features that take two values only (flags sum apart from the
  // others), one of them nearly always the same.
  std::vector<valuation::Row> rows = random_rows(4000, 0.9, 4);
  std::mt19937 random(11);
  for (valuation::Row& row : rows) {
    // Two distinct values give the edges 0 and 1 and so the bins 1 and 2. Threshold 1 is the only
    // one that can split such a feature.
    for (size_t f : {AGE, HOME_REPUTATION, CONTRACT_YEARS, GENDER, ON_LOAN, GOALKEEPER})
      row.features[f] = double(random() % 2);
    // About 3,240 rows train, so only some 32 of them have a 1 here. That is just enough for the
    // minimum of 20 on a side at the root and soon too few further down.
    row.features[CLUB_REPUTATION] = random() % 100 == 0 ? 1.0 : 0.0;
  }
  const reference::Result ref = reference::train(rows);
  for (const Threads& threads : {Threads{}, Threads{64, 1}, Threads{std::nullopt, 1}}) {
    SCOPED_TRACE(threads.per_feature_from.value_or(0));
    std::optional<Fitted> fitted = fit_rows(rows, threads, {});
    ASSERT_TRUE(fitted);
    expect_same(*fitted, ref);
  }
}

TEST(ValuationTraining, AnEmptyUidTrains) {
  std::vector<valuation::Row> rows = random_rows(800, 1, 9);
  const std::optional<Fitted> before = fit_rows(rows, {}, {});
  ASSERT_TRUE(before);
  // A copy of an existing row with its own uid and a known target, so it counts as labelled even
  // if the original did not. One more row trained on and the same number held out show which side
  // it went to.
  valuation::Row extra = rows[0];
  extra.uid = "";
  extra.target = 12;
  rows.push_back(extra);
  const std::optional<Fitted> after = fit_rows(rows, {}, {});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->estimates.report.trained_on, before->estimates.report.trained_on + 1);
  EXPECT_EQ(after->estimates.report.holdout, before->estimates.report.holdout);
}

// ------------------------------------------------------------ on snapshots

// The first uids of the form "p<n>" that train, and that are held out.
std::vector<std::string> uids(size_t count, bool held_out) {
  // Counts n upwards from 0, so a longer list starts with the shorter one for the same side.
  // EstimatesGoToResolvedPlayersWithACa relies on this to find unused uids.
  std::vector<std::string> out;
  for (int n = 0; out.size() < count; ++n) {
    std::string uid = fmt::format("p{}", n);
    if ((uid_hash(uid) % 10 == 0) == held_out) out.push_back(std::move(uid));
  }
  return out;
}

class ValuationSnapshot : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(file_); }

  // `training` and `holdout` players with a known value at a resolved club,
  // plus the players given in `extra`.
  void build(size_t training, size_t holdout, const std::vector<Row>& extra = {}) {
    SnapshotFixture fx(file_);
    fx.club({{"uid", "C1"}, {"name", "One"}, {"nation_id", int64_t{7}}});
    fx.club({{"uid", "C2"}, {"name", "Two"}});
    std::vector<std::string> all = uids(training, false);
    const std::vector<std::string> held = uids(holdout, true);
    all.insert(all.end(), held.begin(), held.end());
    // A fixed seed gives the same players on every run.
    std::mt19937 random(5);
    for (size_t i = 0; i < all.size(); ++i) {
      const int64_t ca = 60 + int64_t(random() % 120);
      const int64_t age = 17 + int64_t(random() % 18);
      fx.player(
          {{"uid", all[i]},
           {"ca", ca},
           {"pa", ca + int64_t(random() % 30)},
           {"age", age},
           {"wage", int64_t(100 + ca * ca / 2 + int64_t(random() % 500))},
           {"rep_current", int64_t(random() % 8000)},
           {"contract_end", i % 3 ? "2028-06-30" : "2027-06-30"},
           {"squad_status", i % 4 ? "First Team" : "Rotation"},
           {"natural_positions", i % 9 ? "DC DL" : "GK"},
           {"club_uid", i % 2 ? "C1" : "C2"},
           {"value", int64_t(std::exp(9 + ca * 0.035 - age * 0.04 + double(random() % 100) / 150))},
           {"value_state", "ok"}});
    }
    for (const Row& row : extra) fx.player(row);
    fx.close();
  }

  // Runs the model on the built file over a new connection. Progress reports are dropped unless
  // the caller passes a vector for them.
  Result<std::optional<Estimates>> run(std::vector<double>* progress = nullptr) {
    qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadWrite);
    return compute_with(db, [&](double x) {
      if (progress) progress->push_back(x);
    });
  }

  // Estimates are keyed by rowid while the tests know players by uid, so this links the two.
  std::map<std::string, int64_t> rowids() {
    qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadOnly);
    qv::sqlite::Statement stmt = db.prepare("SELECT uid, rowid FROM players");
    std::map<std::string, int64_t> out;
    while (stmt.step()) out[stmt.column_text(0)] = stmt.column_int(1);
    return out;
  }

  // The process id keeps test processes that run at the same time out of each other's file.
  std::filesystem::path file_ =
      std::filesystem::temp_directory_path() / fmt::format("qv-valuation-{}.sqlite", ::getpid());
};

TEST_F(ValuationSnapshot, TooFewTrainingOrHoldoutRowsGiveNothing) {
  struct Case {
    size_t training, holdout;
    bool trains;
  };
  // One row short on either side gives nothing, however many the other side has. Exactly 500 and
  // 50 is enough.
  for (const Case& c : {Case{499, 60, false}, Case{600, 49, false}, Case{500, 50, true}}) {
    SCOPED_TRACE(fmt::format("{} and {}", c.training, c.holdout));
    build(c.training, c.holdout);
    Result<std::optional<Estimates>> result = run();
    // Two layers are checked: the outer result says whether the run failed, and the inner optional
    // is empty when there were too few rows, which is no error.
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->has_value(), c.trains);
    if (!c.trains) continue;
    EXPECT_EQ((*result)->report.trained_on, 500u);
    EXPECT_EQ((*result)->report.holdout, 50u);
    // Held-out players get an estimate too, hence 500 + 50.
    EXPECT_EQ((*result)->report.estimated, 550u);
  }
}

TEST_F(ValuationSnapshot, EstimatesGoToResolvedPlayersWithACa) {
  // Uids that would train were their value known.
  const std::vector<std::string> spare = [] {
    std::vector<std::string> more = uids(506, false);
    return std::vector<std::string>(more.begin() + 500, more.end());
  }();
  build(500, 50,
        {
            {{"uid", spare[0]}, {"ca", int64_t{120}}, {"value_state", "unknown"}},
            {{"uid", spare[1]}, {"ca", int64_t{120}}, {"value", int64_t{0}}, {"value_state", "ok"}},
            {{"uid", spare[2]}, {"ca", int64_t{120}}, {"value_state", "ok"}},
            {{"uid", spare[3]},
             {"ca", int64_t{120}},
             {"club_state", "unresolved"},
             {"value", int64_t{900000}},
             {"value_state", "ok"}},
            {{"uid", spare[4]}, {"value", int64_t{900000}}, {"value_state", "unknown"}},
            {{"uid", spare[5]}, {"ca", int64_t{120}}, {"club_uid", "nowhere"}},
        });
  std::vector<double> progress;
  Result<std::optional<Estimates>> result = run(&progress);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(*result);
  const Estimates& e = **result;
  EXPECT_EQ(e.report.trained_on, 500u) << "no unknown value is trained on";
  // The 550 regular players and four of the six extras: a zero value, a missing value or an
  // unknown club uid doesn't rule out an estimate, but an unresolved club or a missing ability
  // does.
  EXPECT_EQ(e.report.estimated, 554u);
  ASSERT_EQ(e.values.size(), 554u);
  EXPECT_TRUE(std::is_sorted(e.values.begin(), e.values.end()));
  std::map<int64_t, int64_t> by_rowid(e.values.begin(), e.values.end());
  const std::map<std::string, int64_t> ids = rowids();
  for (int k : {0, 1, 2, 5}) EXPECT_TRUE(by_rowid.contains(ids.at(spare[size_t(k)]))) << k;
  EXPECT_FALSE(by_rowid.contains(ids.at(spare[3]))) << "unresolved club";
  EXPECT_FALSE(by_rowid.contains(ids.at(spare[4]))) << "NULL ca";
  for (const auto& [rowid, value] : e.values) EXPECT_GT(value, 0);

  ASSERT_FALSE(progress.empty());
  // Progress begins at exactly 0, never falls and ends at exactly 0.7, not 1.
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 0.7);
  EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 0.7);

  const std::string text = value_model_json(e.report);
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
  // ordered_json keeps the keys in the order of the text, while the plain json type would sort
  // them and hide a change of order.
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "trainedOn", "holdout", "medianFactor",
                                            "within2x", "rangeLow", "rangeHigh", "estimated"}));
  EXPECT_EQ(parsed["version"], "value-gbm-1");
  EXPECT_TRUE(parsed["trainedOn"].is_number_integer());
  EXPECT_EQ(parsed["holdout"], 50);
  EXPECT_EQ(parsed["estimated"], 554);
  // Exact equality requires the number to be written with enough digits to read back as the same
  // double.
  EXPECT_EQ(parsed["medianFactor"].get<double>(), e.report.median_factor);
  EXPECT_EQ(
      text.rfind(R"({"version":"value-gbm-1","trainedOn":500,"holdout":50,"medianFactor":)", 0), 0u)
      << text;
}

// Works the report out again from the single predictions, with the positions written as plain
// numbers. It calls load and fit_rows directly because compute_with returns estimates but no
// predictions.
TEST_F(ValuationSnapshot, TheReportReadsItsPositions) {
  build(500, 50);
  qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadOnly);
  std::vector<valuation::Row> rows = load(db, "2026-07-15");
  std::optional<Fitted> fitted = fit_rows(rows, {}, {});
  ASSERT_TRUE(fitted);
  std::vector<double> residuals, absolute;
  for (size_t i = 0; i < rows.size(); ++i)
    if (uid_hash(rows[i].uid) % 10 == 0) {
      residuals.push_back(*rows[i].target - fitted->predictions[i]);
      absolute.push_back(std::abs(residuals.back()));
    }
  ASSERT_EQ(residuals.size(), 50u);
  std::sort(residuals.begin(), residuals.end());
  std::sort(absolute.begin(), absolute.end());
  const Report& r = fitted->estimates.report;
  EXPECT_EQ(r.median_factor, std::exp(absolute[25]));
  EXPECT_EQ(r.range_low, std::exp(residuals[5]));
  EXPECT_EQ(r.range_high, std::exp(residuals[44]));
  EXPECT_EQ(r.within2x, double(std::count_if(absolute.begin(), absolute.end(),
                                             [](double a) { return a <= std::log(2.0); })) /
                            50);
}

TEST_F(ValuationSnapshot, ContractYearsAndTheGoalkeeperFeature) {
  // No regular players, so the rows loaded are just these three and can be checked one by one.
  build(0, 0,
        {{{"uid", "a"}, {"contract_end", "2036-07-15"}, {"natural_positions", "DC GK"}},
         {{"uid", "b"}, {"contract_end", "2026-01-15"}, {"natural_positions", "GKX"}},
         {{"uid", "c"}, {"gender", "Other"}, {"rep_home", int64_t{-5}}, {"wage", int64_t{0}}}});
  qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadOnly);
  std::vector<valuation::Row> rows = load(db, "2026-07-15");
  ASSERT_EQ(rows.size(), 3u);
  // Ten years are left on this contract, and the feature stops at 6. The contract of "b" ended
  // half a year before the date and counts as 0, not as a negative number.
  EXPECT_EQ(rows[0].features[CONTRACT_YEARS], 6);
  EXPECT_EQ(rows[0].features[GOALKEEPER], 1);
  EXPECT_EQ(rows[1].features[CONTRACT_YEARS], 0);
  // GK must be a word of its own in the positions, so "GKX" doesn't count.
  EXPECT_EQ(rows[1].features[GOALKEEPER], 0);
  EXPECT_TRUE(std::isnan(rows[2].features[CONTRACT_YEARS]));
  // A gender that isn't recognised becomes a missing value and not a third number.
  EXPECT_TRUE(std::isnan(rows[2].features[GENDER]));
  // A negative reputation counts as 0 and log(1 + 0) is 0, so the feature is present and not
  // missing. The wage of 0 comes out the same way.
  EXPECT_EQ(rows[2].features[HOME_REPUTATION], 0);
  EXPECT_EQ(rows[2].features[WAGE], 0);
  EXPECT_EQ(rows[0].features[GENDER], 0);
  EXPECT_TRUE(std::isnan(rows[2].features[CURRENT_ABILITY]));
}

// Every field of two loaded rows, NaN equal to NaN.
void expect_same_rows(const std::vector<valuation::Row>& a, const std::vector<valuation::Row>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].uid);
    EXPECT_EQ(a[i].uid, b[i].uid);
    EXPECT_EQ(a[i].rowid, b[i].rowid);
    EXPECT_EQ(a[i].target, b[i].target);
    EXPECT_EQ(a[i].club_resolved, b[i].club_resolved);
    EXPECT_EQ(a[i].squad_status, b[i].squad_status);
    EXPECT_EQ(a[i].club_nation, b[i].club_nation);
    for (size_t f = 0; f < FEATURES; ++f)
      EXPECT_TRUE(std::memcmp(&a[i].features[f], &b[i].features[f], sizeof(double)) == 0 ||
                  (std::isnan(a[i].features[f]) && std::isnan(b[i].features[f])))
          << f;
  }
}

// Read in runs of rowids on connections of their own, the rows come as one
// scan gives them, whatever the parts, with rowids missing between and at
// the ends; a table with one row, none, or a connection without a file read
// as load does.
TEST_F(ValuationSnapshot, RowsReadInPartsAreTheRowsOfOneScan) {
  build(500, 50, {{{"uid", "x"}, {"club_uid", "C9"}, {"gender", "Female"}}});
  {
    qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadWrite);
    // Leaves a gap in every run of seven rowids and cuts off both ends. The parts then can't rely
    // on the rowids being dense or starting at 1.
    db.exec("DELETE FROM players WHERE rowid % 7 = 3 OR rowid < 4 OR rowid > 540");
  }
  qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadOnly);
  const std::vector<valuation::Row> whole = load(db, "2026-07-15");
  ASSERT_GT(whole.size(), 400u);
  // Each count of parts is compared with the same single scan, in order, so a row lost, doubled or
  // moved where two parts meet would show.
  for (const size_t parts : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, LOAD_PARTS}) {
    SCOPED_TRACE(parts);
    expect_same_rows(load_in_parts(db, "2026-07-15", parts), whole);
  }
  // More parts than rowids.
  {
    qv::sqlite::Connection write(file_.string(), qv::sqlite::Connection::Mode::ReadWrite);
    // Leaves at most three rowids for seven parts, so some parts have nothing to read.
    write.exec("DELETE FROM players WHERE rowid > (SELECT min(rowid) FROM players) + 2");
  }
  expect_same_rows(load_in_parts(db, "2026-07-15", 7), load(db, "2026-07-15"));
  {
    qv::sqlite::Connection write(file_.string(), qv::sqlite::Connection::Mode::ReadWrite);
    write.exec("DELETE FROM players");
  }
  EXPECT_TRUE(load_in_parts(db, "2026-07-15", 4).empty());
  // An in-memory SQLite database belongs to its one connection. Another connection would not see
  // its rows, so the parts have to be read through the given one.
  SnapshotFixture memory(":memory:");
  memory.player({{"uid", "m"}, {"ca", int64_t{100}}});
  expect_same_rows(load_in_parts(memory.db(), "2026-07-15", 4), load(memory.db(), "2026-07-15"));
}

// Opened as binary so that the bytes come back without any translation of line ends. A file that
// can't be opened gives an empty string and no error.
std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST_F(ValuationSnapshot, AMetaTableWithoutGameDateFailsAndChangesNothing) {
  build(500, 50);
  {
    qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadWrite);
    db.exec("DELETE FROM meta WHERE key = 'game_date'");
  }
  // Taken after the row is deleted, so the comparison covers only what the run does. The run opens
  // the file for writing and could change it.
  const std::string before = bytes_of(file_);
  Result<std::optional<Estimates>> result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "DATABASE");
  EXPECT_EQ(bytes_of(file_), before);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folder(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    out[entry.path().filename().string()] = bytes_of(entry.path());
  return out;
}

TEST_F(ValuationSnapshot, TheToolPrintsTheReportOrOneLineOfError) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("qv-valuate-{}", ::getpid());
  // Clears what an earlier process with the same id may have left, since copy_file fails when its
  // target exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  build(500, 50);
  // Copied before game_date is deleted from the original. The second copy, made afterwards, is the
  // one without it.
  std::filesystem::copy_file(file_, dir / "good.sqlite");
  {
    qv::sqlite::Connection db(file_.string(), qv::sqlite::Connection::Mode::ReadWrite);
    db.exec("DELETE FROM meta WHERE key = 'game_date'");
  }
  std::filesystem::copy_file(file_, dir / "undated.sqlite");
  std::ofstream(dir / "notes.txt") << "not a snapshot\n";
  // Taken once all inputs are in place and before the first run, so it covers the good run as well
  // as the three bad ones.
  const std::map<std::string, std::string> before = folder(dir);

  const qv::testing::ToolRun good =
      qv::testing::run_tool(QV_VALUATE, {(dir / "good.sqlite").string()});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out.rfind(R"({"version":"value-gbm-1","trainedOn":500,"holdout":50,)", 0), 0u)
      << good.out;
  EXPECT_NE(good.out.find("compute_with: "), std::string::npos) << good.out;

  // A path that doesn't exist, a file that is no database and a snapshot without a date must all
  // end with status 1.
  for (const char* name : {"missing.sqlite", "notes.txt", "undated.sqlite"}) {
    SCOPED_TRACE(name);
    const qv::testing::ToolRun bad = qv::testing::run_tool(QV_VALUATE, {(dir / name).string()});
    EXPECT_EQ(bad.status, 1);
    // One line break in all, and it is the last character, so the message is a single finished
    // line.
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    EXPECT_EQ(bad.err.back(), '\n');
  }
  // Also shows that the tool didn't create missing.sqlite, as opening a database with SQLite can
  // do, and left no journal behind.
  EXPECT_EQ(folder(dir), before) << "no file made or changed";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::host::valuation
