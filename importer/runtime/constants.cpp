/*
 * Both folders are worked out on the first call and kept in function-local statics, so later calls
 * return the same objects. If resolving the link throws, nothing is stored and the next call tries
 * again.
 */
#include "importer/runtime/constants.hpp"

namespace qv::importer {

const std::filesystem::path& HERE() {
  static const std::filesystem::path here =
      std::filesystem::canonical("/proc/self/exe").parent_path();
  return here;
}

const std::filesystem::path& ROOT() {
  static const std::filesystem::path root = HERE().parent_path();
  return root;
}

}  // namespace qv::importer
