#include "host/import/finishing.hpp"

#include <array>
#include <cstdlib>
#include <set>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "host/base/fragments.hpp"
#include "host/base/has_table.hpp"
#include "host/clubs/derived_tables.hpp"
#include "host/query/scored_indexes.hpp"
#include "host/query/sort_index.hpp"
#include "host/stats/minutes_floor.hpp"

namespace qv::host::finishing {
namespace {

using namespace qv::host::query;

std::string key_list(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

void store_stats_floor(qv::sqlite::Connection& db) {
  std::vector<int64_t> minutes;
  qv::sqlite::Statement read =
      db.prepare("SELECT minutes FROM player_stats WHERE minutes > 0 ORDER BY minutes");
  while (read.step()) minutes.push_back(read.column_int(0));
  qv::sqlite::Statement store =
      db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('stats_floor', ?1)");
  store.bind(1, std::to_string(stats::minutes_floor_of(std::move(minutes))));
  store.run();
}

// The columns of the plain filters, gender first: a count of a filtered
// search reads this index alone instead of every matching player's row.
constexpr std::array<std::string_view, 37> FILTER_COLUMNS = {"gender",       "transfer_listed",
                                                             "loan_listed",  "injury_until",
                                                             "ban_count",    "left_foot",
                                                             "right_foot",   "nation",
                                                             "age",          "ca",
                                                             "pa",           "club_state",
                                                             "value_state",  "value",
                                                             "wage",         "contract_type",
                                                             "contract_end", "contract_nation_id",
                                                             "future_move",  "personality_label",
                                                             "outlook_ca24", "release_fee",
                                                             "pos_gk",       "pos_sw",
                                                             "pos_dl",       "pos_dc",
                                                             "pos_dr",       "pos_wbl",
                                                             "pos_dm",       "pos_wbr",
                                                             "pos_ml",       "pos_mc",
                                                             "pos_mr",       "pos_aml",
                                                             "pos_amc",      "pos_amr",
                                                             "pos_stc"};

// Those the players table has, in that order.
std::string filter_columns(qv::sqlite::Connection& db) {
  std::set<std::string> present;
  qv::sqlite::Statement info = db.prepare("SELECT name FROM pragma_table_info('players')");
  while (info.step()) present.insert(info.column_text(0));
  std::string out;
  for (std::string_view column : FILTER_COLUMNS)
    if (present.contains(std::string(column)))
      out += (out.empty() ? "" : ", ") + std::string(column);
  return out;
}

std::string create_sql(std::string_view name, std::string_view columns) {
  return fmt::format("CREATE INDEX IF NOT EXISTS {} ON players({});\n", name, columns);
}

std::string create_sql(const SortIndexDefinition& index) {
  return create_sql(index.name, index.columns);
}

}  // namespace

std::vector<SortIndexDefinition> sort_indexes() {
  const std::string reach = key_list({reachable_pa_sql(), UID_ORDER_SQL});
  const std::string position = key_list({position_sort_sql(), UID_ORDER_SQL});
  const std::string fee = key_list({money_group_sql(FEE_VALUE_SQL), FEE_VALUE_SQL, UID_ORDER_SQL});
  const std::string value = key_list({money_group_sql(VALUE_SQL), VALUE_SQL, UID_ORDER_SQL});
  const std::string club = key_list({CLUB_FREE_SQL, CLUB_NAME_SORT_SQL, UID_ORDER_SQL});
  return {
      {"players_reach_sort", "gender, " + reach, false},
      {"players_reach_sort_all", reach, false},
      {"players_pos_rank_sort", "gender, " + position, false},
      {"players_fee_sort", "gender, " + fee, false},
      {"players_fee_sort_all", fee, false},
      // The value order falls back on value_estimate.
      {"players_value_sort", "gender, " + value, true},
      {"players_value_sort_all", value, true},
      {"players_club_sort_all", club, false},
  };
}

std::string sort_index_batch() {
  std::string batch;
  for (const SortIndexDefinition& index : sort_indexes()) batch += create_sql(index);
  return batch;
}

namespace {

// The indexes on the derived columns: the two of the derived step and the
// filter columns' (both labels and the outlook are plain filters).
constexpr std::array<std::string_view, 3> DERIVED_INDEXES = {
    "players_personality", "players_outlook", "players_filter_columns"};

std::string filter_columns_index(qv::sqlite::Connection& db) {
  return fmt::format("CREATE INDEX IF NOT EXISTS players_filter_columns ON players({})",
                     filter_columns(db));
}

struct DerivedTable {
  std::string_view name;
  std::string_view query;
  std::string_view index_sql;
};

const std::array<DerivedTable, DERIVED_TABLE_COUNT>& derived_tables() {
  static const std::array<DerivedTable, DERIVED_TABLE_COUNT> tables = {{
      {"club_squads", clubs::CLUB_SQUADS_QUERY,
       "CREATE UNIQUE INDEX club_squads_uid ON club_squads(club_uid);"},
      {"nation_names", clubs::NATION_NAMES_QUERY, ""},
      {"gender_counts", GENDER_COUNTS_QUERY, ""},
  }};
  return tables;
}

void make_derived_tables(qv::sqlite::Connection& db) {
  for (const DerivedTable& table : derived_tables())
    db.exec(fmt::format("DROP TABLE IF EXISTS {0};\nCREATE TABLE {0} AS {1};\n{2}", table.name,
                        table.query, table.index_sql));
}

void bind_cell(qv::sqlite::Statement& insert, int index, const Cell& cell) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>)
          insert.bind_null(index);
        else if constexpr (std::is_same_v<T, std::vector<unsigned char>>)
          insert.bind_blob(index, value.data(), value.size());
        else
          insert.bind(index, value);
      },
      cell);
}

