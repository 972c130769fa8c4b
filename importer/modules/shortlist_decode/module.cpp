// The module's export: the worker loads shortlist_decode.so by name and walks
// a scout_man section through this object. Loading does nothing else.
#include "common/module_abi.hpp"
#include "importer/modules/shortlist_decode/shortlist_decode.hpp"
#include "importer/modules/shortlist_decode/walk.hpp"

namespace {

const qv::importer::shortlist_decode::Module module_object{[](gamesave::ByteView scout_man) {
  using namespace qv::importer::shortlist_decode;
  return importer_walk(walk_all(scout_man));
}};

}  // namespace

QV_MODULE_EXPORT(&module_object);
