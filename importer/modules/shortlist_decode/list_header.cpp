/*
 * Reads one list header front to back: each read hands back the offset after its value and the
 * next read starts there, so the order of the statements is the byte layout.
 */
#include "importer/modules/shortlist_decode/list_header.hpp"

#include <tuple>

namespace qv::importer::shortlist_decode {

std::pair<ShortlistHeader, size_t> parse_list(Bytes d, size_t o) {
  ShortlistHeader h;
  h.start = o;
  const uint8_t marker = U8(d, o).first;
  if (!list_marker(marker)) throw Bad("list marker @" + hex(o));
  std::tie(h.human, o) = U32(d, o + 1);
  // Checked before any string length is read, so most wrong offsets fail early.
  if (U8(d, o).first != 1) throw Bad("marker1");
  h.type = U8(d, o + 1).first;
  o += 2;
  std::tie(h.s30, o) = Str(d, o);
  std::tie(h.s38, o) = Str(d, o);
  std::tie(h.s40, o) = Str(d, o);
  std::tie(h.f48, o) = U32(d, o);
  std::tie(h.ffc, o) = U8(d, o);
  std::tie(h.rd8, o) = I32(d, o);
  std::tie(h.ffd, o) = U8(d, o);
  uint16_t day = 0;
  uint16_t year = 0;
  std::tie(day, o) = U16(d, o);
  std::tie(year, o) = U16(d, o);
  std::tie(h.name, o) = Str(d, o);
  h.f100 = U8(d, o).first;
  h.f101 = U8(d, o + 1).first;
  o += 2;
  h.marker = marker;
  // For example, a stored day of 0x0A05 becomes day 5, slot 5.
  h.date = date(day, year);
  h.filter_at = o;
  return {std::move(h), o};
}

}  // namespace qv::importer::shortlist_decode
