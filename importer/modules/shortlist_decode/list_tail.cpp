#include "importer/modules/shortlist_decode/list_tail.hpp"

#include <tuple>

namespace qv::importer::shortlist_decode {

namespace {

// The list types without an entry block, as bits: 1, 2 and 5.
constexpr uint32_t NO_ENTRY_TYPES = 38;

constexpr size_t PAIR_SIZE = 5;
constexpr size_t ENTRY_FIXED_SIZE = 17;
constexpr uint8_t PAIRS_MARKER = 1;
constexpr uint8_t ENTRY_MARKER = 2;

// `count` u32 values in one read: all of them or a truncated failure.
std::vector<uint32_t> read_u32_run(Bytes d, size_t o, uint32_t count) {
  need(d, o, size_t{count} * 4);
  std::vector<uint32_t> values(count);
  for (uint32_t i = 0; i < count; ++i) values[i] = load<uint32_t>(d, o + size_t{i} * 4);
  return values;
}

}  // namespace

bool has_entry_block(uint8_t typ) noexcept {
  return !(typ <= 5 && (NO_ENTRY_TYPES >> typ) & 1);
}

std::pair<std::vector<ShortlistPair>, size_t> pairs(Bytes d, size_t o) {
  if (U8(d, o).first != PAIRS_MARKER) throw Bad("pairs marker");
  const uint16_t n = U16(d, o + 1).first;
  if (n > MAX_PAIRS) throw Bad("pairs n");
  std::vector<ShortlistPair> out;
  out.reserve(n);
  size_t p = o + 3;
  for (uint16_t i = 0; i < n; ++i) {
    need(d, p, PAIR_SIZE);  // a short pair is truncated before any tag check
    ShortlistPair item;
    for (size_t k = 4; k-- > 0;) {
      const uint8_t c = d[p + k];
      if (c < 32 || c > 126) throw Bad("pairs tag");
      item.tag += static_cast<char>(c);
    }
    item.value = d[p + 4];
    out.push_back(std::move(item));
    p += PAIR_SIZE;
  }
  return {std::move(out), p};
}

std::pair<ShortlistEntry, size_t> entry(Bytes d, size_t o) {
  const uint8_t marker = U8(d, o).first;
  if (marker != ENTRY_MARKER) throw Bad("entry marker " + hex(marker) + " @" + hex(o));
  ShortlistEntry e;
  e.pid = U32(d, o + 1).first;
  const size_t f = o + 5;
  need(d, f, ENTRY_FIXED_SIZE);
  e.added = date(load<uint16_t>(d, f), load<uint16_t>(d, f + 2));
  e.f28 = load<uint32_t>(d, f + 4);
  e.other = date(load<uint16_t>(d, f + 8), load<uint16_t>(d, f + 10));
  e.f2c = load<uint32_t>(d, f + 12);
  e.f30 = d[f + 16];
  return {e, o + ENTRY_SIZE};
}

std::pair<ShortlistTail, size_t> try_tail(Bytes d, size_t o, uint8_t typ) {
  ShortlistTail t;
  std::tie(t.pairs, o) = pairs(d, o);
  if (has_entry_block(typ)) {
    uint32_t n = 0;
    std::tie(n, o) = U32(d, o);
    if (n > MAX_ENTRIES) throw Bad("n");
    // No reserve from the count: a hostile count must not size memory
    // before its entries have been read.
    for (uint32_t i = 0; i < n; ++i) {
      ShortlistEntry e;
      std::tie(e, o) = entry(d, o);
      t.entries.push_back(e);
    }
  }
  uint32_t n98 = 0;
  std::tie(n98, o) = U32(d, o);
  if (n98 > MAX_N98) throw Bad("n98");
  t.v98 = read_u32_run(d, o, n98);
  o += size_t{n98} * 4;
  std::tie(t.n50, o) = U32(d, o);
  return {std::move(t), o};
}

std::pair<ShortlistTailRest, size_t> parse_tail_rest(Bytes d, size_t o, uint32_t n50) {
  if (n50 != 0) throw Bad("n50");
  if (U8(d, o).first != 0) throw Bad("has");
  o += 1;
  need(d, o, 5);  // fa, fb, f9, fe, ff: read past, not kept
  o += 5;
  ShortlistTailRest r;
  std::tie(r.n68, o) = U32(d, o);
  if (r.n68 > MAX_N68) throw Bad("n68");
  need(d, o, size_t{r.n68} * 4);
  o += size_t{r.n68} * 4;
  std::tie(r.f4, o) = U32(d, o);
  r.f8 = U8(d, o).first;
  r.f102 = U8(d, o + 1).first;
  return {std::move(r), o + 2};
}

}  // namespace qv::importer::shortlist_decode
