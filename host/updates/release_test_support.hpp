// What the tests of the self-update make at test time: minisign keys and
// signatures from Debian's minisign, small install trees, release packages
// from scripts/package, temporary installations unpacked with tar, and
// snapshots of a tree to show it unchanged byte for byte.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/core/child_process.hpp"
#include "host/updates/settings.hpp"

namespace qv::host::updates::test {

namespace fs = std::filesystem;

// The process id and the counter keep names apart between running processes and between calls. An
// earlier process may have had the same id, so whatever it left under this name is removed first.
// Nothing here deletes the folder afterwards.
inline fs::path fresh_folder(const std::string& name) {
  static std::atomic<int> counter{0};
  fs::path folder =
      fs::temp_directory_path() /
      ("qv-update-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Runs a program to its end; its output, or a test failure.
inline bool run_ok(const std::vector<std::string>& argv, std::string* output = nullptr) {
  // Caps the output at 1 MiB. ADD_FAILURE marks the test as failed but lets it run on, so a caller
  // that cannot continue must look at the returned flag; `output` is untouched on failure.
  auto run = qv::host::run_captured(argv, 1 << 20);
  if (!run || !run->succeeded()) {
    ADD_FAILURE() << "failed: " << argv[0] << " " << (argv.size() > 1 ? argv[1] : "");
    return false;
  }
  if (output) *output = run->output;
  return true;
}

// A file that cannot be opened gives an empty vector and no test failure, so a missing file looks
// like an empty one.
inline std::vector<uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Makes missing parent folders and replaces earlier content. The stream is a temporary that closes
// at the end of its statement, so the bytes are written before the mode is set, and the mode does
// not depend on the umask.
inline void write_file(const fs::path& file, const std::string& text,
                       fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  fs::permissions(file, mode);
}

// Packs three bytes into 24 bits and writes them as four 6-bit indexes, padding a shorter tail
// with "=". For "Ma" the tail is 0x4D6100, whose indexes 19, 22 and 4 give "TWE=".
inline std::string base64(const std::string& bytes) {
  static constexpr char TABLE[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for a text shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(TABLE[(v >> s) & 63]);
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += {TABLE[(v >> 18) & 63], TABLE[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += {TABLE[(v >> 18) & 63], TABLE[(v >> 12) & 63], TABLE[(v >> 6) & 63], '='};
  }
  return out;
}

// Collects 6 bits for each character and emits a byte once 8 are there. "TWE=" yields "M" after
// the second character and "a" after the third; the 2 bits left over are dropped.
inline std::string unbase64(const std::string& text) {
  std::string out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    // Padding, line ends and other characters outside the alphabet are skipped, not refused, so
    // this is no check that a text is valid Base64.
    if (d < 0) continue;
    // At most 6 unread bits remain after each round, so older bits may fall off the top of v
    // without harm.
    v = (v << 6) | uint32_t(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((v >> bits) & 0xFF));
    }
  }
  return out;
}

inline std::string text_of(const fs::path& file) {
  auto bytes = read_bytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// Where a generated key pair lies, along with the public half in the form that verify takes.
struct Keys {
  fs::path pub, sec;
  // The setting's form: the Base64 of the public-key file.
  std::string pubkey;
};

// -W makes a key without a password, so later signing does not stop to ask for one, and -f
// replaces an existing pair. pubkey can only be filled after the run, because the file does not
// exist before it; if minisign fails, it is the encoding of whatever could be read.
inline Keys make_keys(const fs::path& folder) {
  fs::create_directories(folder);
  Keys keys{folder / "key.pub", folder / "key.sec", ""};
  run_ok({"/usr/bin/minisign", "-G", "-W", "-f", "-p", keys.pub.string(), "-s", keys.sec.string()});
  keys.pubkey = base64(text_of(keys.pub));
  return keys;
}

// The Base64 of the .minisig file of `file`, "version:<version>" trusted.
inline std::string sign(const Keys& keys, const fs::path& file, const std::string& version,
                        bool legacy = false) {
  // An older signature is removed first, so that a failed run cannot pass it off as the new one.
  const fs::path sig = file.string() + ".minisig";
  fs::remove(sig);
  std::vector<std::string> argv{"/usr/bin/minisign",
                                "-S",
                                "-s",
                                keys.sec.string(),
                                "-m",
                                file.string(),
                                "-x",
                                sig.string(),
                                "-t",
                                "version:" + version};
  // Asks for the form tagged "Ed", which signs the file itself and so takes the branch of verify
  // that does no hashing.
  if (legacy) argv.push_back("-l");
  run_ok(argv);
  return base64(text_of(sig));
}

// A tree from relative paths and contents; a path ending in "*" is made
// executable (the "*" dropped).
inline void make_tree(const fs::path& root, const std::map<std::string, std::string>& files) {
  // "bin/run*" becomes bin/run with mode 0750; a name without the star gets 0640. write_file makes
  // the folders between, so the map need not name them.
  for (const auto& [name, content] : files) {
    const bool exec = name.ends_with("*");
    const std::string path = exec ? name.substr(0, name.size() - 1) : name;
    write_file(root / path, content,
               exec ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                    : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
}

inline const std::string PASSING_PROGRAM = "#!/bin/sh\nexit 0\n";

struct Package {
  fs::path archive;
  std::vector<uint8_t> bytes;
  std::string signature;
  fs::path folder;  // update.json and latest.json beside the archive
};

// The archive path is worked out here, not reported by the script, so both must use the same
// pattern: version 1.5.3 on x86_64 is quorvane-1.5.3-x86_64.tar.gz. If they differ, or the script
// fails, bytes and signature come back empty.
inline Package package_tree(const Keys& keys, const fs::path& tree, const fs::path& out,
                            const std::string& version, const std::string& site,
                            const std::string& notes = "") {
  run_ok({"/bin/bash", QV_PACKAGE_SCRIPT, "--key", keys.sec.string(), "--site-host", site, "--out",
          out.string(), "--tree", tree.string(), "--version", version, "--arch", build_arch(),
          "--notes", notes});
  Package package;
  package.folder = out;
  package.archive = out / ("quorvane-" + version + "-" + build_arch() + ".tar.gz");
  package.bytes = read_bytes(package.archive);
  package.signature = base64(text_of(package.archive.string() + ".minisig"));
  return package;
}

// Unpacks over whatever root already holds; files that are not in the archive stay.
inline void install_package(const Package& package, const fs::path& root) {
  fs::create_directories(root);
  run_ok({"/usr/bin/tar", "-xzf", package.archive.string(), "-C", root.string()});
}

// Every entry of a tree: its kind, mode and content or link target.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Linked folders are not entered by default, so the walk stays inside the tree.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    struct stat info {};
    ::lstat(path.c_str(), &info);
    // st_mode holds the file type as well as the permissions, so a folder and an empty file with
    // equal permissions still differ. Owner and times are not recorded.
    std::string value = std::to_string(info.st_mode);
    if (S_ISLNK(info.st_mode)) {
      value += " -> " + fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
      value += " " + text_of(path);
    }
    // Relative names let snapshots of trees at different places be compared.
    out[path.lexically_relative(root).string()] = value;
  }
  return out;
}

// The folders an install left beside `root`.
inline std::vector<std::string> leftovers_beside(const fs::path& root) {
  // root must be given without a trailing slash: with one, parent_path would be root itself and
  // its own content would be listed. The order of the names is not fixed.
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(root.parent_path())) {
    if (entry.path() != root) out.push_back(entry.path().filename().string());
  }
  return out;
}

}  // namespace qv::host::updates::test
