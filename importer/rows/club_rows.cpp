/*
 * Gathers the club-level sources into ClubInputs, then joins them with the run's club map into one
 * row of 21 values per club. A source that fails leaves its map empty and puts one text in
 * run.warnings_out, so the row builder needs no failure flags: a lookup that misses gives nulls.
 * The row builder only reads, so the sources must be filled before it runs, and the order of its
 * appends is the column order.
 */
#include "importer/rows/club_rows.hpp"

#include <exception>
#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"
#include "importer/readers/rewarn.hpp"
#include "importer/readers/value_coders.hpp"
#include "importer/runtime/loaded_package.hpp"
#include "importer/runtime/module_loader.hpp"

namespace qv::importer::rows {

namespace {

constexpr std::string_view CLUB_FINANCES_UNAVAILABLE = "Club finances unavailable: ";
constexpr std::string_view CORPORATE_FACILITIES_UNAVAILABLE = "Corporate facilities unavailable: ";

// Runs one club-level read; any failure leaves `reset` to empty its map and
// adds one warning, so the club rows go on without that source.
template <class Read, class Reset>
void guarded(RunState& run, std::string_view topic, Read&& read, Reset&& reset) {
  try {
    read();
    return;
  } catch (const std::exception& e) {
    // The reset comes before the warning, so the map is already empty when the text is added, and
    // entries the caller had put there go too.
    reset();
    run.warnings_out.push_back(std::string(topic) + e.what());
  } catch (...) {
    // Something thrown that is not a std::exception carries no text, so a fixed one stands in.
    reset();
    run.warnings_out.push_back(std::string(topic) + "unknown error");
  }
}

// Turns a lookup result into a column value: a null pointer gives a null, anything else the value
// it points to.
template <class T>
json::Value or_null(const T* value) {
  return value ? json::Value(*value) : json::Value();
}

}  // namespace

void read_club_finances(RunState& run, ClubInputs& in) {
  guarded(
      run, CLUB_FINANCES_UNAVAILABLE,
      [&] {
        const auto& module = load_module<ClubLedgerModule>(club_ledger::MODULE_NAME);
        if (!module.latest_club_ledger)
          throw ModuleLoadError("Module 'club_ledger' has no latest_club_ledger");
        club_ledger::Ledger ledger = module.latest_club_ledger(run.save, run.game_date, {});
        // Nothing is kept until the whole read succeeded.
        in.finance = std::move(ledger.latest);
        in.balance_now = std::move(ledger.current);
        // Notes are kept on success and come ahead of the corporate facilities warning. They do
        // not count as a failure, so the maps stay filled.
        for (std::string& note : ledger.notes) run.warnings_out.push_back(std::move(note));
      },
      [&] {
        in.finance = {};
        in.balance_now = {};
      });

  // A guard of its own: a failed ledger does not stop this read.
  guarded(
      run, CORPORATE_FACILITIES_UNAVAILABLE,
      [&] {
        std::unordered_map<int64_t, std::string> corporate;
        // A club with two records keeps the later one, so BASIC followed by GOOD gives "good".
        for (const gamesave::FacilityRecord& record : run.save.facilities())
          corporate.insert_or_assign(record.club_uid, coded(record.corporate_facilities));
        in.corporate = std::move(corporate);
      },
      [&] { in.corporate.clear(); });
}

void take_leagues(RunState& run, background::Background& bg, ClubInputs& in) {
  background::Job job = bg.result("leagues");
  // Runs before the error check, so the warnings of a failed job are issued as well.
  rewarn(job.warned);
  if (job.error) {
    in.leagues.clear();
    run.warnings_out.push_back(std::string(LEAGUE_NAMES_UNAVAILABLE) + *job.error);
    return;
  }
  in.leagues = club_leagues_from_value(job.value);
}

void read_club_facilities(RunState& run, ClubInputs& in) {
  guarded(
      run, CLUB_FACILITIES_UNAVAILABLE,
      [&] {
        // Both lookups sit inside the guard, so an error thrown by either ends as the one
        // facilities warning.
        gamesave::Package& package = gamesave_package();
        const auto& patches = load_module<ReaderPatchesModule>(reader_patches::MODULE_NAME);
        if (!patches.club_table_variants)
          throw ModuleLoadError("Module 'reader_patches' has no club_table_variants");
        in.facility = club_facilities(run.save, package, patches.club_table_variants);
      },
      [&] { in.facility.clear(); });
}

std::vector<ClubRow> build_club_rows(const RunState& run, const ClubInputs& in) {
  // Checked once here because the loop uses the policy for each club. An empty club map needs no
  // policy and gives no rows.
  if (!run.clubs.empty() && !run.gender_policy)
    throw ModuleLoadError("Module 'gender_policy' is not loaded");
  std::vector<ClubRow> rows;
  rows.reserve(run.club_order.size());
  for (const int64_t uid : run.club_order) {
    auto club_it = run.clubs.find(uid);
    // A uid in club_order without a club record is skipped, so there can be fewer rows than uids.
    if (club_it == run.clubs.end()) continue;
    const gamesave::ClubRecord& club = club_it->second;

    std::optional<std::string> label;
    if (auto it = run.labels.find(uid); it != run.labels.end()) label = it->second;
    // These lookups point into `in` and copy nothing; a null pointer means the source has no entry
    // for this club.
    const gamesave::FinanceRow* finance = in.finance.find(uid);
    const int64_t* balance_now = in.balance_now.find(uid);
    const std::string* corporate = nullptr;
    if (auto it = in.corporate.find(uid); it != in.corporate.end()) corporate = &it->second;
    const std::string* league = nullptr;
    if (auto it = in.leagues.find(uid); it != in.leagues.end()) league = &it->second;
    const ClubFacilities* rating = nullptr;
    if (auto it = in.facility.find(uid); it != in.facility.end()) rating = &it->second;

    ClubRow row;
    // 9 identity values, 6 finance values, corporate and league, then 4 ratings make 21.
    row.reserve(21);
    row.emplace_back(ident(uid));
    row.emplace_back(label);
    row.emplace_back(name_key(label));
    // The reader gives an empty text for a club without a short name.
    row.emplace_back(club.short_name.empty() ? json::Value() : json::Value(club.short_name));
    row.emplace_back(std::string(run.gender_policy->club_gender(&club)));
    row.emplace_back(club.nation_id);
    row.emplace_back(club.reputation);
    row.emplace_back(ident(club.parent_club_uid));
    row.emplace_back(club.last_league_position);
    if (finance) {
      row.emplace_back(iso(finance->month));
      // The current balance replaces the month's, but only for a club with a finance row. With
      // 1250000 current and 1200000 for the month, the column holds 1250000.
      row.emplace_back(balance_now ? json::Value(*balance_now) : json::Value(finance->balance));
      row.emplace_back(finance->transfer_budget_remaining);
      row.emplace_back(finance->transfer_budget_allocated);
      row.emplace_back(finance->wage_budget_weekly);
      row.emplace_back(finance->wage_payroll_weekly);
    } else {
      // The six nulls match the six values above; another count would shift the columns that
      // follow.
      row.insert(row.end(), 6, json::Value());
    }
    row.emplace_back(or_null(corporate));
    row.emplace_back(or_null(league));
    if (rating) {
      row.emplace_back(rating->training_facilities);
      row.emplace_back(rating->youth_facilities);
      row.emplace_back(rating->youth_coaching);
      row.emplace_back(rating->youth_recruitment);
    } else {
      row.insert(row.end(), 4, json::Value());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qv::importer::rows
