// Placeholder until the club stage is written.
#include "importer/rows/club_rows.hpp"

namespace qv::importer::rows {

void read_club_finances(RunState&, ClubInputs&) {}
void take_leagues(RunState&, background::Background&, ClubInputs&) {}
void read_club_facilities(RunState&, ClubInputs&) {}
std::vector<ClubRow> build_club_rows(const RunState&, const ClubInputs&) { return {}; }

}  // namespace qv::importer::rows
