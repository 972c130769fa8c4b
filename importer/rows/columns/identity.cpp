// Identity, person, club and ability columns: the first 34 values of a row.
#include <optional>
#include <string>
#include <unordered_map>

#include "importer/readers/value_coders.hpp"
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {
namespace {

// The package stores an absent enumeration value as one with neither a
// label nor a raw code; that is NULL, not the empty text.
json::Value coded_or_null(const gamesave::Coded& value) {
  if (!value.label && !value.raw) return {};
  return coded(value);
}

// The club's display label, else the name the player record itself carries.
json::Value label_or(const ClubLabels& labels, const std::optional<int64_t>& uid,
                     const std::optional<std::string>& own) {
  if (uid) {
    const auto it = labels.find(*uid);
    if (it != labels.end()) return it->second;
  }
  return own;
}

template <class T>
json::Value flag(const std::optional<T>& value) {
  if (!value) return {};
  return *value ? 1 : 0;
}

static_assert(col("squad_status") - col("wage") == 5, "the contract columns stand together");

}  // namespace

void fill_identity_columns(const RunState& run, const gamesave::PlayerRecord& p,
                           const PlayerValues& v, PlayerRow& row) {
  row[col("uid")] = ident(p.uid);
  row[col("unique_id")] = ident(p.unique_id);
  row[col("name")] = p.name;
  row[col("name_key")] = name_key(p.name);
  row[col("birth_date")] = iso(p.birth_date);
  row[col("age")] = p.age;
  row[col("gender")] = v.gender;
  row[col("gender_source")] = v.gender_source;
  row[col("nation_id")] = p.nation_id;
  json::Value nation;
  if (p.nation_id) {
    const auto it = run.nations.find(*p.nation_id);
    if (it != run.nations.end()) nation = it->second;
  }
  row[col("nation")] = std::move(nation);
  row[col("height_cm")] = p.height_cm;
  row[col("club_uid")] = ident(p.club_uid);
  row[col("club_name")] = label_or(run.labels, p.club_uid, p.club_name);
  row[col("club_state")] = v.club_state;
  row[col("club_reputation")] = p.club_reputation;
  row[col("on_loan")] = flag(p.on_loan);
  row[col("loan_parent_uid")] = ident(p.loan_parent_club_uid);
  row[col("loan_parent_name")] =
      label_or(run.labels, p.loan_parent_club_uid, p.loan_parent_club_name);
  row[col("loan_end")] = iso(p.loan_end);

  const gamesave::Ability* ability = v.ability;
  row[col("ca")] = ability ? json::Value(ability->current) : json::Value();
  row[col("pa")] = ability ? json::Value(ability->potential) : json::Value();
  row[col("pa_range_code")] = ability ? json::Value(ability->potential_range_code) : json::Value();
  const gamesave::Reputation* rep = v.rep;
  row[col("rep_current")] = rep ? json::Value(rep->current) : json::Value();
  row[col("rep_home")] = rep ? json::Value(rep->home) : json::Value();
  row[col("rep_world")] = rep ? json::Value(rep->world) : json::Value();

  row[col("value")] = p.transfer_value;
  row[col("value_state")] = coded_or_null(p.transfer_value_state);

  // While a renewal offer is under negotiation the running deal gives the
  // wage and dates; the offer record itself gives club, end source and status.
  const gamesave::ContractRecord* contract = v.contract;
  if (!contract) {
    for (size_t i = col("wage"); i <= col("squad_status"); ++i) row[i] = json::Value();
  } else if (v.running) {
    row[col("wage")] = v.running->wage;
    row[col("contract_start")] = iso(v.running->start);
    row[col("contract_end")] = iso(v.running->end);
  } else {
    row[col("wage")] = contract->wage;
    row[col("contract_start")] = iso(contract->start);
    row[col("contract_end")] = iso(contract->end);
  }
  if (contract) {
    row[col("contract_club_uid")] = ident(contract->club_uid);
    row[col("contract_end_source")] = coded_or_null(contract->end_source);
    row[col("squad_status")] = coded_or_null(contract->squad_status);
  }
  row[col("club_join_date")] = iso(p.club_join_date);
}

}  // namespace qv::importer::rows
