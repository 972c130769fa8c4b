/*
 * Turns variant names into layout switches, applies those switches to parts of a save, and plants
 * awkward finance data in a world. The planting edits the World's own records, so it has to happen
 * before the world is encoded. The four layout helpers leave the world alone: each looks at its
 * own switch in WriteOptions and gives the plain result when that is off, so a caller need not
 * test the switch first. Planting and tactics grouping both take the first managed club as the
 * human's.
 */
#include "worldgen/variants.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/error.hpp"
#include "gamesave/scan.hpp"

namespace gamesave::worldgen {

// Names match exactly, case included, so "Clock" gives nothing.
std::optional<VariantShapes> variant_shapes(std::string_view name) {
  VariantShapes v;
  if (name == "clock") {
    v.clock = true;
  } else if (name == "tactic-groups") {
    v.tactic_groups = true;
  } else if (name == "finance-tail") {
    v.finance_tail = true;
  } else if (name == "stadium-rows") {
    v.stadium_rows = true;
  } else if (name == "all") {
    // Lists every field by position. A shape added to VariantShapes would stay off under "all"
    // until it is added here too.
    v = VariantShapes{true, true, true, true};
  } else {
    return std::nullopt;
  }
  return v;
}

namespace detail {

namespace {

// Looks at the first entry alone, so the club of a second human manager is treated like any other
// club.
std::optional<int64_t> managed_club_uid(const World& world) {
  if (world.managed_clubs.empty()) return std::nullopt;
  return world.managed_clubs.front().club_uid;
}

SponsorEntry added_sponsor(size_t club) {
  SponsorEntry e;
  // The club's table position makes the id distinct: club 12 gets 900012.
  e.sponsor_id = 900000 + static_cast<int64_t>(club);
  e.amount = 50000;
  e.years = 2;
  e.kind = 1;
  return e;
}

}  // namespace

void plant_finance_cases(World& world) {
  const std::optional<int64_t> managed = managed_club_uid(world);
  std::vector<size_t> others;  // clubs with accounts and month rows, the human's left out
  std::unordered_set<int64_t> with_rows;
  for (const FinanceRow& f : world.finances) with_rows.insert(f.club_uid);
  for (size_t c = 0; c < world.clubs.size() && c < world.accounts.size(); ++c) {
    const int64_t uid = world.clubs[c].uid;
    // Accounts are paired with clubs by position, and the uid test skips a pair that does not line
    // up. Without a managed club the optional is empty, which differs from every uid, so no club
    // is left out on that ground.
    if (world.accounts[c].club_uid == uid && uid != managed && with_rows.count(uid))
      others.push_back(c);
  }

  // Undated rows: last in the human's club's chain and, with two other
  // clubs or more, first in the first one's, so neither end of a chain can
  // be the pick.
  std::optional<int64_t> front_club;
  // With two or more candidates the first is kept for the undated row and gets no rejected
  // sponsors. A lone candidate goes to the sponsor cases instead.
  const size_t from = others.size() >= 2 ? 1 : 0;
  if (from == 1) front_club = world.clubs[others.front()].uid;

  // Rejected sponsor lists among the clubs after it, spread over the club
  // table; one of each failure.
  std::vector<size_t> rejected;
  const size_t spread = others.size() - from;
  for (size_t quarter = 1; quarter <= 3 && spread > 0; ++quarter) {
    // Picks the clubs a quarter, half and three quarters of the way along. Nine candidates with
    // one reserved leave a spread of 8, giving positions 3, 5 and 7. Short lists repeat a position
    // (a spread of 2 gives offsets 0, 1, 1), and the next line drops the repeat.
    const size_t c = others[from + spread * quarter / 4];
    if (std::find(rejected.begin(), rejected.end(), c) == rejected.end()) rejected.push_back(c);
  }
  for (size_t k = 0; k < rejected.size(); ++k) {
    ClubAccounts& acc = world.accounts[rejected[k]];
    // The changes below call front and back, which need at least one sponsor.
    if (acc.sponsors.empty()) acc.sponsors.push_back(added_sponsor(rejected[k]));
    if (k == 0) acc.bad_sponsor_check = true;
    if (k == 1) acc.sponsors.front().kind = 7;
    if (k == 2) acc.sponsors.back().years = 11;
    world.special.rejected_sponsor_clubs.push_back(world.clubs[rejected[k]].uid);
  }

  if (!managed && !front_club) return;
  std::vector<FinanceRow> rows;
  rows.reserve(world.finances.size() + 2);
  for (size_t i = 0; i < world.finances.size(); ++i) {
    const FinanceRow& f = world.finances[i];
    // Chain ends are found by comparing neighbours in the untouched list, which relies on rows
    // being grouped by club. The new list is built apart, so inserted rows never disturb these
    // tests.
    const bool first = i == 0 || world.finances[i - 1].club_uid != f.club_uid;
    const bool last =
        i + 1 == world.finances.size() || world.finances[i + 1].club_uid != f.club_uid;
    FinanceRow undated = f;
    undated.month.reset();
    // Moves the balance 750000 away from the dated row's, so a reader that picks the undated row
    // gives a visibly different figure. A missing balance counts as 0.
    undated.balance = f.balance.value_or(0) - 750000;
    undated.transfer_budget_remaining = 0;
    if (first && f.club_uid == front_club) rows.push_back(undated);
    rows.push_back(f);
    if (last && f.club_uid == managed) rows.push_back(undated);
  }
  world.finances = std::move(rows);
  // Walking the club table names the clubs in club order. The row test leaves out a managed club
  // that had no month rows and so received no undated one.
  for (const ClubRecord& c : world.clubs)
    if ((c.uid == managed || c.uid == front_club) && with_rows.count(c.uid))
      world.special.undated_finance_clubs.push_back(c.uid);
}

int64_t finance_tail_lead(const WriteOptions& options, const ClubTableLayout& table) {
  // The table's own last entry is read just when the variant is off, and `full_finance` must not
  // be empty then.
  return options.variants.finance_tail ? LONG_FINANCE_LEAD : table.full_finance.back().lead_bytes;
}

StadiumLayout stadium_row_layout(const WriteOptions& options) {
  StadiumLayout layout;
  if (!options.variants.stadium_rows) return layout;
  layout.row_bytes += STADIUM_ROW_GROWTH;
  // Fields at or behind the insertion point move with the inserted bytes, and earlier ones stay:
  // an offset of 61 is kept, while 62 becomes 65. A new row field behind that point must join this
  // list.
  for (int64_t* offset : {&layout.uid_offset, &layout.owner_club_offset, &layout.capacity_offset,
                          &layout.seated_capacity_offset, &layout.corporate_facilities_offset,
                          &layout.expansion_capacity_offset, &layout.pitch_condition_offset,
                          &layout.row_marker_offset})
    if (*offset >= STADIUM_INSERT_AT) *offset += STADIUM_ROW_GROWTH;
  return layout;
}

void add_summary_names(SummaryContents& summary, const World& world, const WriteOptions& options) {
  if (!options.variants.clock) return;
  summary.names = {"Career Save"};
  for (const ManagedClub& m : world.managed_clubs) {
    summary.managers.push_back(
        {m.manager_name.value_or("Manager"), m.club_name, static_cast<uint32_t>(m.club_uid)});
  }
  // A clock the plain reader misses needs a manager entry as well as a name.
  if (summary.managers.empty()) summary.managers.push_back({"Manager", "", 0});
}

std::vector<uint8_t> group_tactics(std::vector<uint8_t> section, const World& world,
                                   const WriteOptions& options) {
  if (!options.variants.tactic_groups) return section;
  const TacticsLayout layout;
  const std::optional<int64_t> managed = managed_club_uid(world);
  const auto first_block = static_cast<size_t>(layout.first_block_offset);
  // Each block states its size in the four bytes at offset 8, so 12 bytes must be present before
  // that size can be read.
  if (!managed || world.tactics.empty() || section.size() < first_block + 12)
    throw qv::ValueError("the tactic-groups variant needs tactics of the human's club");

  // Teams outside the human's club (its affiliates included, as the
  // package takes them for the human's).
  std::unordered_set<int64_t> human_teams;
  for (const ClubRecord& c : world.clubs)
    if (c.uid == *managed)
      for (const Team& t : c.teams) human_teams.insert(t.team_id);
  std::vector<int64_t> others;
  for (const ClubRecord& c : world.clubs) {
    if (c.uid == *managed) continue;
    for (const Team& t : c.teams)
      if (!t.is_affiliate && !human_teams.count(t.team_id)) {
        // Takes one team per club, the first that qualifies, and stops at two clubs.
        others.push_back(t.team_id);
        break;
      }
    if (others.size() == 2) break;
  }
  if (others.empty())
    throw qv::ValueError("the tactic-groups variant needs a team outside the human's club");

  // The second group's blocks are copies of the first block under other teams.
  const size_t block_bytes = read_u32(ByteView(section), first_block + 8);
  // The size must cover the block's own first 12 bytes and stay inside the section, or the copy
  // below would run past its end.
  if (block_bytes < 12 || block_bytes > section.size() - first_block)
    throw qv::ValueError("the tactics section's first block does not fit it");
  const std::vector<uint8_t> block(
      section.begin() + static_cast<ptrdiff_t>(first_block),
      section.begin() + static_cast<ptrdiff_t>(first_block + block_bytes));
  const auto header_at = static_cast<size_t>(layout.header_marker_offset);
  const auto count_at = static_cast<size_t>(layout.block_count_offset);
  // A copy is needed because appending to the section may move its storage.
  std::vector<uint8_t> header(section.begin() + static_cast<ptrdiff_t>(header_at),
                              section.begin() + static_cast<ptrdiff_t>(first_block));
  const auto group_count_at = header_at - 2;
  const uint16_t groups = 2;
  std::memcpy(section.data() + group_count_at, &groups, 2);
  const auto count = static_cast<uint32_t>(others.size());
  // The offset counts from the start of the section, so the header's own start is subtracted to
  // find the field in the copy. The first group's count stays as it was.
  std::memcpy(header.data() + (count_at - header_at), &count, 4);
  section.insert(section.end(), header.begin(), header.end());
  for (int64_t team : others) {
    // Taken before the insert, this is where the copied block will start; its first four bytes
    // then receive the new team id.
    const size_t at = section.size();
    section.insert(section.end(), block.begin(), block.end());
    const auto id = static_cast<uint32_t>(team);
    std::memcpy(section.data() + at, &id, 4);
  }
  return section;
}

}  // namespace detail
}  // namespace gamesave::worldgen
