// Positions 58-66 of a player row: whether the person was taken from one of
// several candidates, the current injury, unserved bans, the retirement plan
// and loan availability. Every value is a lookup in the maps the guarded
// readers left before the pass, so a reader that failed only leaves NULLs.
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "importer/readers/bans.hpp"
#include "importer/readers/contract_flags.hpp"
#include "importer/readers/person_fallback.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/rows/columns/columns.hpp"

namespace qv::importer::rows {

namespace {

void append_text_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text)
    json::write_string(out, *text);
  else
    out += "null";
}

// The ban list as bans_json holds it: keys in BanEntry order.
std::string bans_text(const std::vector<BanEntry>& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const BanEntry& e = entries[i];
    if (i > 0) out += ", ";
    out += "{\"scope\": ";
    json::write_string(out, e.scope);
    out += ", \"issued\": ";
    append_text_or_null(out, e.issued);
    out += ", \"nation\": ";
    append_text_or_null(out, e.nation);
    out += ", \"competition\": ";
    append_text_or_null(out, e.competition);
    out += '}';
  }
  out += ']';
  return out;
}

bool is_inferred(const gamesave::PlayerRecord& p) {
  if (!p.name || p.name->empty()) return false;
  // Most saves infer nobody; skip the locked set lookup and its key copy then.
  if (inferred_persons_count() == 0) return false;
  return person_inferred(p.name, p.birth_date);
}

}  // namespace

void fill_availability_columns(const RunState& run, const gamesave::PlayerRecord& p,
                               const PlayerValues& v, PlayerRow& row) {
  row[col("person_inferred")] = is_inferred(p) ? 1 : 0;

  json::Value milestone, until, injury;
  if (const auto hurt = run.injured.find(p.uid); hurt != run.injured.end()) {
    const CurrentInjury& current = hurt->second;
    milestone = iso(current.milestone);
    until = iso(current.until);
    // Looked up by the return date itself: a name filed under another date
    // belongs to another injury.
    if (const auto names = run.injury_name.find(p.uid); names != run.injury_name.end()) {
      if (const auto name = names->second.find(current.until); name != names->second.end())
        injury = name->second;
    }
  }
  row[col("injury_milestone")] = std::move(milestone);
  row[col("injury_until")] = std::move(until);
  row[col("injury_name")] = std::move(injury);

  const std::optional<std::vector<BanEntry>> ban_list = bans(p, run.nations, &run.competitions);
  if (ban_list && !ban_list->empty()) {
    row[col("ban_count")] = static_cast<int64_t>(ban_list->size());
    row[col("bans_json")] = bans_text(*ban_list);
  } else {
    row[col("ban_count")] = 0;
    row[col("bans_json")] = nullptr;
  }

  if (const auto plan = run.retiring.find(p.uid); plan != run.retiring.end()) {
    row[col("retiring_on")] = iso(plan->second.date);
    row[col("retiring_announced")] = plan->second.announced ? 1 : 0;
  } else {
    row[col("retiring_on")] = nullptr;
    row[col("retiring_announced")] = nullptr;
  }

  // The contract as the save holds it, also while an offer is negotiated.
  row[col("loan_unavailable")] = loan_unavailable(v.contract);
}

}  // namespace qv::importer::rows
