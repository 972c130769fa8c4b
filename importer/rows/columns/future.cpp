// Future move, release clause, interest and listing columns of a row.
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "importer/readers/contract_flags.hpp"
#include "importer/readers/transfer_offers.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {
namespace {

// Writes all seven future_ columns on both paths, so no value from an earlier use of the row can
// remain.
void fill_future_move(const FutureMove* fut, PlayerRow& row) {
  if (!fut) {
    row[col("future_move")] = 0;
    for (size_t i : {col("future_club_uid"), col("future_club_name"), col("future_date"),
                     col("future_offer_count"), col("future_offer_clubs"), col("future_status")})
      row[i] = json::Value();
    return;
  }
  // The reader never lists a move without a club; one would be a broken entry.
  if (fut->clubs.empty()) throw ValueError("future move without a club");
  // The first club supplies uid and name; the others show up only in the count and the joined
  // names.
  const FutureClub& first = fut->clubs.front();
  // Other statuses give 0 but still fill the remaining columns, so 0 does not mean that they are
  // null; future_status tells the cases apart.
  row[col("future_move")] = fut->status == MOVE_JOINS ? 1 : 0;
  row[col("future_club_uid")] = ident(first.club_uid);
  row[col("future_club_name")] = first.name;
  row[col("future_date")] = iso(fut->date);
  row[col("future_offer_count")] = static_cast<int64_t>(fut->clubs.size());
  std::string names;
  for (size_t i = 0; i < fut->clubs.size(); ++i) {
    if (i > 0) names += ", ";
    // A club without a name leaves an empty slot: a named A followed by an unnamed club gives "A,
    // ", so the number of slots matches future_offer_count.
    if (fut->clubs[i].name) names += *fut->clubs[i].name;
  }
  row[col("future_offer_clubs")] = std::move(names);
  row[col("future_status")] = fut->status;
}

// [["<club uid>", label or null, kind or null], ...] for the player's list.
std::string interest_json(const RunState& run, int64_t player_uid,
                          const std::vector<int64_t>& clubs) {
  // Stays null when the player has no entry, and each club then gets a null kind.
  const std::vector<std::pair<int64_t, std::string_view>>* kinds = nullptr;
  if (const auto it = run.interest_split.kinds.find(player_uid);
      it != run.interest_split.kinds.end())
    kinds = &it->second;
  std::string out = "[";
  for (size_t i = 0; i < clubs.size(); ++i) {
    const int64_t club = clubs[i];
    out += i > 0 ? ", [\"" : "[\"";
    // An int64_t needs at most 20 characters with its sign, so the conversion fits and its error
    // code need not be checked.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, club);
    out.append(buf, res.ptr);
    out += "\", ";
    if (const auto it = run.labels.find(club); it != run.labels.end())
      json::write_string(out, it->second);
    else
      out += "null";
    out += ", ";
    // Points into the run's list, not at a copy, and the first entry for the club wins.
    const std::string_view* kind = nullptr;
    if (kinds) {
      for (const auto& [kind_club, kind_text] : *kinds)
        if (kind_club == club) {
          kind = &kind_text;
          break;
        }
    }
    if (kind)
      json::write_string(out, *kind);
    else
      out += "null";
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace

void fill_future_columns(const RunState& run, const gamesave::PlayerRecord& p,
                         const PlayerValues& v, PlayerRow& row) {
  fill_future_move(v.fut, row);
  row[col("release_fee")] = v.release.fee;
  row[col("release_fee_parameter")] = v.release.parameter;
  row[col("value_estimate")] = json::Value();  // the host fills it after the import

  const auto interest = run.interest.find(p.uid);
  // Without an interest entry the deal is not looked up, so interest_deal is never set beside a
  // null fm_interest_json.
  if (interest == run.interest.end()) {
    row[col("fm_interest_json")] = json::Value();
    row[col("interest_deal")] = json::Value();
  } else {
    row[col("fm_interest_json")] = interest_json(run, p.uid, interest->second);
    const auto deal = run.interest_split.deals.find(p.uid);
    row[col("interest_deal")] =
        deal == run.interest_split.deals.end() ? json::Value() : json::Value(deal->second);
  }

  // Reads the contract and not the terms, so the flags are taken from the record even while it is
  // an offer.
  const Listing flags = listing(v.contract);
  row[col("transfer_listed")] = flags.transfer_listed;
  row[col("loan_listed")] = flags.loan_listed;
}

}  // namespace qv::importer::rows
