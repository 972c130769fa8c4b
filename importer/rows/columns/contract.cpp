// Positions 67-76 of a player row: release fees by buyer, the contract
// club's nation, the clause list, the loyalty bonus, the home-grown lists,
// a renewal offer under negotiation and the contract type. Everything drawn
// from clauses reads `terms`, so a player whose record is an offer gets none
// of it while contract_offer_json describes the offer.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "importer/readers/contract_flags.hpp"
#include "importer/readers/contract_terms.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {

namespace {

// Contract kind code to players.contract_type; other codes give NULL.
constexpr std::array<std::string_view, 5> CONTRACT_TYPES = {"part_time", "full_time", "amateur",
                                                            "youth", "non_contract"};

void append_integer(std::string& out, int64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// A JSON array of the ids, as numbers or (uids) as texts; NULL when empty.
json::Value id_list(const std::optional<std::vector<int64_t>>& ids, bool as_text) {
  if (!ids || ids->empty()) return nullptr;
  std::string out;
  out.reserve(2 + ids->size() * 24);
  out += '[';
  for (size_t i = 0; i < ids->size(); ++i) {
    if (i > 0) out += ", ";
    if (as_text) out += '"';
    append_integer(out, (*ids)[i]);
    if (as_text) out += '"';
  }
  out += ']';
  return out;
}

void append_date_or_null(std::string& out, const std::optional<Date>& date) {
  if (date)
    json::write_string(out, iso(*date));
  else
    out += "null";
}

// The offer's own wage and dates, never those of the deal still running.
std::string offer_text(const gamesave::ContractRecord& offer) {
  std::string out = "{\"wage\": ";
  if (offer.wage)
    append_integer(out, *offer.wage);
  else
    out += "null";
  out += ", \"start\": ";
  append_date_or_null(out, offer.start);
  out += ", \"end\": ";
  append_date_or_null(out, offer.end);
  out += '}';
  return out;
}

json::Value contract_type(const gamesave::ContractRecord* terms) {
  if (!terms || !terms->kind || !terms->kind->raw) return nullptr;
  const int64_t code = *terms->kind->raw;
  if (code < 0 || code >= static_cast<int64_t>(CONTRACT_TYPES.size())) return nullptr;
  return CONTRACT_TYPES[static_cast<size_t>(code)];
}

}  // namespace

void fill_contract_columns(const RunState&, const gamesave::PlayerRecord& p, const PlayerValues& v,
                           PlayerRow& row) {
  row[col("release_fee_foreign")] = v.release_fees.foreign;
  row[col("release_fee_domestic")] = v.release_fees.domestic;
  row[col("release_domestic_until")] = iso(v.release_fees.domestic_until);

  row[col("contract_nation_id")] =
      v.contract_club ? json::Value(v.contract_club->nation_id) : json::Value();

  if (std::optional<std::string> clauses = clauses_json(v.terms))
    row[col("clauses_json")] = std::move(*clauses);
  else
    row[col("clauses_json")] = nullptr;

  row[col("loyalty_weekly")] = v.terms ? json::Value(loyalty_weekly(v.terms)) : json::Value();

  row[col("homegrown_nation_ids")] = id_list(p.home_grown_nation_ids, false);
  row[col("homegrown_club_uids")] = id_list(p.home_grown_club_uids, true);

  row[col("contract_offer_json")] =
      v.running && v.contract ? json::Value(offer_text(*v.contract)) : json::Value();

  row[col("contract_type")] = contract_type(v.terms);
}

}  // namespace qv::importer::rows
