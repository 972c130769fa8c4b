// Writes the container of FORMAT.md: sections are encoded (and compressed)
// as they are completed, then the header with the directory is put in front.
#include "gamesave/writer.hpp"

#include <zstd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/error.hpp"
#include "gamesave/format.hpp"
#include "gamesave/layouts.hpp"
#include "gamesave/scan.hpp"
#include "gamesave/src/container.hpp"
#include "gamesave/src/model_codec.hpp"

namespace gamesave {

namespace {

// A section ready to be placed in the file. `decoded` is the length before compression, while
// `crc` covers the bytes as stored.
struct Section {
  std::string name;
  std::vector<uint8_t> stored;
  uint8_t encoding = ENCODING_STORED;
  uint64_t decoded = 0;
  uint32_t crc = 0;
};

// Records of one model section, kept encoded but uncompressed until finish(). The options are
// applied there too, so they may be set before or after the records are added.
struct ModelBuffer {
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  SectionOptions options;
};

// Model sections, in the order they are written.
constexpr std::array<std::string_view, 11> MODEL_ORDER = {
    MODEL_PLAYERS,        MODEL_CLUBS,         MODEL_CLUB_RECORDS, MODEL_COMPETITIONS,
    MODEL_NATIONS,        MODEL_LEAGUE_TABLES, MODEL_FIXTURES,     MODEL_SEASON_STATS,
    MODEL_SEASON_HISTORY, MODEL_INJURIES,      MODEL_MANAGED_CLUBS};

Section make_section(std::string name, std::vector<uint8_t> bytes, const SectionOptions& options) {
  Section s;
  s.name = std::move(name);
  // Taken before `bytes` may be moved away below.
  s.decoded = bytes.size();
  if (options.compress) {
    // ZSTD_compressBound gives the worst case, so the output always has room; the buffer is cut to
    // the real size afterwards.
    std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
    const size_t n =
        ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), options.level);
    if (ZSTD_isError(n))
      throw OSError(std::string("zstd compression failed: ") + ZSTD_getErrorName(n));
    out.resize(n);
    s.stored = std::move(out);
    s.encoding = ENCODING_ZSTD;
  } else {
    s.stored = std::move(bytes);
  }
  // Summed over the stored form, so a compressed section can be checked without decompressing it.
  s.crc = detail::crc32_of(s.stored);
  return s;
}

// The length limit also lets finish() write a name's length as a single byte. The range 0x21 to
// 0x7E leaves out the space and control characters.
void check_name(const std::string& name) {
  if (name.empty() || name.size() > MAX_SECTION_NAME_BYTES)
    throw qv::ValueError("section name must be 1 to 64 bytes: \"" + name + "\"");
  for (unsigned char c : name)
    if (c < 0x21 || c > 0x7E)
      throw qv::ValueError("section name must be printable ASCII: \"" + name + "\"");
}

// The put_ helpers append integers with the low byte first, whatever the host's byte order: 0x1234
// becomes 34 12.
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_bytes(std::vector<uint8_t>& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
}
// The limit is checked before anything is appended, then the text follows its u32 length. `what`
// names the field in the error.
void put_string32(std::vector<uint8_t>& out, std::string_view s, size_t limit, const char* what) {
  if (s.size() > limit)
    throw qv::ValueError(std::string(what) + " exceeds " + std::to_string(limit) + " bytes");
  put_u32(out, static_cast<uint32_t>(s.size()));
  put_bytes(out, s);
}

