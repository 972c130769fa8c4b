// The self-update facility: reads our release manifest over HTTPS, downloads
// a release's archive with progress, verifies its minisign signature and
// stages it for the install.
//
// The release manifest, at most 65,536 bytes of JSON:
//   {"version": "1.5.4",                 the release's version text
//    "notes": "…",                       its release notes (optional)
//    "platforms": {                      per architecture name
//      "x86_64": {"url": "https://…/quorvane-1.5.4-x86_64.tar.gz",
//                 "signature": "<Base64 of the archive's .minisig file>"}}}
// Other keys are ignored; a repeated key makes it unreadable. A version
// newer than the running one with an entry for this architecture is an
// update, but only when the running installation can be updated in place
// (install.hpp): otherwise the check answers no update, so that the page
// offers the version list's download link instead. The archive's signed
// trusted comment carries "version:<text>", which must be the update's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/core/expected.hpp"
#include "host/core/pending_update.hpp"
#include "host/updates/install.hpp"
#include "host/updates/settings.hpp"
#include "host/updates/usage.hpp"

namespace qv::host::updates {

struct CheckOutcome {
  enum class Kind { NoUpdate, Update, Failed };
  Kind kind = Kind::NoUpdate;
  FoundUpdate update;  // Update
  std::string error;   // Failed
};

// Called once per chunk of a download with the count so far and the
// announced total.
using ChunkCallback = std::function<void(uint64_t done, std::optional<uint64_t> total)>;

class UpdateFacility {
 public:
  virtual ~UpdateFacility() = default;
  virtual CheckOutcome check(const std::string& endpoint, const Headers& headers,
                             const std::string& current) = 0;
  // The whole archive once its signature verified, or the failure's text.
  virtual Expected<std::vector<uint8_t>, std::string> download(const FoundUpdate& update,
                                                               const ChunkCallback& on_chunk) = 0;
  virtual Expected<void, std::string> verify(const FoundUpdate& update,
                                             std::span<const uint8_t> archive) = 0;
  // Unpacks and checks the archive beside the installation.
  virtual Expected<std::unique_ptr<StagedInstall>, std::string> stage(
      const FoundUpdate& update, std::span<const uint8_t> archive) = 0;
};

struct Manifest {
  std::string version;
  std::optional<std::string> notes;
  struct Platform {
    std::string url;
    std::string signature;
  };
  std::map<std::string, Platform> platforms;
};

std::optional<Manifest> read_manifest(std::string_view text);

class HttpsUpdateFacility : public UpdateFacility {
 public:
  explicit HttpsUpdateFacility(Settings settings, UnpackLimits limits = {});
  CheckOutcome check(const std::string& endpoint, const Headers& headers,
                     const std::string& current) override;
  Expected<std::vector<uint8_t>, std::string> download(const FoundUpdate& update,
                                                       const ChunkCallback& on_chunk) override;
  Expected<void, std::string> verify(const FoundUpdate& update,
                                     std::span<const uint8_t> archive) override;
  Expected<std::unique_ptr<StagedInstall>, std::string> stage(
      const FoundUpdate& update, std::span<const uint8_t> archive) override;

 private:
  Settings settings_;
  UnpackLimits limits_;
};

}  // namespace qv::host::updates
