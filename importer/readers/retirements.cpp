/*
 * Builds one retirement plan per player from a section holding a lead list and then two lists of
 * equal entries. The lead list is checked first, since its length fixes where the others start. A
 * layout mismatch throws and gives no plans at all, while an entry without a valid date or known
 * player is only skipped.
 */
#include "importer/readers/retirements.hpp"

#include <string>

#include "common/error.hpp"
#include "gamesave/scan.hpp"
#include "importer/readers/packed.hpp"

namespace qv::importer {

namespace {

constexpr uint64_t RETIREMENT_MAX_ENTRIES = 100000;
constexpr size_t RETIREMENT_LEAD_AT = 12;
constexpr uint8_t RETIREMENT_LEAD_MARKER = 1;
constexpr uint8_t RETIREMENT_KIND = 2;

// Whether `a` should replace the stored `b`.
bool beats(const RetirementPlan& a, const RetirementPlan& b) {
  // An announced plan wins whatever its date; between two of the same kind the earlier date wins,
  // and an equal one changes nothing.
  if (a.announced != b.announced) return a.announced;
  return a.date < b.date;
}

}  // namespace

RetirementPlans read_retirement_plans(gamesave::ByteView section, const PersonMap& persons) {
  const uint64_t lead = struct_u32(section, 8);
  // With no lead entries this is 12 + 0 + 4, so the lists start at byte 16.
  const uint64_t after_lead = RETIREMENT_LEAD_AT + lead * RETIREMENT_LEAD_STRIDE + 4;
  bool lead_fits = lead <= RETIREMENT_MAX_ENTRIES && after_lead <= section.size();
  for (uint64_t i = 0; lead_fits && i < lead; ++i) {
    lead_fits = section[RETIREMENT_LEAD_AT + i * RETIREMENT_LEAD_STRIDE] == RETIREMENT_LEAD_MARKER;
  }
  if (!lead_fits) throw ValueError("retirement lead list does not fit the expected layout");

  RetirementPlans out;
  size_t pos = after_lead;
  // Entries do not say whether they are announced; the list they stand in does.
  for (const bool announced : {false, true}) {
    const uint64_t count = struct_u32(section, pos);
    pos += 4;
    // Dividing the bytes left avoids a product and counts whole entries only.
    if (count > RETIREMENT_MAX_ENTRIES || count > (section.size() - pos) / RETIREMENT_STRIDE) {
      throw ValueError("retirement list runs past the section");
    }
    for (uint64_t i = 0; i < count; ++i) {
      const size_t e = pos + i * RETIREMENT_STRIDE;
      if (section[e] != RETIREMENT_KIND) {
        throw ValueError("retirement entry " + std::to_string(i) +
                         " does not fit the expected layout");
      }
      const uint32_t reference = gamesave::read_u32(section, e + 1);
      const std::optional<Date> date = fm_date(gamesave::read_u32(section, e + 13));
      const std::optional<int64_t> uid = persons.player(reference);
      if (!date || !uid) continue;
      const RetirementPlan plan{*date, announced};
      auto [it, added] = out.try_emplace(*uid, plan);
      if (!added && beats(plan, it->second)) it->second = plan;
    }
    pos += count * RETIREMENT_STRIDE;
  }
  return out;
}

RetirementPlans retirement_plans(gamesave::Save& save) {
  gamesave::SaveContext& context = save.context();
  const PersonMap persons(context.player_records());
  // The hold must outlive the parsing, which reads its bytes directly.
  const gamesave::SectionHold hold = context.section(RETIREMENT_SECTION);
  return read_retirement_plans(hold.bytes(), persons);
}

}  // namespace qv::importer
