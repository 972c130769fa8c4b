// The person-record fallback. The package's person-block decoder gives no
// person when a player's window holds several candidate blocks and the
// decoder demands a unique one; left alone, such a player would have no
// name, birth date or nation. `person_fallback` wraps the package's decode
// slot once per process: a decode that gives nothing while the instance
// demands a unique candidate is asked once more with the demand lifted, and
// the person it then gets is noted in the process-wide set of inferred
// persons, which the row builder and the entry point's warning read.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/date.hpp"
#include "gamesave/package.hpp"

namespace qv::importer {

// (name, birth date) as the package's person record holds them.
using InferredPerson = std::pair<std::string, std::optional<Date>>;

// The entry point's warning when installing fails, followed by the error's text.
inline constexpr std::string_view PERSON_FALLBACK_UNAVAILABLE =
    "Person block fallback unavailable: ";
// The count warning's text after the count.
inline constexpr std::string_view INFERRED_PERSONS_TAIL =
    " players had several person records in their window; Quorvane used the first for their "
    "name, birth date and nation.";

// Installs the wrapped decode in `package`'s person decoder slot, and marks
// the module so that later calls do nothing. Raises gamesave::AttributeError
// when the package has no person decoder module or its slot is empty.
void person_fallback(gamesave::Package& package);

// A copy of the set of persons taken from the first of several candidates.
// Never cleared; a forked child's additions stay in the child.
std::set<InferredPerson> inferred_persons();
size_t inferred_persons_count();

// players.person_inferred: true when the name is not empty and the pair is
// in the set.
bool person_inferred(const std::optional<std::string>& name, const std::optional<Date>& birth_date);

// The count warning, or nothing while the set is empty.
std::optional<std::string> inferred_persons_warning();

}  // namespace qv::importer
