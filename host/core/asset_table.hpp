// The page's built files as compiled into the host: each file's path key
// ("/index.html") with its bytes as one Brotli stream, the content-security
// hashes of every script asset, and per HTML page the hashes of the scripts
// written inside it. The build tool in host/tools/ generates the data; the
// table is read-only, looked up in constant time, and needs no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::host::assets {

struct AssetEntry {
  std::string_view key;
  std::span<const uint8_t> brotli;
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> script_hashes;
};

// What a generated table source holds.
struct EmbeddedData {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> pages;
};

class AssetTable {
 public:
  explicit AssetTable(EmbeddedData data);

  // The decompressed bytes of the entry under `key`; nothing when there is no
  // such entry or its value does not decompress.
  std::optional<std::vector<uint8_t>> get(std::string_view key) const;
  bool contains(std::string_view key) const { return entries_.contains(key); }
  std::size_t size() const { return entries_.size(); }

  // The same entries with another list of hashes for every page.
  AssetTable with_script_hashes(std::span<const std::string_view> hashes) const {
    AssetTable copy = *this;
    copy.script_hashes_ = hashes;
    return copy;
  }

  // The hashes of every script asset followed by the page's own list.
  std::vector<std::string> script_hashes_for(std::string_view page_key) const;

 private:
  std::unordered_map<std::string_view, std::span<const uint8_t>> entries_;
  std::span<const std::string_view> script_hashes_;
  std::unordered_map<std::string_view, std::span<const std::string_view>> pages_;
};

// Brotli decompression into a buffer first sized to the compressed length;
// nothing when the stream is damaged or incomplete.
std::optional<std::vector<uint8_t>> brotli_decompress(std::span<const uint8_t> compressed);

// The tables generated into the host: the page (or the placeholder page until
// the page's build is plugged in).
const AssetTable& embedded_page();

}  // namespace qv::host::assets
