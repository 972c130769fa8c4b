// Test helper: person tables laid out byte by byte, each record a tag, a
// body and the 20 trailing bytes (flags, ordinal, uid, second uid).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gamesave/test/test_saves.hpp"

namespace qv::importer::test_bytes {

struct PersonTableBytes {
  gamesave::testing::Bytes out;
  size_t table_at = 0;

  // `lead` bytes stand before the table (the section's earlier content).
  explicit PersonTableBytes(uint32_t count, size_t lead = 0) {
    out.zeros(lead);
    table_at = out.size();
    out.u32(count);
    out.u8(0);
  }
  // Appends one record; returns its start.
  size_t record(unsigned tag, const std::vector<uint8_t>& body, uint64_t flags, uint32_t ordinal,
                uint32_t uid, std::optional<uint32_t> second_uid = std::nullopt) {
    const size_t start = out.size();
    out.u8(tag);
    out.b.insert(out.b.end(), body.begin(), body.end());
    trailer(flags, ordinal, uid, second_uid.value_or(uid));
    return start;
  }
  void trailer(uint64_t flags, uint32_t ordinal, uint32_t uid, uint32_t second_uid) {
    out.u64(flags);
    out.u32(ordinal);
    out.u32(uid);
    out.u32(second_uid);
  }
  const std::vector<uint8_t>& bytes() const { return out.b; }
};

}  // namespace qv::importer::test_bytes
