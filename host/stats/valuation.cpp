#include "host/stats/valuation.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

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
// task never matters: every task writes only its own part of the output.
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
    {
      std::lock_guard<std::mutex> hold(mutex_);
      task_ = &task;
      count_ = count;
      next_ = 0;
      busy_ = threads_.size();
      ++generation_;
    }
    wake_.notify_all();
    take_all(task, count);
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return busy_ == 0; });
    task_ = nullptr;
  }

 private:
  void take_all(const std::function<void(size_t)>& task, size_t count) {
    for (size_t k = next_.fetch_add(1); k < count; k = next_.fetch_add(1)) task(k);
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
      take_all(*task, count);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        --busy_;
      }
      done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  size_t busy_ = 0;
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

struct Split {
  bool found = false;
  double gain = 0;
  uint8_t threshold = 0;
};

// The best threshold of one feature's histogram over a node of c rows
// summing to s.
Split best_threshold(const int64_t* counts, const double* sums, int64_t c, double s) {
  Split best;
  int64_t n_left = 0;
  double left = 0;
  for (size_t t = 0; t + 1 < BINS; ++t) {
    n_left += counts[t];
    left += sums[t];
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

// The histograms of features [first, last) in one pass over the node's
// rows: every bin still sums its rows in slice order.
void feature_splits(const BinMatrix& bins, std::span<const double> residuals,
                    std::span<const uint32_t> slice, double s, size_t first, size_t last,
                    std::array<Split, FEATURES>& out) {
  std::array<std::array<int64_t, BINS>, FEATURES> counts{};
  std::array<std::array<double, BINS>, FEATURES> sums{};
  for (uint32_t i : slice) {
    const uint8_t* row = bins.row(i);
    const double r = residuals[i];
    for (size_t f = first; f < last; ++f) {
      ++counts[f][row[f]];
      sums[f][row[f]] += r;
    }
  }
  for (size_t f = first; f < last; ++f)
    out[f] =
        best_threshold(counts[f].data(), sums[f].data(), static_cast<int64_t>(slice.size()), s);
}

}  // namespace

std::vector<Row> load(qv::sqlite::Connection& db, const std::optional<std::string>& game_date) {
  qv::sqlite::Statement stmt = db.prepare(LOAD_QUERY);
  stmt.bind(1, game_date);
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

uint32_t grow_with(Workers& pool, const BinMatrix& bins, std::span<const double> residuals,
                   std::span<uint32_t> slice, int depth, Tree& tree, const Threads& threads) {
  double s = 0;
  for (uint32_t i : slice) s += residuals[i];
  const size_t c = slice.size();
  const auto at = static_cast<uint32_t>(tree.size());
  tree.push_back(Node{true, 0, 0, 0, 0, s / static_cast<double>(c)});
  if (depth >= MAX_DEPTH || c < 2 * static_cast<size_t>(MIN_SIDE_ROWS)) return at;

  std::array<Split, FEATURES> splits;
  if (threads.per_feature_from && c >= *threads.per_feature_from)
    pool.run(FEATURE_GROUPS, [&](size_t g) {
      feature_splits(bins, residuals, slice, s, g * FEATURES / FEATURE_GROUPS,
                     (g + 1) * FEATURES / FEATURE_GROUPS, splits);
    });
  else
    feature_splits(bins, residuals, slice, s, 0, FEATURES, splits);
  std::optional<size_t> chosen;
  for (size_t f = 0; f < FEATURES; ++f)
    if (splits[f].found && splits[f].gain > MIN_GAIN &&
        (!chosen || splits[f].gain > splits[*chosen].gain))
      chosen = f;
  if (!chosen) return at;

  const uint8_t threshold = splits[*chosen].threshold;
  size_t left_count = 0;
  for (size_t k = 0; k < c; ++k)
    if (bins.row(slice[k])[*chosen] <= threshold) std::swap(slice[left_count++], slice[k]);
  const uint32_t left =
      grow_with(pool, bins, residuals, slice.first(left_count), depth + 1, tree, threads);
  const uint32_t right =
      grow_with(pool, bins, residuals, slice.subspan(left_count), depth + 1, tree, threads);
  Node& node = tree[at];
  node.leaf = false;
  node.feature = static_cast<uint8_t>(*chosen);
  node.threshold = threshold;
  node.left = left;
  node.right = right;
  node.value = 0;
  return at;
}

// The threads a training needs beside the caller: the feature groups of large
// nodes, one per run of rows for the predictions.
size_t helper_threads(const Threads& threads) {
  const size_t workers = std::clamp<size_t>(threads.prediction_workers, 1, 8);
  return std::max(threads.per_feature_from ? FEATURE_GROUPS : 1, workers) - 1;
}

}  // namespace

uint32_t grow(const BinMatrix& bins, std::span<const double> residuals, std::span<uint32_t> slice,
              int depth, Tree& tree, const Threads& threads) {
  Workers pool(threads.per_feature_from ? FEATURE_GROUPS - 1 : 0);
  return grow_with(pool, bins, residuals, slice, depth, tree, threads);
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

void Model::fit_with(const BinMatrix& training, std::span<const double> y, const Threads& threads,
                     const Progress& progress) {
  const size_t n = training.rows();
  double sum = 0;
  for (double v : y) sum += v;
  base = sum / static_cast<double>(n);
  trees.clear();
  trees.reserve(TREES);
  std::vector<double> prediction(n, base);
  std::vector<double> residuals(n);
  std::vector<uint32_t> index(n);
  Workers pool(helper_threads(threads));
  for (size_t r = 0; r < TREES; ++r) {
    if (r % 10 == 0 && progress)
      progress(((static_cast<double>(r) / 400.0) * 0.5 + 0.13) / 0.63 * 0.7);
    for (size_t i = 0; i < n; ++i) residuals[i] = y[i] - prediction[i];
    std::iota(index.begin(), index.end(), 0u);
    Tree tree;
    grow_with(pool, training, residuals, index, 0, tree, threads);
    Tree scaled = scale(tree, LEARNING_RATE);
    in_chunks(pool, n, threads.prediction_workers, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) prediction[i] += output_of(scaled, training.row(i));
    });
    trees.push_back(std::move(scaled));
  }
}

std::vector<double> predict_all(const Model& model, const BinMatrix& bins, size_t workers) {
  std::vector<double> out(bins.rows());
  Workers pool(std::clamp<size_t>(workers, 1, 8) - 1);
  in_chunks(pool, out.size(), workers, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      double p = model.base;
      for (const Tree& tree : model.trees) p += output_of(tree, bins.row(i));
      out[i] = p;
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
  out.model.fit_with(train, y, threads, progress);
  if (progress) progress(0.7);
  out.predictions = predict_all(out.model, all, threads.prediction_workers);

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
                                                      const Threads& threads) {
  if (progress) progress(0.0);
  Result<std::vector<Row>> rows = capture([&] {
    qv::sqlite::Statement date =
        db.prepare("SELECT json_extract(value, '$') FROM meta WHERE key = 'game_date'");
    if (!date.step()) throw qv::sqlite::SqliteError("meta has no game_date");
    const std::optional<std::string> game_date = date.column_opt_text(0);
    if (date.step()) throw qv::sqlite::SqliteError("meta has more than one game_date");
    date.reset();
    return load(db, game_date);
  });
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
