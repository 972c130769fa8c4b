/*
 * Turns a staff member's stored block into the keyed attribute map and a coded job into its code
 * and readable label. Most bytes pass through scale, while two are stored as read. The map's keys
 * keep their insertion order, and the last two can be absent.
 */
#include "importer/modules/staff/staff.hpp"

namespace qv::importer::staff {

namespace {

uint8_t block_byte(gamesave::ByteView db, int64_t block_at, int64_t offset) {
  const int64_t at = block_at + offset;
  // Tested before the cast, which would turn a negative position into a huge offset.
  if (at < 0) gamesave::throw_read_past_end(0, 1, db.size());
  return gamesave::read_u8(db, static_cast<size_t>(at));
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int64_t scale(int64_t raw) {
  // Adding 2 rounds to the nearest fifth: 12 gives 2, 13 gives 3. Results below 1 become 1, but
  // there is no upper cap, so 255 gives 51.
  const int64_t quotient = (raw + 2) / 5;
  return quotient < 1 ? 1 : quotient;
}

json::Map attributes(gamesave::ByteView db, int64_t block_at, std::optional<int> adaptability) {
  json::Map out;
  for (const BlockAttribute& a : BLOCK)
    out.push_back(json::Value(a.key), scale(block_byte(db, block_at, a.offset)));
  out.push_back(json::Value("working_with_youngsters"),
                int64_t{block_byte(db, block_at, PREF_BASE + WORKING_WITH_YOUNGSTERS_SLOT)});
  out.push_back(json::Value("determination"),
                scale(block_byte(db, block_at, PREF_BASE + DETERMINATION_SLOT)));
  const uint8_t authority = block_byte(db, block_at, PREF_BASE + AUTHORITY_SLOT);
  if (authority >= 1 && authority <= 20)
    out.push_back(json::Value("authority"), int64_t{authority});
  // Tests for presence, not value, so an adaptability of 0 is written.
  if (adaptability) out.push_back(json::Value("adaptability"), *adaptability);
  return out;
}

JobPair job_label(const gamesave::Coded* job) {
  if (!job) return {};
  JobPair out{job->raw, std::nullopt};
  if (!job->label) return out;
  const std::string& name = job->label->name;
  if (name.empty() || name == "UNKNOWN") return out;
  // Title case over ASCII letters: the package's job names are identifiers.
  std::string label;
  label.reserve(name.size());
  bool after_letter = false;
  for (char c : name) {
    // Replaced before the letter tests, so the next letter starts a new word. A digit does the
    // same.
    if (c == '_') c = ' ';
    label.push_back(is_letter(c) ? (after_letter ? lower(c) : upper(c)) : c);
    after_letter = is_letter(c);
  }
  out.label = std::move(label);
  return out;
}

}  // namespace qv::importer::staff
