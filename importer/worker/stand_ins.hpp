// Stand-ins for readers that are not wired into the worker yet. Each has the
// name and arguments of its real reader and fails the way a failing reader
// does, so an import runs to the end through the callers' guards and the
// snapshot's warnings say what is missing. They live in their own namespace
// so the real readers can be linked beside them; wiring a reader in replaces
// its stand-in at the call site.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "gamesave/package.hpp"
#include "gamesave/save.hpp"
#include "importer/modules/background/background.hpp"

namespace qv::importer::stand_in {

// A reader that this build does not have yet.
QV_DEFINE_ERROR(NotAvailableError, qv::Error);

// Installs the person-record fallback into the package's person decoding.
void person_fallback(gamesave::Package& package);
// The number of persons the fallback took from the first of several records.
size_t inferred_persons_count();

// The human manager's in-game player shortlists: rows of (list_name,
// player_uid, added, expires) and a warning text, none on success.
struct Shortlists {
  std::vector<json::List> rows;
  std::optional<std::string> warning;
};
Shortlists fm_shortlists(gamesave::Save& save);

// The saved tactics of the managed club, as plain values.
json::List my_tactics(gamesave::Save& save, std::string_view club_uid);

// The save's currency records as plain values; empty when it holds none.
json::List currency_table(gamesave::Save& save);

// The staff table's rows (lists of 20 values in column order); reports its
// progress through `progress` when given.
json::Value read_staff_rows(gamesave::Save& save, const background::Kwargs::Callback* progress);

}  // namespace qv::importer::stand_in
