// A stand-in for reader_patches.so in process tests of the worker: it loads
// and corrects nothing.
#include "importer/worker/module_abi.hpp"
#include "importer/worker/module_interfaces.hpp"

namespace {

void apply() {}

const qv::importer::ReaderPatchesModule module_object{&apply};

}  // namespace

QV_MODULE_EXPORT(&module_object);
