// The package's checks: each gate is applied when there is something to
// judge, and a strict read fails on any applied gate that did not pass.
#include "common/warnings.hpp"
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

CheckResult check_staff(const StaffStats& s, const GateBounds& b, int64_t /*length*/) {
  CheckResult r{"staff", {}};
  // After the name, the first value says whether there is anything to judge and the second whether
  // the gate passed. This one is an upper limit: a count equal to the bound still passes.
  r.gates.push_back({"staff_unowned_tailed_contracts", s.tailed_contracts > 0,
                     s.unowned_tailed_hits <= b.staff_unowned_tailed_contracts});
  // Multiplying avoids a division by zero staff persons. With 200 persons and a ratio of 0.9, 180
  // blocks pass and 179 fail.
  r.gates.push_back({"staff_blocks_decoded", s.staff_persons > 0,
                     static_cast<double>(s.blocks) >=
                         static_cast<double>(s.staff_persons) * b.staff_min_block_ratio});
  return r;
}

CheckResult check_staff_lists(const StaffStats& s, const GateBounds&, int64_t /*length*/) {
  CheckResult r{"staff_lists", {}};
  r.gates.push_back({"staff_history_years", s.list_rows > 0, s.bad_list_rows == 0});
  return r;
}

CheckResult check_finances(const FinanceStats& s, const GateBounds& b, int64_t /*length*/) {
  CheckResult r{"finances", {}};
  // Same form as the staff ratio: with no record searched the gate does not apply, so a save
  // without long records is not failed.
  r.gates.push_back({"finance_chains_found", s.searched > 0,
                     static_cast<double>(s.chains_found) >=
                         static_cast<double>(s.searched) * b.finance_min_chain_ratio});
  r.gates.push_back({"finance_rows_in_section", s.rows > 0, s.rows_past_section == 0});
  return r;
}

void enforce_checks(const std::vector<CheckResult>& results, bool strict) {
  std::string failed;
  for (const auto& c : results)
    for (const auto& g : c.gates)
      if (g.failed()) {
        // A strict read stays quiet here, since the exception below names the same gates.
        if (!strict) qv::warn("gamesave check " + c.name + " failed its gate " + g.name);
        failed += (failed.empty() ? "" : ", ") + g.name;
      }
  // Thrown after the loop, so the message lists all failed gates and not just the first.
  if (strict && !failed.empty()) throw ReaderCheckError("checks failed: " + failed, results);
}

}  // namespace gamesave::detail
