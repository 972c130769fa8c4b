// The four replacement functions, each made from the package function it
// replaces and the package services its installer looked up. They hold what
// they were given for the life of the process and never look it up again.
#pragma once

#include <functional>

#include "gamesave/package.hpp"

namespace qv::importer::reader_patches {

using SummaryClockReader = decltype(gamesave::VersionModule::read_summary_clock);
using TacticWalker = decltype(gamesave::SaveModule::walk_tactic_blocks);
using ClubTableBinder = decltype(gamesave::ClubsModule::bind_club_table);
using StadiumIndexReader = decltype(gamesave::ContextModule::read_stadium_index);

// The scan readers the clock walk uses, as they were when it was installed.
struct SummaryScan {
  decltype(gamesave::ScanModule::read_length_prefixed_string) read_length_prefixed_string;
  decltype(gamesave::ScanModule::read_u32) read_u32;
  decltype(gamesave::ScanModule::decode_date) decode_date;
};

// The package's reader first; when it finds no clock, the walk to the clock
// (date and time slot, the slot through `version`'s decode_time_slot).
SummaryClockReader make_read_summary_clock(SummaryClockReader previous,
                                           const gamesave::VersionModule* version,
                                           SummaryScan scan);

// The package's walker first; when its counts differ, the grouped total
// (through `tactics_reader`'s stored_block_starts) as the header's count.
TacticWalker make_walk_tactic_blocks(TacticWalker previous,
                                     const gamesave::TacticsModule* tactics_reader);

// The package's binder with the unchanged layouts, then with each further
// club_table_variants layout after a check error.
ClubTableBinder make_bind_club_table(ClubTableBinder previous);

// The package's reader with the unchanged layout, then with each further
// stadium_layout_variants layout after a check error.
StadiumIndexReader make_read_stadium_index(StadiumIndexReader previous);

}  // namespace qv::importer::reader_patches
