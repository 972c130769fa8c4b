#include "host/stats/valuation.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "host/base/rowid_runs.hpp"
#include "host/core/connection.hpp"

namespace qv::host::valuation {

namespace {

using qv::sqlite::ValueType;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double LN_2 = 0.6931471805599453;

// A number column: NULL is none, text or a blob a database error.
std::optional<double> number_at(const qv::sqlite::Statement& stmt, int column) {
  switch (stmt.column_type(column)) {
    case ValueType::Null:
      return std::nullopt;
    case ValueType::Integer:
    case ValueType::Real:
      return stmt.column_double(column);
    default:
      throw qv::sqlite::SqliteError("players column " + stmt.column_name(column) +
                                    " is not a number");
  }
}

std::string required_text(const qv::sqlite::Statement& stmt, int column) {
  const std::optional<std::string_view> text = stmt.column_text_or_null(column);
  if (!text)
    throw qv::sqlite::SqliteError("players column " + stmt.column_name(column) + " is NULL");
  return std::string(*text);
}

double or_nan(std::optional<double> v) {
  return v ? *v : NaN;
}

// ln(1 + max(v, 0)); NaN when missing.
double log_scale(std::optional<double> v) {
  return v ? std::log(1.0 + std::max(*v, 0.0)) : NaN;
}

bool is_goalkeeper(std::optional<std::string_view> positions) {
  if (!positions) return false;
  std::string_view rest = *positions;
  for (;;) {
    const size_t space = rest.find(' ');
    if (rest.substr(0, space) == "GK") return true;
    if (space == std::string_view::npos) return false;
    rest.remove_prefix(space + 1);
  }
}

constexpr std::string_view LOAD_QUERY =
    "SELECT p.uid, p.ca, p.pa, p.age, p.rep_current, p.rep_home, p.rep_world, p.club_reputation, "
    "p.wage, (julianday(p.contract_end) - julianday(?1)) / 365.25, p.squad_status, p.gender, "
    "p.on_loan, p.natural_positions, c.nation_id, p.value, p.value_state, p.club_state, p.rowid "
    "FROM players p LEFT JOIN clubs c ON c.uid = p.club_uid";

}  // namespace

// A few threads that live for one compute_with and take tasks by index, so
// that 400 iterations do not start thousands of threads. Which thread runs a
// task never matters: every task writes only its own part of the output. A
// run ends when its tasks are done, not when every thread has woken: on a
// busy machine a sleeping thread finds the tasks taken and goes back to
// sleep, and the caller never waits for it.
class Workers {
 public:
  explicit Workers(size_t threads) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs task(k) for every k below count, on the workers and the caller.
  void run(size_t count, const std::function<void(size_t)>& task) {
    if (threads_.empty() || count <= 1) {
      for (size_t k = 0; k < count; ++k) task(k);
      return;
    }
    uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      generation = ++generation_;
      task_ = &task;
      count_ = count;
      done_count_.store(0);
      next_.store(generation << 32);
    }
    wake_.notify_all();
    take_all(&task, count, generation);
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return done_count_.load() == count; });
    task_ = nullptr;
  }

 private:
  // Claims task indexes of this generation only: a thread that wakes late
  // never takes a task of a later run with the function of an earlier one.
  void take_all(const std::function<void(size_t)>* task, size_t count, uint64_t generation) {
    uint64_t next = next_.load();
    for (;;) {
      if (next >> 32 != (generation & 0xffffffffu)) return;
      const size_t k = next & 0xffffffffu;
      if (k >= count) return;
      if (!next_.compare_exchange_weak(next, next + 1)) continue;
      (*task)(k);
      if (done_count_.fetch_add(1) + 1 == count) {
        std::lock_guard<std::mutex> hold(mutex_);
        done_.notify_one();
      }
      next = next_.load();
    }
  }
  void serve() {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(size_t)>* task = nullptr;
      size_t count = 0;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        task = task_;
        count = count_;
      }
      take_all(task, count, seen);
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0;
  std::atomic<uint64_t> next_{0};  // the generation above, the next task index below
  std::atomic<size_t> done_count_{0};
  uint64_t generation_ = 0;
  bool stopping_ = false;
};