// Builds the summary block in the order read_summary_clock walks it: setup string, version string,
// name count, manager header, date. Throws ValueError for a value that does not fit its field.
std::vector<uint8_t> encode_summary(const SummaryContents& s, const std::string& build) {
  const SummaryLayout layout;
  std::vector<uint8_t> out;
  put_bytes(out, "SUM");
  out.push_back(1);
  put_u32(out, 0);
  put_string32(out, s.setup, layout.max_setup_string_bytes, "summary setup string");
  put_string32(out, s.version.value_or(build), layout.max_version_bytes, "summary version string");
  put_u32(out, static_cast<uint32_t>(s.names.size()));
  for (const auto& n : s.names) put_string32(out, n, layout.max_summary_name_bytes, "summary name");
  if (s.managers.size() > 255) throw qv::ValueError("a summary holds at most 255 managers");
  // The manager header is zeros except for its last byte, the count. A header of 5 bytes with two
  // managers is 0 0 0 0 2.
  for (int i = 0; i < layout.manager_header_bytes - 1; ++i) out.push_back(0);
  out.push_back(static_cast<uint8_t>(s.managers.size()));
  for (const auto& m : s.managers) {
    put_string32(out, m.name, layout.max_summary_name_bytes, "manager name");
    put_string32(out, m.club_name, layout.max_summary_name_bytes, "manager club name");
    put_u32(out, m.club_uid);
  }
  if (s.time_slot < 0 || s.time_slot > 127) throw qv::ValueError("time slot must be 0..127");
  if (s.date && (s.date->year < PACKED_MIN_YEAR || s.date->year > PACKED_MAX_YEAR))
    throw qv::ValueError("game date out of range");
  // A missing date is written as 0 and the time slot is then not stored, though its range has been
  // checked all the same.
  put_u32(out, s.date ? pack_date(*s.date, static_cast<unsigned>(s.time_slot)) : 0);
  return out;
}

}  // namespace

struct SaveWriter::State {
  std::string build;
  SummaryContents summary;
  std::vector<std::pair<std::string, int64_t>> schemas;
  std::vector<Section> raw;
  // Names already taken. The constructor puts the model names in first, so a raw section can
  // neither repeat another nor pose as a model section.
  std::set<std::string, std::less<>> names;
  std::array<ModelBuffer, MODEL_ORDER.size()> models;
  bool finished = false;

  // A name's place in MODEL_ORDER is also its index in `models`, so the two arrays must stay in
  // step.
  ModelBuffer& model(std::string_view name) {
    for (size_t i = 0; i < MODEL_ORDER.size(); ++i)
      if (MODEL_ORDER[i] == name) return models[i];
    throw qv::ValueError("no model section \"" + std::string(name) + "\"");
  }
  // Appends one record to its model's buffer. The count goes up after the encoding has succeeded,
  // so it matches the records in the buffer even when one is refused.
  template <class R>
  void add(std::string_view name, const R& r) {
    if (finished) throw qv::ValueError("the save writer has finished");
    ModelBuffer& m = model(name);
    if (m.count == UINT32_MAX) throw qv::ValueError("too many model records");
    const size_t before = m.bytes.size();
    try {
      detail::encode_record(m.bytes, r);
    } catch (...) {
      m.bytes.resize(before);  // a refused record leaves nothing behind
      throw;
    }
    ++m.count;
  }
};

SaveWriter::SaveWriter(std::string build) : state_(std::make_unique<State>()) {
  if (build.size() > MAX_BUILD_BYTES) throw qv::ValueError("build text exceeds 256 bytes");
  state_->build = std::move(build);
  for (auto n : MODEL_ORDER) state_->names.emplace(n);
}
SaveWriter::~SaveWriter() = default;

void SaveWriter::set_summary(SummaryContents summary) {
  state_->summary = std::move(summary);
}

// Setting a section's version again replaces the old one in its place, so the limit on schemas
// applies to new names alone. Whether such a section exists is not checked.
void SaveWriter::set_section_schema(std::string section, int64_t version) {
  check_name(section);
  if (version < 0 || version > UINT32_MAX) throw qv::ValueError("schema version must fit a u32");
  for (auto& [name, v] : state_->schemas)
    if (name == section) {
      v = version;
      return;
    }
  if (state_->schemas.size() >= MAX_SCHEMAS) throw qv::ValueError("too many section schemas");
  state_->schemas.emplace_back(std::move(section), version);
}

