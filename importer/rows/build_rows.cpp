#include "importer/rows/build_rows.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/warnings.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"
#include "importer/readers/rewarn.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/club_rows.hpp"
#include "importer/rows/columns/columns.hpp"
#include "importer/rows/pass_pool.hpp"
#include "importer/rows/player_values.hpp"
#include "importer/rows/post_pass.hpp"
#include "importer/rows/row_insert.hpp"
#include "importer/runtime/constants.hpp"
#include "importer/runtime/module_loader.hpp"
#include "importer/snapshot/writer.hpp"

namespace qv::importer {
namespace rows {
namespace {

constexpr int64_t PROGRESS_EVERY = 5000;
// Players of the pass's first group: two of the inserter's chunks.
constexpr size_t FIRST_GROUP = 250;
constexpr double PASS_FROM = 0.63;
constexpr double PASS_SPAN = 0.21;

std::optional<std::string> opt_text(const json::Value& value) {
  if (value.is_null()) return std::nullopt;
  return value.as_text();
}

std::optional<int64_t> opt_int(const json::Value& value) {
  if (value.is_null()) return std::nullopt;
  return value.as_int();
}

void fill_columns(RunState& run, const gamesave::PlayerRecord& p, const PlayerValues& v,
                  PlayerRow& row) {
  fill_identity_columns(run, p, v, row);
  fill_attribute_columns(run, p, v, row);
  fill_future_columns(run, p, v, row);
  fill_availability_columns(run, p, v, row);
  fill_contract_columns(run, p, v, row);
  fill_team_columns(run, p, row);
  run_fill_ins(run, p, row);
}

// What the per-player pass leaves for the steps after it.
struct PassLists {
  std::vector<StatBasis> stat_basis;
  std::vector<InterestRow> interest_rows;
  std::vector<MlsRow> mls_rows;
};

// Opens nothing and catches nothing: the rows of every player, in the
// save's order, in batches inside the open transaction. The save's players
// are walked a second time here; the walk must give the players of the
// first one, in the same order, or the rowids would not be theirs.
// Runs before the first row and before every group's rows are filled, with
// the number of rows filed so far, their basis and the batch they went to.
using BetweenBatches =
    std::function<void(int64_t filed, const std::vector<StatBasis>& basis, RowBatch& batch)>;

// A group of players, decoded, then their rows filled; no group spans a
// progress step.
struct PlayerGroup {
  std::vector<gamesave::PlayerRecord> records;
  std::vector<PlayerRow> rows;
  std::vector<StatBasis> basis;  // each row's, taken beside it on the pool
  size_t count = 0;
  size_t stale = 0;  // rows holding the values of older, inserted rows
};

StatBasis basis_of(const PlayerRow& row) {
  return StatBasis{row[col("uid")].as_text(), opt_text(row[col("gender")]),
                   opt_int(row[col("age")]), opt_text(row[col("positions_json")]),
                   opt_text(row[col("club_uid")])};
}

// Three stages overlap: this thread decodes the next group while the pool
// fills the rows of the current one and the batch's inserter writes the
// last. Rows are filed in save order, and what the fill reads (the run
// state, the season result) changes only between groups, at the progress
// steps, so the rows are those of a fill one player after another.
PassLists insert_players(RunState& run, sqlite::Connection& db,
                         const std::vector<PlayerBrief>& players, const PhaseEvents& events,
                         const FillRow& fill_row, const BetweenBatches& between_batches,
                         size_t threads) {
  const auto total = static_cast<int64_t>(players.size());
  PassLists lists;
  lists.stat_basis.reserve(players.size());
  run.bad_peaks = 0;
  RowBatch batch(db);
  PassPool pool(threads);
  std::vector<PlayerValues> values(pool.size());

  events.progress(PASS_FROM, 0, total);
  between_batches(0, lists.stat_basis, batch);

  // A progress step comes before the row of the i-th player (from 1) when i
  // is a multiple of PROGRESS_EVERY or the last; no group spans a step.
  const auto step_before = [total](int64_t i) { return i % PROGRESS_EVERY == 0 || i == total; };
  gamesave::Records<gamesave::PlayerRecord> walk = run.save.players();
  int64_t decoded = 0;
  // The first groups are small and double in size, so the inserter starts
  // on the first rows soon and has work while the later groups fill; from
  // then on a group runs from one progress step to the next.
  size_t group_limit = FIRST_GROUP;
  const auto decode = [&](PlayerGroup& g) {
    g.count = 0;
    const size_t limit = group_limit;
    group_limit = std::min(group_limit * 2, static_cast<size_t>(PROGRESS_EVERY));
    do {
      if (decoded >= total) return;
      if (g.records.size() == g.count) g.records.emplace_back();
      gamesave::PlayerRecord& p = g.records[g.count];
      if (!walk.next(p)) throw ValueError("the save gave fewer players on its second walk");
      if (players[static_cast<size_t>(decoded)].uid != p.uid)
        throw ValueError("the save gave other players on its second walk");
      ++g.count;
      ++decoded;
    } while (!step_before(decoded + 1) && g.count < limit);
  };

  PlayerGroup groups[2];
  size_t current = 0;
  decode(groups[current]);
  int64_t filed = 0;
  while (groups[current].count > 0) {
    PlayerGroup& g = groups[current];
    if (const int64_t i = filed + 1; step_before(i)) {
      const double fraction =
          PASS_FROM + PASS_SPAN * static_cast<double>(i) / static_cast<double>(total);
      events.progress(fraction, i, total);
    }
    between_batches(filed, lists.stat_basis, batch);
    if (g.rows.size() < g.count) g.rows.resize(g.count);
    if (g.basis.size() < g.count) g.basis.resize(g.count);
    // The other group's rows are cleared here too: its decode fills only
    // its records.
    PlayerGroup& next = groups[1 - current];
    const size_t stale = std::exchange(next.stale, 0);
    pool.start(std::max(g.count, stale),
               [&run, &g, &next, stale, &values, &fill_row](size_t k, size_t worker) {
                 if (k < stale) next.rows[k].fill(json::Value());
                 if (k >= g.count) return;
                 PlayerRow& row = g.rows[k];
                 row.fill(json::Value());
                 work_out_values(run, g.records[k], values[worker]);
                 fill_row(run, g.records[k], values[worker], row);
                 g.basis[k] = basis_of(row);
               });
    // The next group's decode meets its damage only after this group's rows
    // are in, as one thread would.
    std::exception_ptr decode_failure;
    try {
      decode(next);
    } catch (...) {
      next.count = 0;
      decode_failure = std::current_exception();
    }
    pool.wait();

    // The rows change places with older ones of the batch, which the pool
    // clears on its own threads while it fills the next group.
    for (size_t k = 0; k < g.count; ++k) {
      ++filed;
      PlayerRow& row = g.rows[k];
      StatBasis& basis = g.basis[k];
      if (!run.mls.empty()) {
        if (auto code = run.mls.find(basis.uid); code != run.mls.end())
          lists.mls_rows.push_back(MlsRow{filed, code->second, basis.club_uid, basis.age});
      }
      const json::Value& interest = row[INTEREST_COL];
      if (interest.is_text() && !interest.as_text().empty())
        lists.interest_rows.emplace_back(basis.uid, interest.as_text());
      lists.stat_basis.push_back(std::move(basis));
      batch.file_row(row);
    }
    g.stale = g.count;
    if (decode_failure) std::rethrow_exception(decode_failure);
    current = 1 - current;
  }
  gamesave::PlayerRecord extra;
  if (filed != total || walk.next(extra))
    throw ValueError(filed < total ? "the save gave fewer players on its second walk"
                                   : "the save gave other players on its second walk");
  batch.flush();
  return lists;
}

std::unordered_map<std::string, std::string> league_context(const ClubLeagues& leagues) {
  std::unordered_map<std::string, std::string> out;
  for (const auto& [uid, league] : leagues) out.insert_or_assign(ident(uid), league);
  return out;
}

}  // namespace

PassServices default_pass_services() {
  PassServices s;
  s.load_modules = [] {
    PassModules m;
    m.traits = &load_module<traits::Module>(traits::MODULE_NAME);
    m.gender_policy = &load_module<gender_policy::Module>(gender_policy::MODULE_NAME);
    const auto& probe = load_module<gender_probe::Module>(gender_probe::MODULE_NAME);
    m.read_person_genders = probe.read_person_genders;
    return m;
  };
  s.nation_names = [](gamesave::Save& save) { return nation_names(save); };
  s.competition_names = [](gamesave::Save& save) { return competition_names(save); };
  s.start_background = [](background::Jobs jobs, int64_t peak) {
    return load_module<background::Module>("background").create(std::move(jobs), peak);
  };
  s.jobs = default_job_bodies();
  s.readers = default_guarded_readers();
  s.fill_row = &fill_columns;
  s.threads = pass_threads();
  return s;
}

BuildRowsResult build_rows(gamesave::Save& save, const std::filesystem::path& out, GameDbLoan& loan,
                           const EmitPhase& emit_phase, const PassServices& services) {
  const PassModules modules = services.load_modules();
  // On the heap, so the writer can free it off the index build's path.
  auto run_state = std::make_unique<RunState>(save);
  RunState& run = *run_state;
  run.traits = modules.traits;
  run.gender_policy = modules.gender_policy;

  loan.hold();
  const PhaseEvents events(emit_phase);
  events.phase();
  events.progress(0.0, 0.35);

  // The walk of the players is made here, which checks the person table
  // and the players' count as its read would at its start; the background
  // needs nothing of the walk, so it forks before the walk is read, while
  // this is the only thread.
  gamesave::Records<gamesave::PlayerRecord> walk = save.players_to_contract();
  const auto listed = static_cast<int64_t>(save.context().player_records().uids.size());
  read_clubs(run);
  NationNamesResult nations = services.nation_names(save);
  run.nations = std::move(nations.names);
  CompetitionNamesResult competitions = services.competition_names(save);
  run.competitions = std::move(competitions.names);
  run.game_date = save.info().game_date;
  std::unique_ptr<background::Background> bg = services.start_background(
      make_jobs(save, run, services.jobs), listed * PEAK_BYTES_PER_PLAYER);
  if (!bg) throw ValueError("the background module gave no handle");
  run.forked = bg->forked();
  events.progress(0.35, 0.37);

  // Three reads at once: the direct genders here, the walk of the players
  // and the readers that need nothing of it on helper threads (in line, one
  // after another, for a single-threaded pass). Each one's warnings and
  // errors are held and raised where one thread would raise them: the
  // walk's first, the genders' next, the readers' in their own place.
  ReadsBeside reads;
  std::vector<PlayerBrief> players;
  std::vector<std::string> reader_warnings;
  reads.run(services.threads > 1,
            {
                [&] { read_direct_genders(run, modules.read_person_genders); },
                [&] { players = read_player_list(save, walk, run.contracts); },
                [&] { run_readers_beside_walk(run, services.readers, reader_warnings); },
            });
  reads.take(1);
  reads.take(0);
  const auto total = static_cast<int64_t>(players.size());
  events.progress(0.37, 0.41);
  events.progress(0.41, 0.42);
  if (history_needed(run, players)) read_gender_history(run);
  events.progress(0.43, 0.44);
  add_name_warnings(run, competitions.warning, nations.warning);
  events.progress(0.44, 0.53);

  events.worker(run.forked);
  run.season_slot = run.warnings_out.size();

  // Forked, the season job's warnings arrive after the pass; what the
  // worker raises meanwhile waits here, so the order matches inline mode.
  std::optional<WarningRecorder> holding;
  if (run.forked) {
    holding.emplace();
  } else {
    background::Job inline_season = bg->result("season");
    rewarn(inline_season.warned);
    take_season(run, inline_season);
    drop_cached(save, "player_season_stats");
  }

  events.progress(0.53, 0.54);
  run_future_terms(run, services.readers);
  // The readers beside the walk report their steps here, where they stand
  // in the order of one thread's run.
  events.progress(0.54, 0.58);
  events.progress(0.58, 0.6);
  events.progress(0.6, 0.61);
  reads.take(2);
  for (std::string& text : reader_warnings) run.warnings_out.push_back(std::move(text));
  loan.release();

  // Forked, the season result usually arrives during the pass; taken then,
  // the rows still to come carry their totals and the rows already filed
  // are updated by the inserter meanwhile. Its warnings still come out
  // after the pass.
  sqlite::Connection db = open_snapshot(out);
  std::optional<background::Job> season;
  const auto take_season_once_delivered = [&](int64_t filed, const std::vector<StatBasis>& basis,
                                              RowBatch& batch) {
    if (!run.forked || season || !bg->ready("season")) return;
    season = bg->result("season");
    take_season(run, *season);
    if (filed == 0 || run.season.empty()) return;
    auto filed_basis = std::make_shared<const std::vector<StatBasis>>(
        basis.begin(), basis.begin() + static_cast<std::ptrdiff_t>(filed));
    batch.after_filed(
        [&db, &run, filed_basis] { update_season_columns(db, *filed_basis, run.season); });
  };

  PassLists lists = insert_players(run, db, players, events, services.fill_row,
                                   take_season_once_delivered, services.threads);

  loan.hold();
  if (run.forked) {
    if (!season) {
      season = bg->result("season");
      take_season(run, *season);
      update_season_columns(db, lists.stat_basis, run.season);
    }
    const std::vector<std::string> held = holding->texts();
    holding.reset();
    rewarn(season->warned);
    rewarn(held);
  }
  events.progress(0.84, 1.0);

  ClubInputs club_inputs;
  read_club_finances(run, club_inputs);
  take_leagues(run, *bg, club_inputs);

  append_late_warning(run, "mls");
  update_mls_contract_types(db, lists.mls_rows, club_inputs.leagues);
  append_late_warning(run, "teams");
  append_late_warning(run, "peaks");
  check_peaks(run, total);

  read_club_facilities(run, club_inputs);
  std::vector<ClubRow> club_rows = build_club_rows(run, club_inputs);

  RowContext context;
  context.background = std::move(bg);
  context.players = total;
  context.stat_basis = std::move(lists.stat_basis);
  context.interest_rows = std::move(lists.interest_rows);
  context.season_stats = std::move(run.season);
  context.leagues = league_context(club_inputs.leagues);
  std::vector<std::string> warnings_out = std::move(run.warnings_out);
  context.spent.push_back(std::shared_ptr<RunState>(std::move(run_state)));
  return {std::move(db), std::move(club_rows), std::move(warnings_out), std::move(context)};
}

}  // namespace rows

BuildRowsResult build_rows(gamesave::Save& save, const std::filesystem::path& out, GameDbLoan& loan,
                           const EmitPhase& emit_phase) {
  static const rows::PassServices services = rows::default_pass_services();
  return rows::build_rows(save, out, loan, emit_phase, services);
}

}  // namespace qv::importer
