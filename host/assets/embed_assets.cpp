// Build tool: compiles a page's build output folder into a C++ source holding
// the asset table. Every file becomes an entry keyed by its path below the
// folder ("/index.html") with its bytes as one Brotli stream; every script
// file adds the content-security hash of its bytes ('sha256-<Base64>') to
// the hashes for every page; every HTML page gets an entry in the per-page
// list with the hashes of the scripts written inside it.
//
//   embed_assets <build folder> <output .cpp> <function name>
//
// The output defines `const qv::host::assets::AssetTable& <function name>()`.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string csp_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

std::string brotli(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The texts of the scripts written inside an HTML page: every <script>
// element without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  std::string folded = lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    std::size_t tag_end = folded.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string tag = folded.substr(at, tag_end - at);
    std::size_t close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool has_src =
        tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos;
    if (!has_src) out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return out;
}

std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

bool is_script(const fs::path& path) {
  return path.extension() == ".js" || path.extension() == ".mjs";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_assets <build folder> <output .cpp> <function name>\n";
    return 2;
  }
  try {
    const fs::path root = argv[1];
    const std::string function = argv[3];
    if (!fs::is_directory(root)) throw std::runtime_error("not a folder: " + root.string());

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    std::ostringstream data, entries, hashes, pages, page_lists;
    std::size_t index = 0, html_index = 0;
    for (const fs::path& file : files) {
      std::string key = "/" + fs::relative(file, root).generic_string();
      std::string bytes = read_file(file);
      if (is_script(file)) hashes << "    " << literal(csp_hash(bytes)) << ",\n";
      if (file.extension() == ".html") {
        page_lists << "const std::string_view page_hashes_" << html_index << "[] = {";
        for (const std::string& script : inline_scripts(bytes)) {
          page_lists << literal(csp_hash(script)) << ", ";
        }
        page_lists << "\"\"};\n";
        // The list's last element is a terminator so that an empty list is
        // still a valid array; the span leaves it out.
        pages << "    {" << literal(key) << ", {page_hashes_" << html_index
              << ", std::size(page_hashes_" << html_index << ") - 1}},\n";
        ++html_index;
      }
      std::string compressed = brotli(bytes);
      data << "alignas(8) const uint8_t asset_" << index << "[] = {";
      for (std::size_t i = 0; i < compressed.size(); ++i) {
        if (i % 24 == 0) data << "\n ";
        data << static_cast<unsigned>(static_cast<unsigned char>(compressed[i])) << ',';
      }
      data << "};\n";
      entries << "    {" << literal(key) << ", {asset_" << index << ", sizeof asset_" << index
              << "}},\n";
      ++index;
    }

    std::ostringstream out;
    out << "// Generated by embed_assets from " << literal(root.generic_string())
        << "; do not edit.\n"
        << "#include <cstdint>\n#include <iterator>\n#include <string_view>\n\n"
        << "#include \"host/core/asset_table.hpp\"\n\n"
        << "namespace {\n\nusing qv::host::assets::AssetEntry;\n"
        << "using qv::host::assets::PageHashes;\n\n"
        << data.str() << "\nconst AssetEntry entries[] = {\n"
        << entries.str() << "    {\"\", {}}};\n\n"
        << "const std::string_view script_hashes[] = {\n"
        << hashes.str() << "    \"\"};\n\n"
        << page_lists.str() << "\nconst PageHashes pages[] = {\n"
        << pages.str() << "    {\"\", {}}};\n\n}  // namespace\n\n"
        << "namespace qv::host::assets {\n\n"
        << "const AssetTable& " << function << "() {\n"
        << "  static const AssetTable table(EmbeddedData{\n"
        << "      {entries, std::size(entries) - 1},\n"
        << "      {script_hashes, std::size(script_hashes) - 1},\n"
        << "      {pages, std::size(pages) - 1}});\n"
        << "  return table;\n}\n\n}  // namespace qv::host::assets\n";

    std::string text = out.str();
    // Written only when it changes, so an unchanged page does not rebuild the host.
    const fs::path output = argv[2];
    if (fs::exists(output) && read_file(output) == text) return 0;
    fs::create_directories(output.parent_path());
    std::ofstream file(output, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + output.string());
  } catch (const std::exception& error) {
    std::cerr << "embed_assets: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