namespace {

// Runs `work(begin, end)` over consecutive runs of [0, count) of
// ceil(count / workers) rows (at most 8 runs).
template <class Work>
void in_chunks(Workers& pool, size_t count, size_t workers, const Work& work) {
  workers = std::clamp<size_t>(workers, 1, 8);
  const size_t chunk = std::max<size_t>((count + workers - 1) / workers, 1);
  const size_t chunks = (count + chunk - 1) / chunk;
  pool.run(chunks, [&](size_t k) { work(k * chunk, std::min(k * chunk + chunk, count)); });
}

// Large nodes split their features among this many threads, each filling
// its features' histograms in one pass over the rows: one thread per feature
// would read every row fifteen times over.
constexpr size_t FEATURE_GROUPS = 5;
// A node of at least this many times per_feature_from rows also partitions
// in runs of rows on those threads.
constexpr size_t PARTITION_IN_RUNS = 4;

using Double2 = double __attribute__((vector_size(16)));
using Mask2 = int64_t __attribute__((vector_size(16)));

// One training row as the grower keeps it: its bins, its residual and its
// place in the caller's rows, moved as one block by the partitions.
struct alignas(32) WorkRow {
  std::array<uint8_t, 16> bins;  // the first FEATURES used
  double residual;
  uint32_t index;
};
static_assert(sizeof(WorkRow) == 32);

// One histogram bin: {residual sum, row count}. The count is a whole number
// held exactly in a double, so both add in one instruction.
using Histogram = std::array<Double2, BINS>;

struct Split {
  bool found = false;
  double gain = 0;
  uint8_t threshold = 0;
};

// The best threshold of one feature's histogram over a node of c rows
// summing to s.
Split best_threshold(const Histogram& histogram, int64_t c, double s) {
  Split best;
  int64_t n_left = 0;
  double left = 0;
  for (size_t t = 0; t + 1 < BINS; ++t) {
    n_left += static_cast<int64_t>(histogram[t][1]);
    left += histogram[t][0];
    const int64_t n_right = c - n_left;
    if (n_left < MIN_SIDE_ROWS || n_right < MIN_SIDE_ROWS) continue;
    const double right = s - left;
    const double gain = left * left / static_cast<double>(n_left) +
                        right * right / static_cast<double>(n_right) -
                        s * s / static_cast<double>(c);
    if (gain > MIN_GAIN && (!best.found || gain > best.gain))
      best = Split{true, gain, static_cast<uint8_t>(t)};
  }
  return best;
}

// A feature whose rows in a node fall in two bins only (a flag, mostly).
struct TwoBins {
  uint8_t feature = 0;
  uint8_t low = 0;
  uint8_t high = 0;
};

// How a node's histograms are filled. A feature whose rows all share one bin
// can split neither the node nor any node below it and is left out. The
// features with two bins keep both bins' sums in registers: in memory, the
// bin that nearly every row adds to would make each row wait for the last.
struct Plan {
  std::array<uint8_t, FEATURES> many{};  // in memory, by bin
  size_t many_count = 0;
  std::array<TwoBins, FEATURES> two{};
  size_t two_count = 0;

  std::span<const uint8_t> in_memory() const { return {many.data(), many_count}; }
  std::span<const TwoBins> in_registers() const { return {two.data(), two_count}; }
  bool empty() const { return many_count == 0 && two_count == 0; }

