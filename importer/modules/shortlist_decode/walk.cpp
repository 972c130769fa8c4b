/*
 * Decodes the section in two passes: a search first collects the list starts, then each list is
 * read with the following start as its limit, which is why the starts must all be known
 * beforehand. The human id read from the section's opening supplies both the search key and the
 * owner each header is checked against. The resulting scan can then be narrowed to the importer's
 * view, which copies the entries and drops the tail details.
 */
#include "importer/modules/shortlist_decode/walk.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace qv::importer::shortlist_decode {

namespace {

constexpr uint8_t LIST_KEY_END = 0x01;
constexpr uint8_t TAIL_START = 0x01;
// A current-assignment block opens with 01 0E; a kind-B tail is followed by 0E.
constexpr uint8_t ASSIGNMENT_FIRST = 0x01;
constexpr uint8_t ASSIGNMENT_PROBE = 0x0E;

struct Candidate {
  size_t at;
  ShortlistTail tail;
  std::optional<ShortlistTailRest> rest;
  size_t end;
  bool assignment;  // kind A: a current-assignment block follows
};

// The list starts: the byte before each occurrence of the id key that is a
// list marker. Overlapping occurrences are each examined.
std::vector<size_t> list_starts(Bytes d, uint32_t human) {
  uint8_t key[5];
  std::memcpy(key, &human, 4);  // little-endian targets only, as gamesave/scan.hpp
  key[4] = LIST_KEY_END;
  std::vector<size_t> starts;
  size_t p = 0;
  while (auto hit = gamesave::find_bytes(d, key, p, d.size())) {
    // A hit at offset 0 has no byte before it, so the first test must come before the index.
    if (*hit > 0 && list_marker(d[*hit - 1])) starts.push_back(*hit - 1);
    p = *hit + 1;
  }
  return starts;
}

}  // namespace

ShortlistScan walk_all(Bytes d) {
  // The size test comes first so that the comparison cannot run past a shorter section.
  if (d.size() < sizeof TAD || !std::equal(std::begin(TAD), std::end(TAD), d.begin()))
    throw Bad("block marker");
  ShortlistScan scan;
  scan.human = U32(d, HUMAN_ID_OFFSET).first;
  const std::vector<size_t> starts = list_starts(d, scan.human);
  for (size_t i = 0; i < starts.size(); ++i) {
    const std::optional<size_t> next =
        i + 1 < starts.size() ? std::optional<size_t>(starts[i + 1]) : std::nullopt;
    scan.lists.push_back(walk_list(d, starts[i], scan.human, next));
  }
  return scan;
}

ShortlistList walk_list(Bytes d, size_t o, uint32_t human, std::optional<size_t> nextsig) {
  auto [header, h] = parse_list(d, o);
  if (header.human != human) throw Bad("human id");
  const size_t lim = nextsig ? *nextsig : d.size();
  const size_t trailing = list_marker(header.marker)->trailing;

  std::optional<Candidate> best;
  for (size_t q = h; q < lim; ++q) {
    if (d[q] != TAIL_START) continue;
    ShortlistTail tail;
    size_t e = 0;
    try {
      std::tie(tail, e) = try_tail(d, q, header.type);
    } catch (const Bad&) {
      continue;
    } catch (const Truncated&) {
      continue;
    }
    // The probes read outside the guard: past the end they end the walk.
    if (tail.n50 == 0 && U8(d, e).first == ASSIGNMENT_FIRST &&
        U8(d, e + 1).first == ASSIGNMENT_PROBE) {
      // Held, not final: the search goes on, and a later tail that parses to its end replaces it.
      // Testing best keeps the lowest offset among the opaque candidates.
      if (!best) best = Candidate{q, std::move(tail), std::nullopt, lim, true};
      continue;
    }
    if (tail.n50 != 0) {
      // Once a candidate is held the probe byte is not read, so a later tail of this kind at the
      // very end of the section cannot end the walk.
      if (!best && U8(d, e).first == ASSIGNMENT_PROBE)
        best = Candidate{q, std::move(tail), std::nullopt, lim, false};
      continue;
    }
    ShortlistTailRest rest;
    size_t e2 = 0;
    try {
      std::tie(rest, e2) = parse_tail_rest(d, e, 0);
    } catch (const Bad&) {
      continue;
    } catch (const Truncated&) {
      continue;
    }
    e2 += trailing;
    // With the next list at 200, an end of 200 or 196 is accepted and 198 is not. The last list
    // has nothing to meet.
    if (!nextsig || e2 == *nextsig || e2 + 4 == *nextsig) {
      best = Candidate{q, std::move(tail), std::move(rest), e2, false};
      break;
    }
  }
  if (!best) throw Bad("no tail at " + hex(h));

  ShortlistList list;
  list.header = std::move(header);
  list.tail = std::move(best->tail);
  if (best->assignment) list.has_current_assignment = true;
  list.rest = std::move(best->rest);
  // Read from list.rest because best->rest has been moved from and still counts as set.
  list.opaque_tail = !list.rest;
  list.tail_at = best->at;
  list.end = best->end;
  return list;
}

Walk importer_walk(const ShortlistScan& scan) {
  Walk walk;
  walk.lists.reserve(scan.lists.size());
  for (const ShortlistList& l : scan.lists) {
    std::vector<Entry> entries;
    entries.reserve(l.tail.entries.size());
    for (const ShortlistEntry& e : l.tail.entries)
      entries.push_back(Entry{e.pid, e.added, e.other});
    walk.lists.push_back(List{l.header.type, l.header.name, std::move(entries)});
  }
  return walk;
}

}  // namespace qv::importer::shortlist_decode
