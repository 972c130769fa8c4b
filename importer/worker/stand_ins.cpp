#include "importer/worker/stand_ins.hpp"

namespace qv::importer::stand_in {

void person_fallback(gamesave::Package&) {
  throw NotAvailableError("the person-record fallback is not in this build");
}

// Without the fallback no person is ever inferred.
size_t inferred_persons_count() {
  return 0;
}

// The real reader answers a failed read with this same warning form.
Shortlists fm_shortlists(gamesave::Save&) {
  return {{}, "In-game shortlist unavailable: the shortlist reader is not in this build"};
}

json::List my_tactics(gamesave::Save&, std::string_view) {
  throw NotAvailableError("the tactics reader is not in this build");
}

json::List currency_table(gamesave::Save&) {
  throw NotAvailableError("the currency reader is not in this build");
}

json::Value read_staff_rows(gamesave::Save&, const background::Kwargs::Callback*) {
  throw NotAvailableError("the staff reader is not in this build");
}

}  // namespace qv::importer::stand_in
