/*
 * Looks up embedded files by path key and unpacks them on request. The constructor indexes the
 * generated data without copying it, so that data must outlive the table. Each get() decompresses
 * afresh and hands the caller its own buffer.
 */
#include "host/core/asset_table.hpp"

#include <brotli/decode.h>

namespace qv::host::assets {

AssetTable::AssetTable(EmbeddedData data) : script_hashes_(data.script_hashes) {
  entries_.reserve(data.entries.size());
  // emplace keeps the first entry if a key occurs twice.
  for (const AssetEntry& entry : data.entries) entries_.emplace(entry.key, entry.brotli);
  for (const PageHashes& page : data.pages) pages_.emplace(page.page, page.script_hashes);
}

std::optional<std::vector<uint8_t>> AssetTable::get(std::string_view key) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return brotli_decompress(found->second);
}

std::vector<std::string> AssetTable::script_hashes_for(std::string_view page_key) const {
  std::vector<std::string> out(script_hashes_.begin(), script_hashes_.end());
  // A page without inline scripts of its own still gets the shared hashes.
  if (auto page = pages_.find(page_key); page != pages_.end()) {
    out.insert(out.end(), page->second.begin(), page->second.end());
  }
  return out;
}

std::optional<std::vector<uint8_t>> brotli_decompress(std::span<const uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  // The minimum of 64 keeps the buffer non-empty for empty input, since doubling zero would never
  // grow it; 10 compressed bytes give 64, then 128, then 256.
  std::vector<uint8_t> out(std::max<std::size_t>(compressed.size(), 64));
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  size_t written = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    if (written == out.size()) out.resize(out.size() * 2);
    size_t available_out = out.size() - written;
    uint8_t* next_out = out.data() + written;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    // The decoder lowers available_out by what it wrote, so the rest of the buffer is the new
    // total.
    written = out.size() - available_out;
  }
  BrotliDecoderDestroyInstance(state);
  // NEEDS_MORE_INPUT: the stream ended early. Bytes after the stream's end
  // mean the value is not one Brotli stream either.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace qv::host::assets
