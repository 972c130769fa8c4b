// Each club's latest monthly finances: for every club with month rows in the
// save, the latest row dated on or before the save's date, the club's
// balance on that date, and the clubs left out because the package rejected
// their sponsor lists, with a note for the user. Every byte is read by the
// save-reader package; this module orders the reads, enforces the finance
// check, rechecks the sponsor lists and picks the rows. It catches nothing:
// the caller turns any failure into "Club finances unavailable: <text>".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date.hpp"
#include "common/error.hpp"
#include "gamesave/package.hpp"

namespace qv::importer {

namespace club_ledger {

inline constexpr std::string_view MODULE_NAME = "club_ledger";

// The sponsor recheck disagrees with the package's count.
QV_DEFINE_ERROR(RuntimeError, qv::Error);

// Values by club uid, in the order each club was first entered; entering a
// club again replaces its value in place.
template <class V>
class UidMap {
 public:
  const V* find(int64_t uid) const {
    auto it = at_.find(uid);
    return it == at_.end() ? nullptr : &items_[it->second].second;
  }
  bool contains(int64_t uid) const { return at_.count(uid) != 0; }
  void put(int64_t uid, V value) {
    auto [it, added] = at_.emplace(uid, items_.size());
    if (added)
      items_.emplace_back(uid, std::move(value));
    else
      items_[it->second].second = std::move(value);
  }
  const std::vector<std::pair<int64_t, V>>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<std::pair<int64_t, V>> items_;
  std::unordered_map<int64_t, size_t> at_;
};

struct Ledger {
  // Club uid -> the club's latest month row, as the package produced it.
  UidMap<gamesave::FinanceRow> latest;
  // Notes for the user: none, or one.
  std::vector<std::string> notes;
  // Club uid -> balance on the save's date, for clubs of `latest` whose
  // balance could be read, in the order of `latest`.
  UidMap<int64_t> current;
};

struct LedgerOptions {
  // With rejected sponsor lists: leave the clubs concerned out (true), or
  // keep their finances and say so in a note (false).
  bool drop_rejected_sponsor_clubs = true;
};

// The package operations the ledger uses, bound once.
struct LedgerOps {
  decltype(gamesave::ChecksModule::check_finances) check_finances;
  decltype(gamesave::ChecksModule::enforce_checks) enforce_checks;
  decltype(gamesave::FinancesModule::find_finance_layouts) find_finance_layouts;
  decltype(gamesave::FinancesModule::inspect_sponsor_chain) inspect_sponsor_chain;
  decltype(gamesave::FinancesModule::locate_finance_chain) locate_finance_chain;
  decltype(gamesave::FinancesModule::read_club_ledger) read_club_ledger;
  decltype(gamesave::FinancesModule::read_current_balance) read_current_balance;
  decltype(gamesave::FinancesModule::searched_record) searched_record;
};

// The operations of `package` as they are now; gamesave::AttributeError
// naming the first one it lacks.
LedgerOps bind_ops(const gamesave::Package& package);

// The ledger of `save` with `game_date` (else the save's clock) as the
// cut-off date; the package always dates the months by the clock. Raises
// gamesave::ReaderCheckError "<file name>: unreadable in-game date, finance
// months cannot be dated" when the save has no clock, what the finance check
// raises, RuntimeError when the sponsor recheck finds another number of
// rejected lists than the package counted, and any error of the package.
Ledger latest_club_ledger(const LedgerOps& ops, gamesave::Save& save,
                          std::optional<qv::Date> game_date = std::nullopt,
                          const LedgerOptions& options = {});

}  // namespace club_ledger

// The interface of club_ledger.so, which the worker loads by name. Loading
// binds the package's operations and fails when one is missing.
struct ClubLedgerModule {
  club_ledger::Ledger (*latest_club_ledger)(gamesave::Save& save, std::optional<qv::Date> game_date,
                                            const club_ledger::LedgerOptions& options);
};

}  // namespace qv::importer