  // Adds a feature from the bins its rows use (`used[b]`), in feature order.
  void add(uint8_t feature, const std::array<bool, BINS>& used) {
    std::array<uint8_t, BINS> bins{};
    size_t count = 0;
    for (size_t b = 0; b < BINS; ++b)
      if (used[b]) bins[count++] = static_cast<uint8_t>(b);
    if (count == 2)
      two[two_count++] = TwoBins{feature, bins[0], bins[1]};
    else if (count > 2)
      many[many_count++] = feature;
  }
};

Plan plan_of(const WorkRow* rows, size_t count) {
  std::array<std::array<bool, BINS>, FEATURES> used{};
  for (size_t k = 0; k < count; ++k)
    for (size_t f = 0; f < FEATURES; ++f) used[f][rows[k].bins[f]] = true;
  Plan plan;
  for (size_t f = 0; f < FEATURES; ++f) plan.add(static_cast<uint8_t>(f), used[f]);
  return plan;
}

double sum_of(const WorkRow* rows, size_t count) {
  double s = 0;
  for (size_t k = 0; k < count; ++k) s += rows[k].residual;
  return s;
}

// The histograms of K features over consecutive rows in one pass, each bin
// summing its rows in row order; answers the rows' residual sum, also in row
// order. K is fixed so that the loop over the features unrolls.
template <size_t K>
double fill_in_memory(const WorkRow* rows, size_t count, const uint8_t* features,
                      Histogram* histograms) {
  std::array<Histogram*, K> histogram{};
  std::array<uint8_t, K> feature{};
  for (size_t j = 0; j < K; ++j) {
    feature[j] = features[j];
    histogram[j] = &histograms[features[j]];
    histogram[j]->fill(Double2{0, 0});
  }
  double s = 0;
  for (size_t k = 0; k < count; ++k) {
    const double r = rows[k].residual;
    s += r;
    const Double2 add = {r, 1.0};
    for (size_t j = 0; j < K; ++j) (*histogram[j])[rows[k].bins[feature[j]]] += add;
  }
  return s;
}

using Fill = double (*)(const WorkRow*, size_t, const uint8_t*, Histogram*);
template <size_t... K>
constexpr std::array<Fill, sizeof...(K)> fills(std::index_sequence<K...>) {
  return {&fill_in_memory<K>...};
}
constexpr std::array<Fill, FEATURES + 1> FILLS = fills(std::make_index_sequence<FEATURES + 1>{});

double fill_in_memory(const WorkRow* rows, size_t count, std::span<const uint8_t> features,
                      Histogram* histograms) {
  return FILLS[features.size()](rows, count, features.data(), histograms);
}

// The same for up to four two-bin features, each row adding its residual to
// its own bin and an exact zero to the other: a sum that starts at +0 is
// never -0, so adding +0 leaves it as it is, and each bin still sums its rows
// in row order.
template <size_t K>
double fill_in_registers(const WorkRow* rows, size_t count, const TwoBins* features,
                         Histogram* histograms) {
  std::array<Double2, K> low{}, high{};
  std::array<uint8_t, K> feature{};
  // Per feature and bin, all ones for the low bin: one load in place of a
  // compare and a broadcast per row.
  std::array<std::array<Mask2, BINS>, K> is_low{};
  for (size_t j = 0; j < K; ++j) {
    feature[j] = features[j].feature;
    is_low[j][features[j].low] = Mask2{-1, -1};
  }
  double s = 0;
  for (size_t k = 0; k < count; ++k) {
    const double r = rows[k].residual;
    s += r;
    const Mask2 add = reinterpret_cast<Mask2>(Double2{r, 1.0});
    for (size_t j = 0; j < K; ++j) {
      const Mask2 mask = is_low[j][rows[k].bins[feature[j]]];
      low[j] += reinterpret_cast<Double2>(add & mask);
      high[j] += reinterpret_cast<Double2>(add & ~mask);
    }
  }
  for (size_t j = 0; j < K; ++j) {
    Histogram& h = histograms[features[j].feature];
    h.fill(Double2{0, 0});
    h[features[j].low] = low[j];
    h[features[j].high] = high[j];
  }
  return s;
}

double fill_in_registers(const WorkRow* rows, size_t count, std::span<const TwoBins> features,
                         Histogram* histograms) {
  double s = 0;
  for (size_t first = 0; first < features.size(); first += 4) {
    const TwoBins* part = features.data() + first;
    switch (std::min<size_t>(features.size() - first, 4)) {
      case 1:
        s = fill_in_registers<1>(rows, count, part, histograms);
        break;
      case 2:
        s = fill_in_registers<2>(rows, count, part, histograms);
        break;
      case 3:
        s = fill_in_registers<3>(rows, count, part, histograms);
        break;
      default:
        s = fill_in_registers<4>(rows, count, part, histograms);
        break;
    }
  }
  return s;
}

// The parts of a node's histograms that run at once: runs of the features in
// memory, then the two-bin features together.
struct Parts {
  size_t in_memory = 0;
  bool in_registers = false;
  size_t count() const { return in_memory + (in_registers ? 1 : 0); }
};

Parts parts_of(const Plan& plan, size_t threads) {
  Parts parts;
  parts.in_registers = plan.two_count > 0;
  parts.in_memory =
      std::min(plan.many_count, threads > parts.count() ? threads - parts.count() : 1);
  return parts;
}

// The split that a node's histograms give, with the plan of its children.
struct Chosen {
  std::optional<uint8_t> feature;
  Split split;
  Plan below;
};

Chosen choose(const std::array<Histogram, FEATURES>& histograms, const Plan& plan, size_t c,
              double s) {
  Chosen out;
  std::array<bool, FEATURES> planned{};
  for (uint8_t f : plan.in_memory()) planned[f] = true;
  for (const TwoBins& t : plan.in_registers()) planned[t.feature] = true;
  // In feature order: equal gains keep the lower feature.
  for (size_t f = 0; f < FEATURES; ++f) {
    if (!planned[f]) continue;
    const Split split = best_threshold(histograms[f], static_cast<int64_t>(c), s);
    if (split.found && split.gain > MIN_GAIN && (!out.feature || split.gain > out.split.gain)) {
      out.feature = static_cast<uint8_t>(f);
      out.split = split;
    }
    std::array<bool, BINS> used{};
    for (size_t b = 0; b < BINS; ++b) used[b] = histograms[f][b][1] > 0;
    out.below.add(static_cast<uint8_t>(f), used);
  }
  return out;
}

// Walks the rows once from the front, swapping each row whose bin is at most
// the threshold with the first place no such row holds yet: the rows going
// left keep their order at the front. The swap is done by masks, as a branch
// on the bin would be mispredicted half the time. Answers where the right
// side begins.
__attribute__((always_inline)) inline size_t partition_rows(WorkRow* rows, size_t c,
                                                            uint8_t feature, uint8_t threshold) {
  using Mask4 = int64_t __attribute__((vector_size(32)));
  size_t taken = 0;
  for (size_t k = 0; k < c; ++k) {
    const int64_t bit = -static_cast<int64_t>(rows[k].bins[feature] <= threshold);
    const Mask4 left = {bit, bit, bit, bit};
    Mask4 front, here;
    std::memcpy(&front, &rows[taken], sizeof front);
    std::memcpy(&here, &rows[k], sizeof here);
    const Mask4 new_front = (here & left) | (front & ~left);
    const Mask4 new_here = (front & left) | (here & ~left);
    std::memcpy(&rows[taken], &new_front, sizeof new_front);
    std::memcpy(&rows[k], &new_here, sizeof new_here);
    taken += static_cast<size_t>(-bit);
  }
  return taken;
}

#if defined(__x86_64__)
// The same walk where the processor has 32-byte registers: a row is one load
// and one store instead of two each. It only moves bytes, so the order it
// leaves is the same.
__attribute__((target("avx2"))) size_t partition_wide(WorkRow* rows, size_t c, uint8_t feature,
                                                      uint8_t threshold) {
  return partition_rows(rows, c, feature, threshold);
}

bool has_wide_registers() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

size_t partition_in_place(WorkRow* rows, size_t c, uint8_t feature, uint8_t threshold) {
#if defined(__x86_64__)
  if (has_wide_registers()) return partition_wide(rows, c, feature, threshold);
#endif
  return partition_rows(rows, c, feature, threshold);
}

// Grows trees over rows that the partitions reorder, so that every node
// reads its rows from one run of memory. With threads, a node of at least
// `per_feature_from` rows fills its histograms in feature groups at once and
// moves its rows into the other copy of the rows, in runs at once for the
// largest; a smaller node grows its whole subtree in place on one thread,
// beside the other small subtrees. Every histogram, sum and partition is the
// one a single thread would make.
class Grower {
 public:
  Grower(Workers& pool, const Threads& threads, size_t rows)
      : pool_(pool), threads_(threads), moves_(rows) {
    rows_[0].resize(rows);
    rows_[1].resize(rows);
  }

