// The package's own functions, installed in the slots of the process-wide
// package (package.cpp). Nothing here calls another of them directly where a
// slot exists: calls go through gamesave::pkg(), so replacements apply.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gamesave/labels.hpp"
#include "gamesave/package.hpp"

namespace gamesave::detail {

// game_db directory: the region with this id, as (offset, length).
std::optional<std::pair<int64_t, int64_t>> find_region(ByteView game_db, uint32_t id);
// The person table's offset: the end of the name pools region.
int64_t person_table_offset(ByteView game_db);
NamePools parse_name_pools(ByteView game_db);

// Labels of coded values.
Coded coded(int64_t raw, std::optional<std::string_view> label);

// Summary and scans.
std::optional<Clock> read_summary_clock(ByteView summary, const SummaryLayout& layout,
                                        std::string_view fm_version);

// Persons.
std::vector<PersonEntry> walk_person_table(ByteView data, int64_t table_offset);
std::optional<ClosingHeader> closing_person_header(ByteView data, int64_t pindex, int64_t minimum,
                                                   int64_t stop, int64_t uid,
                                                   std::optional<int64_t> upper_uid);
PersonBlockDecoder build_person_block_decoder(const PersonBlockLayout& layout,
                                              const NamePools* name_pools,
                                              const ClubIndex* club_index,
                                              std::optional<qv::Date> game_date,
                                              std::string_view source);
// The decoder comes by non-const reference, so decoding a block may change it; do not count on two
// calls sharing one decoder being independent of each other.
std::optional<PersonRecord> decode_person_block(PersonBlockDecoder& self, ByteView game_db,
                                                int64_t window_start, int64_t window_end,
                                                std::optional<int64_t> personality_floor);
std::optional<int> age_on(const std::optional<qv::Date>& birth, const std::optional<qv::Date>& on);

// Staff and humans.
StaffLayouts find_staff_layouts(const SectionSchemas& schemas, std::string_view build);
std::pair<int64_t, int64_t> person_block_window(ByteView db, int64_t trailer_at,
                                                std::optional<int64_t> minimum, int64_t end,
                                                const StaffLayout& layout);
StaffRead read_staff(ByteView game_db, ByteView humans, const ClubIndex& club_index,
                     const std::vector<PersonEntry>& persons, const NamePools& name_pools,
                     std::optional<qv::Date> game_date, const StaffLayouts& layouts,
                     std::string_view file_name);
std::optional<int64_t> locate_contracted_header(ByteView game_db, int64_t person_id,
                                                int64_t tag_offset, const StaffLayout& layout);
std::optional<int64_t> contract_header_with_kind(ByteView game_db, int64_t person_id,
                                                 int64_t tag_offset, const StaffLayout& layout,
                                                 const std::vector<int64_t>& kinds);
std::optional<int64_t> locate_human_header(ByteView game_db, uint32_t selector,
                                           const StaffLayout& layout);
HeaderReader header_reader(const StaffLayout& layout);
std::vector<int64_t> header_values(ByteView game_db, int64_t header, const HeaderReader& reader,
                                   const StaffLayout& layout);
std::optional<HumanInfo> first_human(ByteView humans, const HumansLayout& layout,
                                     std::string_view file_name);
std::optional<uint32_t> first_human_selector(ByteView humans, const HumansLayout& layout,
                                             std::string_view source);

// Checks.
CheckResult check_staff(const StaffStats& stats, const GateBounds& bounds, int64_t length);
// Neither the bounds nor the length plays a part here: one bad list row is enough to fail, and the
// gate applies once a list row has been counted.
CheckResult check_staff_lists(const StaffStats& stats, const GateBounds& bounds, int64_t length);
// Judges the stats that read_club_ledger gathers: enough chains must be found among the records
// searched, by finance_min_chain_ratio, and no row may lie past the section.
CheckResult check_finances(const FinanceStats& stats, const GateBounds& bounds, int64_t length);
// With strict set, throws one ReaderCheckError that names every failed gate and carries all
// results. Otherwise each failed gate becomes a warning and the call returns, so the caller goes
// on with what was read.
void enforce_checks(const std::vector<CheckResult>& results, bool strict);

// Club table, finances, stadium.
std::vector<ClubTableRow> walk_club_table(ByteView bytes, int64_t start,
                                          const ClubTableLayout& layout);
// Derives where the table starts from the lowest record_start, walks it there, and demands that
// the rows match the given records one by one. A mismatch throws ReaderCheckError whether or not
// the read is strict, while an empty record list returns a binding without rows.
ClubTableBinding bind_club_table(ByteView game_db, const std::vector<ClubRecordSpan>& records,
                                 const ClubLayouts& layouts, std::string_view file_name);
FinanceLayouts find_finance_layouts(const SectionSchema* schema, std::string_view build);
// Rows come out span by span, in chain order. The clock only dates them: without it each row is
// still returned, with no month. Sponsor lists are looked for only when managed is set, and only
// in records whose finance chain was found.
ClubLedger read_club_ledger(ByteView bytes, const ClubIndex& club_index,
                            const std::vector<ClubRecordSpan>& spans, std::optional<qv::Date> clock,
                            const FinanceLayouts& layouts, bool managed);
// Decides by record length alone which spans count as searched, and so sets the number that the
// chain ratio in check_finances is measured against. Changing it moves that gate too.
bool searched_record(const ClubRecordSpan& span, const FinanceChainLayout& layout);
// Goes by the first marker found in the record. If the row count there does not fit, the answer is
// nothing; the search does not go on to a later marker. The returned offset is that of the first
// row, not of the marker.
std::optional<ChainLocation> locate_finance_chain(ByteView bytes, const ClubRecordSpan& span,
                                                  const FinanceChainLayout& layout);
// Tells two failures apart: nothing means that no list begins exactly at start, while a result
// with valid false means that the marker is there but the count or an entry breaks a rule. The
// ledger counts only the second as rejected.
std::optional<SponsorChain> inspect_sponsor_chain(ByteView bytes, int64_t start, int64_t end,
                                                  const SponsorLayout& layout);
// Reads backwards from record_end: the last 4 bytes must be the row end marker, and the 8 bytes
// before it are the balance. The layouts argument is not used.
std::optional<int64_t> read_current_balance(ByteView bytes, const ClubRecordSpan& span,
                                            const FinanceLayouts& layouts);
StadiumIndex read_stadium_index(ByteView game_db, const StadiumLayout& layout,
                                std::string_view file_name);

// Tactics.
std::vector<int64_t> stored_block_starts(ByteView section, const TacticsLayout& layout,
                                         std::string_view file_name);
TacticWalk walk_tactic_blocks(ByteView section, const std::vector<int64_t>& club_team_ids,
                              const TacticsLayout& layout, std::string_view file_name);
// One stored block as a tactic (club and slot left 0); nothing when malformed.
std::optional<TacticRecord> decode_tactic_block(ByteView section, const TacticBlock& block,
                                                const TacticsLayout& layout);

// Contracts.
ContractDecoder build_contract_decoder(const ContractLayout& layout, const ClubIndex* club_index,
                                       std::optional<qv::Date> game_date, std::string_view source);
std::optional<ChainRecords> find_chain_records(const ContractDecoder& self, ByteView section,
                                               int64_t record_start, int64_t record_end,
                                               bool is_last, int64_t pindex);

// Layouts.
LayoutChoice<SummaryLayout> find_summary_layout(std::string_view build);
LayoutChoice<ContractLayout> find_contract_layout(std::string_view section,
                                                  const SectionSchema* schema,
                                                  std::string_view build);
LayoutChoice<PlayerLayout> find_player_layout(const SectionSchema* schema, std::string_view build);
LayoutChoice<TacticsLayout> find_tactics_layout(const SectionSchema* schema,
                                                std::string_view build);
LayoutChoice<ClubLayouts> find_club_layouts(const SectionSchema* schema, std::string_view build);
LayoutChoice<StadiumLayout> find_stadium_layout(const SectionSchema* schema,
                                                std::string_view build);

// Opening.
std::unique_ptr<Save> open_path(const std::string& path, const OpenOptions& options);
// The bytes are taken by value, so a caller that moves its vector in hands them over without a
// copy.
std::unique_ptr<Save> open_bytes(std::vector<uint8_t> bytes, std::string file_name,
                                 const OpenOptions& options);

// Clamps a [start, end) window of signed offsets into the view.
inline std::pair<size_t, size_t> clamp_window(ByteView b, int64_t start, int64_t end) {
  // In a view of 100 bytes, (-5, 40) becomes (0, 40), (90, 250) becomes (90, 100) and (60, 20)
  // becomes the empty window (60, 60).
  const int64_t n = static_cast<int64_t>(b.size());
  // A start out of range is moved without notice. A caller that needs its exact start has to
  // compare it with the result, as inspect_sponsor_chain does.
  start = std::clamp<int64_t>(start, 0, n);
  end = std::clamp<int64_t>(end, 0, n);
  // Keeps start <= end, so that callers can take the unsigned difference of the two without
  // wrapping round to a huge length.
  if (end < start) end = start;
  return {static_cast<size_t>(start), static_cast<size_t>(end)};
}

// Gives the marker as it lies in a little-endian file, lowest byte first, so that a byte search
// can find it: 0x04030201 becomes 01 02 03 04.
inline std::array<uint8_t, 4> marker_bytes(int64_t marker) {
  // Only the low 32 bits count; higher bits of the layout's value are dropped.
  const auto m = static_cast<uint32_t>(marker);
  return {static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16),
          static_cast<uint8_t>(m >> 24)};
}

// All bits set stands for no id. Zero is passed on as an id like others.
inline std::optional<int64_t> id_or_none(uint32_t v) {
  if (v == 0xFFFFFFFFu) return std::nullopt;
  // The value is widened unsigned, so 0xFFFFFFFE becomes 4294967294 and never a negative number.
  return v;
}

}  // namespace gamesave::detail
