// Verification of minisign signatures with libsodium, for update archives.
//
// The public key is configured as the Base64 of minisign's key file: a
// comment line, then a line whose Base64 decodes to the algorithm tag "Ed",
// the 8-byte key id and the 32-byte Ed25519 key. The signature is the
// Base64 of a .minisig file: a comment line; a line decoding to the
// algorithm tag ("ED": the BLAKE2b-512 hash of the file is signed, minisign's
// default; "Ed": the file itself, the legacy form), the key id and the
// 64-byte signature; "trusted comment: " and its text; and a line decoding
// to the 64-byte signature over the file's signature followed by the
// trusted comment's text.
//
// Each failure has one text:
//   "Invalid encoding in minisign data": a key or signature that is not
//     Base64, lacks a line or has the wrong length;
//   "Unexpected signature algorithm": the key's tag is not "Ed";
//   "This signature algorithm is not supported by this implementation": the
//     signature's tag is neither "Ed" nor "ED";
//   "The signature was created with a different key than the one provided":
//     the key ids differ;
//   "The signature verification failed": the file's signature or the
//     trusted comment's does not verify.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/core/expected.hpp"

namespace qv::host::updates::minisign {

// The trusted comment of a signature that verified.
struct Verified {
  std::string trusted_comment;
};

Expected<Verified, std::string> verify(std::string_view pubkey_base64,
                                       std::string_view signature_base64,
                                       std::span<const uint8_t> data);

// The value of the "version:" field of a trusted comment (fields are
// separated by white space or tabs); empty when there is none.
std::string signed_version(std::string_view trusted_comment);

}  // namespace qv::host::updates::minisign