  // The rows every tree starts from, in the caller's order.
  std::span<WorkRow> start() { return rows_[0]; }
  // When set, every leaf adds its value times the learning rate to the
  // predictions of its rows (by index): the scaled tree's output, unwalked.
  double* predictions = nullptr;

  // One tree over the start rows, its root at `depth`.
  Tree grow(int depth, const Plan& plan) {
    Tree tree;
    const size_t n = rows_[0].size();
    sketch_.clear();
    jobs_.clear();
    if (!threads_.per_feature_from) {
      grow_alone(rows_[0].data(), 0, n, depth, plan, tree);
      return tree;
    }
    sketch(0, 0, n, depth, plan);
    // The largest subtrees first, so that the threads finish together.
    std::vector<size_t> order(jobs_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return jobs_[a].end - jobs_[a].begin > jobs_[b].end - jobs_[b].begin;
    });
    pool_.run(order.size(), [&](size_t k) {
      Job& job = jobs_[order[k]];
      grow_alone(rows_[job.side].data(), job.begin, job.end, job.depth, job.plan, job.tree);
    });
    if (predictions)
      for (const Sketch& s : sketch_)
        if (s.job || s.node.leaf)
          for (size_t k = s.begin; k < s.end; ++k)
            predictions[rows_[s.side][k].index] += rows_[s.side][k].residual;
    emit(0, tree);
    return tree;
  }

  // The indexes of the rows in the order the last tree's partitions left
  // them.
  std::vector<uint32_t> order() const {
    std::vector<uint32_t> out(rows_[0].size());
    for (size_t k = 0; k < out.size(); ++k) out[k] = rows_[0][k].index;
    for (const Sketch& s : sketch_)
      if (s.job || s.node.leaf)
        for (size_t k = s.begin; k < s.end; ++k) out[k] = rows_[s.side][k].index;
    return out;
  }

 private:
  struct Job {
    size_t begin = 0, end = 0;
    int depth = 0;
    Plan plan;
    int side = 0;
    Tree tree;
  };
  // A large node: a split or a leaf grown here, or a subtree left to a job.
  struct Sketch {
    Node node;
    std::optional<size_t> job;
    size_t left = 0, right = 0;
    int side = 0;  // the rows' copy, over [begin, end)
    size_t begin = 0, end = 0;
  };

  // The whole subtree on this thread, partitioning in place.
  uint32_t grow_alone(WorkRow* rows, size_t begin, size_t end, int depth, const Plan& plan,
                      Tree& tree) {
    const size_t c = end - begin;
    WorkRow* node = rows + begin;
    const auto at = static_cast<uint32_t>(tree.size());
    tree.push_back(Node{});
    if (depth >= MAX_DEPTH || c < 2 * static_cast<size_t>(MIN_SIDE_ROWS)) {
      tree[at] = leaf(node, c, sum_of(node, c));
      return at;
    }
    std::array<Histogram, FEATURES> histograms;
    double s = plan.empty() ? sum_of(node, c)
                            : fill_in_memory(node, c, plan.in_memory(), histograms.data());
    if (plan.two_count) s = fill_in_registers(node, c, plan.in_registers(), histograms.data());
    const Chosen chosen = choose(histograms, plan, c, s);
    if (!chosen.feature) {
      tree[at] = leaf(node, c, s);
      return at;
    }
    const size_t middle =
        begin + partition_in_place(node, c, *chosen.feature, chosen.split.threshold);
    const uint32_t left = grow_alone(rows, begin, middle, depth + 1, chosen.below, tree);
    const uint32_t right = grow_alone(rows, middle, end, depth + 1, chosen.below, tree);
    tree[at] = Node{false, *chosen.feature, chosen.split.threshold, left, right, 0};
    return at;
  }

