// The tactic block groups correction. Some saves store the tactics section's
// blocks in several groups, each behind a header of its own with the group's
// block count, so the first header declares fewer blocks than are stored.
// When the groups account for every stored block, and the club's own blocks
// all lie in the first group, the groups' total is the declared count.
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include "gamesave/errors.hpp"
#include "gamesave/scan.hpp"
#include "importer/modules/reader_patches/corrections.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"

namespace qv::importer::reader_patches {

namespace {

// A signed position as an index into the section; before its start is a
// read outside it, as past its end is.
size_t at(gamesave::ByteView section, int64_t position) {
  if (position < 0)
    throw gamesave::ReadPastEndError("position " + std::to_string(position) +
                                     " lies before the section of " +
                                     std::to_string(section.size()) + " bytes");
  return static_cast<size_t>(position);
}

}  // namespace

std::optional<int64_t> group_total(const gamesave::TacticsModule& tactics_reader,
                                   gamesave::ByteView section,
                                   const gamesave::TacticsLayout& layout,
                                   const gamesave::TacticCounts& counts,
                                   const std::vector<int64_t>& club_team_ids,
                                   std::string_view file_name) {
  const int64_t marker_offset = layout.header_marker_offset;
  const uint16_t groups = gamesave::read_u16(section, at(section, marker_offset - 2));
  if (groups < 2) return std::nullopt;
  const int64_t header_bytes = layout.first_block_offset - marker_offset;
  const int64_t count_from_marker = layout.block_count_offset - marker_offset;

  const std::vector<int64_t> starts =
      tactics_reader.stored_block_starts(section, layout, file_name);
  if (static_cast<int64_t>(starts.size()) != counts.stored_blocks || starts.empty() ||
      starts.front() != layout.first_block_offset)
    return std::nullopt;

  // Each group begins at the block after the previous group's last one.
  uint64_t index = 0;
  uint64_t first_group_end = 0;
  for (unsigned group = 0; group < groups; ++group) {
    if (index >= starts.size()) return std::nullopt;
    const int64_t header_at = starts[static_cast<size_t>(index)] - header_bytes;
    if (gamesave::read_u8(section, at(section, header_at)) != layout.header_marker)
      return std::nullopt;
    index += gamesave::read_u32(section, at(section, header_at + count_from_marker));
    if (group == 0) first_group_end = index;
  }
  if (index != starts.size()) return std::nullopt;

  // Every stored block is looked at, not only those of the first group.
  const std::unordered_set<int64_t> club(club_team_ids.begin(), club_team_ids.end());
  std::optional<size_t> last_club_block;
  for (size_t i = 0; i < starts.size(); ++i)
    if (club.count(gamesave::read_u32(section, at(section, starts[i])))) last_club_block = i;
  if (!last_club_block || *last_club_block >= first_group_end) return std::nullopt;
  return static_cast<int64_t>(index);
}

TacticWalker make_walk_tactic_blocks(TacticWalker previous,
                                     const gamesave::TacticsModule* tactics_reader) {
  return [previous = std::move(previous), tactics_reader](
             gamesave::ByteView section, const std::vector<int64_t>& club_team_ids,
             const gamesave::TacticsLayout& layout,
             std::string_view file_name) -> gamesave::TacticWalk {
    gamesave::TacticWalk walk = previous(section, club_team_ids, layout, file_name);
    if (walk.counts.header_blocks == walk.counts.stored_blocks) return walk;
    std::optional<int64_t> total;
    try {
      total = group_total(*tactics_reader, section, layout, walk.counts, club_team_ids, file_name);
    } catch (const std::exception&) {
      // Whatever goes wrong, the walker's own result stands.
      return walk;
    }
    if (total) walk.counts.header_blocks = *total;
    return walk;
  };
}

}  // namespace qv::importer::reader_patches
