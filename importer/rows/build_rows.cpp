#include "importer/rows/build_rows.hpp"

#include <utility>

#include "importer/readers/human_manager.hpp"
#include "importer/worker/constants.hpp"
#include "importer/worker/events.hpp"
#include "importer/worker/module_loader.hpp"
#include "importer/worker/stand_ins.hpp"
#include "importer/worker/writer.hpp"

namespace qv::importer {

background::Jobs writer_jobs(gamesave::Save& save) {
  background::Jobs jobs;
  jobs.emplace_back("human_staff",
                    [&save](const background::Kwargs&) { return to_value(human_staff(save)); });
  jobs.emplace_back("staff", [&save](const background::Kwargs& args) {
    return stand_in::read_staff_rows(save, args.callback("progress"));
  });
  return jobs;
}

BuildRowsResult build_rows(gamesave::Save& save, const std::filesystem::path& out,
                           GameDbLoan& /*loan*/, const EmitPhase& emit_phase) {
  const EmitPhase report = emit_phase ? emit_phase : EmitPhase(&emit);
  sqlite::Connection db = open_snapshot(out);
  report({{"type", "phase"}, {"phase", "players"}});

  const int64_t players = 0;
  const auto& module = load_module<background::Module>("background");
  RowContext context;
  context.background = module.create(writer_jobs(save), players * PEAK_BYTES_PER_PLAYER);
  context.players = players;
  context.stat_basis.emplace();
  report({{"type", "worker"}, {"forked", context.background->forked()}});

  return {std::move(db), {}, {}, std::move(context)};
}

}  // namespace qv::importer