  // The nodes of at least per_feature_from rows, each with every thread;
  // the smaller ones become jobs.
  size_t sketch(int side, size_t begin, size_t end, int depth, const Plan& plan) {
    const size_t c = end - begin;
    const size_t at = sketch_.size();
    sketch_.emplace_back();
    sketch_[at].side = side;
    sketch_[at].begin = begin;
    sketch_[at].end = end;
    if (c < *threads_.per_feature_from) {
      sketch_[at].job = jobs_.size();
      jobs_.push_back(Job{begin, end, depth, plan, side, {}});
      return at;
    }
    WorkRow* node = rows_[side].data() + begin;
    if (depth >= MAX_DEPTH || c < 2 * static_cast<size_t>(MIN_SIDE_ROWS)) {
      sketch_[at].node = leaf(node, c, sum_of(node, c));
      return at;
    }
    std::array<Histogram, FEATURES> histograms;
    const Parts parts = parts_of(plan, FEATURE_GROUPS);
    std::array<double, FEATURE_GROUPS + 1> sums{};
    pool_.run(std::max<size_t>(parts.count(), 1), [&](size_t g) {
      const size_t m = plan.many_count, p = parts.in_memory;
      if (g < p)
        sums[g] = fill_in_memory(node, c,
                                 plan.in_memory().subspan(g * m / p, (g + 1) * m / p - g * m / p),
                                 histograms.data());
      else if (parts.in_registers)
        sums[g] = fill_in_registers(node, c, plan.in_registers(), histograms.data());
      else
        sums[g] = sum_of(node, c);
    });
    // Every part summed the same rows in the same order.
    const Chosen chosen = choose(histograms, plan, c, sums[0]);
    if (!chosen.feature) {
      sketch_[at].node = leaf(node, c, sums[0]);
      return at;
    }
    const size_t middle = begin + partition_apart(node, rows_[1 - side].data() + begin, c,
                                                  *chosen.feature, chosen.split.threshold);
    const size_t left = sketch(1 - side, begin, middle, depth + 1, chosen.below);
    const size_t right = sketch(1 - side, middle, end, depth + 1, chosen.below);
    sketch_[at].node = Node{false, *chosen.feature, chosen.split.threshold, 0, 0, 0};
    sketch_[at].left = left;
    sketch_[at].right = right;
    return at;
  }

  // The partition of partition_in_place, written from `from` into `to`: the
  // swaps run once over the rows' places alone, then the rows move to their
  // places in runs at once.
  size_t partition_apart(const WorkRow* from, WorkRow* to, size_t c, uint8_t feature,
                         uint8_t threshold) {
    uint32_t* moves = moves_.data();  // the place each row comes from
    size_t taken = 0;
    for (size_t k = 0; k < c; ++k) {
      moves[k] = static_cast<uint32_t>(k);
      const bool left = from[k].bins[feature] <= threshold;
      const uint32_t front = moves[taken], here = moves[k];
      moves[taken] = left ? here : front;
      moves[k] = left ? front : here;
      taken += left;
    }
    const size_t runs = c >= PARTITION_IN_RUNS * *threads_.per_feature_from ? FEATURE_GROUPS : 1;
    const size_t run = (c + runs - 1) / runs;
    pool_.run(runs, [&](size_t r) {
      for (size_t q = r * run; q < std::min(c, (r + 1) * run); ++q) to[q] = from[moves[q]];
    });
    return taken;
  }

  void emit(size_t at, Tree& tree) {
    const Sketch& s = sketch_[at];
    if (s.job) {
      const auto base = static_cast<uint32_t>(tree.size());
      for (Node node : jobs_[*s.job].tree) {
        if (!node.leaf) {
          node.left += base;
          node.right += base;
        }
        tree.push_back(node);
      }
      return;
    }
    const auto here = static_cast<uint32_t>(tree.size());
    tree.push_back(s.node);
    if (s.node.leaf) return;
    tree[here].left = static_cast<uint32_t>(tree.size());
    emit(s.left, tree);
    tree[here].right = static_cast<uint32_t>(tree.size());
    emit(s.right, tree);
  }

  // With threads, a leaf keeps its scaled value in its rows' residuals, to
  // be added once the tree is whole: rows of one cache line of predictions
  // lie in many leaves, and threads adding at once would fight over it.
  Node leaf(WorkRow* rows, size_t c, double s) {
    const double value = s / static_cast<double>(c);
    const double scaled = value * LEARNING_RATE;
    if (predictions && !threads_.per_feature_from)
      for (size_t k = 0; k < c; ++k) predictions[rows[k].index] += scaled;
    else if (predictions)
      for (size_t k = 0; k < c; ++k) rows[k].residual = scaled;
    return Node{true, 0, 0, 0, 0, value};
  }

  Workers& pool_;
  const Threads& threads_;
  std::array<std::vector<WorkRow>, 2> rows_;
  std::vector<uint32_t> moves_;
  std::vector<Sketch> sketch_;
  std::vector<Job> jobs_;
};

WorkRow work_row(const uint8_t* bins, double residual, uint32_t index) {
  WorkRow out{};
  std::copy(bins, bins + FEATURES, out.bins.begin());
  out.residual = residual;
  out.index = index;
  return out;
}

}  // namespace

