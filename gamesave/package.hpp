// The process-wide package: module objects whose functions are slots. The
// package's own code calls every one of them through its slot at each call,
// so a function installed in a slot (a reader correction, the person
// fallback) is what every later call reaches, the package's own callers
// included. To replace a function, copy the slot's current std::function,
// wrap it, and assign the wrapper to the slot.
//
// A program that loads gamesave.so by name gets this object from the
// module's exported interface (module.hpp); code linked with the package
// calls gamesave::pkg(). Module pointers are never null in the package's own
// object; a test may build a Package with some left null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date.hpp"
#include "gamesave/errors.hpp"
#include "gamesave/indexes.hpp"
#include "gamesave/layouts.hpp"
#include "gamesave/records.hpp"
#include "gamesave/save.hpp"
#include "gamesave/scan.hpp"
#include "gamesave/version.hpp"

namespace gamesave {

class PersonBlockDecoder;
class ContractDecoder;

struct VersionModule {
  // The save's clock from its summary block, or nothing when it finds none.
  std::function<std::optional<Clock>(ByteView summary, const SummaryLayout& layout,
                                     std::string_view fm_version)>
      read_summary_clock;
  std::function<int(ByteView bytes, size_t pos)> decode_time_slot;
};

struct ScanModule {
  std::function<std::pair<std::string, size_t>(ByteView bytes, size_t pos, size_t limit)>
      read_length_prefixed_string;
  std::function<uint32_t(ByteView bytes, size_t pos)> read_u32;
  std::function<std::optional<qv::Date>(ByteView bytes, size_t pos)> decode_date;
};

struct SaveModule {
  std::function<std::unique_ptr<Save>(const std::string& path, const OpenOptions& options)> open;
  // A save from bytes in memory (the fuzz target, tests).
  std::function<std::unique_ptr<Save>(std::vector<uint8_t> bytes, std::string file_name,
                                      const OpenOptions& options)>
      open_bytes;
  // The tactics section's blocks of the given teams (all blocks when the list
  // is empty) and the header's and the section's block counts.
  std::function<TacticWalk(ByteView section, const std::vector<int64_t>& club_team_ids,
                           const TacticsLayout& layout, std::string_view file_name)>
      walk_tactic_blocks;
};

struct TacticsModule {
  // Offsets of the stored blocks, in stored order.
  std::function<std::vector<int64_t>(ByteView section, const TacticsLayout& layout,
                                     std::string_view file_name)>
      stored_block_starts;
};

struct ClubsModule {
  // Binds the club table to the club records; ReaderCheckError when the
  // layouts do not fit the bytes.
  std::function<ClubTableBinding(ByteView game_db, const std::vector<ClubRecordSpan>& records,
                                 const ClubLayouts& layouts, std::string_view file_name)>
      bind_club_table;
};

struct ClubTableModule {
  // The club table's rows from `start` (the table's count field); empty when
  // the layout does not fit.
  std::function<std::vector<ClubTableRow>(ByteView bytes, int64_t start,
                                          const ClubTableLayout& layout)>
      walk_club_table;
  ClubTableLayout CLUB_TABLE;  // the layout of build family fm27_27_0_0
};

struct ContextModule {
  // The stadium index of game_db; ReaderCheckError when the layout does not fit.
  std::function<StadiumIndex(ByteView game_db, const StadiumLayout& layout,
                             std::string_view file_name)>
      read_stadium_index;
};

struct FinancesModule {
  std::function<FinanceLayouts(const SectionSchema* schema, std::string_view build)>
      find_finance_layouts;
  std::function<ClubLedger(ByteView bytes, const ClubIndex& club_index,
                           const std::vector<ClubRecordSpan>& spans, std::optional<qv::Date> clock,
                           const FinanceLayouts& layouts, bool managed)>
      read_club_ledger;
  std::function<bool(const ClubRecordSpan& span, const FinanceChainLayout& layout)> searched_record;
  std::function<std::optional<ChainLocation>(ByteView bytes, const ClubRecordSpan& span,
                                             const FinanceChainLayout& layout)>
      locate_finance_chain;
  std::function<std::optional<SponsorChain>(ByteView bytes, int64_t start, int64_t end,
                                            const SponsorLayout& layout)>
      inspect_sponsor_chain;
  std::function<std::optional<int64_t>(ByteView bytes, const ClubRecordSpan& span,
                                       const FinanceLayouts& layouts)>
      read_current_balance;
};

struct ChecksModule {
  std::function<CheckResult(const StaffStats&, const GateBounds&, int64_t section_length)>
      check_staff;
  std::function<CheckResult(const StaffStats&, const GateBounds&, int64_t section_length)>
      check_staff_lists;
  std::function<CheckResult(const FinanceStats&, const GateBounds&, int64_t section_length)>
      check_finances;
  // Strict: ReaderCheckError carrying every check when an applied gate failed.
  // Not strict: a warning per failed gate.
  std::function<void(const std::vector<CheckResult>& results, bool strict)> enforce_checks;
};

struct PersonsModule {
  std::function<PersonBlockDecoder(const PersonBlockLayout& layout, const NamePools* name_pools,
                                   const ClubIndex* club_index, std::optional<qv::Date> game_date,
                                   std::string_view source)>
      build_person_block_decoder;
  // Every decoder's decode goes through this slot.
  std::function<std::optional<PersonRecord>(PersonBlockDecoder& self, ByteView game_db,
                                            int64_t window_start, int64_t window_end,
                                            std::optional<int64_t> personality_floor)>
      decode;
  // Set by whoever intercepts `decode` for the whole process, so it does so once.
  bool quorvane_fallback = false;
};

struct StaffModule {
  std::function<StaffLayouts(const SectionSchemas& schemas, std::string_view build)>
      find_staff_layouts;
  // The person block window of the person record whose previous closing
  // header lies at `trailer_at` (its start minus 12) and which ends at `end`.
  std::function<std::pair<int64_t, int64_t>(ByteView db, int64_t trailer_at,
                                            std::optional<int64_t> minimum, int64_t end,
                                            const StaffLayout& layout)>
      person_block_window;
  // `persons` is the walk of game_db's person table (the context's, cached
  // under PERSON_TABLE_CACHE_KEY), so the read makes no walk of its own.
  std::function<StaffRead(ByteView game_db, ByteView humans, const ClubIndex& club_index,
                          const std::vector<PersonEntry>& persons, const NamePools& name_pools,
                          std::optional<qv::Date> game_date, const StaffLayouts& layouts,
                          std::string_view file_name)>
      read_staff;
  // The staff header a staff contract at `tag_offset` belongs to, or nothing.
  // read_staff calls it through this slot for every tailed staff contract.
  std::function<std::optional<int64_t>(ByteView game_db, int64_t person_id, int64_t tag_offset,
                                       const StaffLayout& layout)>
      locate_contracted_header;
  // `tag_offset` when the contract there is of one of `kinds`, else nothing.
  std::function<std::optional<int64_t>(ByteView game_db, int64_t person_id, int64_t tag_offset,
                                       const StaffLayout& layout,
                                       const std::vector<int64_t>& kinds)>
      contract_header_with_kind;
  std::function<std::optional<int64_t>(ByteView game_db, uint32_t selector,
                                       const StaffLayout& layout)>
      locate_human_header;
  std::function<HeaderReader(const StaffLayout& layout)> header_reader;
  // The header's values in the reader's order; the first is the staff uid.
  std::function<std::vector<int64_t>(ByteView game_db, int64_t header, const HeaderReader& reader,
                                     const StaffLayout& layout)>
      header_values;
};

struct ManagedModule {
  std::function<std::optional<HumanInfo>(ByteView humans, const HumansLayout& layout,
                                         std::string_view file_name)>
      first_human;
  std::function<std::optional<uint32_t>(ByteView humans, const HumansLayout& layout,
                                        std::string_view source)>
      first_human_selector;
};

struct PlayerScanModule {
  // The closing header of person record `pindex` in [minimum, stop): the
  // ordinal key, three zero bytes before it and the repeated uid after it.
  std::function<std::optional<ClosingHeader>(ByteView data, int64_t pindex, int64_t minimum,
                                             int64_t stop, int64_t uid,
                                             std::optional<int64_t> upper_uid)>
      closing_person_header;
  // The package's own walk of the person table at `table_offset`.
  std::function<std::vector<PersonEntry>(ByteView data, int64_t table_offset)> walk_person_table;
};

struct ContractsModule {
  std::function<ContractDecoder(const ContractLayout& layout, const ClubIndex* club_index,
                                std::optional<qv::Date> game_date, std::string_view source)>
      build_contract_decoder;
  std::function<std::optional<ChainRecords>(const ContractDecoder& self, ByteView section,
                                            int64_t record_start, int64_t record_end, bool is_last,
                                            int64_t pindex)>
      find_chain_records;
};

struct LayoutsModule {
  std::function<LayoutChoice<SummaryLayout>(std::string_view build)> find_summary_layout;
  std::function<LayoutChoice<ContractLayout>(std::string_view section, const SectionSchema* schema,
                                             std::string_view build)>
      find_contract_layout;
  std::function<LayoutChoice<PlayerLayout>(const SectionSchema* schema, std::string_view build)>
      find_player_layout;
  std::function<LayoutChoice<TacticsLayout>(const SectionSchema* schema, std::string_view build)>
      find_tactics_layout;
  std::function<LayoutChoice<ClubLayouts>(const SectionSchema* schema, std::string_view build)>
      find_club_layouts;
  std::function<LayoutChoice<StadiumLayout>(const SectionSchema* schema, std::string_view build)>
      find_stadium_layout;
};

struct Package {
  std::string_view version_text = VERSION;
  std::string_view distribution = DISTRIBUTION;
  VersionModule* version = nullptr;
  ScanModule* scan = nullptr;
  SaveModule* save = nullptr;
  TacticsModule* tactics = nullptr;
  ClubsModule* clubs = nullptr;
  ClubTableModule* club_table = nullptr;
  ContextModule* context = nullptr;
  FinancesModule* finances = nullptr;
  ChecksModule* checks = nullptr;
  PersonsModule* persons = nullptr;
  StaffModule* staff = nullptr;
  ManagedModule* managed = nullptr;
  PlayerScanModule* player_scan = nullptr;
  ContractsModule* contracts = nullptr;
  LayoutsModule* layouts = nullptr;
};

// The process-wide package (defined in gamesave.so).
Package& pkg();

// Decodes person blocks in windows of game_db. `decode` goes through the
// package's decode slot, so an interception installed there applies to
// every decoder, present and future.
class PersonBlockDecoder {
 public:
  PersonBlockDecoder(const Package* package, PersonBlockLayout layout, const NamePools* name_pools,
                     const ClubIndex* club_index, std::optional<qv::Date> game_date,
                     std::string source)
      : package_(package),
        layout_(layout),
        name_pools_(name_pools),
        club_index_(club_index),
        game_date_(game_date),
        source_(std::move(source)) {}

