/*
 * Turns the language database file into its leading tables. The raw bytes are searched for zstd
 * frames, which are decoded one after another into a single buffer, and that buffer is cut at each
 * marker. english_tables chooses the file and hands its bytes to tables_of, which alternates
 * between decoding a frame and looking for markers until it has enough. A table counts as complete
 * only when the marker after it has been seen, so two tables need three markers. The default path
 * is the only state kept between calls.
 */
#include "importer/modules/gamedb_names/lang_db.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/file.hpp"

namespace qv::importer::gamedb_names {

namespace {

std::vector<uint8_t> read_whole_file(const std::filesystem::path& path) {
  try {
    return qv::read_file(path);
  } catch (const qv::FileReadError& e) {
    // Keeps the text but changes the type, so a failed read reaches callers as a LangDbError.
    throw LangDbError(e.what());
  }
}

std::optional<size_t> find(std::span<const uint8_t> hay, std::span<const uint8_t> needle,
                           size_t from) {
  // Testing from first keeps the subtraction from wrapping. With 10 bytes, from 8 and a needle of
  // 3, only 2 bytes remain and nothing is found.
  if (from > hay.size() || needle.size() > hay.size() - from) return std::nullopt;
  const void* hit = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  if (!hit) return std::nullopt;
  return static_cast<size_t>(static_cast<const uint8_t*>(hit) - hay.data());
}

struct DCtxFree {
  void operator()(ZSTD_DCtx* d) const noexcept { ZSTD_freeDCtx(d); }
};

// Decodes the one frame at the start of `window`, appending its output to
// `out`. Returns the number of window bytes the frame took, or the whole
// window when the frame does not end inside it (its output so far is kept).
size_t decode_frame(std::span<const uint8_t> window, std::string& out, size_t max_decoded) {
  const std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
  if (!dctx) throw ZstdError("zstd decompress error: cannot create a decoder");
  ZSTD_inBuffer in{window.data(), window.size(), 0};
  std::string chunk(ZSTD_DStreamOutSize(), '\0');
  while (true) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    const size_t before = in.pos;
    const size_t ret = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(ret))
      throw ZstdError(std::string("zstd decompress error: ") + ZSTD_getErrorName(ret));
    // Tested before appending, so out never exceeds the limit and the subtraction cannot wrap. The
    // limit covers all frames together: at 90 of 100 bytes, a chunk of 11 throws.
    if (o.pos > max_decoded - out.size())
      throw LangDbError("the language database decodes to more than " +
                        std::to_string(max_decoded) + " bytes");
    out.append(chunk.data(), o.pos);
    if (ret == 0) return in.pos;
    // Input used up and nothing left to flush: the frame goes on past the window.
    if (in.pos == in.size && o.pos < o.size) return window.size();
    // Without this, a decoder that neither reads nor writes would loop forever.
    if (in.pos == before && o.pos == 0) throw ZstdError("zstd decompress error: no progress");
  }
}

}  // namespace

std::optional<std::filesystem::path> default_path_for(const char* home) {
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home) / DEFAULT_UNDER_HOME;
}

const std::optional<std::filesystem::path>& default_path() {
  // Worked out on the first call; later changes to HOME have no effect.
  static const std::optional<std::filesystem::path> path = default_path_for(std::getenv("HOME"));
  return path;
}

std::vector<std::string> english_tables(const std::optional<std::filesystem::path>& path, int want,
                                        const DecodeLimits& limits) {
  const std::optional<std::filesystem::path>& file = path ? path : default_path();
  if (!file) throw LangDbError("HOME is not set, so the language database has no default place");
  const std::vector<uint8_t> raw = read_whole_file(*file);
  return tables_of(raw, want, limits);
}

std::vector<std::string> tables_of(std::span<const uint8_t> raw, int want,
                                   const DecodeLimits& limits) {
  std::string out;
  std::vector<size_t> markers;
  size_t search_from = 0;  // every marker starting before this is in `markers`
  const auto count_markers = [&] {
    const std::span<const uint8_t> content(reinterpret_cast<const uint8_t*>(out.data()),
                                           out.size());
    while (auto hit = find(content, TAD, search_from)) {
      markers.push_back(*hit);
      search_from = *hit + 1;
    }
    // A marker may be split between two frames, so the tail that could hold its start is searched
    // again. With 100 bytes and a 4-byte marker, the next search starts at 97.
    if (out.size() >= sizeof TAD) search_from = std::max(search_from, out.size() - sizeof TAD + 1);
  };

  std::optional<size_t> pos = find(raw, MAGIC, 0);
  // A negative want decodes nothing, and testing it first keeps the cast from turning it into a
  // huge number.
  while (pos && want >= 0 && markers.size() <= static_cast<size_t>(want)) {
    const size_t length = std::min(limits.window, raw.size() - *pos);
    const size_t used = decode_frame(raw.subspan(*pos, length), out, limits.max_decoded);
    count_markers();
    // Resumes behind the decoded frame, moving at least one byte so that the same magic is not
    // found again.
    pos = find(raw, MAGIC, *pos + std::max<size_t>(used, 1));
  }

  std::vector<std::string> tables;
  const size_t complete = markers.empty() ? 0 : markers.size() - 1;
  // Too few tables is not an error: asking for 5 with 3 markers gives 2.
  const size_t count = want <= 0 ? 0 : std::min(static_cast<size_t>(want), complete);
  for (size_t k = 0; k < count; ++k)
    tables.push_back(out.substr(markers[k], markers[k + 1] - markers[k]));
  return tables;
}

uint16_t table_version(std::string_view table) {
  // The version takes up bytes 6 and 7, so 8 bytes are the least that can hold it.
  if (table.size() < 8)
    throw TableReadError("table of " + std::to_string(table.size()) +
                         " bytes has no version at offset 6");
  uint16_t v;
  std::memcpy(&v, table.data() + 6, sizeof v);
  return v;
}

}  // namespace qv::importer::gamedb_names
