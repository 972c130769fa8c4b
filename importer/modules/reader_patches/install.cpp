// Installation: once per process, in a fixed order, each correction bound to
// the package function it replaces. A missing package module skips its
// correction silently; a missing function to replace is an error that stops
// the installation where it is.
#include <string>
#include <utility>

#include "gamesave/errors.hpp"
#include "importer/modules/reader_patches/corrections.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"

namespace qv::importer::reader_patches {

namespace {

// The slot's current function; raises when the module offers none.
template <class F>
F current(const F& slot, std::string_view module, std::string_view function) {
  if (!slot)
    throw gamesave::AttributeError("the package's " + std::string(module) + " module has no " +
                                   std::string(function));
  return slot;
}

}  // namespace

ApplyState& process_apply_state() {
  static ApplyState state;
  return state;
}

void apply() {
  apply_to(gamesave::pkg(), process_apply_state());
}

void apply_to(gamesave::Package& package, ApplyState& state) {
  if (state.applied) return;
  // Set first, so that a failed attempt is never retried.
  state.applied = true;

  gamesave::VersionModule* version = package.version;
  const gamesave::ScanModule* scan = package.scan;
  if (!version || !scan || !scan->read_length_prefixed_string || !scan->read_u32 ||
      !scan->decode_date)
    return;
  SummaryScan services{scan->read_length_prefixed_string, scan->read_u32, scan->decode_date};
  SummaryClockReader previous =
      current(version->read_summary_clock, "version", "read_summary_clock");
  version->read_summary_clock = make_read_summary_clock(std::move(previous), version, services);

  apply_tactics_groups(package);
  apply_club_table_finance(package);
  apply_stadium_rows(package);
}

void apply_tactics_groups(gamesave::Package& package) {
  gamesave::SaveModule* save_module = package.save;
  const gamesave::TacticsModule* tactics_reader = package.tactics;
  if (!save_module || !tactics_reader) return;
  TacticWalker previous = current(save_module->walk_tactic_blocks, "save", "walk_tactic_blocks");
  save_module->walk_tactic_blocks = make_walk_tactic_blocks(std::move(previous), tactics_reader);
}

void apply_club_table_finance(gamesave::Package& package) {
  gamesave::ClubsModule* clubs_reader = package.clubs;
  if (!clubs_reader) return;
  ClubTableBinder previous = current(clubs_reader->bind_club_table, "clubs", "bind_club_table");
  clubs_reader->bind_club_table = make_bind_club_table(std::move(previous));
}

void apply_stadium_rows(gamesave::Package& package) {
  gamesave::ContextModule* context = package.context;
  if (!context) return;
  StadiumIndexReader previous =
      current(context->read_stadium_index, "context", "read_stadium_index");
  context->read_stadium_index = make_read_stadium_index(std::move(previous));
}

}  // namespace qv::importer::reader_patches