namespace {

// Every row of a load statement whose ?1 is bound to the game date.
std::vector<Row> rows_of(qv::sqlite::Statement& stmt) {
  std::vector<Row> rows;
  while (stmt.step()) {
    Row row;
    row.uid = required_text(stmt, 0);
    const std::optional<double> ca = number_at(stmt, 1);
    const std::optional<double> pa = number_at(stmt, 2);
    Features& f = row.features;
    f[CURRENT_ABILITY] = or_nan(ca);
    f[POTENTIAL_ABILITY] = pa ? *pa : or_nan(ca);
    f[HEADROOM] = pa && ca ? *pa - *ca : NaN;
    f[AGE] = or_nan(number_at(stmt, 3));
    f[CURRENT_REPUTATION] = log_scale(number_at(stmt, 4));
    f[HOME_REPUTATION] = log_scale(number_at(stmt, 5));
    f[WORLD_REPUTATION] = log_scale(number_at(stmt, 6));
    f[CLUB_REPUTATION] = log_scale(number_at(stmt, 7));
    f[WAGE] = log_scale(number_at(stmt, 8));
    const double years = or_nan(number_at(stmt, 9));
    f[CONTRACT_YEARS] = std::isnan(years) ? NaN : std::clamp(years, 0.0, 6.0);
    row.squad_status = std::string(stmt.column_text_or_null(10).value_or(""));
    f[SQUAD_STATUS] = NaN;
    const std::string gender = required_text(stmt, 11);
    f[GENDER] = gender == "Male" ? 0.0 : gender == "Female" ? 1.0 : NaN;
    f[ON_LOAN] = or_nan(number_at(stmt, 12));
    f[GOALKEEPER] = is_goalkeeper(stmt.column_text_or_null(13)) ? 1.0 : 0.0;
    row.club_nation = stmt.column_int_or_null(14);
    f[CLUB_NATION] = NaN;
    const std::optional<double> value = number_at(stmt, 15);
    const std::optional<std::string_view> value_state = stmt.column_text_or_null(16);
    const std::string club_state = required_text(stmt, 17);
    const std::optional<int64_t> rowid = stmt.column_int_or_null(18);
    if (!rowid) throw qv::sqlite::SqliteError("a players rowid is NULL");
    row.rowid = *rowid;
    row.club_resolved = club_state == "resolved";
    if (value_state == "ok" && row.club_resolved && value && *value > 0)
      row.target = std::log(*value);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> file_of(qv::sqlite::Connection& db) {
  const char* file = db.handle() ? sqlite3_db_filename(db.handle(), "main") : nullptr;
  if (!file || !*file) return std::nullopt;
  return std::string(file);
}

}  // namespace

std::vector<Row> load(qv::sqlite::Connection& db, const std::optional<std::string>& game_date) {
  qv::sqlite::Statement stmt = db.prepare(LOAD_QUERY);
  stmt.bind(1, game_date);
  return rows_of(stmt);
}

std::vector<Row> load_in_parts(qv::sqlite::Connection& db,
                               const std::optional<std::string>& game_date, size_t parts) {
  const std::optional<std::string> file = file_of(db);
  int64_t low = 0, high = -1;
  {
    qv::sqlite::Statement ends = db.prepare("SELECT min(rowid), max(rowid) FROM players");
    if (ends.step() && !ends.is_null(0)) {
      low = ends.column_int(0);
      high = ends.column_int(1);
    }
  }
  // The runs' first rowids in unsigned arithmetic, which wraps as the
  // signed rowids do: rowids may take the whole 64-bit range.
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  if (!file || parts <= 1 || high < low || span == std::numeric_limits<uint64_t>::max() ||
      span + 1 < parts)
    return load(db, game_date);
  // Runs of rowids, each read in rowid order, the order of the whole scan.
  const std::string query =
      std::string(LOAD_QUERY) + " WHERE p.rowid >= ?2 AND p.rowid <= ?3 ORDER BY p.rowid";
  std::vector<std::vector<Row>> read(parts);
  read_rowid_runs(*file, nullptr, parts, low, high,
                  [&](qv::sqlite::Connection& c, size_t k, int64_t first, int64_t last) {
                    qv::sqlite::Statement stmt = c.prepare(query);
                    stmt.bind(1, game_date);
                    stmt.bind(2, first);
                    stmt.bind(3, last);
                    read[k] = rows_of(stmt);
                  });
  std::vector<Row> rows;
  size_t total = 0;
  for (const std::vector<Row>& r : read) total += r.size();
  rows.reserve(total);
  for (std::vector<Row>& r : read) std::move(r.begin(), r.end(), std::back_inserter(rows));
  return rows;
}

uint32_t uid_hash(std::string_view uid) {
  uint32_t hash = 2166136261u;
  for (char ch : uid) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 16777619u;
  }
  return hash;
}

std::vector<double> target_encode(std::span<const std::string> categories,
                                  std::span<const size_t> training, std::span<const double> targets,
                                  double mean) {
  struct Sum {
    double sum = 0;
    double count = 0;
  };
  std::unordered_map<std::string_view, Sum> sums;
  for (size_t k = 0; k < training.size(); ++k) {
    Sum& s = sums[categories[training[k]]];
    s.sum += targets[k];
    s.count += 1;
  }
  std::unordered_map<std::string_view, double> values;
  for (const auto& [category, s] : sums)
    values.emplace(category, (s.sum + ENCODING_WEIGHT * mean) / (s.count + ENCODING_WEIGHT));
  std::vector<double> out;
  out.reserve(categories.size());
  for (const std::string& category : categories) {
    const auto found = values.find(category);
    out.push_back(found == values.end() ? mean : found->second);
  }
  return out;
}

std::vector<double> cut_points(std::vector<double> values) {
  std::erase_if(values, [](double v) { return std::isnan(v); });
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  const size_t d = values.size();
  if (d <= MAX_EDGES) return values;
  std::vector<double> edges;
  edges.reserve(SPREAD_EDGES);
  for (size_t k = 1; k <= SPREAD_EDGES; ++k) edges.push_back(values[k * d / (MAX_EDGES)]);
  return edges;
}

uint8_t bin_of(double value, std::span<const double> edges) {
  if (std::isnan(value)) return 0;
  if (edges.empty()) return 1;
  return static_cast<uint8_t>(
      1 + (std::lower_bound(edges.begin(), edges.end(), value) - edges.begin()));
}

namespace {

// The threads a training needs beside the caller: the feature groups of
// large nodes.
size_t helper_threads(const Threads& threads) {
  return threads.per_feature_from ? FEATURE_GROUPS - 1 : 0;
}

}  // namespace

uint32_t grow(const BinMatrix& bins, std::span<const double> residuals, std::span<uint32_t> slice,
              int depth, Tree& tree, const Threads& threads) {
  Workers pool(helper_threads(threads));
  Grower grower(pool, threads, slice.size());
  const std::span<WorkRow> start = grower.start();
  for (size_t k = 0; k < slice.size(); ++k)
    start[k] = work_row(bins.row(slice[k]), residuals[slice[k]], slice[k]);
  const Tree grown = grower.grow(depth, plan_of(start.data(), start.size()));
  const auto base = static_cast<uint32_t>(tree.size());
  for (Node node : grown) {
    if (!node.leaf) {
      node.left += base;
      node.right += base;
    }
    tree.push_back(node);
  }
  const std::vector<uint32_t> order = grower.order();
  std::copy(order.begin(), order.end(), slice.begin());
  return base;
}

Tree scale(const Tree& tree, double factor) {
  Tree out = tree;
  for (Node& node : out)
    if (node.leaf) node.value *= factor;
  return out;
}

double output_of(const Tree& tree, const uint8_t* bins) {
  const Node* node = &tree[0];
  while (!node->leaf)
    node = &tree[bins[node->feature] > node->threshold ? node->right : node->left];
  return node->value;
}

std::vector<double> Model::fit_with(const BinMatrix& training, std::span<const double> y,
                                    const Threads& threads, const Progress& progress) {
  const size_t n = training.rows();
  double sum = 0;
  for (double v : y) sum += v;
  base = sum / static_cast<double>(n);
  trees.clear();
  trees.reserve(TREES);
  std::vector<double> prediction(n, base);
  std::vector<WorkRow> rows(n);
  for (size_t i = 0; i < n; ++i) rows[i] = work_row(training.row(i), 0, static_cast<uint32_t>(i));
  // The same rows start every tree, so their features' bins are planned once.
  const Plan plan = plan_of(rows.data(), n);
  Workers pool(helper_threads(threads));
  Grower grower(pool, threads, n);
  grower.predictions = prediction.data();
  const std::span<WorkRow> start = grower.start();
  for (size_t r = 0; r < TREES; ++r) {
    if (r % 10 == 0 && progress)
      progress(((static_cast<double>(r) / 400.0) * 0.5 + 0.13) / 0.63 * 0.7);
    // Every tree starts from the rows in their own order.
    in_chunks(pool, n, threads.per_feature_from ? FEATURE_GROUPS : 1,
              [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                  start[i] = rows[i];
                  start[i].residual = y[i] - prediction[i];
                }
              });
    trees.push_back(scale(grower.grow(0, plan), LEARNING_RATE));
  }
  return prediction;
}