// Encodes and compresses the section at once, so its options must be final here. Raw sections keep
// the order of these calls in the file.
void SaveWriter::add_raw_section(std::string name, std::vector<uint8_t> bytes,
                                 SectionOptions options) {
  check_name(name);
  // The insertion is also the duplicate test. It copies the name, which is still needed for the
  // message and for the section itself.
  if (!state_->names.insert(name).second)
    throw qv::ValueError("duplicate section \"" + name + "\"");
  state_->raw.push_back(make_section(std::move(name), std::move(bytes), options));
}

void SaveWriter::set_model_options(std::string_view model_section, SectionOptions options) {
  state_->model(model_section).options = options;
}

// Each overload sends its record type to one model section. Records stay in the order they were
// added.
void SaveWriter::add(const PlayerRecord& r) {
  state_->add(MODEL_PLAYERS, r);
}
void SaveWriter::add(const ClubRecord& r) {
  state_->add(MODEL_CLUBS, r);
}
void SaveWriter::add(const ClubRecordSpan& r) {
  state_->add(MODEL_CLUB_RECORDS, r);
}
void SaveWriter::add(const CompetitionRecord& r) {
  state_->add(MODEL_COMPETITIONS, r);
}
void SaveWriter::add(const NationRecord& r) {
  state_->add(MODEL_NATIONS, r);
}
void SaveWriter::add(const LeagueTable& r) {
  state_->add(MODEL_LEAGUE_TABLES, r);
}
void SaveWriter::add(const Fixture& r) {
  state_->add(MODEL_FIXTURES, r);
}
void SaveWriter::add(const SeasonStatsRow& r) {
  state_->add(MODEL_SEASON_STATS, r);
}
void SaveWriter::add(const SeasonHistoryRow& r) {
  state_->add(MODEL_SEASON_HISTORY, r);
}
void SaveWriter::add(const InjuryRecord& r) {
  state_->add(MODEL_INJURIES, r);
}
void SaveWriter::add(const ManagedClub& r) {
  state_->add(MODEL_MANAGED_CLUBS, r);
}

