/*
 * Finds team records in the game_db section by their byte pattern and keeps those whose ids were
 * asked for. team_hits scans for headers and read_candidate verifies each one; pick_team_records
 * then settles which hit stands for an id. team_records first scans up to the name pools' end
 * offset and widens to the whole section when too few ids turn up. The label functions at the end
 * work on the finished records alone.
 */
#include "importer/readers/team_records.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "common/utf8.hpp"

namespace qv::importer {
namespace {

// Copied with memcpy because p can sit at any byte, aligned or not.
uint32_t u32_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The two texts and the team id after a header at s; nothing when a test
// fails. Reads stay below the data's end. The byte tests run before the
// UTF-8 checks, which cost the most.
std::optional<TeamHit> read_candidate(gamesave::ByteView data, size_t s) {
  const size_t n = data.size();
  const uint8_t* bytes = data.data();
  size_t p = s + 11;
  std::array<std::string_view, 2> texts;
  for (std::string_view& text : texts) {
    // Five bytes are the least a text can take: its length and the closing zero.
    if (p + 5 > n) return std::nullopt;
    const uint32_t length = u32_at(bytes + p);
    // The tests run left to right: the limit and the end check must pass before the closing zero
    // is read at an index taken from the data.
    if (length > TEAM_TEXT_LIMIT || p + 4 + length + 1 > n || bytes[p + 4 + length] != 0)
      return std::nullopt;
    text = std::string_view(reinterpret_cast<const char*>(bytes + p + 4), length);
    p += 4 + length + 1;
  }
  // The id fills the first 4 of these 13 bytes and the marker is the last.
  if (p + 13 > n || bytes[p + 12] != TEAM_END_MARKER) return std::nullopt;
  if (!utf8::valid(texts[0]) || !utf8::valid(texts[1])) return std::nullopt;
  TeamHit hit;
  hit.team_id = u32_at(bytes + p);
  hit.type = bytes[s + 1];
  // The second text is preferred and the first is the fallback; if both are empty, the name stays
  // unset.
  if (!texts[1].empty()) {
    hit.name = texts[1];
  } else if (!texts[0].empty()) {
    hit.name = texts[0];
  }
  return hit;
}

// Replaces any record already stored for the id, so callers must make sure the hit should win.
void put(TeamRecords& result, const TeamHit& hit) {
  TeamRecord record;
  record.type = hit.type;
  if (hit.name) record.name = std::string(*hit.name);
  result[hit.team_id] = std::move(record);
}

struct TypeLabel {
  int type;
  std::string_view label;
};

// Numbers not listed, such as 4, have no label.
constexpr std::array<TypeLabel, 22> TEAM_TYPE_LABELS = {{
    {0, "First Team"}, {1, "Reserves"},   {2, "A Team"}, {3, "B Team"},  {9, "U23"},
    {10, "U21"},       {11, "U19"},       {12, "U18"},   {13, "C Team"}, {14, "Amateur Team"},
    {15, "II"},        {16, "2"},         {17, "3"},     {18, "U20"},    {21, "Youths"},
    {29, "U17"},       {30, "Reserves"},  {33, "U22"},   {36, "U19-B"},  {37, "U18-B"},
    {43, "U23-B"},     {44, "Second XI"},
}};

}  // namespace

std::vector<TeamHit> team_hits(gamesave::ByteView data, size_t bound) {
  std::vector<TeamHit> hits;
  // The bound limits where a header may lie; the texts after it are checked against the full data
  // and may run past it.
  bound = std::min(bound, data.size());
  // Also keeps the subtraction below from wrapping.
  if (bound < TEAM_HEADER_BYTES) return hits;
  const uint8_t* bytes = data.data();
  const size_t last = bound - TEAM_HEADER_BYTES;
  size_t s = 0;
  while (s <= last) {
    // s+12..s+14 must be zero: a non-zero byte at s+14 also rules out the
    // two candidates after s.
    if (bytes[s + 14] != 0) {
      // With s at 100, byte 114 is offset 13 for a start at 101 and offset 12 for 102, so 103 is
      // next.
      s += 3;
      continue;
    }
    if (u32_at(bytes + s + 11) <= TEAM_TEXT_LIMIT && bytes[s] == 0 && bytes[s + 2] == 0 &&
        bytes[s + 3] <= 1) {
      if (auto hit = read_candidate(data, s)) hits.push_back(*hit);
    }
    // Moves one byte even after a hit, so overlapping candidates are all collected and sorted out
    // later.
    ++s;
  }
  return hits;
}

TeamRecords pick_team_records(const std::vector<TeamHit>& hits,
                              const std::unordered_set<int64_t>& team_ids) {
  size_t best_start = 0, best_length = 0, start = 0;
  // Finds the longest run of strictly rising ids; i goes one past the end to close the last run.
  // Ids 5, 9, 3, 4, 8 give the run 3, 4, 8, and on a tie the earlier run stays.
  for (size_t i = 1; i <= hits.size(); ++i) {
    if (i == hits.size() || hits[i].team_id <= hits[i - 1].team_id) {
      if (i - start > best_length) {
        best_start = start;
        best_length = i - start;
      }
      start = i;
    }
  }
  TeamRecords result;
  for (size_t i = best_start; i < best_start + best_length; ++i) {
    if (team_ids.count(hits[i].team_id)) put(result, hits[i]);
  }
  // Hits outside the run only fill gaps, and the first one for an id wins.
  for (const TeamHit& hit : hits) {
    if (team_ids.count(hit.team_id) && !result.count(hit.team_id)) put(result, hit);
  }
  return result;
}

TeamRecords team_records(gamesave::Save& save, const std::unordered_set<int64_t>& team_ids) {
  gamesave::SaveContext& context = save.context();
  const gamesave::SectionHold hold = context.section(gamesave::GAME_DB_SECTION);
  const gamesave::ByteView data = hold.bytes();
  size_t bound = data.size();
  try {
    const int64_t end_offset = context.name_pools().end_offset;
    // A negative offset gives a bound of 0 and no hits, which leaves the work to the full scan
    // below.
    bound = end_offset < 0 ? 0 : std::min(bound, static_cast<size_t>(end_offset));
  } catch (const std::exception&) {
    // Without the person table's offset the whole section is scanned.
  }
  TeamRecords result = pick_team_records(team_hits(data, bound), team_ids);
  // With 200 ids wanted, 197 found causes a second scan and 198 does not. The second result
  // replaces the first.
  if (bound < data.size() &&
      static_cast<double>(result.size()) < 0.99 * static_cast<double>(team_ids.size())) {
    result = pick_team_records(team_hits(data, data.size()), team_ids);
  }
  return result;
}

std::optional<std::string_view> team_type_label(int type) {
  for (const TypeLabel& entry : TEAM_TYPE_LABELS) {
    if (entry.type == type) return entry.label;
  }
  return std::nullopt;
}

std::optional<std::string> team_label(const TeamRecord* record) {
  if (!record) return std::nullopt;
  if (record->name && !record->name->empty()) return *record->name;
  if (auto label = team_type_label(record->type)) return std::string(*label);
  return std::nullopt;
}

std::optional<std::string> team_shortfall_warning(size_t missing, size_t requested) {
  // Integer division: 250 requested tolerates 2 missing, and below 100 requested a single missing
  // team warns.
  if (missing <= requested / 100) return std::nullopt;
  return "Team types unread for " + std::to_string(missing) + " of " + std::to_string(requested) +
         " teams";
}

}  // namespace qv::importer