std::vector<double> predict_all(const Model& model, const BinMatrix& bins, size_t workers) {
  std::vector<double> out(bins.rows());
  Workers pool(std::clamp<size_t>(workers, 1, 8) - 1);
  in_chunks(pool, out.size(), workers, [&](size_t begin, size_t end) {
    // A block of rows through one tree after another: each row still adds
    // the trees in order, and the rows' walks overlap.
    constexpr size_t BLOCK = 64;
    for (size_t first = begin; first < end; first += BLOCK) {
      const size_t last = std::min(first + BLOCK, end);
      for (size_t i = first; i < last; ++i) out[i] = model.base;
      for (const Tree& tree : model.trees)
        for (size_t i = first; i < last; ++i) out[i] += output_of(tree, bins.row(i));
    }
  });
  return out;
}

int64_t to_estimate(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

std::optional<Fitted> fit_rows(std::vector<Row> rows, const Threads& threads,
                               const Progress& progress) {
  std::vector<size_t> training, holdout;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].target) continue;
    (uid_hash(rows[i].uid) % 10 == 0 ? holdout : training).push_back(i);
  }
  if (training.size() < MIN_TRAINING_ROWS || holdout.size() < MIN_HOLDOUT_ROWS) return std::nullopt;

  std::vector<double> y;
  y.reserve(training.size());
  double sum = 0;
  for (size_t i : training) {
    y.push_back(*rows[i].target);
    sum += *rows[i].target;
  }
  const double mean = sum / static_cast<double>(training.size());

  std::vector<std::string> squads, nations;
  squads.reserve(rows.size());
  nations.reserve(rows.size());
  for (const Row& row : rows) {
    squads.push_back(row.squad_status);
    // "-" for no nation, digits for one: the two never meet.
    nations.push_back(row.club_nation ? std::to_string(*row.club_nation) : "-");
  }
  const std::vector<double> squad_values = target_encode(squads, training, y, mean);
  const std::vector<double> nation_values = target_encode(nations, training, y, mean);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].features[SQUAD_STATUS] = squad_values[i];
    rows[i].features[CLUB_NATION] = nation_values[i];
  }

  std::array<std::vector<double>, FEATURES> edges;
  for (size_t f = 0; f < FEATURES; ++f) {
    std::vector<double> values;
    values.reserve(training.size());
    for (size_t i : training) values.push_back(rows[i].features[f]);
    edges[f] = cut_points(std::move(values));
  }
  BinMatrix all;
  all.bins.resize(rows.size() * FEATURES);
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t f = 0; f < FEATURES; ++f)
      all.bins[i * FEATURES + f] = bin_of(rows[i].features[f], edges[f]);
  BinMatrix train;
  train.bins.reserve(training.size() * FEATURES);
  for (size_t i : training) train.bins.insert(train.bins.end(), all.row(i), all.row(i) + FEATURES);

  Fitted out;
  const std::vector<double> trained = out.model.fit_with(train, y, threads, progress);
  if (progress) progress(0.7);
  // The training rows' predictions are the fit's own; only the others walk
  // the trees.
  std::vector<bool> is_training(rows.size(), false);
  for (size_t i : training) is_training[i] = true;
  BinMatrix rest;
  for (size_t i = 0; i < rows.size(); ++i)
    if (!is_training[i]) rest.bins.insert(rest.bins.end(), all.row(i), all.row(i) + FEATURES);
  const std::vector<double> walked = predict_all(out.model, rest, threads.prediction_workers);
  out.predictions.resize(rows.size());
  for (size_t k = 0; k < training.size(); ++k) out.predictions[training[k]] = trained[k];
  for (size_t i = 0, k = 0; i < rows.size(); ++i)
    if (!is_training[i]) out.predictions[i] = walked[k++];

  std::vector<std::pair<int64_t, int64_t>>& values = out.estimates.values;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].club_resolved && !std::isnan(rows[i].features[CURRENT_ABILITY]))
      values.emplace_back(rows[i].rowid, to_estimate(std::exp(out.predictions[i])));
  std::sort(values.begin(), values.end());

  const size_t n = holdout.size();
  std::vector<double> residuals, absolute;
  residuals.reserve(n);
  for (size_t i : holdout) residuals.push_back(*rows[i].target - out.predictions[i]);
  std::sort(residuals.begin(), residuals.end());
  size_t within = 0;
  for (double r : residuals) {
    absolute.push_back(std::abs(r));
    if (std::abs(r) <= LN_2) ++within;
  }
  std::sort(absolute.begin(), absolute.end());
  auto position = [&](double share) {
    return static_cast<size_t>(std::round(share * static_cast<double>(n - 1)));
  };
  Report& report = out.estimates.report;
  report.version = std::string(MODEL_VERSION);
  report.trained_on = training.size();
  report.holdout = n;
  report.median_factor = std::exp(absolute[position(0.5)]);
  report.within2x = static_cast<double>(within) / static_cast<double>(n);
  report.range_low = std::exp(residuals[position(0.1)]);
  report.range_high = std::exp(residuals[position(0.9)]);
  report.estimated = values.size();
  return out;
}

