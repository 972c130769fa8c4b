// The tactics section (FORMAT.md 6): blocks found by their marker and length,
// and one tactic decoded from each.
#include <algorithm>
#include <array>
#include <unordered_set>

#include "common/utf8.hpp"
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

// Returns the offsets of the blocks in ascending order, without overlaps. A layout that cannot be
// scanned gives an empty list, the same as a section with no blocks.
std::vector<int64_t> stored_block_starts(ByteView section, const TacticsLayout& layout,
                                         std::string_view /*file_name*/) {
  std::vector<int64_t> starts;
  // A minimum of 12 bytes keeps the reads at pos + 4 and pos + 8 inside the section whenever the
  // loop condition holds.
  if (layout.first_block_offset < 0 || layout.min_block_bytes < 12) return starts;
  const size_t n = section.size();
  const size_t min_block = static_cast<size_t>(layout.min_block_bytes);
  const uint32_t marker = static_cast<uint32_t>(layout.block_marker);
  size_t pos = static_cast<size_t>(layout.first_block_offset);
  // pos < n is tested first so that n - pos cannot wrap.
  while (pos < n && min_block <= n - pos) {
    const uint32_t len = read_u32(section, pos + 8);
    if (read_u32(section, pos + 4) == marker && len >= min_block && len <= n - pos) {
      starts.push_back(static_cast<int64_t>(pos));
      // Stepping over the whole block keeps marker-like bytes in its body from being taken for
      // another block. The length is at least min_block here, so the scan moves on.
      pos += len;
    } else {
      ++pos;
    }
  }
  return starts;
}

TacticWalk walk_tactic_blocks(ByteView section, const std::vector<int64_t>& club_team_ids,
                              const TacticsLayout& layout, std::string_view file_name) {
  TacticWalk out;
  const std::vector<int64_t> starts =
      pkg().tactics->stored_block_starts(section, layout, file_name);
  const std::unordered_set<int64_t> wanted(club_team_ids.begin(), club_team_ids.end());
  if (layout.block_count_offset >= 0 &&
      fits(section, static_cast<size_t>(layout.block_count_offset), 4))
    out.counts.header_blocks = read_u32(section, static_cast<size_t>(layout.block_count_offset));
  // Counted before the filter below, so this can be larger than the number of blocks returned.
  out.counts.stored_blocks = static_cast<int64_t>(starts.size());
  for (int64_t s : starts) {
    const size_t at = static_cast<size_t>(s);
    TacticBlock b{s, read_u32(section, at), read_u32(section, at + 8)};
    // An empty list of team ids means no filter, not no blocks.
    if (wanted.empty() || wanted.count(b.team_id)) out.blocks.push_back(b);
  }
  return out;
}

std::optional<TacticRecord> decode_tactic_block(ByteView section, const TacticBlock& block,
                                                const TacticsLayout& layout) {
  if (block.offset < 0 || block.length < 12) return std::nullopt;
  ByteView b;
  try {
    // The later reads go through this slice, so a wrong count inside the block cannot run on into
    // the next one; it ends in ReadPastEndError and nullopt.
    b = slice(section, static_cast<size_t>(block.offset), static_cast<size_t>(block.length));
  } catch (const ReadPastEndError&) {
    return std::nullopt;
  }
  try {
    TacticRecord t;
    t.team_id = block.team_id;
    // Skips the three u32 of the block's start: team id, marker and length.
    size_t pos = 12;
    const uint16_t name_len = read_u16(b, pos);
    if (name_len > 256) return std::nullopt;
    t.name = std::string(as_text(slice(b, pos + 2, name_len)));
    if (!qv::utf8::valid(t.name)) return std::nullopt;
    // With a name of 5 bytes, pos becomes 12 + 2 + 5 = 19: the mentality is at 19, the slot count
    // at 20 and the first slot at 21.
    pos += 2 + name_len;
    const uint8_t mentality = read_u8(b, pos++);
    if (mentality != 0) t.mentality = coded(mentality, mentality_label(mentality));
    const uint8_t slots = read_u8(b, pos++);
    if (slots > layout.max_slots) return std::nullopt;
    // Reads one counted list at the shared pos and moves pos past it. False means the count is
    // over the limit; a list cut off by the block's end throws instead.
    auto settings = [&](std::vector<SlotSetting>& out) {
      const uint8_t count = read_u8(b, pos++);
      if (count > layout.max_settings) return false;
      out.resize(count);
      for (auto& s : out) {
        s.first_bits = read_u32(b, pos);
        s.second_bits_high = read_u32(b, pos + 4);
        pos += 8;
      }
      return true;
    };
    t.slots.resize(slots);
    for (auto& s : t.slots) {
      s.in_possession_mask = read_u32(b, pos);
      s.out_of_possession_mask = read_u32(b, pos + 4);
      s.raw.set("in_possession_role_bits", static_cast<int64_t>(read_u64(b, pos + 8)));
      s.raw.set("in_possession_trail_bits", read_u32(b, pos + 16));
      s.raw.set("out_of_possession_role_bits", static_cast<int64_t>(read_u64(b, pos + 20)));
      s.raw.set("out_of_possession_trail_bits", read_u32(b, pos + 28));
      // The fixed part of a slot is 4 + 4 + 8 + 4 + 8 + 4 = 32 bytes. The two settings lists
      // follow it, in possession first, so slots vary in size and must be read in order.
      pos += 32;
      if (!settings(s.in_possession_settings) || !settings(s.out_of_possession_settings))
        return std::nullopt;
    }
    return t;
  } catch (const ReadPastEndError&) {
    return std::nullopt;
  }
}

}  // namespace gamesave::detail
