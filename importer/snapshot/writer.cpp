#include "importer/snapshot/writer.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/pieces.hpp"
#include "importer/readers/currencies.hpp"
#include "importer/readers/fm_shortlists.hpp"
#include "importer/readers/human_manager.hpp"
#include "importer/readers/positions.hpp"
#include "importer/readers/tactics.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/runtime/cancel.hpp"
#include "importer/runtime/constants.hpp"
#include "importer/runtime/events.hpp"
#include "importer/runtime/loaded_package.hpp"
#include "importer/snapshot/schema.hpp"
#include "importer/snapshot/staging.hpp"

namespace qv::importer {
namespace {

constexpr size_t STAFF_COLUMNS = 20;
constexpr size_t STAFF_EMPLOYED_INDEX = 8;
constexpr size_t SHORTLIST_COLUMNS = 4;

// The leading player_stats columns; the season record supplies the rest.
constexpr std::array<std::string_view, 11> STAT_BASE_COLUMNS = {
    "uid",  "gender", "age",     "pos_group", "club_uid", "league",
    "apps", "starts", "minutes", "rated",     "rating"};

json::Value from_nlohmann(const nlohmann::ordered_json& j) {
  switch (j.type()) {
    case nlohmann::ordered_json::value_t::null:
      return json::Value();
    case nlohmann::ordered_json::value_t::boolean:
      return json::Value(j.get<bool>());
    case nlohmann::ordered_json::value_t::number_integer:
      return json::Value(j.get<int64_t>());
    case nlohmann::ordered_json::value_t::number_unsigned: {
      const uint64_t u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) return json::Value(static_cast<double>(u));
      return json::Value(static_cast<int64_t>(u));
    }
    case nlohmann::ordered_json::value_t::number_float:
      return json::Value(j.get<double>());
    case nlohmann::ordered_json::value_t::string:
      return json::Value(j.get<std::string>());
    case nlohmann::ordered_json::value_t::array: {
      json::List list;
      list.reserve(j.size());
      for (const auto& element : j) list.push_back(from_nlohmann(element));
      return list;
    }
    case nlohmann::ordered_json::value_t::object: {
      json::Map map;
      for (const auto& [key, element] : j.items())
        map.set(json::Value(key), from_nlohmann(element));
      return map;
    }
    default:
      throw JSONDecodeError("a JSON value of an unsupported kind");
  }
}

// A value's truth: 0, 0.0, null, false and empty texts and containers are false.
bool truthy(const json::Value& v) {
  if (v.is_null()) return false;
  if (v.is_bool()) return v.as_bool();
  if (v.is_int()) return v.as_int() != 0;
  if (v.is_double()) return v.as_double() != 0.0;
  if (v.is_text()) return !v.as_text().empty();
  if (v.is_list()) return !v.as_list().empty();
  return !v.as_map().empty();
}

void bind_value(sqlite::Statement& stmt, int index, const json::Value& v) {
  if (v.is_null()) {
    stmt.bind_null(index);
  } else if (v.is_bool()) {
    stmt.bind(index, int64_t{v.as_bool() ? 1 : 0});
  } else if (v.is_int()) {
    stmt.bind(index, v.as_int());
  } else if (v.is_double()) {
    stmt.bind(index, v.as_double());
  } else if (v.is_text()) {
    stmt.bind(index, std::string_view(v.as_text()));
  } else {
    throw TypeError("a list or a map has no column form");
  }
}

void insert_row(sqlite::Statement& stmt, const json::List& row, size_t width) {
  if (row.size() != width) {
    throw ValueError("a row of " + std::to_string(row.size()) + " values for " +
                     std::to_string(width) + " columns");
  }
  stmt.reset();
  for (size_t i = 0; i < row.size(); ++i) bind_value(stmt, static_cast<int>(i + 1), row[i]);
  stmt.run();
}

std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

// One statement prepared once and run once per row, in list order.
void insert_rows(sqlite::Connection& db, const std::string& sql,
                 const std::vector<json::List>& rows, size_t width) {
  sqlite::Statement stmt = db.prepare(sql);
  for (const json::List& row : rows) insert_row(stmt, row, width);
}

json::Map progress(std::string_view phase, double fraction, std::optional<double> next) {
  json::Map fields{{"type", "progress"}, {"phase", phase}, {"fraction", fraction}};
  if (next) fields.push_back(json::Value("next"), json::Value(*next));
  return fields;
}

void insert_clubs(sqlite::Connection& db, const std::vector<ClubRow>& club_rows) {
  if (club_rows.empty()) return;
  const size_t width = club_rows.front().size();
  insert_rows(db, "INSERT INTO clubs VALUES (" + placeholders(width) + ")", club_rows, width);
}

std::string stats_insert_sql() {
  std::string names;
  size_t count = 0;
  auto add = [&](std::string_view name) {
    if (count++ > 0) names += ',';
    names += name;
  };
  for (std::string_view name : STAT_BASE_COLUMNS) add(name);
  for (std::string_view name : STAT_FIELDS) add(name);
  return "INSERT INTO player_stats (" + names + ") VALUES (" + placeholders(count) + ")";
}

void bind_figure(sqlite::Statement& stmt, int index, const std::optional<Figure>& figure) {
  if (!figure)
    stmt.bind_null(index);
  else if (const auto* i = std::get_if<int64_t>(&*figure))
    stmt.bind(index, *i);
  else
    stmt.bind(index, std::get<double>(*figure));
}

// One player_stats row, worked out before its insert.
struct StatRow {
  const StatBasis* basis = nullptr;
  SeasonRecord record;
  std::optional<std::string_view> group;
  std::optional<std::string_view> league;
};

// The rows of the players basis[from, to) that have appearances, in order.
// Reads the context only; what it throws is the first failing player's.
void work_out_stat_rows(const RowContext& context, const SeasonByPlayer& stats,
                        const std::unordered_map<std::string, std::string>& leagues, size_t from,
                        size_t to, std::vector<StatRow>& out) {
  out.clear();
  for (size_t k = from; k < to; ++k) {
    const StatBasis& basis = (*context.stat_basis)[k];
    std::optional<SeasonRecord> record = stats.find(basis.uid);
    if (!record || record->apps == 0) continue;
    StatRow& row = out.emplace_back();
    row.basis = &basis;
    row.record = std::move(*record);
    if (basis.positions_json && !basis.positions_json->empty()) {
      if (const auto flat = flat_position_group(*basis.positions_json))
        row.group = *flat;
      else
        row.group = position_group(parse_json(*basis.positions_json));
    }
    if (basis.club_uid && !basis.club_uid->empty()) {
      if (auto l = leagues.find(*basis.club_uid); l != leagues.end()) row.league = l->second;
    }
  }
}

void insert_stat_rows(sqlite::Statement& stmt, const std::vector<StatRow>& rows) {
  for (const StatRow& row : rows) {
    const StatBasis& basis = *row.basis;
    const SeasonRecord& record = row.record;
    stmt.reset();
    int at = 0;
    stmt.bind(++at, std::string_view(basis.uid));
    stmt.bind(++at, basis.gender);
    stmt.bind(++at, basis.age);
    stmt.bind(++at, row.group);
    stmt.bind(++at, basis.club_uid);
    stmt.bind(++at, row.league);
    for (int64_t count : {record.apps, record.starts, record.minutes, record.rated})
      stmt.bind(++at, count);
    stmt.bind(++at, record.rating);
    for (size_t i = 0; i < FigureSet::SIZE; ++i) bind_figure(stmt, ++at, record.figures.get(i));
    stmt.run();
  }
}

// The rows are worked out a stretch of players at a time on a helper
// thread while this one inserts the stretch before, so only SQLite's own
// work stays on the insert's path; two stretches are held at most. Rows go
// in, and errors come out, in the order of one thread.
void write_player_stats(sqlite::Connection& db, const RowContext& context) {
  if (!context.stat_basis) throw KeyError("the context holds no stat_basis");
  static const SeasonByPlayer NO_STATS;
  static const std::unordered_map<std::string, std::string> NO_LEAGUES;
  const SeasonByPlayer& stats = context.season_stats ? *context.season_stats : NO_STATS;
  const auto& leagues = context.leagues ? *context.leagues : NO_LEAGUES;
  constexpr size_t STRETCH = 4096;
  const size_t total = context.stat_basis->size();

  sqlite::Statement stmt = db.prepare(stats_insert_sql());
  std::vector<StatRow> ready, next;
  work_out_stat_rows(context, stats, leagues, 0, std::min(STRETCH, total), ready);
  for (size_t from = STRETCH;; from += STRETCH) {
    const bool more = from < total;
    // Piece 0, the insert, is this thread's; piece 1 works out the next
    // stretch. An insert's failure is raised before the helper's.
    run_pieces_rethrowing(more ? 2 : 1, [&](size_t piece) {
      if (piece == 0)
        insert_stat_rows(stmt, ready);
      else
        work_out_stat_rows(context, stats, leagues, from, std::min(from + STRETCH, total), next);
    });
    if (!more) break;
    std::swap(ready, next);
  }
}

// The first row for a (player, club) pair stands; a NULL uid is skipped.
void write_interest(sqlite::Connection& db, const std::vector<InterestRow>& interest_rows) {
  sqlite::Statement stmt = db.prepare("INSERT OR IGNORE INTO fm_interest VALUES (?,?,?)");
  for (const auto& [player_uid, text] : interest_rows) {
    const json::Value parsed = parse_json(text);
    for (const json::Value& entry : parsed.as_list()) {
      const json::List& fields = entry.as_list();
      if (fields.size() != 3) throw ValueError("an interest entry is not a 3-entry array");
      insert_row(stmt, json::List{player_uid, fields[0], fields[2]}, 3);
    }
  }
}

std::optional<ManagerRecord> managed_club(gamesave::Save& save,
                                          std::vector<std::string>& warnings_out) {
  try {
    const std::vector<gamesave::ManagedClub> clubs = save.managed_clubs();
    if (clubs.empty()) return std::nullopt;
    const gamesave::ManagedClub& m = clubs.front();
    return ManagerRecord{ident(m.club_uid), m.club_name, m.manager_name,
                         ident(m.manager_staff_uid)};
  } catch (const std::exception& e) {
    warnings_out.push_back(std::string("Managed club unavailable: ") + e.what());
    return std::nullopt;
  }
}

// Records as the maps they are stored as, fields in declaration order.
template <class R>
json::List as_dicts(const std::vector<R>& records) {
  json::List out;
  out.reserve(records.size());
  for (const R& record : records) out.emplace_back(as_dict(record));
  return out;
}

json::List tactics_of(gamesave::Save& save, const std::optional<ManagerRecord>& manager,
                      std::vector<std::string>& warnings_out) {
  try {
    if (manager && manager->club_uid && !manager->club_uid->empty())
      return as_dicts(my_tactics(save, *manager->club_uid));
  } catch (const std::exception& e) {
    warnings_out.push_back(std::string(TACTICS_UNAVAILABLE) + e.what());
  }
  return {};
}

// The fm_shortlist rows in column order, absent dates as NULL.
std::vector<json::List> shortlist_rows(const std::vector<ShortlistRow>& rows) {
  std::vector<json::List> out;
  out.reserve(rows.size());
  for (const ShortlistRow& row : rows)
    out.push_back(json::List{row.list_name, row.player_uid, row.added, row.expires});
  return out;
}

json::List currencies_of(gamesave::Save& save, std::vector<std::string>& warnings_out) {
  try {
    json::List currencies = as_dicts(currency_table(save));
    if (currencies.empty()) warnings_out.emplace_back(CURRENCY_TABLE_NOT_FOUND);
    return currencies;
  } catch (const std::exception& e) {
    warnings_out.push_back(std::string(CURRENCIES_UNAVAILABLE) + e.what());
    return {};
  }
}

std::vector<json::List> staff_rows_of(const background::Job& job,
                                      std::vector<std::string>& warnings_out) {
  std::vector<json::List> rows;
  if (job.error) {
    warnings_out.push_back("Staff unavailable: " + *job.error);
    return rows;
  }
  for (const json::Value& row : job.value.as_list()) rows.push_back(row.as_list());
  return rows;
}

void build_indexes(sqlite::Connection& db) {
  emit({{"type", "phase"}, {"phase", "indexing"}});
  const std::vector<std::string> statements = split_statements(INDEXES);
  const double steps = static_cast<double>(statements.size());
  for (size_t i = 0; i < statements.size(); ++i) {
    throw_if_cancelled();
    emit(progress("indexing", static_cast<double>(i) / steps, static_cast<double>(i + 1) / steps));
    db.exec(statements[i]);
  }
  if (sqlite3_get_autocommit(db.handle()) == 0) db.exec("COMMIT");
}

// Hands `value` to the context's spent things, to be freed beside the index
// build.
template <class T>
void spend(RowContext& context, T&& value) {
  context.spent.push_back(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
}

// The index build on this thread while a helper frees `spent`; with no
// helper to be had, the frees come after it.
void build_indexes_freeing(sqlite::Connection& db, std::vector<std::shared_ptr<void>> spent) {
  run_pieces_rethrowing(2, [&](size_t piece) {
    if (piece == 0)
      build_indexes(db);
    else
      spent.clear();
  });
}

}  // namespace

json::Value parse_json(std::string_view text) {
  nlohmann::ordered_json parsed;
  try {
    parsed = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw JSONDecodeError(e.what());
  }
  return from_nlohmann(parsed);
}

namespace {

// SQLite's progress callback: a non-zero answer interrupts the running
// statement, so a cancelled import stops inside a long insert or index build.
int interrupt_when_cancelled(void*) {
  return cancel_requested() ? 1 : 0;
}

// SQLite's own temporary files (the sorter's, when an index outgrows the page
// cache) go beside the snapshot: the folder the host chose has the room for
// it, while /var/tmp or $SQLITE_TMPDIR may not. The setting is process-wide;
// the worker writes one snapshot per process.
void keep_temporary_files_beside(const std::filesystem::path& out) {
  std::filesystem::path folder = out.parent_path();
  if (folder.empty()) folder = ".";
  char* copy = sqlite3_mprintf("%s", folder.c_str());
  if (copy == nullptr) throw sqlite::SqliteError("out of memory");
  sqlite3_free(std::exchange(sqlite3_temp_directory, copy));
}

}  // namespace

sqlite::Connection open_snapshot(const std::filesystem::path& out) {
  throw_if_cancelled();
  keep_temporary_files_beside(out);
  create_staging_file(out);
  // The file exists now, so SQLite opens it rather than creating one.
  // Only the worker's main thread ever touches the snapshot.
  sqlite::Connection db(out.string(), sqlite::Connection::Mode::ReadWrite,
                        sqlite::Connection::Threads::OneThread);
  check_own_staging_file(out);
  sqlite3_progress_handler(db.handle(), 1000, &interrupt_when_cancelled, nullptr);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  // The index builds sort on this thread: measured on 100,000 players, the
  // sorter's helper threads cost a third more time than they saved, and a
  // larger page cache or temporary store in memory gained nothing.
  db.exec("PRAGMA page_size=8192; PRAGMA mmap_size=4294967296; PRAGMA threads=0;");
  db.exec(SCHEMA);
  db.exec("BEGIN");
  return db;
}

json::Map write_snapshot(sqlite::Connection db, gamesave::Save& save,
                         const std::vector<ClubRow>& club_rows,
                         std::vector<std::string>& warnings_out,
                         const std::optional<std::string>& source_sha256, RowContext& context,
                         const std::function<void()>& save_read) {
  // `db` is this function's own: leaving it by any way closes the connection.
  throw_if_cancelled();
  emit({{"type", "phase"}, {"phase", "writing"}});
  insert_clubs(db, club_rows);
  emit(progress("writing", 0.1, 0.3));
  write_player_stats(db, context);
  spend(context, std::exchange(context.season_stats, std::nullopt));
  spend(context, std::exchange(context.stat_basis, std::nullopt));
  emit(progress("writing", 0.35, std::nullopt));
  emit(progress("writing", 0.35, 0.95));

  if (!context.background) throw KeyError("the context holds no background");
  background::Background& jobs = *context.background;

  std::optional<ManagerRecord> manager = managed_club(save, warnings_out);
  const background::Job human_job = jobs.result("human_staff");
  if (!human_job.error) {
    CheckedManager checked =
        checked_manager(manager, human_staff_from_value(human_job.value).clubs);
    manager = std::move(checked.manager);
    if (checked.warning && !checked.warning->empty()) warnings_out.push_back(*checked.warning);
  }
  const bool need_name = !manager || !manager->manager_name || manager->manager_name->empty();
  const StaffNameFunction staff_name = [&human_job]() -> std::optional<std::string> {
    if (human_job.error) throw JobFailedError(*human_job.error);
    return human_staff_from_value(human_job.value).name;
  };
  const HumanIdentity identity = human_identity(gamesave_package(), save, need_name, staff_name);
  emit(progress("writing", 0.95, 0.97));

  const json::List tactics = tactics_of(save, manager, warnings_out);
  emit(progress("writing", 0.97, 0.99));

  // A shortlist decoder that cannot be loaded ends the write; every other
  // problem comes back as the warning.
  const Shortlists shortlists = fm_shortlists(save);
  if (shortlists.warning && !shortlists.warning->empty())
    warnings_out.push_back(*shortlists.warning);
  const std::vector<json::List> shortlist = shortlist_rows(shortlists.rows);
  emit(progress("writing", 0.99, 1.0));
  insert_rows(db, "INSERT INTO fm_shortlist VALUES (?,?,?,?)", shortlist, SHORTLIST_COLUMNS);
  write_interest(db, context.interest_rows);

  throw_if_cancelled();
  emit({{"type", "phase"}, {"phase", "staff"}});
  emit(progress("staff", 0.0, 0.2));
  background::Kwargs staff_args;
  staff_args.set_callback("progress", [](const json::Map& fields) {
    json::Map event{{"type", "progress"}, {"phase", "staff"}};
    for (const auto& [key, value] : fields.entries()) event.push_back(key, value);
    emit(std::move(event));
  });
  background::Job staff_job = jobs.result("staff", staff_args);
  jobs.close();
  throw_if_cancelled();
  std::vector<json::List> staff_rows = staff_rows_of(staff_job, warnings_out);
  insert_rows(db, "INSERT INTO staff VALUES (" + placeholders(STAFF_COLUMNS) + ")", staff_rows,
              STAFF_COLUMNS);
  int64_t staff_employed = 0;
  for (const json::List& row : staff_rows)
    if (truthy(row[STAFF_EMPLOYED_INDEX])) ++staff_employed;

  const json::List currencies = currencies_of(save, warnings_out);

  const gamesave::SaveInfo& info = save.info();
  const std::string_view version = gamesave_version();
  std::optional<std::string> human_name = identity.name;
  if (!human_name || human_name->empty())
    human_name = manager ? manager->manager_name : std::nullopt;
  json::List warnings;
  for (const std::string& text : warnings_out) warnings.emplace_back(text);

  json::Map meta{
      {"schema_version", SCHEMA_VERSION},
      {"importer_version", IMPORTER_VERSION},
      {"build", info.build},
      {"known_build", info.known_build},
      {"game_date", iso(info.game_date)},
      {"time_slot", info.time_slot},
      {"source_sha256", source_sha256},
      {"gamesave_version", version},
      {"manager", manager ? json::Value(as_dict(*manager)) : json::Value()},
      {"tactics", tactics},
      {"human", json::Map{{"uid", identity.uid}, {"name", human_name}}},
      {"warnings", std::move(warnings)},
      {"players", context.players},
      {"clubs", club_rows.size()},
      {"fm_shortlist", shortlist.size()},
      {"staff", staff_rows.size()},
      {"staff_employed", staff_employed},
      {"currencies", currencies},
  };
  {
    sqlite::Statement stmt = db.prepare("INSERT INTO meta VALUES (?,?)");
    for (const auto& [key, value] : meta.entries()) {
      stmt.reset();
      stmt.bind(1, std::string_view(key.as_text()));
      stmt.bind(2, std::string_view(json::write(value)));
      stmt.run();
    }
  }
  db.exec("COMMIT");
  spend(context, std::move(context.interest_rows));
  spend(context, std::move(staff_rows));
  spend(context, std::move(staff_job));
  if (save_read) save_read();

  build_indexes_freeing(db, std::move(context.spent));
  db.close();
  throw_if_cancelled();
  return meta;
}

}  // namespace qv::importer