// The tables as make_derived_tables leaves them, from rows read before: the
// same declared columns (a query with LIMIT 0 gives them without reading),
// the same rows in the same order, the same index.
void write_derived_tables(qv::sqlite::Connection& db, const DerivedRows& read) {
  for (size_t t = 0; t < derived_tables().size(); ++t) {
    const DerivedTable& table = derived_tables()[t];
    qv::sqlite::Transaction tx(db);
    db.exec(fmt::format("DROP TABLE IF EXISTS {0};\nCREATE TABLE {0} AS {1} LIMIT 0;", table.name,
                        table.query));
    const TableRows& rows = read.tables.at(t);
    if (!rows.empty()) {
      std::string marks;
      for (size_t c = 0; c < rows.front().size(); ++c)
        marks += fmt::format("{}?{}", c ? ", " : "", c + 1);
      qv::sqlite::Statement insert =
          db.prepare(fmt::format("INSERT INTO {} VALUES ({})", table.name, marks));
      for (const std::vector<Cell>& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) bind_cell(insert, static_cast<int>(c + 1), row[c]);
        insert.run();
        insert.reset();
      }
    }
    db.exec(table.index_sql);
    tx.commit();
  }
}

// Statistics of every row, not a sample: an index is sampled from its first
// entries, and those of an index led by gender are all one gender, so a
// sample takes gender for a selective column. The planner then reads a
// gender's whole half of the players and sorts it where a sort index would
// have given the page in order (at 300,000 players about 1.5 s more here,
// and the page searches' median about four times faster).
constexpr std::string_view FULL_ANALYSIS = "PRAGMA analysis_limit = 0;";

}  // namespace

Result<void> finish(const import::EventContext& context, qv::sqlite::Connection db,
                    const StepDone& step_done) {
  const auto done = [&](std::string_view step) {
    if (step_done) step_done(step);
  };
  return capture([&] {
    db.exec("PRAGMA mmap_size = 4294967296; PRAGMA threads = 4;");
    context.emit_progress("finishing", 0.0, 0.55);
    db.exec(sort_index_batch());
    done("sort indexes");
    db.exec(filter_columns_index(db));
    // The players list opens in the default order: its indexes are made here,
    // the others at the first search that sorts by them.
    for (const bool by_gender : {true, false})
      db.exec(sort_index_for(DEFAULT_ORDER_SQL, by_gender)->create_sql);
    done("filter columns and default order indexes");
    db.exec(model_inputs_index_sql());
    done("model inputs index");
    if (clubs::has_table(db, "player_stats")) store_stats_floor(db);
    done("stats_floor");
    context.emit_progress("finishing", 0.55, 0.95);
    make_derived_tables(db);
    done("club_squads, nation_names and gender_counts");
    context.emit_progress("finishing", 0.95, 1.0);
    db.exec(std::string(FULL_ANALYSIS) + " ANALYZE;");
    done("ANALYZE");
    db.close();
  });
}

