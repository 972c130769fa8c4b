// The module's export: the worker loads traits.so by name and names trait
// bits through this object. Start-up builds the per-bit lookup.
#include "common/module_abi.hpp"
#include "importer/modules/traits/traits.hpp"

namespace {

const qv::importer::traits::Module module_object{&qv::importer::traits::decode};

}  // namespace

QV_MODULE_EXPORT_WITH_START(&module_object, qv::importer::traits::start);
