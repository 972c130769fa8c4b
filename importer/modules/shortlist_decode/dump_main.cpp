// quorvane-shortlist-dump FILE: prints the in-game lists of a scout_man
// section held in FILE (the section's raw bytes, from its block marker on).
// The walk completes before anything is printed, so a failure leaves
// standard output empty; it is reported on standard error with status 1.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/file.hpp"
#include "importer/modules/shortlist_decode/dump.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quorvane-shortlist-dump SCOUT_MAN_FILE\n";
    return 2;
  }
  try {
    using namespace qv::importer::shortlist_decode;
    const std::vector<uint8_t> bytes = qv::read_file(argv[1]);
    const ShortlistScan scan = walk_all(bytes);
    std::cout << dump_text(scan, bytes) << std::flush;
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "quorvane-shortlist-dump: " << qv::class_name_of(e) << ": " << e.what() << "\n";
    return 1;
  }
}
