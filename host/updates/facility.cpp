/*
 * Turns a release manifest into an offered update, and an offered update into a staged install.
 * check() fetches the manifest and read_manifest() parses it; the FoundUpdate that results carries
 * address, signature and headers on to download(). That collects the archive in memory under a
 * size cap and hands it out only after verify() accepted it. stage() makes no signature check of
 * its own, so its archive has to have passed download() or verify() first. The settings and limits
 * set at construction are the only shared state.
 */
#include "host/updates/facility.hpp"

#include <algorithm>
#include <cctype>

#include "host/core/strict_json.hpp"
#include "host/updates/https.hpp"
#include "host/updates/minisign.hpp"
#include "host/updates/versions.hpp"

namespace qv::host::updates {

namespace {

// Header names match in any letter case. The sizes are compared first because std::equal reads as
// many characters from b as a has.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for most negative values, which a byte above 127 becomes
           // where char is signed.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

}  // namespace

// All or nothing: a missing or wrongly typed field gives nullopt, even in an entry for an
// architecture this host doesn't use. Null notes count as absent, and an empty platforms object is
// accepted.
std::optional<Manifest> read_manifest(std::string_view text) {
  auto doc = parse_strict_json(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  Manifest manifest;
  auto version = doc->find("version");
  if (version == doc->end() || !version->is_string()) return std::nullopt;
  manifest.version = version->get<std::string>();
  if (auto notes = doc->find("notes"); notes != doc->end() && !notes->is_null()) {
    if (!notes->is_string()) return std::nullopt;
    manifest.notes = notes->get<std::string>();
  }
  auto platforms = doc->find("platforms");
  if (platforms == doc->end() || !platforms->is_object()) return std::nullopt;
  for (auto& [arch, entry] : platforms->items()) {
    if (!entry.is_object()) return std::nullopt;
    auto url = entry.find("url");
    auto signature = entry.find("signature");
    if (url == entry.end() || !url->is_string() || signature == entry.end() ||
        !signature->is_string())
      return std::nullopt;
    manifest.platforms[arch] = {url->get<std::string>(), signature->get<std::string>()};
  }
  return manifest;
}

HttpsUpdateFacility::HttpsUpdateFacility(Settings settings, UnpackLimits limits)
    : settings_(std::move(settings)), limits_(limits) {
  // The setting replaces whatever unpacked size the caller's limits held; the other limits stay as
  // passed.
  limits_.max_unpacked_bytes = settings_.max_unpacked_bytes;
}

CheckOutcome HttpsUpdateFacility::check(const std::string& endpoint, const Headers& headers,
                                        const std::string& current) {
  auto failed = [](std::string text) {
    CheckOutcome out;
    out.kind = CheckOutcome::Kind::Failed;
    out.error = std::move(text);
    return out;
  };
  HttpsRequest request;
  request.url = endpoint;
  request.headers = headers;
  request.ca_file = settings_.ca_file;
  request.total_seconds = 15;
  const uint64_t cap = settings_.max_manifest_bytes;
  std::string body;
  const auto too_large = "the release manifest is larger than " + std::to_string(cap) + " bytes";
  HttpsCallbacks callbacks;
  callbacks.on_head = [&](const ResponseHead& head) -> std::optional<std::string> {
    if (!is_success(head.status))
      return "the release manifest request failed with status: " + status_text(head.status);
    if (head.content_length && *head.content_length > cap) return too_large;
    return std::nullopt;
  };
  callbacks.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    // Needed beside the length test in on_head, as a response may announce no length. With a cap
    // of 65,536, 65,000 bytes held and a chunk of 600 make 65,600 and are refused before the
    // append; exactly 65,536 passes.
    if (body.size() + chunk.size() > cap) return too_large;
    body.append(chunk);
    return std::nullopt;
  };
  auto head = https_get(request, callbacks);
  if (!head) return failed(head.error());
  auto manifest = read_manifest(body);
  if (!manifest) return failed("the release manifest can't be read");

  // Starts as NoUpdate, so the early returns of out below mean nothing to offer, while failed()
  // marks a manifest that can't be used.
  CheckOutcome out;
  if (!is_newer(manifest->version, current)) return out;
  auto platform = manifest->platforms.find(settings_.arch);
  if (platform == manifest->platforms.end()) return out;
  if (!platform->second.url.starts_with("https://"))
    return failed("the release manifest's archive address is not https");
  // Only an installation that can be replaced in place is offered an update.
  if (!installable_root(settings_.install_root)) return out;
  out.kind = CheckOutcome::Kind::Update;
  out.update.version = manifest->version;
  out.update.notes = manifest->notes;
  out.update.download_url = platform->second.url;
  out.update.signature = platform->second.signature;
  out.update.headers = headers;
  out.update.timeout = std::chrono::milliseconds(15000);
  return out;
}

Expected<std::vector<uint8_t>, std::string> HttpsUpdateFacility::download(
    const FoundUpdate& update, const ChunkCallback& on_chunk) {
  HttpsRequest request;
  request.url = update.download_url;
  request.headers = update.headers;
  // A caller's own Accept, in whatever case, wins over this default.
  if (std::none_of(request.headers.begin(), request.headers.end(),
                   [](const auto& header) { return same_name(header.first, "Accept"); }))
    request.headers.emplace_back("Accept", "application/octet-stream");
  request.ca_file = settings_.ca_file;
  request.proxy = update.proxy;
  // The cast drops fractions: 15,000 ms gives 15 s, while 900 ms gives 0 and is raised to 1.
  const long seconds = static_cast<long>(std::max<int64_t>(
      1, std::chrono::duration_cast<std::chrono::seconds>(update.timeout).count()));
  request.connect_seconds = seconds;
  request.stall_seconds = seconds;

  const uint64_t cap = settings_.max_archive_bytes;
  std::vector<uint8_t> archive;
  std::optional<uint64_t> total;
  uint64_t done = 0;
  HttpsCallbacks callbacks;
  callbacks.on_head = [&](const ResponseHead& head) -> std::optional<std::string> {
    if (!is_success(head.status))
      return "Download request failed with status: " + status_text(head.status);
    if (head.content_length && *head.content_length > cap)
      return std::string("the archive is larger than the size limit");
    total = head.content_length;
    return std::nullopt;
  };
  callbacks.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    if (done + chunk.size() > cap) return std::string("the archive is larger than the size limit");
    // An unannounced length leaves total empty, and then only the cap applies.
    if (total && done + chunk.size() > *total)
      return std::string("the archive is longer than its announced size");
    done += chunk.size();
    // Progress counts received bytes, not verified ones: the last event comes before the signature
    // is checked.
    on_chunk(done, total);
    archive.insert(archive.end(), chunk.begin(), chunk.end());
    return std::nullopt;
  };
  auto head = https_get(request, callbacks);
  if (!head) return head.error();
  // Catches a short body only when a length was announced; otherwise that is left to https_get()
  // and the signature check below.
  if (total && done != *total) return std::string("the connection ended before the whole archive");
  if (auto verified = verify(update, archive); !verified) return verified.error();
  return archive;
}

Expected<void, std::string> HttpsUpdateFacility::verify(const FoundUpdate& update,
                                                        std::span<const uint8_t> archive) {
  auto verified = minisign::verify(settings_.pubkey, update.signature, archive);
  if (!verified) return verified.error();
  const std::string signed_for = minisign::signed_version(verified->trusted_comment);
  if (signed_for != update.version)
    return "the archive is signed for version \"" + signed_for + "\", not " + update.version;
  return {};
}

Expected<std::unique_ptr<StagedInstall>, std::string> HttpsUpdateFacility::stage(
    const FoundUpdate&, std::span<const uint8_t> archive) {
  // Looked up again rather than taken from check(), since the installation may have changed in
  // between.
  auto root = installable_root(settings_.install_root);
  if (!root) return std::string("this installation can't be replaced in place");
  return stage_install(*root, archive, limits_);
}

}  // namespace qv::host::updates