  // With several plausible candidates in the window: nothing when true, the
  // first candidate when false.
  bool require_unique_candidate = true;

  std::optional<PersonRecord> decode(ByteView game_db, int64_t window_start, int64_t window_end,
                                     std::optional<int64_t> personality_floor = std::nullopt) {
    return package_->persons->decode(*this, game_db, window_start, window_end, personality_floor);
  }

  const PersonBlockLayout& layout() const noexcept { return layout_; }
  const NamePools* name_pools() const noexcept { return name_pools_; }
  const ClubIndex* club_index() const noexcept { return club_index_; }
  const std::optional<qv::Date>& game_date() const noexcept { return game_date_; }
  const std::string& source() const noexcept { return source_; }

 private:
  const Package* package_;
  PersonBlockLayout layout_;
  const NamePools* name_pools_;
  const ClubIndex* club_index_;
  std::optional<qv::Date> game_date_;
  std::string source_;
};

// Decodes a player's contract chain records inside his span of game_db.
class ContractDecoder {
 public:
  ContractDecoder(const Package* package, ContractLayout layout, const ClubIndex* club_index,
                  std::optional<qv::Date> game_date, std::string source)
      : package_(package),
        layout_(layout),
        club_index_(club_index),
        game_date_(game_date),
        source_(std::move(source)) {}

  // The chain records of person `pindex` in [record_start, record_end), or
  // nothing when there are none.
  std::optional<ChainRecords> find_chain_records(ByteView section, int64_t record_start,
                                                 int64_t record_end, bool is_last,
                                                 int64_t pindex) const {
    return package_->contracts->find_chain_records(*this, section, record_start, record_end,
                                                   is_last, pindex);
  }

  const ContractLayout& layout() const noexcept { return layout_; }
  const ClubIndex* club_index() const noexcept { return club_index_; }
  const std::optional<qv::Date>& game_date() const noexcept { return game_date_; }
  const std::string& source() const noexcept { return source_; }

 private:
  const Package* package_;
  ContractLayout layout_;
  const ClubIndex* club_index_;
  std::optional<qv::Date> game_date_;
  std::string source_;
};

// Opens a save through the process-wide package.
inline std::unique_ptr<Save> open(const std::string& path, bool strict = true) {
  OpenOptions options;
  options.strict = strict;
  return pkg().save->open(path, options);
}

}  // namespace gamesave
