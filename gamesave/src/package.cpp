// The process-wide package with the package's own functions in its slots,
// and the module's exported interface.
#include "gamesave/package.hpp"

#include "common/module_abi.hpp"
#include "gamesave/src/base.hpp"

namespace gamesave {

// Every table is a function-local static, built once on the first call, with concurrent first
// callers waiting for it to finish. The initializers only take function addresses and build plain
// values. One that called pkg() itself would re-enter this initialization.
Package& pkg() {
  static VersionModule version{detail::read_summary_clock, decode_time_slot};
  static ScanModule scan{read_length_prefixed_string, read_u32, decode_date};
  static SaveModule save{detail::open_path, detail::open_bytes, detail::walk_tactic_blocks};
  static TacticsModule tactics{detail::stored_block_starts};
  static ClubsModule clubs{detail::bind_club_table};
  // Holds the table walker together with the layout that find_club_layouts later reads back
  // through pkg().
  static ClubTableModule club_table{detail::walk_club_table, ClubTableLayout{}};
  static ContextModule context{detail::read_stadium_index};
  // Slots are filled by position here and in the other tables, so entries must follow the order
  // the module type expects.
  static FinancesModule finances{detail::find_finance_layouts,  detail::read_club_ledger,
                                 detail::searched_record,       detail::locate_finance_chain,
                                 detail::inspect_sponsor_chain, detail::read_current_balance};
  static ChecksModule checks{detail::check_staff, detail::check_staff_lists, detail::check_finances,
                             detail::enforce_checks};
  static PersonsModule persons{detail::build_person_block_decoder, detail::decode_person_block};
  static StaffModule staff{detail::find_staff_layouts,
                           detail::person_block_window,
                           detail::read_staff,
                           detail::locate_contracted_header,
                           detail::contract_header_with_kind,
                           detail::locate_human_header,
                           detail::header_reader,
                           detail::header_values};
  static ManagedModule managed{detail::first_human, detail::first_human_selector};
  static PlayerScanModule player_scan{detail::closing_person_header, detail::walk_person_table};
  static ContractsModule contracts{detail::build_contract_decoder, detail::find_chain_records};
  static LayoutsModule layouts{detail::find_summary_layout, detail::find_contract_layout,
                               detail::find_player_layout,  detail::find_tactics_layout,
                               detail::find_club_layouts,   detail::find_stadium_layout};
  // Comes last because it stores the addresses of the tables above. They have static storage, so
  // those pointers stay good after the call returns. Callers get a reference to this one object,
  // and a slot changed through it is seen by everyone who uses pkg().
  static Package package{VERSION, DISTRIBUTION, &version,     &scan,      &save,   &tactics,
                         &clubs,  &club_table,  &context,     &finances,  &checks, &persons,
                         &staff,  &managed,     &player_scan, &contracts, &layouts};
  return package;
}

}  // namespace gamesave

// The worker reaches the package through this one symbol.
QV_MODULE_EXPORT(&gamesave::pkg());