Result<TableRows> read_derived_table(qv::sqlite::Connection& db, size_t table) {
  return capture([&] {
    TableRows rows;
    qv::sqlite::Statement read = db.prepare(derived_tables().at(table).query);
    const int columns = read.column_count();
    while (read.step()) {
      std::vector<Cell>& row = rows.emplace_back();
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        switch (read.column_type(c)) {
          case qv::sqlite::ValueType::Integer:
            row.emplace_back(read.column_int(c));
            break;
          case qv::sqlite::ValueType::Real:
            row.emplace_back(read.column_double(c));
            break;
          case qv::sqlite::ValueType::Text:
            row.emplace_back(read.column_text(c));
            break;
          case qv::sqlite::ValueType::Blob:
            row.emplace_back(read.column_blob(c));
            break;
          case qv::sqlite::ValueType::Null:
            row.emplace_back(nullptr);
            break;
        }
      }
    }
    return rows;
  });
}

Result<DerivedRows> read_derived_tables(qv::sqlite::Connection& db) {
  DerivedRows out;
  for (size_t t = 0; t < DERIVED_TABLE_COUNT; ++t) {
    Result<TableRows> rows = read_derived_table(db, t);
    if (!rows) return std::move(rows).error();
    out.tables.push_back(std::move(*rows));
  }
  return out;
}

Result<void> finish_beside(qv::sqlite::Connection db, const StepDone& step_done,
                           const DerivedRows* read) {
  const auto done = [&](std::string_view step) {
    if (step_done) step_done(step);
  };
  return capture([&] {
    // Read through SQLite's own cache, not a mapping of the file: the value
    // model's connection maps it already, and a second mapping's pages would
    // count again in the process's memory (about 0.7 GB at 300,000 players)
    // for no time saved.
    db.exec("PRAGMA mmap_size = 0; PRAGMA threads = 4;");
    std::string batch;
    for (const SortIndexDefinition& index : sort_indexes())
      if (!index.reads_derived) batch += create_sql(index);
    db.exec(batch);
    for (const bool by_gender : {true, false})
      db.exec(sort_index_for(DEFAULT_ORDER_SQL, by_gender)->create_sql);
    done("sort indexes beside");
    db.exec(model_inputs_index_sql());
    done("model inputs index beside");
    if (clubs::has_table(db, "player_stats")) store_stats_floor(db);
    if (read)
      write_derived_tables(db, *read);
    else
      make_derived_tables(db);
    done("stats_floor and derived tables beside");
    // Everything there is so far; the indexes the derived columns lead are
    // analysed once they are made and filled.
    db.exec(std::string(FULL_ANALYSIS) + " ANALYZE;");
    done("ANALYZE beside");
    db.close();
  });
}

Result<void> finish_after(const import::EventContext& context, qv::sqlite::Connection db,
                          const StepDone& step_done, bool labels_finished) {
  const auto done = [&](std::string_view step) {
    if (step_done) step_done(step);
  };
  return capture([&] {
    db.exec("PRAGMA mmap_size = 4294967296; PRAGMA threads = 4;");
    context.emit_progress("finishing", 0.0, 0.55);
    std::vector<std::string> made;
    std::string batch;
    for (const SortIndexDefinition& index : sort_indexes())
      if (index.reads_derived) {
        batch += create_sql(index);
        made.push_back(index.name);
      }
    db.exec(batch);
    done("value sort indexes");
    context.emit_progress("finishing", 0.55, 0.95);
    if (!labels_finished) {
      db.exec(filter_columns_index(db));
      done("filter columns index");
      for (std::string_view name : DERIVED_INDEXES) made.emplace_back(name);
    }
    context.emit_progress("finishing", 0.95, 1.0);
    // The derived step also wrote meta (value_model).
    made.emplace_back("meta");
    std::string analyse(FULL_ANALYSIS);
    for (const std::string& name : made) analyse += fmt::format(" ANALYZE {};", name);
    db.exec(analyse);
    done("ANALYZE after");
    db.close();
  });
}

Result<void> finish_labels(qv::sqlite::Connection& db, const StepDone& step_done) {
  return capture([&] {
    db.exec(filter_columns_index(db));
    if (step_done) step_done("filter columns index beside");
    std::string analyse(FULL_ANALYSIS);
    for (std::string_view name : DERIVED_INDEXES) analyse += fmt::format(" ANALYZE {};", name);
    db.exec(analyse);
    if (step_done) step_done("ANALYZE of the labels beside");
  });
}

}  // namespace qv::host::finishing
