// Writes the fuzz target's seed corpus: the tiny test save in each of its
// shapes, stored and compressed.
#include <cstdio>
#include <fstream>
#include <string>

#include "gamesave/test/test_saves.hpp"

// The directory must already exist, since ofstream creates none. The exit code is 2 for a wrong
// argument count and 1 when a seed cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  using gamesave::testing::TinyOptions;
  std::vector<std::pair<std::string, TinyOptions>> shapes;
  shapes.push_back({"plain", {}});
  TinyOptions o;
  o.compress = true;
  shapes.push_back({"compressed", o});
  // Without this reset, compress from the shape above would carry over into variants_a.
  o = {};
  o.duplicate_person = true;
  o.summary_with_names = true;
  o.grouped_tactics = true;
  shapes.push_back({"variants_a", o});
  o = {};
  o.long_finance_tail = true;
  o.long_stadium_rows = true;
  o.bad_sponsor_list = true;
  o.extra_humans = 2;
  shapes.push_back({"variants_b", o});
  for (const auto& [name, options] : shapes) {
    const auto bytes = gamesave::testing::tiny_save_bytes(options);
    std::ofstream out(std::string(argv[1]) + "/" + name + ".fm", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here, because the stream stays failed through the write. Seeds
    // written earlier are left in place.
    if (!out) return 1;
  }
  return 0;
}
