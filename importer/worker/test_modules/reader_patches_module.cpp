// A stand-in for reader_patches.so in process tests of the worker: it loads
// and corrects nothing.
#include "common/module_abi.hpp"
#include "importer/modules/reader_patches/reader_patches.hpp"

namespace {

void apply() {}

const qv::importer::ReaderPatchesModule module_object{&apply, nullptr};

}  // namespace

QV_MODULE_EXPORT(&module_object);
