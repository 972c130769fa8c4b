/*
 * Runs one staff read in a fixed order: load the helper operations, hold the game_db section, read
 * the person table, then let the builder make the rows. The hold and the table pointer are locals
 * of the read, so both last until the builder returns, and an exception releases them too. The
 * builder's progress passes through a wrapper that moves its fraction onto the tail of the whole
 * range.
 */
#include "importer/readers/staff_rows.hpp"

#include "common/error.hpp"
#include "importer/readers/value_coders.hpp"

namespace qv::importer {

namespace {

inline constexpr double PERSONS_READ = 0.2;
inline constexpr double BUILD_FROM = 0.85;
inline constexpr double BUILD_SPAN = 0.15;

}  // namespace

StaffCoders staff_coders() {
  return {
      [](std::optional<std::string_view> text) { return name_key(text); },
      [](int64_t value) { return ident(value); },
      [](const Date& value) { return iso(value); },
  };
}

json::List read_staff_rows(gamesave::Save& save, const NationNames& nations,
                           const ClubLabels& labels, const ClubGenderByUid& club_gender,
                           const StaffModulesLoader& load_modules, const StaffProgress& progress) {
  const StaffModules modules = load_modules();
  // Checked before the section is taken; calling an empty std::function would raise
  // std::bad_function_call instead.
  if (!modules.person_table || !modules.build) throw ValueError("the staff modules are incomplete");
  const gamesave::SectionHold game_db = save.context().section(gamesave::GAME_DB_SECTION);
  const std::shared_ptr<const PersonTable> persons = modules.person_table(save, game_db.bytes());
  if (!persons) throw ValueError("the person table reader gave no table");
  if (progress) progress(json::Map{{"fraction", PERSONS_READ}, {"next", BUILD_FROM}});

  BuildProgress forward;
  // Without a caller's callback forward stays empty, which the builder can test.
  if (progress) {
    forward = [&progress](double f, const json::Map& extra) {
      // A builder fraction of 0.5 goes out as 0.925.
      json::Map fields{{"fraction", BUILD_FROM + BUILD_SPAN * f}};
      for (const auto& [key, value] : extra.entries()) {
        if (key.is_text() && key.as_text() == "fraction")
          throw TypeError("progress got the keyword fraction twice");
        fields.push_back(key, value);
      }
      progress(fields);
    };
  }
  const StaffCoders coders = staff_coders();
  return modules.build(
      StaffBuildInput{save, game_db, *persons, nations, labels, club_gender, coders, forward});
}

}  // namespace qv::importer