// Turns the collected state into the bytes of the file, and can run once: it moves the raw
// sections out and empties the model buffers on the way.
std::vector<uint8_t> SaveWriter::finish() {
  State& st = *state_;
  if (st.finished) throw qv::ValueError("the save writer has finished");
  // Set before the work starts, so the writer also counts as finished when something below throws;
  // by then its buffers may be partly emptied.
  st.finished = true;

  std::vector<Section> sections = std::move(st.raw);
  // Each model section is written even with no records; it then holds just its header with a count
  // of 0.
  for (size_t i = 0; i < MODEL_ORDER.size(); ++i) {
    ModelBuffer& m = st.models[i];
    std::vector<uint8_t> bytes;
    bytes.reserve(12 + m.bytes.size());
    detail::write_model_header(bytes, m.count);
    bytes.insert(bytes.end(), m.bytes.begin(), m.bytes.end());
    // Frees the records once they are copied, so no more than one model is held twice at a time.
    m.bytes = {};
    sections.push_back(make_section(std::string(MODEL_ORDER[i]), std::move(bytes), m.options));
  }

  std::vector<uint8_t> header;
  put_u16(header, static_cast<uint16_t>(st.build.size()));
  put_bytes(header, st.build);
  const std::vector<uint8_t> summary = encode_summary(st.summary, st.build);
  put_u32(header, static_cast<uint32_t>(summary.size()));
  header.insert(header.end(), summary.begin(), summary.end());
  put_u16(header, static_cast<uint16_t>(st.schemas.size()));
  for (const auto& [name, version] : st.schemas) {
    header.push_back(static_cast<uint8_t>(name.size()));
    put_bytes(header, name);
    put_u32(header, static_cast<uint32_t>(version));
  }
  if (sections.size() > MAX_SECTIONS) throw qv::ValueError("too many sections");
  put_u32(header, static_cast<uint32_t>(sections.size()));
  // Offsets are counted from the start of the file, so the directory's size must be known before
  // its first entry is written. An entry for "game_db" takes 1 + 7 + 1 + 8 + 8 + 8 + 4 = 37 bytes.
  size_t directory_bytes = 0;
  for (const auto& s : sections) directory_bytes += 1 + s.name.size() + 1 + 8 + 8 + 8 + 4;
  // The first section starts right after the header's CRC, which is the final 4. The rest follow
  // without gaps, so `offset` ends as the size of the whole file. The terms must match what is
  // written below.
  uint64_t offset = FIXED_HEADER_BYTES + header.size() + directory_bytes + 4;
  for (const auto& s : sections) {
    header.push_back(static_cast<uint8_t>(s.name.size()));
    put_bytes(header, s.name);
    header.push_back(s.encoding);
    put_u64(header, offset);
    put_u64(header, s.stored.size());
    put_u64(header, s.decoded);
    put_u32(header, s.crc);
    offset += s.stored.size();
  }
  if (header.size() > MAX_HEADER_BYTES) throw qv::ValueError("header exceeds 16 MiB");

  std::vector<uint8_t> file;
  file.reserve(offset);
  file.insert(file.end(), MAGIC.begin(), MAGIC.end());
  put_u16(file, FORMAT_VERSION);
  put_u16(file, 0);
  put_u32(file, static_cast<uint32_t>(header.size()));
  file.insert(file.end(), header.begin(), header.end());
  // The checksum covers everything before it, magic and header length included. It is computed
  // before put_u32 appends to the same vector.
  put_u32(file, detail::crc32_of(file));
  for (auto& s : sections) {
    file.insert(file.end(), s.stored.begin(), s.stored.end());
    s.stored = {};
  }
  return file;
}

// Encodes first, so a refused save touches no file. The bytes then go to a partial file beside the
// target, and the old file at `path` stays until the rename replaces it.
void SaveWriter::write(const std::string& path) {
  const std::vector<uint8_t> bytes = finish();
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw OSError("cannot write " + partial);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail to reach the disk as late as the close, so the stream is tested
    // after it; that test covers the write as well.
    out.close();
    if (!out) throw OSError("cannot write " + partial);
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    // Uses the error_code form so that a failed removal cannot throw in place of the OSError
    // below.
    std::filesystem::remove(partial, ec);
    throw OSError("cannot replace " + path);
  }
}

namespace {
// Feeds the contents through the writer's public calls, so that encode_save and write_save share
// its checks and give the same bytes.
void fill(SaveWriter& w, const SaveContents& c) {
  w.set_summary(c.summary);
  for (const auto& [name, version] : c.section_schemas) w.set_section_schema(name, version);
  for (const auto& r : c.raw_sections) w.add_raw_section(r.name, r.bytes, r.options);
  for (const auto& [name, options] : c.model_options) w.set_model_options(name, options);
  for (const auto& r : c.players) w.add(r);
  for (const auto& r : c.clubs) w.add(r);
  for (const auto& r : c.club_records) w.add(r);
  for (const auto& r : c.competitions) w.add(r);
  for (const auto& r : c.nations) w.add(r);
  for (const auto& r : c.league_tables) w.add(r);
  for (const auto& r : c.fixtures) w.add(r);
  for (const auto& r : c.season_stats) w.add(r);
  for (const auto& r : c.season_history) w.add(r);
  for (const auto& r : c.injuries) w.add(r);
  for (const auto& r : c.managed_clubs) w.add(r);
}
}  // namespace

std::vector<uint8_t> encode_save(const SaveContents& contents) {
  SaveWriter w(contents.build);
  fill(w, contents);
  return w.finish();
}

void write_save(const std::string& path, const SaveContents& contents) {
  SaveWriter w(contents.build);
  fill(w, contents);
  w.write(path);
}

}  // namespace gamesave