Result<std::optional<Estimates>> compute_with_threads(qv::sqlite::Connection& db,
                                                      const Progress& progress,
                                                      const Threads& threads,
                                                      const RowsRead& rows_read) {
  if (progress) progress(0.0);
  Result<std::vector<Row>> rows = capture([&] {
    qv::sqlite::Statement date =
        db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (!date.step()) throw qv::sqlite::SqliteError("meta has no game_date");
    const std::optional<std::string> game_date = date.column_opt_text(0);
    if (date.step()) throw qv::sqlite::SqliteError("meta has more than one game_date");
    date.reset();
    return load_in_parts(db, game_date, LOAD_PARTS);
  });
  // Every statement is finished here, so the connection holds no read lock.
  if (rows_read) rows_read();
  if (!rows) return std::move(rows).error();
  if (progress) progress(0.14);
  std::optional<Fitted> fitted = fit_rows(std::move(*rows), threads, progress);
  if (!fitted) return std::optional<Estimates>();
  return std::optional<Estimates>(std::move(fitted->estimates));
}

Result<std::optional<Estimates>> compute_with(qv::sqlite::Connection& db,
                                              const Progress& progress) {
  return compute_with_threads(db, progress, Threads{});
}

Result<std::optional<Estimates>> compute_with(qv::sqlite::Connection& db, const Progress& progress,
                                              const RowsRead& rows_read) {
  return compute_with_threads(db, progress, Threads{}, rows_read);
}

std::string value_model_json(const Report& report) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = report.version;
  out["trainedOn"] = report.trained_on;
  out["holdout"] = report.holdout;
  out["medianFactor"] = report.median_factor;
  out["within2x"] = report.within2x;
  out["rangeLow"] = report.range_low;
  out["rangeHigh"] = report.range_high;
  out["estimated"] = report.estimated;
  return out.dump();
}

}  // namespace qv::host::valuation
