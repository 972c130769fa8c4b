/*
 * Throws NotAvailableError on each call, reading no save and reporting no progress.
 */
#include "importer/worker/stand_ins.hpp"

namespace qv::importer::stand_in {

json::Value read_staff_rows(gamesave::Save&, const background::Kwargs::Callback*) {
  throw NotAvailableError("the staff reader is not in this build");
}

}  // namespace qv::importer::stand_in
