/*
 * Checks a signature over a span of bytes and reads the version out of a signed comment. verify
 * unwraps the outer Base64 of key and signature into text, splits that into lines, and decodes the
 * binary lines, checking their lengths before it reads at fixed offsets. It then checks two
 * signatures with one public key: the first covers the data, the second covers the first signature
 * and the comment. signed_version only parses text, so its answer is worth no more than the
 * comment it is given.
 */
#include "host/updates/minisign.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace qv::host::updates::minisign {

namespace {

constexpr std::string_view BAD_ENCODING = "Invalid encoding in minisign data";
constexpr std::string_view UNEXPECTED_ALGORITHM = "Unexpected signature algorithm";
constexpr std::string_view UNSUPPORTED_ALGORITHM =
    "This signature algorithm is not supported by this implementation";
constexpr std::string_view OTHER_KEY =
    "The signature was created with a different key than the one provided";
constexpr std::string_view FAILED = "The signature verification failed";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

std::optional<std::vector<uint8_t>> base64(std::string_view text) {
  // Three bytes for each full group of four characters, plus 3 for the remainder that the division
  // drops: 10 characters give room for 9 bytes.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium reports where it stopped instead of failing on leftover
  // characters, so the comparison with the text's end is what refuses them. No characters are set
  // to be ignored, so a stray space is refused too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The lines of a text, each without its line end ("\n" or "\r\n").
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  // A final line feed opens no further line: "a\nb\n" gives two lines, while an empty line in the
  // middle is kept.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::optional<std::string> decoded_text(std::string_view text) {
  auto bytes = base64(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Expected<Verified, std::string> verify(std::string_view pubkey_base64,
                                       std::string_view signature_base64,
                                       std::span<const uint8_t> data) {
  // A repeated call returns 1, which is no failure, so only a negative result stops here.
  if (sodium_init() < 0) return std::string(FAILED);
  auto bad = [] { return std::string(BAD_ENCODING); };

  // The key: its second line, wherever the comment line ends.
  auto key_file = decoded_text(pubkey_base64);
  if (!key_file) return bad();
  auto key_lines = lines(*key_file);
  if (key_lines.size() < 2) return bad();
  auto key = base64(key_lines[1]);
  // Exactly 2 + 8 + 32 = 42 bytes. The tag and key id comparisons and the key pointer at offset 10
  // rely on this length.
  if (!key || key->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES) return bad();
  if (std::memcmp(key->data(), "Ed", 2) != 0) return std::string(UNEXPECTED_ALGORITHM);

  auto sig_file = decoded_text(signature_base64);
  if (!sig_file) return bad();
  // These lines are views into sig_file, which must live until the comment has been copied into
  // the result.
  auto sig_lines = lines(*sig_file);
  if (sig_lines.size() < 4 || !sig_lines[2].starts_with(TRUSTED_PREFIX)) return bad();
  auto sig = base64(sig_lines[1]);
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return bad();
  auto global = base64(sig_lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return bad();

  bool prehashed;
  if (std::memcmp(sig->data(), "ED", 2) == 0) {
    prehashed = true;
  } else if (std::memcmp(sig->data(), "Ed", 2) == 0) {
    prehashed = false;
  } else {
    return std::string(UNSUPPORTED_ALGORITHM);
  }
  if (std::memcmp(sig->data() + 2, key->data() + 2, 8) != 0) return std::string(OTHER_KEY);

  const uint8_t* public_key = key->data() + 10;
  const uint8_t* signature = sig->data() + 10;
  int checked;
  if (prehashed) {
    // BLAKE2b mixes the output length into the hash, so the full 64 bytes must be asked for; a
    // shorter hash would not be a prefix of this one.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, hash.data(), hash.size(), public_key);
  } else {
    checked = crypto_sign_verify_detached(signature, data.data(), data.size(), public_key);
  }
  if (checked != 0) return std::string(FAILED);

  const std::string_view comment = sig_lines[2].substr(TRUSTED_PREFIX.size());
  // Ties the comment to this very signature: its 64 raw bytes without tag or key id, then the
  // comment without its prefix. A comment moved over from another signature fails here.
  std::vector<uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  public_key) != 0)
    return std::string(FAILED);
  return Verified{std::string(comment)};
}

std::string signed_version(std::string_view trusted_comment) {
  constexpr std::string_view FIELD = "version:";
  size_t start = 0;
  // The first matching field wins: "timestamp:5 version:1.5.3" gives "1.5.3". Two separators in a
  // row make an empty field, which matches nothing.
  while (start < trusted_comment.size()) {
    size_t end = trusted_comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = trusted_comment.size();
    std::string_view field = trusted_comment.substr(start, end - start);
    if (field.starts_with(FIELD)) return std::string(field.substr(FIELD.size()));
    start = end + 1;
  }
  return "";
}

}  // namespace qv::host::updates::minisign
