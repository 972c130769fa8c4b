// The page the host embeds is the page's build as it stands on disk: every
// file under its key and nothing else, the index served as built, and the
// index's policy listing "'self'" and one hash per script of the build.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/app_config.hpp"
#include "host/core/asset_table.hpp"
#include "host/core/serve.hpp"

namespace qv::host::assets {
// Walks the build folder on disk and compares it with the asset table compiled into the program,
// then serves "/" from that table and checks the body and the policy header. The hashes gathered
// from the scripts during the walk are the ones the policy must list.
const AssetTable& embedded_page();
}

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// "'sha256-<Base64>'" of the file's bytes.
std::string script_hash(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // A 32-byte digest encodes to 44 characters, and EVP_EncodeBlock adds a terminating zero, so 45
  // of the 64 bytes are used.
  unsigned char encoded[64] = {};
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

TEST(EmbeddedPage, TheTableHoldsExactlyTheBuildsFilesAndServesItsIndex) {
  const fs::path dist = QV_EMBEDDED_PAGE_DIR;
  const auto& table = qv::host::assets::embedded_page();
  size_t files = 0;
  std::vector<std::string> hashes;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // A file at assets/a.js under the folder gets the key "/assets/a.js".
    const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    SCOPED_TRACE(key);
    ASSERT_TRUE(table.contains(key));
    const std::string bytes = read(entry.path());
    auto stored = table.get(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), bytes);
    if (entry.path().extension() == ".js" || entry.path().extension() == ".mjs") {
      hashes.push_back(script_hash(bytes));
    }
  }
  // Every file was found under its own key, so equal counts mean the table holds nothing more.
  EXPECT_EQ(table.size(), files);

  auto index = qv::host::assets::serve(table, "/", qv::config::POLICY);
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(std::string(index.body.begin(), index.body.end()), read(dist / "index.html"));
  auto policy = index.header("Content-Security-Policy");
  ASSERT_TRUE(policy);
  std::string script_src = policy->substr(policy->find("script-src"));
  // Cut at the semicolon so that hashes in other directives aren't counted.
  script_src = script_src.substr(0, script_src.find(';'));
  std::string expected = "script-src 'self'";
  // Folder iteration has no fixed order, so both lists are sorted before they are compared.
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::string> listed;
  for (size_t at = script_src.find("'sha256-"); at != std::string::npos;
       at = script_src.find("'sha256-", at + 1)) {
    // Takes both quotes along: with the opening one at 18 and the closing one at 29, the length is
    // 12.
    listed.push_back(script_src.substr(at, script_src.find('\'', at + 1) - at + 1));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_TRUE(script_src.starts_with(expected)) << script_src;
  EXPECT_EQ(listed, hashes);
}

}  // namespace
