// The module's export: the row builder loads club_ledger.so by name. Start-up
// binds the package's finance operations once; a package without one of them
// fails the load.
#include "common/module_abi.hpp"
#include "importer/modules/club_ledger/club_ledger.hpp"

namespace {

namespace ledger = qv::importer::club_ledger;

ledger::LedgerOps ops;

ledger::Ledger latest_club_ledger(gamesave::Save& save, std::optional<qv::Date> game_date,
                                  const ledger::LedgerOptions& options) {
  return ledger::latest_club_ledger(ops, save, game_date, options);
}

void start() {
  ops = ledger::bind_ops(gamesave::pkg());
}

const qv::importer::ClubLedgerModule module_object{&latest_club_ledger};

}  // namespace

QV_MODULE_EXPORT_WITH_START(&module_object, start);
