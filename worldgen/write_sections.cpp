// The raw manager sections the importer scans: transfer_man (club-interest
// records, then 64-byte offer records), injury_manager (two arrays of
// 14-byte entries), retirement_manager (lead entries, then the unannounced
// and announced plans) and scout_man (laid out by the shortlist module's
// own builder). Their shapes are the importer's readers'
// (importer/readers/transfer_offers, interest_kinds, injuries,
// retirements; importer/modules/shortlist_decode).
#include <stdexcept>
#include <string>

#include "common/error.hpp"
#include "gamesave/layouts.hpp"
#include "worldgen/layout_writers.hpp"
#include "importer/modules/shortlist_decode/scout_man_builder.hpp"

namespace gamesave::worldgen::detail {
namespace {

constexpr size_t OFFER_BYTES = 64;
constexpr size_t CUT_SHORT_BYTES = 40;
constexpr size_t INTEREST_HEAD_BYTES = 62;
constexpr size_t INTEREST_ENTRY_BYTES = 28;

void interest_record(Bytes& b, const ClubInterest& r, const PersonReferences& persons) {
  const size_t at = b.size();
  b.zeros(INTEREST_HEAD_BYTES);
  uint8_t* d = b.data.data() + at;
  d[0] = 0x0E;
  d[2] = 0xFF;
  d[3] = 0xFF;
  b.set_u32(at + 4, static_cast<uint32_t>(r.team_id));
  if (r.form == InterestRecordForm::short_form) {
    d[27] = 0x80;
    d[28] = 0xBF;
  } else if (r.form == InterestRecordForm::long_form) {
    d[36] = 0xFF;
    d[37] = 0x02;
    d[42] = 0xFF;
    d[43] = 0x63;
  }
  b.set_u32(at + 58, r.stated_count.value_or(static_cast<uint32_t>(r.entries.size())));
  for (const InterestEntry& e : r.entries) {
    b.u8(e.marked ? 0x11 : 0x12);
    b.u8(0);
    b.u32(persons.of(e.player_uid));
    b.u8(static_cast<uint64_t>(e.deal));
    b.zeros(INTEREST_ENTRY_BYTES - 7);
  }
}

// An offer record; its first byte is never 00, so a 14 before it can never
// pass for the anchor one byte early.
void offer_record(Bytes& b, const TransferOffer& o, const PersonReferences& persons,
                  size_t keep = OFFER_BYTES) {
  const size_t at = b.size();
  b.zeros(OFFER_BYTES);
  uint8_t* d = b.data.data() + at;
  d[0] = 0x02;
  d[1] = 0x14;
  b.set_u32(at + 3, persons.of(o.player_uid));
  b.set_u32(at + 8, static_cast<uint32_t>(o.team_id));
  b.set_u32(at + 13, static_cast<uint32_t>(o.team_id));
  d[29] = static_cast<uint8_t>(o.state);
  b.set_u32(at + 30, 0xFFFFFFFFu);
  d[44] = static_cast<uint8_t>(o.deal);
  b.set_u32(at + 60, pack_date(o.date));
  b.data.resize(at + keep);
}

}  // namespace

std::vector<uint8_t> transfer_man_bytes(const World& world, const PersonReferences& persons) {
  const TransferManager& tm = world.transfers;
  Bytes b;
  b.marker(marker4('T', 'R', 'F', 1));
  b.fill(12, 0xFF);
  for (const ClubInterest& r : tm.interest) interest_record(b, r, persons);
  for (const TransferOffer& o : tm.offers) offer_record(b, o, persons);
  if (tm.cut_short) offer_record(b, *tm.cut_short, persons, CUT_SHORT_BYTES);
  return std::move(b.data);
}

std::vector<uint8_t> injury_manager_bytes(const World& world, const PersonReferences& persons) {
  Bytes b;
  b.marker(marker4('I', 'N', 'J', 1));
  b.zeros(8);
  for (const auto* list : {&world.injury_manager.first, &world.injury_manager.second}) {
    b.u32(list->size());
    for (const InjuryEntry& e : *list) {
      b.u8(static_cast<uint64_t>(e.kind));
      b.u32(packed(e.milestone));
      b.u32(pack_date(e.back));
      b.u32(persons.of(e.player_uid));
      b.u8(static_cast<uint64_t>(e.index));
    }
  }
  return std::move(b.data);
}

std::vector<uint8_t> retirement_manager_bytes(const World& world, const PersonReferences& persons) {
  const RetirementManager& rm = world.retirements;
  Bytes b;
  b.marker(marker4('R', 'T', 'M', 1));
  b.zeros(4);
  b.u32(rm.lead);
  for (size_t i = 0; i < rm.lead; ++i) {
    b.u8(1);
    b.zeros(9);
  }
  b.zeros(4);
  for (const auto* list : {&rm.unannounced, &rm.announced}) {
    b.u32(list->size());
    for (const RetirementEntry& e : *list) {
      b.u8(2);
      b.u32(persons.of(e.player_uid));
      b.zeros(8);
      b.u32(e.date);
      b.zeros(7);
    }
  }
  return std::move(b.data);
}

std::vector<uint8_t> scout_man_bytes(const World& world, const PersonReferences& persons) {
  namespace build = qv::testing::scout_man;
  const ScoutManager& s = world.scouting;
  auto day = [](const ShortlistDay& d) {
    return static_cast<uint16_t>((d.day & 511) | ((d.slot & 127) << 9));
  };
  std::vector<build::List> lists;
  for (const Shortlist& l : s.lists) {
    build::List out;
    out.header.marker = static_cast<uint8_t>(l.marker);
    out.header.type = static_cast<uint8_t>(l.type);
    out.header.name = l.name;
    out.header.day = day(l.made);
    out.header.year = static_cast<uint16_t>(l.made.year);
    // A 01 in the gap that opens no tail, and a candidate tail of another
    // kind before the real one when asked.
    out.gap = {build::FILL, 0x01, 0xFF, build::FILL};
    if (l.decoy_tail_before) {
      const bool kind_a = l.marker == 6;
      std::vector<uint8_t> decoy = build::empty_tail(kind_a ? 0 : 3);
      if (kind_a) decoy.push_back(0x01);
      decoy.insert(decoy.end(), {0x0E, build::FILL});
      out.gap.insert(out.gap.end(), decoy.begin(), decoy.end());
    }
    out.pairs = {{"scou", 3}, {"pos ", 1}};
    for (const ShortlistEntry& e : l.entries) {
      build::Entry entry;
      entry.pid = persons.of(e.player_uid);
      entry.added_day = day(e.added);
      entry.added_year = static_cast<uint16_t>(e.added.year);
      entry.other_day = day(e.expires);
      entry.other_year = static_cast<uint16_t>(e.expires.year);
      out.entries.push_back(entry);
    }
    out.v98 = {1, 2};
    out.kind = l.tail == ShortlistTail::a   ? build::Kind::A
               : l.tail == ShortlistTail::b ? build::Kind::B
                                            : build::Kind::C;
    out.n50 = 5;
    out.spare = l.spare;
    lists.push_back(std::move(out));
  }
  // Ids keyed like a list but preceded by no list marker.
  std::vector<uint8_t> lead = build::decoy(s.human, 0x05);
  lead.insert(lead.end(), 6, build::FILL);
  build::Section section = build::section(s.human, lists, lead, {build::FILL, build::FILL});
  std::vector<size_t> starts;
  for (const build::Placed& p : section.lists) starts.push_back(p.start);
  if (build::anchors(section.bytes, s.human) != starts)
    throw std::logic_error("scout_man holds list anchors that are no lists");
  // The layout number the importer checks (patched, the builder writes 31).
  std::memcpy(section.bytes.data() + 6, &s.layout, 2);
  return std::move(section.bytes);
}

}  // namespace gamesave::worldgen::detail
