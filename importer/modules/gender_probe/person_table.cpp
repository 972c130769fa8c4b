#include <cstring>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "gamesave/person_table.hpp"
#include "importer/modules/gender_probe/gender_probe.hpp"

namespace qv::importer::gender_probe {

namespace {

constexpr int64_t FLAGS_BYTES = 8;
constexpr int64_t CLOSING_HEADER_BYTES = 12;  // ordinal, uid, second uid
constexpr uint64_t BUDGET_PER_BYTE = 8;
constexpr uint64_t BUDGET_EXTRA = 65536;

// The searches of one walk, with the bytes they examined so far. On damaged
// data a forward search for the next ordinal could run to the section's end
// for every record; the budget stops that.
class Walk {
 public:
  Walk(gamesave::ByteView data, int64_t table_offset)
      : data_(data),
        length_(static_cast<int64_t>(data.size())),
        maximum_scan_(static_cast<uint64_t>(length_ - table_offset) * BUDGET_PER_BYTE +
                      BUDGET_EXTRA) {}

  // The offset of the closing header of record `ordinal` in [begin, limit):
  // the lowest occurrence of the ordinal with the flags word inside the
  // record, three zero bytes before it and a plausible uid after it
  // (repeated, when strict).
  std::optional<int64_t> locate(uint32_t ordinal, int64_t begin, int64_t limit, bool strict) {
    uint8_t key[4];
    std::memcpy(key, &ordinal, sizeof key);
    int64_t position = begin;
    while (position < limit) {
      const std::optional<size_t> hit =
          gamesave::find_bytes(data_, gamesave::ByteView(key, sizeof key),
                               static_cast<size_t>(position), static_cast<size_t>(limit));
      const int64_t probe = hit ? static_cast<int64_t>(*hit) : -1;
      scanned_ += static_cast<uint64_t>(hit ? probe + 4 - position : limit - position);
      if (scanned_ > maximum_scan_) throw ValueError("Person table search budget exceeded");
      if (!hit) return std::nullopt;
      position = probe + 1;
      // Offsets counted back from the probe are checked before any read.
      if (probe - FLAGS_BYTES < begin || probe + CLOSING_HEADER_BYTES > length_) continue;
      const size_t at = static_cast<size_t>(probe);
      if (data_[at - 3] != 0 || data_[at - 2] != 0 || data_[at - 1] != 0) continue;
      const uint32_t uid = gamesave::read_u32(data_, at + 4);
      if (uid == 0 || uid == 0xFFFFFFFFu) continue;
      if (strict && gamesave::read_u32(data_, at + 8) != uid) continue;
      return probe;
    }
    return std::nullopt;
  }

 private:
  gamesave::ByteView data_;
  int64_t length_;
  uint64_t scanned_ = 0;
  uint64_t maximum_scan_;
};

}  // namespace

PersonTable walk_person_table(gamesave::ByteView data, int64_t table_offset) {
  const int64_t length = static_cast<int64_t>(data.size());
  if (table_offset < 0 || table_offset > length - TABLE_HEADER_BYTES)
    throw ValueError("Person table header is out of bounds");
  const uint32_t count = gamesave::read_u32(data, static_cast<size_t>(table_offset));
  const int64_t room = (length - table_offset) / MIN_RECORD_BYTES;
  if (count < 1 || count > room || count > MAX_PERSONS)
    throw ValueError("Invalid person table count");

  Walk walk(data, table_offset);
  PersonTable table;
  table.reserve(count);
  int64_t cursor = table_offset + TABLE_HEADER_BYTES;
  for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
    // The next record's header, found first, bounds the search for this one.
    int64_t limit = length;
    if (ordinal + 1 < count) {
      if (const auto following = walk.locate(ordinal + 1, cursor, length, true)) limit = *following;
    }
    std::optional<int64_t> trailer = walk.locate(ordinal, cursor, limit, true);
    if (!trailer) trailer = walk.locate(ordinal, cursor, limit, false);
    // The tag byte must precede the flags word.
    if (!trailer || *trailer - FLAGS_BYTES <= cursor)
      throw ValueError("Could not delimit person record " + std::to_string(ordinal));
    const uint64_t flags = gamesave::read_u64(data, static_cast<size_t>(*trailer - FLAGS_BYTES));
    const int64_t end = *trailer + CLOSING_HEADER_BYTES;
    table.push_back({cursor, end, flags, data[static_cast<size_t>(cursor)]});
    cursor = end;
  }
  return table;
}

std::shared_ptr<const PersonTable> person_table(gamesave::Save& save, gamesave::ByteView data) {
  gamesave::SaveContext& context = save.context();
  const int64_t table_offset = context.name_pools().end_offset;
  // The save's own walk of the same table, once it has made one from the
  // same offset, spares a second walk.
  if (context.is_cached(gamesave::PERSON_TABLE_CACHE_KEY)) {
    std::shared_ptr<const PersonTable> shared = context.cached<PersonTable>(
        gamesave::PERSON_TABLE_CACHE_KEY, []() -> PersonTable { return {}; });
    if (!shared->empty() && shared->front().start == table_offset + TABLE_HEADER_BYTES)
      return shared;
  }
  // Every caller passes the same save's game_db, so the key need not name it.
  return context.cached<PersonTable>(PERSON_TABLE_KEY,
                                     [&] { return walk_person_table(data, table_offset); });
}

}  // namespace qv::importer::gender_probe
