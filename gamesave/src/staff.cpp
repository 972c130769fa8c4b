// Staff persons, headers and contracts in game_db, and the humans section
// (FORMAT.md 4.5 and 5).
#include <algorithm>
#include <array>
#include <cstring>

#include "gamesave/format.hpp"
#include "gamesave/src/base.hpp"

namespace gamesave::detail {

namespace {

// Builds the 8-byte search key of a header: marker, then id. The id is copied in the host's byte
// order, which has to match the order in the file.
std::array<uint8_t, 8> marker_and_id(int64_t marker, uint32_t id) {
  std::array<uint8_t, 8> out{};
  const auto m = marker_bytes(marker);
  std::memcpy(out.data(), m.data(), 4);
  std::memcpy(out.data() + 4, &id, 4);
  return out;
}

// A contract as read from the bytes; offset is where its marker starts. Only tailed contracts with
// a matching header become rows.
struct StaffContract {
  int64_t offset = 0;
  std::optional<int64_t> club_uid;
  int64_t wage = 0;
  std::optional<qv::Date> start, end;
  int kind = 0;
  int job = 0;
  bool tailed = false;
};

// A stored 0 means no date and must not reach unpack_date.
std::optional<qv::Date> date_or_none(uint32_t v) {
  if (v == 0) return std::nullopt;
  return unpack_date(v);
}

}  // namespace

// The raw value is kept even without a label, so an unknown code is not lost.
Coded coded(int64_t raw, std::optional<std::string_view> label) {
  Coded c;
  c.raw = raw;
  if (label) c.label = Label{std::string(*label), raw};
  return c;
}

// Ignores both arguments: each build gets the default layouts.
StaffLayouts find_staff_layouts(const SectionSchemas&, std::string_view) {
  return StaffLayouts{};
}

// Finds the bytes between a person's staff block and the first header or contract marker. Where no
// such window exists, it returns an empty one with equal ends.
std::pair<int64_t, int64_t> person_block_window(ByteView db, int64_t trailer_at,
                                                std::optional<int64_t> minimum, int64_t end,
                                                const StaffLayout& layout) {
  // The caller passes the record start minus 12, and this adds the 12 back.
  const int64_t start = trailer_at + 12;
  if (start < 0 || !fits(db, static_cast<size_t>(start), 2)) return {start, start};
  // The byte at start + 1 counts list items of 7 bytes each. With start 1000 and 3 items, the
  // staff block begins at 1000 + 9 + 21 = 1030 and the window right after it.
  const int64_t n = db[static_cast<size_t>(start) + 1];
  int64_t ws = start + 9 + 7 * n + layout.staff_block_bytes;
  // A minimum can only move the start forward, never back.
  if (minimum && *minimum > ws) ws = *minimum;
  int64_t we = end - static_cast<int64_t>(PERSON_TRAILER_BYTES);
  if (we < ws) return {ws, ws};
  auto [lo, hi] = clamp_window(db, ws, we);
  // Each hit lowers hi, and the next marker is searched only up to there. The window thus ends at
  // the earliest of the three, whatever their order in the list.
  for (int64_t marker :
       {layout.staff_header_marker, layout.human_header_marker, layout.contract_marker}) {
    const auto m = marker_bytes(marker);
    if (auto hit = find_bytes(db, ByteView(m.data(), 4), lo, hi)) hi = *hit;
  }
  return {static_cast<int64_t>(lo), static_cast<int64_t>(hi)};
}

// Finds the staff header of this person that lies closest before a contract. Ids outside 32 bits
// cannot be stored in a header and give no result.
std::optional<int64_t> locate_contracted_header(ByteView db, int64_t person_id, int64_t tag_offset,
                                                const StaffLayout& layout) {
  if (person_id < 0 || person_id > 0xFFFFFFFFll) return std::nullopt;
  auto [lo, hi] = clamp_window(db, tag_offset - layout.header_search_bytes, tag_offset);
  const auto key = marker_and_id(layout.staff_header_marker, static_cast<uint32_t>(person_id));
  std::optional<int64_t> last;
  size_t pos = lo;
  while (auto hit = find_bytes(db, ByteView(key.data(), key.size()), pos, hi)) {
    last = static_cast<int64_t>(*hit);
    // Moves on by one byte, so overlapping hits are seen as well. With hits at 500 and 800 and the
    // contract at 900, the result is 800.
    pos = *hit + 1;
  }
  return last;
}

// Returns tag_offset itself if a contract of this person with one of the given kinds stands there,
// and nothing otherwise. The 27 bytes asked for are the fixed fields of a contract, up to the tail
// flag at offset 26.
std::optional<int64_t> contract_header_with_kind(ByteView db, int64_t person_id, int64_t tag_offset,
                                                 const StaffLayout& layout,
                                                 const std::vector<int64_t>& kinds) {
  if (tag_offset < 0 || !fits(db, static_cast<size_t>(tag_offset), 27)) return std::nullopt;
  const size_t at = static_cast<size_t>(tag_offset);
  if (read_u32(db, at) != static_cast<uint32_t>(layout.contract_marker)) return std::nullopt;
  if (read_u32(db, at + 4) != static_cast<uint32_t>(person_id)) return std::nullopt;
  const int kind = db[at + 24];
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return std::nullopt;
  return tag_offset;
}

// Searches the whole of db and takes the first hit, so a later header with the same selector is
// not seen.
std::optional<int64_t> locate_human_header(ByteView db, uint32_t selector,
                                           const StaffLayout& layout) {
  const auto key = marker_and_id(layout.human_header_marker, selector);
  auto hit = find_bytes(db, ByteView(key.data(), key.size()), 0, db.size());
  if (!hit) return std::nullopt;
  return static_cast<int64_t>(*hit);
}

// Offsets count from the start of the header's marker. read_staff picks the values by position, so
// a change in this order has to be made there too.
HeaderReader header_reader(const StaffLayout&) {
  return HeaderReader{{{"uid", 8, 4},
                       {"unique_id", 12, 4},
                       {"club_uid", 16, 4},
                       {"ability", 20, 2},
                       {"job", 22, 1}}};
}

std::vector<int64_t> header_values(ByteView db, int64_t header, const HeaderReader& reader,
                                   const StaffLayout&) {
  // A negative offset would turn into a huge one when cast to size_t, so it is refused first.
  if (header < 0) throw ReadPastEndError("staff header offset is negative");
  std::vector<int64_t> out;
  for (const auto& f : reader.fields) {
    if (f.offset < 0) throw ReadPastEndError("staff header field offset is negative");
    const size_t at = static_cast<size_t>(header + f.offset);
    switch (f.width) {
      case 1:
        out.push_back(read_u8(db, at));
        break;
      case 2:
        out.push_back(read_u16(db, at));
        break;
      case 4:
        out.push_back(read_u32(db, at));
        break;
      case 8:
        out.push_back(static_cast<int64_t>(read_u64(db, at)));
        break;
      default:
        throw qv::ValueError("staff header field width must be 1, 2, 4 or 8");
    }
  }
  return out;
}

// Returns nothing, rather than throwing, when the layout, the count or the selector is unusable:
// negative offsets, a section that is too short, a count of 0 or above the maximum, or a selector
// of 0.
std::optional<HumanInfo> first_human(ByteView humans, const HumansLayout& layout,
                                     std::string_view /*file_name*/) {
  if (layout.count_offset < 0 || layout.first_entry_offset < 0 || layout.selector_offset < 0)
    return std::nullopt;
  if (!fits(humans, static_cast<size_t>(layout.count_offset), 4)) return std::nullopt;
  const uint32_t count = read_u32(humans, static_cast<size_t>(layout.count_offset));
  if (count == 0 || count > layout.max_humans) return std::nullopt;
  const size_t at = static_cast<size_t>(layout.first_entry_offset + layout.selector_offset);
  if (!fits(humans, at, 4)) return std::nullopt;
  const uint32_t selector = read_u32(humans, at);
  if (selector == 0) return std::nullopt;
  return HumanInfo{count, selector};
}

std::optional<uint32_t> first_human_selector(ByteView humans, const HumansLayout& layout,
                                             std::string_view source) {
  // Goes through the package table, so the first_human installed there is the one that runs.
  auto h = pkg().managed->first_human(humans, layout, source);
  if (!h) return std::nullopt;
  return h->first_selector;
}

// Makes one pass over the person table and fills the history list, the staff rows and the
// counters. A person can drop out at several points, and the counters reached before that keep
// their values.
StaffRead read_staff(ByteView db, ByteView /*humans*/, const ClubIndex& club_index,
                     const std::vector<PersonEntry>& persons, const NamePools& name_pools,
                     std::optional<qv::Date> game_date, const StaffLayouts& layouts,
                     std::string_view /*file_name*/) {
  const Package& p = pkg();
  const StaffLayout& layout = layouts.staff;
  // The code below reads contracts up to offset 26 and the header's job at offset 22, so smaller
  // records would let those reads run into what follows.
  if (layout.contract_bytes < 27 || layout.tail_bytes < 0 || layout.header_bytes < 24 ||
      layout.staff_block_marker_offset < 0 || layout.staff_block_marker_offset >= 66)
    throw qv::ValueError("staff layout does not describe the staff records");
  const GateBounds bounds;
  StaffRead out;
  StaffStats& st = out.stats;
  PersonBlockDecoder decoder = p.persons->build_person_block_decoder(
      layouts.person_blocks, &name_pools, &club_index, game_date, "save");
  const auto& kinds = layout.non_staff_contract_kinds;
  const auto contract_marker = marker_bytes(layout.contract_marker);

  for (size_t k = 0; k < persons.size(); ++k) {
    const PersonEntry& e = persons[k];
    // Persons who are player and staff at once have another tag and are not read here.
    if (e.tag != TAG_STAFF) continue;
    ++st.staff_persons;
    // A table walked from other bytes is never read past them.
    if (e.start < 12 || e.end > static_cast<int64_t>(db.size()) ||
        e.end - e.start < static_cast<int64_t>(MIN_PERSON_RECORD_BYTES))
      continue;
    const size_t start = static_cast<size_t>(e.start);
    const size_t stop = static_cast<size_t>(e.end) - PERSON_TRAILER_BYTES;
    const size_t n = db[start + 1];
    const size_t block_at = start + 9 + 7 * n;
    // With start 1000 and n = 2, the items lie at 1009 and 1016 and the block at 1023. The block
    // must fit before the trailer, and this test also covers the list items read below.
    if (block_at + STAFF_BLOCK_BYTES > stop) continue;
    if (db[block_at + static_cast<size_t>(layout.staff_block_marker_offset)] !=
        layout.staff_block_marker)
      continue;
    const int ca = read_u16(db, block_at);
    // An ability outside 1 to 200 means that this is not a usable block. Such a person counts in
    // staff_persons but not in blocks.
    if (ca < 1 || ca > 200) continue;
    ++st.blocks;
    const int pa = read_i16(db, block_at + 2);
    const int64_t person_uid = read_u32(db, start - 8);

    for (size_t j = 0; j < n; ++j) {
      const size_t item = start + 9 + 7 * j;
      StaffListRow row;
      row.uid = person_uid;
      row.club_uid = id_or_none(read_u32(db, item));
      row.job = db[item + 4];
      row.year = read_u16(db, item + 5);
      // A row with an odd year is counted as bad but still kept, so the checks can weigh the
      // number against the total.
      if (row.year < 1850 || row.year > bounds.staff_history_max_year) ++st.bad_list_rows;
      out.list_rows.push_back(row);
    }

    // we matters beyond the person data: the header search starts there, and so does the contract
    // search when there is no header.
    auto [ws, we] = p.staff->person_block_window(db, e.start - 12, std::nullopt, e.end, layout);
    std::optional<PersonRecord> person = decoder.decode(db, ws, we);

    // The staff header, if any, then the contracts behind it.
    std::optional<size_t> header;
    int header_kind = 0;
    for (int64_t marker : {layout.staff_header_marker, layout.human_header_marker}) {
      const auto m = marker_bytes(marker);
      auto [lo, hi] = clamp_window(db, we, static_cast<int64_t>(stop));
      auto hit = find_bytes(db, ByteView(m.data(), 4), lo, hi);
      if (!hit || *hit + static_cast<size_t>(layout.header_bytes) > stop) continue;
      const uint32_t id = read_u32(db, *hit + 4);
      const bool human = marker == layout.human_header_marker;
      // Human headers number persons from one and staff headers from zero: table row 41 has id 42
      // in the former and 41 in the latter. Only the first hit of each marker is tried.
      if (id != (human ? k + 1 : k)) continue;
      // If both kinds match, the one that comes first in the record wins.
      if (!header || *hit < *header) {
        header = *hit;
        header_kind = human ? 2 : 1;
      }
    }

    std::vector<StaffContract> owned;
    size_t pos =
        header ? *header + static_cast<size_t>(layout.header_bytes) : static_cast<size_t>(we);
    while (pos < stop) {
      auto hit = find_bytes(db, ByteView(contract_marker.data(), 4), pos, stop);
      if (!hit) break;
      const size_t at = *hit;
      // A rejected hit resumes the search one byte further on; an accepted contract moves pos past
      // its full length below.
      pos = at + 1;
      if (at + static_cast<size_t>(layout.contract_bytes) > stop) break;
      // The bytes after the marker must hold this person's table row; otherwise the hit is chance
      // data or another person's contract.
      if (read_u32(db, at + 4) != k) continue;
      StaffContract c;
      c.offset = static_cast<int64_t>(at);
      c.club_uid = id_or_none(read_u32(db, at + 8));
      c.wage = read_u32(db, at + 12);
      c.start = date_or_none(read_u32(db, at + 16));
      c.end = date_or_none(read_u32(db, at + 20));
      c.kind = db[at + 24];
      c.job = db[at + 25];
      c.tailed = db[at + 26] == 1;
      ++st.contracts;
      // Skipping the whole contract keeps bytes inside its fields from being taken for another
      // marker.
      pos = at + static_cast<size_t>(layout.contract_bytes);
      // A contract without a tail is counted but gives no row.
      if (!c.tailed) continue;
      if (at + static_cast<size_t>(layout.contract_bytes + layout.tail_bytes) > stop) break;
      pos += static_cast<size_t>(layout.tail_bytes);
      ++st.tailed_contracts;
      auto owner = p.staff->locate_contracted_header(db, static_cast<int64_t>(k), c.offset, layout);
      if (owner) {
        owned.push_back(c);
      } else if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end()) {
        // Counted only for kinds that are not listed as non-staff, since those are expected to
        // have no staff header.
        ++st.unowned_tailed_hits;
      }
    }
    // Comes after the contract loop so that contracts of persons without a header are still
    // counted.
    if (!header) continue;

    const std::vector<int64_t> values = p.staff->header_values(
        db, static_cast<int64_t>(*header), p.staff->header_reader(layout), layout);
    Staff base;
    base.uid = values[0];
    base.unique_id = id_or_none(static_cast<uint32_t>(values[1]));
    // A potential of zero or less is stored as no value.
    base.ability =
        StaffAbility{static_cast<int>(values[3]), pa > 0 ? std::optional<int>(pa) : std::nullopt};
    if (person) {
      base.name = person->name;
      base.age = person->age;
      base.birth_date = person->birth_date;
      base.nation_id = person->nation_id;
      base.personality = person->personality;
    }
    // Keeps the club uid even if the index does not know the club; only the name stays empty then.
    auto with_club = [&](Staff& s, std::optional<int64_t> club) {
      s.club_uid = club;
      s.club_name.reset();
      if (club)
        if (const ClubRecord* c = club_index.club(*club)) s.club_name = c->name;
    };
    // A human manager gets a single row with the job and club of the header, whatever contracts
    // were found, and is not counted among the staff headers.
    if (header_kind == 2) {
      ++st.human_headers;
      Staff s = base;
      s.is_human_manager = true;
      s.job = coded(values[4], job_label(values[4]));
      with_club(s, id_or_none(static_cast<uint32_t>(values[2])));
      out.rows.push_back(std::move(s));
      continue;
    }
    ++st.headers;
    // Without an owned contract, the header supplies job and club, and the contract fields keep
    // their defaults.
    if (owned.empty()) {
      Staff s = base;
      s.job = coded(values[4], job_label(values[4]));
      with_club(s, id_or_none(static_cast<uint32_t>(values[2])));
      out.rows.push_back(std::move(s));
    }
    // One row per contract, so a person with two contracts appears twice with the same uid but
    // with each contract's own club, job and wage.
    for (const auto& c : owned) {
      Staff s = base;
      s.has_contract = true;
      s.wage = c.wage;
      s.contract_end = c.end;
      s.job = coded(c.job, job_label(c.job));
      with_club(s, c.club_uid);
      out.rows.push_back(std::move(s));
    }
  }
  st.rows = static_cast<int64_t>(out.rows.size());
  st.list_rows = static_cast<int64_t>(out.list_rows.size());
  return out;
}

}  // namespace gamesave::detail
