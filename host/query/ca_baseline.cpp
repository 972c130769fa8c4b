#include "host/query/ca_baseline.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "host/base/add_months.hpp"
#include "host/catalog/catalog.hpp"
#include "host/catalog/snapshots.hpp"
#include "host/query/ca_change_pages.hpp"

namespace qv::host::query {

std::optional<std::string> baseline_cutoff(std::string_view game_date, uint32_t months) {
  // Going back m months is going back k whole years, then forward 12k - m
  // months, which add_months does with its own reading of the date and its
  // own day clamp.
  const size_t first = game_date.find('-');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  int64_t year = 0;
  const auto [end, ec] = std::from_chars(game_date.data(), game_date.data() + first, year);
  if (ec != std::errc() || end != game_date.data() + first) return std::nullopt;
  const int64_t years_back = (int64_t{months} + 11) / 12;
  const int64_t earlier = year - years_back;
  if (earlier < 0) return std::nullopt;
  const std::string shifted = fmt::format("{:04}{}", earlier, game_date.substr(first));
  return add_months(shifted, static_cast<uint32_t>(years_back * 12 - months));
}

Result<std::string> ca_baseline_from_history(qv::sqlite::Connection& catalog,
                                             std::string_view career_id, std::string_view cutoff) {
  return capture([&] {
    // With max() the only aggregate, SQLite takes the bare ca from the row
    // of the latest date; the table's key walks each player's rows in order,
    // so no row is sorted (a window's ranking sorted them all, at twice the
    // time).
    qv::sqlite::Statement stmt = catalog.prepare(
        "SELECT coalesce(json_group_array(json_array(player_uid, ca)), '[]') FROM ("
        "SELECT player_uid, ca, max(game_date) FROM player_history WHERE career_id = ?1 AND "
        "game_date <= ?2 AND ca IS NOT NULL GROUP BY player_uid)");
    stmt.bind(1, career_id).bind(2, cutoff);
    if (!stmt.step()) return std::string("[]");
    return stmt.column_opt_text(0).value_or("[]");
  });
}

Result<std::optional<std::string>> ca_baseline_for(AppState& state,
                                                   const std::optional<CaChange>& ca_change) {
  using Baseline = std::optional<std::string>;
  if (!ca_change) return Baseline{};
  auto catalog = state.catalog.lock();
  Result<std::optional<std::string>> active = catalog::active_id(*catalog);
  if (!active) return std::move(active).error();
  if (!*active) return Baseline{"[]"};
  Result<std::optional<catalog::SnapshotInfo>> row = catalog::find_by_id(*catalog, **active);
  if (!row) return std::move(row).error();
  if (!*row) return AppError::coded(codes::NO_SNAPSHOT, std::string(ACTIVE_MISSING_MESSAGE));
  const catalog::SnapshotInfo& info = **row;
  if (!info.career_id) return Baseline{"[]"};
  if (catalog::is_stale(info.schema_version))
    return AppError::coded(codes::STALE_SNAPSHOT, std::string(STALE_MESSAGE));
  if (!info.game_date) return Baseline{"[]"};
  const std::optional<std::string> cutoff = baseline_cutoff(*info.game_date, ca_change->months);
  if (!cutoff) return Baseline{"[]"};
  Result<std::string> baseline = ca_baseline_from_history(*catalog, *info.career_id, *cutoff);
  if (!baseline) return std::move(baseline).error();
  return Baseline{std::move(*baseline)};
}

namespace {

// One [uid, ca] pair of a baseline's text.
struct BasePair {
  std::string_view uid;
  std::optional<int64_t> ca;
};

// The pairs of a baseline written in the plainest form, as the history
// writes it: an array of two-item arrays, each a string without escapes and
// an integer of at most 18 digits or null, with JSON's blanks between. None
// for any other text, which SQLite's own JSON reading then takes.
std::optional<std::vector<BasePair>> plain_pairs(std::string_view text) {
  size_t at = 0;
  const auto blanks = [&] {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
  };
  const auto take = [&](char c) {
    blanks();
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  std::vector<BasePair> pairs;
  if (!take('[')) return std::nullopt;
  if (take(']')) {
    blanks();
    return at == text.size() ? std::optional(std::move(pairs)) : std::nullopt;
  }
  do {
    BasePair pair;
    if (!take('[') || !take('"')) return std::nullopt;
    const size_t start = at;
    while (at < text.size() && text[at] != '"') {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      if (c == '\\' || c < 0x20) return std::nullopt;
      ++at;
    }
    if (at >= text.size()) return std::nullopt;
    pair.uid = text.substr(start, at - start);
    ++at;
    if (!take(',')) return std::nullopt;
    blanks();
    if (text.substr(at, 4) == "null") {
      at += 4;
    } else {
      const size_t number = at;
      if (at < text.size() && text[at] == '-') ++at;
      const size_t digits = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      const size_t count = at - digits;
      if (count == 0 || count > 18 || (text[digits] == '0' && count > 1)) return std::nullopt;
      int64_t value = 0;
      std::from_chars(text.data() + number, text.data() + at, value);
      if (value == 0 && digits != number) return std::nullopt;  // "-0"
      pair.ca = value;
    }
    if (!take(']')) return std::nullopt;
    pairs.push_back(pair);
  } while (take(','));
  if (!take(']')) return std::nullopt;
  blanks();
  if (at != text.size()) return std::nullopt;
  return pairs;
}

// Fills temp.ca_base from the baseline's text: a later pair for the same
// uid replaces an earlier one. The plainest texts are read here and written
// in the table's key order, a fraction of what SQLite's JSON functions
// take per pair; any other is read by them.
void fill_baseline(qv::sqlite::Connection& db, std::string_view baseline) {
  std::optional<std::vector<BasePair>> pairs = plain_pairs(baseline);
  if (!pairs) {
    qv::sqlite::Statement fill = db.prepare(
        "INSERT OR REPLACE INTO temp.ca_base SELECT json_extract(value, '$[0]'), "
        "json_extract(value, '$[1]') FROM json_each(?1)");
    fill.bind(1, baseline);
    fill.run();
    return;
  }
  // The text's order among equal uids is kept, so the last of them is the
  // one that stands.
  const auto by_uid = [](const BasePair& a, const BasePair& b) { return a.uid < b.uid; };
  if (!std::is_sorted(pairs->begin(), pairs->end(), by_uid))
    std::stable_sort(pairs->begin(), pairs->end(), by_uid);
  // One savepoint for all the rows, not a transaction for each.
  db.exec("SAVEPOINT ca_base_fill;");
  try {
    qv::sqlite::Statement insert = db.prepare("INSERT INTO temp.ca_base (uid, ca) VALUES (?1, ?2)");
    for (size_t i = 0; i < pairs->size(); ++i) {
      const BasePair& pair = (*pairs)[i];
      if (i + 1 < pairs->size() && (*pairs)[i + 1].uid == pair.uid) continue;
      insert.bind(1, pair.uid).bind(2, pair.ca);
      insert.run();
      insert.reset();
    }
  } catch (const qv::sqlite::SqliteError&) {
    try {
      db.exec("ROLLBACK TO ca_base_fill; RELEASE ca_base_fill;");
    } catch (const qv::sqlite::SqliteError&) {
    }
    throw;
  }
  db.exec("RELEASE ca_base_fill;");
}

}  // namespace

Result<void> load_ca_baseline(qv::sqlite::Connection& db, const userdata::UserSets& user_sets,
                              bool reads_change) {
  const std::optional<std::string>& baseline = user_sets.ca_baseline;
  return capture([&] {
    // temp.ca_base_source holds the text the table was filled from: a search
    // with the same baseline (the same career, window and snapshot: the
    // connection is the snapshot's own) finds it loaded; any other empties
    // it first, and one without a baseline that reads the change finds it
    // empty.
    db.exec(
        "CREATE TEMP TABLE IF NOT EXISTS ca_base (uid TEXT PRIMARY KEY, ca INTEGER) WITHOUT "
        "ROWID; CREATE TEMP TABLE IF NOT EXISTS ca_base_source (baseline TEXT NOT NULL);");
    if (!baseline && !reads_change) return;
    if (baseline) {
      qv::sqlite::Statement same = db.prepare(
          "SELECT EXISTS (SELECT 1 FROM temp.ca_base_source WHERE baseline = ?1) AND (SELECT "
          "count(*) FROM temp.ca_base_source) = 1");
      same.bind(1, *baseline);
      if (same.step() && same.column_int(0) != 0) return;
    }
    db.exec("DELETE FROM temp.ca_base; DELETE FROM temp.ca_base_source;");
    drop_kept_ca_changes(db);
    if (!baseline) return;
    fill_baseline(db, *baseline);
    qv::sqlite::Statement source =
        db.prepare("INSERT INTO temp.ca_base_source (baseline) VALUES (?1)");
    source.bind(1, *baseline);
    // Written last: a fill that failed half way is never taken for loaded.
    source.run();
  });
}

}  // namespace qv::host::query
