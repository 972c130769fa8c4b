// The ledger: the package reads, this module picks the rows and writes the notes.
#include "importer/modules/club_ledger/club_ledger.hpp"

#include <algorithm>
#include <string>

#include "gamesave/errors.hpp"

namespace qv::importer::club_ledger {

namespace {

// An empty operation tests false, so a missing one is reported by module and name at binding time
// instead of failing in the middle of a read.
template <class F>
const F& bound(const F& op, std::string_view module, std::string_view name) {
  if (!op)
    throw gamesave::AttributeError("the package's " + std::string(module) + " module has no " +
                                   std::string(name));
  return op;
}

// The clubs whose sponsor list, read again from their own record, fails the
// package's checks; in club index order, each uid once.
UidMap<std::string> rejected_sponsor_clubs(
    const LedgerOps& ops, gamesave::ByteView db, const gamesave::ClubIndex& index,
    const std::unordered_map<int64_t, const gamesave::ClubRecordSpan*>& span_by_uid,
    const gamesave::FinanceLayouts& layouts) {
  const gamesave::FinanceChainLayout& chains = layouts.chains;
  UidMap<std::string> rejected;
  for (const gamesave::ClubRecord& club : index.clubs) {
    auto it = span_by_uid.find(club.uid);
    if (it == span_by_uid.end()) continue;
    const gamesave::ClubRecordSpan& span = *it->second;
    // A club the package does not search, or whose chain is not found, cannot be judged here and
    // is not counted. If the package did count it, the totals differ and latest_club_ledger
    // throws.
    if (!ops.searched_record(span, chains)) continue;
    const std::optional<gamesave::ChainLocation> chain = ops.locate_finance_chain(db, span, chains);
    if (!chain) continue;
    // The sponsor list starts right behind the chain's month rows.
    const int64_t start = chain->offset + chains.row_bytes * chain->rows;
    // With a chain at offset 1000 and 3 rows of 40 bytes, start is 1120. The end of the club's own
    // record is passed as the limit.
    const std::optional<gamesave::SponsorChain> sponsors =
        ops.inspect_sponsor_chain(db, start, span.record_end, layouts.sponsors);
    // Only a list that was found and marked invalid counts; no result is not a rejection. Entering
    // by uid keeps a club that the index lists twice from counting twice.
    if (sponsors && !sponsors->valid) rejected.put(club.uid, club.name);
  }
  return rejected;
}

std::string skipped_clubs_note(const UidMap<std::string>& rejected) {
  std::vector<std::string> names;
  // Two clubs with the same name both stay in the list, so the number of names matches the count
  // in the note.
  for (const auto& [uid, name] : rejected.items()) names.push_back(name);
  // Byte order of UTF-8 text is the order of its code points.
  std::sort(names.begin(), names.end());
  std::string note = "Club finances skipped for " + std::to_string(rejected.size()) +
                     " clubs whose sponsor lists failed checks: ";
  for (size_t i = 0; i < names.size(); ++i) note += (i ? ", " : "") + names[i];
  return note;
}

}  // namespace

LedgerOps bind_ops(const gamesave::Package& package) {
  if (!package.checks) throw gamesave::AttributeError("the package has no checks module");
  if (!package.finances) throw gamesave::AttributeError("the package has no finances module");
  const gamesave::ChecksModule& checks = *package.checks;
  const gamesave::FinancesModule& finances = *package.finances;
  // The entries must follow the member order of LedgerOps. Braced initialisers run from left to
  // right, so the first missing operation in this order is the one named in the error.
  return LedgerOps{
      bound(checks.check_finances, "checks", "check_finances"),
      bound(checks.enforce_checks, "checks", "enforce_checks"),
      bound(finances.find_finance_layouts, "finances", "find_finance_layouts"),
      bound(finances.inspect_sponsor_chain, "finances", "inspect_sponsor_chain"),
      bound(finances.locate_finance_chain, "finances", "locate_finance_chain"),
      bound(finances.read_club_ledger, "finances", "read_club_ledger"),
      bound(finances.read_current_balance, "finances", "read_current_balance"),
      bound(finances.searched_record, "finances", "searched_record"),
  };
}

Ledger latest_club_ledger(const LedgerOps& ops, gamesave::Save& save,
                          std::optional<qv::Date> game_date, const LedgerOptions& options) {
  gamesave::SaveContext& context = save.context();
  const gamesave::SaveInfo& info = context.info();
  const std::optional<qv::Date> clock = info.game_date;
  // Tested before the layouts are looked up or the section is held, and even when game_date is
  // given, because the cut-off cannot stand in for the clock that dates the months.
  if (!clock)
    throw gamesave::ReaderCheckError(info.file_name +
                                     ": unreadable in-game date, finance months cannot be dated");
  const qv::Date cut_off = game_date.value_or(*clock);
  const gamesave::FinanceLayouts layouts =
      ops.find_finance_layouts(info.section_schemas.find(gamesave::GAME_DB_SECTION), info.build);
  const gamesave::GateBounds bounds = save.gate_bounds();

  // Declared outside the block so that the picked rows and the rejected clubs are still there for
  // the notes once the section has been let go.
  Ledger ledger;
  UidMap<std::string> rejected;
  int64_t rejected_by_package = 0;
  {
    // Left on every way out of the block.
    const gamesave::SectionHold hold = context.section(gamesave::GAME_DB_SECTION);
    const gamesave::ByteView db = hold.bytes();
    save.clubs();
    const bool managed = !save.managed_clubs().empty();
    const gamesave::ClubIndex& index = context.club_index();
    const std::vector<gamesave::ClubRecordSpan>& spans = context.own_club_record_spans();

    // The package dates the months by the clock, never by the cut-off.
    const gamesave::ClubLedger read =
        ops.read_club_ledger(db, index, spans, clock, layouts, managed);
    // Runs before any row is used, so a failed check leaves no partial ledger behind.
    ops.enforce_checks({ops.check_finances(read.stats, bounds, static_cast<int64_t>(db.size()))},
                       true);
    rejected_by_package = read.stats.sponsor_lists_rejected;

    std::unordered_map<int64_t, const gamesave::ClubRecordSpan*> span_by_uid;
    // The map points into the context's own span list and must not outlive it. If a uid has
    // several spans, the last one is used.
    for (const gamesave::ClubRecordSpan& span : spans) span_by_uid[span.club_uid] = &span;

    if (rejected_by_package != 0 && options.drop_rejected_sponsor_clubs) {
      rejected = rejected_sponsor_clubs(ops, db, index, span_by_uid, layouts);
      // The package reports only how many lists it rejected, not whose. Equal totals are the
      // evidence that the recheck found the same clubs; otherwise the wrong clubs could be left
      // out.
      if (static_cast<int64_t>(rejected.size()) != rejected_by_package)
        throw RuntimeError("sponsor recheck found " + std::to_string(rejected.size()) +
                           " rejected lists, gamesave counted " +
                           std::to_string(rejected_by_package));
    }

    // Of one club's rows of one month, the first in the package's order wins.
    for (const gamesave::FinanceRow& row : read.rows) {
      if (rejected.contains(row.club_uid)) continue;
      if (!row.month || *row.month > cut_off) continue;
      const gamesave::FinanceRow* held = ledger.latest.find(row.club_uid);
      // The strict comparison keeps the first of two rows for the same month. The held month can
      // be read because undated rows never get in. With a cut-off of 2026-08-31, rows for 1
      // September and 1 August leave the August one.
      if (!held || *row.month > *held->month) ledger.latest.put(row.club_uid, row);
    }

    for (const auto& [uid, row] : ledger.latest.items()) {
      auto it = span_by_uid.find(uid);
      if (it == span_by_uid.end()) continue;
      // A club without a span or a readable balance keeps its row in latest and merely has no
      // entry in current.
      if (const std::optional<int64_t> balance = ops.read_current_balance(db, *it->second, layouts))
        ledger.current.put(uid, *balance);
    }
  }

  if (rejected_by_package != 0) {
    // With a nonzero count, rejected is empty only when dropping is switched off, since an empty
    // recheck would have thrown above.
    if (!rejected.empty())
      ledger.notes.push_back(skipped_clubs_note(rejected));
    else
      ledger.notes.push_back(std::to_string(rejected_by_package) +
                             " club sponsor lists failed checks; their finances were kept");
  }
  return ledger;
}

}  // namespace qv::importer::club_ledger
