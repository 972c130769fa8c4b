// The staff-rescue module's interface: the worker loads staff_rescue.so by
// name (MODULE_NAME) and reads the save's staff table through it.
//
// `staff_table` returns the package's own staff read. When that read fails
// only the gate on unowned tailed contracts, the table is read again with
// every contract that the package's header locator could not tie to a staff
// header recorded; the records of human managers other than the first are
// forgiven (at most one person fewer than there are humans), the package's
// count is lowered by them and the staff checks run again. Any other error,
// and any error of that second read, reaches the caller. The package's
// locator is replaced only for the span of the second read and put back on
// every exit.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gamesave/errors.hpp"
#include "gamesave/package.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"

namespace qv::importer {

struct StaffRescueModule {
  gamesave::StaffTable (*staff_table)(gamesave::Save& save);
  // The person ids forgiven by the last second read that passed its checks,
  // ascending; a diagnostic.
  std::vector<int64_t> (*last_forgiven)();
};

namespace staff_rescue {

inline constexpr std::string_view MODULE_NAME = "staff_rescue";
inline constexpr std::string_view UNOWNED_GATE = "staff_unowned_tailed_contracts";

gamesave::StaffTable staff_table(gamesave::Package& package, gamesave::Save& save);

// True exactly when the failed gates of `error` are UNOWNED_GATE alone.
bool only_unowned_failed(const gamesave::ReaderCheckError& error);

// The second read; raises ReaderCheckError when the save has no in-game
// date, when the recorded misses do not account for the package's count, or
// when the corrected counts still fail a check.
gamesave::StaffTable read_with_extra_humans(gamesave::Package& package, gamesave::Save& save);

std::vector<int64_t> last_forgiven();

// Raises gamesave::AttributeError when the package lacks the staff reader or
// its replaceable header locator.
void start(const gamesave::Package& package);

}  // namespace staff_rescue
}  // namespace qv::importer
