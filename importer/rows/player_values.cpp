/*
 * Derives one player's values from its record and the run's lookup tables, in an order that
 * matters: `running` decides `terms`, and `terms` feeds both release values. Several fields are
 * pointers into the run or the record, so they hold only while those stay in place.
 */
#include "importer/rows/player_values.hpp"

#include <utility>

#include "importer/readers/contract_terms.hpp"

namespace qv::importer::rows {

void work_out_values(const RunState& run, const gamesave::PlayerRecord& p, PlayerValues& v) {
  gender_policy::ResolvedGender resolved =
      run.gender_policy->resolve_gender(p, run.clubs, &run.history, &run.direct);
  v.gender = std::move(resolved.gender);
  v.gender_source = std::move(resolved.source);

  const auto fut = run.futures.find(p.uid);
  v.fut = fut == run.futures.end() ? nullptr : &fut->second;

  v.contract = contract_ptr(p.contract);
  v.running = pending_offer(v.contract, run.game_date);
  // When `running` is set, both release calls below get null instead of the saved contract.
  v.terms = v.running ? nullptr : v.contract;

  if (!p.club_uid)
    v.club_state = "no_registration";
  else if (run.labels.contains(*p.club_uid))
    v.club_state = "resolved";
  else
    v.club_state = "unresolved";

  v.ability = p.ability ? &*p.ability : nullptr;
  v.rep = p.reputation ? &*p.reputation : nullptr;
  v.raw_attrs = p.raw_attributes ? &*p.raw_attributes : nullptr;

  v.release = release_clause(v.terms);
  v.release_fees = release_terms(v.terms);

  v.contract_club = nullptr;
  if (v.contract && v.contract->club_uid) {
    // A club uid not found in the run leaves the pointer null instead of failing.
    const auto club = run.clubs.find(*v.contract->club_uid);
    if (club != run.clubs.end()) v.contract_club = &club->second;
  }

  v.traits = run.traits->decode(p.trait_bits);
}

}  // namespace qv::importer::rows
